// Regular expressions for scripts and for the reader's replacement rules, in the Perl-like
// notation the game scripts use:
//   "m/expr/opts" (or "/expr/opts")  for matching and splitting,
//   "s/expr/replacement/opts"        for substitution.
// Texts and patterns are code page 932; a match never starts or ends inside a double-byte
// character. Options: i (ignore case), m (^ and $ at every line), s (. also matches a line break),
// x (extended notation), g (every match, for substitution), k and o (accepted, no effect: texts are
// always code page 932 and patterns are always cached). Any other punctuation byte than "/" may
// delimit the parts ("m#a/b#"), except brackets and the backslash.
//
// Expression errors and patterns that exceed the match limits are silent: matching and splitting
// give an empty list and substitution gives the text unchanged. LastError() tells what went wrong.
//
// Not thread-safe: the script threads all run on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uServiceSlot.h"

namespace zuv {

class TBRegExp {
public:
    // Compiled patterns kept for reuse. The replacement rules run on every line a script makes
    // current, so a handful of rules must not recompile each other's patterns.
    static constexpr size_t kCachedPatterns = 32;

    TBRegExp();
    ~TBRegExp();
    TBRegExp(const TBRegExp&) = delete;
    TBRegExp& operator=(const TBRegExp&) = delete;

    // The whole first match followed by every group (a group that took no part gives an empty
    // text), or an empty list when nothing matched.
    std::vector<std::string> Match(const std::string& pattern, const std::string& text);
    // The text cut at every match of an "m" pattern into at most `limit` pieces, the last piece
    // holding the rest (limit <= 0: no limit, and trailing empty pieces are dropped). A zero-width
    // match cuts between characters. Empty list for an empty text or on error.
    std::vector<std::string> Split(const std::string& pattern, const std::string& text, int32_t limit);
    // The text with the first match (every match with "g") replaced. In the replacement, "$&" and
    // "$0" stand for the whole match, "$1".."$99", "${n}" and "\1".."\9" for a group, "\n", "\r",
    // "\t" for line feed, carriage return and tab; a backslash before any other character stands
    // for that character. The text comes back unchanged when nothing matched or on error.
    std::string Subst(const std::string& pattern, const std::string& text);

    // 0 no result, 1 the last call was a successful match or substitution, 2 a successful split.
    int ResultMode() const { return mode_; }
    // The text of the last successful call.
    const std::string& Target() const { return target_; }
    // Why the last call failed (empty after a call without error).
    const std::string& LastError() const { return error_; }
    // How many patterns were compiled so far; a call with a pattern text equal to a cached one
    // reuses the compiled pattern.
    size_t CompileCount() const { return compiles_; }
    // Releases every compiled pattern.
    void Clear();

private:
    struct TCompiled;
    struct TCache;
    const TCompiled* Compile(const std::string& pattern);
    void Reset();

    std::unique_ptr<TCache> cache_;
    int mode_ = 0;
    std::string target_;
    std::string error_;
    size_t compiles_ = 0;
};

// Prepares the regular-expression engine (encoding, match limits) and creates the shared instance.
// Always true: the engine is linked in. The wrappers below call it themselves when needed.
bool LoadRegexLibrary();
// Releases the shared instance with its compiled patterns (the assembly's instance goes with
// its lifetime instead).
void FreeRegexLibrary();
// The instance shared by every caller.
TBRegExp& SharedRegExp();
// A fresh shared instance, current while the result lives (uServiceSlot.h).
TServiceLifetime CreateRegexService();

std::vector<std::string> RegexMatch(const std::string& pattern, const std::string& text);
std::vector<std::string> RegexSplit(const std::string& pattern, const std::string& text, int32_t limit);
std::string RegexSubst(const std::string& pattern, const std::string& text);

}  // namespace zuv
