/*
 * Runs TBRegExp through Perl-style pattern texts such as "m/a/i" and "s/a/b/g" on code page 932
 * strings. Match, Subst and Split compile the pattern text through a shared cache and leave their
 * outcome in ResultMode, LastError and Target, which the tests read right after the call.
 * ResultMode is 1 after a match or replacement, 2 after a split and 0 after a failure. The tables
 * reuse one object, so state left by one case would show in the next.
 */
#include <gtest/gtest.h>

#include "extensions/uBregExpLib.h"
#include "platform/TextCodec.h"

using namespace zuv;
using Strings = std::vector<std::string>;

namespace {
// Test texts are written as UTF-8 and handed to the engine as code page 932.
std::string J(const char* utf8) { return platform::Utf8ToCp932(utf8); }
}  // namespace

TEST(RegExpMatch, WholeMatchThenEveryGroup) {
    struct Case {
        const char* pattern;
        const char* text;
        Strings expected;
    } cases[] = {
        {"m/a(b)(c)?/", "xab", {"ab", "b", ""}},  // the optional group took no part
        {"m/(\\d+)-(\\d+)/", "tel 12-345", {"12-345", "12", "345"}},
        {"m/A/i", "xa", {"a"}},
        {"m/A/", "xa", {}},
        {"/b+/", "abbbc", {"bbb"}},
        {"m#a/b#", "xa/b", {"a/b"}},
        {"m/a\\/b/", "xa/b", {"a/b"}},
        {"m/^b/m", "a\nb", {"b"}},
        {"m/^b/", "a\nb", {}},
        {"m/a.b/", "a\nb", {}},
        {"m/a.b/s", "a\nb", {"a\nb"}},
        {"m/a b/x", "ab", {"ab"}},
        {"m/テスト(.)/k", "これはテストです", {"テストで", "で"}},
    };
    TBRegExp re;
    for (const Case& c : cases) {
        Strings expected;
        for (const std::string& s : c.expected) expected.push_back(J(s.c_str()));
        EXPECT_EQ(re.Match(J(c.pattern), J(c.text)), expected) << c.pattern << " on " << c.text;
        // Finding nothing sets the mode to 0 but is no error, so LastError stays empty for those
        // cases as well.
        EXPECT_EQ(re.ResultMode(), expected.empty() ? 0 : 1) << c.pattern;
        EXPECT_TRUE(re.LastError().empty()) << c.pattern << ": " << re.LastError();
    }
}

TEST(RegExpMatch, NeverMatchesInsideADoubleByteCharacter) {
    // Trail bytes that equal ASCII: ア = 83 41 ('A'), ソ = 83 5C ('\'), ー = 81 5B ('[').
    TBRegExp re;
    EXPECT_EQ(re.Match("m/A/", J("ア")), Strings{});
    EXPECT_EQ(re.Match("m/a/i", J("ア")), Strings{});
    EXPECT_EQ(re.Match("m/\\\\/", J("ソ")), Strings{});
    EXPECT_EQ(re.Match("m/\\[/", J("ー")), Strings{});
    // The text is 83 41 41: "." takes the first two bytes as one character and the pattern's A
    // matches the third.
    EXPECT_EQ(re.Match("m/.A/", J("アA")), Strings{J("アA")});
    // 0xFD..0xFF lead a double-byte character for the engine, though not for the encoding tables.
    EXPECT_EQ(re.Match("m/A/", "\xFD" "A"), Strings{});
    // FD 41 counts as one character, so the match is the second A. The literal is split because
    // "\xFDA" would read the A as another hex digit.
    EXPECT_EQ(re.Match("m/A/", "\xFD" "AA"), Strings{"A"});
    EXPECT_EQ(re.Subst("s/A/b/g", "\xFF" "AA"), "\xFF" "Ab");
    EXPECT_EQ(re.Split("m/A/", "\xFD" "AA" "x", 32), (Strings{"\xFD" "A", "x"}));
    // The delimiter scan of the pattern also walks characters: ソ's trail byte escapes nothing.
    EXPECT_EQ(re.Match(J("m/ソ/"), J("xソ")), Strings{J("ソ")});
}

TEST(RegExpMatch, BadPatternsGiveAnEmptyListAndSayWhy) {
    TBRegExp re;
    // In turn: no delimiters, no closing delimiter, an unclosed group, an unknown option, a
    // substitution given to Match, and no pattern at all.
    for (const char* p : {"abc", "m/abc", "m/(/", "m/a/q", "s/a/b/", ""}) {
        EXPECT_EQ(re.Match(p, "abc"), Strings{}) << p;
        EXPECT_FALSE(re.LastError().empty()) << p;
        EXPECT_EQ(re.ResultMode(), 0);
    }
}

// Groups may be written $1, ${1} or \1, and the whole match $& or $0. With g, empty matches count
// too: x* on "abc" matches at four places and gives "-a-b-c-", while a* on "aaa" takes the whole
// run and then the empty end, giving "--".
TEST(RegExpSubst, ReplacesFirstOrEveryMatch) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* expected;
    } cases[] = {
        {"s/a/b/", "aaa", "baa"},
        {"s/a/b/g", "aaa", "bbb"},
        {"s/A/b/gi", "aAa", "bbb"},
        {"s/(\\w+) (\\w+)/$2 $1/", "hello world", "world hello"},
        {"s/(\\w+) (\\w+)/\\2-\\1/", "hello world", "world-hello"},
        {"s/(o)/${1}$1/g", "foo", "foooo"},
        {"s/l+/[$&]/", "hello", "he[ll]o"},
        {"s/l+/[$0]/", "hello", "he[ll]o"},
        {"s/(x)?o/<$1>/", "foo", "f<>o"},  // a group that took no part gives nothing
        {"s/ /\\t\\//g", "a b", "a\t/b"},
        {"s/x*/-/g", "abc", "-a-b-c-"},
        {"s/a*/-/g", "aaa", "--"},
        {"s#/#\\\\#g", "a/b/c", "a\\b\\c"},
        {"s/z/y/", "abc", "abc"},  // no match: unchanged
        {"s/A/B/g", "アA", "アB"},  // ア's trail byte is 'A'
        {"s//x/g", "アイ", "xアxイx"},  // zero-width matches step whole characters
        {"s/テ(ス)ト/[$1]/", "テストです", "[ス]です"},
    };
    TBRegExp re;
    for (const Case& c : cases) {
        EXPECT_EQ(re.Subst(J(c.pattern), J(c.text)), J(c.expected)) << c.pattern << " on " << c.text;
        EXPECT_TRUE(re.LastError().empty()) << c.pattern << ": " << re.LastError();
    }
}

TEST(RegExpSubst, AfterAnErrorTheTextComesBackUnchanged) {
    TBRegExp re;
    // A success first sets the mode to 1, so the zeros below prove that a failing call resets it.
    ASSERT_EQ(re.Subst("s/a/b/", "a"), "b");
    EXPECT_EQ(re.ResultMode(), 1);
    for (const char* p : {"s/(/x/", "s/a/b", "m/a/", "s/a/b/q", "nonsense"}) {
        // The text contains an "a", so a pattern wrongly accepted, such as "s/a/b/q", would
        // visibly change it.
        EXPECT_EQ(re.Subst(p, "zzz a"), "zzz a") << p;
        EXPECT_FALSE(re.LastError().empty()) << p;
        EXPECT_EQ(re.ResultMode(), 0) << p;
    }
}

// A positive limit is the largest number of pieces, with the rest left uncut: "a,b,c" with 2 gives
// "a" and "b,c". A limit of 0 cuts everywhere and drops empty pieces at the end. An empty pattern
// cuts between whole characters, and an empty text gives no pieces.
TEST(RegExpSplit, CutsAtEveryMatchUpToTheLimit) {
    struct Case {
        const char* pattern;
        const char* text;
        int32_t limit;
        Strings expected;
    } cases[] = {
        {"m/,/", "a,b,,c", 32, {"a", "b", "", "c"}},
        {"m/,/", "a,b,", 32, {"a", "b", ""}},  // a positive limit keeps trailing empty pieces
        {"m/,/", "a,b,,", 0, {"a", "b"}},
        {"m/,/", "a,b,c", 2, {"a", "b,c"}},
        {"m/,/", "a,b,c", 1, {"a,b,c"}},
        {"m/,/", ",a", 32, {"", "a"}},
        {"m/\\s*;\\s*/", "x ; y;z", 32, {"x", "y", "z"}},
        {"m//", "abc", 32, {"a", "b", "c"}},
        {"m//", "アイ", 32, {"ア", "イ"}},
        {"m/A/", "アAイ", 32, {"ア", "イ"}},
        {"m/;/", "abc", 32, {"abc"}},
        {"m/;/", "", 32, {}},
    };
    TBRegExp re;
    for (const Case& c : cases) {
        Strings expected;
        for (const std::string& s : c.expected) expected.push_back(J(s.c_str()));
        EXPECT_EQ(re.Split(J(c.pattern), J(c.text), c.limit), expected) << c.pattern << " on " << c.text;
    }
    EXPECT_EQ(re.Split("m/,/", "a,b", 32).size(), 2u);
    EXPECT_EQ(re.ResultMode(), 2);
    EXPECT_EQ(re.Target(), "a,b");
    // Split refuses a substitution pattern with an empty list, whereas a valid pattern that finds
    // nothing returns the text as one piece.
    EXPECT_EQ(re.Split("s/,/x/", "a,b", 32), Strings{});
    EXPECT_EQ(re.ResultMode(), 0);
}

TEST(RegExpCache, ReusesOnlyAnEqualPatternText) {
    TBRegExp re;
    re.Match("m/a/", "a");
    re.Match("m/a/", "ba");
    EXPECT_EQ(re.CompileCount(), 1u);
    // "m/a/" is the beginning of "m/a/i"; the option must still take effect.
    EXPECT_EQ(re.Match("m/a/i", "A"), Strings{"A"});
    EXPECT_EQ(re.CompileCount(), 2u);
    EXPECT_EQ(re.Match("m/a/", "A"), Strings{});
    // Going back to "m/a/" compiles nothing, since both patterns are still cached.
    EXPECT_EQ(re.CompileCount(), 2u);
    // More patterns than the cache holds: the oldest is compiled again, results stay right.
    for (size_t i = 0; i <= TBRegExp::kCachedPatterns; ++i)
        EXPECT_EQ(re.Match("m/" + std::to_string(i) + "/", "x" + std::to_string(i)), Strings{std::to_string(i)});
    // The loop used one more pattern than fits, so "m/a/" has been pushed out and costs exactly
    // one new compilation.
    const size_t before = re.CompileCount();
    EXPECT_EQ(re.Match("m/a/", "a"), Strings{"a"});
    EXPECT_EQ(re.CompileCount(), before + 1);
}

TEST(RegExpLimits, PathologicalPatternFailsInsteadOfHanging) {
    TBRegExp re;
    // Either branch can take each "a", so with the final "!" preventing a match, plain
    // backtracking would try about 2^40 paths.
    const std::string text = std::string(40, 'a') + "!";
    EXPECT_EQ(re.Match("m/^(a|a)*$/", text), Strings{});
    // The error text tells giving up apart from an ordinary miss, which also returns an empty
    // list.
    EXPECT_FALSE(re.LastError().empty());
    EXPECT_EQ(re.Subst("s/^(a|a)*$/x/", text), text);
    EXPECT_EQ(re.Split("m/(a|a)*$/", text, 32), Strings{});
}

TEST(RegExpShared, FreeFunctionsUseOneInstance) {
    LoadRegexLibrary();
    EXPECT_EQ(RegexMatch("m/b(c)/", "abc"), (Strings{"bc", "c"}));
    // The free functions leave their state in the object SharedRegExp returns, so its Target is
    // the text just matched.
    EXPECT_EQ(SharedRegExp().Target(), "abc");
    EXPECT_EQ(RegexSubst("s/b/x/", "abc"), "axc");
    EXPECT_EQ(RegexSplit("m/b/", "abc", 32), (Strings{"a", "c"}));
    FreeRegexLibrary();
    EXPECT_EQ(RegexMatch("m/c/", "abc"), Strings{"c"});  // created again on demand
}
