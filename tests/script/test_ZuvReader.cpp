/*
 * Exercises the script reader on texts held in memory, from loading to cutting out single
 * commands. A load strips comments, splices in included files and records the labels; a jump then
 * sets the position, from which commands are read one by one. Prefixes and replacement rules are
 * set before the load and checked on the line reached by stepping. The state tests save a position
 * in mid-line and restore it in a second reader, which loads the script again from the same data
 * source. The error log is shared by the whole process, so each test starts by clearing it.
 */
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMemoryDataSource.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvReaderLib.h"

using namespace zuv;
using Strings = std::vector<std::string>;

namespace {

// Test texts are written as UTF-8 and given to the engine as code page 932.
std::string J(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

class ReaderTest : public ::testing::Test {
protected:
    // The log and the raised flag outlive a test, so without this the exact log comparisons would
    // also see messages from earlier ones.
    void SetUp() override {
        SetErrorLogFileName("");
        ResetErrorLog();
        ClearErrorRaised();
    }

    // Adding a name again replaces its text, which several tests use to change a script behind the
    // reader's back. Only the contents are converted, not the name.
    void Add(const std::string& name, const std::string& utf8) { files.add(name, J(utf8)); }

    // Every command the interpreter would get, up to the end of the script.
    Strings ReadAll() {
        Strings out;
        // The bound turns a reader that never reaches its end into a failed comparison instead of
        // a hang.
        for (int guard = 0; guard < 10000; ++guard) {
            out.push_back(reader.ReadCommand());
            // The end is tested after the read, so the last command is kept; a reader already at
            // its end yields one empty command.
            if (reader.AtEnd()) break;
        }
        return out;
    }

    // The log lines, as UTF-8.
    Strings Log() const {
        Strings out;
        for (const std::string& l : ErrorLogLines()) out.push_back(platform::Cp932ToUtf8(l));
        return out;
    }

    TMemoryDataSource files;
    // Declared after `files`, whose address it takes, so that the data source is destroyed last.
    TZuvReader reader{&files};
};

TEST_F(ReaderTest, CommandsEndAtABackslashOutsideQuotesAndBraces) {
    struct Case {
        const char* line;
        Strings commands;
    } cases[] = {
        {"\\a\\b", {"\\a", "\\b"}},
        {"\\msg,\"x\\y\"", {"\\msg,\"x\\y\""}},
        {"\\if,{a\\b}", {"\\if,{a\\b}"}},
        {"\\msg,\"a\\b\"\\wait,10", {"\\msg,\"a\\b\"", "\\wait,10"}},
        // Braces count inside quotes, and quotes only count outside braces.
        {"\\t,\"{\"\\wait", {"\\t,\"{\"\\wait"}},
        {"\\t,{\"}\\wait", {"\\t,{\"}", "\\wait"}},
        // ソ ends in the byte of "\", ー in that of "[": neither delimits anything.
        {"\\m,ソ\\w", {"\\m,ソ", "\\w"}},
        {"  \\a , 1  \\b ", {"\\a , 1", "\\b"}},
    };
    for (const Case& c : cases) {
        Add("a.s", std::string("@@top\n") + c.line);
        // A named file is loaded again on each call, so every row can reuse "a.s" with a new text.
        ASSERT_TRUE(reader.LoadAndJump("a.s", "@@top")) << c.line;
        // The jump stops on the label's own line, so the label is the first command returned.
        // Blanks around a command are trimmed, but those inside, as in "\a , 1", stay.
        Strings expected{"@@top"};
        for (const std::string& s : c.commands) expected.push_back(J(s));
        EXPECT_EQ(ReadAll(), expected) << c.line;
        EXPECT_EQ(reader.CurrentLabel(), "@@top");
    }
}

TEST_F(ReaderTest, CommentsTabsAndLineBreaks) {
    // Four things happen during cleaning besides removing comments: the three kinds of line break
    // are accepted, tabs vanish, a closing mark with no comment open is dropped, and comment marks
    // inside quotes stay. The explicit length 17 keeps the nul in the last piece, where it ends
    // the line "\last".
    files.add("a.s", J("@@Top\r\n"
                       "\\a // gone\r"
                       "// whole line\n"
                       "\\b /* from here\r\n"
                       "all of this\n"
                       "to here */ \\c\n"
                       "\\m,\"/* kept */ // kept\"\n"
                       "\\t\t,\t1\n"
                       "\\x*/y\n"
                       "ソ/*c*/ー\n"
                       "\n") +
                         std::string("\\last\0\\after nul\n", 17));
    ASSERT_TRUE(reader.LoadScript("a.s", false));
    // A line that held only a comment stays as an empty entry. Were it removed, the file lines
    // reported for labels and errors would no longer match the source.
    const Strings expected{"@@Top",
                           "\\a ",
                           "",
                           "\\b ",
                           "",
                           " \\c",
                           "\\m,\"/* kept */ // kept\"",
                           "\\t,1",
                           "\\xy",
                           J("ソー"),
                           "",
                           "\\last"};
    EXPECT_EQ(reader.Lines(), expected);
    ASSERT_EQ(reader.Labels().size(), 1u);
    // The line keeps its spelling "@@Top", while the label table holds the lower-case name and the
    // hash of that name. This is what lets label lookups ignore letter case.
    EXPECT_EQ(reader.Labels()[0].name, "@@top");
    EXPECT_EQ(reader.Labels()[0].hash, static_cast<int32_t>(TextHash("@@top")));
    EXPECT_TRUE(ErrorLogLines().empty());
}

TEST_F(ReaderTest, BlockCommentStateCarriesIntoTheIncludingFile) {
    // The comment opened at the end of b.s is still open when reading returns to a.s, so "\two" is
    // swallowed up to the closing mark.
    Add("a.s", "\\one\n@@@b.s\n\\two */ \\three");
    Add("b.s", "\\b /* open");
    ASSERT_TRUE(reader.LoadScript("a.s", false));
    EXPECT_EQ(reader.Lines(), (Strings{"\\one", "\\b ", " \\three"}));
}

TEST_F(ReaderTest, IncludesOnceOrEveryTime) {
    // With "!" a file is read only the first time, names compared without letter case; the skipped
    // directive leaves neither an empty line nor an error. Without "!" the file is read again each
    // time.
    Add("main.s", "@@main\n@@@!common.s\n@@@!COMMON.S\n@@@twice.s\n@@@twice.s\n\\end");
    Add("common.s", "\\common");
    Add("twice.s", "\\twice");
    ASSERT_TRUE(reader.LoadScript("main.s", false));
    EXPECT_EQ(reader.Lines(), (Strings{"@@main", "\\common", "\\twice", "\\twice", "\\end"}));
    EXPECT_TRUE(ErrorLogLines().empty());
    // Reading included files does not change the current file, which remains the top one.
    EXPECT_EQ(reader.CurrentFile(), "main.s");
}

TEST_F(ReaderTest, IncludesLookInTheIncludersFolderFirst) {
    Add("scene\\a.s", "@@@b.s\n@@@other.s\n@@@..\\up.s");
    Add("scene\\b.s", "\\near");
    Add("b.s", "\\far");
    Add("other.s", "\\root");
    Add("up.s", "\\up");
    ASSERT_TRUE(reader.LoadScript("Scene\\A.s", false));
    EXPECT_EQ(reader.Lines(), (Strings{"\\near", "\\root", "\\up"}));
}

TEST_F(ReaderTest, MissingAndSelfIncludesAreReportedAndLoadingGoesOn) {
    // The file includes itself under another letter case and is still recognised. Neither failed
    // directive leaves a line behind, and the numbers in the log count from 1.
    Add("a.s", "\\one\n@@@missing.s\n@@@A.S\n\\two");
    ASSERT_TRUE(reader.LoadScript("a.s", false));
    EXPECT_EQ(reader.Lines(), (Strings{"\\one", "\\two"}));
    // The messages are the engine's texts as they stand; where the directive was follows them.
    EXPECT_EQ(Log(), (Strings{"[ERROR]:ScriptLoad:指定されたファイルが見つかりません:missing.s",
                              "[インクルード元]:a.s (2行)",
                              "[ERROR]:ScriptLoad:自分のファイルをインクルードしようとしました:A.S",
                              "[インクルード元]:a.s (3行)"}));
    EXPECT_TRUE(ErrorRaised());
}

TEST_F(ReaderTest, IncludeCycleStopsAtTheCap) {
    Add("x.s", "@@x\n\\x");
    // Loading x.s first gives the reader a known current file, so the check below can show that
    // the aborted load does not replace it.
    ASSERT_TRUE(reader.LoadScript("x.s", false));
    Add("a.s", "\\a\n@@@b.s");
    Add("b.s", "\\b\n@@@a.s");
    // The lines read so far stay and the result is that of reading the top file.
    EXPECT_TRUE(reader.LoadScript("a.s", false));
    EXPECT_EQ(Log(), (Strings{"[ERROR]:ScriptLoad:インクルードファイルの無限循環エラーです。",
                              "[読み込み中のファイル]:a.s"}));
    EXPECT_EQ(reader.CurrentFile(), "x.s");
    // Each file adds one line before it includes the next, so the top file and the permitted
    // includes give limit + 1 lines. They alternate from "\a" at index 0, which puts "\a" at every
    // even index, 100 among them. As the load still returns true, only the error flag and the log
    // tell that it was cut short.
    ASSERT_EQ(reader.Lines().size(), TZuvReader::kIncludeLimit + 1);
    EXPECT_EQ(reader.Lines()[0], "\\a");
    EXPECT_EQ(reader.Lines()[1], "\\b");
    EXPECT_EQ(reader.Lines()[100], "\\a");
}

TEST_F(ReaderTest, MissingTopFileFails) {
    Add("x.s", "@@x");
    ASSERT_TRUE(reader.LoadScript("x.s", false));
    EXPECT_FALSE(reader.LoadScript("nothing.s", false));
    EXPECT_EQ(Log(), (Strings{"[ERROR]:ScriptLoad:指定されたファイルが見つかりません:nothing.s",
                              "[ERROR]:ScriptLoad:ファイル読み込みに失敗しました。"}));
    // The old name stays after the failure, but there is nothing left to run. The name alone does
    // not prove that a script is loaded.
    EXPECT_EQ(reader.CurrentFile(), "x.s");
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(ReaderTest, LoadWithoutForceKeepsTheLoadedFile) {
    Add("a.s", "\\old");
    ASSERT_TRUE(reader.LoadScript("a.s", false));
    Add("a.s", "\\new");
    // The same name in other letters counts as loaded, so the source is not read and "\old"
    // remains. A forced load reads it and also takes over the new spelling of the name.
    ASSERT_TRUE(reader.LoadScript("A.S", false));
    EXPECT_EQ(reader.Lines(), Strings{"\\old"});
    ASSERT_TRUE(reader.LoadScript("A.S", true));
    EXPECT_EQ(reader.Lines(), Strings{"\\new"});
    EXPECT_EQ(reader.CurrentFile(), "A.S");
}

TEST_F(ReaderTest, LabelsKnowTheirFileAndLine) {
    // The included lines are spliced in at the directive, giving the combined order: the emptied
    // comment, "@@Start", "\a", two empty lines, "@@Lib", "\b", "@@!quiet", "\q", "@@start", "\c".
    Add("main.s", "// head\n@@Start\n\\a\n@@@sub\\lib.s\n@@start\n\\c");
    Add("sub\\lib.s", "\n\n  @@Lib  \n\\b\n@@!quiet\n\\q");
    ASSERT_TRUE(reader.LoadScript("main.s", false));
    EXPECT_EQ(reader.FindLabel("@@START"), 0);  // a duplicated name finds the first
    EXPECT_EQ(reader.FindLabel("@@nothing"), -1);
    EXPECT_EQ(reader.LabelFile("@@lib"), "sub\\lib.s");
    // Counted from 0 within the label's own file, not within the combined lines, where this label
    // has index 5.
    EXPECT_EQ(reader.LabelFileLine("@@lib"), 2);
    EXPECT_EQ(reader.LabelFileLine("@@nothing"), -1);
    EXPECT_EQ(reader.LabelFile("@@nothing"), "");
    EXPECT_EQ(reader.Labels()[2].silent, 1);
    // Loading alone sets no position; a jump has to follow before commands can be read.
    EXPECT_EQ(reader.PositionText(), "EOF");

    // The offset 1 starts one line below the label, at column 0, so the label line itself is
    // skipped.
    ASSERT_TRUE(reader.JumpToLabel("@@LIB", 1, 0));
    EXPECT_EQ(reader.CurrentLineText(), "\\b");
    EXPECT_EQ(reader.ReadCommand(), "\\b");
    EXPECT_EQ(reader.LabelOffset(), 1);
    EXPECT_EQ(platform::Cp932ToUtf8(reader.PositionText()), "sub\\lib.s @@lib(4行,2桁)");

    // A jump to a label that does not exist changes nothing.
    EXPECT_FALSE(reader.JumpToLabel("@@nothing", 0, 0));
    EXPECT_EQ(reader.CurrentLabel(), "@@lib");
    EXPECT_EQ(reader.CurrentLine(), 6);
    EXPECT_EQ(reader.CurrentColumn(), 2);
}

TEST_F(ReaderTest, ReadingPastTheEndGivesEmptyCommands) {
    Add("a.s", "@@a\n\\one");
    ASSERT_TRUE(reader.LoadAndJump("a.s", "@@a"));
    EXPECT_EQ(ReadAll(), (Strings{"@@a", "\\one"}));
    EXPECT_TRUE(reader.AtEnd());
    // An empty command can also come from an empty line, so a caller has to ask AtEnd() to know
    // that the script is over.
    EXPECT_EQ(reader.ReadCommand(), "");
    EXPECT_EQ(reader.ReadCommand(), "");
    EXPECT_TRUE(reader.AtEnd());

    // A reader that has loaded nothing behaves like one at its end, and a jump in it fails.
    TZuvReader empty(&files);
    EXPECT_TRUE(empty.AtEnd());
    EXPECT_EQ(empty.ReadCommand(), "");
    EXPECT_FALSE(empty.JumpToLabel("@@a", 0, 0));
}

TEST_F(ReaderTest, LoadAndJumpToSelfKeepsTheScript) {
    Add("a.s", "@@a\n\\one\n@@b\n\\two");
    ASSERT_TRUE(reader.LoadAndJump("a.s", "@@a"));
    Add("a.s", "@@b\n\\changed");
    // "SELF" searches the lines already in memory, so the changed file is not noticed and "\two"
    // is still there.
    ASSERT_TRUE(reader.LoadAndJump("SELF", "@@b"));
    EXPECT_EQ(ReadAll(), (Strings{"@@b", "\\two"}));
    ASSERT_TRUE(reader.LoadAndJump("a.s", "@@b"));  // a named file is always loaded again
    EXPECT_EQ(ReadAll(), (Strings{"@@b", "\\changed"}));
    EXPECT_FALSE(reader.LoadAndJump("gone.s", "@@b"));
}

TEST_F(ReaderTest, LinePrefixesAndTheLineHook) {
    Add("a.s", "@@a\nテキスト\n  \\cmd\n\n/x\n@@!quiet\nテキスト\n\n@@b\n\\z");
    std::vector<std::pair<std::string, int32_t>> entered;
    reader.OnLineEnter = [&](const std::string& key, int32_t offset) { entered.emplace_back(key, offset); };
    reader.SetTextLinePrefix(J("\\msg,"));
    reader.SetEmptyLinePrefix("\\br");
    ASSERT_TRUE(reader.LoadAndJump("a.s", "@@a"));
    // Only the plain text line and the empty line get prefixes; lines starting with a backslash or
    // a slash do not. After "@@!quiet" both kinds pass unchanged.
    EXPECT_EQ(ReadAll(), (Strings{"@@a", J("\\msg,テキスト"), "\\cmd", "\\br", "/x", "@@!quiet", J("テキスト"), "",
                                  "@@b", "\\z"}));
    // The hook runs before each line of a labelled section becomes current, with the lines
    // stepped since the label; reading the silent label's line switches it off until "@@b".
    using Entry = std::pair<std::string, int32_t>;
    // The jump reports offset 0 and the next five lines report 1 to 5. Stepping onto "@@b" still
    // happens in the silent section and goes unreported, so the first entry for that label is
    // offset 1, for "\z".
    EXPECT_EQ(entered, (std::vector<Entry>{{"a.s@@a", 0}, {"a.s@@a", 1}, {"a.s@@a", 2}, {"a.s@@a", 3},
                                           {"a.s@@a", 4}, {"a.s@@a", 5}, {"a.s@@b", 1}}));
}

TEST_F(ReaderTest, AnEmptyLinePrefixThatIsTextGetsTheTextPrefix) {
    Add("a.s", "@@a\n");
    reader.SetTextLinePrefix("T:");
    reader.SetEmptyLinePrefix("e");
    ASSERT_TRUE(reader.LoadAndJump("a.s", "@@a"));
    // The break after the label starts no further line, so this step runs off the end, where no
    // prefix may be added.
    reader.StepLine();
    EXPECT_EQ(reader.CurrentLineText(), "");  // past the end: nothing
    Add("a.s", "@@a\n\n");
    ASSERT_TRUE(reader.LoadAndJump("a.s", "@@a"));
    reader.StepLine();
    // The empty line first becomes "e"; as that is no command, it is then treated as text and gets
    // "T:" in front.
    EXPECT_EQ(reader.CurrentLineText(), "T:e");
}

TEST_F(ReaderTest, PrefixesAreCutAt127BytesOnACharacterBoundary) {
    reader.SetTextLinePrefix(std::string(200, 'x'));
    EXPECT_EQ(reader.TextLinePrefix(), std::string(127, 'x'));
    std::string kana;
    for (int i = 0; i < 70; ++i) kana += J("ア");
    reader.SetEmptyLinePrefix(kana);
    // Each kana takes two bytes in code page 932, so a cut at 127 would split the 64th one. The
    // limit falls back to 126 bytes, which is 63 whole characters.
    EXPECT_EQ(reader.EmptyLinePrefix(), kana.substr(0, 126));
}

TEST_F(ReaderTest, ReplaceTableKeepsLongestPatternsFirst) {
    reader.AddReplace("abc", "1", 0);
    reader.AddReplace("ab", "2", 0);
    reader.AddReplace("abcd", "3", 0);
    reader.AddReplace("x", "4", 0);
    reader.AddReplace("wxyz", "5", 0);
    auto patterns = [&] {
        Strings p;
        for (const TReplaceData& r : reader.ReplaceTable()) p.push_back(r.pattern);
        return p;
    };
    // Longer patterns come first so that "ab" cannot consume the start of "abcd" before the longer
    // rule is tried. Patterns of equal length keep the order in which they were added.
    EXPECT_EQ(patterns(), (Strings{"abcd", "wxyz", "abc", "ab", "x"}));
    // The existing entry is replaced in its place, and the table takes the new spelling,
    // replacement and kind without growing.
    EXPECT_TRUE(reader.AddReplace("ABC", "9", 2));  // the same pattern, letter case aside
    EXPECT_EQ(patterns(), (Strings{"abcd", "wxyz", "ABC", "ab", "x"}));
    EXPECT_EQ(reader.ReplaceTable()[2].replacement, "9");
    EXPECT_EQ(reader.ReplaceTable()[2].kind, 2);
    EXPECT_TRUE(reader.DeleteReplace("WXYZ"));
    EXPECT_EQ(patterns(), (Strings{"abcd", "ABC", "ab", "x"}));
    EXPECT_FALSE(reader.DeleteReplace("nothing"));
    reader.SetReplaceEnabled(0);
    reader.SetTextLinePrefix("p");
    // This resets more than the table: the text prefix becomes empty and replacing is switched on
    // again. Prefixes and the switch therefore have to be set after it.
    reader.ClearReplace();
    EXPECT_TRUE(reader.ReplaceTable().empty());
    EXPECT_EQ(reader.TextLinePrefix(), "");
    EXPECT_EQ(reader.ReplaceEnabled(), 1);
}

TEST_F(ReaderTest, ReplacementRulesRewriteEachLine) {
    // Kind 0 replaces plain text without regard to case, 1 puts its replacement before a matching
    // line, and 2 and 4 apply a substitution. Kind 3 splits at the matches and puts its
    // replacement before each part: "a,b" with "\p," gives "\p,a\p,b". Rules work on each other's
    // output: "zzq,r" first becomes "zzqr", because the longer pattern runs first, and then "\qr".
    struct Case {
        std::vector<TReplaceData> rules;
        const char* line;
        const char* expected;
    } cases[] = {
        {{{"Name", "太郎", 0}}, "\\m,NAME and name", "\\m,太郎 and 太郎"},
        // ア's trail byte is 'A': a plain rule never matches inside a character.
        {{{"a", "b", 0}}, "\\m,アa", "\\m,アb"},
        {{{"ソ", "x", 0}}, "\\m,ソ\\", "\\m,x\\"},
        {{{"m/^\\\\say/", "\\voice,1", 1}}, "\\say,hi", "\\voice,1\\say,hi"},
        {{{"m/^\\\\say/", "\\voice,1", 1}}, "\\tell,hi", "\\tell,hi"},
        {{{"s/(\\d+)/<$1>/g", "", 2}}, "\\w,1,22", "\\w,<1>,<22>"},
        {{{"s/a/b/", "", 4}}, "\\a", "\\b"},
        // Regular rules see the line's CR LF, and every CR LF goes afterwards.
        {{{"s/\\r\\n/!/", "", 2}}, "\\a", "\\a!"},
        {{{"s/,/\\r\\n/g", "", 2}}, "\\a,b", "\\ab"},
        {{{"m/,/", "\\p,", 3}}, "a,b", "\\p,a\\p,b"},
        {{{"m/,/", "", 3}, {"zz", "\\", 0}}, "zzq,r", "\\qr"},
        {{{"s/q/r/", "", 7}}, "\\q", "\\q"},  // unknown kinds do nothing
        {{{"", "x", 0}}, "\\q", "\\q"},
    };
    for (const Case& c : cases) {
        reader.ClearReplace();
        for (const TReplaceData& r : c.rules) reader.AddReplace(J(r.pattern), J(r.replacement), r.kind);
        Add("a.s", std::string("@@a\n") + c.line);
        ASSERT_TRUE(reader.LoadAndJump("a.s", "@@a"));
        // The jump leaves the reader on the label line; one step brings it to the line under test.
        reader.StepLine();
        EXPECT_EQ(platform::Cp932ToUtf8(reader.CurrentLineText()), c.expected) << c.line;
    }
    // Switched off, the table does nothing.
    reader.ClearReplace();
    reader.AddReplace("q", "r", 0);
    // Has to come after the clearing, which would switch replacing on again. The rule stays in the
    // table but is not applied.
    reader.SetReplaceEnabled(0);
    Add("a.s", "@@a\n\\q");
    ASSERT_TRUE(reader.LoadAndJump("a.s", "@@a"));
    reader.StepLine();
    EXPECT_EQ(reader.CurrentLineText(), "\\q");
}

TEST(SplitArguments, ElementsAtTopLevelSeparators) {
    // `minimum` pads the result with empty elements: the first row has four real ones and is
    // filled up to nine. With 0 a final separator adds nothing, so "a,b," gives two, and a text of
    // blanks gives none. A closing bracket with no opening one does not push the nesting below
    // zero, so the comma after "]b" still separates.
    struct Case {
        const char* text;
        size_t minimum;
        Strings expected;
    } cases[] = {
        {"\\cmd, a ,\"x,y\",f(1,2),", 9, {"\\cmd", "a", "\"x,y\"", "f(1,2)", "", "", "", "", ""}},
        {"", 3, {"", "", ""}},
        {"   ", 0, {}},
        {"a,,b", 0, {"a", "", "b"}},
        {"a,b,", 0, {"a", "b"}},
        {",", 0, {""}},
        {"x,{a,b},[1,2],(3,4)", 0, {"x", "{a,b}", "[1,2]", "(3,4)"}},
        {"x,\"{\",y", 0, {"x", "\"{\",y"}},   // a brace counts inside quotes
        {"x,\"[\",y", 0, {"x", "\"[\"", "y"}},  // a bracket does not
        {"x,{\",y}", 0, {"x", "{\",y}"}},     // a quote inside braces toggles nothing
        {"ー,a", 0, {"ー", "a"}},            // ー ends in the byte of "["
        {"ソ,a", 0, {"ソ", "a"}},
        {"a,]b,c", 0, {"a", "]b,c"}},
    };
    for (const Case& c : cases) {
        Strings expected;
        for (const std::string& s : c.expected) expected.push_back(J(s));
        EXPECT_EQ(SplitArguments(J(c.text), ',', c.minimum), expected) << c.text;
    }
    EXPECT_EQ(SplitArguments("a;b,c", ";", 0), (Strings{"a", "b,c"}));
    // With no separator character the text comes back as one element.
    EXPECT_EQ(SplitArguments("a,b", "", 0), Strings{"a,b"});
}

class ReaderStateTest : public ReaderTest {
protected:
    void SetUp() override {
        // The base setup has to run first, since it clears the shared log and the error flag.
        ReaderTest::SetUp();
        Add("game.s", "@@top\n\\a\n\\b\\c\\d\n@@next\n\\e");
        reader.SetTextLinePrefix("T:");
        reader.SetEmptyLinePrefix("E:");
        reader.AddReplace("q", "r", 0);
        reader.AddReplace("m/z/", "y", 1);
        ASSERT_TRUE(reader.LoadAndJump("game.s", "@@top"));
        reader.ReadCommand();
        reader.ReadCommand();
        // Two reads took "@@top" and "\a". This one stops in the middle of the third line with
        // "\c\d" unread, so the saved state must carry a column as well as a line.
        ASSERT_EQ(reader.ReadCommand(), "\\b");
        reader.SaveState(saved);
    }
    TMemoryStream saved;
};

TEST_F(ReaderStateTest, RoundTripRestoresThePosition) {
    // The variable part is the current line, a 2-byte length and its 6 bytes, then a 4-byte rule
    // count, then for each rule two texts with 2-byte lengths and a 4-byte kind. That makes 10
    // bytes for "q" and 13 for "m/z/".
    ASSERT_EQ(saved.Size(), TZuvReader::kStateFixedSize + 2 + 6 + 4 + (2 + 1 + 2 + 1 + 4) + (2 + 4 + 2 + 1 + 4));
    EXPECT_EQ(saved.Bytes()[0], 6);
    EXPECT_EQ(saved.Bytes().substr(1, 6), "game.s");
    // The file name field takes one length byte and 127 bytes of text, so the label's length byte
    // is at 128 and its text starts at 129.
    EXPECT_EQ(saved.Bytes()[128], 5);
    EXPECT_EQ(saved.Bytes().substr(129, 5), "@@top");

    TZuvReader other(&files);
    // Saving leaves the stream at its end, so it has to be rewound before the load.
    saved.Seek(0);
    ASSERT_TRUE(other.LoadState(saved));
    EXPECT_EQ(other.CurrentFile(), "game.s");
    EXPECT_EQ(other.CurrentLabel(), "@@top");
    EXPECT_EQ(other.LabelOffset(), 2);
    EXPECT_EQ(other.CurrentColumn(), 2);
    EXPECT_EQ(other.TextLinePrefix(), "T:");
    EXPECT_EQ(other.EmptyLinePrefix(), "E:");
    ASSERT_EQ(other.ReplaceTable().size(), 2u);
    EXPECT_EQ(other.ReplaceTable()[0].pattern, "m/z/");
    EXPECT_EQ(other.ReplaceTable()[0].kind, 1);
    EXPECT_EQ(other.ReadCommand(), "\\c");
    EXPECT_EQ(other.ReadCommand(), "\\d");
    EXPECT_EQ(other.ReadCommand(), "@@next");
}

TEST_F(ReaderStateTest, LengthBytesBeyondTheFieldAreClamped) {
    std::string bytes = saved.Bytes();
    // 200 is cut to the 127 bytes that the field can hold; reading all 200 would run into the
    // fields behind it.
    bytes[128] = static_cast<char>(200);  // label name claims more than its field holds
    TMemoryStream damaged(bytes);
    TZuvReader other(&files);
    EXPECT_FALSE(other.LoadState(damaged));  // no label of that 127-byte name
    // The fields after it were still read from their own places.
    EXPECT_EQ(other.TextLinePrefix(), "T:");
    // A false result is not the same as no change: the prefixes and rules have been taken over,
    // and only the position is missing.
    EXPECT_EQ(other.ReplaceTable().size(), 2u);
    EXPECT_TRUE(other.AtEnd());
    EXPECT_EQ(other.ReadCommand(), "");
}

TEST_F(ReaderStateTest, ShortOrDamagedRecordsThrowAndChangeNothing) {
    const std::string bytes = saved.Bytes();
    std::string badCount = bytes;
    // The rule count follows the fixed part and the saved line, which is a 2-byte length and 6
    // bytes of text.
    const size_t countAt = TZuvReader::kStateFixedSize + 2 + 6;
    badCount.replace(countAt, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string negative = bytes;
    negative.replace(countAt, 4, std::string("\xff\xff\xff\xff", 4));
    std::string longLine = bytes;
    // The line now claims 255 bytes, while only 33 follow its length field.
    longLine.replace(TZuvReader::kStateFixedSize, 2, std::string("\xff\x00", 2));
    for (const std::string& b : {bytes.substr(0, 100), bytes.substr(0, 520), bytes.substr(0, bytes.size() - 1), badCount,
                                 negative, longLine}) {
        TZuvReader other(&files);
        other.SetTextLinePrefix("keep");
        TMemoryStream s(b);
        EXPECT_THROW(other.LoadState(s), EZuvError) << b.size();
        // The marker and the empty table show that the whole record is read and checked before
        // anything is applied, so a caller that catches the error still has its former reader.
        EXPECT_EQ(other.TextLinePrefix(), "keep");
        EXPECT_TRUE(other.ReplaceTable().empty());
        EXPECT_EQ(other.CurrentFile(), "");
    }
}

TEST_F(ReaderStateTest, AVanishedLabelLeavesNothingToRun) {
    // The record is sound here, but it names a label that the script no longer has. The load
    // therefore answers false instead of throwing, and leaves the reader at its end rather than at
    // some other label.
    Add("game.s", "@@other\n\\x");
    TZuvReader other(&files);
    saved.Seek(0);
    EXPECT_FALSE(other.LoadState(saved));
    EXPECT_EQ(other.CurrentLabel(), "");
    EXPECT_TRUE(other.AtEnd());
    EXPECT_EQ(other.ReadCommand(), "");
}

}  // namespace
