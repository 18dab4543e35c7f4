// The start-up sequence: each failed step shows its notice and ends the start cleanly; a start
// that succeeds leaves the window, the settings and the game as the later steps expect.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ManualAudioDevice.h"
#include "platform/MemoryDisplay.h"
#include "platform/ScriptedDialogHost.h"
#include "support/GameFolder.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvMainWindow.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

using test::Sjis;
using test::TGameFolder;

// One "key=text" line per message, joined to a single file text. The display, sound and engine
// cases below expect their notices from here. The processor, damaged-pack and game-settings
// notices are not among these keys, and they appear with the plain "OK" button even where this
// file is present.
constexpr const char* kMessages =
    "OK=了解\nDirectDrawERROR=画面を開けません\nDirectSoundERROR=音を出せません\nEngineSetupERROR=準備できません\n"
    "SaveDirectoryERROR=セーブフォルダを作れません\n";

// A sound device that never opens (no sound at all, not even a silent driver).
class TNoSoundDevice final : public platform::TMixingAudioDevice {
public:
    // Filling the error text matters as much as returning false: the test later requires a
    // non-empty reason for the failed start.
    bool Open(std::string& error) override {
        error = "no sound device";
        return false;
    }
    void Close() override {}
    bool IsOpen() const override { return false; }
    int64_t ClockMs() const override { return 0; }

protected:
    // Empty bodies are enough: a device that does not open has no playback to keep apart from the
    // callers.
    void Lock() const override {}
    void Unlock() const override {}
};

// The smallest game the start accepts: a script that waits for a click, the game settings and the
// messages. moreSettings is appended straight after the last line break, so it must consist of
// whole "Key=value\n" lines.
void AddPlayableGame(TGameFolder& f, const std::string& moreSettings = "") {
    f.Add("StartUp.s", "@@top\n\\clk\n");
    f.Add("System\\etc\\Game.dat", "GameTitle=始動テスト\nScreenWidth=320\nScreenHeight=240\n" + moreSettings);
    f.Add("System\\etc\\Message.txt", kMessages);
}

// Each case spoils one thing in a fresh folder, bundle or set of choices, then lets the window run
// into it. Apart from the damaged pack and the missing settings, the cases start from a playable
// game, so the failure seen can come only from what was spoiled.
TEST(Startup, EachFailedStepShowsItsNoticeAndEndsTheStartCleanly) {
    struct TCase {
        const char* name;
        // Called before the bundle is moved into the system, which is the last moment a device can
        // be replaced or told to fail. std::function gives the lambdas, some with auto&
        // parameters, one common type.
        std::function<void(TGameFolder&, platform::TPlatformBundle&, TStartupChoices&)> prepare;
        TStartupFailure failure;
        std::vector<std::string> notices;  // UTF-8, in the order shown
        // Compared with the last notice only. It is "OK" for failures that come before the game's
        // messages are in use and the text of the OK key for later ones, so it also shows how far
        // the start had come.
        const char* button;
    };
    const TCase cases[] = {
        {"processor", [](TGameFolder& f, auto&, TStartupChoices& c) { AddPlayableGame(f); c.processorCheck = [] { return false; }; },
         TStartupFailure::Processor, {"このアプリケーションを動かすためにはMMX機能が必要です。"}, "OK"},
        {"damaged pack", [](TGameFolder& f, auto&, auto&) { f.AddDisk("GameData/data0.pack", "not a pack at all"); },
         TStartupFailure::DataPacks, {"起動に必要なデータがみつからないため起動できません。"}, "OK"},
        {"no game settings", [](TGameFolder& f, auto&, auto&) { f.Add("StartUp.s", "@@top\n"); f.Add("System\\etc\\Message.txt", kMessages); },
         TStartupFailure::GameSettings, {"設定に必要なデータがみつからないため起動できません。"}, "OK"},
        {"display", [](TGameFolder& f, platform::TPlatformBundle& b, auto&) { AddPlayableGame(f); b.memoryDisplay->SetFailInitialise(true); },
         TStartupFailure::Display, {"画面を開けません"}, "了解"},
        {"sound", [](TGameFolder& f, platform::TPlatformBundle& b, auto&) {
             AddPlayableGame(f);
             // The bundle names its device twice, as audio and as manualAudio. The second is
             // cleared so that it does not refer to a manual-clock device once audio holds another
             // one.
             b.manualAudio = nullptr;
             b.audio = std::make_unique<TNoSoundDevice>();
         },
         TStartupFailure::Sound, {"音を出せません"}, "了解"},
        // A file where the save folder belongs: the threads cannot be made.
        {"engine", [](TGameFolder& f, auto&, auto&) { AddPlayableGame(f); f.AddDisk("SaveData", "a file"); },
         TStartupFailure::EngineSetup, {"セーブフォルダを作れません", "準備できません"}, "了解"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.name);
        TGameFolder folder;
        platform::TPlatformBundle bundle = platform::MakeHeadlessPlatform();
        TStartupChoices choices;
        k.prepare(folder, bundle, choices);
        // The damaged-pack case has to keep its hand-written data0.pack, so nothing is packed over
        // it. The other cases need the files given to Add packed before the system looks for them.
        if (k.failure != TStartupFailure::DataPacks) {
            ASSERT_TRUE(folder.Pack());
        }
        // Taken before the move below, because the bundle's members must not be relied on
        // afterwards. The dialog host itself lives on inside the system.
        platform::TScriptedDialogHost& host = *bundle.scriptedDialogs;
        TZuvSystem system(std::move(bundle), folder.Root());
        TZuvMainWindow window(system, choices);
        // Start() is not called here: the first Idle() carries out the start itself and answers
        // Close when it fails.
        EXPECT_EQ(window.Idle(), TZuvMainWindow::TIdle::Close);
        EXPECT_EQ(window.Startup().failure, k.failure);
        EXPECT_FALSE(window.Startup().reason.empty());
        EXPECT_EQ(window.Idle(), TZuvMainWindow::TIdle::Close);  // it stays closed; nothing runs
        // Counted after the second Idle(), so a start that was tried again and showed its notice
        // twice would fail here. ASSERT also guards the indexing below.
        ASSERT_EQ(host.Shown().size(), k.notices.size());
        for (size_t i = 0; i < k.notices.size(); ++i) EXPECT_EQ(host.Shown()[i].body, Sjis(k.notices[i]));
        ASSERT_EQ(host.Shown().back().buttons.size(), 1u);
        EXPECT_EQ(host.Shown().back().buttons[0], Sjis(k.button));
        // The engine step fails with the game thread already made, while the other failures come
        // before one exists.
        EXPECT_EQ(system.GameThread() != nullptr, k.failure == TStartupFailure::EngineSetup);
        // Shutdown must also work after a start that stopped halfway, and it has to release the
        // game thread left by the engine case.
        window.Shutdown();
        EXPECT_EQ(system.GameThread(), nullptr);
    }
}

TEST(Startup, AStartedGameHasItsWindowAndTheRunOnlyChoiceIsNotSaved) {
    TGameFolder folder;
    // The stored settings ask for full screen and the game forces a window, so the two disagree
    // and the checks can tell which one won.
    AddPlayableGame(folder, "ConfigForceWindowMode=TRUE\n");
    folder.AddDisk("GameData/System/config.txt", "FullScreen=1\n");
    folder.AddDisk("SaveData/BackUpSaveData.svd", "an old backup");
    ASSERT_TRUE(folder.Pack());
    platform::TPlatformBundle bundle = platform::MakeHeadlessPlatform();
    platform::TMemoryDisplay& display = *bundle.memoryDisplay;
    platform::TScriptedDialogHost& host = *bundle.scriptedDialogs;
    TZuvSystem system(std::move(bundle), folder.Root());
    // Declared outside the inner block because the callback holds a reference to it for as long as
    // the window may use it.
    int windowReady = 0;
    TStartupChoices choices;
    choices.windowReady = [&] { ++windowReady; };
    {
        // The inner block ends the window's life while the system stays. There is no call to
        // Shutdown(), so the checks after the block show that destroying the window does the same
        // work.
        TZuvMainWindow window(system, choices);
        ASSERT_TRUE(window.Start()) << window.Startup().reason;
        EXPECT_TRUE(host.Shown().empty());
        EXPECT_EQ(windowReady, 1);
        EXPECT_EQ(display.Title(), "始動テスト");
        EXPECT_EQ(display.CurrentSize(), (platform::TSize{320, 240}));
        EXPECT_FALSE(display.FullScreen());
        // The forced window mode is what the start-up saves.
        std::string saved;
        // Read while the game is still running, which proves that the start itself wrote the file
        // and not the shutdown.
        ASSERT_TRUE(platform::ReadFileBytes(folder.Root() / "GameData/System/config.txt", saved));
        EXPECT_NE(saved.find("FullScreen=0"), std::string::npos) << saved;
        ASSERT_NE(system.GameThread(), nullptr);
        EXPECT_EQ(window.Idle(), TZuvMainWindow::TIdle::Continue);
    }
    // The shutdown saved the settings again and removed the backup save.
    EXPECT_EQ(system.GameThread(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.Root() / "SaveData/BackUpSaveData.svd"));
    EXPECT_TRUE(std::filesystem::exists(folder.Root() / "GameData/System/config.txt.bak"));
}

// The reverse of the forced window mode: the stored value is 0, the choice for this run says full
// screen, and the live setting is 1 until the shutdown. The file must still say 0 afterwards, so
// saving may not simply write out the live value.
TEST(Startup, AFullScreenChoiceHoldsForTheRunOnly) {
    TGameFolder folder;
    AddPlayableGame(folder);
    folder.AddDisk("GameData/System/config.txt", "FullScreen=0\n");
    ASSERT_TRUE(folder.Pack());
    TZuvSystem system(platform::MakeHeadlessPlatform(), folder.Root());
    TStartupChoices choices;
    choices.fullScreen = true;
    TZuvMainWindow window(system, choices);
    ASSERT_TRUE(window.Start()) << window.Startup().reason;
    EXPECT_EQ(SystemData().FullScreen, 1);
    // Called explicitly because the file is read while the window is still in scope; its
    // destructor would run too late for the check.
    window.Shutdown();
    std::string saved;
    ASSERT_TRUE(platform::ReadFileBytes(folder.Root() / "GameData/System/config.txt", saved));
    EXPECT_NE(saved.find("FullScreen=0"), std::string::npos) << saved;
}

}  // namespace
}  // namespace zuv
