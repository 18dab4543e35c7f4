/*
 * Checks the text-input dialog from the single rule up to the saved record. TTextInputDlg decides
 * whether a typed text is acceptable, and TZuvTextDialog holds title, comment, text and limit and
 * runs such a window through a dialog host. Scripted answers take the user's place, and refused
 * ones are retried in the same window. Texts are held in code page 932, so lengths are counted in
 * its bytes. The text left in the window is kept as the next preset, and the four values can be
 * written to a stream and read back.
 */
#include <gtest/gtest.h>

#include "foundation/uStream.h"
#include "platform/ScriptedDialogHost.h"
#include "platform/TextCodec.h"
#include "system/ZuvTextDialog.h"

using namespace zuv;
using platform::TScriptedDialogHost;

namespace {
// Expected texts are written as UTF-8 literals and converted, because the dialog works in code
// page 932 bytes.
std::string S(const char8_t* u) { return Cp932(u); }
}  // namespace

TEST(TextInput, Validation) {
    const std::string tooLong4 = S(u8"最大4文字(2バイト文字は2文字)までです。");
    const std::string forbidden = S(u8"使用禁止文字が含まれています。");
    struct Case {
        // Counted in bytes, so 4 allows "abcd" but just two double-byte characters. The refusal
        // names both numbers, the second being half the first: 4 and 2, or 2 and 1.
        int32_t max;
        std::string text;
        // False when the typed text has characters without a code page 932 form. The last case
        // breaks both rules and expects the length message, so the length is checked first.
        bool representable;
        std::optional<std::string> refusal;
    } cases[] = {
        {4, S(u8"あいう"), true, tooLong4},        // 6 bytes
        {4, S(u8"あい"), true, std::nullopt},      // exactly 4 bytes
        {4, "abcd", true, std::nullopt},
        {4, "abcde", true, tooLong4},
        {-1, std::string(5000, 'a'), true, std::nullopt},
        {-7, "abc", true, std::nullopt},           // any negative maximum is no limit
        {0, "", true, std::nullopt},
        {-1, "a,b", true, forbidden},
        {-1, "a\"b", true, forbidden},
        {-1, "a\\b", true, forbidden},
        {-1, "{", true, forbidden},
        {-1, "}", true, forbidden},
        {-1, "a\tb", true, forbidden},
        {-1, S(u8"ソ表"), true, std::nullopt},      // trail bytes 0x5C are part of their characters
        {-1, "abc", false, forbidden},             // a character code page 932 lacks
        {2, "abc", false, S(u8"最大2文字(2バイト文字は1文字)までです。")},
    };
    for (const auto& c : cases) {
        TTextInputDlg dlg("t", "c", "", c.max);
        EXPECT_EQ(dlg.Validate(c.text, c.representable), c.refusal) << c.max << " " << platform::Cp932ToUtf8(c.text);
    }
    EXPECT_EQ(TTextInputDlg("t", "c", "", -1).LimitLabel(), "");
    // Not the same string as the refusal above: the label writes the first 2 in full width, so the
    // two cannot share one text.
    EXPECT_EQ(TTextInputDlg("t", "c", "", 4).LimitLabel(), S(u8"最大4文字(２バイト文字は2文字)までです。"));
}

TEST(TextInput, RunKeepsTypedTextAndRetriesRefusals) {
    TZuvTextDialog d;
    EXPECT_EQ(d.Title(), S(u8"テキスト入力ダイアログ"));
    EXPECT_EQ(d.Comment(), S(u8"入力してください。"));
    EXPECT_EQ(d.MaxLength(), -1);
    d.SetMaxLength(4);

    TScriptedDialogHost host;
    // An answer without a prefix counts as confirmed. Its three characters take 6 bytes, more than
    // the 4 allowed.
    host.QueueAnswer("あいう");    // too long: the window stays open
    host.QueueAnswer("ok:a,b");    // forbidden character
    host.QueueAnswer("ok:𠮷");     // no code page 932 form
    host.QueueAnswer("ok:あい");
    EXPECT_TRUE(d.RunTextInput(host));
    EXPECT_EQ(d.Text(), S(u8"あい"));
    // One window with three refusals: a retry does not open a new dialog.
    ASSERT_EQ(host.Shown().size(), 1u);
    EXPECT_EQ(host.Shown()[0].refusals.size(), 3u);
    EXPECT_EQ(host.Shown()[0].caption, d.Title());

    // "draft" has 5 bytes and exceeds the limit of 4, yet it is kept, because a cancelled text is
    // not validated.
    host.QueueAnswer("cancel:draft");
    EXPECT_FALSE(d.RunTextInput(host));
    EXPECT_EQ(d.Text(), "draft");  // the next preset, cancelled or not

    // This host has no answer queued. The run is stopped with a message naming the dialog class,
    // and the preset stays as it was.
    TScriptedDialogHost headless(true);
    EXPECT_FALSE(d.RunTextInput(headless));
    EXPECT_TRUE(headless.RunStopped());
    EXPECT_NE(headless.StopMessage().find("TTextInputDlg"), std::string::npos);
    EXPECT_EQ(d.Text(), "draft");
}

TEST(TextInput, SavedFormRoundTripsAndShortRecordThrows) {
    TZuvTextDialog d;
    d.SetTitle("T");
    d.SetComment(S(u8"コメント"));
    d.SetText("x");
    d.SetMaxLength(12);
    TMemoryStream s;
    d.WriteTextInput(&s);
    // Each text has a 16-bit length, low byte first, then its bytes; the limit follows as 32 bits.
    // The four characters of the comment take 8 bytes. The lengths passed to std::string are
    // needed because the literals contain zero bytes.
    std::string expected = std::string("\x01\x00T", 3) + std::string("\x08\x00", 2) + S(u8"コメント") +
                           std::string("\x01\x00x", 3) + std::string("\x0c\x00\x00\x00", 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Data()), s.Size()), expected);

    TZuvTextDialog back;
    // Writing left the position at the end of the stream.
    s.Seek(0);
    back.ReadTextInput(&s);
    EXPECT_EQ(back.Title(), "T");
    EXPECT_EQ(back.Comment(), S(u8"コメント"));
    EXPECT_EQ(back.Text(), "x");
    EXPECT_EQ(back.MaxLength(), 12);
    back.ReadTextInput(nullptr);  // a null stream does nothing
    EXPECT_EQ(back.MaxLength(), 12);

    TMemoryStream shortRec;
    // Two bytes are missing, so the three texts are complete and only the limit is cut. The title
    // must still be the default afterwards, which means nothing may be assigned until the whole
    // record has been read.
    shortRec.Write(expected.substr(0, expected.size() - 2));
    shortRec.Seek(0);
    TZuvTextDialog untouched;
    EXPECT_THROW(untouched.ReadTextInput(&shortRec), EZuvError);
    EXPECT_EQ(untouched.Title(), S(u8"テキスト入力ダイアログ"));
}
