// The object kinds the interpreter itself provides: `path` (the thread's search folders), `file`
// (a text file of the game data), `skey` (the system keys) and `rep` (the reader's replacement
// rules and line prefixes).
#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvFileIO.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"
#include "script/uZuvPath.h"
#include "script/uZuvSystemKey.h"

namespace zuv {
namespace {

// A file line's integer: 32-bit decimal or "$" hexadecimal, 0 when it is neither or too large.
int32_t FileInteger(const std::string& t) {
    if (t.empty()) return 0;
    size_t i = 0;
    if (t[0] == '$') {
        // At most eight digits after the "$" fill 32 bits exactly, so the shifts below cannot lose
        // a digit; a lone "$" or a ninth digit gives 0.
        if (t.size() == 1 || t.size() > 9) return 0;
        uint32_t v = 0;
        for (i = 1; i < t.size(); ++i) {
            char c = t[i];
            // Setting bit 0x20 folds upper case to lower: 'B' (0x42) becomes 'b' (0x62) and counts
            // as 11. Any other character yields -1, which makes the whole text 0.
            int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            if (d < 0) return 0;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        // The top bit becomes the sign, so "$FFFFFFFF" gives -1.
        return static_cast<int32_t>(v);
    }
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    // A sign with nothing after it is no number.
    if (i >= t.size()) return 0;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v = v * 10 + (t[i] - '0');
        // One more than INT32_MAX may pass, because "-2147483648" needs it before the sign is
        // applied; the range test after the loop turns a positive 2147483648 into 0. Returning
        // here also keeps a long digit string from overflowing the 64-bit value.
        if (v > int64_t(INT32_MAX) + 1) return 0;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return static_cast<int32_t>(v);
}

// ---- path --------------------------------------------------------------------------------------

namespace path {
// The path handlers leave their object argument unused and work on the target thread's path, so
// two path objects aimed at the same thread share one list of entries.
TZuvPath& Of(TZuvCommand& c) { return c.Target().Path(); }
void Add(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).AddEntry(c.Text(1)); }
void Delete(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).DeleteEntry(c.Text(1)); }
void Clear(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).Clear(); }
// Exactly 1 locks; any other value, 2 included, unlocks.
void Lock(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).SetLocked(c.Int(1) == 1); }
void IsLocked(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(Of(c).Locked() ? 1 : 0); }

constexpr auto kCommands = MakeCommandTable({
    {"a", &Add}, {"d", &Delete}, {"i", &Clear}, {"lk", &Lock}, {"?lk", &IsLocked},
});
}  // namespace path

// ---- file --------------------------------------------------------------------------------------

class TZuvObjectDataFile final : public TZuvObjectDataCustom {
public:
    explicit TZuvObjectDataFile(const std::string& name) : TZuvObjectDataCustom(name, TKindCode::kFile, TObjectGroup::kNone) {}
    std::string StateText() override { return "file(" + file.FileName() + ")"; }
    // Only the file name is saved, not the lines; LoadState gets them back by loading the file
    // again under that name.
    bool SaveState(TMemoryStream& s) override {
        WriteWordString(s, file.FileName());
        return true;
    }
    bool LoadState(TMemoryStream& s) override {
        try {
            // The name is read before the clear, so an EZuvError thrown by that read leaves the
            // present contents in place. An empty name restores a cleared object. The answer of
            // LoadFile is not passed on: false from here means that an EZuvError was thrown.
            std::string name = ReadWordString(s);
            file.Clear();
            if (!name.empty()) file.LoadFile(name);
            return true;
        } catch (const EZuvError&) {
            return false;
        }
    }
    bool SwapContents(TZuvObjectDataCustom& other) override {
        // An object of another class fails the cast, and both sides stay as they were.
        auto* o = dynamic_cast<TZuvObjectDataFile*>(&other);
        if (!o) return false;
        file.Swap(o->file);
        return true;
    }
    TFileIOLib file;
};

std::unique_ptr<TZuvObjectDataCustom> CreateFileObject(TZuvScript&, const std::string& name) {
    return std::make_unique<TZuvObjectDataFile>(name);
}

namespace file {
void Load(TZuvCommand& c, TZuvObjectDataFile& o) {
    // Converted once, on the first call, and reused afterwards.
    static const std::string kLoadFailed = Cp932(u8"\\l:ファイルの読み込みに失敗：");
    const std::string name = c.Text(1);
    const std::string found = c.Script().Path().FindFile(name, true, true);
    // An empty search result skips LoadFile, so the object keeps what it held. Either failure logs
    // the name the command gave, not the path that was found.
    if (found.empty() || !o.file.LoadFile(found)) LogError(kLoadFailed + name);
}
void Clear(TZuvCommand&, TZuvObjectDataFile& o) { o.file.Clear(); }
void Count(TZuvCommand& c, TZuvObjectDataFile& o) { c.ReturnInt(o.file.Count()); }
// A line's text and its integer.
void Answer(TZuvCommand& c, const std::string& line) {
    // The script gets the line in two forms: "$1F" comes back as that text with 31 in
    // ResultInt[0], while "abc" gives 0 there, just as a line "0" does.
    c.ReturnText(line);
    c.Set(ResultInt, 0, FileInteger(line));
}
void Get(TZuvCommand& c, TZuvObjectDataFile& o) { Answer(c, o.file.ValueOf(c.Text(1))); }
void GetLine(TZuvCommand& c, TZuvObjectDataFile& o) { Answer(c, o.file.LineAt(c.Int(1))); }
void Name(TZuvCommand& c, TZuvObjectDataFile& o) { c.ReturnText(o.file.FileName()); }

constexpr auto kCommands = MakeCommandTable<TZuvObjectDataFile>({
    {"l", &Load}, {"i", &Clear}, {"c", &Count}, {"g", &Get}, {"gl", &GetLine}, {"?l", &Name},
});
}  // namespace file

// ---- skey --------------------------------------------------------------------------------------

namespace skey {
TZuvSystemKey& Of(TZuvCommand& c) { return c.Target().SystemKey(); }
void Add(TZuvCommand& c, TZuvObjectDataCustom&) {
    // C++ leaves the evaluation order of call arguments open; reading the first three into locals
    // makes it 1, 2, 3, 4. AddKey takes the last one as text, so the number is turned back into
    // text.
    const int32_t input = c.Int(1);
    const std::string name = c.Text(2), text = c.Text(3);
    Of(c).AddKey(input, name, text, IntegerText(c.Int(4)));
}
void Delete(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).DeleteKey(c.Int(1)); }
void Clear(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).ClearKeys(); }
void Lock(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).SetDisabled(c.Int(1) == 1); }
void IsLocked(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(Of(c).Disabled() ? 1 : 0); }

constexpr auto kCommands = MakeCommandTable({
    {"a", &Add}, {"d", &Delete}, {"i", &Clear}, {"lk", &Lock}, {"?lk", &IsLocked},
});
}  // namespace skey

// ---- rep ---------------------------------------------------------------------------------------

namespace rep {
TZuvReader& Of(TZuvCommand& c) { return c.Target().Reader(); }
void Add(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string pattern = c.Brace(1);
    const std::string replacement = c.Brace(2);
    Of(c).AddReplace(pattern, replacement, c.Int(3));
}
void Delete(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).DeleteReplace(c.Brace(1)); }
void Clear(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).ClearReplace(); }
// The reader keeps the opposite sense, enabled rather than locked, so the value is inverted: 0
// enables replacing and any other value disables it. A 2 therefore locks here, whereas path and
// skey take it as unlock.
void Lock(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).SetReplaceEnabled(c.Int(1) != 0 ? 0 : 1); }
void IsLocked(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(Of(c).ReplaceEnabled() == 1 ? 1 : 0); }
void TextLinePrefix(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).SetTextLinePrefix(c.Brace(1)); }
void EmptyLinePrefix(TZuvCommand& c, TZuvObjectDataCustom&) { Of(c).SetEmptyLinePrefix(c.Brace(1)); }

constexpr auto kCommands = MakeCommandTable({
    {"a", &Add},      {"d", &Delete},         {"i", &Clear},           {"lk", &Lock},
    {"?lk", &IsLocked}, {"et", &TextLinePrefix}, {"nt", &EmptyLinePrefix},
});
}  // namespace rep

}  // namespace

// Only the file kind passes a factory, because its handlers need a TZuvObjectDataFile with lines
// of its own; the other three act on parts the thread owns and accept the plain
// TZuvObjectDataCustom.
void RegisterInterpreterKinds(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kRep, &RunCommandTable<rep::kCommands>);
    table.SetCommands(TKindCode::kPath, &RunCommandTable<path::kCommands>);
    table.SetCommands(TKindCode::kFile, &RunCommandTable<file::kCommands>, &CreateFileObject);
    table.SetCommands(TKindCode::kSkey, &RunCommandTable<skey::kCommands>);
}

}  // namespace zuv
