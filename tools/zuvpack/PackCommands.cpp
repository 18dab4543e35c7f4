#include "PackCommands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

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

const char kHelp[] =
    "usage: zuvpack COMMAND [options] ARGUMENTS\n"
    "\n"
    "Packs a game folder into an archive that the engine reads (GameData/data0.pack ... data15.pack),\n"
    "and lists, extracts and verifies archives.\n"
    "\n"
    "commands:\n"
    "  build [options] FOLDER ARCHIVE   pack every file under FOLDER into ARCHIVE\n"
    "  list ARCHIVE                     show the entries\n"
    "  extract [--text] ARCHIVE FOLDER  write every entry under FOLDER\n"
    "  verify ARCHIVE                   check every checksum, that every entry expands, and that\n"
    "                                   every name is found through the index the engine uses\n"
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
    "  --quiet         no progress lines\n"
    "\n"
    "Entry names are the paths below FOLDER with \"\\\" between folders, lower-cased as the engine\n"
    "does, and converted from the UTF-8 names on disk to code page 932. list and extract show and\n"
    "write them as UTF-8 again; extract --text converts the text files back to UTF-8.\n"
    "\n"
    "example:\n"
    "  zuvpack build --compress --scramble --text --hash mygame/ out/GameData/data0.pack\n";

const char kDefaultTextExtensions[] = ".s,.txt,.dat,.ini,.csv";

struct TUsageError {
    std::string message;
};

std::string Lower(std::string s) {
    LowerAsciiInPlace(s);
    return s;
}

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

bool IsTextFile(const fs::path& p, const std::set<std::string>& extensions) {
    return extensions.count(Lower(p.extension().string())) != 0;
}

std::string Utf8Name(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

// Counts "?" so that characters the code page lacks (which the converter turns into "?") are
// noticed instead of silently changing a name or a text.
size_t Questions(std::string_view s) { return size_t(std::count(s.begin(), s.end(), '?')); }

// The line (1-based) of the first character that did not convert.
size_t FirstLostLine(const std::string& utf8) {
    size_t line = 1, start = 0;
    for (size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\n') {
            std::string_view piece(utf8.data() + start, i - start);
            if (Questions(platform::Utf8ToCp932(piece)) != Questions(piece)) return line;
            ++line;
            start = i + 1;
        }
    }
    return 0;
}

uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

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

std::string VersionText(int version) { return version == 10 ? "1.0" : version == 20 ? "2.0" : "3.0"; }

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

int Build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int version = 30;
    bool hash = false, compress = false, scramble = false, text = false, quiet = false;
    bool haveSeed = false;
    uint64_t seed = 0;
    std::set<std::string> textExtensions = ParseExtensions(kDefaultTextExtensions);
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw TUsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--version") {
            const std::string v = value();
            if (v == "1.0" || v == "1" || v == "10") version = 10;
            else if (v == "2.0" || v == "2" || v == "20") version = 20;
            else if (v == "3.0" || v == "3" || v == "30") version = 30;
            else throw TUsageError{"unknown archive version \"" + v + "\" (1.0, 2.0 or 3.0)"};
        } else if (a == "--hash") {
            hash = true;
        } else if (a == "--compress") {
            compress = true;
        } else if (a == "--scramble") {
            scramble = true;
        } else if (a == "--text") {
            text = true;
        } else if (a == "--text-ext") {
            textExtensions = ParseExtensions(value());
        } else if (a == "--seed") {
            const std::string v = value();
            char* end = nullptr;
            seed = std::strtoull(v.c_str(), &end, 0);
            if (v.empty() || *end) throw TUsageError{"--seed needs a number, not \"" + v + "\""};
            haveSeed = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            throw TUsageError{"unknown build option " + a};
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) throw TUsageError{"build needs FOLDER and ARCHIVE"};
    const fs::path folder = positional[0], archive = positional[1];
    if (!platform::IsFolder(folder)) {
        err << "zuvpack: " << folder.string() << " is not a folder\n";
        return 1;
    }

    // Collect the files in a fixed order, so that the same folder always gives the same archive.
    const fs::path archiveAbs = platform::ResolvedPath(archive);
    std::vector<fs::path> found;
    std::string listError;
    if (!platform::ListFiles(folder, true, found, &listError)) {
        err << "zuvpack: cannot list " << listError << "\n";
        return 1;
    }
    std::vector<TSourceFile> files;
    for (const fs::path& path : found) {
        const fs::path abs = platform::ResolvedPath(path);
        if (abs == archiveAbs || abs == HashFileOf(archiveAbs) || abs == platform::AtomicWriteTemporary(archiveAbs))
            continue;  // never pack the archive into itself
        std::string name;
        for (const auto& part : path.lexically_relative(folder)) {
            const std::string disk = part.string();
            const std::string cp932 = platform::DiskNameToCp932(disk);
            if (platform::IsValidUtf8(disk) && Questions(cp932) != Questions(disk)) {
                err << "zuvpack: " << path.string()
                    << ": the name has characters that code page 932 lacks\n";
                return 1;
            }
            if (!name.empty()) name += '\\';
            name += cp932;
        }
        files.push_back({path, name});
    }
    std::sort(files.begin(), files.end(), [](const TSourceFile& a, const TSourceFile& b) {
        return PackEntryName(a.name) < PackEntryName(b.name);
    });
    if (!haveSeed) {
        seed = 0xCBF29CE484222325ull;  // FNV-1a over the entry names
        for (const auto& f : files) {
            for (unsigned char c : PackEntryName(f.name)) seed = (seed ^ c) * 0x100000001B3ull;
            seed = (seed ^ 0xFF) * 0x100000001B3ull;
        }
    }

    TFilePackWriter writer(version, KeyMaterialFrom(seed));
    std::string error;
    if (!archive.parent_path().empty()) platform::MakeFolders(archive.parent_path());
    if (!writer.BeginFile(archive, &error)) {
        err << "zuvpack: " << error << "\n";
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started;
    uint64_t plainTotal = 0, storedTotal = 0;
    std::map<std::string, fs::path> firstFile;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        std::string bytes;
        if (!platform::ReadFileBytes(f.path, bytes)) {
            err << "zuvpack: cannot read " << f.path.string() << "\n";
            return 1;
        }
        if (text && IsTextFile(f.path, textExtensions)) {
            std::string body = bytes;
            if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
            if (body.find('\0') == std::string::npos && platform::IsValidUtf8(body)) {
                std::string converted = platform::Utf8ToCp932(body);
                if (Questions(converted) != Questions(body)) {
                    err << "zuvpack: " << f.path.string() << ":" << FirstLostLine(body)
                        << ": a character that code page 932 lacks\n";
                    return 1;
                }
                bytes = std::move(converted);
            }
        }
        const std::string stored = PackEntryName(f.name);
        if (auto seen = firstFile.find(stored); seen != firstFile.end()) {
            err << "zuvpack: " << f.path.string() << " and " << seen->second.string()
                << " have the same entry name (names ignore letter case)\n";
            return 1;
        }
        firstFile.emplace(stored, f.path);
        if (!writer.Add(f.name, bytes, compress, scramble, &error)) {
            err << "zuvpack: " << f.path.string() << ": " << error << "\n";
            return 1;
        }
        plainTotal += bytes.size();
        storedTotal += writer.Entries().back().storedSize;
        const auto now = std::chrono::steady_clock::now();
        if (!quiet && now - lastReport > std::chrono::milliseconds(500)) {
            lastReport = now;
            err << "zuvpack: packed " << (i + 1) << "/" << files.size() << " files, " << MiB(plainTotal) << "\n";
        }
    }
    if (!writer.Finish(&error)) {
        err << "zuvpack: " << error << "\n";
        return 1;
    }
    const fs::path hashFile = HashFileOf(archive);
    if (hash) {
        if (!writer.WriteExternalIndex(hashFile, &error)) {
            platform::RemoveFile(hashFile);  // an old index would send the engine to the wrong entries
            err << "zuvpack: " << error << "\n";
            return 1;
        }
    } else if (platform::IsRegularFile(hashFile)) {
        std::string why;
        if (!platform::RemoveFile(hashFile, &why)) {
            err << "zuvpack: cannot remove the stale index " << why << "\n";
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
    if (!platform::IsRegularFile(archive)) {
        err << "zuvpack: " << archive.string() << " does not exist\n";
        return nullptr;
    }
    auto pack = std::make_unique<THashFilePack>(archive, HashFileOf(archive), true);
    if (pack->OpenFailed() || !pack->Archive()) {
        err << "zuvpack: " << (pack->OpenError().empty() ? archive.string() : pack->OpenError()) << "\n";
        return nullptr;
    }
    return pack;
}

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) throw TUsageError{"list needs ARCHIVE"};
    auto pack = OpenArchive(args[0], err);
    if (!pack) return 1;
    TFilePack& a = *pack->Archive();
    out << args[0] << ": version " << VersionText(a.Version()) << ", " << a.EntryCount() << " entries"
        << (pack->ExternalIndex() ? ", external index " + pack->HashFile().string() : std::string()) << "\n";
    out << "   entry       stored  flags  checksum  name\n";
    for (uint32_t i = 0; i < a.EntryCount(); ++i) {
        const auto& r = a.Record(i);
        out << std::setw(8) << i << " " << std::setw(12) << r.size << "  " << (r.compressed ? 'C' : '-')
            << (r.scrambled ? 'S' : '-') << "    " << std::hex << std::uppercase << std::setw(8)
            << std::setfill('0') << r.checksum << std::dec << std::setfill(' ') << "  "
            << Utf8Name(a.EntryName(i)) << "\n";
    }
    return 0;
}

// The folders of a stored name, split at "\" characters (never at a trail byte).
std::vector<std::string> NameParts(const std::string& name) {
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

int Extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool text = false;
    std::set<std::string> textExtensions = ParseExtensions(kDefaultTextExtensions);
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--text") text = true;
        else if (args[i] == "--text-ext" && i + 1 < args.size()) textExtensions = ParseExtensions(args[++i]);
        else if (!args[i].empty() && args[i][0] == '-') throw TUsageError{"unknown extract option " + args[i]};
        else positional.push_back(args[i]);
    }
    if (positional.size() != 2) throw TUsageError{"extract needs ARCHIVE and FOLDER"};
    auto pack = OpenArchive(positional[0], err);
    if (!pack) return 1;
    const fs::path folder = positional[1];
    TFilePack& a = *pack->Archive();
    int failures = 0;
    for (uint32_t i = 0; i < a.EntryCount(); ++i) {
        const std::string& name = a.EntryName(i);
        // Names come from the archive: refuse any that would leave the folder.
        fs::path target = folder;
        bool safe = !name.empty();
        for (const auto& part : NameParts(name)) {
            const std::string utf8 = Utf8Name(part);
            if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.find('/') != std::string::npos ||
                utf8.find('\0') != std::string::npos) {
                safe = false;
                break;
            }
            target /= utf8;
        }
        if (!safe) {
            err << "zuvpack: entry " << i << " \"" << Utf8Name(name) << "\": unsafe name, not extracted\n";
            ++failures;
            continue;
        }
        std::string bytes;
        try {
            auto stream = a.ReadEntry(i);
            if (!stream) {
                err << "zuvpack: entry " << i << " \"" << Utf8Name(name) << "\" cannot be read (damaged)\n";
                ++failures;
                continue;
            }
            bytes = std::move(stream->Bytes());
        } catch (const std::exception& e) {
            err << "zuvpack: entry " << i << " \"" << Utf8Name(name) << "\": " << e.what() << "\n";
            ++failures;
            continue;
        }
        if (text && IsTextFile(target, textExtensions) && !platform::IsValidUtf8(bytes) &&
            platform::IsValidCp932(bytes))
            bytes = platform::Cp932ToUtf8(bytes);
        platform::MakeFolders(target.parent_path());
        std::string why;
        if (!platform::WriteFileAtomic(target, bytes, &why)) {
            err << "zuvpack: cannot write " << target.string() << ": " << why << "\n";
            ++failures;
        }
    }
    out << "extracted " << (a.EntryCount() - uint32_t(failures)) << " of " << a.EntryCount() << " entries to "
        << folder.string() << "\n";
    return failures ? 1 : 0;
}

int Verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) throw TUsageError{"verify needs ARCHIVE"};
    auto pack = OpenArchive(args[0], err);
    if (!pack) return 1;
    TFilePack& a = *pack->Archive();
    int problems = 0;
    auto problem = [&](uint32_t i, const std::string& what) {
        err << "zuvpack: entry " << i << " \"" << Utf8Name(a.EntryName(i)) << "\": " << what << "\n";
        ++problems;
    };
    const bool savedCheck = FilePackChecksumCheck();
    SetFilePackChecksumCheck(false);  // checked here for every size, then read as the engine would
    for (uint32_t i = 0; i < a.EntryCount(); ++i) {
        const std::string& name = a.EntryName(i);
        try {
            std::string stored;
            if (!a.ReadStored(i, stored)) {
                problem(i, "its bytes lie outside the file");
                continue;
            }
            if (UnitChecksum(stored.data(), stored.size()) != a.Record(i).checksum) problem(i, "checksum mismatch");
            else if (!a.ReadEntry(i)) problem(i, "stored bytes do not expand");
        } catch (const std::exception& e) {
            problem(i, e.what());
            continue;
        }
        if (PackEntryName(name) != name) problem(i, "the engine never asks for this name (not normalised)");
        const int64_t found = pack->IndexOf(name);
        if (found < 0) problem(i, std::string("not found through the ") + (pack->ExternalIndex() ? "external" : a.EmbeddedIndex() ? "embedded" : "linear") + " index");
        else if (found != int64_t(i) && a.EntryName(uint32_t(found)) != name)
            problem(i, "the index sends its name to entry " + std::to_string(found));
        else if (found != int64_t(i)) problem(i, "duplicate name (entry " + std::to_string(found) + " is read)");
    }
    SetFilePackChecksumCheck(savedCheck);
    if (THashTable* external = pack->ExternalIndex()) {
        external->ForEach([&](const std::string& n, const uint8_t* v) {
            const uint32_t number = uint32_t(v[0]) | (uint32_t(v[1]) << 8);
            if (number >= a.EntryCount() || a.EntryName(number) != n) {
                err << "zuvpack: external index name \"" << Utf8Name(n) << "\" points to entry " << number
                    << ", which is not that name\n";
                ++problems;
            }
        });
    }
    if (problems) {
        err << "zuvpack: " << args[0] << ": " << problems << " problem(s)\n";
        return 1;
    }
    out << args[0] << ": " << a.EntryCount() << " entries verified, version " << VersionText(a.Version())
        << (pack->ExternalIndex() ? ", external index" : "") << "\n";
    return 0;
}

}  // namespace

int RunZuvPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) throw TUsageError{"no command given"};
        const std::string& command = args[0];
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "--help" || command == "-h" || command == "help") {
            out << kHelp;
            return 0;
        }
        if (command == "build") return Build(rest, out, err);
        if (command == "list") return List(rest, out, err);
        if (command == "extract") return Extract(rest, out, err);
        if (command == "verify") return Verify(rest, out, err);
        throw TUsageError{"unknown command \"" + command + "\""};
    } catch (const TUsageError& e) {
        err << "zuvpack: " << e.message << "\n(zuvpack --help shows the commands)\n";
        return 2;
    }
}

}  // namespace zuv::pack
