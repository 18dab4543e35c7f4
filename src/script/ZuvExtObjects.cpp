// The `ext` kind (a draw wait, with an optional action text) and the `tcp` kind, which takes every
// command and does nothing, so that games written for a network build still run.
#include "script/ZuvCommandKit.h"
#include "script/ZuvGeneralKinds.h"

namespace zuv {
namespace {

// Two frames: the command loop ends now and the screen is drawn before the next command.
void DrawWait(TZuvCommand& c, TZuvObjectDataCustom&) { c.Script().SetDrawWaitFrames(2); }
// Only the text: without a request code the frame loop does nothing with it.
void SetActionText(TZuvCommand& c, TZuvObjectDataCustom& o) {
    c.Script().RequestAction(c.Script().ActionRequest(), c.Text(1));
    DrawWait(c, o);
}

constexpr auto kExtCommands = MakeCommandTable({{"i", &DrawWait}, {"s", &SetActionText}});

bool AcceptAnything(TZuvScript&, int32_t, const TCommandElements&, TZuvObjectDataCustom&) { return true; }

}  // namespace

void RegisterExtObjectKinds(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kExt, &RunCommandTable<kExtCommands>);
    table.SetCommands(TKindCode::kTcp, &AcceptAnything);
}

}  // namespace zuv
