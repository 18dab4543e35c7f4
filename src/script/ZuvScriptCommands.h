// The command handlers that need no object: control flow, jumps and subroutines, labels and the
// built-in command set. Each answers whether it accepted the command; problems go to the error
// log and the command still counts as accepted.
#pragma once
#include <cstdint>
#include <string>

#include "script/ZuvValueLib.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

class TZuvScript;
class TZuvCommand;

// A handler of the built-in command set.
using TBuiltinCommand = void (*)(TZuvCommand& command);

struct TZuvScriptCommands {
    static bool ControlFlow(TZuvScript& s, int32_t code, const TCommandElements& el);
    static bool Jump(TZuvScript& s, int32_t code, const TCommandElements& el);
    static bool Label(TZuvScript& s, const TCommandElements& el);
    static bool Builtin(TZuvScript& s, int32_t code, const TCommandElements& el);
    // The built-in handler of a command code; null when no section has the command.
    static TBuiltinCommand FindBuiltin(int32_t code);
    // Runs a handler that FindBuiltin gave.
    static void RunBuiltin(TBuiltinCommand run, TZuvScript& s, int32_t code, const TCommandElements& el);
    // `\jmp` to a resolved label in the current script (used when a click ends a timed wait).
    static bool JumpTo(TZuvScript& s, const std::string& label, bool wholeStack);
    // `\go` to a label of a file, both taken as they are (never parsed as a command line).
    // False, with the error logged, when the file or the label is missing.
    static bool GoTo(TZuvScript& s, const std::string& label, const std::string& file);
};

// Formats one value with a script-given format text: literal text with "%%" for a percent sign
// and at most one conversion "%[-][width][.precision]type" (d, u, x, s; upper or lower case),
// whose argument must be of the matching kind (an integer for d, u and x, a text or object name
// for s). False on any other format, so a script's text can never act as a printf format.
bool FormatScriptValue(const std::string& format, TValueKind kind, int32_t number, const std::string& text,
                       std::string& out);

}  // namespace zuv
