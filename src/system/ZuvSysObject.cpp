// The `sys` kind: the action requests scripts make to the engine, and the engine settings of a
// thread (lock and layer masks, skip mode, commands per frame, save texts, layout names, the
// scene-return label), with the few engine-wide values beside them (caption, title, auto-mode
// delay) and the thread queries (frame event, frame time, call positions). The frame loop
// answers the requests after the frame; this kind only raises them.
#include "foundation/ErrorLogLib.h"
#include "platform/Cp932Chars.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvCommandThread.h"
#include "script/ZuvEngineSettings.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvValueLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSystemObjects.h"

namespace zuv {

// Drops bracketed text, nested brackets included: "a[b[c]d]e" gives "ae". An opening bracket
// without its partner drops the rest of the text.
std::string RemoveBracketedParts(std::string_view text) {
    std::string out;
    int depth = 0;
    for (size_t i = 0; i < text.size();) {
        // Steps by whole characters, because the second byte of a code page 932 character can have
        // the value of '[' or ']'. Only one-byte characters are tested as brackets.
        const size_t n = CharLength(text, i);
        if (n == 1 && text[i] == '[') {
            ++depth;
        } else if (n == 1 && text[i] == ']') {
            --depth;
        } else if (depth == 0) {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

namespace {

using S = TZuvEngineSettings;
// Both the size of one save text's field and the distance between neighbouring ones, so the four
// texts start 0, 64, 128 and 192 bytes after kSaveText1.
constexpr size_t kSaveTextField = 64;
constexpr size_t kNameField = 128;
// The low 24 bits set, 0xFFFFFF: the value the two layer masks take when their command has no
// argument.
constexpr int32_t kAllLayers24 = 16777215;

TZuvScript& Thread(TZuvCommand& c) { return CommandThread(c, TKindCode::kSys); }
TZuvEngineSettings& Settings(TZuvCommand& c) { return Thread(c).Settings(); }

// ---- action requests ---------------------------------------------------------------------------

template <TActionRequest Code, bool WithLabel = true>
void Raise(TZuvCommand& c, TZuvObjectDataCustom&) {
    // With WithLabel false the argument is not read at all and the request carries an empty label,
    // as for "e" and "fm".
    const std::string label = WithLabel ? c.Label(1) : std::string();
    Thread(c).RequestAction(Code, label);
}
// The engine resets both threads and starts at the label of the file.
void ResetTo(TZuvCommand& c, TZuvObjectDataCustom&) {
    // Label and file travel in the request's single text, joined by a comma: "@@top" and
    // "StartUp.s" become "@@top,StartUp.s".
    const std::string label = c.Label(1), file = c.Text(2);
    Thread(c).RequestAction(TActionRequest::Go, label + "," + file);
}

// ---- settings block ----------------------------------------------------------------------------

template <size_t Offset, int32_t Empty>
void SetMask(TZuvCommand& c, TZuvObjectDataCustom&) {
    // Empty stands in for an argument that is not written, so the bare command has a meaning that
    // depends on the mask: `lk` sets all bits, `lkc` and `ckc` clear theirs, and `in` and `out`
    // select all 24 layers.
    const int32_t v = c.Int(1, Empty);
    Settings(c).SetInt(Offset, v);
}
template <size_t Offset>
void GetInt(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(Settings(c).Int(Offset)); }

template <size_t Offset>
void SetName(TZuvCommand& c, TZuvObjectDataCustom&) {
    // The scene-return text is a script label and is read as one; the layout names are plain text.
    // The offset is a template argument, so the choice is fixed for each table entry.
    const std::string text = Offset == S::kSceneReturnLabel ? c.Label(1) : c.Text(1);
    Settings(c).SetText(Offset, kNameField, text);
}

void SetSaveTexts(TZuvCommand& c, TZuvObjectDataCustom&) {
    std::string texts[4];
    // All four texts are read and stripped of their bracketed parts before the first one is
    // stored.
    for (int i = 0; i < 4; ++i) texts[i] = RemoveBracketedParts(c.Text(size_t(i) + 1));
    for (int i = 0; i < 4; ++i) Settings(c).SetText(S::kSaveText1 + size_t(i) * kSaveTextField, kSaveTextField, texts[i]);
}
void GetSaveTexts(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ClearResults();
    // Uses the same offsets as the setter, so result i is save text i + 1, without the brackets
    // removed when it was set.
    for (int i = 0; i < 4; ++i) c.Set(ResultStr, i, Settings(c).Text(S::kSaveText1 + size_t(i) * kSaveTextField, kSaveTextField));
}

void SetSkipMode(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t mode = c.Int(1);
    TZuvScript& t = Thread(c);
    // Returning to normal also clears the skip flag in the shared state, which modes 1 to 4 leave
    // as it is. Those modes are cast directly, so the numbers scripts write must stay equal to the
    // TSkipMode values. Any other number changes nothing.
    if (mode == 0) {
        t.SetSkipMode(TSkipMode::Normal);
        t.Shared().skipFlag = false;
    } else if (mode >= 1 && mode <= 4) {
        t.SetSkipMode(static_cast<TSkipMode>(mode));
    }
}
void GetSkipMode(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(static_cast<int32_t>(Thread(c).SkipMode())); }
void GetSkipFlag(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(Thread(c).Shared().skipFlag ? 1 : 0); }

void SetCommandsPerFrame(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t n = c.Int(1);
    // Zero and negative counts select 10000, so the limit handed on is at least 1.
    Settings(c).SetCommandsPerFrame(n < 1 ? 10000 : n);
}
// Kept in the shared state and not in the thread's settings block, unlike the masks and names
// above.
void SetAutoDelay(TZuvCommand& c, TZuvObjectDataCustom&) { Thread(c).Shared().autoModeDelay = c.Int(1); }
void GetAutoDelay(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(Thread(c).Shared().autoModeDelay); }

void GetName(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnText(Settings(c).Text(S::kSceneReturnLabel, kNameField)); }
// Stored as exactly 0 or 1, whatever non-zero number the script gives: 5 becomes 1.
void SetSceneSkip(TZuvCommand& c, TZuvObjectDataCustom&) { Settings(c).SetByte(S::kSceneSkip, c.Int(1) != 0 ? 1 : 0); }
void GetSceneSkip(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(Settings(c).Byte(S::kSceneSkip) != 0 ? 1 : 0); }

// ---- texts beside the block ----------------------------------------------------------------------

void SetVersion(TZuvCommand& c, TZuvObjectDataCustom&) { Thread(c).SetVersionText(c.Text(1)); }
void GetVersion(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnText(Thread(c).VersionText()); }
// Changes the caption in the engine-wide system data, so it does not belong to the calling thread.
void SetCaption(TZuvCommand& c, TZuvObjectDataCustom&) { SystemData().FormCaption = c.Text(1); }
void GetCaption(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnText(SystemData().FormCaption); }
void SetTitle(TZuvCommand& c, TZuvObjectDataCustom&) { SetApplicationTitle(c.Text(1)); }
void GetTitle(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnText(ApplicationTitle()); }

// ---- thread queries ----------------------------------------------------------------------------

// The one event a script may hook: "onframe" (any letter case).
bool FrameEvent(TZuvCommand& c, const std::string& event) {
    static const std::string kUnknownEvent = Cp932(u8"指定されたイベントはありません");
    // Works on a lower-case copy, so "OnFrame" matches too. Any other name is logged and gives
    // false, on which both callers leave the thread's label alone.
    std::string lower = event;
    LowerAsciiInPlace(lower);
    if (lower == "onframe") return true;
    LogError(kUnknownEvent);
    (void)c;
    return false;
}
void SetEvent(TZuvCommand& c, TZuvObjectDataCustom&) {
    // Both arguments are read before the event name is checked, so the label is read even when the
    // name turns out to be unknown.
    const std::string event = c.Text(1), label = c.Label(2);
    if (FrameEvent(c, event)) Thread(c).SetExtraFrameEventLabel(label);
}
void GetEvent(TZuvCommand& c, TZuvObjectDataCustom&) {
    if (FrameEvent(c, c.Text(1))) c.ReturnText(Thread(c).ExtraFrameEventLabel());
}
// The time is returned as decimal text, not as a number result.
void GetFrameTime(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnText(IntegerText(Thread(c).FrameTime())); }

// n = 0: where the thread reads now; 1 … R: where routine R - n was called from.
void GetPosition(TZuvCommand& c, TZuvObjectDataCustom&) {
    // Counts outward from the innermost routine: with three routines, 1 reads Routine(2) and 3
    // reads Routine(0).
    const int32_t n = c.Int(1);
    TZuvScript& t = Thread(c);
    const int routines = t.Thread().Count();
    // Cleared before the cases are told apart, so a number out of range, or a routine without
    // blocks, leaves empty results and not old ones.
    c.ClearResults();
    if (n == 0) {
        c.Set(ResultStr, 0, t.Reader().CurrentFile());
        c.Set(ResultStr, 1, t.Reader().CurrentLabel());
        c.Set(ResultInt, 0, t.Reader().LabelOffset());
    } else if (n >= 1 && n <= routines) {
        const TScriptRoutine* r = t.Thread().Routine(routines - n);
        // A routine's first block holds the file, label and offset reported here; the pointer is
        // null when the routine is missing or has no blocks.
        const TScriptBlock* base = r && r->Count() > 0 ? r->Block(0) : nullptr;
        if (!base) return;
        c.Set(ResultStr, 0, base->file);
        c.Set(ResultStr, 1, base->label);
        c.Set(ResultInt, 0, base->labelOffset);
    }
}

// Template arguments bind each entry to its request code or settings offset, so one function body
// serves many commands. A setter and its "?" query must name the same offset; "sr" and "sret" are
// two names for one setter.
constexpr auto kCommands = MakeCommandTable({
    {"c", &Raise<TActionRequest::Config>},
    {"e", &Raise<TActionRequest::Leave, false>},
    {"h", &Raise<TActionRequest::Backlog>},
    {"l", &Raise<TActionRequest::Load>},
    {"m", &Raise<TActionRequest::Menu>},
    {"s", &Raise<TActionRequest::Save>},
    {"ee", &Raise<TActionRequest::Exit>},
    {"rr", &Raise<TActionRequest::Reset>},
    {"ql", &Raise<TActionRequest::QuickLoad>},
    {"qs", &Raise<TActionRequest::QuickSave>},
    {"rsr", &Raise<TActionRequest::SceneReturn>},
    {"fm", &Raise<TActionRequest::Minimize, false>},
    {"r", &ResetTo},
    {"n", &SetSaveTexts},
    {"?n", &GetSaveTexts},
    {"p", &SetSkipMode},
    {"?p", &GetSkipMode},
    {"skp", &GetSkipFlag},
    {"lk", &SetMask<S::kLockMask, S::kAllBits>},
    {"?lk", &GetInt<S::kLockMask>},
    {"lkc", &SetMask<S::kCustomLockMask, 0>},
    {"?lkc", &GetInt<S::kCustomLockMask>},
    {"ckc", &SetMask<S::kCustomMarkMask, 0>},
    {"?ckc", &GetInt<S::kCustomMarkMask>},
    {"in", &SetMask<S::kInputLayerMask, kAllLayers24>},
    {"?in", &GetInt<S::kInputLayerMask>},
    {"out", &SetMask<S::kDrawLayerMask, kAllLayers24>},
    {"?out", &GetInt<S::kDrawLayerMask>},
    {"run", &SetCommandsPerFrame},
    {"?run", &GetInt<S::kCommandsPerFrame>},
    {"ap", &SetAutoDelay},
    {"?ap", &GetAutoDelay},
    {"sr", &SetName<S::kSceneReturnLabel>},
    {"sret", &SetName<S::kSceneReturnLabel>},
    {"?sr", &GetName},
    {"ss", &SetSceneSkip},
    {"?ss", &GetSceneSkip},
    {"hf", &SetName<S::kBacklogLayout>},
    {"lf", &SetName<S::kLoadLayout>},
    {"mf", &SetName<S::kMenuLayout>},
    {"sf", &SetName<S::kSaveLayout>},
    {"v", &SetVersion},
    {"?v", &GetVersion},
    {"fc", &SetCaption},
    {"?fc", &GetCaption},
    {"tc", &SetTitle},
    {"?tc", &GetTitle},
    {"eve", &SetEvent},
    {"?eve", &GetEvent},
    {"?mt", &GetFrameTime},
    {"?mrd", &GetPosition},
});

}  // namespace

// Supplies commands only; unlike the sound kinds, it passes no factory for the objects.
void RegisterSysObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kSys, &RunCommandTable<kCommands>);
}

}  // namespace zuv
