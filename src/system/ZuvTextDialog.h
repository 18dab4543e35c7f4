// The text-input dialog: its settings (one per script thread, kept in saves) and the input window's
// model with its validation. Texts are code page 932; lengths count its bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/uStream.h"
#include "platform/DialogHost.h"
#include "script/ZuvScriptServices.h"

namespace zuv {

// The input window: its texts and the check of "ＯＫ".
class TTextInputDlg {
public:
    TTextInputDlg(std::string title, std::string comment, std::string text, int32_t maxLength);

    // Empty without a limit, else the limit with its double-byte half.
    const std::string& LimitLabel() const { return limitLabel_; }
    // The refusal message for a text, or nothing when "ＯＫ" may close the window. `representable`
    // is false when the typed text held characters code page 932 has no form for.
    std::optional<std::string> Validate(const std::string& text, bool representable) const;

    platform::TTextInputForm Form() const;

private:
    std::string title_;
    std::string comment_;
    std::string text_;
    int32_t maxLength_;
    std::string limitLabel_;
};

class TZuvTextDialog final : public IZuvTextDialog, public IZuvSavedState {
public:
    TZuvTextDialog() { ResetTextInput(); }

    void ResetTextInput();
    void Reset() override { ResetTextInput(); }
    void SetTitle(std::string v) { title_ = std::move(v); }
    void SetComment(std::string v) { comment_ = std::move(v); }
    void SetText(std::string v) { text_ = std::move(v); }
    void SetMaxLength(int32_t v) { maxLength_ = v; }
    const std::string& Title() const { return title_; }
    const std::string& Comment() const { return comment_; }
    const std::string& Text() const { return text_; }
    int32_t MaxLength() const { return maxLength_; }

    // True for OK. Whatever the answer, the text typed becomes the next preset.
    bool RunTextInput(platform::IDialogHost& host);

    // The saved form: title, comment, text as word strings, then the maximum (int32 LE).
    void WriteTextInput(TMemoryStream* stream) const;
    // Throws EZuvError on a short record.
    void ReadTextInput(TMemoryStream* stream);

    bool SaveState(TMemoryStream& stream) override {
        WriteTextInput(&stream);
        return true;
    }
    bool LoadState(TMemoryStream& stream) override {
        ReadTextInput(&stream);
        return true;
    }

private:
    std::string title_;
    std::string comment_;
    std::string text_;
    int32_t maxLength_ = -1;
};

}  // namespace zuv
