// A game on the engine's own frame loop for the system tests: built from the scripts a test
// gives, started at "@@top" of "StartUp.s", every frame running the script, with a key bound to
// an action on demand and the confirmations answered by the harness.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "headless/ZuvTestGame.h"
#include "scene/uInputDevice.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvSystemKey.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSystemLib.h"

namespace zuv::test {

class FrameLoopGame : public ::testing::Test {
protected:
    static constexpr int kKeyA = 65;

    void SetUp() override { SystemData().Reset(); }
    void TearDown() override { SystemData().Reset(); }

    // Builds and starts the game; the input's quiet time after its reset passes first.
    void Start(const std::string& startUp, const std::string& sysStartUp = {}) {
        game.AddText("StartUp.s", startUp);
        if (!sysStartUp.empty()) game.AddText("SysStartUp.s", sysStartUp);
        ASSERT_TRUE(game.Build()) << game.BuildError();
        if (afterBuild) afterBuild();
        ASSERT_TRUE(game.StartGame()) << game.BuildError();
        SystemData().ScriptFrameSkip = 0;
        game.Step(12);
    }
    // Binds key A to an action (with its action text and key number "1"), sets the lock mask and
    // holds A for one frame.
    void KeyAction(const std::string& action, const std::string& text = {}, int32_t lockMask = 0) {
        TZuvScript& g = game.GameThread();
        g.Settings().SetInt(TZuvEngineSettings::kLockMask, lockMask);
        g.SystemKey().ClearKeys();
        g.SystemKey().AddKey(input::Held + kKeyA, action, Sjis(text), "1");
        game.PressKey(kKeyA);
        game.Step();
        game.ReleaseKey(kKeyA);
    }
    int32_t Value(TZuvScript& t, const std::string& expression) { return t.Evaluate(Sjis(expression)).number; }
    TZuvSystem& sys() { return game.System(); }

    TTestGame game;
    // Runs once the game is built and before it starts (to put stand-ins in place of what the
    // assembly installed).
    std::function<void()> afterBuild;
};

}  // namespace zuv::test
