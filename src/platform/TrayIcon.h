// The game's icon in the desktop's notification area and its window's taskbar button, as the main
// window's tray wants them shown. The desktop implementation is GtkTrayIcon.h.
#pragma once
#include <string>

namespace zuv::platform {

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // Adds or removes the icon, and shows or hides the window's taskbar button.
    virtual void Show(bool icon, bool taskbarButton) = 0;
    // The icon's tip (UTF-8): the application's title.
    virtual void SetTip(const std::string& utf8) = 0;
};

}  // namespace zuv::platform
