// The built-in command set, in sections: each section is a table of named handlers in its own
// file, and the built-in handler (TZuvScriptCommands::Builtin) looks a command up in them.
// A command name belongs to one section only.
#pragma once
#include <span>

#include "script/ZuvCommandKit.h"
#include "script/ZuvScriptCommands.h"

namespace zuv {

using TBuiltinEntry = TCommandEntry<TBuiltinCommand>;

template <size_t N>
consteval TCommandTable<TBuiltinCommand, N> MakeBuiltinTable(const TBuiltinEntry (&entries)[N]) {
    return TCommandTable<TBuiltinCommand, N>(entries);
}

// Declarations, deletions and assignments of variables, the scope and the partner switch, and
// the look-ups of variables, files and labels (ZuvScriptVariableCommands.cpp).
std::span<const TBuiltinEntry> VariableCommands();
// Text functions, formatting and regular expressions (ZuvScriptTextCommands.cpp).
std::span<const TBuiltinEntry> TextCommands();
// The waits of the current routine (ZuvScriptWaitCommands.cpp).
std::span<const TBuiltinEntry> WaitCommands();
// Frame and thread controls: draw waits, time freezing, thread requests (ZuvScriptWaitCommands.cpp).
std::span<const TBuiltinEntry> ThreadCommands();

}  // namespace zuv
