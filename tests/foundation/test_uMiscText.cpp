// The code page 932 text toolkit. Each table has characters whose trail byte is "\" (0x5C) or an
// ASCII letter, the bytes a byte-wise scan gets wrong.
#include "foundation/uMiscText.h"

#include <gtest/gtest.h>

#include <vector>

namespace zuv {
namespace {

// 0x95 0x5C and 0x83 0x5C end in "\"; 0x83 0x41 ends in "A", 0x83 0x61 in "a".
const std::string kHyo = "\x95\x5C", kSo = "\x83\x5C", kTrailA = "\x83\x41", kTraila = "\x83\x61";

TEST(TextToolkit, WalksWholeCharacters) {
    struct Case {
        std::string text;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {"", {}},
        {"ab", {1, 1}},
        {kHyo + "\\" + kTrailA, {2, 1, 2}},
        {"a\x81", {1, 1}},        // a lead byte at the end stands alone
        {"\xE0\x40\xFF", {2, 1}},  // 0xE0 and above lead too
        {"\x80\xA0\xDF", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<size_t> sizes;
        size_t next = 0;
        for (TCharView ch : Chars(c.text)) {
            EXPECT_EQ(ch.offset, next) << c.text;
            EXPECT_EQ(ch.bytes, std::string_view(c.text).substr(ch.offset, ch.size()));
            next += ch.size();
            sizes.push_back(ch.size());
        }
        EXPECT_EQ(sizes, c.sizes) << c.text;
    }
    int backslashes = 0;
    const std::string mixed = kHyo + "\\" + kSo;
    for (TCharView ch : Chars(mixed)) backslashes += ch.Is('\\');
    EXPECT_EQ(backslashes, 1);
}

TEST(TextToolkit, TrimsBytesUpToSpace) {
    EXPECT_EQ(TrimBlanks(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks(" " + kHyo + " "), kHyo);
    EXPECT_EQ(TrimBlanks("\x81\x40"), "\x81\x40");  // the full-width space is a character, not a blank
}

TEST(TextToolkit, FoldsOnlyLettersThatStandAlone) {
    struct Case {
        std::string text, lower, upper;
    };
    const Case cases[] = {
        {"AbZ[`{", "abz[`{", "ABZ[`{"},
        {kTrailA + "A" + kTraila + "a", kTrailA + "a" + kTraila + "a", kTrailA + "A" + kTraila + "A"},
        {"\xB1Q", "\xB1q", "\xB1Q"},  // a half-width kana is one byte: the letter after it folds
        {"Z\x83", "z\x83", "Z\x83"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LowerAscii(c.text), c.lower) << c.text;
        EXPECT_EQ(UpperAscii(c.text), c.upper) << c.text;
    }
}

TEST(TextToolkit, ReplacesWholeCharactersWithoutRegardToCase) {
    struct Case {
        std::string text, pattern, replacement, want;
    };
    const Case cases[] = {
        {"%%%APP and %%%app", "%%%app", "Zuv", "Zuv and Zuv"},
        {"aaa", "aa", "b", "ba"},                          // left to right, no overlap
        {"abc", "b", "bb", "abbc"},                        // inserted text is not searched again
        {kTrailA + "A", "a", "x", kTrailA + "x"},          // a trail "A" is not a letter
        {kTraila + "a", "A", "x", kTraila + "x"},
        {kHyo + "\\", "\\", "/", kHyo + "/"},              // nor is a trail "\"
        {kHyo + "X" + kHyo, kHyo + "x", "-", "-" + kHyo},
        {"x\x95\x5C", "x\x95", "-", "x\x95\x5C"},          // a match may not end inside a character
        {"x\x95", "x\x95", "-", "-"},                      // ... but a lone lead byte at the end is one
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAllNoCase(c.text, c.pattern, c.replacement), c.want) << c.text << " / " << c.pattern;
    EXPECT_TRUE(EqualNoCase("", ""));
    EXPECT_TRUE(EqualNoCase("Key" + kHyo, "kEY" + kHyo));
    EXPECT_FALSE(EqualNoCase(kTrailA, kTraila));  // trail bytes compare exactly
    EXPECT_FALSE(EqualNoCase("ab", "abc"));
    EXPECT_TRUE(MatchesNoCaseAt("xABc", 1, "ab"));
    EXPECT_FALSE(MatchesNoCaseAt("xab", 2, "bc"));
    EXPECT_FALSE(MatchesNoCaseAt("xab", 9, "b"));
}

TEST(TextToolkit, FolderAndExtensionPartsTakeTheSeparatorsAsked) {
    struct Case {
        std::string name, separators, folder, extension;
    };
    const Case cases[] = {
        {"bg\\Room.PNG", "\\/", "bg\\", ".PNG"},
        {"a.b\\c", "\\/", "a.b\\", ""},
        {"x.tar.argb", "\\/", "", ".argb"},
        {"a/b.s", "\\/", "a/", ".s"},
        {"a/b.s", "\\", "", ".s"},
        {"a.d/b", "\\", "", ".d/b"},
        {kSo + "\\" + kHyo, "\\", kSo + "\\", ""},          // trail "\" bytes are no folders
        {"d\\" + kHyo + ".s", "\\/", "d\\", ".s"},
        {"a." + kHyo, "\\/", "", "." + kHyo},             // nor do they end an extension
        {kHyo, "\\/", "", ""},
        {"", "\\/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryPart(c.name, c.separators), c.folder) << c.name;
        EXPECT_EQ(ExtensionPart(c.name, c.separators), c.extension) << c.name;
    }
}

}  // namespace
}  // namespace zuv
