// The notification-area icon on a private X server: without an owner of the tray selection the
// desktop has no tray; with this test holding the selection (as a notification area does), the
// icon asks to be docked only once it is shown, its taskbar button goes only while it is really
// docked and comes back when it is restored or the icon ends, and a restore maps and activates
// the game's window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/GtkTrayIcon.h"
#include "platform/VirtualXServer.h"

// Last: its macros (None, Bool, Status) would rewrite the headers above.
#include <X11/Xlib.h>

// GTK and its font stack keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libpango\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libX11.so\n";
}

namespace zuv::platform {
namespace {

constexpr long kRequestDock = 0;

// A stand-in notification area and window manager: owns the screen's tray selection when asked,
// and sees the requests sent to the root window.
class TFakeDesktop {
public:
    explicit TFakeDesktop(const std::string& displayName) : dpy_(XOpenDisplay(displayName.c_str())) {
        if (!dpy_) return;
        root_ = DefaultRootWindow(dpy_);
        manager_ = XCreateSimpleWindow(dpy_, root_, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    ~TFakeDesktop() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool Open() const { return dpy_ != nullptr; }
    Atom AtomOf(const char* name) const { return XInternAtom(dpy_, name, False); }

    void OwnTray() {
        XSetSelectionOwner(dpy_, AtomOf("_NET_SYSTEM_TRAY_S0"), manager_, CurrentTime);
        XSync(dpy_, False);
    }
    // A window of the game's kind: mapped, as a shown window is.
    Window NewWindow() {
        Window w = XCreateSimpleWindow(dpy_, root_, 0, 0, 64, 48, 0, 0, 0);
        XMapWindow(dpy_, w);
        XSync(dpy_, False);
        return w;
    }
    void Unmap(Window w) {
        XUnmapWindow(dpy_, w);
        XSync(dpy_, False);
    }
    // Takes the icon's window in, as a notification area does with a docked icon.
    void Embed(Window plug) {
        Window socket = XCreateSimpleWindow(dpy_, manager_, 0, 0, 24, 24, 0, 0, 0);
        XMapWindow(dpy_, socket);
        XReparentWindow(dpy_, plug, socket, 0, 0);
        XMapWindow(dpy_, plug);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = plug;
        e.xclient.message_type = AtomOf("_XEMBED");
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = 0;  // embedded notify
        e.xclient.data.l[3] = long(socket);
        e.xclient.data.l[4] = 0;  // protocol version
        XSendEvent(dpy_, plug, False, NoEventMask, &e);
        XSync(dpy_, False);
    }

    // The first event that `match` accepts within `ms`, while the icon runs its events.
    std::optional<XEvent> WaitFor(TGtkTrayIcon* icon, const std::function<bool(const XEvent&)>& match, int ms = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (icon) icon->Pump();
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                seen_.push_back(e);
            }
            for (auto it = seen_.begin(); it != seen_.end(); ++it) {
                if (!match(*it)) continue;
                const XEvent e = *it;
                seen_.erase(it);
                return e;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
    std::function<bool(const XEvent&)> Message(const char* type, Window about = 0) const {
        const Atom a = AtomOf(type);
        return [a, about](const XEvent& e) {
            return e.type == ClientMessage && e.xclient.message_type == a && (!about || e.xclient.window == about);
        };
    }
    std::optional<XEvent> WaitForDock(TGtkTrayIcon& icon, int ms = 3000) {
        auto dock = Message("_NET_SYSTEM_TRAY_OPCODE");
        return WaitFor(&icon, [dock](const XEvent& e) { return dock(e) && e.xclient.data.l[1] == kRequestDock; }, ms);
    }
    // The skip-taskbar request about `w` that adds (true) or removes (false) the state.
    std::optional<XEvent> WaitForSkipTaskbar(TGtkTrayIcon* icon, Window w, bool skip, int ms = 3000) {
        auto state = Message("_NET_WM_STATE", w);
        const long atom = long(AtomOf("_NET_WM_STATE_SKIP_TASKBAR"));
        return WaitFor(
            icon,
            [=](const XEvent& e) {
                return state(e) && e.xclient.data.l[0] == (skip ? 1 : 0) &&
                       (e.xclient.data.l[1] == atom || e.xclient.data.l[2] == atom);
            },
            ms);
    }

private:
    Display* dpy_ = nullptr;
    Window root_ = 0;
    Window manager_ = 0;
    // What arrived and no wait has taken yet.
    std::vector<XEvent> seen_;
};

class TrayIconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!TVirtualXServer::Available()) return;
        std::string error;
        server_ = TVirtualXServer::Start(320, 240, error).release();
        ASSERT_NE(server_, nullptr) << error;
        // GTK opens the display that DISPLAY names.
        server_->MakeDefault();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "Xvfb is not installed: the tray icon needs an X server to talk to";
    }
    static TVirtualXServer* server_;
};
TVirtualXServer* TrayIconTest::server_ = nullptr;

// Runs first (gtest keeps the file's order): the tray selection is not yet owned.
TEST_F(TrayIconTest, WithoutAnOwnerOfTheTraySelectionTheDesktopHasNoTray) {
    EXPECT_FALSE(DesktopHasTray());
    EXPECT_EQ(TGtkTrayIcon::Create(), nullptr);
}

TEST_F(TrayIconTest, TheIconDocksWhenShownAndTheTaskbarButtonGoesOnlyWhileItIsDocked) {
    TFakeDesktop desktop(server_->Name());
    ASSERT_TRUE(desktop.Open());
    desktop.OwnTray();
    ASSERT_TRUE(DesktopHasTray());
    std::unique_ptr<TGtkTrayIcon> icon = TGtkTrayIcon::Create();
    ASSERT_NE(icon, nullptr);
    const Window game = desktop.NewWindow();
    icon->SetWindow(game);

    // The tip keeps 63 characters of a longer title, whole characters of a multi-byte text.
    std::string title;
    for (int i = 0; i < 70; ++i) title += "あ";
    icon->SetTip(title);
    std::string kept;
    for (int i = 0; i < 63; ++i) kept += "あ";
    EXPECT_EQ(icon->Tip(), kept);
    icon->SetTip("Game");
    EXPECT_EQ(icon->Tip(), "Game");

    // Not shown: no dock request.
    icon->Show(false, true);
    EXPECT_FALSE(desktop.WaitForDock(*icon, 300));

    // Shown with the taskbar button hidden: the dock request comes, but the button stays until the
    // area has really taken the icon in.
    icon->Show(true, false);
    const std::optional<XEvent> dock = desktop.WaitForDock(*icon);
    ASSERT_TRUE(dock) << "no dock request reached the notification area";
    const Window plug = Window(dock->xclient.data.l[2]);
    ASSERT_NE(plug, 0u);
    EXPECT_FALSE(desktop.WaitForSkipTaskbar(icon.get(), game, true, 300));
    desktop.Embed(plug);
    EXPECT_TRUE(desktop.WaitForSkipTaskbar(icon.get(), game, true)) << "the docked icon left the taskbar button";

    // A restore from the icon: the button comes back, the iconified window is mapped and activated.
    desktop.Unmap(game);
    icon->RestoreWindow();
    EXPECT_TRUE(desktop.WaitForSkipTaskbar(nullptr, game, false));
    EXPECT_TRUE(desktop.WaitFor(nullptr, [game](const XEvent& e) { return e.type == MapRequest && e.xmaprequest.window == game; }));
    EXPECT_TRUE(desktop.WaitFor(nullptr, desktop.Message("_NET_ACTIVE_WINDOW", game)));

    // Hidden again, then the icon ends: the game keeps its taskbar button.
    icon->Show(true, false);
    ASSERT_TRUE(desktop.WaitForSkipTaskbar(icon.get(), game, true));
    icon.reset();
    EXPECT_TRUE(desktop.WaitForSkipTaskbar(nullptr, game, false)) << "the icon ended with the taskbar button hidden";
}

}  // namespace
}  // namespace zuv::platform
