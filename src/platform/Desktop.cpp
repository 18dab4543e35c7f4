/*
 * Turns environment variables and the XDG user-folder list into paths, and decides from them where
 * a script may write. WriteScriptDiskFile asks ScriptWritePath, which maps the name through
 * ScriptDiskPath and accepts it only if its resolved folder lies under GameRoot or one of the
 * UserFolders. Nothing is cached, so a changed environment or folder list shows at the next call.
 * The remaining functions are independent wrappers over system calls for starting a handler,
 * random bytes, the clock and the current folder.
 */
#include "platform/Desktop.h"

#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

extern char** environ;

namespace zuv::platform {
namespace fs = std::filesystem;

namespace {

// An unset, empty or relative value all count as not set, so callers get an absolute path or
// nothing.
std::optional<fs::path> EnvFolder(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v || v[0] != '/') return std::nullopt;
    return fs::path(v);
}

std::optional<fs::path> Home() { return EnvFolder("HOME"); }

// One entry of "user-dirs.dirs": XDG_<KEY>_DIR="$HOME/..." or an absolute path.
std::optional<fs::path> XdgUserDir(std::string_view key) {
    auto config = EnvFolder("XDG_CONFIG_HOME");
    auto home = Home();
    if (!config && home) config = *home / ".config";
    if (!config) return std::nullopt;
    std::ifstream in(*config / "user-dirs.dirs");
    const std::string want = "XDG_" + std::string(key) + "_DIR=";
    std::string line;
    while (std::getline(in, line)) {
        // The match must start the line, so commented-out entries are passed over; the first match
        // decides and later ones are not read.
        if (line.rfind(want, 0) != 0) continue;
        std::string v = line.substr(want.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) {
            if (!home) return std::nullopt;
            // Drops the five characters of $HOME: with home /home/u, "$HOME/Music" becomes
            // /home/u/Music.
            v = home->string() + v.substr(5);
        }
        if (v.empty() || v[0] != '/') return std::nullopt;
        fs::path p(v);
        // A user folder set to the home folder itself means "not set" (the desktop's own rule).
        if (home && (p / "").lexically_normal() == (*home / "").lexically_normal()) return std::nullopt;
        return p;
    }
    return std::nullopt;
}

// Compares whole path components, not characters, so /data/game2 is not inside /data/game. The
// base counts as inside itself.
bool Inside(const fs::path& p, const fs::path& base) {
    auto pi = p.begin(), bi = base.begin();
    for (; bi != base.end(); ++bi, ++pi) {
        if (bi->empty()) continue;  // a trailing separator of the base
        if (pi == p.end() || *pi != *bi) return false;
    }
    return true;
}

// The folder with links resolved (missing trailing components kept as written).
fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
}

}  // namespace

std::optional<fs::path> SpecialFolder(int id) {
    switch (id) {
    case TSpecialFolder::kDesktop:
    case TSpecialFolder::kDesktopFolder: return XdgUserDir("DESKTOP");
    case TSpecialFolder::kDocuments: return XdgUserDir("DOCUMENTS");
    case TSpecialFolder::kMusic: return XdgUserDir("MUSIC");
    case TSpecialFolder::kVideos: return XdgUserDir("VIDEOS");
    case TSpecialFolder::kPictures: return XdgUserDir("PICTURES");
    case TSpecialFolder::kAppData: {
        if (auto d = EnvFolder("XDG_DATA_HOME")) return d;
        if (auto h = Home()) return *h / ".local" / "share";
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::vector<fs::path> UserFolders() {
    std::vector<fs::path> out;
    // kDesktopFolder is left out because it gives the same folder as kDesktop.
    for (int id : {TSpecialFolder::kDesktop, TSpecialFolder::kDocuments, TSpecialFolder::kMusic, TSpecialFolder::kVideos,
                   TSpecialFolder::kAppData, TSpecialFolder::kPictures})
        if (auto p = SpecialFolder(id)) out.push_back(*p);
    return out;
}

bool ShellOpen(const std::string& fileUtf8, const std::string& paramsUtf8) {
    std::vector<std::string> args{"xdg-open", fileUtf8};
    if (!paramsUtf8.empty()) args.push_back(paramsUtf8);
    std::vector<char*> argv;
    // These pointers refer into the strings of args, so args must be complete before this loop and
    // outlive the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
    // xdg-open hands the file to the handler and ends soon; reap it without blocking the frame.
    (void)::waitpid(pid, nullptr, WNOHANG);
    // True says only that the process started, not that a handler opened the file.
    return true;
}

std::array<uint8_t, 16> NewGuidBytes() {
    std::array<uint8_t, 16> b{};
    size_t got = 0;
    while (got < b.size()) {
        const ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < b.size()) {  // no random source: the library's generator still gives distinct values
        std::random_device rd;
        for (auto& x : b) x = static_cast<uint8_t>(rd());
    }
    // Keeps the low four bits and sets the high ones: 0xAB becomes 0x4B. Data3 is stored low byte
    // first, hence byte 7 and not 6.
    b[7] = static_cast<uint8_t>((b[7] & 0x0F) | 0x40);  // version 4 (Data3's high byte)
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the variant
    return b;
}

uint32_t MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and then cut to 32: 4294968 s gives 4294968000 ms, returned as
    // 704. Compare times by unsigned subtraction, which survives the wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

std::string CurrentFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

fs::path ScriptDiskPath(std::string_view engineName) {
    if (!engineName.empty() && engineName[0] == '/') {
        // Conversion must come before the backslash replacement: a code page 932 trail byte can be
        // 0x5C (0x83 0x5C is one character), and replacing it would break the character.
        std::string utf8 = Cp932ToUtf8(engineName);
        for (char& ch : utf8)
            if (ch == '\\') ch = '/';
        return fs::path(utf8);
    }
    return GamePathForWrite(engineName);
}

bool ScriptDiskFileExists(std::string_view engineName) {
    // System calls end a path at a NUL, so a name holding one would test a different, shorter
    // name.
    if (engineName.empty() || engineName.find('\0') != std::string_view::npos) return false;
    std::error_code ec;
    return fs::is_regular_file(ScriptDiskPath(engineName), ec);
}

std::optional<fs::path> ScriptWritePath(std::string_view engineName, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<fs::path> {
        if (why) *why = Cp932ToUtf8(engineName) + ": " + reason;
        return std::nullopt;
    };
    if (engineName.empty()) return refuse("no file name");
    if (engineName.find('\0') != std::string_view::npos) return refuse("the name holds a NUL byte");
    if (engineName.size() >= 2 && engineName[1] == ':') return refuse("a drive name has no meaning here");
    if (engineName[0] == '\\') return refuse("a root folder name has no meaning here");
    std::string utf8 = Cp932ToUtf8(engineName);
    for (char& ch : utf8)
        if (ch == '\\') ch = '/';
    // Only a whole ".." component is refused; a name such as "a..b" passes.
    for (const auto& part : fs::path(utf8))
        if (part == "..") return refuse("the name climbs out of its folder");
    const fs::path p = ScriptDiskPath(engineName);
    if (p.filename().empty()) return refuse("no file name");
    // The folder is resolved rather than the file, which may not exist yet. Both sides of Inside
    // go through Resolved so that links in either compare alike.
    const fs::path folder = Resolved(p.parent_path());
    std::error_code ec;
    // The folder test does not cover the last component, so a link there could still lead outside.
    if (fs::is_symlink(p, ec)) return refuse("the file is a link");
    if (Inside(folder, Resolved(GameRoot()))) return p;
    for (const fs::path& user : UserFolders())
        if (Inside(folder, Resolved(user))) return p;
    return refuse("outside the game folder and the user folders");
}

bool WriteScriptDiskFile(std::string_view engineName, std::string_view data, std::string* why) {
    auto p = ScriptWritePath(engineName, why);
    return p && WriteFileAtomic(*p, data, why);
}

}  // namespace zuv::platform
