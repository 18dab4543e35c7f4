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
bool ReadFileBytes(const std::filesystem::path& p, std::string& out);
bool WriteFileAtomic(const std::filesystem::path& p, std::string_view data, std::string* error = nullptr);
// The name of a directory entry on disk as code page 932 (raw bytes if it is not UTF-8).
std::string DiskNameToCp932(const std::string& diskName);

// Test hook: makes the next atomic writes fail after the temporary file is written and before it
// is renamed into place (as a full disk or a crash would), counting down `count` writes.
void SimulateWriteFailures(int count);

}  // namespace zuv::platform
