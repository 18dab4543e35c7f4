// Regular expressions over Oniguruma in its Shift-JIS encoding. This is the only file of the engine
// that includes oniguruma.h.
#include "extensions/uBregExpLib.h"

#include <oniguruma.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "foundation/uMisc.h"

namespace zuv {
namespace {

// Backtracking bounds: a pathological pattern (nested quantifiers on a long line) must fail within
// a frame's budget instead of hanging the frame loop.
constexpr unsigned long kRetryLimitInMatch = 1'000'000;
constexpr unsigned long kRetryLimitInSearch = 4'000'000;
// One search tries a match at many start positions. The limit above bounds each try, and this one
// bounds their sum.
constexpr unsigned int kMatchStackLimit = 200'000;

// The limits belong to the library and not to one object, so they are set once however many
// TBRegExp objects are built.
void InitialiseOniguruma() {
    static std::once_flag once;
    std::call_once(once, [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_SJIS};
        onig_initialize(encodings, 1);
        onig_set_retry_limit_in_match(kRetryLimitInMatch);
        onig_set_retry_limit_in_search(kRetryLimitInSearch);
        onig_set_match_stack_limit_size(kMatchStackLimit);
    });
}

const OnigUChar* U(const std::string& s) { return reinterpret_cast<const OnigUChar*>(s.data()); }

// Accepts ASCII punctuation except the backslash and brackets. Brackets are left out because
// ReadPart looks for the same character at both ends, and letters because a word such as "mat"
// would otherwise read as m with the delimiter a.
bool IsDelimiter(unsigned char c) {
    if (c < 0x21 || c > 0x7E) return false;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    switch (c) {
        case '\\': case '(': case ')': case '[': case ']': case '{': case '}': case '<': case '>':
            return false;
        default:
            return true;
    }
}

// Reads one delimited part starting at `pos` (just after the opening delimiter). Escapes stay in
// the part; the scan walks whole characters, so a trail byte never closes or escapes anything.
bool ReadPart(const std::string& p, size_t& pos, char delimiter, std::string& out) {
    out.clear();
    while (pos < p.size()) {
        const char c = p[pos];
        if (c == delimiter) {
            ++pos;
            return true;
        }
        size_t n = CharLength(p, pos);
        // The backslash and the whole character after it are copied as one unit, so in m/a\/b/ the
        // middle slash does not close the part and the expression is a\/b. A backslash in the last
        // byte is copied alone.
        if (c == '\\' && pos + 1 < p.size()) n = 1 + CharLength(p, pos + 1);
        out.append(p, pos, n);
        pos += n;
    }
    return false;
}

// A piece of a substitution's replacement: literal bytes, or a group (group >= 0).
struct TReplacePiece {
    std::string literal;
    int group = -1;
};

// Joins neighbouring literal bytes into one piece and starts a new one only after a group, so
// "ab$1c" becomes three pieces.
void AddLiteral(std::vector<TReplacePiece>& out, std::string_view bytes) {
    if (out.empty() || out.back().group >= 0) out.push_back({});
    out.back().literal.append(bytes);
}

// Splits a replacement into literals and group references. It knows $&, $1 to $99, ${n}, \1 to \9
// and the escapes \n, \r and \t. A dollar sign that fits none of these forms falls through to the
// end of the loop and stays in the text.
std::vector<TReplacePiece> ParseReplacement(const std::string& r) {
    std::vector<TReplacePiece> out;
    size_t i = 0;
    auto digitAt = [&](size_t k) { return k < r.size() && r[k] >= '0' && r[k] <= '9'; };
    while (i < r.size()) {
        const char c = r[i];
        if (c == '$' && i + 1 < r.size()) {
            if (r[i + 1] == '&') {
                out.push_back({{}, 0});
                i += 2;
                continue;
            }
            if (digitAt(i + 1)) {
                int g = r[i + 1] - '0';
                i += 2;
                // Takes at most two digits, so "$123" is group 12 followed by a literal 3, and
                // "${1}23" is the way to write group 1 followed by 23.
                if (digitAt(i)) g = g * 10 + (r[i++] - '0');
                out.push_back({{}, g});
                continue;
            }
            if (r[i + 1] == '{') {
                // k runs ahead while i stays put, so a form without digits or a closing brace is
                // dropped and the dollar sign is read as a literal. The digit loop stops once g
                // reaches 1000, which keeps it from overflowing.
                size_t k = i + 2;
                int g = 0;
                while (digitAt(k) && g < 1000) g = g * 10 + (r[k++] - '0');
                if (k > i + 2 && k < r.size() && r[k] == '}') {
                    out.push_back({{}, g});
                    i = k + 1;
                    continue;
                }
            }
        }
        if (c == '\\' && i + 1 < r.size()) {
            const char e = r[i + 1];
            // Only one digit is taken here: "\12" is group 1 and a literal 2. "\0" is no group and
            // ends up as a literal 0.
            if (e >= '1' && e <= '9') {
                out.push_back({{}, e - '0'});
            } else if (e == 'n') {
                AddLiteral(out, "\n");
            } else if (e == 'r') {
                AddLiteral(out, "\r");
            } else if (e == 't') {
                AddLiteral(out, "\t");
            } else {
                // Any other escape loses its backslash and keeps the whole character. For a
                // two-byte character i moves by 1 here and by 2 below, which covers the backslash
                // and both bytes.
                AddLiteral(out, std::string_view(r).substr(i + 1, CharLength(r, i + 1)));
                i += CharLength(r, i + 1) - 1;
            }
            i += 2;
            continue;
        }
        const size_t n = CharLength(r, i);
        AddLiteral(out, std::string_view(r).substr(i, n));
        i += n;
    }
    return out;
}

std::string OnigMessage(int code, OnigErrorInfo* info) {
    OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
    int n = info ? onig_error_code_to_str(buf, code, info) : onig_error_code_to_str(buf, code);
    return std::string(reinterpret_cast<const char*>(buf), n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

// One parsed pattern, which owns its regex_t. Copying is forbidden because two copies would free
// the same reg. When error is set reg is null, so callers must test error before they search.
struct TBRegExp::TCompiled {
    regex_t* reg = nullptr;
    bool substitution = false;
    bool global = false;
    std::vector<TReplacePiece> replacement;
    std::string error;  // not empty: the pattern is unusable, and why

    TCompiled() = default;
    TCompiled(const TCompiled&) = delete;
    TCompiled& operator=(const TCompiled&) = delete;
    ~TCompiled() {
        if (reg) onig_free(reg);
    }
};

// The compiled patterns in order of use, plus one result region shared by all searches of the
// object. Each search overwrites the region, so its bounds have to be used before the next one
// starts, and calls on one object must not overlap.
struct TBRegExp::TCache {
    // Most recently used first.
    std::list<std::pair<std::string, TCompiled>> entries;
    // The keys are views of the strings inside the list nodes. This works because a std::list
    // never moves its nodes, so views and iterators last until the entry is erased.
    std::unordered_map<std::string_view, std::list<std::pair<std::string, TCompiled>>::iterator> index;
    OnigRegion* region = onig_region_new();

    TCache() = default;
    TCache(const TCache&) = delete;
    TCache& operator=(const TCache&) = delete;
    // The second argument makes Oniguruma free the region itself as well as its arrays.
    ~TCache() { onig_region_free(region, 1); }
};

TBRegExp::TBRegExp() : cache_(std::make_unique<TCache>()) { InitialiseOniguruma(); }
TBRegExp::~TBRegExp() = default;

void TBRegExp::Clear() {
    // The index goes first because its keys point into the entries.
    cache_->index.clear();
    cache_->entries.clear();
}

// Runs at the start of every operation. target_ is left alone, so it keeps the text of the last
// successful call, and mode_ stays 0 unless the new call succeeds.
void TBRegExp::Reset() {
    mode_ = 0;
    error_.clear();
}

// Finds or builds the compiled form and never returns null. Unusable patterns are cached with
// their error, so a bad pattern used on every line is not parsed again each time. The pointer
// holds until the entry is pushed out of the cache or Clear is called.
const TBRegExp::TCompiled* TBRegExp::Compile(const std::string& pattern) {
    TCache& c = *cache_;
    // Reuse only for an equal pattern text: "m/a/" and "m/a/i" are different patterns.
    if (auto it = c.index.find(pattern); it != c.index.end()) {
        // Splicing relinks the node without copying it, so the iterator kept in the index stays
        // valid.
        c.entries.splice(c.entries.begin(), c.entries, it->second);
        return &it->second->second;
    }
    if (c.entries.size() >= kCachedPatterns) {
        // The key must leave the index while the string it views still exists, hence before
        // pop_back.
        c.index.erase(c.entries.back().first);
        c.entries.pop_back();
    }
    // TCompiled can be neither copied nor moved, so the pair is built in place inside the list.
    c.entries.emplace_front(std::piecewise_construct, std::forward_as_tuple(pattern), std::forward_as_tuple());
    // The key has to view the stored string, since the pattern argument may be gone after the
    // call.
    c.index.emplace(c.entries.front().first, c.entries.begin());
    TCompiled& out = c.entries.front().second;
    ++compiles_;

    // For "s/a+/b/g" pos starts at 2, the two reads give "a+" and "b", and pos is left on the
    // option g. A pattern that starts with a bare slash is a match pattern.
    size_t pos = 0;
    char delimiter = '/';
    if (pattern.size() >= 2 && (pattern[0] == 'm' || pattern[0] == 's') &&
        IsDelimiter(static_cast<unsigned char>(pattern[1]))) {
        out.substitution = pattern[0] == 's';
        delimiter = pattern[1];
        pos = 2;
    } else if (!pattern.empty() && pattern[0] == '/') {
        pos = 1;
    } else {
        out.error = "pattern does not begin with m/, s/ or /: " + pattern;
        return &out;
    }
    std::string expr, replacement;
    if (!ReadPart(pattern, pos, delimiter, expr) ||
        (out.substitution && !ReadPart(pattern, pos, delimiter, replacement))) {
        out.error = "pattern lacks its closing delimiter: " + pattern;
        return &out;
    }
    // This option keeps plain groups capturing even when the pattern also has named ones, so group
    // numbers count both kinds.
    OnigOptionType options = ONIG_OPTION_CAPTURE_GROUP;
    for (; pos < pattern.size(); ++pos) {
        switch (pattern[pos]) {
            case 'i': options |= ONIG_OPTION_IGNORECASE; break;
            // The Perl syntax starts with the single-line option on. Taking it off lets $ match
            // before a newline inside the text.
            case 'm': options |= ONIG_OPTION_NEGATE_SINGLELINE; break;
            // Oniguruma's multi-line option lets a dot match a newline, which is what Perl calls
            // s.
            case 's': options |= ONIG_OPTION_MULTILINE; break;
            case 'x': options |= ONIG_OPTION_EXTEND; break;
            case 'g': out.global = true; break;
            // Both letters are accepted and have no effect.
            case 'k': case 'o': break;
            default:
                out.error = "unknown option '" + std::string(1, pattern[pos]) + "' in pattern: " + pattern;
                return &out;
        }
    }
    if (out.substitution) out.replacement = ParseReplacement(replacement);
    OnigErrorInfo info;
    const int r = onig_new(&out.reg, U(expr), U(expr) + expr.size(), options, ONIG_ENCODING_SJIS,
                           ONIG_SYNTAX_PERL_NG, &info);
    if (r != ONIG_NORMAL) {
        // A null reg keeps the destructor from freeing anything after a failed compile.
        out.reg = nullptr;
        out.error = OnigMessage(r, &info) + ": " + pattern;
    }
    return &out;
}

namespace {

// Character starts of a text as the engine walks it. The encoding's own walk agrees except for
// the bytes 0xFD..0xFF, which the engine takes as lead bytes and the encoding as single bytes;
// only texts holding one of those need the check, so for all others the table stays empty.
class TCharStarts {
public:
    explicit TCharStarts(const std::string& text) {
        if (std::none_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) >= 0xFD; })) return;
        // The extra last entry stands for the end of the text, where a match may also start or
        // end.
        starts_.assign(text.size() + 1, 0);
        for (size_t i = 0; i < text.size(); i += CharLength(text, i)) starts_[i] = 1;
        starts_[text.size()] = 1;
    }
    bool Trusted() const { return starts_.empty(); }
    bool IsStart(size_t p) const { return p < starts_.size() && starts_[p]; }
    // The first character start after p.
    size_t Next(size_t p) const {
        do ++p;
        while (p < starts_.size() && !starts_[p]);
        return p;
    }

private:
    std::vector<uint8_t> starts_;
};

// One search from `start`; true with the region filled, false when nothing matched or on error
// (then `error` says why). A match that starts or ends inside a character is passed over.
bool Search(regex_t* reg, OnigRegion* region, const std::string& text, const TCharStarts& starts, size_t start,
            std::string& error) {
    const OnigUChar* s = U(text);
    const OnigUChar* end = s + text.size();
    while (start <= text.size()) {
        // The text always begins at s and only the search position moves, so anchors and
        // look-behind still see what comes before start.
        const int r = onig_search(reg, s, end, s + start, end, region, ONIG_OPTION_NONE);
        if (r < 0) {
            // Finding nothing is an ordinary result and leaves error empty. Anything else, such as
            // a retry limit being hit, is reported.
            if (r != ONIG_MISMATCH) error = OnigMessage(r, nullptr);
            return false;
        }
        const size_t b = static_cast<size_t>(region->beg[0]);
        const size_t e = std::min(static_cast<size_t>(region->end[0]), text.size());
        if (starts.Trusted() || (starts.IsStart(b) && starts.IsStart(e))) return true;
        start = starts.Next(b);
    }
    return false;
}

// Group bounds clamped to the text: a lead byte in the last position may be read as the start of
// a character that runs past the end.
std::pair<size_t, size_t> Group(const OnigRegion* region, int i, size_t size) {
    // A group that does not exist or took no part in the match reads as empty, so $9 in a
    // replacement adds nothing when the pattern has two groups.
    if (i < 0 || i >= region->num_regs || region->beg[i] == ONIG_REGION_NOTPOS) return {0, 0};
    const size_t b = std::min(static_cast<size_t>(region->beg[i]), size);
    const size_t e = std::min(static_cast<size_t>(region->end[i]), size);
    return {b, std::max(b, e)};
}

}  // namespace

// Returns the whole match first and then each group: "/(a)(b)?/" on "xa" gives "a", "a" and an
// empty string. The list is empty both when nothing matches and on an error, and only error_ tells
// these apart.
std::vector<std::string> TBRegExp::Match(const std::string& pattern, const std::string& text) {
    Reset();
    const TCompiled* c = Compile(pattern);
    std::vector<std::string> out;
    if (!c->error.empty() || c->substitution) {
        error_ = c->error.empty() ? "substitution pattern where a match pattern is expected: " + pattern : c->error;
        return out;
    }
    OnigRegion* region = cache_->region;
    if (!Search(c->reg, region, text, TCharStarts(text), 0, error_)) return out;
    mode_ = 1;
    target_ = text;
    out.reserve(static_cast<size_t>(region->num_regs));
    for (int i = 0; i < region->num_regs; ++i) {
        auto [b, e] = Group(region, i, text.size());
        out.emplace_back(text, b, e - b);
    }
    return out;
}

// Cuts the text at each match and leaves the matched bytes out. A positive limit caps the number
// of pieces, the last one taking the rest: "a,b,c" split at commas with limit 2 gives "a" and
// "b,c".
std::vector<std::string> TBRegExp::Split(const std::string& pattern, const std::string& text, int32_t limit) {
    Reset();
    const TCompiled* c = Compile(pattern);
    std::vector<std::string> out;
    if (!c->error.empty() || c->substitution) {
        error_ = c->error.empty() ? "substitution pattern where a split pattern is expected: " + pattern : c->error;
        return out;
    }
    if (text.empty()) return out;
    OnigRegion* region = cache_->region;
    const TCharStarts starts(text);
    // The two positions differ only after a zero-width match at the start of a piece. An empty
    // pattern on "abc" matches at 0, is moved on to 1 and cuts off "a" there, and so on, giving
    // "a", "b" and "c".
    size_t pieceStart = 0, searchFrom = 0;
    while (limit <= 0 || out.size() + 1 < static_cast<size_t>(limit)) {
        if (searchFrom > text.size() || !Search(c->reg, region, text, starts, searchFrom, error_)) break;
        auto [b, e] = Group(region, 0, text.size());
        if (e == b) {
            // A zero-width match cuts between characters, never before the first one of a piece.
            if (b >= text.size()) break;
            if (b == pieceStart) {
                searchFrom = b + CharLength(text, b);
                continue;
            }
        }
        out.emplace_back(text, pieceStart, b - pieceStart);
        pieceStart = searchFrom = e;
    }
    // An error part-way through drops the pieces already cut.
    if (!error_.empty()) return {};
    out.emplace_back(text, pieceStart, std::string::npos);
    // Without a limit trailing empty pieces are removed, so "a,b,," gives two pieces, while a
    // limit of 10 keeps all four.
    if (limit <= 0)
        while (!out.empty() && out.back().empty()) out.pop_back();
    mode_ = 2;
    target_ = text;
    return out;
}

// Rewrites the first match, or every match with the option g: "s/(a)(b)/$2$1/g" turns "abxab" into
// "baxba". With no match or an error the text comes back unchanged and mode_ stays 0.
std::string TBRegExp::Subst(const std::string& pattern, const std::string& text) {
    Reset();
    const TCompiled* c = Compile(pattern);
    if (!c->error.empty() || !c->substitution) {
        error_ = c->error.empty() ? "match pattern where a substitution pattern is expected: " + pattern : c->error;
        return text;
    }
    OnigRegion* region = cache_->region;
    const TCharStarts starts(text);
    std::string out;
    // pos is the first byte not yet copied to out, and searchFrom is where the next search begins.
    size_t pos = 0, searchFrom = 0;
    bool any = false;
    while (searchFrom <= text.size() && Search(c->reg, region, text, starts, searchFrom, error_)) {
        auto [b, e] = Group(region, 0, text.size());
        out.append(text, pos, b - pos);
        for (const TReplacePiece& p : c->replacement) {
            if (p.group < 0) {
                out += p.literal;
            } else {
                auto [gb, ge] = Group(region, p.group, text.size());
                out.append(text, gb, ge - gb);
            }
        }
        any = true;
        pos = searchFrom = e;
        if (!c->global) break;
        if (e == b) {
            // After a zero-width match the next match starts one character further on.
            if (b >= text.size()) break;
            const size_t n = CharLength(text, b);
            out.append(text, b, n);
            pos = searchFrom = b + n;
        }
    }
    // A limit hit part-way through leaves no half-substituted text behind.
    if (!error_.empty() || !any) return text;
    out.append(text, pos, std::string::npos);
    mode_ = 1;
    target_ = text;
    return out;
}

namespace {
TServiceSlot<TBRegExp> gShared;
}  // namespace

// Returns true in every case. Its work is to fetch the shared object, whose constructor sets up
// Oniguruma.
bool LoadRegexLibrary() {
    SharedRegExp();
    return true;
}

void FreeRegexLibrary() {
    // An installed service is left alone, and only the default object is dropped.
    if (!gShared.Installed()) gShared.DropDefault();
}

TBRegExp& SharedRegExp() { return gShared.Get(); }

TServiceLifetime CreateRegexService() { return TServiceLifetime::Create(gShared); }

// This and the two functions below work on the same shared object, so the mode and error of one
// call last only until the next.
std::vector<std::string> RegexMatch(const std::string& pattern, const std::string& text) {
    return SharedRegExp().Match(pattern, text);
}

std::vector<std::string> RegexSplit(const std::string& pattern, const std::string& text, int32_t limit) {
    return SharedRegExp().Split(pattern, text, limit);
}

std::string RegexSubst(const std::string& pattern, const std::string& text) {
    return SharedRegExp().Subst(pattern, text);
}

}  // namespace zuv
