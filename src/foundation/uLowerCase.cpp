#include "foundation/uLowerCase.h"

#include "foundation/uMisc.h"

namespace zuv {

bool AsciiNameMode = true;

std::string LowerCaseAscii(std::string_view text) { return LowerAscii(text); }

std::string LowerCaseSystem(std::string_view text) {
    // The one-byte half of code page 932 is ASCII plus half-width katakana, and only the ASCII
    // letters have case there; double-byte characters are left as they are.
    return LowerCaseAscii(text);
}

std::string LowerCaseName(std::string_view text) {
    return AsciiNameMode ? LowerCaseAscii(text) : LowerCaseSystem(text);
}

}  // namespace zuv
