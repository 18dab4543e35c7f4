/*
 * Carries out the zuvpack commands. RunZuvPack parses the arguments into option structs and calls
 * Build, List, Extract or Verify. Build walks the folder, sorts the files by entry name, has
 * worker threads prepare their bytes and adds the results to one writer in sorted order. The three
 * reading commands open the archive through OpenArchive, so they see the same index choice. Bad
 * usage is thrown as TUsageError and ends in exit code 2, while a command that ran and failed
 * returns 1.
 */
#include "PackCommands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "foundation/uFilePackWriter.h"
#include "foundation/uHashTable.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace zuv::pack {
namespace {

// A macro, because kHelp joins these words to its own text as adjacent string literals, which a
// constant array cannot do. kVerifyBlind holds the same words for the footer of the verify
// command's help.
#define ZUVPACK_VERIFY_BLIND \
    "What verify cannot see: the checksums cover the whole 8-byte units of each stored entry, so\n" \
    "damage to the last (size mod 8) bytes of an entry passes, as the format defines; and a\n" \
    "\"scrambled\" flag set or cleared on an uncompressed entry changes its bytes without a trace.\n" \

const char kVerifyBlind[] = ZUVPACK_VERIFY_BLIND;

const char kHelp[] =
    "usage: zuvpack COMMAND [options] ARGUMENTS\n"
    "\n"
    "Packs a game folder into an archive that the engine reads (GameData/data0.pack ... data15.pack),\n"
    "and lists, extracts and verifies archives.\n"
    "\n"
    "commands:\n"
    "  build [options] FOLDER ARCHIVE   pack every file under FOLDER into ARCHIVE\n"
    "  list ARCHIVE                     show the entries\n"
    "  extract [options] ARCHIVE FOLDER write every entry under FOLDER\n"
    "  verify ARCHIVE                   check every checksum, that every entry expands to the size\n"
    "                                   it was packed from, and that every name is found through the\n"
    "                                   index the engine uses and every index name leads to its entry\n"
    "  --help                           show this text\n"
    "\n"
    "build options:\n"
    "  --version V     archive version 1.0, 2.0 or 3.0 (default 3.0)\n"
    "  --hash          also write the external name index ARCHIVE.hash (a stale one is removed\n"
    "                  when this is not given, since the engine would prefer it to the archive)\n"
    "  --compress      compress the entries that get smaller by it\n"
    "  --scramble      scramble the entries with the archive key\n"
    "  --text          convert UTF-8 text files to code page 932 as they are packed\n"
    "  --text-ext L    the extensions that --text converts, comma-separated\n"
    "                  (default .s,.txt,.dat,.ini,.csv)\n"
    "  --seed N        seed of the version 3.0 key material (default: from the entry names, so\n"
    "                  the same folder always gives the same archive)\n"
    "  --jobs N, -j N  compress N files at once (default: the number of cores); the archive is\n"
    "                  the same byte for byte whatever N is\n"
    "  --quiet         no progress lines\n"
    "\n"
    "extract options:\n"
    "  --text          convert code page 932 text files back to UTF-8\n"
    "  --text-ext L    the extensions that --text converts (as for build)\n"
    "  --limit SIZE    write at most SIZE bytes in all (default 4G; K, M and G suffixes), so that\n"
    "                  a small damaged or hostile archive cannot fill the disk\n"
    "\n"
    "Symbolic links: a link to a file is packed under its own path with the bytes of the file it\n"
    "points to; links to folders are not followed, and broken links and link loops are skipped,\n"
    "each with a warning. A name on disk holding \"\\\" is refused, since the engine would read it\n"
    "as a folder separator.\n"
    "\n"
    ZUVPACK_VERIFY_BLIND
    "\n"
    "Entry names are the paths below FOLDER with \"\\\" between folders, lower-cased as the engine\n"
    "does, and converted from the UTF-8 names on disk to code page 932. list and extract show and\n"
    "write them as UTF-8 again; extract --text converts the text files back to UTF-8.\n"
    "\n"
    "example:\n"
    "  zuvpack build --compress --scramble --text --hash mygame/ out/GameData/data0.pack\n";

const char kDefaultTextExtensions[] = ".s,.txt,.dat,.ini,.csv";

// Thrown by the parsing helpers and caught at the end of RunZuvPack. It does not derive from
// std::exception, so a handler for that type lets it through.
struct TUsageError {
    std::string message;
};

std::string Lower(std::string s) {
    LowerAsciiInPlace(s);
    return s;
}

// Adds a missing dot, lower-cases and drops empty items: "txt,,.CSV" gives ".txt" and ".csv".
// Blanks around an item are kept as part of it. An empty list gives an empty set, with which
// --text converts nothing.
std::set<std::string> ParseExtensions(const std::string& list) {
    std::set<std::string> out;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        if (item[0] != '.') item = "." + item;
        out.insert(Lower(item));
    }
    return out;
}

// Lower-cases the extension to match the form ParseExtensions stores, so "README.TXT" counts as
// text. A file called just ".ini" does not, since std::filesystem sees a leading dot as part of
// the name and not as an extension.
bool IsTextFile(const fs::path& p, const std::set<std::string>& extensions) {
    return extensions.count(Lower(p.extension().string())) != 0;
}

std::string Utf8Name(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

// Control characters shown as \xNN, so that a name can never move the cursor or hide what follows.
std::string Escaped(std::string_view text) {
    std::string out;
    // The bytes must be unsigned: as signed chars, those from 0x80 up would be negative, pass the
    // "< 0x20" test and turn every non-ASCII name into escapes. A line feed comes out as \x0A.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}
// An entry name as shown to the user, and a path on disk.
std::string Shown(const std::string& cp932) { return Escaped(Utf8Name(cp932)); }
// For paths on disk, which are not converted. A path held in a std::string would pick the overload
// for code page 932 names instead, which is why List and Verify wrap theirs in fs::path.
std::string Shown(const fs::path& p) { return Escaped(p.string()); }

bool HasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; });
}

// What stands at a path: "a file", "a folder", "a FIFO", "a device", "a socket", "nothing", or
// the reason it cannot be examined.
std::string KindOf(const fs::path& p) {
    std::error_code ec;
    // Follows links, so a link to a file is "a file" and a broken one is "nothing". The returned
    // words are also compared by callers (Build wants "a folder", OpenArchive "a file"), so a
    // change of wording here has to be made there too.
    const fs::file_status st = fs::status(p, ec);
    switch (st.type()) {
    case fs::file_type::regular: return "a file";
    case fs::file_type::not_found: return "nothing";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return ec ? "unreadable (" + ec.message() + ")" : "not a regular file";
    }
}

// "PATH does not exist" or "PATH is a folder, not an archive", for a path that is not `wanted`.
std::string NotThe(const fs::path& p, const std::string& kind, const char* wanted) {
    if (kind == "nothing") return Shown(p) + " does not exist";
    return Shown(p) + " is " + kind + ", not " + wanted;
}

// Counts "?" so that characters the code page lacks (which the converter turns into "?") are
// noticed instead of silently changing a name or a text.
size_t Questions(std::string_view s) { return size_t(std::count(s.begin(), s.end(), '?')); }

// The line (1-based) of the first character that did not convert.
size_t FirstLostLine(const std::string& utf8) {
    size_t line = 1, start = 0;
    // Runs one step past the last byte, so that a final line without a line feed is checked as
    // well. Cutting at line feeds cannot split a character, since that byte never occurs inside a
    // multi-byte UTF-8 sequence. Each line is converted by itself, and a line that has more "?"
    // afterwards is the one that lost something.
    for (size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\n') {
            std::string_view piece(utf8.data() + start, i - start);
            if (Questions(platform::Utf8ToCp932(piece)) != Questions(piece)) return line;
            ++line;
            start = i + 1;
        }
    }
    // No line lost a character. PackFile calls this only after the whole text has shown a loss.
    return 0;
}

// One step of the splitmix64 generator: it advances `state` and returns a mixed copy of it,
// relying on unsigned wrap-around. Another constant or shift would give other key material for the
// same seed, and so break the promise that a seed repeats an archive.
uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Fills the 256 bytes from 32 draws of 8 bytes, low byte first. Taking the bytes by shifts and not
// by copying memory gives the same material on machines of either byte order.
std::array<uint8_t, 256> KeyMaterialFrom(uint64_t seed) {
    std::array<uint8_t, 256> km{};
    uint64_t state = seed;
    for (size_t i = 0; i < km.size(); i += 8) {
        const uint64_t v = SplitMix(state);
        for (size_t b = 0; b < 8; ++b) km[i + b] = uint8_t(v >> (8 * b));
    }
    return km;
}

std::string MiB(uint64_t bytes) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << double(bytes) / (1024.0 * 1024.0) << " MiB";
    return s.str();
}

// Versions are kept as ten times their number, the form ParseVersion returns. Any value other than
// 10 and 20 is shown as 3.0.
std::string VersionText(int version) { return version == 10 ? "1.0" : version == 20 ? "2.0" : "3.0"; }

// Replaces the extension and does not append one: "data0.pack" has its index in "data0.hash".
// Build and OpenArchive both rely on this function, so the index that is written is also the one
// that is found.
fs::path HashFileOf(const fs::path& archive) {
    fs::path p = archive;
    p.replace_extension(".hash");
    return p;
}

// ---- build -------------------------------------------------------------------------------------

struct TSourceFile {
    fs::path path;
    std::string name;  // code page 932, "\" between folders, as found on disk
};

// Walks a folder for build. Every entry is named by its path under the folder, links included;
// what is skipped is said. False after a folder that cannot be listed or a name that cannot be
// packed, both named on `err`.
class TFolderWalk {
public:
    TFolderWalk(std::ostream& err, std::function<bool(const fs::path&)> excluded)
        : err_(err), excluded_(std::move(excluded)) {}
    bool Walk(const fs::path& dir, const std::string& prefix);
    // In the order the file system lists them, which is not fixed; Build sorts them before use.
    std::vector<TSourceFile> files;

private:
    bool Entry(const fs::directory_entry& e, const std::string& prefix);
    void Skip(const fs::path& p, const char* why) { err_ << "zuvpack: warning: " << Shown(p) << ": " << why << "\n"; }
    std::ostream& err_;
    std::function<bool(const fs::path&)> excluded_;
};

// Walk and Entry call each other for nested folders, and `prefix` is the entry name of `dir`,
// empty at the top. A failure to open the folder and a failure to step to the next item both end
// the loop with `ec` set, so the one test after the loop reports either. A false from Entry ends
// the whole walk.
bool TFolderWalk::Walk(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (!Entry(*it, prefix)) return false;
    if (ec) {
        err_ << "zuvpack: cannot list " << Shown(dir) << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

// Returns false only for what must stop the build; something skipped with a warning returns true.
// The name is checked before the type, so an unusable name stops the build even on an item that
// would have been skipped.
bool TFolderWalk::Entry(const fs::directory_entry& e, const std::string& prefix) {
    const fs::path& path = e.path();
    const std::string disk = path.filename().string();
    const std::string cp932 = platform::DiskNameToCp932(disk);
    // A "?" that was already in the name counts on both sides, so only added ones show a loss.
    // Names that are not valid UTF-8 are not compared and go on as DiskNameToCp932 gave them.
    if (platform::IsValidUtf8(disk) && Questions(cp932) != Questions(disk)) {
        err_ << "zuvpack: " << Shown(path) << ": the name has characters that code page 932 lacks\n";
        return false;
    }
    // Steps by whole characters, because the second byte of a two-byte code can be 0x5C, the code
    // of "\", as in 95 5C. A plain byte search would refuse such names.
    for (size_t i = 0; i < cp932.size(); i += CharLength(cp932, i))
        if (cp932[i] == '\\' && CharLength(cp932, i) == 1) {
            err_ << "zuvpack: " << Shown(path) << ": the name holds \"\\\", which the engine reads as a folder separator\n";
            return false;
        }
    if (HasControl(disk)) {
        err_ << "zuvpack: " << Shown(path) << ": the name holds a control character\n";
        return false;
    }
    const std::string name = prefix.empty() ? cp932 : prefix + "\\" + cp932;
    std::error_code ec;
    // Looks at the link itself and not at its target. With a following status a link to a folder
    // would pass as a folder and be walked, and a link to a parent folder could then recurse
    // without end.
    const fs::file_status own = e.symlink_status(ec);
    if (ec) {
        err_ << "zuvpack: cannot examine " << Shown(path) << ": " << ec.message() << "\n";
        return false;
    }
    if (fs::is_symlink(own)) {
        const fs::file_status target = fs::status(path, ec);
        // Tested before the general error case, which a loop would also match and be reported as a
        // broken link.
        if (ec && ec.value() == ELOOP) Skip(path, "skipped, a link loop");
        else if (ec || target.type() == fs::file_type::not_found) Skip(path, "skipped, a broken link");
        else if (fs::is_directory(target)) Skip(path, "skipped, a link to a folder (links to folders are not followed)");
        else if (!fs::is_regular_file(target)) Skip(path, "skipped, a link to something that is not a file");
        else if (!excluded_(path)) files.push_back({path, name});
        return true;
    }
    if (fs::is_directory(own)) return Walk(path, name);
    if (!fs::is_regular_file(own)) {
        Skip(path, "skipped, not a regular file (a FIFO, socket or device)");
        return true;
    }
    if (!excluded_(path)) files.push_back({path, name});
    return true;
}

// haveSeed is kept apart from seed so that "--seed 0" is a real choice; without the flag Build
// derives the seed from the entry names.
struct TBuildOptions {
    int version = 30;
    bool hash = false, compress = false, scramble = false, text = false, quiet = false;
    bool haveSeed = false;
    uint64_t seed = 0;
    unsigned jobs = 1;
    std::set<std::string> textExtensions = ParseExtensions(kDefaultTextExtensions);
    fs::path folder, archive;
};

// What one worker makes of one file: its stored bytes, or why it cannot be packed.
struct TPackedFile {
    // Empty on success. When it is set, `entry` holds nothing usable, so test this first.
    std::string error;
    TPreparedEntry entry;
};

// Runs on several worker threads at once, all sharing the same options and writer, while Build's
// own thread adds finished entries to that writer. Prepare must therefore not depend on anything
// that AddPrepared changes.
TPackedFile PackFile(const TSourceFile& f, const TBuildOptions& o, const TFilePackWriter& writer) {
    TPackedFile r;
    std::string bytes;
    std::string why;
    if (!platform::ReadFileBytes(f.path, bytes, &why)) {
        r.error = "cannot read " + Escaped(why);
        return r;
    }
    if (o.text && IsTextFile(f.path, o.textExtensions)) {
        std::string body = bytes;
        if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
        // Only text that is valid UTF-8 without NUL bytes is converted. Anything else, such as a
        // file already in code page 932, is packed as it was read: `bytes` still holds the
        // original, and the byte order mark was removed from the copy alone.
        if (body.find('\0') == std::string::npos && platform::IsValidUtf8(body)) {
            std::string converted = platform::Utf8ToCp932(body);
            // A lost character fails the file and, through Build, the whole run, so that no text
            // is packed with "?" in its place. A body with two "?" that converts to one with three
            // has lost one character.
            if (Questions(converted) != Questions(body)) {
                r.error = f.path.string() + ":" + std::to_string(FirstLostLine(body)) + ": a character that code page 932 lacks";
                return r;
            }
            bytes = std::move(converted);
        }
    }
    r.entry = writer.Prepare(bytes, o.compress, o.scramble);
    return r;
}

// Packs the files on `jobs` threads. Results are taken strictly in file order, and at most a few
// per thread are held at once, so the archive is the same for any number of threads and memory
// stays bounded by the largest files rather than by the game.
class TParallelPacker {
public:
    TParallelPacker(const std::vector<TSourceFile>& files, const TBuildOptions& o, const TFilePackWriter& writer)
        : files_(files), options_(o), writer_(writer), results_(files.size()), ready_(files.size(), 0),
          window_(size_t(o.jobs) * 2) {
        // At least one thread and at most one per file: 8 jobs and 3 files start 3 threads. With
        // no files the single thread finds nothing to claim and returns. The threads start in the
        // constructor's body because Work uses the lock, the condition and the counters, which
        // must all be built by then.
        const size_t threads = std::max<size_t>(1, std::min<size_t>(o.jobs, files.size()));
        for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
    }
    // Lets Build return early on an error. The flag is set under the lock, so that a worker
    // between its test and its wait cannot miss the wake-up. A worker that is busy finishes its
    // current file and stores the result before it sees the flag, so the join can take that long.
    ~TParallelPacker() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) t.join();
    }
    // The result for file i; called for i = 0, 1, 2, ... in turn.
    TPackedFile Take(size_t i) {
        // Waits until a worker has stored result i, moves it out and shifts the window by one. The
        // order of calls matters: with 4 jobs the window is 8, so before the first Take only files
        // 0 to 7 can be claimed, and a first call with 8 would wait for ever. A second call for
        // the same file would get an emptied result.
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [&] { return ready_[i] != 0; });
        TPackedFile r = std::move(results_[i]);
        taken_ = i + 1;
        g.unlock();
        // Wakes all waiters because the workers and Take share one condition variable; waking a
        // single one could pick a thread whose condition is still false and leave the right one
        // asleep.
        changed_.notify_all();
        return r;
    }

private:
    void Work() {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> g(lock_);
                // Holds a worker back once the claimed files are a full window ahead of the taken
                // ones. This is what bounds memory when one large file delays Take while the
                // others keep finishing.
                changed_.wait(g, [&] { return stop_ || next_ >= files_.size() || next_ < taken_ + window_; });
                if (stop_ || next_ >= files_.size()) return;
                // Claimed under the lock, so each file goes to exactly one worker. The packing
                // itself runs after the lock is released, or the threads would work one after
                // another.
                i = next_++;
            }
            TPackedFile r;
            try {
                // An exception that left a thread's function would end the process, so it becomes
                // the file's error, and Build reports it when that file's turn comes.
                r = PackFile(files_[i], options_, writer_);
            } catch (const std::exception& e) {
                r.error = files_[i].path.string() + ": " + e.what();
            }
            {
                std::lock_guard<std::mutex> g(lock_);
                results_[i] = std::move(r);
                ready_[i] = 1;
            }
            changed_.notify_all();
        }
    }
    const std::vector<TSourceFile>& files_;
    const TBuildOptions& options_;
    const TFilePackWriter& writer_;
    std::vector<TPackedFile> results_;
    std::vector<char> ready_;
    const size_t window_;
    // next_ is the first file not yet claimed and taken_ the number of results handed out; next_
    // stays between taken_ and taken_ + window_. Both are guarded by lock_, as are results_,
    // ready_ and stop_.
    size_t next_ = 0, taken_ = 0;
    bool stop_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

int Build(TBuildOptions o, std::ostream& out, std::ostream& err) {
    const int version = o.version;
    const bool hash = o.hash, quiet = o.quiet;
    uint64_t seed = o.seed;
    const fs::path folder = o.folder, archive = o.archive;
    std::error_code ec;
    if (const std::string kind = KindOf(folder); kind != "a folder") {
        err << "zuvpack: " << NotThe(folder, kind, "a folder") << "\n";
        return 1;
    }

    // Collect the files in a fixed order, so that the same folder always gives the same archive.
    const fs::path archiveAbs = fs::weakly_canonical(archive, ec);
    TFolderWalk walk(err, [&](const fs::path& p) {
        std::error_code e;
        // Both sides are made canonical, so that the archive is recognised through whatever
        // relative path or link the walk reaches it by. The weak form also accepts a path where
        // nothing exists yet, as on a first build.
        const fs::path abs = fs::weakly_canonical(p, e);
        // never pack the archive into itself
        return abs == archiveAbs || abs == HashFileOf(archiveAbs) || abs == platform::AtomicWriteTemporary(archiveAbs);
    });
    if (!walk.Walk(folder, "")) return 1;
    std::vector<TSourceFile> files = std::move(walk.files);
    // Sorts by the normalised name and not by the name on disk. Two files with the same normalised
    // name may land in either order, which does no harm because the build stops at such a pair.
    std::sort(files.begin(), files.end(), [](const TSourceFile& a, const TSourceFile& b) {
        return PackEntryName(a.name) < PackEntryName(b.name);
    });
    if (!o.haveSeed) {
        seed = 0xCBF29CE484222325ull;  // FNV-1a over the entry names
        // The names go in sorted order, so the listing order of the disk has no effect on the
        // seed. File contents do not enter it: editing a file keeps the key material, while adding
        // or renaming one changes it.
        for (const auto& f : files) {
            for (unsigned char c : PackEntryName(f.name)) seed = (seed ^ c) * 0x100000001B3ull;
            // Closes each name, so that the lists "ab", "c" and "a", "bc" do not feed the same
            // bytes to the hash.
            seed = (seed ^ 0xFF) * 0x100000001B3ull;
        }
    }

    TFilePackWriter writer(version, KeyMaterialFrom(seed));
    std::string error;
    // A bare file name has an empty parent path, and then there is no folder to create. The error
    // code is not read here; the result of BeginFile decides.
    if (!archive.parent_path().empty()) fs::create_directories(archive.parent_path(), ec);
    if (!writer.BeginFile(archive, &error)) {
        err << "zuvpack: " << error << "\n";
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started;
    uint64_t plainTotal = 0, storedTotal = 0;
    std::map<std::string, fs::path> firstFile;
    // Declared after `files` and `writer`, to which it keeps references. It is thus destroyed
    // first on every return below, and its threads are joined while both still exist.
    TParallelPacker packer(files, o, writer);
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        TPackedFile packed = packer.Take(i);
        if (!packed.error.empty()) {
            err << "zuvpack: " << packed.error << "\n";
            return 1;
        }
        // Read now, because the entry is moved into the writer further down.
        const uint32_t plainSize = packed.entry.plainSize;
        const std::string stored = PackEntryName(f.name);
        // On a disk that tells case apart, "A.TXT" and "a.txt" are two files but one entry name.
        // The map keeps the first path so that the message can name both.
        if (auto seen = firstFile.find(stored); seen != firstFile.end()) {
            err << "zuvpack: " << f.path.string() << " and " << seen->second.string()
                << " have the same entry name (names ignore letter case)\n";
            return 1;
        }
        firstFile.emplace(stored, f.path);
        if (!writer.AddPrepared(f.name, std::move(packed.entry), &error)) {
            err << "zuvpack: " << f.path.string() << ": " << error << "\n";
            return 1;
        }
        plainTotal += plainSize;
        // The last entry is the one just added, which holds only because a failed AddPrepared has
        // already returned.
        storedTotal += writer.Entries().back().storedSize;
        const auto now = std::chrono::steady_clock::now();
        // At most about two progress lines a second. They go to `err`, so `out` carries only the
        // result lines.
        if (!quiet && now - lastReport > std::chrono::milliseconds(500)) {
            lastReport = now;
            err << "zuvpack: packed " << (i + 1) << "/" << files.size() << " files, " << MiB(plainTotal) << "\n";
        }
    }
    if (!writer.Finish(&error)) {
        err << "zuvpack: " << error << "\n";
        return 1;
    }
    // The index is touched only after the archive has been finished, so a build that fails earlier
    // leaves an existing index as it is.
    const fs::path hashFile = HashFileOf(archive);
    if (hash) {
        if (!writer.WriteExternalIndex(hashFile, &error)) {
            fs::remove(hashFile, ec);  // an old index would send the engine to the wrong entries
            err << "zuvpack: " << error << "\n";
            return 1;
        }
    } else if (fs::exists(hashFile, ec)) {
        fs::remove(hashFile, ec);
        if (ec) {
            err << "zuvpack: cannot remove the stale index " << hashFile.string() << ": " << ec.message() << "\n";
            return 1;
        }
        out << "removed the stale index " << hashFile.string() << "\n";
    }
    out << "wrote " << archive.string() << ": version " << VersionText(version) << ", " << files.size()
        << " entries, " << MiB(storedTotal) << " stored from " << MiB(plainTotal);
    if (hash) out << ", index " << hashFile.string();
    out << "\n";
    return 0;
}

// ---- reading commands ----------------------------------------------------------------------------

// Opens an archive the way the engine does, with the ".hash" beside it when there is one.
std::unique_ptr<THashFilePack> OpenArchive(const fs::path& archive, std::ostream& err) {
    if (const std::string kind = KindOf(archive); kind != "a file") {
        err << "zuvpack: " << NotThe(archive, kind, "an archive") << "\n";
        return nullptr;
    }
    auto pack = std::make_unique<THashFilePack>(archive, HashFileOf(archive), true);
    // Callers rely on this test and use Archive() without checking it. ExternalIndex() can still
    // be null, so they test that one themselves.
    if (pack->OpenFailed() || !pack->Archive()) {
        err << "zuvpack: " << Escaped(pack->OpenError().empty() ? archive.string() : pack->OpenError()) << "\n";
        return nullptr;
    }
    return pack;
}

// The entry numbers that share a name with an earlier entry, each with the entry the engine reads
// for that name (through the index it uses; the first of them when the index names none).
std::map<uint32_t, int64_t> DuplicateEntries(THashFilePack& pack) {
    TFilePack& a = *pack.Archive();
    std::map<std::string, std::vector<uint32_t>> byName;
    for (uint32_t i = 0; i < a.EntryCount(); ++i) byName[a.EntryName(i)].push_back(i);
    std::map<uint32_t, int64_t> out;
    for (const auto& [name, numbers] : byName) {
        if (numbers.size() < 2) continue;
        // Say entries 2, 5 and 9 share a name. If the index leads to 5, the result maps 2 and 9 to
        // 5. If it finds nothing, or an entry outside this group, 2 stands in and the result maps
        // 5 and 9 to 2. The entry that is read is never in the map itself.
        int64_t read = pack.IndexOf(name);
        if (std::find(numbers.begin(), numbers.end(), read) == numbers.end()) read = numbers.front();
        for (uint32_t n : numbers)
            if (int64_t(n) != read) out[n] = read;
    }
    return out;
}

int List(const std::string& archive, std::ostream& out, std::ostream& err) {
    auto pack = OpenArchive(archive, err);
    if (!pack) return 1;
    TFilePack& a = *pack->Archive();
    out << Shown(fs::path(archive)) << ": version " << VersionText(a.Version()) << ", " << a.EntryCount() << " entries"
        << (pack->ExternalIndex() ? ", external index " + Shown(pack->HashFile()) : std::string()) << "\n";
    out << "   entry       stored  flags  checksum  name\n";
    for (uint32_t i = 0; i < a.EntryCount(); ++i) {
        const auto& r = a.Record(i);
        // The number base and the fill character stay set on the stream, so they are put back
        // before the row ends; otherwise the next row would show its entry number and size in
        // hexadecimal, padded with zeros.
        out << std::setw(8) << i << " " << std::setw(12) << r.size << "  " << (r.compressed ? 'C' : '-')
            << (r.scrambled ? 'S' : '-') << "    " << std::hex << std::uppercase << std::setw(8)
            << std::setfill('0') << r.checksum << std::dec << std::setfill(' ') << "  "
            << Shown(a.EntryName(i)) << "\n";
    }
    // Warnings go to `err`, apart from the table, and do not change the exit code.
    for (const auto& [number, read] : DuplicateEntries(*pack))
        err << "zuvpack: warning: entry " << number << " \"" << Shown(a.EntryName(number))
            << "\": duplicate name (the engine reads entry " << read << ")\n";
    return 0;
}

// The folders of a stored name, split at "\" characters (never at a trail byte).
std::vector<std::string> NameParts(const std::string& name) {
    // Starts with one empty part and opens another at each separator, so empty parts are kept:
    // "bgm\a.s" gives "bgm" and "a.s", while "\a.s" gives "" and "a.s". UnsafeReason depends on
    // seeing those empty parts.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < name.size();) {
        const size_t len = CharLength(name, i);
        if (len == 1 && name[i] == '\\') {
            parts.emplace_back();
        } else {
            parts.back().append(name, i, len);
        }
        i += len;
    }
    return parts;
}

// Why a stored name cannot become a path under the output folder, or empty when it can.
std::string UnsafeReason(const std::string& name) {
    // Checks the same parts that Extract later joins into a path, so both must go on using
    // NameParts.
    if (name.empty()) return "the name is empty";
    for (const std::string& part : NameParts(name)) {
        if (part.empty()) return "an empty folder name (a \"\\\" at the start or the end, or two together)";
        if (part == ".") return "\".\" names no file";
        if (part == "..") return "\"..\" would climb out of the folder";
        // HasControl would catch a NUL byte too; testing it first gives it a message of its own.
        if (part.find('\0') != std::string::npos) return "the name holds a NUL byte";
        if (HasControl(part)) return "the name holds a control character";
        // Looked for after the conversion, because the UTF-8 form is what becomes the path. A "/"
        // there would add a folder level, and a part that starts with one would replace the whole
        // path built so far, since joining an absolute path discards the left side.
        if (Utf8Name(part).find('/') != std::string::npos) return "the name holds \"/\"";
    }
    return {};
}

// Sizes such as 4096, 64K, 500M or 4G.
uint64_t ParseSize(const std::string& text) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    uint64_t unit = 1;
    if (end && *end) {
        // Setting bit 0x20 lower-cases an ASCII letter. "500M" gives 500 * 2^20 = 524288000. An
        // unknown letter, or anything after the unit as in "4KB", sets the unit to 0, which marks
        // the text as bad.
        const char u = char(*end | 0x20);
        unit = u == 'k' ? 1ull << 10 : u == 'm' ? 1ull << 20 : u == 'g' ? 1ull << 30 : 0;
        if (unit && end[1]) unit = 0;
    }
    // The zero unit has to be tested before the division by it. The division finds a product that
    // would not fit in 64 bits without computing it. The minus sign is refused by hand, since
    // strtoull would accept "-1" and wrap it to a huge number.
    if (text.empty() || text[0] == '-' || !unit || end == text.c_str() || v > UINT64_MAX / unit)
        throw TUsageError{"--limit needs a size such as 500M or 4G, not \"" + text + "\""};
    return uint64_t(v) * unit;
}

constexpr uint64_t kDefaultExtractLimit = 4ull << 30;

struct TExtractOptions {
    bool text = false;
    uint64_t limit = kDefaultExtractLimit;
    std::set<std::string> textExtensions = ParseExtensions(kDefaultTextExtensions);
    std::string archive, folder;
};

int Extract(const TExtractOptions& o, std::ostream& out, std::ostream& err) {
    const bool text = o.text;
    const uint64_t limit = o.limit;
    const std::set<std::string>& textExtensions = o.textExtensions;
    auto pack = OpenArchive(o.archive, err);
    if (!pack) return 1;
    const fs::path folder = o.folder;
    TFilePack& a = *pack->Archive();
    const std::map<uint32_t, int64_t> duplicates = DuplicateEntries(*pack);
    // A bad entry is reported and counted and the loop goes on with the next, so one damaged file
    // does not cost the others; any failure makes the exit code 1.
    int failures = 0;
    uint32_t extracted = 0;
    uint64_t written = 0;
    bool stopped = false;
    for (uint32_t i = 0; i < a.EntryCount() && !stopped; ++i) {
        const std::string& name = a.EntryName(i);
        const std::string entry = "entry " + std::to_string(i) + " \"" + Shown(name) + "\"";
        // Entries with one name would all be written to the same path, and the last would win.
        // Skipping these leaves the copy the engine reads, and it is not counted as a failure.
        if (auto d = duplicates.find(i); d != duplicates.end()) {
            err << "zuvpack: warning: " << entry << ": duplicate name, not extracted (the engine reads entry "
                << d->second << ")\n";
            continue;
        }
        // Names come from the archive: refuse any that would leave the folder.
        if (const std::string why = UnsafeReason(name); !why.empty()) {
            err << "zuvpack: " << entry << ": unsafe name, not extracted: " << why << "\n";
            ++failures;
            continue;
        }
        fs::path target = folder;
        for (const auto& part : NameParts(name)) target /= Utf8Name(part);
        std::string bytes;
        try {
            auto stream = a.ReadEntry(i);
            if (!stream) {
                err << "zuvpack: " << entry << " cannot be read (damaged)\n";
                ++failures;
                continue;
            }
            bytes = std::move(stream->Bytes());
        } catch (const std::exception& e) {
            err << "zuvpack: " << entry << ": " << Escaped(e.what()) << "\n";
            ++failures;
            continue;
        }
        if (bytes.size() > limit - written) {
            err << "zuvpack: " << entry << ": stopped, " << bytes.size() << " more bytes would pass the limit of "
                << limit << " bytes in all (--limit raises it)\n";
            ++failures;
            stopped = true;
            continue;
        }
        // Bytes that are already valid UTF-8 stay as they are, which covers plain ASCII and text
        // that was packed without conversion. This test comes first because UTF-8 text can happen
        // to be valid code page 932 as well and would be converted into garbage.
        if (text && IsTextFile(target, textExtensions) && !platform::IsValidUtf8(bytes) &&
            platform::IsValidCp932(bytes))
            bytes = platform::Cp932ToUtf8(bytes);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            err << "zuvpack: cannot create the folder " << Shown(target.parent_path()) << ": " << ec.message() << "\n";
            ++failures;
            continue;
        }
        std::string why;
        if (!platform::WriteFileAtomic(target, bytes, &why)) {
            err << "zuvpack: cannot write " << Escaped(why) << "\n";  // the path and the system's reason
            ++failures;
            continue;
        }
        written += bytes.size();
        ++extracted;
    }
    out << "extracted " << extracted << " of " << a.EntryCount() << " entries to " << Shown(folder) << "\n";
    return failures ? 1 : 0;
}

int Verify(const std::string& archive, std::ostream& out, std::ostream& err) {
    auto pack = OpenArchive(archive, err);
    if (!pack) return 1;
    TFilePack& a = *pack->Archive();
    int problems = 0;
    // Reports and counts without stopping, so that one run shows the problems of the whole
    // archive.
    auto problem = [&](uint32_t i, const std::string& what) {
        err << "zuvpack: entry " << i << " \"" << Shown(a.EntryName(i)) << "\": " << what << "\n";
        ++problems;
    };
    // The setting outlives this call, so it is saved here and put back after the loop. Errors
    // while reading are caught inside the loop for the same reason; an early return added between
    // the two calls would have to restore it as well.
    const bool savedCheck = FilePackChecksumCheck();
    SetFilePackChecksumCheck(false);  // checked here for every size, then read as the engine would
    for (uint32_t i = 0; i < a.EntryCount(); ++i) {
        const std::string& name = a.EntryName(i);
        const TFilePack::TEntryRecord& r = a.Record(i);
        try {
            std::string stored;
            if (!a.ReadStored(i, stored)) {
                problem(i, "its bytes lie outside the file");
                continue;
            }
            // The chain reports at most one of the three faults for an entry, the most basic
            // first. It also guarantees that `read` is set when its size is compared. A recorded
            // size of 0 is not compared.
            TMemoryStreamPtr read;
            if (UnitChecksum(stored.data(), stored.size()) != r.checksum) problem(i, "checksum mismatch");
            else if (!(read = a.ReadEntry(i))) problem(i, "stored bytes do not expand");
            // The writer records the size each entry was packed from; a wrong "compressed" or
            // "scrambled" flag shows as another size once read.
            else if (r.reserved != 0 && read->Size() != r.reserved)
                problem(i, "reads as " + std::to_string(read->Size()) + " bytes but was packed from " +
                               std::to_string(r.reserved) + " (a wrong compressed or scrambled flag?)");
        } catch (const std::exception& e) {
            problem(i, Escaped(e.what()));
            continue;
        }
        if (PackEntryName(name) != name) problem(i, "the engine never asks for this name (not normalised)");
        // The lookup can fail in three ways: no entry at all, an entry with a different name, or
        // another entry with the same name. The last is a duplicate, which counts as a problem
        // here although List and Extract only warn about it.
        const int64_t found = pack->IndexOf(name);
        if (found < 0) problem(i, std::string("not found through the ") + (pack->ExternalIndex() ? "external" : a.EmbeddedIndex() ? "embedded" : "linear") + " index");
        else if (found != int64_t(i) && a.EntryName(uint32_t(found)) != name)
            problem(i, "the index sends its name to entry " + std::to_string(found));
        else if (found != int64_t(i)) problem(i, "duplicate name (entry " + std::to_string(found) + " is read)");
    }
    SetFilePackChecksumCheck(savedCheck);
    // Every name an index holds must lead to that entry: a lowered entry count, for one, leaves
    // names in the index whose entries are gone.
    auto crossCheck = [&](const THashTable& index, const char* which) {
        index.ForEach([&](const std::string& n, const uint8_t* v) {
            // An index value starts with the entry number in two bytes, low byte first: 02 01 is
            // entry 258. The loop above went from entries to the index; this goes from the index
            // back to the entries.
            const uint32_t number = uint32_t(v[0]) | (uint32_t(v[1]) << 8);
            if (number < a.EntryCount() && a.EntryName(number) == n) return;
            err << "zuvpack: " << which << " index name \"" << Shown(n) << "\" points to entry " << number
                << (number < a.EntryCount() ? ", which is not that name"
                                            : ", past the " + std::to_string(a.EntryCount()) + " entries of the archive")
                << "\n";
            ++problems;
        });
    };
    // Each index that is present is checked, so the embedded one is examined even when lookups go
    // through the external one.
    if (const THashTable* embedded = a.EmbeddedIndex()) crossCheck(*embedded, "embedded");
    if (const THashTable* external = pack->ExternalIndex()) crossCheck(*external, "external");
    if (problems) {
        err << "zuvpack: " << Shown(fs::path(archive)) << ": " << problems << " problem(s)\n";
        return 1;
    }
    out << Shown(fs::path(archive)) << ": " << a.EntryCount() << " entries verified, version " << VersionText(a.Version())
        << (pack->ExternalIndex() ? ", external index" : "") << "\n";
    return 0;
}

// Returns ten times the version number, the form TBuildOptions holds. An empty text throws, so
// RunZuvPack calls this only when one was given.
int ParseVersion(const std::string& v) {
    if (v == "1.0" || v == "1" || v == "10") return 10;
    if (v == "2.0" || v == "2" || v == "20") return 20;
    if (v == "3.0" || v == "3" || v == "30") return 30;
    throw TUsageError{"unknown archive version \"" + v + "\" (1.0, 2.0 or 3.0)"};
}

uint64_t ParseSeed(const std::string& v) {
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8.
    const uint64_t seed = std::strtoull(v.c_str(), &end, 0);
    if (v.empty() || *end) throw TUsageError{"--seed needs a number, not \"" + v + "\""};
    return seed;
}

// hardware_concurrency returns 0 when the number is not known, and the packer needs at least one
// job.
unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// An argument the command line did not expect, said the way this tool always said it.
std::string UnexpectedText(const CLI::App& app, const std::vector<std::string>& extra, const char* needs) {
    // The first argument that looks like an option is blamed: "build --fast" gives "unknown build
    // option --fast". Without one, a command with too many arguments answers with what it needs,
    // so "list a b" says "list needs ARCHIVE".
    for (const std::string& a : extra)
        if (a.size() > 1 && a[0] == '-')
            return app.get_parent() ? "unknown " + app.get_name() + " option " + a : "unknown option " + a;
    if (!app.get_parent()) return "unknown command \"" + (extra.empty() ? std::string() : extra[0]) + "\"";
    return needs;
}

}  // namespace

int RunZuvPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"zuvpack: packs a game folder into an archive the engine reads, and lists, extracts and verifies archives.",
                 "zuvpack"};
    // Zero commands are allowed here so that a missing one is reported by the throw at the end, in
    // this tool's own words.
    app.require_subcommand(0, 1);

    TBuildOptions b;
    b.jobs = DefaultJobs();
    // These stay plain strings during the parse and are converted afterwards, so that a bad value
    // throws a TUsageError with its own message. The commands can share `archive` because at most
    // one of them is accepted.
    std::string version, seed, buildExtensions, folder, archive;
    CLI::App* build = app.add_subcommand("build", "pack every file under FOLDER into ARCHIVE");
    build->add_option("--version", version, "archive version 1.0, 2.0 or 3.0 (default 3.0)");
    build->add_flag("--hash", b.hash, "also write the external name index ARCHIVE.hash");
    build->add_flag("--compress", b.compress, "compress the entries that get smaller by it");
    build->add_flag("--scramble", b.scramble, "scramble the entries with the archive key");
    build->add_flag("--text", b.text, "convert UTF-8 text files to code page 932 as they are packed");
    build->add_option("--text-ext", buildExtensions, "the extensions that --text converts, comma-separated");
    build->add_option("--seed", seed, "seed of the version 3.0 key material");
    // The lower bound matters: with 0 jobs the packer's window would be 0, no worker could claim a
    // file and Take would wait for ever.
    build->add_option("-j,--jobs", b.jobs, "files compressed at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    build->add_flag("--quiet", b.quiet, "no progress lines");
    build->add_option("FOLDER", folder, "the game folder");
    build->add_option("ARCHIVE", archive, "the archive to write");

    CLI::App* list = app.add_subcommand("list", "show the entries");
    list->add_option("ARCHIVE", archive, "the archive");

    TExtractOptions x;
    std::string limit, extractExtensions;
    CLI::App* extract = app.add_subcommand("extract", "write every entry under FOLDER");
    extract->add_flag("--text", x.text, "convert code page 932 text files back to UTF-8");
    extract->add_option("--text-ext", extractExtensions, "the extensions that --text converts");
    extract->add_option("--limit", limit, "write at most SIZE bytes in all (default 4G; K, M and G suffixes)");
    extract->add_option("ARCHIVE", x.archive, "the archive");
    extract->add_option("FOLDER", x.folder, "the folder to write");

    CLI::App* verify = app.add_subcommand("verify", "check every checksum, size and index name");
    verify->add_option("ARCHIVE", archive, "the archive");
    verify->footer(kVerifyBlind);

    const std::map<const CLI::App*, const char*> needs = {{build, "build needs FOLDER and ARCHIVE"},
                                                          {list, "list needs ARCHIVE"},
                                                          {extract, "extract needs ARCHIVE and FOLDER"},
                                                          {verify, "verify needs ARCHIVE"}};
    try {
        if (args.empty()) throw TUsageError{"no command given"};
        // "help" is not a registered command, so it is answered before the parser can refuse it.
        if (args[0] == "help") {
            out << kHelp;
            return 0;
        }
        // CallForHelp and ExtrasError both derive from ParseError, so their handlers have to come
        // before the general one.
        try {
            // CLI11 expects the arguments in a vector to be in reverse order, last one first.
            std::vector<std::string> reversed(args.rbegin(), args.rend());
            app.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            for (CLI::App* sub : {build, list, extract, verify})
                if (sub->parsed()) {
                    out << sub->help();
                    return 0;
                }
            out << kHelp;  // the whole text, with what verify cannot see
            return 0;
        } catch (const CLI::ExtrasError&) {
            for (CLI::App* sub : {build, list, extract, verify})
                if (sub->parsed()) throw TUsageError{UnexpectedText(*sub, sub->remaining(), needs.at(sub))};
            throw TUsageError{UnexpectedText(app, app.remaining(), "")};
        } catch (const CLI::ParseError& e) {
            throw TUsageError{e.what()};
        }
        if (build->parsed()) {
            if (!version.empty()) b.version = ParseVersion(version);
            // Asks whether the option was given and not whether its text is empty, so an empty
            // seed reaches ParseSeed and is refused instead of being ignored.
            if (build->count("--seed")) {
                b.seed = ParseSeed(seed);
                b.haveSeed = true;
            }
            // The given list replaces the default extensions and does not add to them.
            if (build->count("--text-ext")) b.textExtensions = ParseExtensions(buildExtensions);
            // The parser does not require the positional arguments, so missing ones show up here
            // as empty strings.
            if (folder.empty() || archive.empty()) throw TUsageError{needs.at(build)};
            b.folder = folder;
            b.archive = archive;
            return Build(b, out, err);
        }
        if (list->parsed() || verify->parsed()) {
            if (archive.empty()) throw TUsageError{needs.at(list->parsed() ? list : verify)};
            return list->parsed() ? List(archive, out, err) : Verify(archive, out, err);
        }
        if (extract->parsed()) {
            if (extract->count("--text-ext")) x.textExtensions = ParseExtensions(extractExtensions);
            if (extract->count("--limit")) x.limit = ParseSize(limit);
            if (x.archive.empty() || x.folder.empty()) throw TUsageError{needs.at(extract)};
            return Extract(x, out, err);
        }
        throw TUsageError{"no command given"};
    } catch (const TUsageError& e) {
        err << "zuvpack: " << e.message << "\n(zuvpack --help shows the commands)\n";
        return 2;
    }
}

}  // namespace zuv::pack
