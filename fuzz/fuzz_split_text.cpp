// Splits random text. The first byte holds the flags (bit 0 skip blanks, bit 1 stop at "//",
// bits 2-5 the minimum count); the separator is the next character (one or two bytes); the rest is
// the text. Checks what must hold for any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/uMisc.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const bool skipBlanks = flags & 1;
    const bool stopAtComment = flags & 2;
    const int minCount = (flags >> 2) & 15;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t sepLen = CharLength(rest, 0);
    const TSeparator sep = TSeparator::Of(rest.substr(0, sepLen));
    const std::string_view text = rest.substr(sepLen);

    const auto items = SplitText(text, sep, skipBlanks, minCount, stopAtComment);

    if (items.size() < static_cast<size_t>(minCount)) std::abort();
    size_t bytes = 0;
    for (const std::string& item : items) {
        bytes += item.size();
        // CR LF always ends an item, so no item holds one as two characters of its own (a lead
        // byte may still take the CR as its trail byte, and a dropped blank may have stood between).
        for (size_t i = 0; !skipBlanks && i < item.size(); i += CharLength(item, i))
            if (item[i] == '\r' && CharLength(item, i) == 1 && i + 1 < item.size() && item[i + 1] == '\n') std::abort();
    }
    if (bytes > text.size()) std::abort();
    // Without a separator, a line end, blanks to drop or a comment to stop at, the text is one item.
    const bool plain = !skipBlanks && !stopAtComment && text.find("\r\n") == std::string_view::npos &&
                       SplitText(text, sep).size() <= 1;
    if (plain && !text.empty() && items.front() != text) std::abort();
    return 0;
}
