// What the frame loop makes of the keys and modes of a game: bound keys becoming clicks and
// system actions, each lock bit withholding its action, and the skip, auto and view modes
// starting, clicking by themselves and ending as their keys, switches and locks say.
#include "system/support/FrameLoopGame.h"

#include "foundation/ErrorLogLib.h"

namespace zuv {
namespace {

using test::Sjis;

// A game that counts the clicks it waits for; the system thread's label just waits.
std::string CountingGame() {
    std::string s = "@@top\n\\var,int,n\n";
    for (int i = 0; i < 60; ++i) s += "\\clk\n\\cal,n=n+1\n";
    return s;
}
const char* kSysStartUp = "@@Sys\n\\clk\n";

class FrameLoopInput : public test::FrameLoopGame {
protected:
    void SetUp() override {
        FrameLoopGame::SetUp();
        Start(CountingGame(), kSysStartUp);
    }
    int32_t Clicks() { return Value(game.GameThread(), "n"); }
    // Back from a system-thread label, past the input's quiet time that the thread reset starts.
    void BackToTheGame() {
        if (sys().State() == TSystemState::SystemFrame) sys().ReturnToGameThread();
        sys().SetState(TSystemState::GameFrame);
        game.Step(12);
    }
    void UseOldCancel(bool on) {
        SystemData().OldPlayModeAutoCancel = on;
        sys().ApplySettings();
    }
};

TEST_F(FrameLoopInput, BoundKeysClickAndSkipClickMarksTheFrame) {
    TZuvScript& g = game.GameThread();
    struct Case {
        const char* action;
        bool skipFrame;
    };
    for (Case c : {Case{"click", false}, Case{"keyclick", false}, Case{"skipclick", true}}) {
        const int32_t before = Clicks();
        KeyAction(c.action);
        EXPECT_EQ(Clicks(), before + 1) << c.action;
        EXPECT_EQ(g.Shared().skipFlag, c.skipFrame) << c.action;
        EXPECT_EQ(g.SkipMode(), TSkipMode::Normal) << c.action;
    }
    // A key bound to nothing the loop knows does nothing.
    const int32_t before = Clicks();
    KeyAction("sceneskipload");
    EXPECT_EQ(Clicks(), before);
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
}

TEST_F(FrameLoopInput, EachLockBitWithholdsItsAction) {
    using L = TLockBit;
    struct Case {
        const char* action;
        TLockBit bit;
    };
    // Every action below carries an action text, so a request that is made runs its label in the
    // system thread whatever the action would do otherwise.
    const Case cases[] = {
        {"menu", L::Menu},        {"log", L::Log},           {"screen", L::Screen},        {"reset", L::Reset},
        {"exit", L::Reset},       {"load", L::Load},         {"save", L::Save},            {"view", L::View},
        {"config", L::Config},    {"minimize", L::Minimize}, {"auto", L::Auto},            {"skip", L::Skip},
        {"logskip", L::Skip},     {"quicksave", L::Save},    {"quickload", L::Load},       {"selectload", L::Load},
        {"scenereturn", L::Jump},
    };
    for (const Case& c : cases) {
        KeyAction(c.action, "@@Sys", LockBitValue(c.bit));
        EXPECT_EQ(sys().State(), TSystemState::GameFrame) << c.action << " with its bit set";
        BackToTheGame();
        // Every other bit set: the action is still made.
        KeyAction(c.action, "@@Sys", TZuvEngineSettings::kAllBits & ~LockBitValue(c.bit));
        EXPECT_EQ(sys().State(), TSystemState::SystemFrame) << c.action << " with only its bit clear";
        BackToTheGame();
    }
    // A custom key is withheld by the custom lock mask's bits of its number (1 here).
    TZuvScript& g = game.GameThread();
    for (int32_t customMask : {1, 3, 2}) {
        g.Settings().SetInt(TZuvEngineSettings::kCustomLockMask, customMask);
        KeyAction("custom", "@@Sys", TZuvEngineSettings::kAllBits);
        EXPECT_EQ(sys().State(), (customMask & 1) ? TSystemState::GameFrame : TSystemState::SystemFrame) << customMask;
        BackToTheGame();
    }
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopInput, KeysEndTheModesAsTheCancelSwitchSays) {
    TZuvScript& g = game.GameThread();
    struct Case {
        TSkipMode mode;
        bool oldCancel;
        const char* action;
        const char* text;
        TSkipMode after;
        bool takesEffect;  // the click counted, or the action's label ran
    };
    using M = TSkipMode;
    const Case cases[] = {
        // View mode ends on any key, which does nothing else.
        {M::View, false, "keyclick", "", M::Normal, false},
        {M::View, true, "log", "@@Sys", M::Normal, false},
        // Auto mode ends on a key that is no click, which still acts; a click leaves it running.
        {M::Auto, true, "log", "@@Sys", M::Normal, true},
        {M::Auto, true, "keyclick", "", M::Auto, true},
        {M::Auto, false, "log", "@@Sys", M::Auto, true},
        // The skip modes end on any key, which does nothing else; without the switch they go on.
        {M::Skip, true, "log", "@@Sys", M::Normal, false},
        {M::ReadSkip, true, "log", "@@Sys", M::Normal, false},
        {M::Skip, false, "log", "@@Sys", M::Skip, true},
    };
    for (const Case& c : cases) {
        UseOldCancel(c.oldCancel);
        g.SetSkipMode(c.mode);
        const int32_t before = Clicks();
        KeyAction(c.action, c.text);
        const std::string what = std::string(c.action) + " in mode " + std::to_string(int(c.mode)) + (c.oldCancel ? " (switch on)" : "");
        EXPECT_EQ(g.SkipMode(), c.after) << what;
        const bool acted = *c.text ? sys().State() == TSystemState::SystemFrame : Clicks() == before + 1;
        EXPECT_EQ(acted, c.takesEffect) << what;
        g.EndSkipMode();
        BackToTheGame();
    }
}

TEST_F(FrameLoopInput, ModesToggleClickByThemselvesAndEndWhenLocked) {
    TZuvScript& g = game.GameThread();
    // Asked twice, a mode ends (with the cancel switch off: with it on, the second key would
    // first end auto mode as any key does, and then start it again).
    UseOldCancel(false);
    KeyAction("auto");
    EXPECT_EQ(g.SkipMode(), TSkipMode::Auto);
    KeyAction("auto");
    EXPECT_EQ(g.SkipMode(), TSkipMode::Normal);

    // Auto mode clicks once the wait an unlimited \clk adds has run out (100 ms: four frames).
    SystemData().AutoPlayClickTime = 100;
    sys().ApplySettings();
    g.Click(-65536, -65536, false);
    game.Step();
    g.SetSkipMode(TSkipMode::Auto);
    int32_t before = Clicks();
    game.Step(3);
    EXPECT_EQ(Clicks(), before);
    game.Step(2);
    EXPECT_EQ(Clicks(), before + 1);

    // Skip mode clicks every frame, at 10 ms frames.
    g.SetSkipMode(TSkipMode::Skip);
    before = Clicks();
    const uint32_t start = game.Now();
    game.Step(3);
    EXPECT_EQ(Clicks(), before + 3);
    EXPECT_EQ(game.Now() - start, 30u);

    // A mode whose bit is locked ends at the next frame.
    using L = TLockBit;
    for (auto [mode, bit] : {std::pair{TSkipMode::View, L::View}, std::pair{TSkipMode::Auto, L::Auto},
                             std::pair{TSkipMode::Skip, L::Skip}, std::pair{TSkipMode::ReadSkip, L::Skip}}) {
        g.SetSkipMode(mode);
        g.Settings().SetInt(TZuvEngineSettings::kLockMask, LockBitValue(bit));
        game.Step();
        EXPECT_EQ(g.SkipMode(), TSkipMode::Normal) << int(mode);
        // (Read-text skip also ends at the first unread line, so it is left out here.)
        if (mode == TSkipMode::ReadSkip) continue;
        g.Settings().SetInt(TZuvEngineSettings::kLockMask, TZuvEngineSettings::kAllBits & ~LockBitValue(bit));
        g.SetSkipMode(mode);
        game.Step();
        EXPECT_EQ(g.SkipMode(), mode) << int(mode) << " with other bits locked";
        g.EndSkipMode();
    }
}

}  // namespace
}  // namespace zuv
