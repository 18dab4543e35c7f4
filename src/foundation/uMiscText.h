// The code page 932 text toolkit: walking a text character by character, trimming, case-insensitive
// replacing, the folder and extension parts of a name, and ASCII letter folding. Every scan walks
// by characters (platform/Cp932Chars.h), so a trail byte that happens to be "\", "." or a letter
// is never taken for one.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Cp932Chars.h"

namespace zuv {

// ---- walking -------------------------------------------------------------------------------------

// One character of a text: its byte offset and its one or two bytes.
struct TCharView {
    size_t offset = 0;
    std::string_view bytes;
    size_t size() const { return bytes.size(); }
    // A one-byte character equal to c (a trail byte never is).
    bool Is(char c) const { return bytes.size() == 1 && bytes[0] == c; }
    // A one-byte character among `set`.
    bool IsAnyOf(std::string_view set) const { return bytes.size() == 1 && set.find(bytes[0]) != set.npos; }
};

// The characters of a text, for range-for: `for (TCharView c : Chars(text))`. A view: the text
// must outlive the loop (not a temporary made in the loop's head).
class TChars {
public:
    class iterator {
    public:
        iterator(std::string_view text, size_t at) : text_(text), at_(at) {}
        TCharView operator*() const { return {at_, text_.substr(at_, CharLength(text_, at_))}; }
        iterator& operator++() {
            at_ += CharLength(text_, at_);
            return *this;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        std::string_view text_;
        size_t at_;
    };
    explicit TChars(std::string_view text) : text_(text) {}
    iterator begin() const { return {text_, 0}; }
    iterator end() const { return {text_, text_.size()}; }

private:
    std::string_view text_;
};
inline TChars Chars(std::string_view text) { return TChars(text); }

// ---- trimming ------------------------------------------------------------------------------------

// Without the leading and trailing bytes of code 0x20 and below (no such byte is a trail byte).
constexpr std::string_view TrimBlanks(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<uint8_t>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<uint8_t>(text[e - 1]) <= 0x20) --e;
    return text.substr(b, e - b);
}

// ---- letter case ---------------------------------------------------------------------------------

// ASCII letters to lower or upper case; double-byte characters stay as they are.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// True when whole characters of `text` from `at` (a character boundary) equal those of `pattern`
// with ASCII letters folded: the match ends on a character boundary of `text`, so it never takes
// half of a double-byte character. False for an empty pattern.
inline bool MatchesNoCaseAt(std::string_view text, size_t at, std::string_view pattern) {
    if (pattern.empty() || at > text.size() || text.size() - at < pattern.size()) return false;
    // Both start on a character boundary and their bytes agree, so their characters agree too,
    // except where the pattern ends inside one of the text's characters.
    size_t i = at;
    for (size_t k = 0; k < pattern.size(); ++k, ++i) {
        const auto x = static_cast<uint8_t>(text[i]), y = static_cast<uint8_t>(pattern[k]);
        if (x != y && AsciiLower(x) != AsciiLower(y)) return false;
        if (IsLeadByte(x) && i + 1 < text.size()) {
            ++i, ++k;  // the trail bytes compare exactly
            if (k >= pattern.size() || text[i] != pattern[k]) return false;
        }
    }
    return true;
}

// LowerAscii(a) == LowerAscii(b), without the copies.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || MatchesNoCaseAt(a, 0, b));
}

// Every match of `pattern` (as MatchesNoCaseAt, scanning by characters, left to right and without
// overlap) replaced by `replacement`. An empty pattern changes nothing.
std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern, std::string_view replacement);

// ---- name parts ----------------------------------------------------------------------------------

// The folder part of a name: up to and including its last one-byte character among `separators`
// (for example "\\" or "\\/"), or empty when there is none.
std::string_view DirectoryPart(std::string_view name, std::string_view separators);

// The extension of a name as written: from the last "." after the last separator among
// `separators` to the end, the "." included; empty when there is none.
std::string_view ExtensionPart(std::string_view name, std::string_view separators);

}  // namespace zuv
