// What the desktop offers a game besides its window: the user's special folders (from the XDG
// user folders), opening a file or address with the desktop's handler (xdg-open started with an
// argument list, never through a shell), random identifiers from the system's random source, the
// monotonic millisecond clock, the process's current folder and the existence test of a disk file.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::platform {

// The special-folder numbers scripts give (the desktop, documents, music, videos, pictures and
// the user's application data).
struct TSpecialFolder {
    static constexpr int kDesktop = 0;
    static constexpr int kDocuments = 5;
    static constexpr int kMusic = 13;
    static constexpr int kVideos = 14;
    static constexpr int kDesktopFolder = 16;
    static constexpr int kAppData = 26;
    static constexpr int kPictures = 39;
};

// The folder of a special-folder number: the XDG user folder ("user-dirs.dirs" under
// $XDG_CONFIG_HOME, else ~/.config; with $HOME put in) or, for the application data,
// $XDG_DATA_HOME (else ~/.local/share). Nothing for an unknown number or a folder that is not set.
std::optional<std::filesystem::path> SpecialFolder(int id);
// Every folder SpecialFolder gives: the only places outside the game root a script may write to.
std::vector<std::filesystem::path> UserFolders();

// Starts "xdg-open file [params]" detached, without a shell; false when it cannot be started.
bool ShellOpen(const std::string& fileUtf8, const std::string& paramsUtf8);

// 16 bytes from the system's random source (getrandom), in the byte order of a GUID record.
std::array<uint8_t, 16> NewGuidBytes();

// CLOCK_MONOTONIC in milliseconds (wraps at 2^32).
uint32_t MonotonicMs();

// The process's current folder as a UTF-8 path.
std::string CurrentFolder();

// ---- disk files that scripts name ----------------------------------------------------------------

// The real path a script's disk-file name (code page 932) denotes: a relative name lies under the
// game root (matched as the file layer matches), a name beginning with "/" is taken as it is.
std::filesystem::path ScriptDiskPath(std::string_view engineName);
bool ScriptDiskFileExists(std::string_view engineName);
// The path a script may write its named file at, or nothing (with the reason in *why): the name
// holds no ".." and no NUL, names no drive, and the file's folder, links resolved, lies inside the
// game root or inside one of the UserFolders.
std::optional<std::filesystem::path> ScriptWritePath(std::string_view engineName, std::string* why);
// Writes a script's named file atomically at ScriptWritePath; false with the reason when refused
// or when the write fails (the previous file then stays whole).
bool WriteScriptDiskFile(std::string_view engineName, std::string_view data, std::string* why);

}  // namespace zuv::platform
