// Key look-up over a settings text in one pass. A settings file holds a few hundred keys and the
// record asks for each of them, so the lines are indexed once instead of scanned per key. Keys
// fold exactly as the line parser compares them (ASCII letters that are characters of their
// own), and the first line with a key wins.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/uKeyValueText.h"
#include "foundation/uLowerCase.h"

namespace zuv::config {

class TSettingsLookup {
public:
    explicit TSettingsLookup(const TKeyValueText& text) {
        const auto& lines = text.Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view k, v;
            if (SplitKeyValueLine(lines[i], k, v)) first_.emplace(LowerCaseAscii(k), i);
        }
    }
    // The line index of the first line with the key.
    std::optional<size_t> Line(std::string_view key) const {
        const auto it = first_.find(LowerCaseAscii(key));
        if (it == first_.end()) return std::nullopt;
        return it->second;
    }
    void Add(std::string_view key, size_t line) { first_.emplace(LowerCaseAscii(key), line); }

private:
    std::unordered_map<std::string, size_t> first_;
};

// A settings text held with its index.
class TSettings {
public:
    explicit TSettings(std::string_view text) : text_(text), index_(text_) {}
    // The value of the first line with the key.
    std::optional<std::string_view> Find(std::string_view key) const {
        const auto line = index_.Line(key);
        if (!line) return std::nullopt;
        std::string_view k, v;
        SplitKeyValueLine(text_.Lines()[*line], k, v);
        return v;
    }

private:
    TKeyValueText text_;
    TSettingsLookup index_;
};

}  // namespace zuv::config
