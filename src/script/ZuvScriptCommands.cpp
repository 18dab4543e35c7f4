// The built-in handler: a command code looked up in the sections of the built-in command set
// (ZuvScriptBuiltins.h), each a table in its own file.
#include "script/ZuvScriptCommands.h"

#include <algorithm>
#include <vector>

#include "script/ZuvScriptBuiltins.h"

namespace zuv {

namespace {

// The sections merged into one table sorted by code, made on first use.
class TBuiltinIndex {
public:
    TBuiltinIndex() {
        for (auto section : {VariableCommands(), TextCommands(), WaitCommands(), ThreadCommands()})
            entries_.insert(entries_.end(), section.begin(), section.end());
        std::sort(entries_.begin(), entries_.end(),
                  [](const TBuiltinEntry& a, const TBuiltinEntry& b) { return a.code < b.code; });
    }
    const TBuiltinEntry* Find(int32_t code) const { return FindCommand(std::span<const TBuiltinEntry>(entries_), code); }

private:
    std::vector<TBuiltinEntry> entries_;
};

}  // namespace

TBuiltinCommand TZuvScriptCommands::FindBuiltin(int32_t code) {
    static const TBuiltinIndex index;
    const TBuiltinEntry* e = index.Find(code);
    return e ? e->run : nullptr;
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
