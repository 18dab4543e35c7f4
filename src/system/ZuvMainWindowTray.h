// The notification-area icon of the main window and the game's taskbar button, as a state
// machine over the tray mode (the user setting TaskTrayMode) and the window's minimised state.
// The desktop side only shows what View() says; where the desktop has no notification area no
// icon is shown, and the taskbar button is then never hidden: a minimised game must stay
// reachable.
#pragma once
#include <cstdint>
#include <optional>

namespace zuv {

struct TTrayView {
    bool taskbarButton = true;
    bool icon = false;
    bool operator==(const TTrayView&) const = default;
};

class TTaskTray {
public:
    // How often the minimised state is looked at.
    static constexpr uint32_t kPollMs = 500;

    explicit TTaskTray(bool trayAvailable) : trayAvailable_(trayAvailable) {}

    // Modes 0 (no icon), 1 (icon always), 2 (icon always, no taskbar button while minimised),
    // 3 (icon and no taskbar button only while minimised). Other values and the current mode
    // change nothing.
    void SetMode(int32_t mode);
    int32_t Mode() const { return mode_; }
    void Minimised();
    void Restored();
    TTrayView View() const { return view_; }

    // The timer's look at the application's minimised state at `nowMs`: at most every kPollMs,
    // and when the state differs from the last one seen (at first the application counts as
    // minimised), the tray follows it and the new state is returned for the window.
    std::optional<bool> Poll(uint32_t nowMs, bool minimised);

private:
    void Show(bool taskbarButton, bool icon);

    bool trayAvailable_;
    int32_t mode_ = 0;
    TTrayView view_;
    bool lastMinimised_ = true;
    std::optional<uint32_t> lastPoll_;
};

}  // namespace zuv
