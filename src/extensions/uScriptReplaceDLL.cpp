/*
 * Holds at most one loaded library and sends script lines through its entry point. A new holder is
 * stored only after the file was found, opened and its entry resolved, so the other functions need
 * to test nothing but the pointer.
 */
#include "extensions/uScriptReplaceDLL.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "extensions/ZuvScriptReplaceApi.h"
#include "platform/SharedLibrary.h"

namespace zuv {
namespace {

class TScriptReplaceDLL {
public:
    platform::TSharedLibrary library;
    std::string moduleFileName;
    // Points into the code of library, so it may be called only while that stays open; keeping
    // both in one object ties them together.
    ZuvScriptReplaceFn SRReplace = nullptr;
};

std::unique_ptr<TScriptReplaceDLL>& Instance() {
    static std::unique_ptr<TScriptReplaceDLL> instance;
    return instance;
}

}  // namespace

bool LoadScriptReplace(const std::string& fileName) {
    FreeScriptReplace();
    auto path = platform::FindLibraryInDllFolder(fileName);
    if (!path) return false;
    auto dll = std::make_unique<TScriptReplaceDLL>();
    if (!dll->library.Open(*path)) return false;
    dll->SRReplace = reinterpret_cast<ZuvScriptReplaceFn>(dll->library.Symbol(ZUV_SCRIPT_REPLACE_ENTRY));
    if (!dll->SRReplace) return false;
    dll->moduleFileName = dll->library.Path().string();
    if (dll->moduleFileName.empty()) dll->moduleFileName = fileName;
    Instance() = std::move(dll);
    return true;
}

void FreeScriptReplace() { Instance().reset(); }

bool ScriptReplaceLoaded() { return Instance() != nullptr; }

std::string ScriptReplaceModuleName() { return Instance() ? Instance()->moduleFileName : std::string(); }

std::string ScriptReplace(const std::string& line) {
    auto& dll = Instance();
    if (!dll) return line;
    char buffer[ZUV_SCRIPT_REPLACE_BUFFER] = {};
    std::memcpy(buffer, line.data(), std::min<size_t>(line.size(), ZUV_SCRIPT_REPLACE_BUFFER - 1));
    dll->SRReplace(buffer);
    // The scan stops at the buffer's end too, so a library that overwrites every zero yields 1024
    // bytes instead of a read past the array.
    size_t n = 0;
    while (n < sizeof buffer && buffer[n] != '\0') ++n;
    return std::string(buffer, n);
}

}  // namespace zuv
