// The optional script-replacement library: a shared object in the game root's DLL/ folder that
// rewrites each script line before the reader's own replacement rules (see ZuvScriptReplaceApi.h
// for what a library author implements). One global instance exists while it is loaded.
#pragma once
#include <string>

namespace zuv {

// The file name the start-up looks for inside DLL/.
inline constexpr const char* kScriptReplaceLibraryName = "SCRREP.so";

// Loads the library `fileName` (a bare file name inside the game root's DLL/ folder). A library
// loaded before is released first. False, with no library loaded, when the file does not exist,
// cannot be loaded or lacks the entry point.
bool LoadScriptReplace(const std::string& fileName);
void FreeScriptReplace();
bool ScriptReplaceLoaded();
// The absolute path the library was loaded from, or empty.
std::string ScriptReplaceModuleName();

// Rewrites one line through the library: the line (cut to 1023 bytes) is handed over in a zeroed
// 1024-byte buffer; the result is the buffer's text up to its first zero byte. Without a library
// the line comes back unchanged.
std::string ScriptReplace(const std::string& line);

}  // namespace zuv
