// System buttons: the words of their first user string, the pass that makes their locked and
// checked flags follow the thread's locks and modes, and the action a click on one requests.
#include <string_view>

#include "foundation/uLowerCase.h"
#include "scene/ButtonLibObjects.h"
#include "script/ZuvEngineSettings.h"
#include "script/ZuvObjectKinds.h"
#include "script/ZuvScriptLib.h"

namespace zuv {

namespace {

// How the pass sets a word's flags.
enum class TFollow : uint8_t {
    Nothing,     // left as the script set them
    Custom,      // the custom lock and mark masks against the first and second user integers
    LockBit,     // locked while the word's lock bit is set, never checked
    SelectLoad,  // locked while the select-load test fails, never checked
    Mode,        // locked while the mode's test fails; checked while the thread is in the mode
};

struct TWord {
    std::string_view word;
    TActionRequest request;
    TFollow follow;
    TLockBit bit;    // for LockBit
    TSkipMode mode;  // for Mode
};

using R = TActionRequest;
using F = TFollow;
using B = TLockBit;
using M = TSkipMode;
constexpr TWord kWords[] = {
    {"custom", R::Custom, F::Custom, B::Screen, M::Normal},
    {"screen", R::Screen, F::LockBit, B::Screen, M::Normal},
    {"log", R::Backlog, F::LockBit, B::Log, M::Normal},
    {"config", R::Config, F::LockBit, B::Config, M::Normal},
    {"configvolume", R::ConfigVolume, F::Nothing, B::Screen, M::Normal},
    {"configvoice", R::ConfigVoice, F::Nothing, B::Screen, M::Normal},
    {"menu", R::Menu, F::LockBit, B::Menu, M::Normal},
    {"save", R::Save, F::LockBit, B::Save, M::Normal},
    {"load", R::Load, F::LockBit, B::Load, M::Normal},
    {"reset", R::Reset, F::LockBit, B::Reset, M::Normal},
    {"exit", R::Exit, F::LockBit, B::Reset, M::Normal},
    {"minimize", R::Minimize, F::LockBit, B::Minimize, M::Normal},
    {"quicksave", R::QuickSave, F::LockBit, B::Save, M::Normal},
    {"quickload", R::QuickLoad, F::LockBit, B::Load, M::Normal},
    {"selectload", R::SelectLoad, F::SelectLoad, B::Load, M::Normal},
    {"scenereturn", R::SceneReturn, F::Nothing, B::Screen, M::Normal},
    {"view", R::View, F::Mode, B::View, M::View},
    {"auto", R::Auto, F::Mode, B::Auto, M::Auto},
    {"skip", R::Skip, F::Mode, B::Skip, M::Skip},
    {"logskip", R::ReadSkip, F::Mode, B::Skip, M::ReadSkip},
};

const TWord* FindWord(const std::string& userString) {
    const std::string word = LowerCaseName(userString);
    for (const TWord& w : kWords)
        if (w.word == word) return &w;
    return nullptr;
}

bool ModeAvailable(TSkipMode mode, TZuvScript& t, IZuvSystemFunctionTests& tests) {
    switch (mode) {
    case M::View: return tests.ViewAvailable(t);
    case M::Auto: return tests.AutoAvailable(t);
    case M::Skip: return tests.SkipAvailable(t);
    case M::ReadSkip: return tests.ReadSkipAvailable(t);
    default: return false;
    }
}

// The pressed look shows for a moment before the action takes over the frame.
constexpr int32_t kPressMs = 10;

}  // namespace

void TZuvObjectDataSysButton::FollowSettings(TZuvScript& t, IZuvSystemFunctionTests& tests) {
    TButtonLib& b = Button();
    const TWord* w = FindWord(b.userStrings[0]);
    if (!w || w->follow == F::Nothing) return;
    const TZuvEngineSettings& s = t.Settings();
    bool locked = false, checked = false;
    switch (w->follow) {
    case F::Custom:
        locked = (s.CustomLockMask() & b.userInts[0]) != 0;
        checked = !locked && (s.Int(TZuvEngineSettings::kCustomMarkMask) & b.userInts[1]) != 0;
        break;
    case F::LockBit: locked = s.Locked(w->bit); break;
    case F::SelectLoad: locked = s.Locked(B::Load) || !tests.SelectLoadAvailable(t); break;
    case F::Mode:
        locked = !ModeAvailable(w->mode, t, tests);
        checked = !locked && s.SkipMode() == w->mode;
        break;
    case F::Nothing: break;
    }
    b.SetLocked(locked);
    b.SetChecked(checked);
}

bool TZuvObjectDataSysButton::SystemButtonClick(TZuvScript& t) {
    TButtonLib& b = Button();
    const TWord* w = FindWord(b.userStrings[0]);
    if (!w) return false;
    t.Objects().Update(kPressMs, t.Settings().InputLayerMask(), GroupBit(TObjectGroup::kSystemButton));
    if (t.sleep) t.sleep(kPressMs);
    const std::string text = b.userStrings[1];
    if (w->follow == F::Mode && t.Config().playModeAutoCancel) {
        if (b.Checked()) {
            t.EndSkipMode();
            b.SetChecked(false);
        } else {
            t.RequestAction(w->request, text);
            b.SetChecked(true);
        }
        return true;
    }
    if (w->request == R::SelectLoad) t.SelectSaveExists(true);
    t.RequestAction(w->request, text);
    return true;
}

void RunSystemButtonPass(TZuvScript& t, IZuvSystemFunctionTests& tests) {
    TZuvObjectManager& objects = t.Objects();
    for (size_t i = 0; i < objects.Count(); ++i) {
        TZuvObjectDataCustom* o = objects.At(i);
        if (!o || o->Kind() != TKindCode::kSbtn) continue;
        auto* button = dynamic_cast<TZuvObjectDataSysButton*>(o);
        if (button && !button->Button().userStrings[0].empty()) button->FollowSettings(t, tests);
    }
}

}  // namespace zuv
