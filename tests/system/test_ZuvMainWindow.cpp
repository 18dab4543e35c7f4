// The main window without a toolkit: the close request, the window's events, the minimise poll
// with its labels, and the tray modes.
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "platform/MemoryDisplay.h"
#include "platform/MemoryInput.h"
#include "platform/ScriptedDialogHost.h"
#include "support/GameFolder.h"
#include "script/ZuvScriptLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvMainWindow.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

using test::Sjis;
using test::TGameFolder;

// The letter in brackets is part of the label, so the first test expects it on the buttons
// although the queued answers leave it out.
constexpr const char* kCloseTexts =
    "APPCLOSE_Text=終わりますか？\nAPPCLOSE_Exit=終了(E)\nAPPCLOSE_Cancel=やめる(C)\nAPPCLOSE_Reset=タイトルへ(R)\n";

// A started game in its main window, on the headless bundle.
class MainWindowTest : public ::testing::Test {
protected:
    // Brings a game to a running window: the files are packed before the system opens the folder,
    // and the window is built on the finished system. The text in gameSettings goes after the
    // screen size in Game.dat, so each setting in it ends with its own newline. The one Idle at
    // the end has run before a test begins.
    void Start(const std::string& gameSettings, const std::string& messages = kCloseTexts, bool trayAvailable = false) {
        // The labels after @@top are entered by single tests: @@reset by the exit question's reset
        // button, @@later to make the script go on into more.s, and @@minimise to raise the sys
        // request.
        folder.Add("StartUp.s", "@@top\n\\clk\n\\clk\n@@reset\n\\clk\n@@later\n\\go,@@more,\"more.s\"\n@@minimise\n\\scp,sys\\fm\n\\clk\n");
        folder.Add("more.s", "@@more\n\\clk\n// " + std::string(200, 'x') + "\n");
        folder.Add("SysStartUp.s", "@@onclose\n\\clk\n@@minimised\n\\clk\n@@restored\n\\clk\n");
        folder.Add("System\\etc\\Game.dat", "ScreenWidth=320\nScreenHeight=240\n" + gameSettings);
        folder.Add("System\\etc\\Message.txt", messages);
        ASSERT_TRUE(folder.Pack());
        system = std::make_unique<TZuvSystem>(platform::MakeHeadlessPlatform(), folder.Root());
        window = std::make_unique<TZuvMainWindow>(*system, TStartupChoices{}, trayAvailable);
        ASSERT_TRUE(window->Start()) << window->Startup().reason;
        ASSERT_EQ(window->Idle(), TZuvMainWindow::TIdle::Continue);
    }
    platform::TScriptedDialogHost& Host() { return *system->Platform().scriptedDialogs; }
    // Follows whichever thread is current, so it names a label of SysStartUp.s while the system
    // thread runs one.
    std::string Position() { return system->CurrentThread().Reader().PositionText(); }
    // The window was built on a reference to the system, so it has to go first.
    void TearDown() override {
        window.reset();
        system.reset();
    }

    // Declared first and so destroyed last, after the system that was given its root.
    TGameFolder folder;
    std::unique_ptr<TZuvSystem> system;
    std::unique_ptr<TZuvMainWindow> window;
};

TEST_F(MainWindowTest, TheExitQuestionDecidesTheCloseByItsButtonsRoles) {
    Start("");
    struct TCase {
        const char* answer;  // as a player would press it
        bool closes;
        bool reset;
    } cases[] = {{"やめる", false, false}, {"-1", false, false}, {"終了", true, false}, {"タイトルへ", false, true}};
    // The reset case stands last because the game then waits in @@reset, and a later case
    // expecting no reset would still find that label in the position.
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.answer);
        Host().QueueAnswer(k.answer);
        const size_t shown = Host().Shown().size();
        EXPECT_EQ(window->CloseRequested(), k.closes);
        ASSERT_EQ(Host().Shown().size(), shown + 1);
        const auto& form = Host().Shown().back();
        EXPECT_EQ(form.body, Sjis("終わりますか？"));
        // Left to right: reset, exit, cancel.
        EXPECT_EQ(form.buttons, (std::vector<std::string>{Sjis("タイトルへ(R)"), Sjis("終了(E)"), Sjis("やめる(C)")}));
        window->Idle();
        EXPECT_EQ(Position().find("@@reset") != std::string::npos, k.reset) << Position();
    }
    // A close that was allowed closes the window at the next idle step.
    Host().QueueAnswer("1");
    window->HandleWindowEvents({{platform::TWindowEventKind::CloseRequested}});
    EXPECT_TRUE(window->Closing());
    EXPECT_EQ(window->Idle(), TZuvMainWindow::TIdle::Close);
    EXPECT_FALSE(ErrorRaised()) << test::Utf8(ErrorLogLines().empty() ? "" : ErrorLogLines()[0]);
}

TEST_F(MainWindowTest, WithoutTheQuestionsTextTheCloseButtonClosesAtOnce) {
    // These messages replace kCloseTexts as a whole, so there is no APPCLOSE_Text to ask with.
    Start("", "OK=OK\n");
    EXPECT_TRUE(window->CloseRequested());
    EXPECT_TRUE(Host().Shown().empty());
}

TEST_F(MainWindowTest, AGameWithACloseLabelDecidesItselfAndTheSessionsQuitClosesWithoutAsking) {
    Start("FormCloseEventLabel=@@onclose\n");
    // The system thread is never sent back to the game between rounds, so the later requests
    // arrive while the label is already waiting, and must still be refused and leave the thread in
    // it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(window->CloseRequested());
        EXPECT_EQ(system->State(), TSystemState::SystemFrame);
        window->Idle();
        EXPECT_NE(Position().find("@@onclose"), std::string::npos) << Position();
    }
    // The question's texts are present in this game, so the close label takes precedence over
    // them.
    EXPECT_TRUE(Host().Shown().empty());
    EXPECT_FALSE(window->Closing());
    window->HandleWindowEvents({{platform::TWindowEventKind::Exposed}, {platform::TWindowEventKind::Quit}});
    EXPECT_EQ(window->Idle(), TZuvMainWindow::TIdle::Close);
    EXPECT_TRUE(Host().Shown().empty());
    EXPECT_FALSE(ErrorRaised());
}

TEST_F(MainWindowTest, TheMinimisePollStopsTheGameAndRunsItsLabels) {
    Start("MinimizeSystemStop=1\nFormMinimizeEnableEventLabel=@@minimised\nFormMinimizeDisableEventLabel=@@restored\n");
    // The first look is not held back by the timer. The tray counts it as a change to not
    // minimised, but the state stays GameFrame, so @@restored must not run for it.
    window->PollMinimised(0, false);  // the first look: the tray saw the game as minimised
    EXPECT_FALSE(window->Minimised());
    EXPECT_EQ(system->State(), TSystemState::GameFrame);
    window->PollMinimised(100, true);  // too soon for the timer
    EXPECT_FALSE(window->Minimised());
    window->PollMinimised(500, true);
    EXPECT_TRUE(window->Minimised());
    EXPECT_FALSE(system->Active());
    // No Idle has run since the poll, so the poll itself moves the thread to the label, even
    // though the system has just been made inactive.
    EXPECT_NE(Position().find("@@minimised"), std::string::npos) << Position();
    window->PollMinimised(1000, true);
    EXPECT_FALSE(system->Active());
    window->PollMinimised(1500, false);
    EXPECT_FALSE(window->Minimised());
    EXPECT_TRUE(system->Active());
    EXPECT_NE(Position().find("@@restored"), std::string::npos) << Position();
    EXPECT_FALSE(ErrorRaised());
}

// What the desktop's icon was told, in order.
struct TIconRecord : platform::ITrayIcon {
    // Keeps each call rather than the last one, so that a repeated choice would show up as an
    // extra entry.
    std::vector<std::pair<bool, bool>> shown;  // icon, taskbar button
    std::string tip;
    void Show(bool icon, bool taskbarButton) override { shown.emplace_back(icon, taskbarButton); }
    void SetTip(const std::string& utf8) override { tip = utf8; }
};

// The tray's decisions reach the desktop's icon once each, with the game's title as the tip.
TEST_F(MainWindowTest, TheTraysChoicesReachTheDesktopsIconWithTheTitleAsTip) {
    Start("GameTitle=夏の庭\n", kCloseTexts, true);
    TIconRecord icon;
    window->SetTrayIcon(&icon);
    EXPECT_EQ(icon.tip, "夏の庭");
    using P = std::pair<bool, bool>;
    EXPECT_EQ(icon.shown, (std::vector<P>{{false, true}}));
    SystemData().TaskTrayMode = 3;
    window->Idle();
    window->Idle();  // the same choice is not told again
    // Mode 3 shows only the taskbar button until the game is minimised, which is what the icon was
    // told on being attached.
    EXPECT_EQ(icon.shown.size(), 1u);
    window->PollMinimised(0, false);
    window->PollMinimised(500, true);
    window->PollMinimised(1000, false);
    // The first poll adds no entry because its view is the one already told; minimising and
    // restoring add one each.
    EXPECT_EQ(icon.shown, (std::vector<P>{{false, true}, {true, false}, {false, true}}));
    SetApplicationTitle(Sjis("秋の庭"));
    window->Idle();
    EXPECT_EQ(icon.tip, "秋の庭");
    // The icon is local to this test while the window lives until TearDown, so it is detached
    // before it goes out of scope.
    window->SetTrayIcon(nullptr);
}

// The game's minimise request minimises this window, and the window's focus reaches the engine.
TEST_F(MainWindowTest, TheMinimiseRequestMinimisesTheWindowAndItsFocusReachesTheEngine) {
    Start("");
    platform::TMemoryDisplay& display = *system->Platform().memoryDisplay;
    TZuvScript& game = *system->GameThread();
    game.ExecuteLine("\\go,@@minimise");
    // The routine was waiting at a \clk; unless it is set running again, the jump would leave it
    // waiting and the request would not be made.
    game.CurrentRoutine()->state = TRoutineState::Running;
    window->PollMinimised(0, false);
    for (int i = 0; i < 3; ++i) window->Idle();
    EXPECT_TRUE(display.Minimised()) << Position();
    // The request only minimises the display. The window takes note when that state is handed to a
    // poll late enough for the timer.
    window->PollMinimised(500, display.Minimised());
    EXPECT_TRUE(window->Minimised());

    window->HandleWindowEvents({{platform::TWindowEventKind::FocusLost}});
    EXPECT_FALSE(system->WindowActive());
    window->HandleWindowEvents({{platform::TWindowEventKind::FocusGained}});
    EXPECT_TRUE(system->WindowActive());
    EXPECT_FALSE(ErrorRaised()) << system->Platform().memoryDisplay->Title();
}

// With CRCCheck on, an entry that fails its checksum shows its notice and the window closes.
TEST_F(MainWindowTest, APackEntryFailingItsChecksumEndsTheRunAfterItsNotice) {
    // Written before Start, so that the switch is there when the system is built.
    folder.AddDisk("GameData/System/config.txt", "CRCCheck=1\n");
    Start("", "CRCCHECKERROR=データが壊れています\n");
    THashFilePack* pack = DataPack(0);
    ASSERT_NE(pack, nullptr);
    const int64_t entry = pack->Archive()->IndexOf("more.s");
    ASSERT_GE(entry, 0);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(folder.Root() / "GameData/data0.pack", bytes));
    // The record's position is an offset into the pack file. Flipping bits of one byte inside the
    // entry changes its data but not the checksum stored for it.
    bytes[size_t(pack->Archive()->Record(uint32_t(entry)).position) + 4] ^= 0x55;
    ASSERT_TRUE(platform::WriteFileAtomic(folder.Root() / "GameData/data0.pack", bytes));
    // Reopening makes the engine read the altered file. The pack pointer taken above must not be
    // used after this.
    CloseDataPacks();
    ASSERT_TRUE(OpenDataPacks("GameData\\"));
    // The damage goes unnoticed until more.s is read, so this step still continues.
    EXPECT_EQ(window->Idle(), TZuvMainWindow::TIdle::Continue);
    // The script at @@later goes to more.s, which is what reads the damaged entry.
    system->ResetGame("@@later", "StartUp.s");
    TZuvMainWindow::TIdle idle = TZuvMainWindow::TIdle::Continue;
    // Five steps are the limit for the failure to surface; the loop stops at the first one that
    // asks to close.
    for (int i = 0; i < 5 && idle == TZuvMainWindow::TIdle::Continue; ++i) idle = window->Idle();
    EXPECT_EQ(idle, TZuvMainWindow::TIdle::Close);
    EXPECT_TRUE(ChecksumFailed());
    ASSERT_EQ(Host().Shown().size(), 1u);
    EXPECT_EQ(Host().Shown()[0].body, Sjis("データが壊れています\r\nmore.s"));
}

TEST(TaskTray, ModesFollowTheTableAndAGameWithoutTrayStaysReachable) {
    using V = TTrayView;
    struct TCase {
        int32_t mode;
        // The first flag is the taskbar button and the second the icon, the reverse of the pair in
        // TIconRecord: mode 3 minimised is {false, true} here and reaches the icon as {true,
        // false}.
        V set, minimised, restored;
    } cases[] = {
        {0, {true, false}, {true, false}, {true, false}},
        {1, {true, true}, {true, true}, {true, true}},
        {2, {true, true}, {false, true}, {true, true}},
        {3, {true, false}, {false, true}, {true, false}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.mode);
        TTaskTray tray(true);
        tray.SetMode(k.mode == 0 ? 1 : 0);  // from another mode, so that setting it acts
        tray.SetMode(k.mode);
        EXPECT_EQ(tray.View(), k.set);
        tray.Minimised();
        EXPECT_EQ(tray.View(), k.minimised);
        tray.Restored();
        EXPECT_EQ(tray.View(), k.restored);

        TTaskTray none(false);
        none.SetMode(k.mode);
        none.Minimised();
        // Without a tray the taskbar button stays in all four modes; modes 2 and 3 would otherwise
        // hide it on minimising and leave no way back.
        EXPECT_EQ(none.View(), (V{true, false}));
    }
    TTaskTray tray(true);
    tray.SetMode(2);
    tray.Minimised();
    // Applying mode 2 afresh would give {true, true} and bring the taskbar button back while the
    // game is minimised.
    tray.SetMode(2);  // the same mode: nothing happens
    EXPECT_EQ(tray.View(), (V{false, true}));
    // Values outside 0 to 3 are ignored, leaving both the mode and the view as they were.
    for (int32_t other : {4, -1, 255}) {
        tray.SetMode(other);
        EXPECT_EQ(tray.Mode(), 2);
        EXPECT_EQ(tray.View(), (V{false, true}));
    }
    // The poll: a change seen by the timer moves the tray.
    TTaskTray polled(true);
    polled.SetMode(3);
    EXPECT_EQ(polled.Poll(0, false), std::optional<bool>(false));
    // An empty result means the timer has not run out, not that nothing changed: the same state is
    // reported at 600.
    EXPECT_EQ(polled.Poll(10, true), std::nullopt);
    EXPECT_EQ(polled.Poll(600, true), std::optional<bool>(true));
    EXPECT_EQ(polled.View(), (V{false, true}));
}

}  // namespace
}  // namespace zuv
