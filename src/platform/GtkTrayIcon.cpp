#include "platform/GtkTrayIcon.h"

// GTK 3's status icon is its only notification-area icon; it is marked deprecated in favour of
// desktop services that a plain X11 desktop does not offer.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <climits>
#include <vector>

namespace zuv::platform {

#ifdef GDK_WINDOWING_X11
namespace {

// The tip's limit of the notification areas the games were written for.
constexpr long kTipCharacters = 63;
// The menu's one item restores the game.
constexpr const char* kShowItem = "表示";
// The largest window-icon property read back (in 32-bit items).
constexpr long kMaxIconItems = 1L << 20;

std::string TraySelectionName(int screen) { return "_NET_SYSTEM_TRAY_S" + std::to_string(screen); }

Display* GtkXDisplay() {
    GdkDisplay* d = gdk_display_get_default();
    if (!d || !GDK_IS_X11_DISPLAY(d)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(d);
}

// A request to the window manager about `window`, sent to the root window as the desktop
// conventions ask.
void AskWindowManager(Display* dpy, Window window, const char* type, long l0, long l1, long l2) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// The largest picture of the window's icon property (which SDL sets from the game's icon), or null.
GdkPixbuf* WindowIcon(Display* dpy, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, kMaxIconItems, False, XA_CARDINAL,
                           &type, &format, &count, &after, &raw) != Success)
        return nullptr;
    if (!raw) return nullptr;
    // Format 32 items arrive as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(raw);
    unsigned long best = 0, bestArea = 0;
    bool found = false;
    for (unsigned long i = 0; format == 32 && i + 2 <= count;) {
        const unsigned long w = items[i], h = items[i + 1];
        if (w == 0 || h == 0 || w > 4096 || h > 4096 || w * h > count - i - 2) break;
        if (w * h > bestArea) {
            best = i;
            bestArea = w * h;
            found = true;
        }
        i += 2 + w * h;
    }
    GdkPixbuf* pixbuf = nullptr;
    if (found) {
        const int w = int(items[best]), h = int(items[best + 1]);
        pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar* px = gdk_pixbuf_get_pixels(pixbuf);
        const unsigned long* argb = items + best + 2;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned long v = argb[size_t(y) * size_t(w) + size_t(x)];
                guchar* p = px + y * stride + x * 4;
                p[0] = guchar(v >> 16);
                p[1] = guchar(v >> 8);
                p[2] = guchar(v);
                p[3] = guchar(v >> 24);
            }
        }
    }
    XFree(raw);
    return pixbuf;
}

}  // namespace

bool DesktopHasTray() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const Atom selection = XInternAtom(dpy, TraySelectionName(DefaultScreen(dpy)).c_str(), False);
    const bool owned = XGetSelectionOwner(dpy, selection) != None;
    XCloseDisplay(dpy);
    return owned;
}

struct TGtkTrayIcon::Impl {
    Display* dpy = nullptr;
    Window window = 0;
    GtkStatusIcon* icon = nullptr;
    GtkWidget* menu = nullptr;
    std::string tip;
    bool iconWanted = false;
    bool buttonWanted = true;
    bool buttonHidden = false;
    TGtkTrayIcon* owner = nullptr;

    void SetSkipTaskbar(bool skip) {
        if (!window || skip == buttonHidden) return;
        buttonHidden = skip;
        AskWindowManager(dpy, window, "_NET_WM_STATE", skip ? 1 : 0, long(XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False)), 0);
        XFlush(dpy);
    }

    // The taskbar button goes only while the icon really sits in a notification area: a
    // minimised game must stay reachable, also when the area refuses the icon or goes away.
    void ApplyTaskbarButton() {
        const bool embedded = icon && gtk_status_icon_get_visible(icon) && gtk_status_icon_is_embedded(icon);
        SetSkipTaskbar(!buttonWanted && iconWanted && embedded);
    }

    void CreateIcon() {
        // Made when first shown: a status icon is visible from its start, and hiding it at once
        // would dock it twice.
        icon = gtk_status_icon_new();
        gtk_status_icon_set_tooltip_text(icon, tip.c_str());
        gtk_status_icon_set_title(icon, tip.c_str());
        menu = gtk_menu_new();
        g_object_ref_sink(menu);
        GtkWidget* show = gtk_menu_item_new_with_label(kShowItem);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), show);
        gtk_widget_show(show);
        g_signal_connect_swapped(show, "activate", G_CALLBACK(+[](Impl* self) { self->owner->RestoreWindow(); }), this);
        g_signal_connect_swapped(icon, "activate", G_CALLBACK(+[](Impl* self) { self->owner->RestoreWindow(); }), this);
        g_signal_connect(icon, "popup-menu",
                         G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                             gtk_menu_popup_at_pointer(GTK_MENU(static_cast<Impl*>(data)->menu), nullptr);
                         }),
                         this);
    }

    void RefreshPicture() {
        GdkPixbuf* picture = window ? WindowIcon(dpy, window) : nullptr;
        if (picture) {
            gtk_status_icon_set_from_pixbuf(icon, picture);
            g_object_unref(picture);
        } else {
            gtk_status_icon_set_from_icon_name(icon, "application-x-executable");
        }
    }
};

TGtkTrayIcon::TGtkTrayIcon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

std::unique_ptr<TGtkTrayIcon> TGtkTrayIcon::Create() {
    if (!DesktopHasTray() || !gtk_init_check(nullptr, nullptr)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->dpy = GtkXDisplay();
    if (!impl->dpy) return nullptr;
    return std::unique_ptr<TGtkTrayIcon>(new TGtkTrayIcon(std::move(impl)));
}

TGtkTrayIcon::~TGtkTrayIcon() {
    Impl& m = *impl_;
    m.SetSkipTaskbar(false);
    if (m.icon) {
        gtk_status_icon_set_visible(m.icon, FALSE);
        g_object_unref(m.icon);
    }
    if (m.menu) {
        gtk_widget_destroy(m.menu);
        g_object_unref(m.menu);
    }
    gdk_display_flush(gdk_display_get_default());
}

void TGtkTrayIcon::SetWindow(uint64_t windowId) {
    Impl& m = *impl_;
    if (m.window == Window(windowId)) return;
    m.SetSkipTaskbar(false);
    m.window = Window(windowId);
    m.buttonHidden = false;
    m.ApplyTaskbarButton();
}

void TGtkTrayIcon::Show(bool icon, bool taskbarButton) {
    Impl& m = *impl_;
    m.buttonWanted = taskbarButton;
    if (icon != m.iconWanted) {
        m.iconWanted = icon;
        if (icon && !m.icon) m.CreateIcon();
        if (icon) m.RefreshPicture();
        if (m.icon) gtk_status_icon_set_visible(m.icon, icon);
        gdk_display_flush(gdk_display_get_default());
    }
    m.ApplyTaskbarButton();
}

void TGtkTrayIcon::SetTip(const std::string& utf8) {
    Impl& m = *impl_;
    gchar* valid = g_utf8_make_valid(utf8.c_str(), gssize(utf8.size()));
    gchar* cut = g_utf8_substring(valid, 0, std::min(g_utf8_strlen(valid, -1), kTipCharacters));
    m.tip = cut;
    g_free(cut);
    g_free(valid);
    if (m.icon) {
        gtk_status_icon_set_tooltip_text(m.icon, m.tip.c_str());
        gtk_status_icon_set_title(m.icon, m.tip.c_str());
    }
}

std::string TGtkTrayIcon::Tip() const {
    if (!impl_->icon) return impl_->tip;
    gchar* text = gtk_status_icon_get_tooltip_text(impl_->icon);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void TGtkTrayIcon::RestoreWindow() {
    Impl& m = *impl_;
    if (!m.window) return;
    m.buttonWanted = true;
    m.SetSkipTaskbar(false);
    // Mapping an iconified window brings it back; the activation asks the window manager to raise
    // and focus it.
    XMapRaised(m.dpy, m.window);
    AskWindowManager(m.dpy, m.window, "_NET_ACTIVE_WINDOW", 1, CurrentTime, 0);
    XFlush(m.dpy);
}

void TGtkTrayIcon::Pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    impl_->ApplyTaskbarButton();
}

#else  // GTK without X11: no notification area this engine can reach.

bool DesktopHasTray() { return false; }
struct TGtkTrayIcon::Impl {};
std::unique_ptr<TGtkTrayIcon> TGtkTrayIcon::Create() { return nullptr; }
TGtkTrayIcon::~TGtkTrayIcon() = default;
void TGtkTrayIcon::SetWindow(uint64_t) {}
void TGtkTrayIcon::Show(bool, bool) {}
void TGtkTrayIcon::SetTip(const std::string&) {}
std::string TGtkTrayIcon::Tip() const { return {}; }
void TGtkTrayIcon::RestoreWindow() {}
void TGtkTrayIcon::Pump() {

#endif

}  // namespace zuv::platform
