// The message text as tokens: tag tokens and their nesting, tag names, elements and number
// parsing, the nested queue with marks, the CR rule, visible text, whole-character set
// membership and run widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "scene/MessageLibText.h"

namespace zuv {
namespace {

std::string J(const char8_t* utf8) { return Cp932(utf8); }

// Reads every token, each rendered as "c:<bytes>" or "t:<token>".
std::vector<std::string> Tokens(TMessageReader& r) {
    std::vector<std::string> out;
    for (TMessageToken t = r.Next(); t.kind != TMessageToken::TKind::kEnd; t = r.Next())
        out.push_back((t.kind == TMessageToken::TKind::kTag ? "t:" : "c:") + t.text);
    return out;
}

TEST(MessageText, TokensWalkCharactersAndNestedTags) {
    struct Case {
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"ab", {"c:a", "c:b"}},
        {J(u8"あ[w,500]い"), {"c:" + J(u8"あ"), "t:[w,500]", "c:" + J(u8"い")}},
        // Nested brackets belong to the outer tag; the token ends where the first one closes.
        {"[pc,[rb,x,y]z]q", {"t:[pc,[rb,x,y]z]", "c:q"}},
        // ー (81 5B), ゼ (83 5B) and ゾ (83 5D) carry "[" or "]" as trail bytes.
        {J(u8"ーゾ"), {"c:" + J(u8"ー"), "c:" + J(u8"ゾ")}},
        {"[c," + J(u8"ゼ") + "]x", {"t:[c," + J(u8"ゼ") + "]", "c:x"}},
        {"[c," + J(u8"ゾ") + "x", {"t:[c," + J(u8"ゾ") + "x"}},  // unterminated: to the end
        {"]a", {"c:]", "c:a"}},
        {"a\x82", {"c:a", "c:\x82"}},  // a lead byte at the end is a character of its own
    };
    for (const Case& c : cases) {
        TMessageReader r;
        r.Append(c.text);
        EXPECT_EQ(Tokens(r), c.want) << c.text;
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(MessageText, TagNamesAndDisableBits) {
    struct Case {
        const char* name;
        TMessageTag tag;
        int bit, minElements;
    } cases[] = {
        {"n", TMessageTag::kN, 0, 1},      {"NP", TMessageTag::kNp, 0, 1},   {"nn", TMessageTag::kNn, 1, 1},
        {"nnp", TMessageTag::kNnp, 1, 1},  {"Pi", TMessageTag::kPi, 2, 1},   {"pip", TMessageTag::kPip, 2, 1},
        {"c", TMessageTag::kC, 3, 1},      {"s", TMessageTag::kS, 4, 1},     {"sp", TMessageTag::kSp, 4, 1},
        {"p", TMessageTag::kP, 5, 1},      {"pp", TMessageTag::kPp, 5, 1},   {"f", TMessageTag::kF, 6, 1},
        {"w", TMessageTag::kW, 7, 1},      {"spd", TMessageTag::kSpd, 8, 1}, {"rpi", TMessageTag::kRpi, 9, 1},
        {"rs", TMessageTag::kRs, 10, 1},   {"RB", TMessageTag::kRb, 11, 3},  {"rp", TMessageTag::kRp, 12, 1},
        {"rf", TMessageTag::kRf, 13, 1},   {"rc", TMessageTag::kRc, 14, 1},  {"i", TMessageTag::kI, 16, 2},
        {"ip", TMessageTag::kIp, 16, 2},   {"pc", TMessageTag::kPc, 17, 2},  {"pr", TMessageTag::kPr, 18, 2},
        {"lim", TMessageTag::kLim, 20, 2},
    };
    for (const Case& c : cases) {
        const TMessageTagInfo& t = FindMessageTag(c.name);
        EXPECT_EQ(t.tag, c.tag) << c.name;
        EXPECT_EQ(t.disableBit, c.bit) << c.name;
        EXPECT_EQ(t.minElements, c.minElements) << c.name;
    }
    for (const char* other : {"x", "", "nq", "spdd", "[]"}) EXPECT_EQ(FindMessageTag(other).tag, TMessageTag::kUnknown) << other;
}

TEST(MessageText, TagElementsAndNumbers) {
    const TMessageTagArgs a = ParseMessageTag("  [s, 24,$1F,x,] ");
    EXPECT_EQ(a.tag, TMessageTag::kS);
    ASSERT_EQ(a.elements.size(), 5u);
    EXPECT_EQ(a.Int(1, 7, 9), 9);  // elements are not trimmed: " 24" does not read
    EXPECT_EQ(a.Int(2, 7, 9), 31);
    EXPECT_EQ(a.Int(3, 7, 9), 9);
    EXPECT_EQ(a.Int(4, 7, 9), 9);  // present but empty: the unparsable default
    EXPECT_EQ(a.Int(5, 7, 9), 7);  // missing
    // Commas inside brackets and quotes do not split.
    const TMessageTagArgs rb = ParseMessageTag("[pc,[rb,a,b]c,\"d,e\"]");
    ASSERT_EQ(rb.elements.size(), 3u);
    EXPECT_EQ(rb.elements[1], "[rb,a,b]c");
    EXPECT_EQ(rb.elements[2], "\"d,e\"");
    EXPECT_EQ(ParseMessageTag("[]").tag, TMessageTag::kUnknown);  // too short to lose its brackets

    struct Case {
        const char* text;
        int32_t want;
    } colours[] = {
        {"[c,$ffff0000]", int32_t(0xFFFF0000)},
        {"[c,$ffffffff]", -1},
        {"[c,$     abc]", 0xABC},  // written by the window itself: blank-padded to 8 places
        {"[c,$  ]", 5},            // nothing after the blanks
        {"[c,-16]", -16},
        {"[c,$1ffffffff]", 5},  // more than 32 bits
    };
    for (const Case& c : colours) EXPECT_EQ(ParseMessageTag(c.text).Colour(1, 4, 5), c.want) << c.text;
    EXPECT_EQ(ParseMessageTag("[s,2147483648]").Int(1, 0, 1), 1);
}

TEST(MessageText, QueueNestsAndMarksRestore) {
    // [pc,[rb,漢字,かんじ]です]: the ruby base is queued inside the centred run, and "です" still
    // follows it.
    TMessageReader r;
    r.Append("Ab");
    EXPECT_EQ(r.Next().text, "A");
    r.Queue("[rb,xy,z]de");
    EXPECT_FALSE(r.QueueEmpty());
    EXPECT_EQ(r.Next().text, "[rb,xy,z]");
    const TMessageReader::TMark mark = r.Mark();
    r.Queue("xy");
    EXPECT_EQ(Tokens(r), (std::vector<std::string>{"c:x", "c:y", "c:d", "c:e", "c:b"}));
    EXPECT_TRUE(r.AtEnd());
    // Back to where the ruby base was about to be queued, with the rest of the outer run.
    r.Restore(mark);
    EXPECT_EQ(r.Position(), 1u);
    EXPECT_EQ(Tokens(r), (std::vector<std::string>{"c:d", "c:e", "c:b"}));
    r.Queue("");
    EXPECT_TRUE(r.QueueEmpty());
    r.SetPosition(99);
    EXPECT_EQ(r.Position(), 2u);
}

TEST(MessageText, CarriageReturnsBecomeNewLines) {
    struct Case {
        std::string text, want;
    } cases[] = {
        {"a\r\nb", "a[n]b"},
        {"a\nb", "a\nb"},                            // a lone LF is typed
        {"a\r" + J(u8"あ"), "a[n]" + J(u8"あ")},     // a lone CR keeps the lead byte after it
        {"a\r", "a[n]"},                             // a final CR reads nothing past the end
        {"\r\n\r\n", "[n][n]"},
        {"\x83\r", "\x83\r"},                        // 0x0D as a trail byte is no CR
    };
    for (const Case& c : cases) EXPECT_EQ(PrepareMessageText(c.text), c.want);
}

TEST(MessageText, VisibleTextAndCharacterSets) {
    EXPECT_FALSE(HasVisibleText(""));
    EXPECT_FALSE(HasVisibleText("[p,0,0][s,[x]]"));
    EXPECT_FALSE(HasVisibleText("]]"));
    EXPECT_TRUE(HasVisibleText("[p,0,0]a"));
    EXPECT_TRUE(HasVisibleText("][c]a"));
    EXPECT_TRUE(HasVisibleText(J(u8"ゾ")));  // "]" as a trail byte is a character

    // Membership is by whole characters: the trail bytes of the set are no ASCII letters, and no
    // character matches across two of the set's characters.
    EXPECT_TRUE(CharSetHas(LineHeadForbidden, J(u8"、")));
    EXPECT_TRUE(CharSetHas(LineHeadForbidden, " "));
    EXPECT_TRUE(CharSetHas(LineTailForbidden, J(u8"「")));
    for (const char* ascii : {"A", "@", "R", "\\", "b", "x", "|"}) EXPECT_FALSE(CharSetHas(LineHeadForbidden, ascii)) << ascii;
    for (const char* ascii : {"i", "k", "m", "s", "y"}) EXPECT_FALSE(CharSetHas(LineTailForbidden, ascii)) << ascii;
    // "、" (81 41) then "。" (81 42): the pair 41 81 is no character of the set.
    EXPECT_FALSE(CharSetHas(LineHeadForbidden, "\x41\x81"));
    EXPECT_FALSE(CharSetHas(LineHeadForbidden, ""));
    EXPECT_TRUE(CharSetHas(kDefaultHangingBrackets, J(u8"（")));
    EXPECT_EQ(kDefaultHangingBrackets, J(u8"「（"));
}

TEST(MessageText, RunWidthsCountCharactersNotTags) {
    struct Case {
        std::string text;
        int32_t w, pitch, want;
    } cases[] = {
        {J(u8"あい"), 32, 2, 68},
        {"ab", 32, 0, 32},
        {"[c,$ff]a[w,5]", 32, 1, 17},
        {"[rb," + J(u8"漢字") + "," + J(u8"かんじ") + "]" + J(u8"です"), 24, 0, 96},
        {"", 24, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageRunWidth(c.text, c.w, c.pitch), c.want) << c.text;
}

}  // namespace
}  // namespace zuv
