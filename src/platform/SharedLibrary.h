// Loading shared objects (plug-in and script-replacement libraries). Libraries load only by
// absolute path, and only from the game root's DLL/ folder, so that no search path, working folder
// or name taken from game data can make the engine run code from elsewhere.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zuv::platform {

class TSharedLibrary {
public:
    TSharedLibrary() = default;
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // Loads the library at an absolute path (a relative path is refused). Any library loaded
    // before is released first. On failure `error` (when given) says why.
    bool Open(const std::filesystem::path& absolutePath, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    // The path the library was loaded from (empty when none is loaded).
    const std::filesystem::path& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::filesystem::path path_;
};

// The absolute path of a library file inside the game root's DLL/ folder, matched without regard
// to ASCII case. Only a bare file name is accepted: a name with a separator, a drive, "." or ".."
// gives nothing, as does a file that does not exist.
std::optional<std::filesystem::path> FindLibraryInDllFolder(std::string_view fileName);

}  // namespace zuv::platform
