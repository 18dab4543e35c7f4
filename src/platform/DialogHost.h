// Modal dialogs as the platform shows them. The dialog models of the system layer hold every
// behaviour (texts, results, hot keys, validation) and hand the host a finished form; the host only
// shows it and reports which button ended it. Texts are code page 932, as everywhere in the engine;
// a host converts at its own boundary.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuv::platform {

struct TDialogButton {
    std::string caption;
    int result = 0;
};

// A fixed-size window with a body label and a row of buttons.
struct TMessageForm {
    std::string formName;      // the model's name, for records and messages
    std::string caption;
    std::string body;          // lines separated by CR LF
    int width = 420;
    int height = 100;
    bool closeBox = false;     // a close box on the title bar
    bool leftAligned = false;  // body alignment (otherwise centred)
    std::vector<TDialogButton> buttons;  // left to right
    int closedResult = 0;      // the answer when the window is closed other than by a button
    int focusButton = 0;       // index into buttons
    // A typed character (code page 932, one character) -> the result it selects, if any.
    std::function<std::optional<int>(const std::string&)> keyTyped;
};

// The text-input window: an edit box checked by the model before it may close with OK.
struct TTextInputForm {
    std::string formName;
    std::string caption;
    std::string groupCaption;
    std::string comment;
    std::string text;          // preset
    std::string limitLabel;
    std::vector<std::string> noteLines;
    std::string okCaption;
    std::string cancelCaption;
    int width = 553;
    int height = 243;
    // Called on OK with the edit box's text in code page 932 and whether every character had a
    // code page 932 form. Returns the refusal message, or nothing when the text is accepted.
    std::function<std::optional<std::string>(const std::string& text, bool representable)> validate;
};

struct TTextInputResult {
    bool ok = false;
    std::string text;  // what the edit box held when the window closed, whatever the result
};

class IDialogHost {
public:
    virtual ~IDialogHost() = default;
    // Shows the form modally; returns the result of the button that ended it.
    virtual int ShowMessage(const TMessageForm& form) = 0;
    virtual TTextInputResult ShowTextInput(const TTextInputForm& form) = 0;
    // The window the dialogs belong to (the window system's id, 0 for none) and what is to run
    // every few milliseconds while one is open (the game window's repaint).
    virtual void SetOwner(uint64_t nativeWindow, std::function<void()> whileOpen) {
        (void)nativeWindow;
        (void)whileOpen;
    }
    // True once the host could not answer a dialog and the run must end (see StopMessage).
    virtual bool RunStopped() const { return false; }
    virtual std::string StopMessage() const { return {}; }
};

}  // namespace zuv::platform
