// The dialog host of tests and headless runs: answers come from a queue, and every form shown is
// recorded. A form shown with no answer left gets its closing answer; in a headless run it also
// stops the run, with a message naming the form and its text (UTF-8, for the terminal).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/DialogHost.h"

namespace zuv::platform {

class TScriptedDialogHost final : public IDialogHost {
public:
    struct TShown {
        std::string formName;
        std::string caption;  // code page 932
        std::string body;     // code page 932 (the comment for the text input)
        std::vector<std::string> buttons;
        std::vector<std::string> refusals;  // text input: the messages of refused answers
        bool answered = false;
    };

    explicit TScriptedDialogHost(bool stopWhenUnanswered = false) : stopWhenUnanswered_(stopWhenUnanswered) {}

    // An answer, UTF-8. For a message form: a result number ("1", "0", "-1") or a button's caption
    // (matched exactly, or before its hot-key part "(X)"). For the text input: "ok:TEXT" or
    // "cancel:TEXT" (plain TEXT means ok).
    void QueueAnswer(std::string answer) { answers_.push_back(std::move(answer)); }
    // One answer per line; empty lines and lines starting with "#" are skipped. False with the
    // reason when a line is not valid UTF-8.
    bool QueueAnswers(const std::string& text, std::string* why);
    size_t PendingAnswers() const { return answers_.size(); }

    const std::vector<TShown>& Shown() const { return shown_; }

    int ShowMessage(const TMessageForm& form) override;
    TTextInputResult ShowTextInput(const TTextInputForm& form) override;
    bool RunStopped() const override { return !stopMessage_.empty(); }
    std::string StopMessage() const override { return stopMessage_; }

private:
    bool TakeAnswer(std::string& answer);
    void Unanswered(const TShown& shown);

    bool stopWhenUnanswered_;
    std::deque<std::string> answers_;
    std::vector<TShown> shown_;
    std::string stopMessage_;
};

}  // namespace zuv::platform
