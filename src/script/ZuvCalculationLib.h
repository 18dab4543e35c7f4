// The expression calculator of a script thread.
//
// An expression is cut into operand and operator tokens, folded by operator precedence into one
// postfix sequence and run on a value stack. The calculator owns the thread's three variable
// stores (shared, thread, local) and resolves variable names through them: the local store at
// the evaluation's level first, then the thread store, then the shared store.
//
// Every evaluation takes a level (the current routine depth - 1) that selects the visible locals.
// Script errors never throw: they go to the error log while error reporting is on, and the value
// comes back with kind vkError.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/ZuvValueLib.h"

namespace zuv {

// Destroying the calculator empties its own stores, which frees the objects of owning arrays
// through the callbacks: whatever those reach must outlive it.
class TZuvCalculation {
public:
    explicit TZuvCalculation(ObjectCallbacks callbacks = {});
    TZuvCalculation(const TZuvCalculation&) = delete;
    TZuvCalculation& operator=(const TZuvCalculation&) = delete;

    // Evaluates an expression. An empty or blank text gives the integer 0 with an empty text.
    TReturnValue Evaluate(std::string_view text, int level);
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
                         uint8_t elementKind, int16_t access, uint8_t referenceFlag);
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

private:
    // The folded expression is a tree in an arena; its post-order is the postfix sequence.
    enum : uint8_t { pnOperand, pnOperator, pnEmpty, pnApply };
    struct PNode {
        uint8_t type;
        char op;
        int32_t left, right;
        std::string text;
    };
    // A position of the token list while folding: a node, and whether it is still the raw token
    // (raw operands in parentheses are folded when an operator takes them).
    struct Slot {
        int32_t node;
        bool raw;
    };
    // Buffers of one evaluation, kept per nesting depth so that their capacity is reused.
    struct Scratch {
        std::vector<Slot> tokens;
        std::vector<PNode> nodes;
        std::vector<int32_t> postfix;
        std::vector<int32_t> walk;
        TValueStack stack{8};
    };

    TReturnValue Run(std::string_view text, int level);
    TReturnValue RunNested(std::string_view text, int level);
    // Cuts the text into tokens: each becomes a node (operand or operator) and a raw slot.
    void Tokenize(std::string_view text, int level, std::vector<PNode>& nodes, std::vector<Slot>& out);
    // Folds the token slots (consumed) by binding group; returns the root node.
    int32_t FoldTokens(std::vector<Slot>& list, int level, std::vector<PNode>& nodes);
    int32_t Folded(const Slot& slot, int level, std::vector<PNode>& nodes);
    static int32_t AddNode(std::vector<PNode>& nodes, uint8_t type, char op, std::string text = {},
                           int32_t left = -1, int32_t right = -1);
    void Resolve(TReturnValue& v, int level);
    TReturnValue ResolveOperand(std::string_view text, int level);
    TReturnValue ReadVariableOperand(std::string_view text, int level);
    bool Apply(char op, TReturnValue& left, TReturnValue& right, int level, TReturnValue& result);
    void Report(const std::string& message) const;

    uint8_t errorReport_ = 1;
    uint8_t assignmentUsed_ = 0;
    int nesting_ = 0;
    int runDepth_ = 0;
    std::vector<std::unique_ptr<Scratch>> scratch_;
    TValue shared_, thread_, local_;
    TValue* sharedOverride_ = nullptr;
    TValue* threadOverride_ = nullptr;
    TValue* localOverride_ = nullptr;
};

}  // namespace zuv
