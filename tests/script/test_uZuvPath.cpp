// Script paths (normalising, finding files, search folders), the file object and the label log.
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "script/ZuvFileIO.h"
#include "script/ZuvReaderLib.h"
#include "script/uLabelLog.h"
#include "script/uZuvPath.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Runs script paths and the label log first as bare objects and then through a live script thread.
// The bare TZuvPath tests swap the file system for hooks, so a lookup depends only on the name
// sets they supply. The PathScripts tests build a game from in-memory texts and send it commands,
// which reach the thread's own path object and the file object that resolves names through it.
// LogCapture empties the process-wide error log around a test, so a line count shows exactly what
// that test reported.
struct LogCapture {
    LogCapture() {
        SetErrorLogFileName("");
        ResetErrorLog();
        ClearErrorRaised();
    }
    // The log outlives the test, so its lines and the raised flag are cleared again here. The file
    // name is set to a fixed one, not to whatever was in force before.
    ~LogCapture() {
        ResetErrorLog();
        ClearErrorRaised();
        SetErrorLogFileName("ERRORLOG.txt");
    }
    size_t Lines() const { return ErrorLogLines().size(); }
    std::string All() const {
        std::string s;
        for (auto& l : ErrorLogLines()) s += Utf8(l) + "\n";
        return s;
    }
};

TEST(ScriptPath, NormalizeFoldsDotsAndMendsSeparators) {
    LogCapture log;
    TZuvPath path;
    struct Case {
        const char* in;
        const char* out;
        // Number of log lines expected. A leading ".." has nothing to fold and stays without a
        // report. Mending is a single pass: three separators in a row become two, with one report.
        // The second byte of 表 and ソ in Shift-JIS is 0x5C, the same as a separator, so these rows
        // fail if the code scans bytes instead of characters.
        size_t reports;
    } cases[] = {
        {"a\\b\\..\\c", "a\\c", 0},     {"a\\b\\..\\..\\c", "c", 0},  {"..\\x", "..\\x", 0},
        {"a\\..\\b\\", "b\\", 0},       {"\\bg\\a.png", "bg\\a.png", 1}, {"a/b", "a\\b", 1},
        {"a\\\\\\b", "a\\\\b", 1},      {"表\\..\\x", "x", 0},          {"", "", 0},
        {"ソ\\\\a", "ソ\\a", 1},
    };
    for (const Case& c : cases) {
        // The log is emptied for each row, otherwise reports of earlier rows would add to the
        // count.
        ResetErrorLog();
        EXPECT_EQ(Utf8(path.Normalize(Sjis(c.in), true)), c.out) << c.in;
        EXPECT_EQ(log.Lines(), c.reports) << c.in;
    }
    EXPECT_NE(log.All().find("FileIO：パスに\\\\が含まないでください：ソ\\\\a"), std::string::npos) << log.All();
    ResetErrorLog();
    path.Normalize("\\x", true);
    EXPECT_NE(log.All().find("FileIO：パスの最初に\\を付けないでください：\\x"), std::string::npos) << log.All();
    // Quiet, or without the report flag, the name is mended all the same without a message.
    ResetErrorLog();
    path.SetQuiet(true);
    EXPECT_EQ(path.Normalize("a/b", true), "a\\b");
    path.SetQuiet(false);
    EXPECT_EQ(path.Normalize("a/b", false), "a\\b");
    EXPECT_EQ(log.Lines(), 0u);
}

TEST(ScriptPath, FindFileTriesTheScriptFolderThenTheNameThenTheSearchFolders) {
    LogCapture log;
    TZuvPath path;
    std::set<std::string> files = {"scn\\a.png", "a.png", "bg\\b.png", "img\\b.png", "img\\c.png"};
    std::vector<std::string> used;
    path.existsHook = [&](const std::string& n) { return files.count(n) != 0; };
    path.usedHook = [&](const std::string& n) { used.push_back(n); };
    path.baseFolderHook = [] { return std::string("scn\\"); };
    path.AddEntry("bg");
    path.AddEntry("img\\");
    // The name exists both in the script folder and on its own; the folder from baseFolderHook is
    // tried first.
    EXPECT_EQ(path.FindFile("a.png", true, true), "scn\\a.png");
    // Both search folders hold b.png, so the order of the AddEntry calls decides and bg wins.
    EXPECT_EQ(path.FindFile("b.png", true, true), "bg\\b.png");
    EXPECT_EQ(path.FindFile("c.png", false, true), "img\\c.png");
    // c.png was found too but is absent here, because its lookup passed false as the second
    // argument, which keeps usedHook from being called.
    EXPECT_EQ(used, (std::vector<std::string>{"scn\\a.png", "bg\\b.png"}));
    EXPECT_EQ(log.Lines(), 0u);
    EXPECT_EQ(path.FindFile("none.png", true, false), "");
    EXPECT_EQ(log.Lines(), 0u);
    EXPECT_EQ(path.FindFile("none.png", true, true), "");
    EXPECT_NE(log.All().find("FileIO：指定されたファイルが見つかりません：none.png"), std::string::npos);
    // Without the hook no name counts as existing, so even a.png, found earlier, gives an empty
    // result.
    path.existsHook = nullptr;
    EXPECT_EQ(path.FindFile("a.png", true, true), "");
}

TEST(ScriptPath, SearchFoldersKeepTheirTrailingSeparatorAndSurviveASave) {
    TZuvPath path;
    path.AddEntry("bg");
    // The same folder as "bg" once the separator is added and case is ignored, so no second entry
    // appears.
    path.AddEntry("BG\\");
    path.AddEntry("");  // nothing to add
    path.AddEntry(Sjis("表"));  // its trail byte is 0x5C, but it does not end with a separator
    EXPECT_EQ(path.Entries(), (std::vector<std::string>{"bg\\", Sjis("表\\")}));
    // Deleting compares with the stored text and adds no separator: "bg" does not match the entry
    // "bg\", and both entries stay.
    path.DeleteEntry("bg");
    EXPECT_EQ(path.Entries().size(), 2u);
    path.SetLocked(true);
    TMemoryStream s;
    path.SaveToStream(s);
    TZuvPath loaded;
    // Writing leaves the position at the end of the stream, so it must be rewound before loading.
    s.Seek(0);
    loaded.LoadFromStream(s);
    EXPECT_EQ(loaded.Entries(), path.Entries());
    EXPECT_TRUE(loaded.Locked());
    path.DeleteEntry("bg\\");
    EXPECT_EQ(path.Entries(), (std::vector<std::string>{Sjis("表\\")}));
    // Clearing drops the lock along with the folders.
    path.Clear();
    EXPECT_FALSE(path.Locked());
    // A damaged record is refused instead of read past its end.
    TMemoryStream bad(std::string("\x10\0\0\0\x01\0", 6));
    EXPECT_THROW(loaded.LoadFromStream(bad), EZuvError);
    EXPECT_FALSE(EndsWithPathSeparator(""));
    EXPECT_TRUE(EndsWithPathSeparator(Sjis("表\\")));
    // The last byte of 表 is 0x5C, so a plain byte search for the last separator would return the
    // whole string instead of stopping after ソ\.
    EXPECT_EQ(DirectoryPart(Sjis("ソ\\表")), Sjis("ソ\\"));
}

TEST(LabelLog, KeepsTheLargestNumberUnlessForced) {
    TLabelLog log;
    EXPECT_EQ(log.GetNumber("k"), -1);
    EXPECT_TRUE(log.SetNumber("k", 7, false));
    // Keys ignore case, so this meets the stored 7. The smaller 5 is refused, false is returned
    // and 7 stays; only the forced call below can lower it.
    EXPECT_FALSE(log.SetNumber("K", 5, false));
    EXPECT_EQ(log.GetNumber("k"), 7);
    EXPECT_TRUE(log.SetNumber("k", 5, true));
    EXPECT_EQ(log.GetNumber("K"), 5);
    TMemoryStream s;
    ASSERT_TRUE(log.SaveToStream(s));
    TLabelLog again;
    s.Seek(0);
    ASSERT_TRUE(again.LoadFromStream(s));
    EXPECT_EQ(again.GetNumber("k"), 5);
}

struct PathScripts : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        game.AddText("scn\\Story.s", "@@s\n\\clk\n");
        // The line ends are mixed on purpose: CR LF, a lone LF and a lone CR each end one line.
        // That gives five lines, and the final LF does not start a sixth.
        game.AddText("text\\list.txt", "name=Taro\r\ncount=$1F\nbig=99999999999\rplain line\n=empty\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Script().Config().fileErrorQuiet = false;
        // A quiet path keeps its messages out of the log, so quiet is switched off before the
        // script starts.
        t->Script().Path().SetQuiet(false);
        t->Go();
        t->Frame();
    }
    void TearDown() override { t.reset(); }
};

TEST_F(PathScripts, PathCommands) {
    t->Run("\\scp,path\\a,\"bg\"\\a,\"BG\\\"\\a,\"\"\\d,\"bg\"\\lk,1\\?lk");
    EXPECT_EQ(t->Script().Path().Entries(), (std::vector<std::string>{"bg\\"}));
    EXPECT_EQ(t->ResultInt(), 1);
    // With its separator the entry matches and goes. The lock set above is lifted by \i, so \?lk
    // now gives 0.
    t->Run("\\d,\"bg\\\"\\i\\?lk");
    EXPECT_TRUE(t->Script().Path().Entries().empty());
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(PathScripts, FileObjectReadsLinesAndValues) {
    // The file lies in text\, which is not a search folder yet, so loading by the bare name fails
    // and is logged.
    t->Run("\\gvar,file,f\\scp,f\\l,\"list.txt\"");
    EXPECT_NE(game.ErrorLog().find("\\l:ファイルの読み込みに失敗：list.txt"), std::string::npos) << game.ErrorLog();
    // The expected failure is cleared, or the error check at the end of the test would trip over
    // it.
    game.ClearErrors();
    t->Run("\\scp,path\\a,\"text\"\\scp,f\\l,\"list.txt\"\\c");
    EXPECT_EQ(t->ResultInt(), 5);
    struct Case {
        const char* command;
        const char* str;
        // Integer result beside the text. "$1F" is read as hexadecimal, 16 + 15 = 31, while
        // 99999999999 does not fit 32 bits and gives 0 although its text is kept whole. Line
        // indexes start at 0, so 3 is the fourth line and 5 is past the end.
        int32_t number;
    } cases[] = {
        {"\\g,\"NAME\"", "Taro", 0},   {"\\g,\"count\"", "$1F", 31}, {"\\g,\"big\"", "99999999999", 0},
        {"\\g,\"\"", "empty", 0},      {"\\g,\"none\"", "", 0},      {"\\gl,3", "plain line", 0},
        {"\\gl,5", "", 0},             {"\\gl,-1", "", 0},           {"\\?l", "text\\list.txt", 0},
    };
    for (const Case& c : cases) {
        t->Command(c.command);
        EXPECT_EQ(t->ResultStr(), c.str) << c.command;
        EXPECT_EQ(t->ResultInt(), c.number) << c.command;
    }
    t->Run("\\i\\c");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(PathScripts, FileObjectStateReloadsItsFile) {
    t->Run("\\scp,path\\a,\"text\"\\gvar,file,f\\scp,f\\l,\"list.txt\"");
    TZuvObjectDataCustom* f = t->Script().Objects().Find("0_f,0");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Utf8(f->StateText()), "file(text\\list.txt)");
    TMemoryStream s;
    ASSERT_TRUE(f->SaveState(s));
    // Emptying the object first means that the five lines counted below can only come from
    // LoadState.
    t->Run("\\i");
    s.Seek(0);
    ASSERT_TRUE(f->LoadState(s));
    t->Command("\\c");
    EXPECT_EQ(t->ResultInt(), 5);
    TMemoryStream shortState(std::string("\x09\0ab", 4));
    // A cut state is refused by returning false, unlike TZuvPath, whose loading throws.
    EXPECT_FALSE(f->LoadState(shortState));
}

TEST_F(PathScripts, JumpsResolveScriptFilesThroughThePath) {
    t->Run("\\scp,path\\a,\"scn\"\\go,@@s,\"Story.s\"");
    // The reader keeps the resolved name with its folder, not the bare name given to \go.
    EXPECT_EQ(t->Script().Reader().CurrentFile(), "scn\\Story.s");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

}  // namespace
