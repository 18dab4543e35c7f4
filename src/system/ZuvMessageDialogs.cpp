/*
 * Builds each message dialog as data and leaves the showing to a host. The free functions fill in
 * default texts, skip an empty body and create a TMessageDialog, whose constructor replaces the
 * placeholders and fixes the buttons, their results and the order in which hot keys are tried.
 * Form copies this into the platform's form, whose key callback leads back to the dialog, so the
 * dialog has to live as long as the form is in use.
 */
#include "system/ZuvMessageDialogs.h"

#include "foundation/ErrorLogLib.h"
#include "platform/Cp932Chars.h"

namespace zuv {
namespace {

constexpr std::string_view kApp = "%%%app";
constexpr std::string_view kNewLine = "%%%n";

std::string Lines(std::string_view text) { return ReplacePlaceholder(text, kNewLine, "\r\n"); }

// Both the typed character and the hot key pass through here, so "y" finds a button marked "(Y)".
std::string FoldedKey(std::string_view ch) {
    std::string s(ch);
    LowerAsciiInPlace(s);
    return s;
}

}  // namespace

std::string HotKeyOf(std::string_view caption) {
    // "(" is below the range of trail bytes, so the first such byte is the first "(" character;
    // the key after it may take two bytes.
    size_t p = caption.find('(');
    // A caption such as the default "Yes" has no hot key, while "Yes(Y)" yields "Y".
    if (p == std::string_view::npos) return {};
    return std::string(caption.substr(p + 1, CharLength(caption, p + 1)));
}

TMessageDialog::TMessageDialog(TMessageDialogKind kind, std::string_view caption, std::string_view body,
                               const std::vector<std::string>& texts)
    : kind_(kind) {
    // A text missing from the list becomes an empty caption instead of a read past its end.
    auto text = [&](size_t i) { return i < texts.size() ? texts[i] : std::string(); };
    if (kind == TMessageDialogKind::kExit) {
        // The exit question expands the title and the line breaks in its buttons too; the other
        // kinds expand the title in the caption and line breaks in the body, and leave button
        // texts as given.
        auto prep = [](std::string_view s) { return Lines(ExpandAppName(s)); };
        caption_ = prep(caption);
        body_ = prep(body);
        // Left to right: reset, exit, cancel; a typed key is tried on cancel, exit, reset.
        buttons_ = {{TDialogRole::kReset, prep(text(1)), 0},
                    {TDialogRole::kExit, prep(text(0)), 1},
                    {TDialogRole::kCancel, prep(text(2)), -1}};
        keyOrder_ = {2, 1, 0};
        return;
    }
    caption_ = ExpandAppName(caption);
    body_ = Lines(body);
    switch (kind) {
        case TMessageDialogKind::kOneButton:
            buttons_ = {{TDialogRole::kOk, text(0), 0}};
            keyOrder_ = {0};
            break;
        case TMessageDialogKind::kTwoButton:
            buttons_ = {{TDialogRole::kYes, text(0), 1}, {TDialogRole::kNo, text(1), 0}};
            keyOrder_ = {1, 0};
            break;
        // Serves the three-button kind. Keys are tried on no, yes, cancel, so cancel wins a hot
        // key they share.
        default:
            buttons_ = {{TDialogRole::kCancel, text(2), -1},
                        {TDialogRole::kYes, text(0), 1},
                        {TDialogRole::kNo, text(1), 0}};
            keyOrder_ = {2, 1, 0};
            break;
    }
}

std::optional<int> TMessageDialog::KeyTyped(std::string_view typed) const {
    std::optional<int> result;
    std::string key = FoldedKey(typed);
    // The loop must run to its end. If cancel and exit of the exit question share a key, the order
    // 2, 1, 0 finds -1 first and then replaces it with 1.
    for (size_t i : keyOrder_) {
        std::string hot = HotKeyOf(buttons_[i].caption);
        if (!hot.empty() && FoldedKey(hot) == key) result = buttons_[i].result;
    }
    return result;
}

platform::TMessageForm TMessageDialog::Form() const {
    platform::TMessageForm f;
    // Indexed by the kind's value, so the order must follow TMessageDialogKind.
    static constexpr const char* kNames[] = {"TDialog1Button", "TDialog2Button", "TDialog3Button", "TExitDialog"};
    f.formName = kNames[static_cast<int>(kind_)];
    f.caption = caption_;
    f.body = body_;
    if (kind_ == TMessageDialogKind::kExit) {
        f.width = 425;
        f.height = 98;
        f.closeBox = true;
        f.leftAligned = true;
        f.focusButton = 2;  // cancel
    }
    for (const auto& b : buttons_) f.buttons.push_back({b.caption, b.result});
    f.closedResult = ClosedResult();
    // The callback keeps a pointer to this dialog. The temporary in ShowNotice lasts until its
    // Show call has returned, which is long enough for a host that finishes with the form by then.
    f.keyTyped = [this](const std::string& ch) { return KeyTyped(ch); };
    return f;
}

namespace {

// Only an absent value takes the default; a given but empty text stays empty.
std::string Or(const std::optional<std::string>& v, std::string_view otherwise) {
    return v ? *v : std::string(otherwise);
}

int Ask(platform::IDialogHost& host, TMessageDialogKind kind, const std::optional<std::string>& caption,
        std::string_view body, std::vector<std::string> texts) {
    // An empty body asks nothing and answers yes (or exit).
    if (body.empty()) return 1;
    TMessageDialog dialog(kind, Or(caption, kApp), body, texts);
    return dialog.Show(host);
}

}  // namespace

void ShowNotice(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
                std::optional<std::string> button) {
    if (body.empty()) return;
    TMessageDialog(TMessageDialogKind::kOneButton, Or(caption, kApp), body, {Or(button, "OK")}).Show(host);
}

int AskQuestion(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
                std::optional<std::string> yes, std::optional<std::string> no) {
    return Ask(host, TMessageDialogKind::kTwoButton, caption, body, {Or(yes, "Yes"), Or(no, "No")});
}

int AskChoice(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
              std::optional<std::string> yes, std::optional<std::string> no, std::optional<std::string> cancel) {
    return Ask(host, TMessageDialogKind::kThreeButton, caption, body,
               {Or(yes, "Yes"), Or(no, "No"), Or(cancel, "Cancel")});
}

int AskExit(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
            std::optional<std::string> exit, std::optional<std::string> reset, std::optional<std::string> cancel) {
    return Ask(host, TMessageDialogKind::kExit, caption, body,
               {Or(exit, "Yes"), Or(reset, "No"), Or(cancel, "Cancel")});
}

}  // namespace zuv
