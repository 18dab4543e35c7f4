// The main window of a running game, without the toolkit: the idle step that runs the start-up
// sequence once and then one engine frame at a time, the close request (the game's close label
// or the exit question), the minimise handling with its labels and the tray, and the orderly
// shutdown. The platform side pumps the window's events into it and calls Idle until it answers
// Close; the headless run drives the same object.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/TrayIcon.h"
#include "system/ZuvMainWindowTray.h"
#include "system/ZuvStartup.h"

namespace zuv {

class TZuvSystem;

class TZuvMainWindow {
public:
    enum class TIdle : uint8_t { Continue, Close };

    // `trayAvailable`: the desktop has a notification area for the tray icon.
    TZuvMainWindow(TZuvSystem& system, TStartupChoices choices = {}, bool trayAvailable = false);
    // Shuts down unless that was done.
    ~TZuvMainWindow();
    TZuvMainWindow(const TZuvMainWindow&) = delete;
    TZuvMainWindow& operator=(const TZuvMainWindow&) = delete;

    // The start-up sequence (the first Idle runs it unless it ran); false after a failure, whose
    // notice has been shown (Startup() tells which). The window is to close then.
    bool Start();
    bool Started() const { return started_; }
    const TStartupOutcome& Startup() const { return startup_; }

    // One idle step: the tray mode from the settings, then the start-up or one engine frame.
    // Close when the window is to close: the game left, the close was allowed, the start-up
    // failed or a pack entry failed its checksum.
    TIdle Idle();

    // The user asks the window to close. True when it may: otherwise the game's close label runs
    // in the system thread, or the exit question was answered with cancel or reset.
    bool CloseRequested();
    // The window's events: a close request as above, the session's quit closes without asking,
    // an exposed window shows its picture again.
    void HandleWindowEvents(const std::vector<platform::TWindowEvent>& events);
    // The tray timer: the application's minimised state now.
    void PollMinimised(uint32_t nowMs, bool minimised);
    bool Minimised() const { return minimised_; }
    const TTaskTray& Tray() const { return tray_; }
    // The desktop's icon that shows what the tray decides (none: nothing is shown); it is kept
    // in step from now on, its tip being the application's title.
    void SetTrayIcon(platform::ITrayIcon* icon);
    bool Closing() const { return closing_; }

    // Saves the user settings, removes the backup save and stops the game (once).
    void Shutdown();

private:
    void MinimisedChanged(bool minimised);
    void UpdateTrayIcon();

    TZuvSystem& system_;
    TStartupChoices choices_;
    TStartupOutcome startup_;
    TTaskTray tray_;
    platform::ITrayIcon* trayIcon_ = nullptr;
    std::optional<TTrayView> iconView_;
    std::string iconTip_;
    bool started_ = false;
    bool startTried_ = false;
    bool busy_ = false;
    bool closing_ = false;
    bool minimised_ = false;
    bool shutDown_ = false;
};

}  // namespace zuv
