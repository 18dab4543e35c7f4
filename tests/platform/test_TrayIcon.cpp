// The notification-area icon on a private X server: without an owner of the tray selection the
// desktop has no tray; with this test holding the selection (as a notification area does), the
// icon asks to be docked only once it is shown, its taskbar button goes only while it is really
// docked and comes back when it is restored, the area goes or the icon ends, a restore maps and
// activates the game's window, and a restarted notification area gets the icon again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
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

// A stand-in window manager (it sees the requests sent to the root window) and notification
// area (its own connection, so that it can end as a panel does, the icon's window surviving in
// its save-set).
class TFakeDesktop {
public:
    explicit TFakeDesktop(const std::string& displayName) : name_(displayName), dpy_(XOpenDisplay(displayName.c_str())) {
        if (!dpy_) return;
        root_ = DefaultRootWindow(dpy_);
        XSelectInput(dpy_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    ~TFakeDesktop() {
        if (area_) XCloseDisplay(area_);
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool Open() const { return dpy_ != nullptr; }
    Atom AtomOf(const char* name) const { return XInternAtom(dpy_, name, False); }

    // A notification area takes the screen's selection and announces itself; its window.
    Window StartArea() {
        if (area_) XCloseDisplay(area_);
        area_ = XOpenDisplay(name_.c_str());
        manager_ = XCreateSimpleWindow(area_, DefaultRootWindow(area_), 0, 0, 1, 1, 0, 0, 0);
        const Atom selection = AtomOf("_NET_SYSTEM_TRAY_S0");
        XSetSelectionOwner(area_, selection, manager_, CurrentTime);
        SendFromArea(root_, StructureNotifyMask, "MANAGER", {CurrentTime, long(selection), long(manager_)});
        return manager_;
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
        Window socket = XCreateSimpleWindow(area_, manager_, 0, 0, 24, 24, 0, 0, 0);
        XMapWindow(area_, socket);
        XAddToSaveSet(area_, plug);
        XReparentWindow(area_, plug, socket, 0, 0);
        XMapWindow(area_, plug);
        // Embedded notify, with the socket and protocol version 0.
        SendFromArea(plug, NoEventMask, "_XEMBED", {CurrentTime, 0, 0, long(socket), 0});
    }

    // A 32-bit client message from the notification area to `to`.
    void SendFromArea(Window to, long mask, const char* type, std::initializer_list<long> data) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = AtomOf(type);
        e.xclient.format = 32;
        int i = 0;
        for (long v : data) e.xclient.data.l[i++] = v;
        XSendEvent(area_, to, False, mask, &e);
        XSync(area_, False);
    }

    // The first event that `match` accepts within `ms`, while the icon runs its events.
    std::optional<XEvent> WaitFor(TGtkTrayIcon* icon, const std::function<bool(const XEvent&)>& match, int ms = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (icon) icon->Pump();
            for (Display* d : {dpy_, area_}) {
                while (d && XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    seen_.push_back(e);
                }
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
    std::string name_;
    Display* dpy_ = nullptr;
    Display* area_ = nullptr;
    Window root_ = 0;
    Window manager_ = 0;
    // What arrived and no wait has taken yet.
    std::vector<XEvent> seen_;
};

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TVirtualXServer::Available()) GTEST_SKIP() << "Xvfb is not installed: the tray icon needs an X server to talk to";
        // One server for the process: GTK stays bound to the display it first opened.
        static std::string error;
        static const std::unique_ptr<TVirtualXServer> server = [] {
            auto s = TVirtualXServer::Start(320, 240, error);
            if (s) s->MakeDefault();  // GTK opens the display that DISPLAY names
            return s;
        }();
        ASSERT_NE(server, nullptr) << error;
        server_ = server.get();
    }
    TVirtualXServer* server_ = nullptr;
};

// Runs first (gtest keeps the file's order): the tray selection is not owned.
TEST_F(TrayIconTest, WithoutAnOwnerOfTheTraySelectionTheDesktopHasNoTray) {
    EXPECT_FALSE(DesktopHasTray());
    EXPECT_EQ(TGtkTrayIcon::Create(), nullptr);
}

TEST_F(TrayIconTest, TheIconDocksWhenShownAndTheTaskbarButtonGoesOnlyWhileItIsDocked) {
    TFakeDesktop desktop(server_->Name());
    ASSERT_TRUE(desktop.Open());
    desktop.StartArea();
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

    // Hidden again; the notification area restarts: the button is back while no area holds the
    // icon, the new area gets the icon, and the button goes again once it is docked there.
    icon->Show(true, false);
    ASSERT_TRUE(desktop.WaitForSkipTaskbar(icon.get(), game, true));
    const Window area = desktop.StartArea();
    EXPECT_TRUE(desktop.WaitForSkipTaskbar(icon.get(), game, false)) << "the icon lost its area with the button hidden";
    const std::optional<XEvent> again = desktop.WaitForDock(*icon);
    ASSERT_TRUE(again) << "the icon did not dock in the new notification area";
    EXPECT_EQ(again->xclient.window, area);
    desktop.Embed(Window(again->xclient.data.l[2]));
    ASSERT_TRUE(desktop.WaitForSkipTaskbar(icon.get(), game, true));

    // The icon ends: the game keeps its taskbar button.
    icon.reset();
    EXPECT_TRUE(desktop.WaitForSkipTaskbar(nullptr, game, false)) << "the icon ended with the taskbar button hidden";
}

}  // namespace
}  // namespace zuv::platform
