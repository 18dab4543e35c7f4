// The built-in handler: a command code looked up in the sections of the built-in command set
// (ZuvScriptBuiltins.h), each a table in its own file.
#include "script/ZuvScriptCommands.h"

#include <array>

#include "script/ZuvScriptBuiltins.h"

namespace zuv {

TBuiltinCommand TZuvScriptCommands::FindBuiltin(int32_t code) {
    using TSection = std::span<const TBuiltinEntry> (*)();
    static constexpr std::array<TSection, 4> kSections = {&VariableCommands, &TextCommands, &WaitCommands,
                                                          &ThreadCommands};
    for (TSection section : kSections)
        if (const TBuiltinEntry* e = FindCommand(section(), code)) return e->run;
    return nullptr;
}

void TZuvScriptCommands::RunBuiltin(TBuiltinCommand run, TZuvScript& s, int32_t code, const TCommandElements& el) {
    TZuvCommand command(s, code, el);
    run(command);
}

bool TZuvScriptCommands::Builtin(TZuvScript& s, int32_t code, const TCommandElements& el) {
    const TBuiltinCommand run = FindBuiltin(code);
    if (!run) return false;
    RunBuiltin(run, s, code, el);
    return true;
}

}  // namespace zuv
