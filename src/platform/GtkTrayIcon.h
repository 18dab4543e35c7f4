// The notification-area icon on an X11 desktop, over GTK 3's status icon: the game's window icon
// with the title as tip; a click on it, or its menu's one item, restores the game's window. The
// taskbar button is hidden and shown through the window manager's skip-taskbar state (SDL cannot
// change it once the window exists).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TrayIcon.h"

namespace zuv::platform {

// Whether the desktop offers a notification area now: on X11, something owns the screen's
// "_NET_SYSTEM_TRAY_S<screen>" selection. False without an X display (Wayland without X, Xvfb).
bool DesktopHasTray();

class TGtkTrayIcon : public ITrayIcon {
public:
    // Null where the desktop has no notification area or GTK cannot start on its X display.
    static std::unique_ptr<TGtkTrayIcon> Create();
    ~TGtkTrayIcon() override;
    TGtkTrayIcon(const TGtkTrayIcon&) = delete;
    TGtkTrayIcon& operator=(const TGtkTrayIcon&) = delete;

    // The game's X11 window: its icon is the tray icon's picture, it is restored from the icon and
    // its taskbar button is the one hidden. 0 until the window exists.
    void SetWindow(uint64_t windowId);
    void Show(bool icon, bool taskbarButton) override;
    void SetTip(const std::string& utf8) override;
    // The tip as the icon carries it (at most 63 characters).
    std::string Tip() const;
    // Brings the game's window back from the taskbar or the icon, with its taskbar button.
    void RestoreWindow();
    // Runs GTK's pending events (the icon's clicks, its menu, a new notification area announcing
    // itself); called from the idle loop.
    void Pump();

private:
    struct Impl;
    explicit TGtkTrayIcon(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zuv::platform
