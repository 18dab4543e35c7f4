// The game-root file layer: maps engine names such as "GameData\System\Message.Dat" (code page
// 932, "\" or "/" between folders, any ASCII letter case) to real files under the game root, and
// the plain file operations the engine needs. This is the only place that touches the disk.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::platform {

// The folder that holds GameData/, SaveData/, ERRORLOG.txt and DLL/. Defaults to the current folder.
void SetGameRoot(const std::filesystem::path& root);
const std::filesystem::path& GameRoot();

// Finds the existing file or folder that an engine name denotes under `base` (the game root by
// default). Each component is matched against the folder's real entries without regard to ASCII
// case, whether the entry's name on disk is UTF-8 or raw code page 932 bytes.
std::optional<std::filesystem::path> FindGamePath(std::string_view engineName);
std::optional<std::filesystem::path> FindPathUnder(const std::filesystem::path& base,
                                                   std::string_view engineName);
// The path to create or replace a file at: existing components are matched as above, missing
// ones are converted to UTF-8. The writers below refuse names with a ".." component.
std::filesystem::path GamePathForWrite(std::string_view engineName);

bool GameFileExists(std::string_view engineName);
bool GameFolderExists(std::string_view engineName);
// Reads a whole file. False when it is missing or unreadable.
bool ReadGameFile(std::string_view engineName, std::string& out);
// Writes a whole file atomically: a temporary file in the same folder, flushed, then renamed over
// the old one, so that a failed or interrupted write leaves the previous file whole.
bool WriteGameFileAtomic(std::string_view engineName, std::string_view data, std::string* error = nullptr);
// Appends to a file, or creates/truncates it first when `truncate` is set.
bool AppendGameFile(std::string_view engineName, std::string_view data, bool truncate);
bool DeleteGameFile(std::string_view engineName);
bool RenameGameFile(std::string_view from, std::string_view to);
bool MakeGameFolder(std::string_view engineName);

struct TDirEntry {
    std::string name;  // code page 932
    bool isFolder = false;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since the epoch
};
// Lists a folder under the game root; empty when it does not exist.
std::vector<TDirEntry> ListGameFolder(std::string_view engineName);

// Plain paths (the tools work on folders outside any game root).
// Reads a whole regular file; false (with "path: reason" in *error) when it cannot be read.
bool ReadFileBytes(const std::filesystem::path& p, std::string& out, std::string* error = nullptr);
bool WriteFileAtomic(const std::filesystem::path& p, std::string_view data, std::string* error = nullptr);
bool IsRegularFile(const std::filesystem::path& p);
bool IsFolder(const std::filesystem::path& p);
// The regular files in `folder` (and with `recursive` in its subfolders), in no particular order.
// False with the reason when the folder cannot be listed.
bool ListFiles(const std::filesystem::path& folder, bool recursive, std::vector<std::filesystem::path>& out,
               std::string* error = nullptr);
// The temporary file an atomic write of `p` fills before renaming it into place: a short name in
// the same folder, so that the longest names the system allows can be written.
std::filesystem::path AtomicWriteTemporary(const std::filesystem::path& p);

// Byte ranges of a file kept open (the pack archives read their index and entries this way).
class TFileReader {
public:
    TFileReader() = default;
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;
    ~TFileReader() { Close(); }
    // Opens a regular file and takes its size; false when it is missing, not a file or unreadable.
    bool Open(const std::filesystem::path& p);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    uint64_t Size() const { return size_; }
    // Exactly n bytes at pos, or false (nothing past the size taken at Open).
    bool ReadAt(uint64_t pos, void* dst, size_t n);
    // The reason the last Open, ReadAt or ReadUpTo failed or fell short (empty when none did).
    const std::string& Error() const { return error_; }
    // Up to n bytes at pos, as many as the file holds now; the count read.
    size_t ReadUpTo(uint64_t pos, void* dst, size_t n);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string error_;
};

// The one atomic write of the engine, for files written piece by piece (WriteFileAtomic is this
// with one piece): the pieces go to AtomicWriteTemporary(target), and Commit flushes it and
// renames it over the target. Until Commit succeeds the old file stays whole; Abort, a failed
// step or destruction removes the temporary file.
class TAtomicFileWriter {
public:
    TAtomicFileWriter() = default;
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;
    ~TAtomicFileWriter() { Abort(); }
    bool Begin(const std::filesystem::path& target, std::string* error = nullptr);
    bool Write(std::string_view bytes, std::string* error = nullptr);
    bool Commit(std::string* error = nullptr);
    void Abort();
    bool Active() const { return fd_ >= 0; }
    const std::filesystem::path& Target() const { return target_; }

private:
    bool Fail(const std::string& why, std::string* error);
    int fd_ = -1;
    std::filesystem::path target_, temporary_;
};
// The name of a directory entry on disk as code page 932 (raw bytes if it is not UTF-8).
std::string DiskNameToCp932(const std::string& diskName);

// Test hook: makes the next atomic writes fail after the temporary file is written and before it
// is renamed into place (as a full disk or a crash would), counting down `count` writes.
void SimulateWriteFailures(int count);

}  // namespace zuv::platform
