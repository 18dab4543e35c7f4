// The message commands (`msg`, and after the image commands of buttons), and the `msg` kind.
#include <algorithm>
#include <cstdio>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscText.h"
#include "platform/TextCodec.h"
#include "scene/ImageLibCommands.h"
#include "scene/MessageLibObjects.h"
#include "script/ZuvCommandKit.h"
#include "script/uZuvPath.h"

namespace zuv {

namespace {

struct TMessages {
    std::string badValue = Cp932(u8"\\o：不正な値が入力されました：");
};
const TMessages& Msg() {
    static const TMessages m;
    return m;
}

// At most 127 bytes, never ending inside a character.
std::string Short(const std::string& text) { return std::string(CutAtCharacter(text, 127)); }

// Both numbers are passed on every call, and a format with one conversion ignores the second. The
// longest result here, "[p,%d,%d]" with two eleven-character numbers, takes 27 characters, so 48
// bytes hold it without a cut.
std::string Format(const char* format, int32_t a, int32_t b = 0) {
    char text[48];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// ---- appending -------------------------------------------------------------------------------

// As written; a text in braces keeps its commas.
void Text(TZuvCommand& c, TMessageLib& m) {
    const std::string& raw = c.Raw(1);
    m.AddText(!raw.empty() && raw[0] == '{' ? c.Brace(1) : raw);
}
void Out(TZuvCommand& c, TMessageLib& m) {
    const auto v = c.ValueOfKinds(1, {TValueKind::Integer, TValueKind::Text}, Msg().badValue);
    // A number is typed as its decimal digits, while a text goes in as it stands, so tags inside
    // it run. Without a value of either kind nothing is added.
    if (v) m.AddText(v->kind == TValueKind::Integer ? std::to_string(v->number) : v->text);
}
// Written into the text as a tag rather than done at once, so it takes effect when typing reaches
// it, behind text that is still pending. The commands below that add tags work alike.
void NewLine(TZuvCommand& c, TMessageLib& m) { m.AddText(Format("[n,%d]", c.Int(1))); }
void Wait(TZuvCommand& c, TMessageLib& m) { m.AddStateTag(TMessageLib::TStateTag::kW, c.Int(1)); }
void Position(TZuvCommand& c, TMessageLib& m) { m.AddText(Format("[p,%d,%d]", c.Int(1), c.Int(2))); }
// %x prints a negative number as its 32-bit pattern: -1 becomes "[c,$ffffffff]".
void Colour(TZuvCommand& c, TMessageLib& m) { m.AddText(Format("[c,$%x]", c.Int(1))); }
void RubyColour(TZuvCommand& c, TMessageLib& m) { m.AddText(Format("[rc,$%x]", c.Int(1))); }
void Centred(TZuvCommand& c, TMessageLib& m) { m.AddText("[pc," + c.Text(1) + "]"); }
void RightAligned(TZuvCommand& c, TMessageLib& m) { m.AddText("[pr," + c.Text(1) + "]"); }
void Ruby(TZuvCommand& c, TMessageLib& m) {
    const std::string base = c.Text(1), ruby = c.Text(2);
    m.AddText("[rb," + base + "," + ruby + "]");
}

// ---- the page --------------------------------------------------------------------------------

void ClearPage(TZuvCommand&, TMessageLib& m) { m.Clear(); }
// A mask of -1 has all bits set, so it meets an input mask that has at least one bit.
void Click(TZuvCommand&, TMessageLib& m) { m.Advance(-1); }
void QState(TZuvCommand& c, TMessageLib& m) { c.ReturnInt(int32_t(m.State())); }
void Area(TZuvCommand& c, TMessageLib& m) {
    const int32_t l = c.Int(1), t = c.Int(2), r = c.Int(3), b = c.Int(4);
    if (!m.SetTextArea(l, t, r, b))
        LogError("\\ts: the text area " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                 std::to_string(b) + " is larger than a picture may be; the window keeps its area");
}
// Only the low byte counts: 256 gives horizontal writing, 257 vertical.
void Vertical(TZuvCommand& c, TMessageLib& m) { m.SetVertical((c.Int(1) & 0xFF) != 0); }
// Leaves the cursor where it is; the new indent counts from the next line start, page clear or
// hanging bracket.
void Indent(TZuvCommand& c, TMessageLib& m) { m.Layout().indent = c.Int(1); }
void QIndent(TZuvCommand& c, TMessageLib& m) { c.ReturnInt(m.Layout().indent); }
// Cut to 127 bytes because the saved record keeps this set in a field of that size; a longer one
// would lose its tail on saving.
void Brackets(TZuvCommand& c, TMessageLib& m) { m.Layout().hangingBrackets = Short(c.Text(1)); }
void QBrackets(TZuvCommand& c, TMessageLib& m) { c.ReturnText(m.Layout().hangingBrackets); }
void QCursor(TZuvCommand& c, TMessageLib& m) {
    c.ClearResults();
    c.Set(ResultInt, 0, m.Layout().x);
    c.Set(ResultInt, 1, m.Layout().y);
}

// The member pointer is a template argument, so each table entry gets its own plain function for
// its field. Only 1 switches a flag on; 2 or -1 switches it off.
template <bool TMessageLayout::*Flag>
void SetFlag(TZuvCommand& c, TMessageLib& m) {
    m.Layout().*Flag = c.Int(1) == 1;
}
template <bool TMessageLayout::*Flag>
void QFlag(TZuvCommand& c, TMessageLib& m) {
    c.ReturnInt(m.Layout().*Flag ? 1 : 0);
}
template <std::string TMessageLayout::*Set>
void SetText(TZuvCommand& c, TMessageLib& m) {
    m.Layout().*Set = c.Text(1);
}
template <std::string TMessageLayout::*Set>
void QText(TZuvCommand& c, TMessageLib& m) {
    c.ReturnText(m.Layout().*Set);
}
template <int32_t TMessageLayout::*Field>
void SetInt(TZuvCommand& c, TMessageLib& m) {
    m.Layout().*Field = c.Int(1);
}

// ---- voice and backlog -----------------------------------------------------------------------

void Actor(TZuvCommand& c, TMessageLib& m) { m.Layout().actor = Short(c.Text(1)); }
void Voice(TZuvCommand& c, TMessageLib& m) {
    const std::string name = c.Text(1);
    const bool play = !c.Given(2) || c.Int(2) == 1;
    const std::string found = c.Script().Path().FindFile(name, true, true);
    // The given name is used when the search finds no file, so the window still remembers which
    // voice it was told to play.
    m.PlayVoice(found.empty() ? name : found, play);
    if (c.Script().Config().loadTimeInvalidity) c.Script().FreezeTime();
}
void VoiceVolume(TZuvCommand& c, TMessageLib& m) { m.Layout().voiceVolume = std::clamp(c.Int(1), 0, 255); }
void Log(TZuvCommand&, TMessageLib& m) { m.LogMessage(); }
void QVisible(TZuvCommand& c, TMessageLib& m) { c.ReturnInt(m.HasVisibleBacklogText() ? 1 : 0); }
// Keeps its command known: without the entry the lookup would fail and the command would be
// reported as not handled.
void Nothing(TZuvCommand&, TMessageLib&) {}

using L = TMessageLayout;
constexpr auto kMessageCommands = MakeCommandTable<TMessageLib>({
    {"t", &Text},          {"o", &Out},          {"n", &NewLine},       {"w", &Wait},
    {"tp", &Position},     {"oc", &Colour},      {"orc", &RubyColour},  {"opc", &Centred},
    {"opr", &RightAligned}, {"orb", &Ruby},      {"cc", &ClearPage},    {"mc", &Click},
    {"?mc", &QState},      {"ts", &Area},        {"ls", &Vertical},     {"ns", &Indent},
    {"?ns", &QIndent},     {"nsw", &Brackets},   {"?nsw", &QBrackets},  {"?tp", &QCursor},
    {"as", &SetFlag<&L::autoScroll>},           {"?as", &QFlag<&L::autoScroll>},
    {"ap", &SetFlag<&L::autoPlay>},             {"?ap", &QFlag<&L::autoPlay>},
    {"kwb", &SetText<&L::lineStartForbidden>},  {"?kwb", &QText<&L::lineStartForbidden>},
    {"kwe", &SetText<&L::lineEndForbidden>},    {"?kwe", &QText<&L::lineEndForbidden>},
    {"kwd", &SetFlag<&L::kinsokuOff>},          {"?kwd", &QFlag<&L::kinsokuOff>},
    {"ac", &Actor},        {"wf", &Voice},       {"wv", &VoiceVolume},  {"sv", &SetInt<&L::voiceSilence>},
    {"sk", &SetInt<&L::voiceStart>},            {"agc", &SetInt<&L::voiceGain>},
    {"lg", &Log},          {"?gt", &QVisible},   {"bg", &Nothing},
});

bool MessageKindCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom& object) {
    TZuvCommand c(s, code, el);
    // The cast is unchecked and relies on this handler being registered for the kind whose objects
    // CreateMessageObject makes.
    auto& window = static_cast<TZuvObjectDataMessage&>(object);
    // The image commands are asked first, so a name in both sets runs as an image command. False
    // means that neither set knows it.
    return RunImageObjectCommand(c, window) || RunMessageLibCommand(c, window.Message());
}

std::unique_ptr<TMessageLib> MakeWindow(IMessageWindowHost& host, IZuvSound& sound) {
    auto window = std::make_unique<TMessageLib>(&host, sound.StreamChannelCount(), sound.BufferChannelCount());
    // Makes CharDelay fall back to the host's configured speed, not to the default delay, while
    // the text sets no speed of its own.
    window->Layout().useConfiguredSpeed = true;
    return window;
}

std::unique_ptr<TZuvObjectDataCustom> CreateMessageObject(TZuvScript& s, const std::string& name) {
    return std::make_unique<TZuvObjectDataMessage>(s, name, TKindCode::kMsg, TObjectGroup::kMessage, &MakeWindow);
}

}  // namespace

bool RunMessageLibCommand(TZuvCommand& command, TMessageLib& window) {
    const auto* entry = kMessageCommands.Find(command.Code());
    // False leaves the command to the caller; true means only that the command was known, not that
    // it changed something.
    if (!entry) return false;
    entry->run(command, window);
    return true;
}

void RegisterMessageObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kMsg, &MessageKindCommand, &CreateMessageObject);
}

}  // namespace zuv
