#include "foundation/uKeyValueText.h"

#include <gtest/gtest.h>

#include "platform/TextCodec.h"

using namespace zuv;

TEST(KeyValueText, KeysAreUntrimmedCaseFreeAndTheFirstWins) {
    const TKeyValueText t(
        "ok=Yes\r\n"
        "OK=second\r\n"
        "Caption=a=b\r\n"
        " Space =x\r\n"
        "no separator\r\n"
        "Empty=\r\n"
        "=nokey\r\n");
    EXPECT_EQ(t.Value("OK"), "Yes");
    EXPECT_EQ(t.Value("caption"), "a=b");
    EXPECT_EQ(t.Value(" space "), "x");
    EXPECT_FALSE(t.Has("Space"));
    EXPECT_FALSE(t.Has("no separator"));
    ASSERT_TRUE(t.Find("EMPTY").has_value());
    EXPECT_EQ(*t.Find("EMPTY"), "");
    EXPECT_EQ(t.Value("missing", "fallback"), "fallback");
    EXPECT_EQ(t.Value(""), "nokey");
    EXPECT_EQ(t.Lines().size(), 7u);
}

TEST(KeyValueText, DoubleByteKeysFoldOnlyAscii) {
    // ア is 83 41: its trail byte is "A" and must not fold to "a" (83 61 is a different character).
    const std::string kana = Cp932(u8"ア");
    const TKeyValueText t(kana + "Key=1\n" + "\x83\x61" + "key=2\n");
    EXPECT_EQ(t.Value(kana + "KEY"), "1");
    EXPECT_EQ(t.Value(std::string("\x83\x61") + "KEY"), "2");
    // "=" is found by character: a value may hold any double-byte text.
    EXPECT_EQ(TKeyValueText(Cp932(u8"名前=値=ソ")).Value(Cp932(u8"名前")), Cp932(u8"値=ソ"));
}

TEST(KeyValueText, LineEnds) {
    using L = std::vector<std::string>;
    EXPECT_EQ(SplitTextLines(""), L{});
    EXPECT_EQ(SplitTextLines("a"), L{"a"});
    EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd\r\n"), (L{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines("\r\n\r\n"), (L{"", ""}));
    EXPECT_EQ(SplitTextLines("a\n\rb"), (L{"a", "", "b"}));
    // A damaged lead byte right before a line end does not swallow it.
    EXPECT_EQ(SplitTextLines("x=\x81\r\ny=1"), (L{"x=\x81", "y=1"}));
}

TEST(KeyValueText, SetReplacesTheFirstLineOrAppends) {
    TKeyValueText t("# comment\r\nWidth=640\r\nwidth=800\r\n");
    t.Set("WIDTH", "1024");
    t.Set("Height", "");
    EXPECT_EQ(t.Text(), "# comment\r\nWidth=1024\r\nwidth=800\r\nHeight=\r\n");
}
