// SplitText: the one splitter of command lines and value lists.
#include <algorithm>

#include "foundation/uMisc.h"

namespace zuv {

// Only the first character of the text counts, one byte or two; whatever follows it is ignored,
// and an empty text returns the default separator.
TSeparator TSeparator::Of(std::string_view text) {
    TSeparator s;
    if (text.empty()) return s;
    s.none = false;
    s.first = static_cast<uint8_t>(text[0]);
    if (CharLength(text, 0) == 2) s.second = static_cast<uint8_t>(text[1]);
    return s;
}

// With ',' as separator, "a,(b,c),d" gives "a", "(b,c)" and "d": brackets and quotes shield
// separators and stay in the item.
std::vector<std::string> SplitText(std::string_view text, TSeparator separator, bool skipBlanks, int minCount,
                                   bool stopAtComment) {
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(std::max(minCount, 8)));
    std::string item;
    // One count serves all three bracket kinds, inside quotes too. It is signed: an unmatched
    // closer makes it -1, and separators stop splitting until an opener restores 0.
    int64_t depth = 0;
    bool inQuote = false;
    bool haveLast = false;
    uint8_t last[2] = {0, 0};
    const size_t n = text.size();

    for (size_t i = 0; i < n;) {
        const size_t len = CharLength(text, i);
        const auto b0 = static_cast<uint8_t>(text[i]);
        const uint8_t b1 = len == 2 ? static_cast<uint8_t>(text[i + 1]) : 0;

        // A CR LF pair ends the item whatever the depth or quote state, and resets neither.
        if (len == 1 && b0 == '\r' && i + 1 < n && text[i + 1] == '\n') {
            list.push_back(std::move(item));
            item.clear();
            last[0] = b0;
            last[1] = 0;
            haveLast = true;
            i += 2;
            continue;
        }
        // Dropped blanks and the "//" that ends the scan are not characters read: a trailing
        // separator followed by either still yields the final empty item.
        if (skipBlanks && len == 1 && (b0 == ' ' || b0 == '\t')) {
            ++i;
            continue;
        }
        if (stopAtComment && len == 1 && b0 == '/' && i + 1 < n && text[i + 1] == '/') break;

        last[0] = b0;
        last[1] = b1;
        haveLast = true;
        if (len == 1) {
            if (b0 == '"') inQuote = !inQuote;
            else if (b0 == '(' || b0 == '[' || b0 == '{') ++depth;
            else if (b0 == ')' || b0 == ']' || b0 == '}') --depth;
        }
        const bool isSeparator = !separator.none && b0 == separator.first && b1 == separator.second;
        if (depth == 0 && !inQuote && isSeparator) {
            list.push_back(std::move(item));
            item.clear();
        } else {
            item.append(text.substr(i, len));
        }
        i += len;
    }

    if (!item.empty()) list.push_back(std::move(item));
    // For "a," the loop has already stored "a" and left the item empty, so the append above adds
    // nothing and this supplies the empty item after the separator.
    if (haveLast && !separator.none && last[0] == separator.first && last[1] == separator.second)
        list.emplace_back();
    while (static_cast<int64_t>(list.size()) < minCount) list.emplace_back();
    return list;
}

}  // namespace zuv
