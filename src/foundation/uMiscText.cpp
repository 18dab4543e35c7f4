/*
 * Folds letter case on a copy, and walks texts character by character to replace matches or to
 * find where a name's folder or extension part lies; the two name functions return views into the
 * caller's text, which must outlive them.
 */
#include "foundation/uMiscText.h"

namespace zuv {

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    LowerAsciiInPlace(out);
    return out;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    UpperAsciiInPlace(out);
    return out;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern, std::string_view replacement) {
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < text.size();) {
        if (MatchesNoCaseAt(text, i, pattern)) {
            out.append(text.substr(copied, i - copied));
            out.append(replacement);
            i += pattern.size();
            copied = i;
            continue;
        }
        i += CharLength(text, i);
    }
    // Zero means no match: a match needs a non-empty pattern, so it leaves this at 1 or more.
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

std::string_view DirectoryPart(std::string_view name, std::string_view separators) {
    size_t cut = 0;
    for (TCharView c : Chars(name))
        if (c.IsAnyOf(separators)) cut = c.offset + 1;
    return name.substr(0, cut);
}

std::string_view ExtensionPart(std::string_view name, std::string_view separators) {
    size_t dot = std::string_view::npos;
    for (TCharView c : Chars(name)) {
        // A separator discards the dot seen so far, so with "/" the name "a.b/c" has no extension.
        if (c.IsAnyOf(separators))
            dot = std::string_view::npos;
        else if (c.Is('.'))
            dot = c.offset;
    }
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace zuv
