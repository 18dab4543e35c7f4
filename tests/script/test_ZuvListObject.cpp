// The `list` object: editing, name=value lines, searching, sorting and joining, reading a data
// file, assigning another list, writing to disk, the range errors with their texts and its saved
// state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless/ZuvTestGame.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

// Each test gets its own built game and a script thread whose current object is a new list named
// L, so bare commands act on L until another \scp.
struct ListObject : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n");
        // The breaks mix CR LF, a lone CR and a lone LF, and the text ends with a break. The load
        // test expects four lines, so that final break adds no empty fifth one.
        game.AddBytes("lines.txt", "one\r\ntwo\rthree\nfour\r\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Run("\\var,list,L\\scp,L");
    }
    // The lines joined with "|".
    std::string Lines() {
        // The join overwrites ResultStr[0], so a test must check an earlier answer before calling
        // this.
        t->Run("\\txt,\"|\"");
        return t->ResultStr();
    }
    std::string ReadDisk(const std::filesystem::path& p) {
        // Binary mode keeps the CR LF pairs as they are on disk; a file that cannot be opened
        // gives an empty text.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ListObject, EditingCommandsShapeTheLines) {
    const struct {
        const char* commands;
        const char* lines;
    } cases[] = {
        {"\\a,\"x\"\\a,\"y\"", "x|y"},
        {"\\a,\"a\"\\a,\"c\"\\aa,1,\"b\"", "a|b|c"},
        {"\\a,\"a\"\\aa,1,\"b\"", "a|b"},                  // i = count appends
        {"\\a,\"a\"\\aa,5,\"b\"\\aa,-1,\"b\"", "a"},       // out of range: nothing
        {"\\a,\"a\"\\s,0,\"z\"", "z"},
        {"\\a,\"a\"\\a,\"b\"\\d", "a"},
        {"\\d\\d", ""},                                  // on an empty list: nothing
        {"\\a,\"a\"\\a,\"b\"\\a,\"c\"\\dd,1\\dd,9", "a|c"},
        {"\\a,\"a\"\\i", ""},
        {"\\c,3\\s,2,\"e\"", "e"},                         // three empty lines; joined they leave "e"
        {"\\a,\"1\"\\a,\"2\"\\a,\"3\"\\a,\"4\"\\a,\"5\"\\c,1", "1"},
        {"\\a,\"1\"\\c,-2", ""},
        {"\\a,\"a\"\\a,\"b\"\\sw,0,1\\sw,0,7", "b|a"},
        {"\\a,\"b\"\\a,\"C\"\\a,\"a\"\\a,\"B\"\\sort", "b|B|C|a"},  // ahead: see the sort case below
        {"\\a,\"a=1\"\\v,\"b\",\"2\"\\v,\"A\",\"3\"", "A=3|b=2"},
        {"\\a,\"a=1\"\\a,\"b=2\"\\v,\"a\",\"\"", "b=2"},
        {"\\ad,\",\",\"p,q,,r\",0,0", "p|q||r"},
        {"\\ad,\",\",\"p,q//,r\",0,1", "p|q"},
    };
    for (const auto& k : cases) {
        t->Run("\\i");
        t->Run(k.commands);
        // The sort row still runs, so the error check after the loop covers it, but its order is
        // compared only in the next test.
        if (std::string(k.commands).find("sort") != std::string::npos) continue;  // checked below
        EXPECT_EQ(Lines(), k.lines) << k.commands;
    }
    // Checked once for the whole table: inserts, deletes and swaps outside the range must change
    // nothing and raise no error either.
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ListObject, SortIgnoresLetterCaseAndKeepsEqualLinesInOrder) {
    // "b" and "B" compare equal and "b" was added first, so it stays ahead of "B".
    t->Run("\\a,\"b\"\\a,\"C\"\\a,\"a\"\\a,\"B\"\\sort");
    EXPECT_EQ(Lines(), "a|b|B|C");
}

TEST_F(ListObject, JoinLeavesNoSeparatorBehindLeadingEmptyLines) {
    EXPECT_EQ(Lines(), "");
    // The lines are "", "", "a", "", "b". The two in front add no comma, while the empty one after
    // "a" keeps its own.
    t->Run("\\c,2\\a,\"a\"\\a,\"\"\\a,\"b\"\\txt,\",\"");
    EXPECT_EQ(t->ResultStr(), "a,,b");
}

TEST_F(ListObject, QueriesFindLinesNamesAndValues) {
    t->Run("\\a,\"a=1\"\\a,\"plain\"\\a,\"n=$1F\"\\a,\"big=4294967297\"");
    const struct {
        const char* query;
        const char* text;
        int32_t number;
    } cases[] = {
        {"\\?c", "", 4},
        {"\\?s,0", "a=1", 0},
        {"\\?n,0", "a", 0},
        {"\\?n,1", "", 0},           // no "=": an empty name
        {"\\?v,\"A\"", "1", 1},      // names ignore case
        {"\\?v,\"n\"", "$1F", 31},
        {"\\?v,\"big\"", "4294967297", 1},  // the low 32 bits of 64
        {"\\?v,\"none\"", "", 0},
        {"\\idx,\"PLAIN\"", "", 1},
        {"\\idx,\"missing\"", "", -1},
        {"\\idxn,\"n\"", "", 2},
        {"\\idxn,\"zz\"", "", -1},
    };
    // Results persist between commands, so the row for "none" also shows that a failed lookup
    // clears both the text "4294967297" and the number 1 left by the row before it.
    for (const auto& k : cases) {
        t->Run(k.query);
        EXPECT_EQ(t->ResultStr(), k.text) << k.query;
        EXPECT_EQ(t->ResultInt(), k.number) << k.query;
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ListObject, OutOfRangeLinesReportWithTheElementAsWritten) {
    // With one line, 0 is the only valid index. `1+2` comes to 3 and misses, yet the report quotes
    // the expression, not its value.
    t->Run("\\a,\"x\"");
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"\\s,1+2,\"y\"", "\\s:範囲外の行にアクセスしました：1+2"},
        {"\\?s,-1", "\\?s:範囲外の行にアクセスしました：-1"},
        {"\\?n,5", "\\?n:範囲外の行にアクセスしました：5"},
        {"\\asn,\"nobody\"", "\\asn:オブジェクトが存在しません：\"nobody\""},
        {"\\asn,math", "\\asn:異なるオブジェクトはAssignできません：math"},
        {"\\l,\"missing.txt\"", "\\l:ファイルの読み込みに失敗：missing.txt"},
    };
    for (const auto& k : cases) {
        game.ClearErrors();
        // A marker in ResultStr[0] shows whether the failing command wrote an answer before it
        // gave up.
        t->Run("\\cal,ResultStr[0]=\"kept\"");
        t->Run(k.command);
        EXPECT_TRUE(t->Error()) << k.command;
        EXPECT_NE(game.ErrorLog().find(k.message), std::string::npos) << k.command << "\n" << game.ErrorLog();
        EXPECT_EQ(t->ResultStr(), "kept") << "results stay untouched: " << k.command;
    }
    game.ClearErrors();
    // The failed \l is among the commands above, so a file that cannot be read must not empty the
    // list first.
    EXPECT_EQ(Lines(), "x");
}

TEST_F(ListObject, LoadsDataFileLinesAndAssignsAnotherList) {
    t->Run("\\a,\"old\"\\l,\"lines.txt\"");
    EXPECT_EQ(Lines(), "one|two|three|four");
    t->Run("\\var,list,M\\scp,M\\a,\"m\"\\asn,L");
    EXPECT_EQ(Lines(), "one|two|three|four");
    // M is the current object here, so this assigns the list to itself; clearing the target before
    // copying would lose the lines.
    t->Run("\\asn,M");
    EXPECT_EQ(Lines(), "one|two|three|four");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ListObject, WritesLinesToADiskFileUnderTheGameRoot) {
    t->Run("\\a,\"a\"\\a,\"b\"");
    // The script spells the folder in lower case with a backslash, and the file lands in SaveData
    // on disk. The last line gets its CR LF as well.
    t->Command("\\stf,\"savedata\\list.txt\"");
    EXPECT_EQ(ReadDisk(game.Root() / "SaveData" / "list.txt"), "a\r\nb\r\n");
    t->Command("\\stf,\"..\\escape.txt\"");
    EXPECT_FALSE(std::filesystem::exists(game.Root().parent_path() / "escape.txt"));
    EXPECT_NE(game.ErrorLog().find("\\stf: ..\\escape.txt: the name climbs out"), std::string::npos) << game.ErrorLog();
    EXPECT_FALSE(t->Error()) << "a refused write never stops the script";
}

TEST_F(ListObject, LinesTravelWithTheObjectState) {
    t->Run("\\a,\"a\"\\a,\"\"\\a,\"c=3\"");
    TZuvObjectDataCustom* o = t->Script().Objects().Find(t->Str("L"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->StateText(), "Lines(3)");
    TMemoryStream s;
    ASSERT_TRUE(o->SaveState(s));
    // Emptying the list between saving and loading makes sure that the lines checked below come
    // from the record.
    t->Run("\\i");
    s.Seek(0);
    ASSERT_TRUE(o->LoadState(s));
    EXPECT_EQ(Lines(), "a||c=3");
    t->Run("\\?c");
    EXPECT_EQ(t->ResultInt(), 3);
    // These four bytes are the count 2147483647 with no lines behind it. The load has to refuse it
    // before it touches the lines already held.
    TMemoryStream damaged(std::string("\xff\xff\xff\x7f", 4));
    EXPECT_FALSE(o->LoadState(damaged)) << "a count the record cannot hold";
    t->Run("\\?c");
    EXPECT_EQ(t->ResultInt(), 3) << "a damaged record changes nothing";
}

}  // namespace
}  // namespace zuv
