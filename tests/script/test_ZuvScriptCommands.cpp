// The built-in commands: declarations, text functions, the formatter, regular expressions,
// look-ups and the thread requests.
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "script/ZuvScriptCommands.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Puts each test on a running game thread: SetUp builds a game from a small script and one image,
// starts the thread and steps one frame, so the script is parked at the first \clk while the test
// issues its own commands through Command or Run. The label @@other and the image are there for
// the look-up tests.
struct Commands : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n\\clk\n@@other\n\\clk\n");
        game.AddText("bg\\sky.png", "png");
        // A failed build returns from here with t still null; Google Test then skips the test
        // body, and TearDown copes with the null pointer.
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Go();
        t->Frame();
    }
    void TearDown() override { t.reset(); }
};

// \hlen, \hpos and \hcpy work in Shift-JIS bytes, \len and \pos in whole characters: "表ソab" has 4
// characters but 2+2+1+1 = 6 bytes, and ソ in "表ソ" is at character 2 but at byte 3. Positions start
// at 1, and 0 means not found. \pos and \rep ignore letter case.
TEST_F(Commands, TextFunctions) {
    struct Case {
        const char* command;
        const char* str;  // expected ResultStr[0], or null to check ResultInt
        int32_t number;
    } cases[] = {
        {"\\len,\"表ソab\"", nullptr, 4},
        {"\\hlen,\"表ソab\"", nullptr, 6},
        {"\\pos,\"B\",\"xab\"", nullptr, 3},
        {"\\pos,\"ソ\",\"表ソ\"", nullptr, 2},
        {"\\hpos,\"ソ\",\"表ソ\"", nullptr, 3},
        // "\" is the trail byte of both characters; a byte match inside a character does not count.
        {"\\hpos,\"\\\",\"表ソ\"", nullptr, 0},
        {"\\hpos,\"z\",\"abc\"", nullptr, 0},
        {"\\cpy,\"abcdef\",2,3", "bcd", 0},
        {"\\copy,\"表ソab\",2,2", "ソa", 0},
        {"\\hcpy,\"abcdef\",2,3", "bcd", 0},
        {"\\hcpy,\"abcdef\",0,2", "ab", 0},
        {"\\hcpy,\"abcdef\",-5,3", "abc", 0},
        {"\\hcpy,\"abcdef\",5,100", "ef", 0},
        {"\\hcpy,\"abcdef\",7,1", "", 0},
        {"\\hcpy,\"abcdef\",2,-1", "", 0},
        {"\\hcpy,\"abcdef\",3,2147483647", "cdef", 0},
        {"\\upc,\"abcソz\"", "ABCソZ", 0},
        {"\\lowc,\"ABCソZ\"", "abcソz", 0},
        {"\\trim,\"  a b \"", "a b", 0},
        {"\\rep,\"aXbxc\",\"x\",\"-\"", "a-b-c", 0},
        {"\\rep,\"表ソ\",\"\\\",\"!\"", "表ソ", 0},
        {"\\zenc,\"A1\"", "Ａ１", 0},
        {"\\hanc,\"Ａ１\"", "A1", 0},
    };
    // \hcpy clamps its range: a start of 0 or -5 counts as 1 with the count unchanged, so -5,3
    // gives "abc", while a start past the end or a negative count gives an empty string. A count
    // of 2147483647 from byte 3 still gives "cdef", so start plus count must not overflow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        t->Command(c.command);
        if (c.str)
            EXPECT_EQ(t->ResultStr(), c.str);
        else
            EXPECT_EQ(t->ResultInt(), c.number);
    }
    // Out-of-range positions and failed searches are ordinary results, so the whole table has to
    // leave the error state untouched.
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(Commands, ResultCommandsClearAllResultsFirst) {
    // Empty parts count here: "a,b,,c" splits into 4, with an empty string in slot 2.
    t->Command("\\div,\",\",\"a,b,,c\",0");
    EXPECT_EQ(t->ResultInt(), 4);
    EXPECT_EQ(t->ResultStr(1), "b");
    EXPECT_EQ(t->ResultStr(2), "");
    EXPECT_EQ(t->ResultStr(3), "c");
    // With 1 as the last argument the blank after the comma is dropped, so " y" comes back as "y".
    // Two parts fill slots 0 and 1, which leaves slot 3 to show whether the earlier "c" is gone.
    t->Command("\\div,\",\",\"x , y\",1");
    EXPECT_EQ(t->ResultInt(), 2);
    EXPECT_EQ(t->ResultStr(1), "y");
    EXPECT_EQ(t->ResultStr(3), "");  // cleared
    // \len delivers a number, yet it too has to empty the text results, or the first part of the
    // split would still be in slot 0.
    t->Command("\\len,\"abc\"");
    EXPECT_EQ(t->ResultStr(0), "");
}

// A format may hold at most one conversion, and it must fit the kind of value: %s with a number
// and %d with a text are both refused. Text without a conversion, such as "plain", is accepted and
// the value ignored. The index in %0:s names the one argument there is, so %1:d fails, as do %*d,
// %n and a width of 99999.
TEST(ScriptFormat, TakesExactlyOneArgumentOfTheMatchingKind) {
    struct Case {
        const char* format;
        bool isText;
        int32_t number;
        const char* text;
        const char* out;  // null: a format error, nothing added
    } cases[] = {
        {"%d", false, 5, "", "5"},
        {"n=%5d|", false, 42, "", "n=   42|"},
        {"%-4d|", false, 7, "", "7   |"},
        {"%.3d", false, -7, "", "-007"},
        {"%x", false, 255, "", "FF"},
        {"%u", false, -1, "", "4294967295"},
        {"%d", false, INT32_MIN, "", "-2147483648"},
        {"[%s]", true, 0, "ab", "[ab]"},
        {"%.3s", true, 0, "表ソ", "表"},  // cut at a character boundary, never inside one
        {"%0:s", true, 0, "x", "x"},
        {"100%%", false, 1, "", "100%"},
        {"plain", false, 1, "", "plain"},
        {"%s", false, 5, "", nullptr},
        {"%d", true, 0, "5", nullptr},
        {"%d%d", false, 1, "", nullptr},
        {"%n", false, 1, "", nullptr},
        {"%1:d", false, 1, "", nullptr},
        {"%*d", false, 1, "", nullptr},
        {"%99999d", false, 1, "", nullptr},
        {"%", false, 1, "", nullptr},
    };
    for (const Case& c : cases) {
        // The leading "<" shows that the result is appended to what out already holds, and that a
        // refused format leaves it as it was.
        std::string out = "<";
        bool ok = FormatScriptValue(Sjis(c.format), c.isText ? TValueKind::Text : TValueKind::Integer, c.number, Sjis(c.text), out);
        EXPECT_EQ(ok, c.out != nullptr) << c.format;
        EXPECT_EQ(Utf8(out), std::string("<") + (c.out ? c.out : "")) << c.format;
    }
}

TEST_F(Commands, FmtConcatenatesThePairs) {
    // Each pair is formatted on its own and a failing one adds nothing: 1 gives "1", "a" gives
    // "-a", "%s" with the number 2 is refused, and 4 gives "!004".
    t->Command("\\fmt,\"%d\",1,\"-%s\",\"a\",\"%s\",2,\"!%.3d\",4");
    EXPECT_EQ(t->ResultStr(), "1-a!004");
}

TEST_F(Commands, DeclarationRules) {
    // Declaring n a second time must keep its value 4 rather than reset it.
    t->Run("\\var,int,n\\cal,n=4\\var,int,n");
    EXPECT_EQ(t->Int("n"), 4);
    t->Run("\\var,str,s,t[3]\\cal,t[2]=\"x\"\\var,obj,o");
    EXPECT_EQ(t->Str("t[2]"), "x");
    t->Run("\\cal,o=t[2]");
    EXPECT_EQ(t->Str("o"), "x");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    // An owning object variable creates its objects and is not writable.
    t->Run("\\var,img,p[2]");
    // The element index follows the comma in an object name, so 0_p,1 is the second image of p[2].
    EXPECT_NE(t->Script().Objects().Find("0_p,1"), nullptr);
    t->Run("\\cal,p=1");
    EXPECT_NE(game.ErrorLog().find("変数に書き込みロックがかかっています"), std::string::npos) << game.ErrorLog();
    game.ClearErrors();
    // Deleting the variable has to take its objects along, although assigning to it is refused.
    t->Run("\\del,p");
    EXPECT_EQ(t->Script().Objects().Find("0_p,1"), nullptr);
    // A kind nobody knows creates nothing.
    t->Run("\\var,nosuchkind,q");
    EXPECT_NE(game.ErrorLog().find("Objectの生成に失敗しました：0_q,0"), std::string::npos) << game.ErrorLog();
}

TEST_F(Commands, SharedObjectVariablesSurviveAReset) {
    t->Run("\\svar,img,shared");
    EXPECT_NE(t->Script().Objects().Find("0_shared,0"), nullptr);
    t->Script().Reset();  // empties the object manager, not the shared store
    EXPECT_EQ(t->Script().Objects().Find("0_shared,0"), nullptr);
    // The object is already gone while the variable still exists; \del must accept that without an
    // error and remove the variable.
    t->Run("\\del,shared");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    EXPECT_EQ(t->Script().Calc().LookupVariable("shared", 0), vsNone);
}

TEST_F(Commands, VariableStoresAndLookups) {
    t->Run("\\svar,int,a\\gvar,int,b\\var,int,c");
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 0}, {"ResultInt", 2}};
    for (const Case& c : cases) {
        // \vexs answers with the number of the store: 1 for \svar, 2 for \gvar, 3 for \var and 0
        // for an unknown name. ResultInt answers 2, so it is found in the same store as the \gvar
        // variables.
        t->Command(std::string("\\vexs,") + c.name);
        EXPECT_EQ(t->ResultInt(), c.id) << c.name;
    }
    t->Run("\\cal,b=5\\init,b");
    EXPECT_EQ(t->Int("b"), 0);
    // \fobj resolves the text held by ref, not the name ref itself, to a full object name.
    t->Run("\\gvar,str,ref\\cal,ref=\"sys\"\\fobj,ref");
    EXPECT_EQ(t->Str("ResultObj"), "0_sys,0");
    t->Run("\\cal,a=1,b=2\\swap,a,b");
    EXPECT_EQ(t->Int("a"), 2);
    EXPECT_EQ(t->Int("b"), 1);
    // Checked before the next command, which fails on purpose.
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    t->Command("\\cal,nosuch+1");
    EXPECT_NE(game.ErrorLog().find("計算に失敗しました：nosuch+1"), std::string::npos) << game.ErrorLog();
}

TEST_F(Commands, BuiltInVariablesHaveTheirValuesAndLocks) {
    struct Case {
        const char* expression;
        const char* text;
        int32_t number;
    } cases[] = {
        {"_lkScreen", nullptr, 1},      {"_lkMinimize", nullptr, 2048}, {"_stSE", nullptr, 2},
        {"#quot", "\"", 0},             {"_QuickSaveFilename", "QuickSaveData.svd", 0},
        {"snd[15]", "0_snd,15", 0},     {"dsnd[14]", "0_dsnd,14", 0},  {"llog", "0_llog,0", 0},
        {"NULL", "", 0},
    };
    for (const Case& c : cases) {
        if (c.text)
            EXPECT_EQ(t->Str(c.expression), c.text) << c.expression;
        else
            EXPECT_EQ(t->Int(c.expression), c.number) << c.expression;
    }
    EXPECT_EQ(t->Script().Objects().Find("0_llog,0")->KindName(), "slog");
    // \del must leave this built-in variable and its value in place, while a result variable stays
    // writable for scripts.
    t->Run("\\del,_lkSave\\cal,ResultInt[3]=9");
    EXPECT_EQ(t->Int("_lkSave"), 2);
    EXPECT_EQ(t->ResultInt(3), 9);
    t->Run("\\cal,_lkSave=5");
    EXPECT_NE(game.ErrorLog().find("変数に書き込みロックがかかっています"), std::string::npos);
}

TEST_F(Commands, FileAndLabelLookups) {
    // File names match without regard to case, and ResultStr returns the spelling that was asked
    // for, not the stored one.
    t->Command("\\fexs,\"BG\\sky.png\"");
    EXPECT_EQ(t->ResultInt(), 1);
    EXPECT_EQ(t->ResultStr(), "BG\\sky.png");
    t->Command("\\fexs,\"bg\\none.png\"");
    EXPECT_EQ(t->ResultInt(), 0);
    t->Command("\\lexs,@@OTHER");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Command("\\lexs,@@missing");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();  // \fexs reports nothing
}

TEST_F(Commands, RegularExpressionCommands) {
    // The count covers the whole match and both groups: slot 0 is the match, slots 1 and 2 the
    // groups. The optional (b) takes no part in matching "ac" but keeps its slot, left empty,
    // which makes 3.
    t->Command("\\bmat,{m/(a)(b)?/},\"ac\"");
    EXPECT_EQ(t->ResultInt(), 3);
    EXPECT_EQ(t->ResultStr(0), "a");
    EXPECT_EQ(t->ResultStr(1), "a");
    EXPECT_EQ(t->ResultStr(2), "");
    t->Command("\\bspl,{m/(a)(b)?/},\"ac\"");
    EXPECT_EQ(t->ResultInt(), 3);
    t->Command("\\bsub,{s/x/y/},\"abc\"");
    EXPECT_EQ(t->ResultStr(), "abc");
    // Braces may nest inside the enclosing pair, so the inner {} belongs to the replacement
    // instead of ending the argument early.
    t->Command("\\btra,{s/b/{}/g},\"abcb\"");
    EXPECT_EQ(t->ResultStr(), "a{}c{}");
    // A pattern can also come from a string variable, without enclosing braces. It has no group,
    // so the match alone counts.
    t->Run("\\gvar,str,pat\\cal,pat=\"m/c$/\"");
    t->Command("\\bmat,pat,\"abc\"");
    EXPECT_EQ(t->ResultInt(), 1);
}

TEST_F(Commands, ThreadRequestsAndTiming) {
    t->Command("\\thrd,1,@@menu");
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::Custom);
    EXPECT_EQ(t->Script().ActionText(), "@@menu");
    t->Command("\\thrd,0");
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::GameThread);
    // A left-over GameThread request would hide the next check, that thread number 7 sets no
    // request.
    t->Script().ClearActionRequest();
    t->Command("\\thrd,7,@@x");
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::None);
    // \draw stores one frame more than asked, so 1 gives 2.
    t->Command("\\draw,,1");
    EXPECT_EQ(t->Script().DrawWaitFrames(), 2);
    t->Script().SetSkipMode(TSkipMode::Skip);
    // Skip mode ignores \draw, so the 2 from before stays.
    t->Command("\\draw,,9");
    EXPECT_EQ(t->Script().DrawWaitFrames(), 2);
    t->Script().SetSkipMode(TSkipMode::Normal);
    // One more than the largest 32-bit number would overflow, so the value has to stop at that
    // maximum.
    t->Command("\\draw,,2147483647");
    EXPECT_EQ(t->Script().DrawWaitFrames(), 2147483647);
    for (const char* quiet : {"\\ddlg", "\\dbrk", "\\dout"}) t->Command(quiet);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

}  // namespace
