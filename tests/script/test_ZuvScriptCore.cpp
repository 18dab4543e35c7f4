// The interpreter core: command codes, object dispatch, the frame step with its waits and time
// accounting, frame events, CallLabel, the partner switch, the thread record and error context.
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "script/ZuvReaderLib.h"
#include "script/uZuvPath.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Counts the places where what begins in text. The search resumes one byte after each hit, so
// overlapping occurrences count too.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Holds the thread and game as pointers so that a test can rebuild both with Start. Members are
// destroyed in reverse order, which would take the game away before the thread built on it; that
// is why Start and TearDown reset t first.
struct Core : ::testing::Test {
    std::unique_ptr<TTestThread> t;
    std::unique_ptr<TTestGame> game;

    // Places top below the label @@top of a new StartUp.s and starts the thread on it. By default
    // one frame runs, which brings the script to its first wait. With frame set to false nothing
    // has run yet, so a test can declare variables or set sound states beforehand and choose the
    // length of the first frame itself.
    void Start(const std::string& top, std::vector<std::pair<std::string, std::string>> files = {},
               bool frame = true) {
        t.reset();
        game.reset();
        game = std::make_unique<TTestGame>();
        game->AddText("StartUp.s", "@@top\n" + top + "\n");
        for (auto& [name, text] : files) game->AddText(name, text);
        ASSERT_TRUE(game->Build()) << game->BuildError();
        t = std::make_unique<TTestThread>(*game);
        t->Go();
        if (frame) t->Frame();
    }
    std::string Log() { return game->ErrorLog(); }
    void TearDown() override {
        t.reset();
        game.reset();
    }
};

// The backslash and blanks are dropped, letters are lowered and the first character goes into the
// lowest byte: \go is 103 + 111 * 256 = 28519. A fifth character gives -1, because four bytes fill
// the 32-bit code, and an empty name gives 0.
TEST(CommandCode, PacksUpToFourLowerCaseBytes) {
    struct Case {
        const char* text;
        int32_t code;
    } cases[] = {{"\\go", 28519},  {"\\Go", 28519}, {"\\g o", 28519}, {"\\sub", 6452595}, {"\\if", 26217},
                 {"\\abcde", -1},  {"", 0},         {"\\", 0},        {"@@", 0x4040},     {"\\?lk", Cmd("?lk")}};
    for (const Case& c : cases) EXPECT_EQ(CommandCode(c.text), c.code) << c.text;
}

TEST_F(Core, ObjectCommandsGoToEveryObjectInScope) {
    Start("");
    t->Run("\\scp,path\\a,\"bg\"\\scp,path,sys,dat");
    ASSERT_EQ(t->Script().Path().Entries().size(), 1u);
    // path knows \i and empties its entries, while sys and dat each report it as undefined. Two
    // reports and an empty path together show that a failing object does not stop the dispatch to
    // the others.
    t->Command("\\i");
    const std::string log = Log();
    EXPECT_EQ(Count(log, "未定義の命令："), 2u) << log;
    EXPECT_NE(log.find("未定義の命令：0_sys,0(sys).\\i"), std::string::npos) << log;
    EXPECT_NE(log.find("未定義の命令：0_dat,0(dat).\\i"), std::string::npos) << log;
    EXPECT_TRUE(t->Script().Path().Entries().empty());
    // The report of the failing command ends with the position of the error.
    EXPECT_NE(log.find("[スレッド名]:GameThread"), std::string::npos) << log;
}

TEST_F(Core, DeletedObjectsInScopeAreReportedAndTheOthersStillRun) {
    Start("");
    // The scope keeps the name f after \del has removed the object, so the command meets a dead
    // name first and must still reach path behind it.
    t->Run("\\gvar,file,f\\scp,path\\a,\"bg\"\\scp,f,path\\del,f");
    t->Command("\\i");
    EXPECT_NE(Log().find("未定義のオブジェクト：0_f,0"), std::string::npos) << Log();
    EXPECT_TRUE(t->Script().Path().Entries().empty());

    game->ClearErrors();
    t->Run("\\scp");
    t->Command("\\i");
    EXPECT_NE(Log().find("オブジェクトが指定されていません。\\scpで指定してください。"), std::string::npos) << Log();

    // \scp stops at the first empty slot, and refuses values that are no object names.
    game->ClearErrors();
    t->Run("\\scp,path,,sys");
    EXPECT_EQ(t->Script().CurrentRoutine()->scope[2], "0_sys,0");
    // sys does not know \i, so a clean error state here shows that the dispatch ended at the empty
    // slot 1, even though slot 2 still holds a name.
    t->Command("\\i");
    EXPECT_FALSE(t->Error()) << Log();
    t->Run("\\scp,5");
    EXPECT_NE(Log().find("オブジェクト型以外の変数はスコープ出来ません：5"), std::string::npos) << Log();
}

TEST_F(Core, WaitCountsDownScriptTime) {
    // The first frame only enters the wait; its 30 ms do not count. Frames 2 to 5 then take the
    // 100 down to 70, 40, 10 and below zero, so done is set in frame 5, and z in the same frame.
    Start("\\gvar,int,done,z\n\\wait,100\n\\cal,done=1\n\\wait,0\n\\cal,z=1\n\\clk", {}, false);
    for (int frame = 1; frame <= 5; ++frame) {
        t->Frame(30);
        EXPECT_EQ(t->Int("done"), frame == 5 ? 1 : 0) << "frame " << frame;
    }
    EXPECT_EQ(t->Int("z"), 1);  // \wait,0 does not wait
}

TEST_F(Core, TimeWaitsForTheClockTargetAndEndsNoEarlier) {
    Start("\\gvar,int,done\n\\time\n\\time,500\n\\cal,done=1\n\\clk", {}, false);
    t->Frame(100);  // runs \time (clock 0) and enters the wait
    // Four frames bring the clock to 400 ms, still short of the target; the fifth, after the loop,
    // reaches 500 exactly and must be enough.
    for (int elapsed = 100; elapsed < 500; elapsed += 100) {
        t->Frame(100);
        EXPECT_EQ(t->Int("done"), 0) << elapsed + 100 << " ms would end it early";
    }
    t->Frame(100);
    EXPECT_EQ(t->Int("done"), 1);
    EXPECT_EQ(t->Script().ScriptClock(), 500);
}

TEST_F(Core, ClickWaitsWithAndWithoutLimit) {
    // A limit of 0 means no limit and is stored as -1. The second wait has a limit of 500 ms and
    // 200 ms of extra time, the third a limit alone.
    Start("\\gvar,int,n\n\\clk,0\n\\cal,n=1\n\\clk,500,200\n\\cal,n=2\n\\clk,300\n\\cal,n=3\n\\clk");
    EXPECT_EQ(t->Script().CurrentRoutine()->waitTime, -1);
    t->Frames(50, 100);
    EXPECT_EQ(t->Int("n"), 0);
    t->Click();
    t->Frame(10);
    EXPECT_EQ(t->Int("n"), 1);
    t->Frame(100);
    // One frame of 100 ms has passed, so 500 - 100 = 400 remain of the limit and 200 - 100 = 100
    // of the extra time. The click sets both values at once; the commands after the wait run in
    // the next frame.
    t->Click();
    EXPECT_EQ(t->Int("ResultClkInt"), 400);
    EXPECT_EQ(t->Script().CarriedTime(), 100);  // the extra time left over
    t->Frame(10);
    EXPECT_EQ(t->Int("n"), 2);
    t->Frames(3, 100);  // no click: the limit runs out
    EXPECT_EQ(t->Int("n"), 3);
}

TEST_F(Core, TimedWaitWithJumpLabelEndsOnClick) {
    // The click must jump to @@skip and pass over n=1: n ends as 10, where falling through would
    // give 11.
    Start("\\gvar,int,n\n\\time\n\\time,10000,,@@skip\n\\cal,n=1\n@@skip\n\\cal,n=n+10\n\\clk");
    t->Frame();
    t->Click();
    EXPECT_EQ(t->State(), TRoutineState::Running);
    t->Frame();
    EXPECT_EQ(t->Int("n"), 10);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(Core, StopWaitCallsItsLabelOncePerFrame) {
    Start("\\gvar,int,calls,done\n\\stop,@@st,300\n\\cal,done=1\n\\clk\n@@st\n\\cal,calls=calls+1\n\\ret", {}, false);
    t->Frame(100);  // enters the stop wait
    // Each of these frames calls @@st once and takes 100 ms off the 300, leaving 100 after the
    // second. The next one uses up the limit and the script goes on.
    t->Frame(100);
    t->Frame(100);
    EXPECT_EQ(t->Int("calls"), 2);
    EXPECT_EQ(t->Int("ResultStopInt"), 100);
    EXPECT_EQ(t->Int("done"), 0);
    t->Frame(100);
    EXPECT_EQ(t->Int("done"), 1);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(Core, PlayEndsAStopAndCarriesOnlyRealExtraTime) {
    // The first \stop has the limit 0 and lasts until \play; the second has 500 ms and 300 ms
    // extra.
    Start("\\gvar,int,done\n\\stop,@@st,0\n\\cal,done=1\n\\stop,@@st,500,300\n\\cal,done=2\n\\clk\n@@st\n\\ret", {}, false);
    t->Frame(100);
    EXPECT_EQ(t->State(), TRoutineState::Stop);
    t->Command("\\play");
    t->Frame(100);
    EXPECT_EQ(t->Int("done"), 1);
    EXPECT_EQ(t->Script().CarriedTime(), 0);  // the unlimited stop had no extra time to give
    t->Frame(100);  // 100 of the 500 ms and of the 300 extra pass
    // \play takes effect in the next frame, whose time still counts: two frames of 100 ms leave
    // 500 - 200 = 300 in ResultStopInt and 300 - 200 = 100 to carry over.
    t->Command("\\play");
    t->Frame(100);
    EXPECT_EQ(t->Int("done"), 2);
    EXPECT_EQ(t->Int("ResultStopInt"), 300);
    EXPECT_EQ(t->Script().CarriedTime(), 100);
}

TEST_F(Core, SoundWaitsEndWithTheChannelAndOutOfRangeChannelsNeverHang) {
    Start("\\gvar,int,n\n\\wav,3\n\\cal,n=1\n\\sndt,2,500\n\\cal,n=2\n\\wav,99\n\\cal,n=3\n\\wav,-1\n\\cal,n=4\n\\clk", {},
          false);
    // Both channels must be in state 2 before the first frame tests them, or the waits would end
    // at once; this is why Start ran no frame.
    t->sound.state[3] = 2;
    t->sound.state[2] = 2;
    t->Frames(3);
    EXPECT_EQ(t->Int("n"), 0);
    t->sound.state[3] = 1;
    t->Frame();
    EXPECT_EQ(t->Int("n"), 1);
    // One millisecond short of the position must keep waiting; reaching 500 exactly ends it.
    t->sound.positionMs[2] = 499;
    t->Frame();
    EXPECT_EQ(t->Int("n"), 1);
    t->sound.positionMs[2] = 500;
    t->Frame();
    EXPECT_EQ(t->Int("n"), 2);
    t->Frames(2);  // the two out-of-range waits end at their first test
    EXPECT_EQ(t->Int("n"), 4);
    EXPECT_EQ(t->State(), TRoutineState::Click);
}

TEST_F(Core, SoundPositionWaitClampsItsChannel) {
    // Channels below the range become 0 and those above it 15, so the stored number is a usable
    // index.
    Start("\\sndt,-5,100\n\\clk");
    EXPECT_EQ(t->Script().CurrentRoutine()->soundChannel, 0);
    Start("\\sndt,40,100\n\\clk");
    EXPECT_EQ(t->Script().CurrentRoutine()->soundChannel, 15);
}

TEST_F(Core, DrawWaitAndTimeFreeze) {
    Start("\\gvar,int,n\n\\draw,,3\n\\cal,n=1\n\\clk", {}, false);
    t->Frame();  // \draw sets 4 frames: this one and the next three run no commands
    t->Frames(3);
    EXPECT_EQ(t->Int("n"), 0);
    t->Frame();
    EXPECT_EQ(t->Int("n"), 1);

    // \zero freezes the time of one following frame, not of the frame it runs in. The wait
    // therefore stays at 100 through the first 60 ms and drops to 40 with the second.
    Start("\\zero\n\\wait,100\n\\clk", {}, false);
    t->Frame(10);  // \zero, then the wait starts
    t->Frame(60);  // frozen: counts as no time
    EXPECT_EQ(t->Script().CurrentRoutine()->waitTime, 100);
    t->Frame(60);
    EXPECT_EQ(t->Script().CurrentRoutine()->waitTime, 40);
}

TEST_F(Core, FrameEventsRunWhollyWithinTheFrameAndKeepResults) {
    // The event label contains a \wait and a \len of its own. ev2 being counted in the same frame
    // as ev shows that the wait does not hold up an event, and ResultInt staying 3 instead of 6
    // shows that the interrupted code gets its results back.
    Start("\\len,\"abc\"\n\\clk\n@@OnFrameEvent\n\\cal,ev=ev+1\n\\wait,500\n\\cal,ev2=ev2+1\n\\len,\"abcdef\"\n\\ret",
          {}, false);
    // Declared before the first frame because the event already uses both variables there.
    t->Run("\\gvar,int,ev,ev2");
    t->Frame();
    EXPECT_EQ(t->Int("ev"), 1);
    EXPECT_EQ(t->Int("ev2"), 1);
    EXPECT_EQ(t->ResultInt(), 3);
    EXPECT_EQ(t->State(), TRoutineState::Click);
    t->Frames(2);
    EXPECT_EQ(t->Int("ev2"), 3);
    EXPECT_EQ(t->Routines(), 1);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(Core, SilentEventLabelWinsAndAnExtraEventRuns) {
    // With both labels present, @@!OnFrameEvent replaces @@OnFrameEvent, so a stays 0. The extra
    // label runs in addition to the winner, once per frame.
    Start("\\clk\n@@OnFrameEvent\n\\cal,a=a+1\n\\ret\n@@!OnFrameEvent\n\\cal,b=b+1\n\\ret\n@@more\n\\cal,c=c+1\n\\ret", {},
          false);
    t->Run("\\gvar,int,a,b,c");
    t->Script().SetExtraFrameEventLabel("@@more");
    t->Frames(2);
    EXPECT_EQ(t->Int("a"), 0);
    EXPECT_EQ(t->Int("b"), 2);
    EXPECT_EQ(t->Int("c"), 2);
}

TEST_F(Core, EventThatNeverReturnsIsCutAndTheInterruptedCodeGoesOn) {
    // The event loops forever, so the frame has to end it by force, drop its routine and raise no
    // error. The main code must then answer clicks as usual: 1 + 10 = 11.
    Start("\\cal,n=n+1\n\\clk\n\\cal,n=n+10\n\\clk\n@@OnFrameEvent\n\\for\n\\next", {}, false);
    t->Run("\\gvar,int,n");
    t->Frame();
    EXPECT_EQ(t->Int("n"), 1);
    EXPECT_EQ(t->Routines(), 1);
    t->Click();
    t->Frame();
    EXPECT_EQ(t->Int("n"), 11);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(Core, CallLabelHandsItsArgumentOverUnparsed) {
    Start("\\clk\n@@ev\n\\cal,got=ParamStr[0]\n\\cal,cnt=ParamCount\n\\ret");
    t->Run("\\gvar,str,got\\gvar,int,cnt,hacked");
    // If this text were pasted into a script line and parsed, its quotes would close the string
    // and the \cal would run. It must arrive in ParamStr[0] character for character, as one
    // parameter.
    const std::string argument = "a\", \"\\cal,hacked=1 //";
    // The first label does not exist, so the call falls back to the second.
    t->Script().CallLabel("@@nothere", "@@ev", argument);
    EXPECT_EQ(t->Str("got"), argument);
    EXPECT_EQ(t->Int("cnt"), 1);
    EXPECT_EQ(t->Int("hacked"), 0);
    EXPECT_EQ(t->Routines(), 1);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(Core, CallLabelNeverUnwindsBelowItsCallerAndStopsAtAnError) {
    Start("\\clk\n@@ev\n\\go,@@other\n@@other\n\\cal,at=1\n\\clk\n@@bad\n\\cal,undefinedvar=1\n\\cal,after=1\n\\ret");
    t->Run("\\gvar,int,at,after");
    // The \go inside the call drops the called routine and moves the caller to @@other. CallLabel
    // has to return at that point with the caller's routine intact.
    t->Script().CallLabel("@@ev");
    EXPECT_EQ(t->Routines(), 1);
    EXPECT_EQ(t->Script().Reader().CurrentLabel(), "@@other");
    t->Click();  // the jump keeps the routine's click wait
    t->Frame();
    EXPECT_EQ(t->Int("at"), 1);

    // The undefined variable ends the call at once: the line after it does not run, and the called
    // routine is removed all the same.
    t->Script().CallLabel("@@bad");
    EXPECT_TRUE(t->Error());
    EXPECT_EQ(t->Int("after"), 0);
    EXPECT_EQ(t->Routines(), 1);
}

TEST_F(Core, PartnerSwitchOnTheGameThreadAddressesItself) {
    Start("");
    // A game thread has no partner here, so after \srct,1 the declarations, \vget, \vset and \scp
    // all act on the thread itself.
    t->Run("\\srct,1\\var,int,x\\gvar,int,y\\vget,y,1+1\\vset,x,3\\scp,path\\a,\"bg\"\\vexs,x");
    EXPECT_EQ(t->Int("y"), 2);
    EXPECT_EQ(t->Int("x"), 3);
    EXPECT_EQ(t->ResultInt(), 3);
    EXPECT_EQ(t->Script().Path().Entries().size(), 1u);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(Core, SystemThreadSharesStoreAAndAddressesTheGameThroughItsSwitch) {
    Start("");
    t->Run("\\svar,int,shared\\cal,shared=7\\gvar,int,w,v");
    TTestThread sys(*game, "SystemThread", t.get());
    EXPECT_EQ(sys.Int("shared"), 7);
    // \vset evaluates on the calling thread and stores in the partner: mine+1 = 5 goes to the
    // game's w. \vget stores on the calling thread, so mine becomes 7 * 2 = 14.
    sys.Run("\\gvar,int,mine\\cal,mine=4\\vset,w,mine+1\\vget,mine,shared*2");
    EXPECT_EQ(t->Int("w"), 5);
    EXPECT_EQ(sys.Int("mine"), 14);
    // After the switch \gvar and the object command act on the game thread, so fromsys exists
    // there and not in the system thread.
    sys.Run("\\srct,1\\gvar,int,fromsys\\scp,path\\a,\"sysbg\"");
    EXPECT_EQ(t->Script().Calc().LookupVariable("fromsys", 0), vsThread);
    EXPECT_EQ(sys.Script().Calc().LookupVariable("fromsys", 0), vsNone);
    ASSERT_EQ(t->Script().Path().Entries().size(), 1u);
    EXPECT_EQ(t->Script().Path().Entries()[0], "sysbg\\");
    EXPECT_FALSE(sys.Error()) << Log();
}

TEST_F(Core, ThreadRecordRoundTripsAndDamagedRecordsAreRefused) {
    // Builds a state worth saving: a second routine from \sub, an open \if block, a scope and a
    // click wait with limit, extra time and jump label.
    Start("\\gvar,int,n\n\\sub,@@a\n@@a\n\\if,1\n\\scp,path\n\\clk,700,50,@@top");
    TMemoryStream saved;
    t->Script().SaveThreadRecord(saved);
    const std::string bytes = saved.Bytes();

    TMemoryStream again(bytes);
    ASSERT_TRUE(t->Script().LoadThreadRecord(again));
    EXPECT_EQ(again.Remaining(), 0u);
    ASSERT_EQ(t->Routines(), 2);
    TScriptRoutine& r = *t->Script().CurrentRoutine();
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Block(1)->type, TBlockType::IfRun);
    EXPECT_EQ(r.Block(0)->label, "@@top");
    EXPECT_EQ(r.scope[0], "0_path,0");
    EXPECT_EQ(r.state, TRoutineState::Click);
    EXPECT_EQ(r.waitTime, 700);
    EXPECT_EQ(r.extraTime, 50);
    EXPECT_EQ(r.jumpLabel, "@@top");
    // Saving again must give the same bytes, which also covers fields that are not compared one by
    // one above.
    TMemoryStream resaved;
    t->Script().SaveThreadRecord(resaved);
    EXPECT_EQ(resaved.Bytes(), bytes);

    // Loads a damaged record into the live thread and returns true if it was refused. A refusal
    // must leave both routines in place, so a record has to be checked before it replaces
    // anything.
    auto refused = [&](const std::string& record) {
        TMemoryStream s(record);
        bool ok = t->Script().LoadThreadRecord(s);
        EXPECT_EQ(t->Routines(), 2) << "the thread must stay as it was";
        return !ok;
    };
    // The cuts cover an empty record, one that ends inside the leading four-byte count, one broken
    // in the middle and one that lacks just its last byte.
    for (size_t cut : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1})
        EXPECT_TRUE(refused(bytes.substr(0, cut))) << "cut at " << cut;
    // The explicit lengths are needed because a string built from a plain literal would end at the
    // first zero byte.
    EXPECT_TRUE(refused(std::string("\0\0\0\0", 4)));                 // no routine
    EXPECT_TRUE(refused(std::string("\x01\0\0\0\0\0\0\0", 8) + std::string(60, '\0')));  // no base block
    EXPECT_TRUE(refused(std::string("\xFF\xFF\xFF\x7F", 4)));         // a count the bytes cannot hold
}

// A camera that records the time of every scene advance.
class TRecordingCamera : public IZuvCamera {
public:
    // The log is borrowed, not owned, and must outlive any further call of UpdateCamera.
    explicit TRecordingCamera(std::vector<int32_t>* log) : log_(log) {}
    void Reset() override {}
    void UpdateCamera(int32_t ms) override { log_->push_back(ms); }
    TCameraTransform Current() const override { return {}; }

private:
    std::vector<int32_t>* log_;
};

TEST_F(Core, FramesThatDoNotRunGatherTimeForTheNextRunningFrame) {
    Start("\\wait,1000\n\\clk");
    std::vector<int32_t> updates;
    // Installed after Start, so the frame that entered the wait is not in the record.
    t->Script().SetCamera(std::make_unique<TRecordingCamera>(&updates));
    // With the last argument false the scene advances but the script does not run, so the 3 * 10
    // ms are gathered and the wait stays untouched.
    for (int i = 0; i < 3; ++i) t->Script().Step(10, true, false);
    EXPECT_EQ(t->Script().PendingTime(), 30);
    EXPECT_EQ(t->Script().CurrentRoutine()->waitTime, 1000);
    t->Script().Step(10, true, true);
    // The scene already advanced by the gathered 30 ms; the wait now takes all 40 off.
    EXPECT_EQ(updates, (std::vector<int32_t>{10, 10, 10, 10}));
    EXPECT_EQ(t->Script().CurrentRoutine()->waitTime, 960);
    EXPECT_EQ(t->Script().PendingTime(), 0);
    EXPECT_EQ(t->Script().FrameTime(), 40);
    // While time is frozen, frames that do not run gather nothing.
    t->Script().FreezeTime();
    t->Script().Step(10, true, false);
    EXPECT_EQ(t->Script().PendingTime(), 0);
}

TEST_F(Core, ReadTextLogRecordsLinesAndEndsReadSkipOnNewText) {
    Start("\\cal,1\n\\cal,2\n\\clk\n\\cal,3\n\\cal,4\n\\clk");
    // Lines are counted from the label, with @@top itself as 0, under the lower-case file name
    // followed by the label. The two \clk lines are therefore 3 and 6.
    EXPECT_EQ(game->readLog.GetNumber("startup.s@@top"), 3);  // up to the line of the \clk
    t->Script().SetSkipMode(TSkipMode::ReadSkip);
    t->Script().Settings().SetInt(TZuvEngineSettings::kLockMask, 0);
    t->Frame();  // the skip mode clicks the wait away and reaches lines never read
    EXPECT_EQ(t->Script().SkipMode(), TSkipMode::Normal);
    EXPECT_EQ(game->readLog.GetNumber("startup.s@@top"), 6);
    t->Script().SetReadTextRecording(false);
    t->Click();
    t->Frame();
    EXPECT_EQ(game->readLog.GetNumber("startup.s@@top"), 6);
}

TEST_F(Core, ErrorContextNamesTheThreadAndTheSourceLine) {
    // Sets the game up by hand because Start adds no disk file, and the report is expected to name
    // one.
    game = nullptr;
    t.reset();
    game = std::make_unique<TTestGame>();
    const std::string script = "@@top\n\\gvar,int,a\n\n\\cal,nosuchvar=1\n";
    game->AddText("StartUp.s", script);
    game->AddDiskFile("GameData/Data3/StartUp.s", Sjis(script));
    ASSERT_TRUE(game->Build());
    t = std::make_unique<TTestThread>(*game);
    t->Go();
    t->Frame();
    const std::string log = Log();
    EXPECT_NE(log.find("[スレッド名]:GameThread"), std::string::npos) << log;
    EXPECT_NE(log.find("[ファイル上の位置]:GameData\\Data3\\StartUp.s (4行)"), std::string::npos) << log;
    EXPECT_NE(log.find("[現在の詳細な位置]:startup.s @@top(4行,"), std::string::npos) << log;
}

}  // namespace
