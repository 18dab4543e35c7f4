// The GTK dialog host on a private X server: a dialog belongs to the game's window (transient for
// it), the game's window is repainted while it is open, hot keys and buttons give their results,
// and the text input comes back in code page 932 after a refused attempt.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/GtkDialogHost.h"
#include "platform/SdlDisplay.h"
#include "platform/TextCodec.h"
#include "platform/VirtualXServer.h"

// GTK, its font stack and SDL's session bus keep caches for the life of the process (nothing of
// this test's own code allocates through them).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libpango\nleak:libgtk-3.so\n";
}

namespace zuv::platform {
namespace {

// The visible dialog of the given kind, or null.
GtkWidget* OpenDialog(GType type) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_visible(w) && gtk_widget_get_mapped(w)) found = w;
    }
    g_list_free(all);
    return found;
}

// The window id that a GDK window names as the one it is transient for, or 0.
uint64_t TransientFor(GtkWidget* dialog) {
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(gtk_widget_get_window(dialog), gdk_atom_intern_static_string("WM_TRANSIENT_FOR"), GDK_NONE, 0, 1,
                          FALSE, &type, &format, &length, &data) ||
        !data)
        return 0;
    uint64_t id = length >= int(sizeof(long)) ? uint64_t(*reinterpret_cast<const long*>(data)) : 0;
    g_free(data);
    return id;
}

void TypeKey(GtkWidget* dialog, guint keyval) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
    e->key.keyval = keyval;
    e->key.send_event = TRUE;
    gtk_widget_event(dialog, e);
    gdk_event_free(e);
}

class GtkDialogHostTest : public ::testing::Test {
protected:
    // One server for the whole run: GTK keeps its connection to the first display it opened.
    static void SetUpTestSuite() {
        if (!TVirtualXServer::Available()) return;
        std::string why;
        server_ = TVirtualXServer::Start(640, 480, why).release();
        if (!server_) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return;
        }
        server_->MakeDefault();
#if defined(__SANITIZE_ADDRESS__)
        // As for every SDL window under the address sanitizer: Mesa's GL driver deadlocks there.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!TVirtualXServer::Available()) GTEST_SKIP() << "Xvfb is not installed: the GTK dialog test needs an X server";
        ASSERT_NE(server_, nullptr);
        std::string why;
        display_ = std::make_unique<TSdlDisplay>();
        display_->SetInitialSize(64, 48);
        ASSERT_TRUE(display_->Initialise(why)) << why;
        host_ = MakeGtkDialogHost();
        host_->SetOwner(display_->NativeWindowId(), [this] {
            // A dialog the test cannot reach is closed after 10 s, so the test fails instead of hanging.
            if (++ticks_ > 200) {
                GList* all = gtk_window_list_toplevels();
                for (GList* l = all; l; l = l->next)
                    if (GTK_IS_DIALOG(l->data)) gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
                g_list_free(all);
                return;
            }
            if (onTick_) onTick_();
        });
    }

    static inline TVirtualXServer* server_ = nullptr;
    std::unique_ptr<TSdlDisplay> display_;
    std::unique_ptr<IDialogHost> host_;
    int ticks_ = 0;
    std::function<void()> onTick_;
};

TEST_F(GtkDialogHostTest, AMessageBelongsToTheGameWindowAndAnswersByHotKeyAndButton) {
    TMessageForm form;
    form.formName = "TDialog2Button";
    form.caption = Utf8ToCp932("確認");
    form.body = Utf8ToCp932("続けますか？");
    form.buttons = {{"Yes(Y)", 1}, {"No(N)", 0}};
    form.keyTyped = [](const std::string& typed) -> std::optional<int> {
        if (typed == "n" || typed == "N") return 0;
        if (typed == "y" || typed == "Y") return 1;
        return std::nullopt;
    };
    std::string title;
    uint64_t owner = 0;
    onTick_ = [&] {
        GtkWidget* dlg = OpenDialog(GTK_TYPE_DIALOG);
        if (!dlg) return;
        title = gtk_window_get_title(GTK_WINDOW(dlg));
        owner = TransientFor(dlg);
        TypeKey(dlg, GDK_KEY_n);
    };
    EXPECT_EQ(host_->ShowMessage(form), 0);
    EXPECT_EQ(title, "確認");
    EXPECT_EQ(owner, display_->NativeWindowId());
    EXPECT_GT(ticks_, 0);  // the game's window was repainted meanwhile

    onTick_ = [&] {
        if (GtkWidget* dlg = OpenDialog(GTK_TYPE_DIALOG)) gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), 0)));
    };
    EXPECT_EQ(host_->ShowMessage(form), 1);  // the first button: "Yes(Y)"
}

TEST_F(GtkDialogHostTest, TheTextInputComesBackInCodePage932AfterARefusal) {
    TTextInputForm form;
    form.formName = "TTextInputDlg";
    form.caption = Utf8ToCp932("テキスト入力");
    form.okCaption = Utf8ToCp932("ＯＫ");
    form.cancelCaption = Utf8ToCp932("キャンセル");
    int refusals = 0;
    form.validate = [&](const std::string& text, bool representable) -> std::optional<std::string> {
        if (!representable || text.find(',') != std::string::npos) {
            ++refusals;
            return Utf8ToCp932("使用禁止文字が含まれています。");
        }
        return std::nullopt;
    };
    int step = 0;
    onTick_ = [&] {
        if (GtkWidget* refusal = OpenDialog(GTK_TYPE_MESSAGE_DIALOG)) {
            gtk_dialog_response(GTK_DIALOG(refusal), GTK_RESPONSE_OK);
            return;
        }
        GtkWidget* dlg = OpenDialog(GTK_TYPE_DIALOG);
        if (!dlg || G_TYPE_CHECK_INSTANCE_TYPE(dlg, GTK_TYPE_MESSAGE_DIALOG)) return;
        // The edit box is the dialog's only entry.
        std::function<GtkWidget*(GtkWidget*)> entryIn = [&](GtkWidget* w) -> GtkWidget* {
            if (GTK_IS_ENTRY(w)) return w;
            if (!GTK_IS_CONTAINER(w)) return nullptr;
            GtkWidget* found = nullptr;
            GList* children = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* l = children; l && !found; l = l->next) found = entryIn(GTK_WIDGET(l->data));
            g_list_free(children);
            return found;
        };
        GtkWidget* entry = entryIn(dlg);
        if (!entry) return;
        gtk_entry_set_text(GTK_ENTRY(entry), step++ == 0 ? "名前,です" : "名前です");
        gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
    };
    TTextInputResult r = host_->ShowTextInput(form);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, Utf8ToCp932("名前です"));
    EXPECT_EQ(refusals, 1);
}

}  // namespace
}  // namespace zuv::platform
