// key=value text files: the message table, the settings files and the layout files all read
// their lines this way. The key is the text before the first "=", the value everything after it;
// neither is trimmed. Keys compare without regard to ASCII letter case and the first line with a
// key wins. Lines without "=" are kept (they are written back unchanged) but match no key.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// Splits a line at its first "=". False (and key/value untouched) when the line has none.
bool SplitKeyValueLine(std::string_view line, std::string_view& key, std::string_view& value);
// Equal keys: same bytes once the ASCII letters that stand as characters of their own are folded.
bool SameKey(std::string_view a, std::string_view b);
// Lines of a text: CR LF, a lone CR and a lone LF each end a line; a final line break adds no
// empty line.
std::vector<std::string> SplitTextLines(std::string_view text);
// The value of the first line of `lines` whose key is `key`, or nothing.
std::optional<std::string_view> FindKeyValue(const std::vector<std::string>& lines, std::string_view key);

class TKeyValueText {
public:
    TKeyValueText() = default;
    explicit TKeyValueText(std::string_view text) { Load(text); }

    // Replaces every line with the lines of `text`.
    void Load(std::string_view text) { lines_ = SplitTextLines(text); }
    void Clear() { lines_.clear(); }
    bool Empty() const { return lines_.empty(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::vector<std::string>& Lines() { return lines_; }

    // The value of the first line with `key`, or nothing when no line has it.
    std::optional<std::string_view> Find(std::string_view key) const { return FindKeyValue(lines_, key); }
    bool Has(std::string_view key) const { return Find(key).has_value(); }
    // The value of `key`, or `fallback` when no line has it.
    std::string Value(std::string_view key, std::string_view fallback = {}) const;
    // Replaces the value of the first line with `key` (keeping that line's spelling of the key),
    // or appends "key=value" when no line has it.
    void Set(std::string_view key, std::string_view value);
    // The lines joined, each followed by CR LF.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

}  // namespace zuv
