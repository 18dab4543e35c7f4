#include "platform/GameFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp932Chars.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace zuv::platform {
namespace {

fs::path& RootRef() {
    static fs::path root = fs::current_path();
    return root;
}

std::atomic<int> gFailWrites{0};

// Lower-case ASCII letters that are not trail bytes of a double-byte character.
std::string FoldAscii(std::string_view s) {
    std::string out(s);
    LowerAsciiInPlace(out);
    return out;
}

// Bytes of the character at s[i] for finding separators: two only for a lead byte followed by a
// byte that can trail it. A lead byte before "/", NUL or another byte that is never a trail byte
// stands alone, so the byte after it is still seen for what it is on disk.
size_t SeparatorSafeCharBytes(std::string_view s, size_t i) {
    const unsigned char t = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    return IsLeadByte(static_cast<unsigned char>(s[i])) && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) ? 2 : 1;
}

// Splits an engine name into components at "\" and "/" (never at a trail byte).
std::vector<std::string> Components(std::string_view name) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < name.size();) {
        const size_t n = SeparatorSafeCharBytes(name, i);
        const unsigned char b = static_cast<unsigned char>(name[i]);
        if (n == 1 && (b == '\\' || b == '/')) {
            if (!cur.empty() && cur != ".") parts.push_back(cur);
            cur.clear();
        } else {
            cur.append(name.substr(i, n));
        }
        i += n;
    }
    if (!cur.empty() && cur != ".") parts.push_back(cur);
    return parts;
}

// A UTF-8 name on disk with characters code page 932 lacks turns into "?" when converted; such a
// name can never be the one a script means, so it matches nothing.
bool ShownInCp932(const std::string& disk, const std::string& cp932) {
    return cp932 == disk || !IsValidUtf8(disk) || Cp932ToUtf8(cp932) == disk;
}

std::optional<fs::path> MatchEntry(const fs::path& dir, const std::string& component) {
    if (component == "..") return std::nullopt;  // never climb out through a name
    std::error_code ec;
    // The name exactly as written wins: as UTF-8 on disk, or as the raw code page 932 bytes.
    if (IsValidCp932(component)) {
        fs::path direct = dir / fs::path(Cp932ToUtf8(component));
        if (fs::exists(direct, ec)) return direct;
    }
    fs::path raw = dir / fs::path(component);
    if (fs::exists(raw, ec)) return raw;
    // Else the first of the names that differ only in ASCII case, in sorted order, so that the
    // directory's own order never decides which file is read or deleted.
    std::string want = FoldAscii(component);
    std::optional<std::string> best;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return std::nullopt;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::string disk = it->path().filename().string();
        const std::string cp932 = DiskNameToCp932(disk);
        if (FoldAscii(cp932) != want || !ShownInCp932(disk, cp932)) continue;
        if (!best || disk < *best) best = std::move(disk);
    }
    if (!best) return std::nullopt;
    return dir / fs::path(*best);
}

// No component may climb out, and no name may hold a NUL: the system would stop reading the
// name there and see another one (".." + NUL + "x" is "..").
bool ComponentsSafe(const std::vector<std::string>& parts) {
    for (auto& p : parts)
        if (p == ".." || p.find('\0') != std::string::npos) return false;
    return true;
}

}  // namespace

void SetGameRoot(const fs::path& root) {
    std::error_code ec;
    fs::path abs = fs::absolute(root, ec);
    RootRef() = ec ? root : abs.lexically_normal();
}

const fs::path& GameRoot() { return RootRef(); }

std::string DiskNameToCp932(const std::string& diskName) {
    // Most names on disk are plain ASCII, which both encodings share: skip the converter.
    bool ascii = true;
    for (unsigned char c : diskName) ascii = ascii && c < 0x80;
    if (ascii) return diskName;
    if (IsValidUtf8(diskName)) return Utf8ToCp932(diskName);
    return diskName;
}

std::optional<fs::path> FindPathUnder(const fs::path& base, std::string_view engineName) {
    auto parts = Components(engineName);
    if (!ComponentsSafe(parts)) return std::nullopt;
    fs::path cur = base;
    for (auto& part : parts) {
        auto next = MatchEntry(cur, part);
        if (!next) return std::nullopt;
        cur = *next;
    }
    return cur;
}

std::optional<fs::path> FindGamePath(std::string_view engineName) {
    return FindPathUnder(GameRoot(), engineName);
}

fs::path GamePathForWrite(std::string_view engineName) {
    auto parts = Components(engineName);
    fs::path cur = GameRoot();
    bool matching = true;
    for (auto& part : parts) {
        if (part == ".." || part.find('\0') != std::string::npos) continue;  // writers refuse such names first
        if (matching) {
            if (auto next = MatchEntry(cur, part)) {
                cur = *next;
                continue;
            }
            matching = false;
        }
        cur /= fs::path(Cp932ToUtf8(part));
    }
    return cur;
}

bool GameFileExists(std::string_view engineName) {
    auto p = FindGamePath(engineName);
    std::error_code ec;
    return p && fs::is_regular_file(*p, ec);
}

bool GameFolderExists(std::string_view engineName) {
    auto p = FindGamePath(engineName);
    std::error_code ec;
    return p && fs::is_directory(*p, ec);
}

bool ReadFileBytes(const fs::path& p, std::string& out, std::string* error) {
    out.clear();
    TFileReader in;
    auto fail = [&] {
        out.clear();
        if (error) *error = p.string() + ": " + in.Error();
        return false;
    };
    if (!in.Open(p)) return fail();
    out.resize(static_cast<size_t>(in.Size()));
    out.resize(in.ReadUpTo(0, out.data(), out.size()));  // a file that shrank meanwhile gives what is left
    if (!in.Error().empty()) return fail();              // but a read error is no short file
    return true;
}

bool ReadGameFile(std::string_view engineName, std::string& out) {
    auto p = FindGamePath(engineName);
    if (!p) {
        out.clear();
        return false;
    }
    return ReadFileBytes(*p, out);
}

bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool ListFiles(const fs::path& folder, bool recursive, std::vector<fs::path>& out, std::string* error) {
    out.clear();
    std::error_code ec;
    auto collect = [&](auto it) {
        for (decltype(it) end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (it->is_regular_file(kind)) out.push_back(it->path());
        }
    };
    if (recursive)
        collect(fs::recursive_directory_iterator(folder, ec));
    else
        collect(fs::directory_iterator(folder, ec));
    if (!ec) return true;
    if (error) *error = folder.string() + ": " + ec.message();
    return false;
}

fs::path AtomicWriteTemporary(const fs::path& p) {
    // Short whatever the target's length, so that a name of up to the system's 255 bytes can still
    // be written: a fixed prefix and a hash of the name, in the target's own folder (for rename).
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : p.filename().string()) h = (h ^ c) * 0x100000001B3ull;
    char name[32];
    std::snprintf(name, sizeof name, ".zuv-%016llx.tmp", static_cast<unsigned long long>(h));
    return p.parent_path() / name;
}

// ---- TFileReader -------------------------------------------------------------------------------

bool TFileReader::Open(const fs::path& p) {
    Close();
    error_.clear();
    // Non-blocking, so that a FIFO in the place of an archive is refused instead of waited on.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? "is a folder" : st.st_mode ? "is not a regular file" : std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

void TFileReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

size_t TFileReader::ReadUpTo(uint64_t pos, void* dst, size_t n) {
    error_.clear();
    if (fd_ < 0) {
        error_ = "the file is not open";
        return 0;
    }
    auto* out = static_cast<char*>(dst);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(pos + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) error_ = std::strerror(errno);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

bool TFileReader::ReadAt(uint64_t pos, void* dst, size_t n) {
    if (fd_ < 0 || pos > size_ || size_ - pos < n) {
        error_ = fd_ < 0 ? "the file is not open" : "past the end of the file";
        return false;
    }
    if (ReadUpTo(pos, dst, n) == n) return true;
    if (error_.empty()) error_ = "the file got shorter";
    return false;
}

// ---- TAtomicFileWriter -------------------------------------------------------------------------

bool TAtomicFileWriter::Fail(const std::string& why, std::string* error) {
    if (error) *error = target_.string() + ": " + why;
    Abort();
    return false;
}

bool TAtomicFileWriter::Begin(const fs::path& target, std::string* error) {
    Abort();
    target_ = target;
    temporary_ = AtomicWriteTemporary(target);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) *error = target_.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool TAtomicFileWriter::Write(std::string_view data, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = target_.string() + ": no write in progress";
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd_, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return Fail(std::strerror(w < 0 ? errno : ENOSPC), error);
        done += static_cast<size_t>(w);
    }
    return true;
}

bool TAtomicFileWriter::Commit(std::string* error) {
    if (fd_ < 0) {
        if (error) *error = target_.string() + ": no write in progress";
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0 || !synced) {
        const int e = synced ? errno : syncError;
        ::unlink(temporary_.c_str());
        return Fail(std::strerror(e), error);
    }
    int pending = gFailWrites.load();
    if (pending > 0) {
        gFailWrites = pending - 1;
        ::unlink(temporary_.c_str());
        return Fail("simulated write failure", error);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporary_.c_str());
        return Fail(std::strerror(e), error);
    }
    return true;
}

void TAtomicFileWriter::Abort() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
}

bool WriteFileAtomic(const fs::path& p, std::string_view data, std::string* error) {
    TAtomicFileWriter out;
    return out.Begin(p, error) && out.Write(data, error) && out.Commit(error);
}

bool WriteGameFileAtomic(std::string_view engineName, std::string_view data, std::string* error) {
    if (!ComponentsSafe(Components(engineName))) {
        if (error)
            *error = engineName.find('\0') != std::string_view::npos
                         ? std::string(engineName.substr(0, engineName.find('\0'))) + "...: the name holds a NUL byte"
                         : std::string(engineName) + ": the name leaves the game folder";
        return false;
    }
    return WriteFileAtomic(GamePathForWrite(engineName), data, error);
}

bool AppendGameFile(std::string_view engineName, std::string_view data, bool truncate) {
    if (!ComponentsSafe(Components(engineName))) return false;
    fs::path p = GamePathForWrite(engineName);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    int fd = ::open(p.c_str(), flags, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return ::close(fd) == 0 && ok;
}

bool DeleteGameFile(std::string_view engineName) {
    auto p = FindGamePath(engineName);
    std::error_code ec;
    return p && fs::is_regular_file(*p, ec) && fs::remove(*p, ec);
}

bool RenameGameFile(std::string_view from, std::string_view to) {
    auto src = FindGamePath(from);
    if (!src || !ComponentsSafe(Components(to))) return false;
    return ::rename(src->c_str(), GamePathForWrite(to).c_str()) == 0;
}

bool MakeGameFolder(std::string_view engineName) {
    if (!ComponentsSafe(Components(engineName))) return false;
    std::error_code ec;
    fs::path p = GamePathForWrite(engineName);
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec);
}

std::vector<TDirEntry> ListGameFolder(std::string_view engineName) {
    std::vector<TDirEntry> out;
    auto p = engineName.empty() ? std::optional<fs::path>(GameRoot()) : FindGamePath(engineName);
    std::error_code ec;
    if (!p || !fs::is_directory(*p, ec)) return out;
    for (fs::directory_iterator it(*p, ec), end; !ec && it != end; it.increment(ec)) {
        TDirEntry e;
        e.name = DiskNameToCp932(it->path().filename().string());
        struct stat st;
        if (::stat(it->path().c_str(), &st) == 0) {
            e.isFolder = S_ISDIR(st.st_mode);
            e.size = static_cast<uint64_t>(st.st_size);
            e.modified = st.st_mtime;
        }
        out.push_back(std::move(e));
    }
    return out;
}

void SimulateWriteFailures(int count) { gFailWrites = count; }

}  // namespace zuv::platform
