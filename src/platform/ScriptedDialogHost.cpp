/*
 * Answers dialogs from a queue and records what was shown. Both Show methods take answers from the
 * front, work out the result as the window would, and append one record per form. When the answers
 * run out, Unanswered may set the stop message, which is what RunStopped reports.
 */
#include "platform/ScriptedDialogHost.h"

#include <cstdlib>

#include "platform/TextCodec.h"

namespace zuv::platform {

bool TScriptedDialogHost::QueueAnswers(const std::string& text, std::string* why) {
    size_t start = 0;
    int lineNo = 0;
    // With <=, the text after the last line break is also taken as a line, even an empty one;
    // start then passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!IsValidUtf8(line)) {
            // Lines count from 1, skipped ones included. Answers from the lines before this one
            // stay queued.
            if (why) *why = "line " + std::to_string(lineNo) + ": not UTF-8 text";
            return false;
        }
        if (!line.empty() && line[0] != '#') answers_.push_back(line);
        start = end + 1;
    }
    return true;
}

bool TScriptedDialogHost::TakeAnswer(std::string& answer) {
    // Leaves answer untouched, which ShowTextInput relies on after its loop.
    if (answers_.empty()) return false;
    answer = std::move(answers_.front());
    answers_.pop_front();
    return true;
}

void TScriptedDialogHost::Unanswered(const TShown& shown) {
    // The first unanswered dialog gives the message; later ones do not replace it.
    if (!stopWhenUnanswered_ || !stopMessage_.empty()) return;
    std::string body = Cp932ToUtf8(shown.body);
    for (char& c : body)
        if (c == '\r' || c == '\n') c = ' ';
    stopMessage_ = "no answer queued for the dialog " + shown.formName + " \"" + Cp932ToUtf8(shown.caption) +
                   "\": " + body;
}

namespace {

// The caption without its hot-key part: "はい(Y)" -> "はい".
std::string WithoutHotKey(const std::string& caption) {
    size_t p = caption.find('(');
    return p == std::string::npos ? caption : caption.substr(0, p);
}

// Takes a whole number from -1000 to 1000. "12a" and "1001" give nothing, and ShowMessage then
// tries them as a caption or key.
std::optional<int> ParseResult(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < -1000 || v > 1000) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

int TScriptedDialogHost::ShowMessage(const TMessageForm& form) {
    TShown shown{form.formName, form.caption, form.body, {}, {}, false};
    for (const auto& b : form.buttons) shown.buttons.push_back(b.caption);
    // Stands when no answer is queued, or when the answer matches no button and keyTyped gives no
    // result.
    int result = form.closedResult;
    std::string answer;
    if (TakeAnswer(answer)) {
        shown.answered = true;
        if (auto n = ParseResult(answer)) {
            result = *n;
        } else {
            // Captions are in code page 932, so the answer is converted before they are compared.
            std::string sjis = Utf8ToCp932(answer);
            bool found = false;
            for (const auto& b : form.buttons)
                if (!found && (b.caption == sjis || WithoutHotKey(b.caption) == sjis)) {
                    result = b.result;
                    found = true;
                }
            // An answer that names no button is a typed key, as the window would take it.
            if (!found && form.keyTyped)
                if (auto r = form.keyTyped(sjis)) result = *r;
        }
    } else {
        Unanswered(shown);
    }
    shown_.push_back(std::move(shown));
    return result;
}

TTextInputResult TScriptedDialogHost::ShowTextInput(const TTextInputForm& form) {
    TShown shown{form.formName, form.caption, form.comment, {form.okCaption, form.cancelCaption}, {}, false};
    // With no answer at all, the form's own text comes back, not accepted.
    TTextInputResult result{false, form.text};
    std::string answer;
    // Refused texts leave the window open, so the next answer is the next attempt.
    while (TakeAnswer(answer)) {
        shown.answered = true;
        bool ok = true;
        std::string typed = answer;
        if (typed.rfind("ok:", 0) == 0) {
            typed.erase(0, 3);
        } else if (typed.rfind("cancel:", 0) == 0) {
            typed.erase(0, 7);
            ok = false;
        }
        std::string sjis;
        bool representable = Utf8ToCp932Exact(typed, sjis);
        // Set before the cancel check, so a cancelled form also returns the text typed.
        result.text = sjis;
        if (!ok) break;
        auto refusal = form.validate ? form.validate(sjis, representable) : std::nullopt;
        if (!refusal) {
            result.ok = true;
            break;
        }
        shown.refusals.push_back(*refusal);
    }
    // answer still holds the last one taken. If that was no cancel, the queue ran out after
    // refusals or at the start, and the form counts as unanswered.
    if (!result.ok && answer.rfind("cancel:", 0) != 0) {
        shown.answered = false;
        Unanswered(shown);
    }
    shown_.push_back(std::move(shown));
    return result;
}

}  // namespace zuv::platform
