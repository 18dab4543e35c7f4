// The built-in variables the engine itself writes (the results of commands and waits, and the
// Self variables), named by typed constants. Handlers write them with
// `script.SetResult(ResultInt, 0, n)`; the constant's type says whether it takes an integer, a
// text or an object name, and its id (not the address of a text) finds the variable, so two
// writers can never reach each other's variable.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zuv {

enum class TBuiltinVariable : uint8_t {
    ResultInt,
    ResultStr,
    ResultObj,
    ResultStopInt,
    ResultClkInt,
    ResultBtn,
    ResultBtnInt,
    ResultBtnStr,
    SelfFilePath,
    SelfFileName,
};
inline constexpr size_t kBuiltinVariableCount = 10;

// The variable's name in the thread store.
constexpr const char* BuiltinVariableName(TBuiltinVariable v) {
    constexpr const char* kNames[kBuiltinVariableCount] = {
        "ResultInt",    "ResultStr",    "ResultObj",    "ResultStopInt", "ResultClkInt",
        "ResultBtn",    "ResultBtnInt", "ResultBtnStr", "SelfFilePath",  "SelfFileName",
    };
    return kNames[static_cast<size_t>(v)];
}

struct TIntVariable {
    TBuiltinVariable id;
};
struct TTextVariable {
    TBuiltinVariable id;
};
struct TObjectVariable {
    TBuiltinVariable id;
};

// Results of commands: 16 elements each, cleared by a query before it answers.
inline constexpr TIntVariable ResultInt{TBuiltinVariable::ResultInt};
inline constexpr TTextVariable ResultStr{TBuiltinVariable::ResultStr};
inline constexpr TObjectVariable ResultObj{TBuiltinVariable::ResultObj};
// Results of waits: one element each, except the four values of the chosen button.
inline constexpr TIntVariable ResultStopInt{TBuiltinVariable::ResultStopInt};
inline constexpr TIntVariable ResultClkInt{TBuiltinVariable::ResultClkInt};
inline constexpr TObjectVariable ResultBtn{TBuiltinVariable::ResultBtn};
inline constexpr TIntVariable ResultBtnInt{TBuiltinVariable::ResultBtnInt};
inline constexpr TTextVariable ResultBtnStr{TBuiltinVariable::ResultBtnStr};
// Read-only for scripts; the interpreter keeps them up to date after jumps and labels.
inline constexpr TTextVariable SelfFilePath{TBuiltinVariable::SelfFilePath};
inline constexpr TTextVariable SelfFileName{TBuiltinVariable::SelfFileName};

}  // namespace zuv
