// The message dialogs: a notice with one button, the two- and three-button questions, and the exit
// question of the main window's close. Each model prepares its texts, buttons, results and hot keys
// and hands the finished form to the platform's dialog host. Texts are code page 932.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DialogHost.h"

namespace zuv {

enum class TMessageDialogKind { kOneButton, kTwoButton, kThreeButton, kExit };

// What a button stands for; results follow from the role.
enum class TDialogRole { kOk, kYes, kNo, kCancel, kExit, kReset };

class TMessageDialog {
public:
    struct TButton {
        TDialogRole role;
        std::string caption;
        int result;
    };

    // `caption`, `body` and the button texts as given; the model replaces the placeholders.
    // Texts: one button {ok}; two {yes, no}; three {yes, no, cancel}; exit {exit, reset, cancel}.
    TMessageDialog(TMessageDialogKind kind, std::string_view caption, std::string_view body,
                   const std::vector<std::string>& buttonTexts);

    TMessageDialogKind Kind() const { return kind_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Body() const { return body_; }
    const std::vector<TButton>& Buttons() const { return buttons_; }  // left to right
    // The answer before any button is clicked (closing the window in another way).
    int ClosedResult() const { return kind_ == TMessageDialogKind::kExit ? -1 : 0; }
    // The result a typed character (one code page 932 character) selects: every button whose hot
    // key matches, in the kind's order, is clicked, so the last match stands.
    std::optional<int> KeyTyped(std::string_view typed) const;

    platform::TMessageForm Form() const;
    int Show(platform::IDialogHost& host) const { return host.ShowMessage(Form()); }

private:
    TMessageDialogKind kind_;
    std::string caption_;
    std::string body_;
    std::vector<TButton> buttons_;
    std::vector<size_t> keyOrder_;  // indices into buttons_
};

// The character after the first "(" of a caption (one or two bytes), empty when there is none.
std::string HotKeyOf(std::string_view caption);

// An absent caption is "%%%app" (the application title); absent button texts are the defaults.
void ShowNotice(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
                std::optional<std::string> button = std::nullopt);
// 1 yes, 0 no; 1 without showing anything when the body is empty.
int AskQuestion(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
                std::optional<std::string> yes = std::nullopt, std::optional<std::string> no = std::nullopt);
// 1 yes, 0 no, -1 cancel; 1 without showing when the body is empty.
int AskChoice(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
              std::optional<std::string> yes = std::nullopt, std::optional<std::string> no = std::nullopt,
              std::optional<std::string> cancel = std::nullopt);
// 1 exit, 0 reset (back to the title), -1 cancel or the close box; 1 without showing when the body
// is empty.
int AskExit(platform::IDialogHost& host, std::optional<std::string> caption, std::string_view body,
            std::optional<std::string> exit = std::nullopt, std::optional<std::string> reset = std::nullopt,
            std::optional<std::string> cancel = std::nullopt);

}  // namespace zuv

