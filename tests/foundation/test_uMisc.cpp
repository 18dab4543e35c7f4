#include "foundation/uMisc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TextCodec.h"

using namespace zuv;

namespace {

// Test texts are written as UTF-8 and used as code page 932, as the engine sees them.
std::string S(const char8_t* utf8) { return Cp932(utf8); }

using List = std::vector<std::string>;

}  // namespace

// ---- characters ----------------------------------------------------------------------------------

TEST(Characters, LeadBytesAndCounting) {
    for (unsigned b : {128u, 160u, 161u, 223u, 0x40u, 0x7Fu}) EXPECT_FALSE(IsLeadByte(b)) << b;
    for (unsigned b : {129u, 159u, 224u, 255u}) EXPECT_TRUE(IsLeadByte(b)) << b;
    EXPECT_TRUE(IsLeadByte('\x81'));  // a plain (signed) char works as well

    EXPECT_EQ(CharCount(""), 0);
    EXPECT_EQ(CharCount(S(u8"aｱ漢")), 3);
    // A lead byte in the last position is a character of its own.
    EXPECT_EQ(CharCount(S(u8"漢") + "\x81"), 2);
}

TEST(Characters, CharCopyTakesWholeCharacters) {
    const std::string t = S(u8"アイウエabc");
    EXPECT_EQ(CharCopy(t, 3, 2), S(u8"ウエ"));
    EXPECT_EQ(CharCopy(t, 0, 2), S(u8"ア"));
    EXPECT_EQ(CharCopy(t, 5, 100), "abc");
    EXPECT_EQ(CharCopy(t, 8, 1), "");
    EXPECT_EQ(CharCopy(t, 2, -1), "");
    EXPECT_EQ(CharCopy(t, 2147483647, 2147483647), "");  // no overflow in start + count
}

TEST(Characters, CharPosMatchesOnlyOnCharacterBoundaries) {
    EXPECT_EQ(CharPos("a", S(u8"漢a")), 2);
    EXPECT_EQ(CharPos("z", S(u8"漢a")), 0);
    EXPECT_EQ(CharPos("", "abc"), 0);
    // ア is 83 41 and ソ is 83 5C: their trail bytes are "A" and "\".
    EXPECT_EQ(CharPos("A", S(u8"ア")), 0);
    EXPECT_EQ(CharPos("A", S(u8"アA")), 2);
    EXPECT_EQ(CharPos("\\", S(u8"ソ\\")), 2);
    // A sub ending in a lone lead byte must not match the first half of a character.
    EXPECT_EQ(CharPos("x\x83", S(u8"xア")), 0);
}

TEST(Characters, HashAndTagCode) {
    EXPECT_EQ(TextHash(""), 0u);
    EXPECT_EQ(TextHash("ab"), uint32_t('a' * 1 + 'b' * 2));
    // The position weight wraps at 256: byte 256 has weight 0, byte 257 weight 1.
    std::string t(257, '\0');
    t[255] = 'x';
    EXPECT_EQ(TextHash(t), 0u);
    t[256] = 'y';
    EXPECT_EQ(TextHash(t), uint32_t('y'));
    // Byte-sized weights over a long text of 0xFF wrap in 32 bits without trouble.
    // 4096 blocks of weights 1..255, 0 (sum 32640 each).
    EXPECT_EQ(TextHash(std::string(1 << 20, '\xFF')), uint32_t(uint64_t(255) * 32640 * 4096));

    EXPECT_EQ(TagCode(""), 0);
    EXPECT_EQ(TagCode("ab"), 'a' | ('b' << 8));
    EXPECT_EQ(TagCode("\xE1\x01\x02\x03\x04"), 0x61 | (1 << 8) | (2 << 16) | (3 << 24));
}

TEST(Characters, TextToBool) {
    EXPECT_EQ(TextToBool("true", 7), 1);
    EXPECT_EQ(TextToBool("TrUe", 7), 1);
    EXPECT_EQ(TextToBool("False", 7), 0);
    EXPECT_EQ(TextToBool("yes", 7), 7);
    EXPECT_EQ(TextToBool(" true", 7), 7);
    EXPECT_EQ(TextToBool(S(u8"ｔｒｕｅ"), 7), 7);
}

// ---- case ----------------------------------------------------------------------------------------

TEST(Names, LowerCasingSkipsDoubleByteCharacters) {
    // Full-width Ａ stays; ア (83 41) keeps its trail byte 'A'.
    EXPECT_EQ(LowerCaseAscii(S(u8"ＡBCアD")), S(u8"Ａbcアd"));
    EXPECT_EQ(LowerCaseAscii("AB\x83"), "ab\x83");
    for (bool mode : {true, false}) {
        AsciiNameMode = mode;
        EXPECT_EQ(LowerCaseName(S(u8"StartUp.S ＡアZ")), S(u8"startup.s Ａアz")) << mode;
    }
    AsciiNameMode = true;
}

TEST(Names, CompareNamesIgnoresAsciiCaseAndFoldsToLower) {
    EXPECT_EQ(CompareNames("Label", "lABEL"), 0);
    EXPECT_LT(CompareNames("abc", "ABD"), 0);
    EXPECT_GT(CompareNames("b", "A"), 0);
    // Folding to lower case puts "_" (5F) before every letter, also before capitals.
    EXPECT_LT(CompareNames("_x", "Ax"), 0);
    EXPECT_LT(CompareNames("[", "z"), 0);
    // Bytes compare unsigned: a double-byte name sorts after ASCII.
    EXPECT_GT(CompareNames(S(u8"ア"), "z"), 0);
    // Trail bytes are not folded: ア (83 41) and ャ (83 83) differ, and ア is not "83 61".
    EXPECT_NE(CompareNames(S(u8"ア"), "\x83\x61"), 0);
}

// ---- splitting -----------------------------------------------------------------------------------

TEST(SplitText, Cases) {
    struct Case {
        std::string text;
        char sep;
        bool skipBlanks;
        int minCount;
        bool stopAtComment;
        List want;
    };
    const Case cases[] = {
        {"a,\"b,c\",(d,e),f", ',', false, 0, false, {"a", "\"b,c\"", "(d,e)", "f"}},
        {"a,", ',', false, 3, false, {"a", "", ""}},
        {"a , b // c", ',', true, 0, true, {"a", "b"}},
        {"", ',', false, 0, false, {}},
        {"", ',', false, 2, false, {"", ""}},
        {",", ',', false, 0, false, {"", ""}},
        {"a,,b", ',', false, 0, false, {"a", "", "b"}},
        {"a,", ',', false, 1, false, {"a", ""}},
        // Blanks inside quotes are dropped too.
        {"\"a b\",c", ',', true, 0, false, {"\"ab\"", "c"}},
        // CR LF ends an item even inside brackets and quotes; a lone CR or LF is ordinary.
        {"(a\r\nb)", ',', false, 0, false, {"(a", "b)"}},
        {"\"a\r\nb,c", ',', false, 0, false, {"\"a", "b,c"}},
        {"a\rb\nc", ',', false, 0, false, {"a\rb\nc"}},
        {"a\r\n", ',', false, 0, false, {"a"}},
        // Brackets count inside quotes, and depth may become negative.
        {"\"(\",x", ',', false, 0, false, {"\"(\",x"}},
        {"a),b,c", ',', false, 0, false, {"a),b,c"}},
        {"{a,b}[c,d],e", ',', false, 0, false, {"{a,b}[c,d]", "e"}},
        // Dropped blanks and the stopping "//" are not characters read: a trailing separator
        // before them still gives the final empty item.
        {"a, ", ',', true, 0, false, {"a", ""}},
        {"a,//x", ',', false, 0, true, {"a", ""}},
        {"a,//x", ',', false, 0, false, {"a", "//x"}},
        {"a/b", '/', false, 0, true, {"a", "b"}},
        // Command lines: "\" splits, but not the trail byte of ソ (83 5C).
        {S(u8"\\mes,ソ\\wait"), '\\', true, 0, true, {"", S(u8"mes,ソ"), "wait"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitText(c.text, c.sep, c.skipBlanks, c.minCount, c.stopAtComment), c.want)
            << "text: " << c.text;
}

TEST(SplitText, DoubleByteSeparator) {
    const TSeparator comma = TSeparator::Of(S(u8"、"));  // 81 41
    EXPECT_EQ(SplitText(S(u8"あ、い、"), comma), (List{S(u8"あ"), S(u8"い"), ""}));
    // The one-byte "A" (41) is not the separator even though it is the separator's trail byte.
    EXPECT_EQ(SplitText("aAb", comma), List{"aAb"});
    // Nor is a different character that shares the lead byte.
    EXPECT_EQ(SplitText(S(u8"あ。い"), comma), List{S(u8"あ。い")});
    // An empty separator never splits.
    EXPECT_EQ(SplitText("a,b", TSeparator::Of("")), List{"a,b"});
}

// ---- width conversion ----------------------------------------------------------------------------

namespace {

// The conversion tables written out independently, as UTF-8.
std::string HalfTable() {
    const std::string symbols("\x31\x32\x33\x34\x35\x36\x37\x38\x39\x30\x2D\x5E\x5C\x21\x22\x23\x24\x25\x26\x28"
                              "\x29\x3D\x7E\x7C\x40\x5B\x60\x7B\x3B\x3A\x5D\x2B\x2A\x7D\x2C\x2E\x2F\x3C\x3E\x3F"
                              "\x5F\x27");
    return " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" +
           S(u8"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｯｬｭｮ") + symbols;
}
std::string FullTable() {
    return S(u8"　ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
             u8"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンァィゥェォッャュョ"
             u8"１２３４５６７８９０－＾￥！”＃＄％＆（）＝～｜＠［‘｛；：］＋＊｝、．／＜＞？＿’");
}

}  // namespace

TEST(Width, TablesConvertBothWays) {
    ASSERT_EQ(HalfTable().size(), 150u);
    ASSERT_EQ(FullTable().size(), 300u);
    EXPECT_EQ(HankakuToZenkaku(HalfTable()), FullTable());
    EXPECT_EQ(ZenkakuToHankaku(FullTable()), HalfTable());

    const std::string halfVoiced =
        S(u8"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ");
    const std::string fullVoiced = S(u8"ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ");
    EXPECT_EQ(HankakuToZenkaku(halfVoiced), fullVoiced);
    EXPECT_EQ(ZenkakuToHankaku(fullVoiced), halfVoiced);
}

TEST(Width, CharactersOutsideTheTables) {
    EXPECT_EQ(HankakuToZenkaku(S(u8"ｶﾞ") + "a\t"), S(u8"ガａ　"));
    // Half-width punctuation, a mark without a base, and a base with the wrong mark.
    EXPECT_EQ(HankakuToZenkaku(S(u8"｡｢ｰﾞｱﾞｶﾟ")), S(u8"　　　　ア　カ　"));
    EXPECT_EQ(HankakuToZenkaku(S(u8"漢")), S(u8"漢"));
    EXPECT_EQ(HankakuToZenkaku("\x81"), S(u8"　"));  // a lone lead byte at the end

    EXPECT_EQ(ZenkakuToHankaku(S(u8"ガＡ漢あ") + "x"), S(u8"ｶﾞ") + "A  x");
    EXPECT_EQ(ZenkakuToHankaku(S(u8"ｱ") + "\x81"), S(u8"ｱ") + "\x81");
}

// ---- line breaking texts ----------------------------------------------------------------------------

TEST(LineBreaking, ForbiddenTextsAreTheGivenBytes) {
    EXPECT_EQ(LineHeadForbidden.size(), 132u);
    EXPECT_EQ(std::string(LineHeadForbidden),
              S(u8" 　),.>]}、。，＞」〕］｝〉》』】：；:;ゝゞヽヾ々っゃゅょぁぃぅぇぉゎッャュョァィゥェォヮヵヶ・♪♭♯￥＄Σ☆★※！？!?＄～-－－―～"));
    EXPECT_EQ(CharCount(LineHeadForbidden), 72);
    EXPECT_EQ(std::string(LineTailForbidden), S(u8"([{<（「〔［｛〈《『【＜"));
    EXPECT_EQ(LineTailForbidden.size(), 24u);
}

// ---- hex -----------------------------------------------------------------------------------------

TEST(Hex, LowNibbleFirst) {
    EXPECT_EQ(BytesToHex("\x1F"), "F1");
    EXPECT_EQ(BytesToHex(std::string("\x00\xAB", 2)), "00BA");
    EXPECT_EQ(HexToBytes("F1"), "\x1F");
    EXPECT_EQ(HexToBytes("f1a"), "\x1F");        // odd trailing character ignored
    EXPECT_EQ(HexToBytes("Zz"), std::string(1, '\0'));  // non-digits count as 0
    const std::string all = [] {
        std::string s;
        for (int b = 0; b < 256; ++b) s += char(b);
        return s;
    }();
    EXPECT_EQ(HexToBytes(BytesToHex(all)), all);
}

// ---- word strings --------------------------------------------------------------------------------

TEST(WordString, RoundTripAndLayout) {
    TMemoryStream s;
    WriteWordString(s, S(u8"名前"));
    WriteWordString(&s, "");
    WriteWordString(static_cast<TMemoryStream*>(nullptr), "ignored");
    EXPECT_EQ(s.Bytes(), std::string("\x04\x00", 2) + S(u8"名前") + std::string("\x00\x00", 2));
    s.Seek(0);
    EXPECT_EQ(ReadWordString(s), S(u8"名前"));
    EXPECT_EQ(ReadWordString(&s), "");
    EXPECT_EQ(s.Remaining(), 0u);
}

TEST(WordString, LongTextsAreCutOnACharacterBoundary) {
    struct Case {
        std::string text;
        size_t stored;
    };
    const std::string kana = S(u8"ア");
    const Case cases[] = {
        {std::string(65535, 'x'), 65535},
        {std::string(65536, 'x'), 65535},
        {std::string(200000, 'x'), 65535},
        // The 65535th byte would be the lead byte of ア: the whole character is left out.
        {std::string(65534, 'x') + kana, 65534},
        {std::string(65533, 'x') + kana + "y", 65535},
    };
    for (const Case& c : cases) {
        TMemoryStream s;
        WriteWordString(s, c.text);
        WriteWordString(s, "next");
        s.Seek(0);
        const std::string back = ReadWordString(s);
        EXPECT_EQ(back.size(), c.stored) << c.text.size();
        EXPECT_EQ(back, c.text.substr(0, c.stored));
        EXPECT_EQ(ReadWordString(s), "next") << "the stream after a long text stays readable";
    }
}

TEST(WordString, ShortDataThrows) {
    const std::string cases[] = {
        std::string(),
        std::string("\x05", 1),
        std::string("\x05\x00" "abc", 5),
        std::string("\xFF\xFF" "abc", 5),
    };
    for (const std::string& bytes : cases) {
        TMemoryStream s(bytes);
        EXPECT_THROW(ReadWordString(s), EZuvError) << bytes.size();
    }
    EXPECT_THROW(ReadWordString(static_cast<TMemoryStream*>(nullptr)), EZuvError);
    try {
        TMemoryStream s(std::string("\x09\x00" "ab", 4));
        ReadWordString(s, "pack index name");
        FAIL() << "no exception";
    } catch (const EZuvError& e) {
        EXPECT_NE(std::string(e.what()).find("pack index name"), std::string::npos) << e.what();
    }
}

// ---- text buffer ---------------------------------------------------------------------------------

TEST(StringWriter, GrowsAndShrinksInSteps) {
    TStringWriter w;
    EXPECT_EQ(w.Capacity(), 128);
    EXPECT_EQ(w.Text(), "");
    w.Append(std::string(127, 'a'));
    EXPECT_EQ(w.Capacity(), 128);
    w.Append("b");
    EXPECT_EQ(w.Capacity(), 256);  // room for 128 bytes is ((128 div 128) + 1) * 128
    w.AppendChars("cd");
    w.AppendChars(nullptr);
    w.Append("");
    EXPECT_EQ(w.Length(), 130);
    EXPECT_EQ(w.Text(), std::string(127, 'a') + "bcd");
    w.Append(std::string(1000, 'z'));
    EXPECT_EQ(w.Capacity(), 1152);
    w.Clear();
    EXPECT_EQ(w.Capacity(), 128);
    EXPECT_EQ(w.Length(), 0);
    w.Append(S(u8"漢"));
    EXPECT_EQ(w.Text(), S(u8"漢"));
}

TEST(ParseIntegerText, DecimalHexSignsAndRanges) {
    struct Case {
        const char* text;
        int64_t lo, hi;
        bool ok;
        int64_t want;
    } cases[] = {
        {"42", INT32_MIN, INT32_MAX, true, 42},
        {"-17", INT32_MIN, INT32_MAX, true, -17},
        {"+5", INT32_MIN, INT32_MAX, true, 5},
        {"$ff", INT32_MIN, INT32_MAX, true, 255},
        {"-$10", INT32_MIN, INT32_MAX, true, -16},
        {"$7FFFFFFF", INT32_MIN, INT32_MAX, true, INT32_MAX},
        {"$80000000", INT32_MIN, INT32_MAX, false, 0},  // the top bit is out of a 32-bit range
        {"$80000000", INT64_MIN, INT64_MAX, true, 0x80000000LL},
        {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, true, INT64_MIN},
        {"9223372036854775808", INT64_MIN, INT64_MAX, false, 0},
        {"99999999999999999999", INT64_MIN, INT64_MAX, false, 0},
        {"-1", 0, 10, false, 0},
        {"", INT32_MIN, INT32_MAX, false, 0},
        {"$", INT32_MIN, INT32_MAX, false, 0},
        {"-", INT32_MIN, INT32_MAX, false, 0},
        {"12a", INT32_MIN, INT32_MAX, false, 0},
        {" 1", INT32_MIN, INT32_MAX, false, 0},
        {"0x10", INT32_MIN, INT32_MAX, false, 0},
    };
    for (const Case& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(ParseIntegerText(c.text, c.lo, c.hi, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.want) << c.text;
        }
    }
}
