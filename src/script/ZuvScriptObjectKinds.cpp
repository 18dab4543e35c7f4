// The object kinds the interpreter itself provides: `path` (the thread's search folders), `file`
// (a text file of the game data), `skey` (the system keys) and `rep` (the reader's replacement
// rules and line prefixes).
#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvFileIO.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"
#include "script/uZuvPath.h"
#include "script/uZuvSystemKey.h"

namespace zuv {
namespace {

std::string TextOf(TZuvScript& s, const TCommandElements& el, size_t i) {
    return Element(el, i).empty() ? std::string() : s.Evaluate(Element(el, i)).text;
}

int32_t NumberOf(TZuvScript& s, const TCommandElements& el, size_t i) {
    return Element(el, i).empty() ? 0 : s.Evaluate(Element(el, i)).number;
}

// A file line's integer: 32-bit decimal or "$" hexadecimal, 0 when it is neither or too large.
int32_t FileInteger(const std::string& t) {
    if (t.empty()) return 0;
    size_t i = 0;
    if (t[0] == '$') {
        if (t.size() == 1 || t.size() > 9) return 0;
        uint32_t v = 0;
        for (i = 1; i < t.size(); ++i) {
            char c = t[i];
            int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            if (d < 0) return 0;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        return static_cast<int32_t>(v);
    }
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return 0;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v = v * 10 + (t[i] - '0');
        if (v > int64_t(INT32_MAX) + 1) return 0;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return static_cast<int32_t>(v);
}

// ---- path --------------------------------------------------------------------------------------

bool PathCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom&) {
    TZuvPath& path = s.Target().Path();
    switch (code) {
    case Cmd("a"): path.AddEntry(TextOf(s, el, 1)); return true;
    case Cmd("d"): path.DeleteEntry(TextOf(s, el, 1)); return true;
    case Cmd("i"): path.Clear(); return true;
    case Cmd("lk"): path.SetLocked(NumberOf(s, el, 1) == 1); return true;
    case Cmd("?lk"):
        s.ClearResults();
        s.SetResultInt("ResultInt", 0, path.Locked() ? 1 : 0);
        return true;
    default: return false;
    }
}

// ---- file --------------------------------------------------------------------------------------

class TZuvObjectDataFile final : public TZuvObjectDataCustom {
public:
    explicit TZuvObjectDataFile(const std::string& name) : TZuvObjectDataCustom(name, 21, 0) {}
    std::string StateText() override { return "file(" + file.FileName() + ")"; }
    bool SaveState(TMemoryStream& s) override {
        WriteWordString(s, file.FileName());
        return true;
    }
    bool LoadState(TMemoryStream& s) override {
        try {
            std::string name = ReadWordString(s);
            file.Clear();
            if (!name.empty()) file.LoadFile(name);
            return true;
        } catch (const EZuvError&) {
            return false;
        }
    }
    bool SwapContents(TZuvObjectDataCustom& other) override {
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

bool FileCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom& object) {
    static const std::string kLoadFailed = Cp932(u8"\\l:ファイルの読み込みに失敗：");
    TFileIOLib& f = static_cast<TZuvObjectDataFile&>(object).file;
    switch (code) {
    case Cmd("l"): {
        std::string name = TextOf(s, el, 1);
        std::string found = s.Path().FindFile(name, true, true);
        if (found.empty() || !f.LoadFile(found)) LogError(kLoadFailed + name);
        return true;
    }
    case Cmd("i"): f.Clear(); return true;
    case Cmd("c"):
        s.ClearResults();
        s.SetResultInt("ResultInt", 0, f.Count());
        return true;
    case Cmd("g"):
    case Cmd("gl"): {
        std::string v = code == Cmd("g") ? f.ValueOf(TextOf(s, el, 1)) : f.LineAt(NumberOf(s, el, 1));
        s.ClearResults();
        s.SetResultStr("ResultStr", 0, v);
        s.SetResultInt("ResultInt", 0, FileInteger(v));
        return true;
    }
    case Cmd("?l"):
        s.ClearResults();
        s.SetResultStr("ResultStr", 0, f.FileName());
        return true;
    default: return false;
    }
}

// ---- skey --------------------------------------------------------------------------------------

bool SystemKeyCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom&) {
    TZuvSystemKey& keys = s.Target().SystemKey();
    switch (code) {
    case Cmd("a"): {
        int32_t input = NumberOf(s, el, 1);
        std::string name = TextOf(s, el, 2), text = TextOf(s, el, 3);
        keys.AddKey(input, name, text, IntegerText(NumberOf(s, el, 4)));
        return true;
    }
    case Cmd("d"): keys.DeleteKey(NumberOf(s, el, 1)); return true;
    case Cmd("i"): keys.ClearKeys(); return true;
    case Cmd("lk"): keys.SetDisabled(NumberOf(s, el, 1) == 1); return true;
    case Cmd("?lk"):
        s.ClearResults();
        s.SetResultInt("ResultInt", 0, keys.Disabled() ? 1 : 0);
        return true;
    default: return false;
    }
}

// ---- rep ---------------------------------------------------------------------------------------

bool ReplaceCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom&) {
    TZuvReader& reader = s.Target().Reader();
    switch (code) {
    case Cmd("a"): {
        std::string pattern = s.BraceArgument(Element(el, 1));
        std::string replacement = s.BraceArgument(Element(el, 2));
        reader.AddReplace(pattern, replacement, NumberOf(s, el, 3));
        return true;
    }
    case Cmd("d"): reader.DeleteReplace(s.BraceArgument(Element(el, 1))); return true;
    case Cmd("i"): reader.ClearReplace(); return true;
    case Cmd("lk"): reader.SetReplaceEnabled(NumberOf(s, el, 1) != 0 ? 0 : 1); return true;
    case Cmd("?lk"):
        s.ClearResults();
        s.SetResultInt("ResultInt", 0, reader.ReplaceEnabled() == 1 ? 1 : 0);
        return true;
    case Cmd("et"): reader.SetTextLinePrefix(s.BraceArgument(Element(el, 1))); return true;
    case Cmd("nt"): reader.SetEmptyLinePrefix(s.BraceArgument(Element(el, 1))); return true;
    default: return false;
    }
}

}  // namespace

void RegisterInterpreterKinds(TZuvObjectKindTable& table) {
    auto update = [&table](uint8_t code, TObjectFactory create, TObjectCommandHandler handler) {
        const TZuvObjectKind* k = table.ByCode(code);
        TZuvObjectKind kind = k ? *k : TZuvObjectKind{};
        if (create) kind.create = create;
        kind.handler = handler;
        table.Register(kind);
    };
    update(15, nullptr, &ReplaceCommand);
    update(16, nullptr, &PathCommand);
    update(21, &CreateFileObject, &FileCommand);
    update(32, nullptr, &SystemKeyCommand);
}

}  // namespace zuv
