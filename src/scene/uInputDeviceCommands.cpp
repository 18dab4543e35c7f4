// The script commands of the `inp` object kind.
#include <string>
#include <vector>

#include "foundation/uLowerCase.h"
#include "scene/uInputDevice.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

namespace {

// The most codes one \kl reports, over all the kinds it was given.
constexpr size_t kMaxListedKeys = 16;

using TObject = TZuvObjectDataCustom;

// Whether any of the codes given holds.
void AnyKey(TZuvCommand& c, TObject&) {
    const std::vector<int32_t> codes = c.IntList();
    IZuvInput& input = c.Script().Input();
    // When no code holds, the results stay cleared; no 0 is written.
    c.ClearResults();
    for (int32_t code : codes)
        if (input.Query(code)) {
            // One match is enough, so the remaining codes are not queried.
            c.Set(ResultInt, 0, 1);
            break;
        }
}

void KeyList(TZuvCommand& c, TObject&) {
    const std::vector<int32_t> kinds = c.IntList();
    std::vector<int32_t> found;
    // The kinds are worked through in the order given, and codes past the sixteenth are dropped.
    // Nothing removes duplicates: a bare modifier that TInput falls back on for two kinds is
    // listed twice.
    for (int32_t kind : kinds)
        for (int32_t code : c.Script().Input().KeyList(kind))
            if (found.size() < kMaxListedKeys) found.push_back(code);
    c.ClearResults();
    for (size_t i = 0; i < found.size(); ++i) c.Set(ResultInt, int(i), found[i]);
}

void SendKey(TZuvCommand& c, TObject&) { c.Script().Input().SendKey(c.Int(1)); }

void PointerPosition(TZuvCommand& c, TObject&) {
    IZuvInput& input = c.Script().Input();
    c.ReturnInt(input.PointerX());
    c.Set(ResultInt, 1, input.PointerY());
}

// Reading does not use the turn up, so every script that asks between two polls gets the same
// value.
void Wheel(TZuvCommand& c, TObject&) { c.ReturnInt(c.Script().Input().FrameWheel()); }

void SetPointer(TZuvCommand& c, TObject&) {
    const int32_t x = c.Int(1), y = c.Int(2);
    // TInput only warps the system pointer here, so \mp still gives the old position until the
    // next poll.
    c.Script().Input().SetPointerPosition(x, y);
}

// Whether a click came within the last frames; taking it leaves one more frame of cool-down.
void RecentClick(TZuvCommand& c, TObject&) {
    TZuvScript& s = c.Script();
    c.ClearResults();
    if (s.ClickCoolDown() > 0) {
        c.Set(ResultInt, 0, 1);
        // A longer cool-down is cut short, say from 5 to 1. A second query before it runs out
        // still finds the click.
        s.SetClickCoolDown(1);  // runs out after the next frame
    }
}

// The first button of the thread, in creation order, that holds a click: the click is taken and
// the button reported with its user values.
void TakeButtonClick(TZuvCommand& c, TObject&) {
    TZuvObjectManager& objects = c.Script().Objects();
    c.ClearResults();
    for (size_t i = 0; i < objects.Count(); ++i) {
        TZuvObjectDataCustom* o = objects.At(i);
        // The kind is checked before the cast, and an empty slot or a button without the interface
        // gives null and is passed over.
        auto* button = o && o->Kind() == TKindCode::kBtn ? dynamic_cast<IZuvButtonObject*>(o) : nullptr;
        // TakeClick uses the click up, so it must be asked only of a button that can be reported.
        // The loop ends at the first success, which leaves the clicks of later buttons for later
        // commands.
        if (!button || !button->TakeClick()) continue;
        c.Set(ResultObj, 0, o->Name());
        // Integer and string results share the indexes 0 to 3, each pair belonging to one user
        // value slot.
        for (int k = 0; k < 4; ++k) {
            c.Set(ResultInt, k, button->ButtonInt(k));
            c.Set(ResultStr, k, button->ButtonStr(k));
        }
        return;
    }
}

// Keyboard selection of the addressed thread's objects, moving the pointer.
void Select(TZuvCommand& c, TObject&) {
    // The objects and the layer mask come from the addressed thread, but the pointer is that of
    // the running script's input.
    TZuvScript& t = c.Target();
    IZuvInput& input = c.Script().Input();
    const std::string word = LowerCaseName(c.Text(1));
    const int32_t mask = t.Settings().InputLayerMask();
    int nx = 0, ny = 0;
    bool found = false;
    struct TWay { const char* word; int dx, dy, step; };
    // A step of 0 marks a direction, with y growing downwards, so "up" is -1. Any other step is a
    // move in tab order, forwards or backwards by 1 or 100.
    static constexpr TWay kWays[] = {{"up", 0, -1, 0},       {"down", 0, 1, 0},       {"left", -1, 0, 0},
                                     {"right", 1, 0, 0},     {"tabnext", 0, 0, 1},    {"tabprev", 0, 0, -1},
                                     {"tab100next", 0, 0, 100}, {"tab100prev", 0, 0, -100}};
    for (const TWay& w : kWays) {
        if (word != w.word) continue;
        // Both searches start from the present pointer position and put the point to move to in nx
        // and ny.
        found = w.step == 0 ? t.Objects().SelectInDirection(w.dx, w.dy, input.PointerX(), input.PointerY(), mask, nx, ny)
                            : t.Objects().SelectByTab(w.step, input.PointerX(), input.PointerY(), mask, nx, ny);
        break;
    }
    // An unknown word or a search without a result leaves the pointer alone, so the zeros in nx
    // and ny are never used as a position.
    if (found) input.SetPointerPosition(nx, ny);
}

void SetSelectionWeights(TZuvCommand& c, TObject&) {
    // The weights belong to the addressed thread's settings, and \?bsv reads them back from the
    // same place in the same order.
    TZuvEngineSettings& settings = c.Target().Settings();
    const int32_t along = c.Int(1), across = c.Int(2);
    settings.SetInt(TZuvEngineSettings::kSelectWeightAlong, along);
    settings.SetInt(TZuvEngineSettings::kSelectWeightAcross, across);
}

void SelectionWeights(TZuvCommand& c, TObject&) {
    const TZuvEngineSettings& settings = c.Target().Settings();
    c.ReturnInt(settings.Int(TZuvEngineSettings::kSelectWeightAlong));
    c.Set(ResultInt, 1, settings.Int(TZuvEngineSettings::kSelectWeightAcross));
}

void CursorHideTime(TZuvCommand& c, TObject&) {
    const int32_t ms = c.Int(1);
    // This writes the setting only; the input object is not called from here.
    c.Target().Settings().SetInt(TZuvEngineSettings::kCursorHideTime, ms);
}

void CursorShown(TZuvCommand& c, TObject&) {
    const int32_t n = c.Int(1);
    // Only exactly 1 shows the cursor; 0, 2 or -1 all store 0.
    c.Target().Settings().SetByte(TZuvEngineSettings::kCursorShown, n == 1 ? 1 : 0);
}

// The table is a template argument of RunCommandTable below, so it has to remain a compile-time
// constant.
constexpr auto kCommands = MakeCommandTable({
    {"k", &AnyKey},         {"kl", &KeyList},
    {"sk", &SendKey},       {"mp", &PointerPosition},
    {"mw", &Wheel},         {"smp", &SetPointer},
    {"sc", &RecentClick},   {"gbc", &TakeButtonClick},
    {"bs", &Select},        {"bsv", &SetSelectionWeights},
    {"?bsv", &SelectionWeights}, {"mh", &CursorHideTime},
    {"ms", &CursorShown},
});

}  // namespace

void RegisterInputObjectKind(TZuvObjectKindTable& table) { table.SetCommands(TKindCode::kInp, &RunCommandTable<kCommands>); }

}  // namespace zuv
