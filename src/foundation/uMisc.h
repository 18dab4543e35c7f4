// Code page 932 text helpers used all over the engine: walking texts character by character,
// name comparison, splitting command lines and value lists, half-width/full-width conversion,
// hex text, word strings in streams and the append-only text buffer.
//
// A character is one byte, or two when the first is a lead byte (0x81..0x9F, 0xE0..0xFF) and a
// byte follows it; a lead byte in the last position counts as a one-byte character. Trail bytes
// include ASCII letters, "\", "[", "]", "{" and "}", so every scan here walks by characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uLowerCase.h"
#include "foundation/uMiscText.h"
#include "foundation/uStream.h"

namespace zuv {

// ---- characters ----------------------------------------------------------------------------------

// IsLeadByte and CharLength (platform/Cp932Chars.h) and the rest of the text toolkit
// (foundation/uMiscText.h) come with this header.

// Number of characters (empty text -> 0).
int CharCount(std::string_view text);
// The characters with 1-based index i, start <= i < start + count, copied whole.
std::string CharCopy(std::string_view text, int start, int count);
// 1-based character index of the first match of `sub` that starts and ends on character
// boundaries; 0 when there is none or `sub` is empty.
int CharPos(std::string_view sub, std::string_view text);

// Sum of byte * ((index + 1) mod 256), wrapping in 32 bits. Labels, caches and hash tables use it.
uint32_t TextHash(std::string_view text);
// Inline message tags: (byte AND 0x7F) << (8 * index) summed over the first four bytes.
int32_t TagCode(std::string_view text);
// "FALSE" -> 0, else "TRUE" -> 1 (any letter case), else `defaultValue`.
int TextToBool(std::string_view text, int defaultValue);

// An integer written in a setting, option or name: an optional sign, then decimal digits or "$"
// and hexadecimal digits. False for anything else and for values outside [lo, hi].
bool ParseIntegerText(std::string_view text, int64_t lo, int64_t hi, int64_t& out);

// LowerCaseName of both, then a byte-wise unsigned comparison of the results with ASCII letters
// folded to lower case: negative, 0 or positive. Folding to lower case makes "[", "\", "]", "^"
// and "_" sort before the letters.
int CompareNames(std::string_view a, std::string_view b);

// ---- splitting -----------------------------------------------------------------------------------

// The separator of SplitText: one character, one or two bytes (the second 0 for a one-byte one).
// Built implicitly from a char; use Of() for a double-byte character given as text.
struct TSeparator {
    uint8_t first = 0;
    uint8_t second = 0;
    bool none = false;  // matches nothing (built from an empty text)
    constexpr TSeparator() : none(true) {}
    constexpr TSeparator(char c) : first(static_cast<uint8_t>(c)) {}  // implicit on purpose
    // The first character of `text`; an empty text gives a separator that never matches.
    static TSeparator Of(std::string_view text);
};

// Splits a command line or value list at `separator`, outside double quotes and at bracket depth
// 0 ("(", "[", "{" open; ")", "]", "}" close, inside quotes too). CR LF always ends an item.
// skipBlanks drops every space and tab, even inside quotes; stopAtComment ends the scan at the
// first "//". A text ending in the separator gives a final empty item; blanks dropped by
// skipBlanks and the "//" that stops the scan do not count as read, so "a, " and "a,//x" give the
// same two items as "a,". Empty items are appended until there are at least minCount.
std::vector<std::string> SplitText(std::string_view text, TSeparator separator, bool skipBlanks = false,
                                   int minCount = 0, bool stopAtComment = false);

// ---- line breaking -------------------------------------------------------------------------------

// Characters that may not begin a line (132 bytes: an ASCII space, the full-width space, closing
// brackets, small kana, marks; some occur twice).
extern const std::string_view LineHeadForbidden;
// Characters that may not end a line (24 bytes: opening brackets).
extern const std::string_view LineTailForbidden;

// ---- half-width / full-width -----------------------------------------------------------------------

// One-byte characters to their full-width forms (a half-width kana followed by its voicing mark
// becomes one voiced kana); one-byte characters outside the tables become the full-width space.
std::string HankakuToZenkaku(std::string_view text);
// Double-byte characters to their half-width forms (voiced kana become base plus mark); double-byte
// characters outside the tables become one ASCII space.
std::string ZenkakuToHankaku(std::string_view text);

// ---- hex text ------------------------------------------------------------------------------------

// Two characters per byte, the LOW nibble first, digits 0-9 and A-F.
std::string BytesToHex(std::string_view bytes);
// Pairs of characters, low nibble first; a trailing odd character is ignored and any character
// that is not a hex digit counts as 0.
std::string HexToBytes(std::string_view text);

// The longest prefix of `text` of at most `max` bytes that ends on a character boundary.
std::string_view CutAtCharacter(std::string_view text, size_t max);

// ---- word strings --------------------------------------------------------------------------------

// Longest text a word string holds.
inline constexpr size_t kWordStringMax = 65535;
// The part of `text` that a word string stores: all of it when it is shorter than 65536 bytes,
// otherwise the longest prefix of at most 65535 bytes that ends on a character boundary. Every
// writer of word strings uses this, so a long text is cut instead of corrupting the stream.
std::string_view WordStringPart(std::string_view text);

// Writes a 16-bit little-endian length and the bytes of WordStringPart(text). Nothing for a null
// stream.
void WriteWordString(TMemoryStream* stream, std::string_view text);
void WriteWordString(TMemoryStream& stream, std::string_view text);
void WriteWordString(TStreamWriter& writer, std::string_view text);
// Reads a word string. Throws EZuvError (naming `what` and the offset) when the length or the
// bytes it announces run past the end of the stream, or when the stream is null; the stream
// formats catch it as a damaged file.
std::string ReadWordString(TMemoryStream& stream, const char* what = "word string");
std::string ReadWordString(TMemoryStream* stream, const char* what = "word string");
std::string ReadWordString(TStreamReader& reader);

// ---- text buffer ---------------------------------------------------------------------------------

// Append-only text buffer whose storage grows and shrinks in steps of 128 bytes.
class TStringWriter {
public:
    TStringWriter();
    // Length 0, storage back to 128 bytes.
    void Clear();
    void Append(std::string_view text);
    void Append(char c);
    // Appends a zero-terminated character sequence (nothing for null).
    void AppendChars(const char* chars);
    std::string Text() const;
    int Length() const { return length_; }
    int Capacity() const { return capacity_; }

private:
    void Reserve(int64_t n);
    int capacity_ = 0;
    int length_ = 0;
    std::string buffer_;
};

}  // namespace zuv
