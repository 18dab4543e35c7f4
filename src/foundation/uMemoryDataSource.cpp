/*
 * Keeps files in a map whose key is the normalised name in lower case. add, remove, OpenData and
 * ResolveDataName build that key the same way, which is what makes different spellings reach one
 * entry; a change to the folding has to apply to all four.
 */
#include "foundation/uMemoryDataSource.h"

#include <vector>

#include "foundation/uMisc.h"

namespace zuv {

std::string TMemoryDataSource::NormalizeName(const std::string& name) {
    std::string joined;
    bool afterSeparator = true;  // leading separators vanish, doubled ones collapse
    for (size_t i = 0; i < name.size();) {
        // Double-byte characters are taken whole, because their second byte can have the value of
        // a backslash and must not split the name.
        const size_t n = (IsLeadByte(static_cast<uint8_t>(name[i])) && i + 1 < name.size()) ? 2 : 1;
        const bool separator = n == 1 && (name[i] == '\\' || name[i] == '/');
        if (separator) {
            // The separator is written as soon as it is met, so a trailing one stays: "/a//b/"
            // becomes "a\b\".
            if (!afterSeparator) joined += '\\';
            afterSeparator = true;
        } else {
            joined.append(name, i, n);
            afterSeparator = false;
        }
        i += n;
    }
    // Only a quick test: "a..b" gets past it too, but comes out unchanged because items are
    // compared with ".." as a whole.
    if (joined.find("..") == std::string::npos) return joined;
    // Split on separators (trail bytes are never separators) and fold "..".
    std::vector<std::string> items(1);
    for (size_t i = 0; i < joined.size();) {
        const size_t n = (IsLeadByte(static_cast<uint8_t>(joined[i])) && i + 1 < joined.size()) ? 2 : 1;
        if (n == 1 && joined[i] == '\\')
            items.emplace_back();
        else
            items.back().append(joined, i, n);
        i += n;
    }
    std::vector<std::string> kept;
    for (std::string& item : items) {
        // A ".." with no folder left to remove is kept, and a later ".." does not cancel it:
        // "a\..\..\b" becomes "..\b".
        if (item == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else
            kept.push_back(std::move(item));
    }
    std::string out;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k) out += '\\';
        out += kept[k];
    }
    return out;
}

void TMemoryDataSource::add(const std::string& name, std::string bytes) {
    files_[LowerCaseAscii(NormalizeName(name))] = std::move(bytes);
}

void TMemoryDataSource::remove(const std::string& name) { files_.erase(LowerCaseAscii(NormalizeName(name))); }

TMemoryStreamPtr TMemoryDataSource::OpenData(const std::string& name) {
    auto it = files_.find(LowerCaseAscii(NormalizeName(name)));
    if (it == files_.end()) return nullptr;
    return std::make_unique<TMemoryStream>(it->second);
}

std::string TMemoryDataSource::ResolveDataName(const std::string& name) {
    std::string n = NormalizeName(name);
    if (n.empty() || !files_.count(LowerCaseAscii(n))) return {};
    // The caller's letter case is returned, not the spelling the file was added under.
    return n;
}

}  // namespace zuv
