/*
 * Walks code page 932 text by whole characters to count, copy, search and cut it, and turns text
 * into hashes, tag codes, integers, hex and length-prefixed stream records. CharLength gives the
 * step of the character walks, while hashing, hex and number parsing go byte by byte. The word
 * string overloads pass from pointer to stream to reader or writer, so the format sits in one
 * place for each direction.
 */
#include "foundation/uMisc.h"

#include <algorithm>
#include <climits>

namespace zuv {

namespace {

// The cast matters where char is signed: bytes from 0x80 up would otherwise enter sums and shifts
// as negative numbers.
uint8_t At(std::string_view t, size_t i) { return static_cast<uint8_t>(t[i]); }

// True when a character of `text` ends exactly at byte offset `end` when walking from `from`
// (itself a character boundary), so a match there never splits a double-byte character.
bool EndsOnBoundary(std::string_view text, size_t from, size_t end) {
    size_t i = from;
    while (i < end) i += CharLength(text, i);
    // The walk overshoots when a double-byte character straddles `end`: a lone 0x81 matched
    // against 0x81 0x41 has end 1, but the walk lands on 2.
    return i == end;
}

int HexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

// ---- characters ----------------------------------------------------------------------------------

int CharCount(std::string_view text) {
    int count = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
    return count;
}

std::string CharCopy(std::string_view text, int start, int count) {
    std::string out;
    const int64_t first = start;
    // Added in 64 bits so that a large count meaning "the rest" cannot overflow. Positions before
    // 1 use up the count: start 0 with count 3 stops at 3 and copies characters 1 and 2.
    const int64_t stop = int64_t(start) + int64_t(count);
    int64_t index = 1;
    for (size_t i = 0; i < text.size() && index < stop; ++index) {
        const size_t len = CharLength(text, i);
        if (index >= first) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

int CharPos(std::string_view sub, std::string_view text) {
    if (sub.empty() || sub.size() > text.size()) return 0;
    int index = 1;
    for (size_t i = 0; i + sub.size() <= text.size(); i += CharLength(text, i), ++index)
        if (text.compare(i, sub.size(), sub) == 0 && EndsOnBoundary(text, i, i + sub.size())) return index;
    return 0;
}

uint32_t TextHash(std::string_view text) {
    uint32_t h = 0;
    // The weight depends on the byte position, so "AB" gives 65 * 1 + 66 * 2 = 197 and "BA" gives
    // 196. The 256th byte has weight 0 and adds nothing.
    for (size_t i = 0; i < text.size(); ++i) h += uint32_t(At(text, i)) * uint32_t((i + 1) & 0xFF);
    return h;
}

int32_t TagCode(std::string_view text) {
    uint32_t code = 0;
    const size_t n = std::min<size_t>(text.size(), 4);
    // Seven bits per byte keep the result from going negative, and "ab" gives 0x6261. Bytes that
    // differ only in the top bit, such as 0x41 and 0xC1, give the same code.
    for (size_t i = 0; i < n; ++i) code += uint32_t(At(text, i) & 0x7F) << (8 * i);
    return static_cast<int32_t>(code);
}

int TextToBool(std::string_view text, int defaultValue) {
    // Other lengths cannot match, so they return before a lower-case copy is made. Blanks are not
    // trimmed: "true" with a space behind it has 5 bytes but still gives the default.
    if (text.size() != 4 && text.size() != 5) return defaultValue;
    const std::string low = LowerCaseAscii(text);
    if (low == "false") return 0;
    if (low == "true") return 1;
    return defaultValue;
}

int CompareNames(std::string_view a, std::string_view b) {
    const std::string x = LowerCaseAscii(LowerCaseName(a));
    const std::string y = LowerCaseAscii(LowerCaseName(b));
    const int c = x.compare(y);  // char_traits<char> compares bytes as unsigned
    // compare may return any magnitude; callers get exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- line breaking -------------------------------------------------------------------------------

// " 　),.>]}、。，＞」〕］｝〉》』】：；:;ゝゞヽヾ々っゃゅょぁぃぅぇぉゎッャュョァィゥェォヮヵヶ・♪♭♯￥＄Σ☆★※！？!?＄～-－－―～"
const std::string_view LineHeadForbidden =
    "\x20\x81\x40\x29\x2C\x2E\x3E\x5D\x7D\x81\x41\x81\x42\x81\x43\x81"
    "\x84\x81\x76\x81\x6C\x81\x6E\x81\x70\x81\x72\x81\x74\x81\x78\x81"
    "\x7A\x81\x46\x81\x47\x3A\x3B\x81\x54\x81\x55\x81\x52\x81\x53\x81"
    "\x58\x82\xC1\x82\xE1\x82\xE3\x82\xE5\x82\x9F\x82\xA1\x82\xA3\x82"
    "\xA5\x82\xA7\x82\xEC\x83\x62\x83\x83\x83\x85\x83\x87\x83\x40\x83"
    "\x42\x83\x44\x83\x46\x83\x48\x83\x8E\x83\x95\x83\x96\x81\x45\x81"
    "\xF4\x81\xF3\x81\xF2\x81\x8F\x81\x90\x83\xB0\x81\x99\x81\x9A\x81"
    "\xA6\x81\x49\x81\x48\x21\x3F\x81\x90\x81\x60\x2D\x81\x7C\x81\x7C"
    "\x81\x5C\x81\x60";

// "([{<（「〔［｛〈《『【＜"
const std::string_view LineTailForbidden =
    "\x28\x5B\x7B\x3C\x81\x69\x81\x75\x81\x6B\x81\x6D\x81\x6F\x81\x71"
    "\x81\x73\x81\x77\x81\x79\x81\x83";

// ---- hex text ------------------------------------------------------------------------------------

std::string BytesToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Low nibble first: 0x1F is written as "F1", the reverse of the usual order, and
        // HexToBytes relies on it.
        out += kDigits[At(bytes, i) & 0x0F];
        out += kDigits[At(bytes, i) >> 4];
    }
    return out;
}

std::string HexToBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(HexDigitValue(At(text, i)) | (HexDigitValue(At(text, i + 1)) << 4));
    return out;
}

// ---- word strings --------------------------------------------------------------------------------

std::string_view CutAtCharacter(std::string_view text, size_t max) {
    if (text.size() <= max) return text;
    size_t end = 0;
    for (;;) {
        // The text is longer than max here and `end` never passes max, so the index stays valid.
        // With max 2, "a" followed by a double-byte character is cut to "a", since 1 + 2 exceeds
        // 2.
        const size_t len = CharLength(text, end);
        if (end + len > max) break;
        end += len;
    }
    return text.substr(0, end);
}

std::string_view WordStringPart(std::string_view text) { return CutAtCharacter(text, kWordStringMax); }

void WriteWordString(TStreamWriter& writer, std::string_view text) {
    // The cut comes before the length is written, so the cast to 16 bits loses nothing and the
    // length matches the bytes that follow.
    const std::string_view part = WordStringPart(text);
    writer.U16(static_cast<uint16_t>(part.size()));
    writer.Bytes(part);
}

void WriteWordString(TMemoryStream& stream, std::string_view text) {
    TStreamWriter w(stream);
    WriteWordString(w, text);
}

void WriteWordString(TMemoryStream* stream, std::string_view text) {
    if (stream) WriteWordString(*stream, text);
}

std::string ReadWordString(TStreamReader& reader) {
    const uint16_t n = reader.U16();
    return reader.Bytes(n);
}

std::string ReadWordString(TMemoryStream& stream, const char* what) {
    TStreamReader r(stream, what ? what : "word string");
    return ReadWordString(r);
}

std::string ReadWordString(TMemoryStream* stream, const char* what) {
    // Throwing keeps a null stream distinct from a stored empty string, which reads as an empty
    // result.
    if (!stream) throw EZuvError(std::string(what ? what : "word string") + ": no stream to read from");
    return ReadWordString(*stream, what);
}

// ---- text buffer ---------------------------------------------------------------------------------

TStringWriter::TStringWriter() { Reserve(0); }

void TStringWriter::Reserve(int64_t n) {
    if (n > INT_MAX - 128) throw EZuvError("text buffer: " + std::to_string(n) + " bytes is too long");
    // Rounds up to a multiple of 128 that is greater than n: 0 and 127 give 128, while 128 gives
    // 256. The limit above keeps this product within int.
    const int cap = static_cast<int>((std::max<int64_t>(n, 0) / 128 + 1) * 128);
    // Compares for any difference, not just growth, so that Clear also shrinks the storage.
    if (cap != capacity_) {
        buffer_.resize(static_cast<size_t>(cap));
        capacity_ = cap;
    }
}

void TStringWriter::Clear() {
    length_ = 0;
    Reserve(0);
}

void TStringWriter::Append(char c) {
    // Reserve comes first: it makes the index length_ valid, and if it throws, the length and text
    // are as before.
    Reserve(int64_t(length_) + 1);
    buffer_[static_cast<size_t>(length_++)] = c;
}

void TStringWriter::Append(std::string_view text) {
    if (text.size() == 1) return Append(text[0]);
    if (text.empty()) return;
    Reserve(int64_t(length_) + int64_t(text.size()));
    // Overwrites padding in place, so the buffer's size stays equal to capacity_; a plain append
    // would put the text behind the padding.
    buffer_.replace(static_cast<size_t>(length_), text.size(), text);
    length_ += static_cast<int>(text.size());
}

void TStringWriter::AppendChars(const char* chars) {
    if (chars) Append(std::string_view(chars));
}

// Leaves out the unused padding after length_.
std::string TStringWriter::Text() const { return buffer_.substr(0, static_cast<size_t>(length_)); }

bool ParseIntegerText(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    // A sign or "$" without a digit after it is refused, as is an empty text.
    if (i >= text.size()) return false;
    // The magnitude may reach 2^63 (the most negative value); the range check comes after.
    constexpr uint64_t kLimit = uint64_t(1) << 63;
    const uint64_t base = hex ? 16 : 10;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        uint64_t digit;
        if (c >= '0' && c <= '9') digit = uint64_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = uint64_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = uint64_t(c - 'A' + 10);
        else return false;
        // Tests before multiplying, so v never passes 2^63 or wraps. With v at 922337203685477580,
        // a decimal digit 8 still fits and gives exactly 2^63, while 9 is refused.
        if (v > (kLimit - digit) / base) return false;
        v = v * base + digit;
    }
    // 2^63 exists in int64_t only as a negative number.
    if (!negative && v == kLimit) return false;
    // Negating while still unsigned avoids signed overflow for 2^63, whose negative is the lowest
    // int64_t.
    const int64_t value = negative ? int64_t(0 - v) : int64_t(v);
    if (value < lo || value > hi) return false;
    // Written only on success, so a caller can preset `out` with a default.
    out = value;
    return true;
}

}  // namespace zuv
