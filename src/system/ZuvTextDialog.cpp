/*
 * Keeps the title, comment, text and byte limit of a text prompt, shows them through a dialog host
 * and saves and restores them in a stream. Each run builds a temporary TTextInputDlg from the
 * stored values, whose form carries the fixed texts and a callback that checks the input. The text
 * that comes back replaces the stored one, so the next run and the next save start from it.
 */
#include "system/ZuvTextDialog.h"

#include <cstdio>

#include "foundation/uMisc.h"
#include "platform/Cp932Chars.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

// Both limit texts must keep exactly two %d, since WithLimit passes two ints. The characters in
// noteChars are those ForbiddenByte rejects, so change them together.
struct TTexts {
    std::string title = Cp932(u8"テキスト入力ダイアログ");
    std::string comment = Cp932(u8"入力してください。");
    std::string caption = Cp932(u8"テキスト入力");
    std::string limitLabel = Cp932(u8"最大%d文字(２バイト文字は%d文字)までです。");
    std::string tooLong = Cp932(u8"最大%d文字(2バイト文字は%d文字)までです。");
    std::string forbidden = Cp932(u8"使用禁止文字が含まれています。");
    std::string note = Cp932(u8"[注意] 外字、制御文字、以下の文字は使用できません。");
    std::string noteChars = "\" , { } \\";
    std::string ok = Cp932(u8"ＯＫ");
    std::string cancel = Cp932(u8"キャンセル");
};

const TTexts& Texts() {
    static const TTexts t;
    return t;
}

// The two numbers of the limit texts, into a format of our own (never a game's text).
std::string WithLimit(const std::string& format, int32_t max) {
    // The second number is the limit in two-byte characters, rounded down: 41 gives 41 and 20.
    char buf[256];
    std::snprintf(buf, sizeof buf, format.c_str(), static_cast<int>(max), static_cast<int>(max / 2));
    return buf;
}

bool ForbiddenByte(unsigned char c) { return c < 32 || c == '"' || c == ',' || c == '\\' || c == '{' || c == '}'; }

}  // namespace

TTextInputDlg::TTextInputDlg(std::string title, std::string comment, std::string text, int32_t maxLength)
    : title_(std::move(title)), comment_(std::move(comment)), text_(std::move(text)), maxLength_(maxLength) {
    // Every negative maximum means no limit: below -1 no text (not even an empty one) could pass.
    if (maxLength_ < 0) maxLength_ = -1;
    if (maxLength_ >= 0) limitLabel_ = WithLimit(Texts().limitLabel, maxLength_);
}

std::optional<std::string> TTextInputDlg::Validate(const std::string& text, bool representable) const {
    // The limit counts bytes, not characters, and 0 admits only empty text.
    if (maxLength_ >= 0 && text.size() > static_cast<size_t>(maxLength_)) return WithLimit(Texts().tooLong, maxLength_);
    // A character without a code page 932 form is as unusable as a private-use one.
    if (!representable) return Texts().forbidden;
    for (size_t i = 0; i < text.size();) {
        // Stepping by whole characters matters because a trail byte may equal a forbidden one: ソ
        // is 83 5C, and its 5C is no backslash.
        size_t n = CharLength(text, i);
        if (n == 1 && ForbiddenByte(static_cast<unsigned char>(text[i]))) return Texts().forbidden;
        i += n;
    }
    return std::nullopt;
}

platform::TTextInputForm TTextInputDlg::Form() const {
    platform::TTextInputForm f;
    f.formName = "TTextInputDlg";
    f.caption = title_;
    f.groupCaption = title_;
    f.comment = comment_;
    f.text = text_;
    f.limitLabel = limitLabel_;
    f.noteLines = {Texts().note, Texts().noteChars};
    f.okCaption = Texts().ok;
    f.cancelCaption = Texts().cancel;
    // The callback holds this object's address, so the form must not be used after the dialog
    // object is gone.
    f.validate = [this](const std::string& t, bool representable) { return Validate(t, representable); };
    return f;
}

void TZuvTextDialog::ResetTextInput() {
    title_ = Texts().title;
    comment_ = Texts().comment;
    text_.clear();
    maxLength_ = -1;
}

bool TZuvTextDialog::RunTextInput(platform::IDialogHost& host) {
    TTextInputDlg dlg(title_, comment_, text_, maxLength_);
    platform::TTextInputResult r = host.ShowTextInput(dlg.Form());
    // Stored whatever r.ok says.
    text_ = r.text;
    return r.ok;
}

void TZuvTextDialog::WriteTextInput(TMemoryStream* stream) const {
    if (!stream) return;
    WriteWordString(stream, title_);
    WriteWordString(stream, comment_);
    WriteWordString(stream, text_);
    TStreamWriter(*stream).I32(maxLength_);
}

// The order must match WriteTextInput. Members change only after all four reads, so a read that
// throws leaves them as they were.
void TZuvTextDialog::ReadTextInput(TMemoryStream* stream) {
    if (!stream) return;
    std::string title = ReadWordString(*stream, "text dialog title");
    std::string comment = ReadWordString(*stream, "text dialog comment");
    std::string text = ReadWordString(*stream, "text dialog text");
    int32_t max = TStreamReader(*stream, "text dialog maximum length").I32();
    title_ = std::move(title);
    comment_ = std::move(comment);
    text_ = std::move(text);
    maxLength_ = max;
}

}  // namespace zuv
