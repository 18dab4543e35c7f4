// The object kinds of the system layer that reach the engine's requests, settings and files:
// `sys` (action requests and the thread's engine settings), `dat` (saved games), `sdat` (system
// data) and `clip` (the clipboard).
#pragma once
#include <string>
#include <string_view>

namespace zuv {

class TZuvObjectKindTable;
namespace platform {
class IClipboard;
}

void RegisterSysObjectKind(TZuvObjectKindTable& table);
// `dat` and `sdat`.
void RegisterSaveObjectKinds(TZuvObjectKindTable& table);
// `clip`, over the clipboard the assembly installs for its lifetime (SetScriptClipboard); without
// one the clipboard holds nothing and takes nothing.
void RegisterClipObjectKind(TZuvObjectKindTable& table);
void SetScriptClipboard(platform::IClipboard* clipboard);

// A save text without its bracketed parts ("[" and "]" count depth; characters are copied only
// at depth 0).
std::string RemoveBracketedParts(std::string_view text);

}  // namespace zuv
