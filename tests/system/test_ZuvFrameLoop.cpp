// The engine's frame loop through the headless harness on the virtual clock: frame pacing, the
// game thread running from "@@top" of "StartUp.s", presenting and the caption, the script-error
// and stopped states, and the action requests that keys and scripts make (confirmations answered
// by the scripted host, modes, thread switches, quick save and load with real save files).
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/image_fixtures.h"
#include "headless/ZuvTestGame.h"
#include "platform/TextCodec.h"
#include "platform/GameFiles.h"
#include "platform/MemoryDisplay.h"
#include "platform/ScriptedDialogHost.h"
#include "scene/uInputDevice.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvSystemKey.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSystemLib.h"
#include "system/support/FrameLoopGame.h"

namespace zuv {
namespace {

using test::Sjis;

const char* kStartUp =
    "@@top\n\\var,int,n\n\\var,int,r\n\\cal,n=1\n\\clk\n\\cal,n=2\n\\clk\n\\cal,n=3\n\\clk\n"
    "@@reset\n\\var,int,r\n\\cal,r=7\n\\clk\n"
    "@@called\n\\sub,@@inner\n\\clk\n"
    "@@inner\n\\clk\n\\ret\n"
    "@@callsev\n\\sub,@@!ev\n\\clk\n"
    "@@!ev\n\\clk\n\\ret\n";
const char* kSysStartUp = "@@MyMenu\n\\var,int,m\n\\cal,m=5\n\\clk\n@@Back\n\\thrd,0,@@x\n\\clk\n";

class FrameLoopTest : public test::FrameLoopGame {
protected:
    void Start(bool withQuickLayout = false) {
        if (withQuickLayout) game.AddText("System\\QuickSaveLoad\\Layout.dat", "FormCaption=q\n");
        FrameLoopGame::Start(kStartUp, kSysStartUp);
    }
};

TEST_F(FrameLoopTest, TheSettingsBlockIsLittleEndianAtOddOffsetsAndItsTextTailsAreZero) {
    Start();
    TZuvEngineSettings& block = game.GameThread().Settings();
    block.SetInt(TZuvEngineSettings::kCommandsPerFrame, 0x01020304);
    const auto& bytes = block.Bytes();
    const size_t at = TZuvEngineSettings::kCommandsPerFrame;
    EXPECT_EQ(std::vector<int>(bytes.begin() + long(at), bytes.begin() + long(at) + 4), (std::vector<int>{4, 3, 2, 1}));
    // A shorter text leaves nothing of the longer one behind it, so equal states save equal bytes.
    const size_t label = TZuvEngineSettings::kSceneReturnLabel;
    block.SetText(label, 128, std::string(100, 'x'));
    block.SetText(label, 128, "@@a");
    EXPECT_EQ(bytes[label], 3);
    for (size_t i = label + 4; i < label + 128; ++i) ASSERT_EQ(bytes[i], 0) << i - label;
    EXPECT_EQ(block.Text(label, 128), "@@a");
    EXPECT_EQ(block.Int(TZuvEngineSettings::kCommandsPerFrame), 0x01020304);
}

TEST_F(FrameLoopTest, AResetToALabelJumpsThereWhateverTheFileIsCalled) {
    // A file name with a blank in it: pasted into a command line, it would lose the blank.
    game.AddText("My Start.s", "@@here\n\\var,int,h\n\\cal,h=4\n\\clk\n");
    game.AddText("StartUp.s", "@@top\n\\scp,sys\\r,@@here,\"My Start.s\"\n\\clk\n");
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(game.StartGame());
    SystemData().ScriptFrameSkip = 0;
    game.Step(3);
    EXPECT_EQ(Value(game.GameThread(), "h"), 4) << game.ErrorLog();
    EXPECT_EQ(game.GameThread().Reader().CurrentFile(), "My Start.s");
}

TEST_F(FrameLoopTest, FlashEventsRunTheirLabelOnTheCurrentThread) {
    game.AddText("StartUp.s",
                 "@@top\n\\gvar,int,f\n\\clk\n@@!Quiet\n\\cal,f=f+1\n\\ret\n@@Quiet\n\\cal,f=f+10\n\\ret\n"
                 "@@Loud\n\\cal,f=f+100\n\\ret\n");
    game.AddText("SysStartUp.s", "@@Menu\n\\gvar,int,s\n\\clk\n@@Loud\n\\cal,s=1\n\\ret\n");
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(game.StartGame());
    SystemData().ScriptFrameSkip = 0;
    game.Step();
    TZuvScript& g = game.GameThread();
    // The silent label comes first; the thread goes on waiting where it was.
    sys().FlashEvent("Quiet", "x");
    sys().FlashEvent("Loud", "");
    sys().FlashEvent("Missing", "");
    EXPECT_EQ(Value(g, "f"), 101);
    EXPECT_EQ(g.CurrentRoutine()->state, TRoutineState::Click);
    sys().RunInSystemThread("@@Menu");
    game.Step();
    sys().FlashEvent("Loud", "");
    EXPECT_EQ(Value(game.SystemThread(), "s"), 1);
    EXPECT_EQ(Value(g, "f"), 101);
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopTest, FrameLengthFollowsTheRateLimitTheSkipModesAndTheHaltState) {
    Start();
    struct Case {
        int32_t limit;
        int32_t frame;
    };
    // Limits outside 10-1000 are held to it, so no frame length divides by zero.
    for (Case c : {Case{40, 25}, Case{60, 16}, Case{200, 10}, Case{100, 10}, Case{10, 100}, Case{0, 100}, Case{5000, 10}}) {
        SystemData().FPSLimit = c.limit;
        game.Step();
        const uint32_t before = game.Now();
        game.Step(3);
        EXPECT_EQ(game.Now() - before, uint32_t(3 * c.frame)) << "limit " << c.limit;
    }
    SystemData().FPSLimit = 40;
    game.GameThread().SetSkipMode(TSkipMode::Skip);
    EXPECT_EQ(sys().FrameLength(), 10);
    game.GameThread().EndSkipMode();
    sys().SetHalt(THaltState::Stopped);
    EXPECT_EQ(sys().FrameLength(), 100);
}

TEST_F(FrameLoopTest, TheFirstFrameCountsFromSetUpAndALongPauseIsClamped) {
    game.AddText("StartUp.s", kStartUp);
    ASSERT_TRUE(game.Build());
    sys().Platform().virtualClock->Advance(40000);
    ASSERT_TRUE(game.StartGame());
    SystemData().ScriptFrameSkip = 0;
    const uint32_t before = game.Now();
    game.Step();
    // One frame of 25 ms from set-up, not the whole time since the clock started.
    EXPECT_EQ(game.Now() - before, 25u);
    EXPECT_EQ(game.GameThread().FrameTime(), 25);
    sys().Platform().virtualClock->Advance(60000);
    game.Step();
    EXPECT_EQ(game.GameThread().FrameTime(), 5000);
}

TEST_F(FrameLoopTest, TheGameThreadRunsFromTopAndFramesThatChangeArePresented) {
    Start();
    TZuvScript& g = game.GameThread();
    EXPECT_EQ(Value(g, "n"), 1);
    g.Click(-65536, -65536, false);
    game.Step();
    EXPECT_EQ(Value(g, "n"), 2);
    auto* display = dynamic_cast<platform::TMemoryDisplay*>(sys().Platform().display.get());
    ASSERT_NE(display, nullptr);
    // A frame that redraws something is presented; a still one leaves the shown picture alone.
    const int presented = display->PresentCount();
    g.Graphic().Redraw();
    game.Step();
    EXPECT_EQ(display->PresentCount(), presented + 1);
    game.Step(5);
    EXPECT_EQ(display->PresentCount(), presented + 3) << "the redraw takes three frames";
    EXPECT_EQ(game.Step(), TSystemState::GameFrame);
}

// The pictures the band renderer drew in its last frame, in drawing order, with their top-left
// corners; each once (a picture over several bands is listed by each), solid fills left out.
struct TDrawn {
    float x, y;
    const TARGB8888* image;
};
std::vector<TDrawn> DrawnCommands(TZuvScript& t) {
    std::vector<TDrawn> drawn;
    TARGB8888CellDraw& cells = *t.Graphic().Renderer();
    for (int b = 0; b < cells.BandCount(); ++b)
        for (int i = 0; i < cells.BandCommandCount(b); ++i) {
            const TCellCommand& c = cells.BandCommand(b, i);
            if (!c.image) continue;
            const TDrawn d{c.quad.x[0], c.quad.y[0], c.image};
            bool seen = false;
            for (const TDrawn& e : drawn) seen = seen || (e.x == d.x && e.y == d.y && e.image == d.image);
            if (!seen) drawn.push_back(d);
        }
    return drawn;
}

TEST_F(FrameLoopTest, EachFrameUpdatesTheSceneBeforeItIsDrawn) {
    game.AddText("StartUp.s",
                 "@@top\n\\clk\n"
                 "@@move\n\\gvar,img,a\\scp,a\\l,\"rgb.png\"\\e,1\\mm,1\\p,0,40,0,0\\p,100,40,0,100\n"
                 "\\gvar,cam,c\\scp,c\\p,50,0,0\n\\clk\n");
    game.AddBytes("rgb.png", test::ReadFixture("rgb.png"));
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(game.StartGame());
    SystemData().ScriptFrameSkip = 0;
    game.Step(2);
    TZuvScript& g = game.GameThread();
    // The frame after a load keeps its time.
    g.Config().loadTimeInvalidity = false;
    g.ExecuteLine("\\go,\"@@move\",\"StartUp.s\"");
    g.CurrentRoutine()->state = TRoutineState::Running;
    // The frame that starts the move draws the picture where it starts, through the camera that
    // the same frame's commands set; each later frame moves it by the frame's 25 ms before it is
    // drawn (drawn first, every position would come a frame late).
    std::vector<float> xs;
    for (int i = 0; i < 6; ++i) {
        game.Step();
        const std::vector<TDrawn> drawn = DrawnCommands(g);
        ASSERT_EQ(drawn.size(), 1u) << game.ErrorLog();
        EXPECT_EQ(drawn[0].y, 40.0f);
        xs.push_back(drawn[0].x);
    }
    EXPECT_EQ(xs, (std::vector<float>{50, 75, 100, 125, 150, 150}));
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopTest, TheScriptFrameDividerRunsTheScriptOnEveryNthFrame) {
    Start();
    TZuvScript& g = game.GameThread();
    struct Case {
        int32_t divider;
        int runs;  // script frames of 12
    };
    for (Case c : {Case{0, 12}, Case{1, 6}, Case{2, 4}, Case{20, 2}}) {
        SystemData().ScriptFrameSkip = c.divider;
        sys().SetState(TSystemState::GameFrame);
        int runs = 0;
        for (int i = 0; i < 12; ++i) {
            const int32_t clock = g.Settings().ScriptClock();
            game.Step();
            if (g.Settings().ScriptClock() != clock) ++runs;
        }
        EXPECT_EQ(runs, c.runs) << "divider " << c.divider;
    }
}

TEST_F(FrameLoopTest, TheCaptionShowsTheFrameRateOncePerSecond) {
    game.AddText("StartUp.s", kStartUp);
    game.AddText("System\\etc\\Game.dat", "FormCaption=Zuv %%%FPS/%%%limit fps, %%%cpu%\n");
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(game.StartGame());
    SystemData().FPSLimit = 40;
    game.Step(40);
    EXPECT_EQ(sys().Caption(), "");
    game.Step();
    EXPECT_EQ(sys().Caption(), "Zuv 40/40 fps, 0%");
    auto* display = dynamic_cast<platform::TMemoryDisplay*>(sys().Platform().display.get());
    EXPECT_EQ(display->Title(), "Zuv 40/40 fps, 0%");
}

TEST_F(FrameLoopTest, AScriptErrorHaltsTheGameUntilAReset) {
    game.AddText("StartUp.s", "@@top\n\\var,int,n\n\\cal,n=1\n\\nosuchcommand\n\\cal,n=2\n\\clk\n@@reset\n\\var,int,n\n\\cal,n=9\n\\clk\n");
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(game.StartGame());
    SystemData().ScriptFrameSkip = 0;
    game.Step(3);
    EXPECT_EQ(sys().Halt(), THaltState::ScriptError);
    EXPECT_EQ(Value(game.GameThread(), "n"), 1);
    EXPECT_EQ(sys().FrameLength(), 100);
    // The halt text is written over the shown picture: pale yellow glyphs on black from (20, 100).
    auto* display = dynamic_cast<platform::TMemoryDisplay*>(sys().Platform().display.get());
    ASSERT_NE(display, nullptr);
    int yellow = 0;
    for (int y = 100; y < 112; ++y)
        for (int x = 20; x < 140; ++x) yellow += display->ShownPixel(x, y) != 0xFF000000u ? 1 : 0;
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(display->ShownPixel(19, 105), 0xFF000000u);
    sys().ResetGame();
    EXPECT_EQ(sys().Halt(), THaltState::Running);
    game.Step();
    EXPECT_EQ(Value(game.GameThread(), "n"), 9) << game.ErrorLog();
}

TEST_F(FrameLoopTest, TheErrorHaltWritesTheHeadingAndTheFirstLogLinesOverTheScene) {
    constexpr uint32_t kScene = 0xFF2060A0u;
    TARGB8888 backdrop;
    backdrop.SetSize(800, 600);
    for (int y = 0; y < 600; ++y) std::fill_n(backdrop.Row(y), 800, kScene);
    TMemoryStream bmp;
    backdrop.SaveBmp(&bmp);
    game.AddBytes("back.bmp", bmp.Bytes());
    game.AddText("StartUp.s", "@@top\n\\gvar,img,a\\scp,a\\l,\"back.bmp\"\\e,1\n\\clk\n\\nosuchcommand\n\\clk\n");
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(game.StartGame());
    SystemData().ScriptFrameSkip = 0;
    game.Step(2);
    // More lines than the halt shows, each one character longer than the one before.
    for (int i = 0; i < 30; ++i) LogLine(std::string(size_t(i) + 1, 'X'));
    ClearErrorRaised();
    game.GameThread().Click(-65536, -65536, false);
    game.Step(2);
    ASSERT_EQ(sys().Halt(), THaltState::ScriptError);

    auto* display = dynamic_cast<platform::TMemoryDisplay*>(sys().Platform().display.get());
    ASSERT_NE(display, nullptr);
    // The text rows of a 12-pixel line at y: how many pixels are black (behind the text) and
    // how far right the glyphs reach (-1: none).
    struct TRow {
        int black = 0, right = -1;
    };
    auto row = [&](int top) {
        TRow r;
        for (int y = top; y < top + 12; ++y)
            for (int x = 0; x < 800; ++x) {
                const uint32_t p = display->ShownPixel(x, y);
                if (p == 0xFF000000u) ++r.black;
                else if (p != kScene) r.right = std::max(r.right, x);
            }
        return r;
    };
    const TRow heading = row(100);
    EXPECT_GT(heading.black, 0);
    EXPECT_GT(heading.right, 20 + 12 * 4);
    EXPECT_EQ(display->ShownPixel(19, 105), kScene);
    // The scene stays under the overlay.
    EXPECT_EQ(display->ShownPixel(700, 50), kScene);
    EXPECT_EQ(display->ShownPixel(400, 500), kScene);
    int previous = 20;
    for (int i = 0; i < 21; ++i) {
        const TRow line = row(150 + 12 * i);
        EXPECT_GT(line.right, previous) << "log line " << i;
        previous = line.right;
    }
    const TRow after = row(150 + 12 * 21);
    EXPECT_EQ(after.black, 0);
    EXPECT_EQ(after.right, -1);
    // Later frames only redraw it.
    const int32_t clock = game.GameThread().Settings().ScriptClock();
    game.Step(3);
    EXPECT_EQ(game.GameThread().Settings().ScriptClock(), clock);
    EXPECT_GT(row(150).right, 20);
    EXPECT_EQ(display->ShownPixel(700, 50), kScene);
}

TEST_F(FrameLoopTest, StoppingHoldsTheThreadAndASingleStepRunsOneFrame) {
    Start();
    TZuvScript& g = game.GameThread();
    sys().SetHalt(THaltState::Stopped);
    g.Click(-65536, -65536, false);
    game.Step(3);
    EXPECT_EQ(Value(g, "n"), 1);
    sys().SetHalt(THaltState::SingleStep);
    game.Step();
    EXPECT_EQ(Value(g, "n"), 2);
    EXPECT_EQ(sys().Halt(), THaltState::Stopped);
    // Stopped, each frame shows the stopped text again; not while the window is in the background.
    auto* display = dynamic_cast<platform::TMemoryDisplay*>(sys().Platform().display.get());
    const int presented = display->PresentCount();
    game.Step();
    EXPECT_GT(display->PresentCount(), presented);
    sys().SetWindowActive(false);
    const int background = display->PresentCount();
    EXPECT_EQ(game.Step(2), TSystemState::End);
    EXPECT_EQ(display->PresentCount(), background);
    // A running game goes on in the background.
    sys().SetHalt(THaltState::Running);
    g.Click(-65536, -65536, false);
    game.Step();
    EXPECT_EQ(Value(g, "n"), 3);
}

TEST_F(FrameLoopTest, KeyActionsBecomeModesAndConfirmations) {
    Start();
    TZuvScript& g = game.GameThread();
    struct Case {
        const char* action;
        TSkipMode mode;
    };
    for (Case c : {Case{"view", TSkipMode::View}, Case{"auto", TSkipMode::Auto}, Case{"skip", TSkipMode::Skip},
                   Case{"logskip", TSkipMode::ReadSkip}}) {
        KeyAction(c.action);
        EXPECT_EQ(g.SkipMode(), c.mode) << c.action;
        g.EndSkipMode();
    }
    // A locked function is not requested at all.
    KeyAction("auto", {}, TZuvEngineSettings::kAllBits);
    EXPECT_EQ(g.SkipMode(), TSkipMode::Normal);

    game.confirmations.answers = {false};
    KeyAction("exit");
    game.Step();
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
    ASSERT_EQ(game.confirmations.questions.size(), 1u);

    game.confirmations.answers = {true};
    KeyAction("exit");
    EXPECT_EQ(game.Step(), TSystemState::Leaving);
    EXPECT_EQ(game.Step(), TSystemState::End);
}

TEST_F(FrameLoopTest, WithoutAHostOfItsOwnTheMessageDialogsAsk) {
    game.AddText("StartUp.s", kStartUp);
    game.AddText("System\\etc\\Message.txt", "EXIT_Text=終了しますか？\nEXIT_Yes=はい\nEXIT_no=いいえ\n");
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(sys().StartGame());
    SystemData().ScriptFrameSkip = 0;
    game.Step(12);
    platform::TScriptedDialogHost& host = *sys().Platform().scriptedDialogs;
    host.QueueAnswer("0");
    KeyAction("exit");
    game.Step();
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
    EXPECT_EQ(host.PendingAnswers(), 0u);
    ASSERT_EQ(host.Shown().size(), 1u);
    EXPECT_EQ(host.Shown()[0].body, Sjis("終了しますか？"));
    host.QueueAnswer("1");
    KeyAction("exit");
    EXPECT_EQ(game.Step(), TSystemState::Leaving);
}

TEST_F(FrameLoopTest, AConfirmedResetRestartsAtTheResetLabel) {
    Start();
    game.confirmations.answers = {true};
    KeyAction("reset");
    game.Step(2);
    EXPECT_EQ(Value(game.GameThread(), "r"), 7);
    // A reset locks every function again.
    EXPECT_EQ(game.GameThread().Settings().Int(TZuvEngineSettings::kLockMask), TZuvEngineSettings::kAllBits);
}

TEST_F(FrameLoopTest, ScreensThatDoNotExistDoNothingAndAnActionTextRunsItsLabel) {
    Start();
    for (const char* screen : {"menu", "log", "save", "load", "config"}) {
        KeyAction(screen);
        game.Step();
        EXPECT_EQ(sys().State(), TSystemState::GameFrame) << screen;
        EXPECT_FALSE(ErrorRaised()) << screen << game.ErrorLog();
    }
    KeyAction("menu", "@@MyMenu");
    EXPECT_EQ(sys().State(), TSystemState::SystemFrame);
    game.Step();
    EXPECT_EQ(Value(game.SystemThread(), "m"), 5);
    // The system thread asks to go back.
    game.SystemThread().Click(-65536, -65536, false);
    game.Step();
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopTest, SceneReturnIsOfferedOnlyWhenCalledFromTheSceneReturnLabel) {
    Start();
    TZuvScript& g = game.GameThread();
    g.Settings().SetInt(TZuvEngineSettings::kLockMask, 0);
    g.Settings().SetText(TZuvEngineSettings::kSceneReturnLabel, 128, "@@called");
    EXPECT_FALSE(sys().SceneReturnAvailable(g));
    g.ExecuteLine("\\go,\"@@called\",\"StartUp.s\"");
    g.CurrentRoutine()->state = TRoutineState::Running;
    game.Step();
    ASSERT_EQ(g.Thread().Count(), 2);
    EXPECT_TRUE(sys().SceneReturnAvailable(g));
    KeyAction("scenereturn");
    EXPECT_EQ(g.Thread().Count(), 1);
    EXPECT_EQ(g.CurrentRoutine()->state, TRoutineState::Running);
    g.Settings().SetInt(TZuvEngineSettings::kLockMask, LockBitValue(TLockBit::Jump));
    EXPECT_FALSE(sys().SceneReturnAvailable(g));
}

// Read-text skip is offered only where the read log shows the text read beyond the line the
// thread stands on: of its own label, or, at an event label that is not logged, of the label
// that called it.
TEST_F(FrameLoopTest, ReadSkipIsOfferedOnlyPastWhatTheReadLogShows) {
    Start();
    TZuvScript& g = game.GameThread();
    struct Case {
        const char* label;  // where the thread waits ("" for the start)
        const char* key;    // the read log's entry the test moves
        int32_t beyond;     // the entry set to this many lines past what running there recorded
        int32_t locks;
        bool offered;
    };
    const int32_t skipLocked = LockBitValue(TLockBit::Skip);
    const Case cases[] = {
        {"", "startup.s@@top", 0, 0, false},          {"", "startup.s@@top", 1, 0, true},
        {"", "startup.s@@top", -1, 0, false},         {"", "startup.s@@top", 1, skipLocked, false},
        {"@@callsev", "startup.s@@callsev", 0, 0, false}, {"@@callsev", "startup.s@@callsev", 1, 0, true},
        {"@@callsev", "startup.s@@!ev", 1, 0, false},
    };
    std::string at;
    for (const Case& c : cases) {
        const std::string what = std::string(c.label) + " " + c.key + " +" + std::to_string(c.beyond);
        if (at != c.label) {
            at = c.label;
            g.ExecuteLine(Sjis(std::string("\\go,\"") + c.label + "\",\"StartUp.s\""));
            g.CurrentRoutine()->state = TRoutineState::Running;
            game.Step();
            ASSERT_EQ(g.Thread().Count(), 2) << what << game.ErrorLog();
        }
        g.Settings().SetInt(TZuvEngineSettings::kLockMask, c.locks);
        TLabelLog& log = *g.ReadLog();
        const int32_t recorded = log.GetNumber(c.key);
        if (c.offered) {
            EXPECT_GT(recorded, 0) << what << ": running there recorded the line";
        }
        log.SetNumber(c.key, recorded + c.beyond, true);
        EXPECT_EQ(sys().ReadSkipAvailable(g), c.offered) << what;
        log.SetNumber(c.key, recorded, true);
    }
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopTest, SelectLoadIsOfferedOnceItsFileIsSeenAndLoadsItWhenConfirmed) {
    Start();
    TZuvScript& g = game.GameThread();
    g.Settings().SetInt(TZuvEngineSettings::kLockMask, 0);
    EXPECT_FALSE(sys().SelectLoadAvailable(g, true));
    ASSERT_TRUE(SaveGame(g, "SelectSaveData.svd", true)) << game.ErrorLog();
    // The file's existence is looked up again only every 40th query, or when forced.
    EXPECT_FALSE(sys().SelectLoadAvailable(g));
    int queries = 1;
    while (!sys().SelectLoadAvailable(g) && queries < 100) ++queries;
    EXPECT_LE(queries, 40);
    EXPECT_GT(queries, 1);
    g.Settings().SetInt(TZuvEngineSettings::kLockMask, LockBitValue(TLockBit::Load));
    EXPECT_FALSE(sys().SelectLoadAvailable(g, true));
    // Scene skip: its flag, unless the jumps are locked.
    g.Settings().SetInt(TZuvEngineSettings::kLockMask, 0);
    EXPECT_FALSE(sys().SceneSkipAvailable(g));
    g.Settings().SetByte(TZuvEngineSettings::kSceneSkip, 1);
    EXPECT_TRUE(sys().SceneSkipAvailable(g));
    g.Settings().SetInt(TZuvEngineSettings::kLockMask, LockBitValue(TLockBit::Jump));
    EXPECT_FALSE(sys().SceneSkipAvailable(g));

    g.Click(-65536, -65536, false);
    game.Step();
    ASSERT_EQ(Value(g, "n"), 2);
    // Asked and refused: nothing happens; asked and confirmed: the saved game comes back.
    game.confirmations.answers = {false, true};
    KeyAction("selectload");
    EXPECT_EQ(Value(g, "n"), 2);
    KeyAction("selectload");
    EXPECT_EQ(Value(g, "n"), 1) << game.ErrorLog();
    EXPECT_EQ(game.confirmations.questions.size(), 2u);
}

TEST_F(FrameLoopTest, QuickSaveAndLoadUseRealFilesAndAFailedSaveLosesNothing) {
    Start(true);
    TZuvScript& g = game.GameThread();
    KeyAction("quicksave");
    EXPECT_TRUE(SaveExists("QuickSaveData0.svd"));
    EXPECT_TRUE(game.confirmations.notices.empty());
    EXPECT_EQ(sys().NextQuickSaveName(), "QuickSaveData1.svd");

    g.Click(-65536, -65536, false);
    game.Step();
    EXPECT_EQ(Value(g, "n"), 2);
    // A save that cannot be written is reported and the earlier file stays whole.
    platform::SimulateWriteFailures(100);
    KeyAction("quicksave");
    platform::SimulateWriteFailures(0);
    EXPECT_EQ(game.confirmations.notices.size(), 1u);
    EXPECT_FALSE(SaveExists("QuickSaveData1.svd"));

    game.confirmations.quickLoadChoice = "QuickSaveData0.svd";
    KeyAction("quickload");
    EXPECT_EQ(game.confirmations.offered, std::vector<std::string>{"QuickSaveData0.svd"});
    EXPECT_EQ(Value(g, "n"), 1);
}

TEST_F(FrameLoopTest, WithoutTheQuickLayoutQuickSaveRunsTheScriptsLabel) {
    game.AddText("StartUp.s", kStartUp);
    game.AddText("SysStartUp.s", "@@QUICKSAVE\n\\var,int,q\n\\cal,q=1\n\\clk\n");
    ASSERT_TRUE(game.Build());
    ASSERT_TRUE(game.StartGame());
    SystemData().ScriptFrameSkip = 0;
    game.Step(12);
    KeyAction("quicksave");
    EXPECT_EQ(sys().State(), TSystemState::SystemFrame);
    game.Step();
    EXPECT_EQ(Value(game.SystemThread(), "q"), 1);
    EXPECT_FALSE(SaveExists("QuickSaveData0.svd"));
}

}  // namespace
}  // namespace zuv
