/*
 * TSharedLibrary owns one dlopen handle, from Open until Close, the next Open or destruction, and
 * symbols taken from it must not be used after that. FindLibraryInDllFolder turns a bare name into
 * the absolute path Open requires.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/GameFiles.h"

namespace zuv::platform {

TSharedLibrary::~TSharedLibrary() { Close(); }

bool TSharedLibrary::Open(const std::filesystem::path& absolutePath, std::string* error) {
    Close();
    if (!absolutePath.is_absolute()) {
        if (error) *error = "not an absolute path: " + absolutePath.string();
        return false;
    }
    // Clears an older error, so that the text read below belongs to this load.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols out of later libraries' lookups.
    void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            const char* why = dlerror();
            *error = why ? why : ("cannot load " + absolutePath.string());
        }
        return false;
    }
    handle_ = h;
    path_ = absolutePath;
    return true;
}

void TSharedLibrary::Close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* TSharedLibrary::Symbol(const char* name) const {
    // A null handle can mean the global search scope to dlsym, which would find symbols of the
    // program itself.
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

std::optional<std::filesystem::path> FindLibraryInDllFolder(std::string_view fileName) {
    if (fileName.empty() || fileName == "." || fileName == "..") return std::nullopt;
    for (char c : fileName)
        if (c == '\\' || c == '/' || c == ':' || c == '\0') return std::nullopt;
    std::string name = "DLL\\";
    name.append(fileName);
    auto found = FindGamePath(name);
    if (!found) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*found, ec)) return std::nullopt;
    std::filesystem::path abs = std::filesystem::absolute(*found, ec);
    if (ec) return std::nullopt;
    return abs;
}

}  // namespace zuv::platform
