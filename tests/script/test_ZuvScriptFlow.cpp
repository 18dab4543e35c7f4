// Control flow, jumps and subroutines, run on small packed games.
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "script/ZuvReaderLib.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Runs short scripts in a headless game and checks what they leave behind: variables, the routine
// and block stacks, the reader's position and the error log. Start packs the script as StartUp.s,
// builds the game, starts a thread on it and runs one frame, so the script goes on until it waits
// at \clk, fails or runs out. Tests that need the part after a \clk call Click and then Frame.
// Start may be called repeatedly in one test; each call makes a fresh game, so no variable or
// logged error carries over.
struct Flow : ::testing::Test {
    std::unique_ptr<TTestThread> t;
    std::unique_ptr<TTestGame> game;

    // Builds a game whose StartUp.s holds `top` under @@top (plus further files), starts it and
    // runs one frame.
    void Start(const std::string& top, std::vector<std::pair<std::string, std::string>> files = {}) {
        // The thread is built on the game, so it goes first, here and in TearDown.
        t.reset();
        game.reset();
        game = std::make_unique<TTestGame>();
        game->AddText("StartUp.s", "@@top\n" + top + "\n");
        for (auto& [name, text] : files) game->AddText(name, text);
        ASSERT_TRUE(game->Build()) << game->BuildError();
        t = std::make_unique<TTestThread>(*game);
        t->Go();
        t->Frame();
    }
    std::string Log() { return game->ErrorLog(); }
    void TearDown() override {
        t.reset();
        game.reset();
    }
};

// Conditions 2 and 5 run neither branch, so r ends at 100, while 1 gives 101 and 0 gives 102. The
// r=r+100 after \fi shows that the script went on past the block.
TEST_F(Flow, IfRunsItsBranchOnlyForExactlyOne) {
    struct Case {
        const char* cond;
        int expect;
    } cases[] = {{"1", 1}, {"0", 2}, {"2", 0}, {"5", 0}, {"3==3", 1}, {"\"a\"==\"A\"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cond);
        Start(std::string("\\gvar,int,r\n\\if,") + c.cond + "\n\\cal,r=1\n\\else\n\\cal,r=2\n\\fi\n\\cal,r=r+100");
        EXPECT_EQ(t->Int("r"), c.expect + 100);
        EXPECT_FALSE(t->Error()) << Log();
    }
}

// The expected 111 is 10 from the outer \else, 100 from the taken \if,1 branch and 1 from \then,
// which runs although the \else before it was passed over. The inner \else must be skipped as part
// of its own block; taken for the outer one, it would run the wrong lines.
TEST_F(Flow, SkippedBranchSkipsNestedBlocksWholeAndThenReturnsToTheChosenBranch) {
    Start(R"(\gvar,int,r
\if,0
  \if,1
    \cal,r=1
  \else
    \cal,r=2
  \fi
  \for
    \cal,r=r+1000
  \next
\else
  \cal,r=r+10
\fi
\if,1
  \cal,r=r+100
\else
  \cal,r=r+5000
\then
  \cal,r=r+1
\fi)");
    EXPECT_EQ(t->Int("r"), 111);
    // Only the routine's base block is left, so each \if met its own \fi.
    EXPECT_EQ(t->Script().CurrentRoutine()->Count(), 1);
    EXPECT_FALSE(t->Error()) << Log();
}

// A wrong condition and a control command without its block each log a message of their own. The
// last case meets the label @@inner while its \if is still open.
TEST_F(Flow, WrongConditionsAreReported) {
    Start("\\gvar,int,x\n\\if,x=1\n\\fi");
    EXPECT_NE(Log().find("if:評価・比較に『=』は使用できません。"), std::string::npos) << Log();

    Start("\\if,\"text\"");
    EXPECT_NE(Log().find("if：評価式が間違っています：\"text\""), std::string::npos) << Log();
    // The block of a wrong condition stays neutral and cannot be closed.
    game->ClearErrors();
    t->Run("\\fi");
    EXPECT_NE(Log().find("\\end : 対となる制御命令(\\if,\\for,\\swit)が見つかりません"), std::string::npos) << Log();

    Start("\\else");
    EXPECT_NE(Log().find("\\else：対となる\\if,\\caseがみつかりません"), std::string::npos) << Log();
    Start("\\ans,1");
    EXPECT_NE(Log().find("\\ans：対応する\\caseが見つかりません"), std::string::npos) << Log();
    Start("\\brk");
    EXPECT_NE(Log().find("\\brkは\\for～\\nextの中でしか使用できません"), std::string::npos) << Log();
    Start("\\cnt");
    EXPECT_NE(Log().find("\\cntは\\for～\\nextの中でしか使用できません"), std::string::npos) << Log();
    Start("\\if,1\n@@inner\n\\fi");
    EXPECT_NE(Log().find("\\if～\\fi/\\for～\\next間にラベルを設置しないでください"), std::string::npos) << Log();
}

// i ends at 3 because the step runs once more before i<3 fails. The bare \for has no condition and
// ends only through \brk, at m==5. \cnt still runs k++, without which k would stay at 2 for good;
// it skips the count for that pass alone, so c is 4.
TEST_F(Flow, LoopsCountBreakAndContinue) {
    Start(R"(\gvar,int,i,n,m,k,c
\for,i=0,i<3,i++
  \cal,n=n+1
\next
\for
  \cal,m=m+1
  \if,m==5
    \brk
  \fi
\next
\for,k=0,k<5,k++
  \if,k==2
    \cnt
  \fi
  \cal,c=c+1
\next)");
    EXPECT_EQ(t->Int("n"), 3);
    EXPECT_EQ(t->Int("i"), 3);
    EXPECT_EQ(t->Int("m"), 5);
    EXPECT_EQ(t->Int("c"), 4);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(Flow, LoopEndWithoutAWayBackClosesItsOwnBlock) {
    Start("");
    // No current label: the loop cannot jump back. Its end must remove the loop's block, so that
    // the \fi closes the \if and not a loop left open.
    TScriptRoutine& r = *t->Script().CurrentRoutine();
    // Resetting the reader takes away the label that \next would jump back to.
    t->Script().Reader().Reset();
    t->Run("\\gvar,int,n\\if,1\\for,n<3\\cal,n=n+1\\next\\fi");
    // A loop block left behind would be closed by \fi in place of the \if, and Count would be 2.
    // The body ran once, so n is 1.
    EXPECT_EQ(r.Count(), 1);
    EXPECT_EQ(t->Int("n"), 1);
    EXPECT_FALSE(t->Error()) << Log();
}

// An arm may list several values: "b" finds "B" in the second arm, 7 is the second value of 6,7,
// and 2 equals the evaluated 1+1. The \else adds to r instead of setting it, so running it after a
// matched arm would show, as 1+3=4 for "A".
TEST_F(Flow, CaseArmsCompareTextsWithoutCaseAndElseRunsWhenNoneMatched) {
    struct Case {
        const char* value;
        int expect;
    } cases[] = {{"\"b\"", 2}, {"\"A\"", 1}, {"\"z\"", 3}, {"2", 20}, {"7", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Start(std::string("\\gvar,int,r\n\\case,") + c.value + R"(
\ans,"a"
  \cal,r=1
\ans,"x","B"
  \cal,r=2
\ans,1+1
  \cal,r=20
\ans,6,7
  \cal,r=30
\else
  \cal,r=r+3
\fi)");
        EXPECT_EQ(t->Int("r"), c.expect);
        EXPECT_FALSE(t->Error()) << Log();
    }
}

// The text in s is a"=="a"||x=1||" and, pasted between quotes into an arm's comparison, it would
// read as a true condition that also assigns x. Both x and r staying 0 show that it was neither
// run nor matched.
TEST_F(Flow, CaseValueTextIsComparedNotEvaluated) {
    // A text holding quotes and an assignment must not act as expression code in the arms.
    Start(R"(\gvar,int,x,r
\gvar,str,s
\cal,s="a"+#quot+"=="+#quot+"a"+#quot+"||x=1||"+#quot
\case,s
\ans,"q"
  \cal,r=1
\fi)");
    EXPECT_EQ(t->Int("x"), 0);
    EXPECT_EQ(t->Int("r"), 0);
    EXPECT_FALSE(t->Error()) << Log();
}

// Parameters follow the label and the file, so 1,"x" gives a ParamCount of 2, read by position
// from 0. The rest of the calling line, \cal,after=1, runs once @@f returns. The \clk stops the
// main flow from falling through into @@f in this frame.
TEST_F(Flow, SubroutineParametersAndReturnToTheSameLine) {
    Start(R"(\gvar,int,pc,pi,after,pc2
\gvar,str,ps,px
\sub,@@f,self,1,"x"\cal,after=1
\sub,@@g,self,undefinedname
\clk
@@f
\cal,pc=ParamCount
\cal,pi=ParamInt[0]
\cal,ps=ParamStr[1]
\ret
@@g
\cal,pc2=ParamCount
\cal,px=ParamStr[0]
\ret)");
    EXPECT_EQ(t->Int("pc"), 2);
    EXPECT_EQ(t->Int("pi"), 1);
    EXPECT_EQ(t->Str("ps"), "x");
    EXPECT_EQ(t->Int("after"), 1);
    // A parameter that does not evaluate stays as written (and its error stays silent).
    EXPECT_EQ(t->Int("pc2"), 1);
    EXPECT_EQ(t->Str("px"), "undefinedname");
    EXPECT_EQ(t->Routines(), 1);
}

// The first frame stops at the \clk inside @@g, so two routines are live and the scope seen is the
// subroutine's. \vexs gives 0 there since loc belongs to the caller's level. The click lets \ret
// run, which brings back the caller's scope and its loc of 5.
TEST_F(Flow, SubroutinesSeeNoCallerLocalsAndGetAnEmptyScope) {
    Start(R"(\gvar,int,seen,back
\var,int,loc
\cal,loc=5
\scp,path
\sub,@@g
\cal,back=loc
@@g
\vexs,loc
\cal,seen=ResultInt
\clk
\ret)");
    EXPECT_EQ(t->Int("seen"), 0);
    ASSERT_EQ(t->Routines(), 2);
    EXPECT_TRUE(t->Script().CurrentRoutine()->scope[0].empty());
    t->Click();
    t->Frame();
    EXPECT_EQ(t->Routines(), 1);
    EXPECT_EQ(t->Int("back"), 5);
    EXPECT_EQ(t->Script().CurrentRoutine()->scope[0], "0_path,0");
    EXPECT_FALSE(t->Error()) << Log();
}

// @@g runs at level 1, where the caller's x at level 0 is out of sight, so \gvar makes a global x.
// A local own exists at level 1 already, so the global own is left out without an error. The size
// in tbl[n] is evaluated with n=2, which makes tbl[1] its last element.
TEST_F(Flow, GlobalDeclarationsInASubroutineLookAtItsOwnLevel) {
    Start(R"(\var,int,x
\sub,@@g
\clk
@@g
\var,int,own,n
\cal,n=2
\gvar,int,x,own,tbl[n]
\cal,x=7,tbl[1]=4
\clk
\ret)");
    EXPECT_FALSE(t->Error()) << Log();
    // The caller's local did not hide the global; the routine's own local stopped one.
    EXPECT_EQ(t->Script().Calc().LookupVariable("x", 1), vsThread);
    EXPECT_EQ(t->Script().Calc().LookupVariable("own", 0), vsNone);
    EXPECT_EQ(t->Int("x"), 7);
    EXPECT_EQ(t->Int("tbl[1]"), 4);
    t->Click();
    t->Frame();
    EXPECT_EQ(t->Routines(), 1);
    EXPECT_EQ(t->Int("x"), 0);  // the caller's own x
}

// r is 10 from the other file plus 1 after the return, for which StartUp.s must be current again.
// SelfFileName comes back in lower case with its folder, and SelfFilePath is the folder with its
// trailing backslash.
TEST_F(Flow, SubroutinesAcrossFilesAndSelfVariables) {
    Start(R"(\gvar,int,r
\gvar,str,inner,outer
\sub,@@s,"scn\Other.s"
\cal,r=r+1
\cal,outer=SelfFileName)",
          {{"scn\\Other.s", "@@s\n\\cal,r=r+10\n\\cal,inner=SelfFilePath+\"|\"+SelfFileName\n\\ret\n"}});
    EXPECT_EQ(t->Int("r"), 11);
    EXPECT_EQ(t->Str("inner"), "scn\\|scn\\other.s");
    EXPECT_EQ(t->Str("outer"), "startup.s");
    EXPECT_FALSE(t->Error()) << Log();
}

// \ret,@@top ends both @@b and @@a at once, so the r=r+100 after the inner \sub is passed over and
// r is 1, not 101.
TEST_F(Flow, ReturnToANamedCallerUnwindsSeveralRoutines) {
    Start(R"(\gvar,int,r
\sub,@@a
\cal,r=r+1
\clk
@@a
\sub,@@b
\cal,r=r+100
\ret
@@b
\ret,@@top)");
    EXPECT_EQ(t->Int("r"), 1);
    EXPECT_EQ(t->Routines(), 1);
    EXPECT_FALSE(t->Error()) << Log();

    // With no caller to go back to, \ret reports the error and the base routine stays on the
    // stack.
    Start("\\ret");
    EXPECT_NE(Log().find("\\ret : 対となる\\subが見つかりません : "), std::string::npos) << Log();
    EXPECT_EQ(t->Routines(), 1);
}

// The count of 2 is the base block and the open \if: the failed \go did not clear the blocks, and
// the \fi after it did not run in that frame.
TEST_F(Flow, FailedJumpsLeaveEverythingAsItWas) {
    Start("\\if,1\n\\go,@@nolabel\n\\fi");
    EXPECT_NE(Log().find("\\go：ジャンプ先が見つかりません：@@nolabel:"), std::string::npos) << Log();
    EXPECT_EQ(t->Script().CurrentRoutine()->Count(), 2);
    EXPECT_EQ(t->Script().Reader().CurrentLabel(), "@@top");

    // A file that does not exist is reported and the current script stays loaded.
    Start("\\jmp,@@x,\"Missing.s\"");
    EXPECT_NE(Log().find("\\jmp：ジャンプ先が見つかりません：@@x:\"Missing.s\""), std::string::npos) << Log();
    EXPECT_EQ(t->Script().Reader().CurrentFile(), "StartUp.s");
    EXPECT_GE(t->Script().Reader().FindLabel("@@top"), 0);

    // No routine is pushed when the label cannot be found.
    Start("\\sub,@@nowhere");
    EXPECT_NE(Log().find("\\sub：不明なファイル名かラベル：@@nowhere:"), std::string::npos) << Log();
    EXPECT_EQ(t->Routines(), 1);
}

// \jmp keeps both routines but drops the \if block left open in @@a, hence the Count of 1. The
// call had no parameters, so r is 100 plus 0. \go then leaves a single routine, and @@c makes r
// 101.
TEST_F(Flow, GoDropsTheStackAndJmpKeepsIt) {
    Start(R"(\gvar,int,r
\sub,@@a
@@a
\if,1
\jmp,@@b
@@b
\cal,r=100+ParamCount
\clk
\go,@@c
@@c
\cal,r=r+1
\clk)");
    EXPECT_EQ(t->Int("r"), 100);
    EXPECT_EQ(t->Routines(), 2);
    EXPECT_EQ(t->Script().CurrentRoutine()->Count(), 1);
    t->Click();
    t->Frame();
    EXPECT_EQ(t->Routines(), 1);
    // The locals of the dropped routine went with it.
    EXPECT_EQ(t->Script().Calc().LocalStore().Count(), 0);
    EXPECT_EQ(t->Int("r"), 101);
    EXPECT_FALSE(t->Error()) << Log();
}

// The first routine plus 1024 calls make 1025. The last call is pushed and reported, but its body
// does not run, so d stops at 1023.
TEST_F(Flow, StackLimitsAreReportedAtTheirEdge) {
    Start(R"(\gvar,int,d
\sub,@@r
@@r
\cal,d=d+1
\sub,@@r)");
    EXPECT_NE(Log().find("サブルーチンスタックが限界値を超えました。"), std::string::npos);
    EXPECT_EQ(t->Routines(), 1025);
    EXPECT_EQ(t->Int("d"), 1023);

    Start("");
    std::string line;
    for (int i = 0; i < 1023; ++i) line += "\\if,1";  // the base block and 1023 more
    t->Run(line);
    EXPECT_FALSE(t->Error()) << Log();
    // This is block 1025, counting the base block; 1024 are accepted.
    t->Run("\\if,1");
    EXPECT_NE(Log().find("ブロックスタックが限界値を超えました。"), std::string::npos);
}

}  // namespace
