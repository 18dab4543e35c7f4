// The `btn` and `sbtn` kinds on the assembly through the headless harness: the button commands
// and their results, the button wait and \gbc reporting the chosen button, the system-button pass
// following the lock bits, masks, modes and tests, system-button clicks raising their action
// requests (and the mode words with and without the old auto-cancel switch), the press sleeping on
// the engine's clock, and a click through the whole frame loop. The animation is the recording
// stand-in of the scene tests, so the hit areas are the buttons' own rectangles.
#include <gtest/gtest.h>

#include "foundation/uMisc.h"
#include "headless/ZuvTestGame.h"
#include "platform/MemoryInput.h"
#include "scene/ButtonLibObjects.h"
#include "scene/support/FakeImageAnimation.h"
#include "scene/uInputDevice.h"
#include "script/ZuvEngineSettings.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvSystemKey.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

using test::Sjis;
using test::TFakeImageAnimation;
using test::TTestGame;
using test::TTestThread;
using S = TZuvEngineSettings;

std::unique_ptr<IImageAnimation> MakeFake() { return std::make_unique<TFakeImageAnimation>(); }

class ButtonObjects : public ::testing::Test {
protected:
    ~ButtonObjects() override { SetImageAnimationFactory(nullptr); }
    void Start(const std::string& startUp = "@@top\n\\clk\n\\jmp,@@top\n") {
        game.AddText("StartUp.s", startUp);
        game.AddText("btn.fake", "100,40,*OnClick,*OnLock,*OnCheck,*OnMouse,*OffMouse");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        SetImageAnimationFactory(&MakeFake);  // after the assembly installed the engine's player
        t = std::make_unique<TTestThread>(game);
        (*t)->Config().loadTimeInvalidity = false;
        t->Go();
    }
    // A shown button of the kind at (x, y) with the given user strings, the commands aimed at it.
    void Make(const std::string& kind, const std::string& name, int x, int y, const std::string& userStrings = "") {
        t->Run("\\gvar," + kind + "," + name + "\\scp," + name + "\\l,\"btn.fake\"\\e,1\\p," + std::to_string(x) + "," +
               std::to_string(y) + ",0,0");
        if (userStrings.empty()) return;
        std::string quoted;
        for (const std::string& u : SplitText(userStrings, ',')) quoted += ",\"" + u + "\"";
        t->Run("\\us" + quoted);
    }
    TButtonLib& Button(const std::string& name) {
        auto* o = dynamic_cast<TZuvObjectDataButton*>((*t)->Objects().Find(t->Str(name)));
        if (!o) throw std::runtime_error("no button " + name);
        return o->Button();
    }
    void SetLocks(int32_t mask) { (*t)->Settings().SetInt(S::kLockMask, mask); }

    TTestGame game;
    std::unique_ptr<TTestThread> t;
};

TEST_F(ButtonObjects, CommandsCheckLockAndReportScriptClicks) {
    Start();
    Make("btn", "b", 100, 100);
    t->Run("\\sp,5,5");
    t->Frame();
    t->Run("\\?bc");
    EXPECT_EQ(t->ResultInt(), 0);
    // \bc clicks at the position plus the \sp offset: inside the button.
    t->Run("\\bc\\?bc");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Run("\\?bc");
    EXPECT_EQ(t->ResultInt(), 1);  // twice in the same frame
    t->Frame();
    t->Run("\\?bc");
    EXPECT_EQ(t->ResultInt(), 0);
    // Without the offset the anchor corner is tested; moved off, the script click misses.
    t->Run("\\sp,-5,-5\\bc\\?bc");
    EXPECT_EQ(t->ResultInt(), 0);

    const struct {
        const char* command;
        const char* query;
        int32_t expected;
    } flags[] = {
        {"\\ck,1", "\\?ck", 1}, {"\\ck,256", "\\?ck", 0}, {"\\ck,257", "\\?ck", 1}, {"\\ck,0", "\\?ck", 0},
        {"\\lk,1", "\\?lk", 1}, {"\\lk,0", "\\?lk", 0},
    };
    for (const auto& k : flags) {
        t->Run(std::string(k.command) + k.query);
        EXPECT_EQ(t->ResultInt(), k.expected) << k.command;
    }
    // A locked button ignores script clicks and keeps its locked look.
    t->Run("\\sp,5,5\\lk,1\\bc\\?bc");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_EQ(Button("b").Animation()->MotionName(Button("b").Animation()->CurrentMotion()), "*OnLock");
    // The image and the message commands reach buttons too; a caption is typed at once.
    t->Run("\\?p");
    EXPECT_EQ(t->ResultInt(0), 100);
    t->Run("\\ts,0,0,100,40\\t,OK\\?mc");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ButtonObjects, TheButtonWaitAndTheInputTakeReportTheChosenButton) {
    Start("@@top\n\\btn\n\\var,int,after\n\\cal,after=1\n\\btn\n\\cal,after=2\n\\clk\n");
    Make("btn", "a", 0, 0, "alpha,A1,A2,A3");
    t->Run("\\ui,1,2,3,4");
    Make("btn", "b", 200, 0, "beta,B1");
    t->Run("\\ui,5,6,7,8\\lk,1");
    t->Frame();
    ASSERT_EQ(t->State(), TRoutineState::Button);
    // The locked button and a miss leave the wait alone.
    t->Click(210, 10);
    t->Click(150, 10);
    t->Frame();
    EXPECT_EQ(t->State(), TRoutineState::Button);
    t->Click(10, 10);
    EXPECT_EQ(t->Str("ResultBtn"), t->Str("a"));
    const struct {
        const char* expression;
        int32_t expected;
    } ints[] = {{"ResultBtnInt[0]", 1}, {"ResultBtnInt[1]", 2}, {"ResultBtnInt[2]", 3}, {"ResultBtnInt[3]", 4}};
    for (const auto& k : ints) EXPECT_EQ(t->Int(k.expression), k.expected) << k.expression;
    EXPECT_EQ(t->Str("ResultBtnStr[0]"), "alpha");
    EXPECT_EQ(t->Str("ResultBtnStr[3]"), "A3");
    t->Frame();
    EXPECT_EQ(t->Int("after"), 1);

    // \gbc takes the buttons holding a click in creation order, each once: "a" still holds the
    // click of the wait.
    t->Run("\\scp,b\\lk,0");
    t->Click(210, 10);
    t->Run("\\gvar,inp,i\\scp,i\\gbc");
    EXPECT_EQ(t->Str("ResultObj[0]"), t->Str("a"));
    EXPECT_EQ(t->ResultStr(2), "A2");
    t->Run("\\gbc");
    EXPECT_EQ(t->Str("ResultObj[0]"), t->Str("b"));
    EXPECT_EQ(t->ResultInt(0), 5);
    EXPECT_EQ(t->ResultInt(3), 8);
    EXPECT_EQ(t->ResultStr(0), "beta");
    EXPECT_EQ(t->ResultStr(1), "B1");
    t->Run("\\gbc");
    EXPECT_EQ(t->Str("ResultObj[0]"), "");
    EXPECT_EQ(t->ResultInt(0), 0);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ButtonObjects, SystemButtonsFollowTheLockBitsMasksAndModes) {
    Start();
    const struct {
        const char* word;
        TLockBit bit;
    } locks[] = {
        {"screen", TLockBit::Screen}, {"log", TLockBit::Log},         {"config", TLockBit::Config},
        {"menu", TLockBit::Menu},     {"save", TLockBit::Save},       {"QuickSave", TLockBit::Save},
        {"load", TLockBit::Load},     {"quickload", TLockBit::Load},  {"reset", TLockBit::Reset},
        {"exit", TLockBit::Reset},    {"minimize", TLockBit::Minimize}, {"selectload", TLockBit::Load},
    };
    game.AddDiskFile("SaveData/SelectSaveData.svd", "x");
    (*t)->SelectSaveExists(true);
    int n = 0;
    for (const auto& k : locks) {
        const std::string name = "s" + std::to_string(n++);
        Make("sbtn", name, 0, 0, k.word);
        t->Run("\\ck,1");  // the pass unchecks them
        SetLocks(LockBitValue(k.bit));
        t->Frame();
        EXPECT_TRUE(Button(name).Locked()) << k.word;
        EXPECT_FALSE(Button(name).Checked()) << k.word;
        SetLocks(S::kAllBits & ~LockBitValue(k.bit));
        t->Frame();
        EXPECT_FALSE(Button(name).Locked()) << k.word;
    }

    // Custom buttons: the custom lock mask against the first user integer, the mark mask
    // against the second.
    Make("sbtn", "c", 0, 0, "custom");
    t->Run("\\ui,2,4");
    const struct {
        int32_t lockMask, markMask;
        bool locked, checked;
    } custom[] = {{2, 4, true, false}, {1, 4, false, true}, {1, 8, false, false}, {0, 0, false, false}};
    for (const auto& k : custom) {
        (*t)->Settings().SetInt(S::kCustomLockMask, k.lockMask);
        (*t)->Settings().SetInt(S::kCustomMarkMask, k.markMask);
        t->Frame();
        EXPECT_EQ(Button("c").Locked(), k.locked) << k.lockMask << "/" << k.markMask;
        EXPECT_EQ(Button("c").Checked(), k.checked) << k.lockMask << "/" << k.markMask;
    }

    // Mode buttons: locked while their test fails, checked while the thread is in their mode.
    // The read-text skip is locked here because nothing has been read.
    Make("sbtn", "view", 0, 0, "view");
    Make("sbtn", "auto", 0, 0, "auto");
    Make("sbtn", "skip", 0, 0, "skip");
    Make("sbtn", "logskip", 0, 0, "logskip");
    SetLocks(0);
    (*t)->SetSkipMode(TSkipMode::Auto);
    t->Frame();
    EXPECT_TRUE(Button("auto").Checked());
    EXPECT_FALSE(Button("view").Checked());
    EXPECT_FALSE(Button("skip").Locked());
    EXPECT_TRUE(Button("logskip").Locked());
    SetLocks(LockBitValue(TLockBit::Auto));  // a locked mode ends, and its button unchecks
    t->Frame();
    EXPECT_TRUE(Button("auto").Locked());
    EXPECT_FALSE(Button("auto").Checked());
    SetLocks(LockBitValue(TLockBit::Skip));
    t->Frame();
    EXPECT_TRUE(Button("skip").Locked());
    EXPECT_FALSE(Button("view").Locked());

    // Words the pass leaves alone, and buttons without a word.
    Make("sbtn", "vol", 0, 0, "configvolume");
    t->Run("\\lk,1\\ck,1");
    Make("sbtn", "none", 0, 0);
    t->Run("\\lk,1");
    SetLocks(0);
    t->Frame();
    EXPECT_TRUE(Button("vol").Locked());
    EXPECT_TRUE(Button("vol").Checked());
    EXPECT_TRUE(Button("none").Locked());
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ButtonObjects, SystemButtonClicksRaiseTheirRequestsAndSleepOnTheClock) {
    Start();
    using R = TActionRequest;
    const struct {
        const char* word;
        R request;
    } words[] = {
        {"custom", R::Custom},         {"screen", R::Screen},        {"log", R::Backlog},
        {"config", R::Config},         {"configvolume", R::ConfigVolume}, {"configvoice", R::ConfigVoice},
        {"menu", R::Menu},             {"save", R::Save},            {"load", R::Load},
        {"reset", R::Reset},           {"EXIT", R::Exit},            {"minimize", R::Minimize},
        {"quicksave", R::QuickSave},   {"quickload", R::QuickLoad},  {"scenereturn", R::SceneReturn},
    };
    SetLocks(0);
    (*t)->Settings().SetInt(S::kCustomLockMask, 0);
    int n = 0;
    for (const auto& k : words) {
        const std::string name = "s" + std::to_string(n++);
        Make("sbtn", name, 0, 0, std::string(k.word) + ",@@" + k.word);
        t->Frame();
        const uint32_t before = game.Now();
        t->Click(10, 10);
        EXPECT_EQ((*t)->ActionRequest(), k.request) << k.word;
        EXPECT_EQ((*t)->ActionText(), Sjis(std::string("@@") + k.word)) << k.word;
        EXPECT_EQ(game.Now(), before + 10) << k.word;
        EXPECT_EQ(t->State(), TRoutineState::Click) << k.word;  // the wait did not get the click
        (*t)->ClearActionRequest();
        t->Run("\\d,1");  // hidden, it takes no click
        t->Click(10, 10);
        EXPECT_EQ((*t)->ActionRequest(), R::None) << k.word;
        t->Run("\\clk");
    }

    // A locked button and an unknown word leave the click to the routine's wait.
    Make("sbtn", "locked", 0, 0, "save");
    SetLocks(LockBitValue(TLockBit::Save));
    t->Frame();
    t->Click(10, 10);
    EXPECT_EQ((*t)->ActionRequest(), R::None);
    EXPECT_EQ(t->State(), TRoutineState::Running);
    t->Run("\\clk\\scp,locked\\d,1");
    Make("sbtn", "unknown", 0, 0, "nothing");
    t->Frame();
    const uint32_t before = game.Now();
    t->Click(10, 10);
    EXPECT_EQ((*t)->ActionRequest(), R::None);
    EXPECT_EQ(t->State(), TRoutineState::Running);
    EXPECT_EQ(game.Now(), before);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ButtonObjects, ModeButtonsRequestOrToggleByTheAutoCancelSwitch) {
    Start();
    SetLocks(0);
    Make("sbtn", "auto", 0, 0, "auto");
    t->Frame();
    // Switch off: every click requests the mode.
    (*t)->Config().playModeAutoCancel = false;
    t->Click(10, 10);
    EXPECT_EQ((*t)->ActionRequest(), TActionRequest::Auto);
    (*t)->ClearActionRequest();
    // Switch on: an unchecked button requests and checks itself; a checked one ends the mode at
    // once and unchecks itself without a request.
    (*t)->Config().playModeAutoCancel = true;
    t->Click(10, 10);
    EXPECT_EQ((*t)->ActionRequest(), TActionRequest::Auto);
    EXPECT_TRUE(Button("auto").Checked());
    (*t)->ClearActionRequest();
    (*t)->SetSkipMode(TSkipMode::Auto);
    t->Click(10, 10);
    EXPECT_EQ((*t)->ActionRequest(), TActionRequest::None);
    EXPECT_EQ((*t)->SkipMode(), TSkipMode::Normal);
    EXPECT_FALSE(Button("auto").Checked());
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ButtonObjects, BadInputIsRefusedWithoutHarm) {
    Start();
    // A button without a picture, clicked by script at the far edge of the number range.
    t->Run("\\gvar,btn,empty\\scp,empty\\e,1\\p,2147483647,-2147483647,0,0\\sp,2147483647,-2147483647\\bc\\?bc");
    EXPECT_EQ(t->ResultInt(), 0);
    t->Frame();
    // System buttons with words that are no words, empty or cut.
    SetLocks(0);
    for (const char* word : {"exit_", "ex", "exitexit", "\xe3\x81\x82"}) {
        Make("sbtn", "w", 0, 0, word);
        t->Frame();
        t->Click(10, 10);
        EXPECT_EQ((*t)->ActionRequest(), TActionRequest::None) << word;
        t->Run("\\clk\\d,1");
    }
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    // A command buttons do not know is the interpreter's "unknown command".
    t->Run("\\scp,w\\zz");
    EXPECT_TRUE(t->Error());
    EXPECT_NE(game.ErrorLog().find("zz"), std::string::npos) << game.ErrorLog();
}

// Swapped buttons exchange what they show and hold; each answers to its own object afterwards, so
// that freeing one leaves the other whole.
TEST_F(ButtonObjects, SwappedButtonsOutliveEachOther) {
    Start();
    Make("btn", "a", 0, 0, "first");
    Make("btn", "b", 200, 0, "second");
    t->Run("\\ck,1\\swap,a,b");
    EXPECT_EQ(Button("a").userStrings[0], "second");
    EXPECT_TRUE(Button("a").Checked());
    EXPECT_FALSE(Button("b").Checked());
    t->Run("\\del,b\\scp,a\\i\\ts,0,0,100,40\\t,OK\\cc\\?ck");
    EXPECT_EQ(t->ResultInt(), 0);
    t->Frames(2);
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(ButtonObjects, ASavedGameKeepsTheFlagsAndTheHeldClick) {
    Start();
    Make("btn", "b", 0, 0, "caption");
    t->Run("\\ck,1\\bc\\lk,1");
    Make("btn", "plain", 200, 0);
    ASSERT_EQ(Button("b").ClickCounter(), 4);
    ASSERT_TRUE(SaveGame(t->Script(), "b.svd", true)) << game.ErrorLog();
    t->Run("\\scp,b\\ck,0\\lk,0\\scp,plain\\lk,1");
    ASSERT_TRUE(LoadGame(t->Script(), "b.svd")) << game.ErrorLog();
    EXPECT_TRUE(Button("b").Checked());
    EXPECT_TRUE(Button("b").Locked());
    EXPECT_EQ(Button("b").ClickCounter(), 4);
    EXPECT_EQ(Button("b").userStrings[0], "caption");
    EXPECT_FALSE(Button("plain").Locked());
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// A press and release of the left button over an exit button, bound to the click action, goes
// through the frame loop's input, the system-button pass and click, and ends in the exit question.
TEST_F(ButtonObjects, AClickThroughTheFrameLoopAsksToExit) {
    game.AddText("StartUp.s",
                 "@@top\n\\gvar,sbtn,q\n\\scp,q\n\\l,\"btn.fake\"\n\\e,1\n\\p,100,100,0,0\n\\us,\"exit\"\n"
                 "\\scp,sys\n\\lk,0\n\\clk\n");
    game.AddText("btn.fake", "100,40");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    SetImageAnimationFactory(&MakeFake);
    ASSERT_TRUE(game.StartGame()) << game.BuildError();
    SystemData().ScriptFrameSkip = 0;
    game.Step(30);  // past the input's quiet time
    TZuvScript& g = game.GameThread();
    g.SystemKey().ClearKeys();
    g.SystemKey().AddKey(input::Released + 1, "click", "", "1");
    platform::TMemoryInput& in = *game.System().Platform().memoryInput;
    in.MoveTo(120, 110);
    game.Step();
    auto* q = dynamic_cast<TZuvObjectDataSysButton*>(g.Objects().Find(g.Evaluate(Sjis("q")).text));
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->Button().Locked());
    game.PressKey(1);
    game.Step();
    game.ReleaseKey(1);
    game.Step(2);
    EXPECT_EQ(game.confirmations.questions.size(), 1u) << game.ErrorLog();
    EXPECT_EQ(g.CurrentRoutine()->state, TRoutineState::Click);  // the wait never saw the click
}

}  // namespace
}  // namespace zuv
