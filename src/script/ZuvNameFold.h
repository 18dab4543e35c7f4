// Name comparisons of the script language without lowered copies. Names compare through
// LowerCaseName, which folds the ASCII capitals that stand as characters of their own and never a
// trail byte; folding keeps every byte in its place, so the lowered bytes can be produced while
// comparing. These give exactly what comparing LowerCaseName copies gives.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uMisc.h"

namespace zuv::namefold {

inline uint8_t FoldAscii(uint8_t c) { return AsciiLower(c); }

// True when LowerCaseName(text) == text: no capitals and no double-byte characters (those are
// rare in names, and taking them as "needs folding" keeps this test trivial).
inline bool IsFolded(std::string_view text) {
    for (unsigned char c : text)
        if ((c >= 'A' && c <= 'Z') || c >= 0x80) return false;
    return true;
}

// LowerCaseName(text) into `out`.
inline void AssignFolded(std::string& out, std::string_view text) {
    out.assign(text);
    LowerAsciiInPlace(out);
}

// LowerCaseName(a) == LowerCaseName(b).
inline bool SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

// The sign of CompareNames(a, b): the lowered bytes of each text compared as unsigned bytes.
inline int CompareNameOrder(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size(), k = n < m ? n : m;
    bool trailA = false, trailB = false;
    auto lowered = [](std::string_view t, size_t i, bool& trail) {
        const uint8_t c = static_cast<uint8_t>(t[i]);
        if (trail) {
            trail = false;
            return c;
        }
        if (IsLeadByte(c) && i + 1 < t.size()) {
            trail = true;
            return c;
        }
        return FoldAscii(c);
    };
    for (size_t i = 0; i < k; ++i) {
        const uint8_t x = lowered(a, i, trailA), y = lowered(b, i, trailB);
        if (x != y) return x < y ? -1 : 1;
    }
    return n == m ? 0 : (n < m ? -1 : 1);
}

}  // namespace zuv::namefold
