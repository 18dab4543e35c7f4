// The expression calculator of a script thread.
//
// An expression is cut into operand and operator tokens, folded by operator precedence into one
// postfix sequence and run on a value stack. The calculator owns the thread's three variable
// stores (shared, thread, local) and resolves variable names through them: the local store at
// the evaluation's level first, then the thread store, then the shared store.
//
// Every evaluation takes a level (the current routine depth - 1) that selects the visible locals.
// Script errors never throw: they go to the error log while error reporting is on, and the value
// comes back with kind TValueKind::Error.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/ZuvKeptForms.h"
#include "script/ZuvTextTable.h"
#include "script/ZuvValueLib.h"

namespace zuv {

// Destroying the calculator empties its own stores, which frees the objects of owning arrays
// through the callbacks: whatever those reach must outlive it.
class TZuvCalculation {
public:
    explicit TZuvCalculation(ObjectCallbacks callbacks = {});
    ~TZuvCalculation();
    TZuvCalculation(const TZuvCalculation&) = delete;
    TZuvCalculation& operator=(const TZuvCalculation&) = delete;

    // Evaluates an expression. An empty or blank text gives the integer 0 with an empty text.
    TReturnValue Evaluate(std::string_view text, int level);
    // The same for callers that use only the kind and the number of the value: the evaluation is
    // the same, only the text of an integer result is not made.
    struct TNumber {
        TValueKind kind = TValueKind::Integer;
        int32_t number = 0;
    };
    TNumber EvaluateNumber(std::string_view text, int level);
    // Writes a value into the variable that the address names.
    bool Assign(std::string_view address, int level, const TReturnValue& value);
    bool AssignNumber(std::string_view address, int level, int32_t number);
    // The value of one operand text: a quoted text, a number or a variable address.
    TReturnValue EvaluateAddress(std::string_view address, int level);
    // Adds amount to the variable that the address names (the ++ and -- of expressions).
    bool Increment(std::string_view address, int level, int32_t amount);

    // Which store holds the name (vsNone, vsShared, vsThread, vsLocal); *index gets its index
    // there. Index expressions of the address are not evaluated.
    int LookupVariable(std::string_view address, int level, int* index = nullptr);
    int Lookup(std::string_view name, int level) { return LookupVariable(name, level); }

    // Parses a variable address, evaluating its index expressions at the level.
    void ParseAddress(std::string_view text, int level, TValueAdr& out);

    // Declaration from a script text such as "tbl[4,8]" into store vsShared, vsThread or vsLocal.
    // False (without a message) when the name is visible already at that level.
    bool DeclareFromText(int store, std::string_view text, int level, std::string_view typeName,
                         TValueKind elementKind, int16_t access, uint8_t referenceFlag);
    // Removes the variable where the look-up finds it, if deletable or forced.
    bool DeleteVariable(std::string_view name, int level, bool force);
    // Resets every element of the variable where the look-up finds it.
    bool ResetVariable(std::string_view name, int level, bool force);
    // Removes the locals above the level.
    void DropLevels(int level) { LocalStore().DropLevels(level); }

    // Errors are logged only while this is on; it switches the three stores with it.
    void SetErrorReport(bool on);
    bool ErrorReport() const { return errorReport_ != 0; }
    // Set when the last evaluation performed an assignment.
    bool AssignmentUsed() const { return assignmentUsed_ != 0; }

    // The stores in use: the override where one is set, else the calculator's own.
    TValue& SharedStore() { return sharedOverride_ ? *sharedOverride_ : shared_; }
    TValue& ThreadStore() { return threadOverride_ ? *threadOverride_ : thread_; }
    TValue& LocalStore() { return localOverride_ ? *localOverride_ : local_; }
    // vsShared, vsThread or vsLocal.
    TValue& Store(int id);
    void SetSharedOverride(TValue* store) { sharedOverride_ = store; }
    void SetThreadOverride(TValue* store) { threadOverride_ = store; }
    void SetLocalOverride(TValue* store) { localOverride_ = store; }

    // Deepest nesting of parentheses and index expressions that an expression may have; deeper
    // texts fail as wrong expressions instead of exhausting the stack.
    static constexpr int kMaxNesting = 100;

    // Compiled forms of expression texts are kept (keyed by the exact text, from the second
    // evaluation of a text on) so that a text met again skips tokenizing and folding. A compiled
    // form depends on its text alone: increments and bracket messages that tokenizing produces
    // are recorded and replayed on every evaluation. The variable look-ups of a kept form are
    // remembered only while the stores' stamps say they still hold. Switching the cache off
    // compiles every evaluation afresh and looks every variable up (the results are the same;
    // tests compare the two).
    void SetCaching(bool on);
    bool Caching() const { return caching_; }
    size_t CachedPrograms() const { return programs_.Size(); }
    // Texts longer than this are compiled for each evaluation and never kept.
    static constexpr size_t kMaxCachedText = 512;
    // The cache is emptied when it reaches this many programs.
    static constexpr size_t kMaxCachedPrograms = 8192;

private:
    struct TAddress;
    struct TOperand;
    struct TProgram;
    struct TCompiler;
    struct TStackItem;

    // The value into `out`. Without `withText` the text of an integer result is not made (it
    // is left empty).
    void Run(std::string_view text, int level, bool withText, TReturnValue& out);
    void Execute(const TProgram& program, int level, bool withText, TReturnValue& out);
    size_t PushOperand(const TOperand& operand);
    void TakeResult(size_t position, bool withText, TReturnValue& out);
    bool AssignFromStack(const TAddress& address, int level, size_t position);
    void EvaluateIndices(const TAddress& address, int level, int32_t out[4]);
    int32_t RunIndex(const std::string& text, const TProgram* program, int level);
    int LookupAddress(const TAddress& address, int level, int* index);
    int LookupKey(std::string_view key, size_t hash, int level, int* index);
    TReturnValue ReadVariable(const TAddress& address, int level);
    template <typename Out>
    void ReadVariable(const TAddress& address, int level, Out out, bool integerText);
    bool AssignAddress(const TAddress& address, int level, const TReturnValue& value);
    bool IncrementAddress(const TAddress& address, int level, int32_t amount);
    TReturnValue ResolveOperand(const TOperand& operand, int level);
    void Resolve(size_t position, int level);
    static void Materialize(TStackItem& item);
    // Combines the stack values at the two positions into the left one.
    bool Apply(char op, size_t left, size_t right, int level);
    void Report(const std::string& message) const;

    uint8_t errorReport_ = 1;
    uint8_t assignmentUsed_ = 0;
    int nesting_ = 0;
    // Programs being executed right now (a nested evaluation must not empty the cache under them).
    int running_ = 0;
    bool caching_ = true;
    // The value stack, in use up to top_; nested evaluations work above the values of the one
    // they serve.
    std::vector<TStackItem> stack_;
    size_t top_ = 0;
    TReturnValue numberResult_;
    TKeptForms<TProgram, kMaxCachedText, kMaxCachedPrograms> programs_;
    // The programs that texts not kept are compiled into, one per nesting.
    std::vector<std::unique_ptr<TProgram>> scratchPrograms_;
    TValue shared_, thread_, local_;
    TValue* sharedOverride_ = nullptr;
    TValue* threadOverride_ = nullptr;
    TValue* localOverride_ = nullptr;
};

}  // namespace zuv
