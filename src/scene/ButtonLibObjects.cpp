// The `btn` and `sbtn` kinds: the button objects and their commands.
#include "scene/ButtonLibObjects.h"

#include <algorithm>
#include <limits>

#include "scene/ImageLibCommands.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvScriptLib.h"

namespace zuv {

namespace {

std::unique_ptr<TImageLib> NewButton(IMessageWindowHost& host, IZuvSound& sound) {
    auto button = std::make_unique<TButtonLib>(&host, sound.StreamChannelCount(), sound.BufferChannelCount());
    ConnectImageSound(*button, &sound);
    return button;
}

// Adds in 64 bits and clamps, so 2147483647 + 5 stays 2147483647 instead of overflowing a signed
// int.
int32_t Offset(int32_t at, int32_t by) {
    return int32_t(std::clamp<int64_t>(int64_t(at) + by, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// \bc: a click made by the script at the button's position plus its selection offset.
void ScriptClick(TZuvCommand& c, TButtonLib& b) {
    b.Click(c.Target().Settings().InputLayerMask(), Offset(b.X(), b.navDx), Offset(b.Y(), b.navDy));
}
// Only the low byte of the argument counts: 256 unchecks, 257 checks.
void Check(TZuvCommand& c, TButtonLib& b) { b.SetChecked((c.Int(1) & 0xFF) != 0); }
void Lock(TZuvCommand& c, TButtonLib& b) { b.SetLocked((c.Int(1) & 0xFF) != 0); }
void QClick(TZuvCommand& c, TButtonLib& b) {
    // The poll cuts the click counter to 1 rather than 0, so further polls before the next update
    // still see the click.
    const bool clicked = b.PollClick();
    c.ReturnInt(clicked ? 1 : 0);
}
void QChecked(TZuvCommand& c, TButtonLib& b) { c.ReturnInt(b.Checked() ? 1 : 0); }
void QLocked(TZuvCommand& c, TButtonLib& b) { c.ReturnInt(b.Locked() ? 1 : 0); }

constexpr auto kButtonCommands = MakeCommandTable<TButtonLib>({
    {"bc", &ScriptClick}, {"ck", &Check},    {"lk", &Lock},
    {"?bc", &QClick},     {"?ck", &QChecked}, {"?lk", &QLocked},
});

// The shared image commands first, then the message commands, then the button's own.
bool ButtonKindCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom& object) {
    // The cast is unchecked, so this may be registered only for kinds whose creator makes a
    // TZuvObjectDataButton or a class derived from it. A code the shared tables take never reaches
    // the button's own table; false means that none of the three knew it.
    TZuvCommand c(s, code, el);
    TButtonLib& button = static_cast<TZuvObjectDataButton&>(object).Button();
    if (RunImageLibCommand(c, button) || RunMessageLibCommand(c, button)) return true;
    const auto* entry = kButtonCommands.Find(code);
    if (!entry) return false;
    entry->run(c, button);
    return true;
}

// Kind and group are template arguments so that each instance is a plain function the kind table
// can hold, with nothing to capture.
template <class TObject, uint8_t Kind, uint8_t Group>
std::unique_ptr<TZuvObjectDataCustom> CreateButton(TZuvScript& s, const std::string& name) {
    return std::make_unique<TObject>(s, name, Kind, Group);
}

}  // namespace

// TMessageHostHolder must stay the first base: bases are built in declaration order, and NewButton
// dereferences its host while the image base is being constructed.
TZuvObjectDataButton::TZuvObjectDataButton(TZuvScript& script, const std::string& name, uint8_t kind, uint8_t group)
    : TMessageHostHolder(script), TZuvObjectDataImage(name, kind, group, NewButton(*host, script.Sound())) {}

// Each button was built with a pointer to its holder's host, so the hosts change places along with
// the contents. The cast comes first, so an object that is no button is refused before anything is
// swapped.
bool TZuvObjectDataButton::SwapContents(TZuvObjectDataCustom& other) {
    auto* o = dynamic_cast<TZuvObjectDataButton*>(&other);
    if (!o || !TZuvObjectDataImage::SwapContents(other)) return false;
    std::swap(host, o->host);
    return true;
}

// Indexes 0 to 3 are valid; any other reads as 0 instead of running past the array.
int32_t TZuvObjectDataButton::ButtonInt(int index) const {
    return index >= 0 && index < 4 ? Button().userInts[size_t(index)] : 0;
}

std::string TZuvObjectDataButton::ButtonStr(int index) const {
    return index >= 0 && index < 4 ? Button().userStrings[size_t(index)] : std::string();
}

// Both kinds share one command function, which works because the system button derives from the
// ordinary one; only the class made, the kind and the group differ.
void RegisterButtonObjectKinds(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kBtn, &ButtonKindCommand,
                      &CreateButton<TZuvObjectDataButton, TKindCode::kBtn, TObjectGroup::kButton>);
    table.SetCommands(TKindCode::kSbtn, &ButtonKindCommand,
                      &CreateButton<TZuvObjectDataSysButton, TKindCode::kSbtn, TObjectGroup::kSystemButton>);
}

}  // namespace zuv
