#include "foundation/uLowerCase.h"

#include "foundation/uMisc.h"

namespace zuv {

bool AsciiNameMode = true;

std::string LowerCaseAscii(std::string_view text) {
    std::string out(text);
    const size_t n = out.size();
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (IsLeadByte(b) && i + 1 < n) {
            i += 2;
            continue;
        }
        if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + ('a' - 'A'));
        ++i;
    }
    return out;
}

std::string LowerCaseSystem(std::string_view text) {
    // The one-byte half of code page 932 is ASCII plus half-width katakana, and only the ASCII
    // letters have case there; double-byte characters are left as they are.
    return LowerCaseAscii(text);
}

std::string LowerCaseName(std::string_view text) {
    return AsciiNameMode ? LowerCaseAscii(text) : LowerCaseSystem(text);
}

}  // namespace zuv
