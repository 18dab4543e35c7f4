// The `list` kind: an ordered list of text lines that scripts fill, search, sort and join, and
// that the `cfg` and image kinds fill through IZuvLineListObject. Names and lines compare without
// regard to ASCII letter case.
#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uKeyValueText.h"
#include "foundation/uMisc.h"
#include "platform/Desktop.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvCommandThread.h"
#include "script/ZuvGeneralKinds.h"
#include "script/uZuvPath.h"

namespace zuv {
namespace {

// The command functions below edit `lines` directly, while other kinds go through AssignLines,
// which copies, and Lines, which hands out a reference to the live list.
class TZuvListObject final : public TZuvObjectDataCustom, public IZuvLineListObject {
public:
    explicit TZuvListObject(const std::string& name) : TZuvObjectDataCustom(name, TKindCode::kList, TObjectGroup::kNone) {}
    std::string StateText() override { return "Lines(" + std::to_string(lines.size()) + ")"; }
    // The line count, then each line behind its length.
    bool SaveState(TMemoryStream& s) override {
        TStreamWriter w(s);
        // The lines "ab" and "" are saved as the count 2, then 2 with the two bytes, then 0 alone.
        // LoadState reads the same order, so the two must change together.
        w.U32(static_cast<uint32_t>(lines.size()));
        for (const std::string& l : lines) {
            w.U32(static_cast<uint32_t>(l.size()));
            w.Bytes(l);
        }
        return true;
    }
    bool LoadState(TMemoryStream& s) override {
        try {
            TStreamReader r(s, "list");
            const uint32_t n = r.U32();
            r.Need(size_t(n) * 4);  // every line has its length: a damaged count cannot allocate
            // Lines gather in a local vector and replace the list once the last one is read, so
            // damaged data that throws halfway leaves the old lines in place.
            std::vector<std::string> read;
            read.reserve(n);
            for (uint32_t i = 0; i < n; ++i) read.push_back(r.Bytes(r.U32()));
            lines = std::move(read);
            return true;
        } catch (const EZuvError&) {
            return false;
        }
    }
    bool SwapContents(TZuvObjectDataCustom& other) override {
        // The cast gives null for an object of another class, and then neither side is changed.
        auto* o = dynamic_cast<TZuvListObject*>(&other);
        if (!o) return false;
        lines.swap(o->lines);
        return true;
    }
    void AssignLines(const std::vector<std::string>& l) override { lines = l; }
    const std::vector<std::string>& Lines() const override { return lines; }

    std::vector<std::string> lines;
};

std::unique_ptr<TZuvObjectDataCustom> CreateList(TZuvScript&, const std::string& name) {
    return std::make_unique<TZuvListObject>(name);
}

struct TMessages {
    std::string setOutOfRange = Cp932(u8"\\s:範囲外の行にアクセスしました：");
    std::string getOutOfRange = Cp932(u8"\\?s:範囲外の行にアクセスしました：");
    std::string nameOutOfRange = Cp932(u8"\\?n:範囲外の行にアクセスしました：");
    std::string loadFailed = Cp932(u8"\\l:ファイルの読み込みに失敗：");
    std::string noObject = Cp932(u8"\\asn:オブジェクトが存在しません：");
    std::string otherKind = Cp932(u8"\\asn:異なるオブジェクトはAssignできません：");
};
// Built on the first call and shared afterwards, so the conversion to code page 932 is done once.
const TMessages& Msg() {
    static const TMessages m;
    return m;
}

// The part before the first "=", empty for a line without one.
std::string_view NamePart(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}
// Just the first "=" divides a line: "a=b=c" has the name "a" and the value "b=c".
std::string_view ValuePart(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

// A line's integer: a 64-bit decimal (or "$" hexadecimal) number, its low 32 bits; 0 otherwise.
int32_t LineInteger(std::string_view line) {
    int64_t v = 0;
    if (!ParseIntegerText(line, INT64_MIN, INT64_MAX, v)) return 0;
    // Going through unsigned types keeps the low 32 bits without a range check: 4294967295 becomes
    // -1 and 4294967296 becomes 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The first match wins, and later lines with the same name are left unseen. As NamePart is empty
// for a line without "=", an empty name finds the first such line or one that starts with "=".
int FindName(const std::vector<std::string>& lines, std::string_view name) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (SameKey(NamePart(lines[i]), name)) return static_cast<int>(i);
    return -1;
}

bool InRange(const TZuvListObject& o, int32_t i) { return i >= 0 && static_cast<size_t>(i) < o.lines.size(); }

void Append(TZuvCommand& c, TZuvListObject& o) { o.lines.push_back(c.Text(1)); }
// A line number out of range (i = count appends) changes nothing.
void Insert(TZuvCommand& c, TZuvListObject& o) {
    const int32_t i = c.Int(1);
    std::string text = c.Text(2);
    if (i < 0 || static_cast<size_t>(i) > o.lines.size()) return;
    o.lines.insert(o.lines.begin() + i, std::move(text));
}
// Unlike Insert, the line must exist already: with 3 lines, 0 to 2 can be replaced, and 3 is
// logged as an error.
void Replace(TZuvCommand& c, TZuvListObject& o) {
    const int32_t i = c.Int(1);
    std::string text = c.Text(2);
    if (!InRange(o, i)) return LogError(Msg().setOutOfRange + c.Raw(1));
    o.lines[static_cast<size_t>(i)] = std::move(text);
}
void DeleteLast(TZuvCommand&, TZuvListObject& o) {
    if (!o.lines.empty()) o.lines.pop_back();
}
// A line number out of range is ignored without a log entry, in contrast to Replace.
void DeleteAt(TZuvCommand& c, TZuvListObject& o) {
    const int32_t i = c.Int(1);
    if (InRange(o, i)) o.lines.erase(o.lines.begin() + i);
}
void Clear(TZuvCommand&, TZuvListObject& o) { o.lines.clear(); }
// A negative count empties the list.
void Resize(TZuvCommand& c, TZuvListObject& o) { o.lines.resize(static_cast<size_t>(std::max(c.Int(1), 0))); }
// Both numbers must be in range; otherwise nothing moves and nothing is logged.
void Swap(TZuvCommand& c, TZuvListObject& o) {
    const int32_t i = c.Int(1), j = c.Int(2);
    if (InRange(o, i) && InRange(o, j)) std::swap(o.lines[static_cast<size_t>(i)], o.lines[static_cast<size_t>(j)]);
}
void Sort(TZuvCommand&, TZuvListObject& o) {
    // A stable sort keeps lines that compare equal, such as "A" and "a", in the order they had.
    std::stable_sort(o.lines.begin(), o.lines.end(), [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
}
// An empty value removes the line, so this command never stores a bare "name=". Otherwise the
// first line of that name is rewritten in place, or a new one is appended. The name is written as
// given: setting `speed` to 2 turns "Speed=1" into "speed=2".
void SetValue(TZuvCommand& c, TZuvListObject& o) {
    const std::string name = c.Text(1), value = c.Text(2);
    const int at = FindName(o.lines, name);
    if (value.empty()) {
        if (at >= 0) o.lines.erase(o.lines.begin() + at);
    } else if (at >= 0) {
        o.lines[static_cast<size_t>(at)] = name + "=" + value;
    } else {
        o.lines.push_back(name + "=" + value);
    }
}
void AddSplit(TZuvCommand& c, TZuvListObject& o) {
    const std::string sep = c.Text(1), text = c.Text(2);
    // Both switches are on for exactly 1; another number counts as off. The pieces go after the
    // lines already there.
    const bool blanks = c.Int(3) == 1, comment = c.Int(4) == 1;
    for (std::string& item : SplitText(text, TSeparator::Of(sep), blanks, 0, comment)) o.lines.push_back(std::move(item));
}
void Load(TZuvCommand& c, TZuvListObject& o) {
    const std::string name = c.Text(1);
    const std::string found = CommandThread(c, TKindCode::kList).Path().FindFile(name, true, true);
    // A name that was not found is never opened, and both failures meet in the one test below. The
    // list is replaced, not extended, and keeps its old lines when loading fails.
    TMemoryStreamPtr data = found.empty() ? nullptr : OpenData(found);
    if (!data) return LogError(Msg().loadFailed + name);
    o.lines = SplitTextLines(data->Bytes());
}
// A refused name or a failed write goes to the error log as a plain line, not as a script error:
// scripts were promised that writing a list never stops them.
void SaveToFile(TZuvCommand& c, TZuvListObject& o) {
    const std::string name = c.Text(1);
    std::string bytes;
    // The last line gets its CR LF too, so an empty list writes no bytes at all.
    for (const std::string& l : o.lines) bytes += l + "\r\n";
    std::string why;
    if (!platform::WriteScriptDiskFile(name, bytes, &why)) LogLine("\\stf: " + platform::Utf8ToCp932(why));
}
void Assign(TZuvCommand& c, TZuvListObject& o) {
    const std::string name = c.ObjectName(1);
    TZuvObjectDataCustom* from = CommandThread(c, TKindCode::kList).Objects().Find(name);
    if (!from) return LogError(Msg().noObject + c.Raw(1));
    // The null test above has to come first, because the kind is read from the object here. The
    // kind is compared before the cast, and either one failing ends in the same message.
    auto* list = from->Kind() == TKindCode::kList ? dynamic_cast<TZuvListObject*>(from) : nullptr;
    if (!list) return LogError(Msg().otherKind + c.Raw(1));
    // The lines are copied, so later changes to one list do not show in the other. Assigning a
    // list to itself has nothing to copy.
    if (list != &o) o.lines = list->lines;
}
void Count(TZuvCommand& c, TZuvListObject& o) { c.ReturnInt(static_cast<int32_t>(o.lines.size())); }
void Line(TZuvCommand& c, TZuvListObject& o) {
    const int32_t i = c.Int(1);
    if (!InRange(o, i)) return LogError(Msg().getOutOfRange + c.Raw(1));
    const std::string& line = o.lines[static_cast<size_t>(i)];
    c.ReturnText(line);
    // The line is returned both as text and as a number: "42" gives 42, and a line that is no
    // integer gives 0. For a line out of range neither result is set here.
    c.Set(ResultInt, 0, LineInteger(line));
}
void Name(TZuvCommand& c, TZuvListObject& o) {
    const int32_t i = c.Int(1);
    if (!InRange(o, i)) return LogError(Msg().nameOutOfRange + c.Raw(1));
    // A line without "=" is no error and returns an empty name.
    c.ReturnText(std::string(NamePart(o.lines[static_cast<size_t>(i)])));
}
// A name that is not found returns empty text and 0 without logging, the same answer as for a line
// "name=" with nothing behind it. With "$" as the hexadecimal sign, "size=$10" returns the text
// "$10" and the number 16.
void Value(TZuvCommand& c, TZuvListObject& o) {
    const int at = FindName(o.lines, c.Text(1));
    const std::string value = at >= 0 ? std::string(ValuePart(o.lines[static_cast<size_t>(at)])) : std::string();
    c.ReturnText(value);
    c.Set(ResultInt, 0, LineInteger(value));
}
// Compares whole lines, where IndexOfName looks at names: in the list "a=1", "b" the text "B" is
// found at 1, but "a" gives -1. The loop ends at the first match.
void IndexOf(TZuvCommand& c, TZuvListObject& o) {
    const std::string text = c.Text(1);
    int32_t at = -1;
    for (size_t i = 0; i < o.lines.size() && at < 0; ++i)
        if (SameKey(o.lines[i], text)) at = static_cast<int32_t>(i);
    c.ReturnInt(at);
}
void IndexOfName(TZuvCommand& c, TZuvListObject& o) { c.ReturnInt(FindName(o.lines, c.Text(1))); }
// Empty lines at the start leave no separator behind them.
void Join(TZuvCommand& c, TZuvListObject& o) {
    const std::string sep = c.Text(1);
    std::string out;
    for (const std::string& l : o.lines) {
        // The test is on the text so far, not on the line's position: "", "a", "", "b" joined with
        // "," give "a,,b", so an empty line in the middle still counts.
        if (!out.empty()) out += sep;
        out += l;
    }
    c.ReturnText(out);
}

// Ties each command code to its function. These take a TZuvListObject, so the table belongs with
// objects made by CreateList, and both are registered together below.
constexpr auto kCommands = MakeCommandTable<TZuvListObject>({
    {"a", &Append},       {"aa", &Insert},   {"s", &Replace},     {"d", &DeleteLast},  {"dd", &DeleteAt},
    {"i", &Clear},        {"c", &Resize},    {"sw", &Swap},       {"sort", &Sort},     {"v", &SetValue},
    {"ad", &AddSplit},    {"l", &Load},      {"stf", &SaveToFile}, {"asn", &Assign},   {"?c", &Count},
    {"?s", &Line},        {"?n", &Name},     {"?v", &Value},      {"idx", &IndexOf},   {"idxn", &IndexOfName},
    {"txt", &Join},
});

}  // namespace

void RegisterListObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kList, &RunCommandTable<kCommands>, &CreateList);
}

}  // namespace zuv
