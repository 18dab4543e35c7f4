/*
 * Resolves a script's file name by trying a fixed series of candidates, each passed through
 * Normalize first, so the exists and used hooks receive normalised names. The splitting,
 * doubled-separator and ending tests step by whole characters with CharLength, because the second
 * byte of a CP932 character can equal "\". The string list base compares without regard to case
 * and holds the search folders; TZuvPath stores them with a trailing separator so that FindFile
 * can join folder and name by plain concatenation.
 */
#include "script/uZuvPath.h"

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

// In order, the texts say that the path begins with "\", contains "\\", uses "/", or that the file
// was not found. Each ends in a colon because the name is appended to it.
struct TMessages {
    std::string leadingSeparator = Cp932(u8"FileIO：パスの最初に\\を付けないでください：");
    std::string doubleSeparator = Cp932(u8"FileIO：パスに\\\\が含まないでください：");
    std::string slash = Cp932(u8"FileIO：パスに/を使わないでください：");
    std::string notFound = Cp932(u8"FileIO：指定されたファイルが見つかりません：");
};

const TMessages& Msg() {
    static const TMessages m;
    return m;
}

// Splits at single-byte "\" (never at a trail byte), keeping empty parts, the last one included.
std::vector<std::string> SplitAtSeparators(const std::string& s) {
    // One empty part exists from the start, so back() is valid. "a\b\" gives "a", "b" and "", and
    // that last empty part lets Normalize keep the trailing separator.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < s.size();) {
        size_t n = CharLength(s, i);
        if (n == 1 && s[i] == '\\')
            parts.emplace_back();
        else
            parts.back().append(s, i, n);
        i += n;
    }
    return parts;
}

bool HasDoubleSeparator(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = CharLength(s, i);
        if (n == 1 && s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') return true;
        i += n;
    }
    return false;
}

}  // namespace

bool EndsWithPathSeparator(const std::string& text) {
    bool last = false;
    for (size_t i = 0; i < text.size();) {
        size_t n = CharLength(text, i);
        // Overwritten at each character, so the final one decides. 表 is 0x95 0x5C in CP932: it
        // ends in the byte of "\" but has length 2, so the result is false.
        last = n == 1 && text[i] == '\\';
        i += n;
    }
    return last;
}

std::string DirectoryPart(const std::string& name) { return std::string(zuv::DirectoryPart(name, "\\")); }

// ---- TZuvStringList ----------------------------------------------------------------------------

void TZuvStringList::Clear() { entries_.clear(); }

int TZuvStringList::IndexOf(const std::string& text) const {
    const std::string want = LowerCaseName(text);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (LowerCaseName(entries_[i]) == want) return static_cast<int>(i);
    return -1;
}

void TZuvStringList::AddEntry(const std::string& text) {
    // The first spelling stays; adding the same text in another letter case changes nothing.
    if (IndexOf(text) < 0) entries_.push_back(text);
}

void TZuvStringList::DeleteEntry(const std::string& text) {
    int i = IndexOf(text);
    if (i >= 0) entries_.erase(entries_.begin() + i);
}

bool TZuvStringList::SaveToStream(TMemoryStream& s) {
    TStreamWriter w(s);
    w.I32(static_cast<int32_t>(entries_.size()));
    for (auto& e : entries_) WriteWordString(s, e);
    return true;
}

bool TZuvStringList::LoadFromStream(TMemoryStream& s) {
    TStreamReader r(s, "string list");
    int32_t n = r.I32();
    // An entry takes at least two bytes, so a count of 10 needs 20 bytes left. The test comes
    // before reserve so that a damaged count cannot request a huge allocation.
    if (n < 0 || static_cast<uint64_t>(n) * 2 > r.Remaining()) r.Fail("entry count out of range");
    std::vector<std::string> loaded;
    loaded.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) loaded.push_back(ReadWordString(s));
    // Assigned only after the last entry is read, so an exception on the way leaves the old list
    // in place.
    entries_ = std::move(loaded);
    return true;
}

// ---- TZuvPath ----------------------------------------------------------------------------------

void TZuvPath::Clear() {
    TZuvStringList::Clear();
    lock_ = 0;
}

void TZuvPath::AddEntry(const std::string& folder) {
    if (folder.empty()) return;
    // The separator is added before the duplicate test, so "img" and "img\" count as one folder.
    TZuvStringList::AddEntry(EndsWithPathSeparator(folder) ? folder : folder + "\\");
}

bool TZuvPath::SaveToStream(TMemoryStream& s) {
    TZuvStringList::SaveToStream(s);
    TStreamWriter(s).U8(lock_);
    return true;
}

bool TZuvPath::LoadFromStream(TMemoryStream& s) {
    TZuvStringList::LoadFromStream(s);
    lock_ = TStreamReader(s, "path object").U8();
    return true;
}

void TZuvPath::Report(const std::string& message, const std::string& name, bool report) const {
    if (report && !quiet_) LogError(message + name);
}

std::string TZuvPath::Normalize(const std::string& name, bool report) const {
    if (name.empty()) return {};
    std::string t = name;
    // This branch also drops empty parts, so a leading or doubled "\" disappears here without a
    // report.
    if (t.find("..") != std::string::npos) {
        std::vector<std::string> parts = SplitAtSeparators(t);
        for (size_t i = 0; i < parts.size();) {
            // Removes a folder together with the ".." after it: "a\b\..\c" becomes "a\c". A ".."
            // with no folder before it stays, as in "..\a". Stepping i back afterwards lets a
            // following ".." cancel the folder before that.
            if (parts[i] == ".." && i > 0 && parts[i - 1] != "..") {
                parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i - 1), parts.begin() + static_cast<std::ptrdiff_t>(i + 1));
                --i;
            } else {
                ++i;
            }
        }
        t.clear();
        for (size_t j = 0; j < parts.size(); ++j) {
            if (parts[j].empty()) continue;
            t += parts[j];
            if (j + 1 < parts.size()) t += '\\';
        }
    }
    if (!t.empty() && t[0] == '\\') {
        Report(Msg().leadingSeparator, name, report);
        t = CharCopy(t, 2, 256);
    }
    if (HasDoubleSeparator(t)) {
        Report(Msg().doubleSeparator, name, report);
        std::string out;
        for (size_t i = 0; i < t.size();) {
            size_t n = CharLength(t, i);
            out.append(t, i, n);
            if (n == 1 && t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '\\') ++i;
            i += n;
        }
        t = std::move(out);
    }
    if (t.find('/') != std::string::npos) {
        Report(Msg().slash, name, report);
        // Replacing bytes is enough here, since "/" (0x2F) is never the second byte of a CP932
        // character.
        for (char& c : t)
            if (c == '/') c = '\\';
    }
    return t;
}

std::string TZuvPath::FindFile(const std::string& name, bool notify, bool report) const {
    if (name.empty() || !existsHook) return {};
    const std::string base = baseFolderHook ? baseFolderHook() : std::string();
    std::vector<std::string> candidates;
    candidates.reserve(entries_.size() + 2);
    // The order is the priority: beside the base folder, then as written, then the search folders
    // in the order they were added. The first existing candidate wins.
    candidates.push_back(base + name);
    candidates.push_back(name);
    for (auto& folder : entries_) candidates.push_back(folder + name);
    for (auto& c : candidates) {
        std::string n = Normalize(c, report);
        if (!n.empty() && existsHook(n)) {
            if (notify && usedHook) usedHook(n);
            return n;
        }
    }
    if (report && !quiet_) LogError(Msg().notFound + name);
    return {};
}

}  // namespace zuv
