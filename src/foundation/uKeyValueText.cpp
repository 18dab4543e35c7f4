/*
 * Reads and edits key=value text held as a plain list of lines. SplitTextLines makes the list,
 * SplitKeyValueLine cuts a line into two views, and lookups go down the list until SameKey agrees.
 * No index is kept, so an edited line counts in the next lookup; the views point into the stored
 * lines and are good only until those change.
 */
#include "foundation/uKeyValueText.h"

#include "foundation/uMisc.h"

namespace zuv {

bool SplitKeyValueLine(std::string_view line, std::string_view& key, std::string_view& value) {
    // Stepping by CharLength means a lead byte directly before "=" takes it as its second byte,
    // and the search goes on behind it.
    for (size_t i = 0; i < line.size(); i += CharLength(line, i)) {
        if (line[i] == '=') {
            key = line.substr(0, i);
            value = line.substr(i + 1);
            return true;
        }
    }
    return false;
}

bool SameKey(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

std::vector<std::string> SplitTextLines(std::string_view text) {
    // CR and LF are never trail bytes, so line ends are found byte by byte; a damaged lead byte
    // right before a line end cannot swallow it.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // Skipping the LF here keeps CR LF from counting as two line ends: "a", CR LF, CR LF, "b"
        // gives "a", an empty line and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<std::string_view> FindKeyValue(const std::vector<std::string>& lines, std::string_view key) {
    std::string_view k, v;
    // A matching line holds at least the key and "=", so lines no longer than the key are passed
    // over without being split.
    for (const std::string& line : lines)
        if (line.size() > key.size() && SplitKeyValueLine(line, k, v) && SameKey(k, key)) return v;
    return std::nullopt;
}

std::string TKeyValueText::Value(std::string_view key, std::string_view fallback) const {
    const auto v = Find(key);
    return std::string(v ? *v : fallback);
}

void TKeyValueText::Set(std::string_view key, std::string_view value) {
    std::string_view k, v;
    for (std::string& line : lines_) {
        if (SplitKeyValueLine(line, k, v) && SameKey(k, key)) {
            // k is as long as the stored key, so this keeps the key and its "=": for "Name=old"
            // the size becomes 5, leaving "Name=" for the new value.
            line.resize(k.size() + 1);
            line.append(value);
            return;
        }
    }
    std::string line(key);
    line += '=';
    line.append(value);
    lines_.push_back(std::move(line));
}

std::string TKeyValueText::Text() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace zuv
