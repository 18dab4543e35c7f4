/*
 * Turns a message or text-input form into a modal GTK dialog, waits in a nested GTK main loop
 * until it is answered, and returns the answer as plain data. Form text goes from code page 932 to
 * UTF-8 on its way into the widgets, and typed text goes back the other way. Both kinds of dialog
 * take the same path: check GTK, create the window, tie it to the owner given earlier through
 * SetOwner, fill and show it, run it, destroy it, then drain the event queue.
 */
#include "platform/GtkDialogHost.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/TextCodec.h"

namespace zuv::platform {
namespace {

// Must stay clear of the other responses: ShowMessage numbers its buttons from 0 and GTK's own
// responses are negative.
constexpr int kTypedResponse = 1000;  // a hot key chose the result

// The static keeps the first outcome, so a failed start is not tried again by later dialogs.
bool GtkReady() {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

// Destroying a dialog leaves events queued; handling them here takes it off the screen before the
// caller goes on.
void Pump() {
    while (gtk_events_pending()) gtk_main_iteration();
}

GtkWidget* NewDialog(const std::string& caption, int width, int height, bool closeBox) {
    GtkWidget* dlg = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dlg), Cp932ToUtf8(caption).c_str());
    gtk_window_set_default_size(GTK_WINDOW(dlg), width, height);
    gtk_window_set_resizable(GTK_WINDOW(dlg), FALSE);
    // Only a hint to the window manager about the close button: Escape can still end the dialog.
    gtk_window_set_deletable(GTK_WINDOW(dlg), closeBox);
    gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
    gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_CENTER);
    return dlg;
}

GtkWidget* AddButton(GtkWidget* dlg, const std::string& caption, int response) {
    // A plain label: an underscore in a game's caption is a character, not a mnemonic.
    GtkWidget* b = gtk_button_new_with_label(Cp932ToUtf8(caption).c_str());
    gtk_dialog_add_action_widget(GTK_DIALOG(dlg), b, response);
    return b;
}

// Lives on ShowMessage's stack for the length of the run; `result` counts only when the response
// is kTypedResponse.
struct TKeyState {
    const TMessageForm* form;
    int result;
};

// Offers a typed character to the form before GTK sees it. TRUE swallows the key, while FALSE
// leaves it to GTK, so that moving the focus and pressing buttons by keyboard still work.
gboolean OnKey(GtkWidget* dlg, GdkEventKey* event, gpointer data) {
    auto* state = static_cast<TKeyState*>(data);
    gunichar ch = gdk_keyval_to_unicode(event->keyval);
    if (ch == 0 || !state->form->keyTyped) return FALSE;
    // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zeroed array supplies it.
    char utf8[8] = {};
    g_unichar_to_utf8(ch, utf8);
    std::string sjis;
    if (!Utf8ToCp932Exact(utf8, sjis)) return FALSE;
    if (auto r = state->form->keyTyped(sjis)) {
        state->result = *r;
        gtk_dialog_response(GTK_DIALOG(dlg), kTypedResponse);
        return TRUE;
    }
    return FALSE;
}

void ShowRefusal(GtkWidget* owner, const std::string& message) {
    // The text goes through "%s" because GTK takes a printf format here, and a percent sign in the
    // message would be read as one.
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_OK, "%s", Cp932ToUtf8(message).c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

GtkWidget* Label(const std::string& text, bool left) {
    GtkWidget* l = gtk_label_new(Cp932ToUtf8(text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_widget_set_halign(l, left ? GTK_ALIGN_START : GTK_ALIGN_CENTER);
    return l;
}

gboolean OnTick(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_CONTINUE;
}

// While a dialog is open: it stays above the game's window (whose window manager knows the two
// belong together) and the game's window keeps its picture.
class TOwnedDialog {
public:
    // Runs before the dialog is shown, so the window manager knows the owner when the window
    // appears. Realizing comes first because the dialog has no GDK window to link until then.
    // `whileOpen` is kept by address for the timer and must outlive this object.
    TOwnedDialog(GtkWidget* dlg, uint64_t owner, std::function<void()>& whileOpen) {
#ifdef GDK_WINDOWING_X11
        GdkDisplay* display = gdk_display_get_default();
        if (owner != 0 && display && GDK_IS_X11_DISPLAY(display)) {
            gtk_widget_realize(dlg);
            foreign_ = gdk_x11_window_foreign_new_for_display(display, Window(owner));
            if (foreign_) gdk_window_set_transient_for(gtk_widget_get_window(dlg), foreign_);
        }
#else
        (void)dlg;
        (void)owner;
#endif
        // Every 50 ms, so about 20 calls a second, made from within the dialog's own main loop.
        if (whileOpen) timer_ = g_timeout_add(50, &OnTick, &whileOpen);
    }
    // Does not touch the dialog, which both callers have already destroyed by the time this runs.
    ~TOwnedDialog() {
        if (timer_) g_source_remove(timer_);
        if (foreign_) g_object_unref(foreign_);
    }
    TOwnedDialog(const TOwnedDialog&) = delete;
    TOwnedDialog& operator=(const TOwnedDialog&) = delete;

private:
    GdkWindow* foreign_ = nullptr;
    guint timer_ = 0;
};

class TGtkDialogHost final : public IDialogHost {
public:
    // Takes effect for dialogs opened afterwards. A window of 0 leaves them without an owner, and
    // an empty function starts no timer.
    void SetOwner(uint64_t nativeWindow, std::function<void()> whileOpen) override {
        owner_ = nativeWindow;
        whileOpen_ = std::move(whileOpen);
    }

    int ShowMessage(const TMessageForm& form) override {
        if (!GtkReady()) return form.closedResult;
        GtkWidget* dlg = NewDialog(form.caption, form.width, form.height, form.closeBox);
        TOwnedDialog owned(dlg, owner_, whileOpen_);
        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
        GtkWidget* body = Label(form.body, form.leftAligned);
        gtk_widget_set_valign(body, GTK_ALIGN_CENTER);
        gtk_widget_set_vexpand(body, TRUE);
        gtk_box_pack_start(GTK_BOX(area), body, TRUE, TRUE, 8);
        gtk_box_pack_start(GTK_BOX(area), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
        GtkWidget* focus = nullptr;
        for (size_t i = 0; i < form.buttons.size(); ++i) {
            // The index is the response: with three buttons, pressing the second returns 1 and
            // yields buttons[1].result, while closing gives a negative response and yields
            // closedResult.
            GtkWidget* b = AddButton(dlg, form.buttons[i].caption, static_cast<int>(i));
            if (static_cast<int>(i) == form.focusButton) focus = b;
        }
        TKeyState state{&form, form.closedResult};
        g_signal_connect(dlg, "key-press-event", G_CALLBACK(OnKey), &state);
        gtk_widget_show_all(dlg);
        if (focus) gtk_widget_grab_focus(focus);
        int response = gtk_dialog_run(GTK_DIALOG(dlg));
        int result = form.closedResult;
        if (response == kTypedResponse)
            result = state.result;
        else if (response >= 0 && response < static_cast<int>(form.buttons.size()))
            result = form.buttons[response].result;
        gtk_widget_destroy(dlg);
        Pump();
        return result;
    }

    TTextInputResult ShowTextInput(const TTextInputForm& form) override {
        TTextInputResult out{false, form.text};
        if (!GtkReady()) return out;
        GtkWidget* dlg = NewDialog(form.caption, form.width, form.height, false);
        TOwnedDialog owned(dlg, owner_, whileOpen_);
        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
        GtkWidget* frame = gtk_frame_new(Cp932ToUtf8(form.groupCaption).c_str());
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(box), 8);
        gtk_container_add(GTK_CONTAINER(frame), box);
        gtk_box_pack_start(GTK_BOX(box), Label(form.comment, true), FALSE, FALSE, 0);
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), Cp932ToUtf8(form.text).c_str());
        gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), Label(form.limitLabel, true), FALSE, FALSE, 0);
        for (const auto& line : form.noteLines) gtk_box_pack_start(GTK_BOX(box), Label(line, true), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(area), frame, TRUE, TRUE, 8);
        AddButton(dlg, form.okCaption, GTK_RESPONSE_OK);
        AddButton(dlg, form.cancelCaption, GTK_RESPONSE_CANCEL);
        gtk_widget_show_all(dlg);
        // gtk_dialog_run leaves the dialog alive, so after a refusal the next round shows it again
        // with the typed text still in the entry.
        for (;;) {
            int response = gtk_dialog_run(GTK_DIALOG(dlg));
            // Converted whatever the response, so after a cancel `out.text` need not be the
            // starting text; `ok` tells whether it was accepted.
            bool representable = Utf8ToCp932Exact(gtk_entry_get_text(GTK_ENTRY(entry)), out.text);
            if (response != GTK_RESPONSE_OK) break;
            // Text that code page 932 cannot hold is not refused here: `validate` is told through
            // the flag and decides. Without a `validate`, OK accepts at once.
            auto refusal = form.validate ? form.validate(out.text, representable) : std::nullopt;
            if (!refusal) {
                out.ok = true;
                break;
            }
            ShowRefusal(dlg, *refusal);
        }
        gtk_widget_destroy(dlg);
        Pump();
        return out;
    }

private:
    uint64_t owner_ = 0;
    std::function<void()> whileOpen_;
};

}  // namespace

std::unique_ptr<IDialogHost> MakeGtkDialogHost() { return std::make_unique<TGtkDialogHost>(); }

}  // namespace zuv::platform
