// The object kinds of the system layer that reach the engine's requests, settings and files:
// `sys` (action requests and the thread's engine settings), `dat` (saved games), `sdat` (system
// data) and `clip` (the clipboard).
#pragma once
#include <string>
#include <string_view>

namespace zuv {

class TZuvObjectKindTable;

void RegisterSysObjectKind(TZuvObjectKindTable& table);
// `dat` and `sdat`.
void RegisterSaveObjectKinds(TZuvObjectKindTable& table);

// A save text without its bracketed parts ("[" and "]" count depth; characters are copied only
// at depth 0).
std::string RemoveBracketedParts(std::string_view text);

}  // namespace zuv
