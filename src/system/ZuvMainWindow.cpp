/*
 * Drives a running game from the window's side. An Idle step runs the start-up once or advances
 * the engine by one frame, and the calls agree through a few flags: closing_ stays set once it is
 * set and makes Idle answer Close, while busy_ holds off a nested Idle. Window events and the
 * minimise poll feed these flags, the tray and the system. Shutdown saves the settings before it
 * stops the game, and does its work once whether it is called directly or by the destructor.
 */
#include "system/ZuvMainWindow.h"

#include "foundation/ErrorLogLib.h"
#include "platform/TextCodec.h"
#include "script/ZuvScriptLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvMessageDialogs.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

constexpr const char* kBackupSave = "BackUpSaveData.svd";

// A message that the table does not hold is no button text: the dialog's own caption stands.
std::optional<std::string> ButtonText(const char* key) {
    std::string text = MessageText(key);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

TZuvMainWindow::TZuvMainWindow(TZuvSystem& system, TStartupChoices choices, bool trayAvailable)
    : system_(system), choices_(std::move(choices)), tray_(trayAvailable) {
    // The minimise key action and request minimise this window.
    system_.SetMinimizeHook([&s = system_] {
        // The hook holds the system, not this window, and looks the display up at each call
        // because there may be none.
        if (s.Platform().display) s.Platform().display->Minimise();
    });
}

TZuvMainWindow::~TZuvMainWindow() { Shutdown(); }

bool TZuvMainWindow::Start() {
    // A second call repeats the first outcome, so a failed start-up is not tried again.
    if (startTried_) return started_;
    startTried_ = true;
    startup_ = RunStartup(system_, choices_);
    started_ = startup_.failure == TStartupFailure::None;
    if (!started_) closing_ = true;
    return started_;
}

TZuvMainWindow::TIdle TZuvMainWindow::Idle() {
    // A call made while another Idle or the exit question is still running answers Continue, even
    // if closing_ is already set.
    if (busy_) return TIdle::Continue;
    busy_ = true;
    if (system_.Started()) tray_.SetMode(SystemData().TaskTrayMode);
    UpdateTrayIcon();
    if (!closing_) {
        // The step that runs the start-up runs no frame; the first engine step comes with the next
        // Idle.
        if (!startTried_) Start();
        else if (system_.Step() == TSystemState::Leaving) closing_ = true;
        if (ChecksumFailed()) closing_ = true;
    }
    busy_ = false;
    return closing_ ? TIdle::Close : TIdle::Continue;
}

bool TZuvMainWindow::CloseRequested() {
    if (closing_ || !started_) return true;
    TZuvScript* game = system_.GameThread();
    if (!game) return true;
    const std::string& label = SystemData().FormCloseEventLabel;
    if (!label.empty()) {
        // The game decides what its close button does. (No video player exists yet whose
        // playing would refuse the request outright.)
        system_.RunInSystemThread(label);
        return false;
    }
    if (!system_.Platform().dialogs) return true;
    // Keeps Idle from advancing the game while the question is open.
    busy_ = true;
    const int answer = AskExit(*system_.Platform().dialogs, std::nullopt, MessageText("APPCLOSE_Text"),
                               ButtonText("APPCLOSE_Exit"), ButtonText("APPCLOSE_Reset"), ButtonText("APPCLOSE_Cancel"));
    busy_ = false;
    if (answer == 0) system_.ResetGame();
    // The click that ended the dialog must not reach the game.
    game->Input().Reset();
    return answer == 1;
}

void TZuvMainWindow::HandleWindowEvents(const std::vector<platform::TWindowEvent>& events) {
    for (const platform::TWindowEvent& e : events) {
        switch (e.kind) {
        case platform::TWindowEventKind::CloseRequested:
            if (CloseRequested()) closing_ = true;
            break;
        case platform::TWindowEventKind::Quit: closing_ = true; break;
        case platform::TWindowEventKind::Exposed:
            if (system_.DisplayPack()) system_.Platform().display->Present();
            break;
        case platform::TWindowEventKind::FocusGained: system_.SetWindowActive(true); break;
        case platform::TWindowEventKind::FocusLost: system_.SetWindowActive(false); break;
        default: break;
        }
    }
}

void TZuvMainWindow::PollMinimised(uint32_t nowMs, bool minimised) {
    // The condition tests whether there was a change; the value inside may itself be false, which
    // means restored.
    if (const std::optional<bool> changed = tray_.Poll(nowMs, minimised)) MinimisedChanged(*changed);
    UpdateTrayIcon();
}

void TZuvMainWindow::SetTrayIcon(platform::ITrayIcon* icon) {
    trayIcon_ = icon;
    // Forgetting what was last shown makes the update below send the view to the new icon even if
    // the tray's state has not changed.
    iconView_.reset();
    iconTip_.clear();
    UpdateTrayIcon();
}

void TZuvMainWindow::UpdateTrayIcon() {
    if (!trayIcon_) return;
    // The title may change while the game runs; the tip follows it before the icon shows.
    if (ApplicationTitle() != iconTip_) {
        iconTip_ = ApplicationTitle();
        trayIcon_->SetTip(platform::Cp932ToUtf8(iconTip_));
    }
    if (iconView_ == tray_.View()) return;
    iconView_ = tray_.View();
    trayIcon_->Show(iconView_->icon, iconView_->taskbarButton);
}

void TZuvMainWindow::MinimisedChanged(bool minimised) {
    // The tray's first poll reports a window that is not minimised as a change to false;
    // minimised_ starts false, so no label runs for it.
    if (minimised == minimised_ || !system_.GameThread()) return;
    minimised_ = minimised;
    const TSystemData& c = SystemData();
    if (c.MinimizeSystemStop == 1) system_.SetActive(!minimised);
    const std::string& label = minimised ? c.FormMinimizeEnableEventLabel : c.FormMinimizeDisableEventLabel;
    if (!label.empty()) system_.RunInSystemThread(label);
}

void TZuvMainWindow::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (system_.GameThread()) {
        // The saved value returns only if the setting still equals the command line's choice. With
        // choice true and saved 0, a FullScreen of 1 goes back to 0.
        TSystemData& c = SystemData();
        // A choice of the command line was for this run only.
        if (startup_.savedFullScreen && c.FullScreen == (choices_.fullScreen.value_or(false) ? 1 : 0))
            c.FullScreen = *startup_.savedFullScreen;
        SaveUserSettingsFile(c, kUserSettingsFile);
        DeleteSave(kBackupSave);
    }
    system_.StopGame();
    RemoveChecksumNotice();
}

}  // namespace zuv
