/*
 * Turns the tray mode and the polled minimised state into the view the window shows; each change
 * passes through Show, which corrects it for a desktop without a tray.
 */
#include "system/ZuvMainWindowTray.h"

namespace zuv {
namespace {

bool IconAlways(int32_t mode) { return mode == 1 || mode == 2; }

}  // namespace

void TTaskTray::Show(bool taskbarButton, bool icon) {
    view_.icon = icon && trayAvailable_;
    view_.taskbarButton = taskbarButton || !trayAvailable_;
}

void TTaskTray::SetMode(int32_t mode) {
    if (mode < 0 || mode > 3 || mode == mode_) return;
    mode_ = mode;
    Show(true, IconAlways(mode));
}

void TTaskTray::Minimised() {
    switch (mode_) {
    case 0: Show(view_.taskbarButton, false); break;
    case 1: Show(view_.taskbarButton, true); break;
    default: Show(false, true); break;  // modes 2 and 3
    }
}

void TTaskTray::Restored() { Show(true, IconAlways(mode_)); }

std::optional<bool> TTaskTray::Poll(uint32_t nowMs, bool minimised) {
    // The unsigned difference stays right when the millisecond counter wraps around; the first
    // poll has no earlier time and passes.
    if (lastPoll_ && nowMs - *lastPoll_ < kPollMs) return std::nullopt;
    lastPoll_ = nowMs;
    if (minimised == lastMinimised_) return std::nullopt;
    lastMinimised_ = minimised;
    if (minimised) Minimised();
    else Restored();
    return minimised;
}

}  // namespace zuv
