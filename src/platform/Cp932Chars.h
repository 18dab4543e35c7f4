// The lead-byte rule of code page 932 and the letter folding that follows from it, header-only so
// that the file layer can use it below the text toolkit (foundation/uMiscText.h), which builds on
// it. A character is one byte, or two when the first is a lead byte (0x81..0x9F, 0xE0..0xFF) and
// a byte follows it; a lead byte in the last position counts as a one-byte character. Trail bytes
// include ASCII letters and "\", so nothing here ever looks at a trail byte on its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv {

// Takes any byte-sized value (char, unsigned char, int from a byte); only the low 8 bits count.
constexpr bool IsLeadByte(unsigned int b) {
    b &= 0xFFu;
    return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
}

// Bytes taken by the character at byte offset i (1 or 2; 0 at or past the end).
constexpr size_t CharLength(std::string_view text, size_t i) {
    if (i >= text.size()) return 0;
    return IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

constexpr uint8_t AsciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
constexpr uint8_t AsciiUpper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// Applies `fold` to the bytes that are characters of their own, never to a trail byte. Every byte
// keeps its place, so offsets into the folded text are offsets into the original.
template <typename Fold>
inline void FoldCharsInPlace(std::string& text, Fold fold) {
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(b) && i + 1 < n)
            ++i;
        else
            text[i] = static_cast<char>(fold(b));
    }
}
inline void LowerAsciiInPlace(std::string& text) { FoldCharsInPlace(text, AsciiLower); }
inline void UpperAsciiInPlace(std::string& text) { FoldCharsInPlace(text, AsciiUpper); }

}  // namespace zuv
