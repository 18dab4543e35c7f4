// The built-in screens as the frame loop runs them: the requests of the `sys` kind and of keys
// for screens a game does not offer (nothing, or the game's own label in the system thread), a
// screen's opening, frames and answers (the menu's rows, the save and load screens' files, the
// backlog closing), the settings dialog's page, the reset of the screens, the minimise request,
// the pointer mapping of a full-screen picture, and the thread pictures served by name.
#include "system/support/FrameLoopGame.h"

#include <deque>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/image_fixtures.h"
#include "graphics/uImageFile.h"
#include "platform/GameFiles.h"
#include "platform/MemoryDisplay.h"
#include "platform/MemoryInput.h"
#include "scene/support/FakeImageAnimation.h"
#include "scene/uInputDevice.h"
#include "system/ZuvSaveGame.h"

namespace zuv {
namespace {

using test::Sjis;

class TFakeScreen final : public IZuvSystemScreen {
public:
    bool Available() override { return available; }
    void Open() override { ++opens; }
    int32_t Frame(int32_t elapsed) override {
        elapsedSeen.push_back(elapsed);
        if (answers.empty()) return 0;
        const int32_t a = answers.front();
        answers.pop_front();
        return a;
    }
    void Draw() override { ++draws; }
    void Close() override { ++closes; }
    void Reset() override { ++resets; }
    std::string ChosenFile() const override { return file; }
    std::string ChosenCursorName() const override { return cursor; }

    bool available = true;
    std::deque<int32_t> answers;
    std::vector<int32_t> elapsedSeen;
    int opens = 0, draws = 0, closes = 0, resets = 0;
    std::string file, cursor;
};

class TFakeSettings final : public IZuvSettingsScreen {
public:
    void ShowModal(int32_t page) override { pages.push_back(page); }
    void Reset() override { ++resets; }
    std::vector<int32_t> pages;
    int resets = 0;
};

// Each request of the `sys` kind at a label of its own; the game counts what it gets past.
const char* kGame =
    "@@top\n\\var,int,n\n\\cal,n=1\n\\clk\n\\cal,n=2\n\\clk\n\\cal,n=3\n\\clk\n"
    "@@m\n\\scp,sys\\m\n\\clk\n@@h\n\\scp,sys\\h\n\\clk\n@@s\n\\scp,sys\\s\n\\clk\n"
    "@@l\n\\scp,sys\\l\n\\clk\n@@c\n\\scp,sys\\c\n\\clk\n@@own\n\\scp,sys\\s,@@Own\n\\clk\n"
    "@@reset\n\\clk\n";
// The game's own menu and backlog, and a label a request names.
const char* kSysStartUp =
    "@@MENU\n\\var,int,which\n\\cal,which=1\n\\clk\n@@LOG\n\\var,int,which\n\\cal,which=2\n\\clk\n"
    "@@Own\n\\var,int,which\n\\cal,which=3\n\\clk\n";

class FrameLoopScreens : public test::FrameLoopGame {
protected:
    // Jumps the game thread to one of its labels and runs the frame in which it asks.
    void Request(const std::string& label) {
        TZuvScript& g = game.GameThread();
        g.ExecuteLine(Sjis("\\go,\"" + label + "\",\"StartUp.s\""));
        g.CurrentRoutine()->state = TRoutineState::Running;
        game.Step();
    }
    void UseScreens() {
        TZuvSystemScreens s;
        s.menu = &menu;
        s.backlog = &backlog;
        s.save = &save;
        s.load = &load;
        s.settings = &settings;
        sys().SetScreens(s);
    }
    platform::TMemoryDisplay& Display() { return *sys().Platform().memoryDisplay; }
    TFakeScreen menu, backlog, save, load;
    TFakeSettings settings;
};

TEST_F(FrameLoopScreens, ScreensTheGameDoesNotOfferRunItsOwnLabelsOrNothing) {
    Start(kGame, kSysStartUp);
    struct Case {
        const char* label;
        int32_t which;  // the system thread's label that ran, 0 for none
    };
    for (Case c : {Case{"@@m", 1}, Case{"@@h", 2}, Case{"@@s", 0}, Case{"@@l", 0}, Case{"@@c", 0}, Case{"@@own", 3}}) {
        const int presented = Display().PresentCount();
        Request(c.label);
        game.Step();
        if (c.which == 0) {
            // Nothing new was shown, and the game goes on.
            EXPECT_EQ(sys().State(), TSystemState::GameFrame) << c.label;
            EXPECT_EQ(Display().PresentCount(), presented) << c.label;
            game.Step();
            EXPECT_EQ(Display().PresentCount(), presented + 1) << c.label;
        } else {
            ASSERT_EQ(sys().State(), TSystemState::SystemFrame) << c.label << game.ErrorLog();
            game.Step();
            EXPECT_EQ(Value(game.SystemThread(), "which"), c.which) << c.label;
            sys().ReturnToGameThread();
        }
        EXPECT_FALSE(ErrorRaised()) << c.label << game.ErrorLog();
    }
    // A screen that reports it cannot be shown counts as none.
    menu.available = false;
    UseScreens();
    Request("@@m");
    game.Step();
    EXPECT_EQ(sys().State(), TSystemState::SystemFrame);
    EXPECT_EQ(menu.opens, 0);
}

TEST_F(FrameLoopScreens, EverySysRequestReachesTheFrameLoopWithItsText) {
    // Each request that carries a label at a label of its own; the label runs in the system thread.
    const char* labelled[] = {"c", "h", "l", "m", "s", "ee", "rr", "ql", "qs", "rsr"};
    std::string script = "@@top\n\\clk\n@@leave\n\\scp,sys\\e\n\\clk\n@@minimise\n\\scp,sys\\fm\n\\clk\n";
    for (const char* c : labelled) script += std::string("@@rq") + c + "\n\\scp,sys\\" + c + ",@@Own\n\\clk\n";
    Start(script, kSysStartUp);
    for (const char* c : labelled) {
        Request(std::string("@@rq") + c);
        ASSERT_EQ(sys().State(), TSystemState::SystemFrame) << c << game.ErrorLog();
        game.Step();
        EXPECT_EQ(Value(game.SystemThread(), "which"), 3) << c;
        sys().ReturnToGameThread();
        game.Step(12);
    }
    int minimised = 0;
    sys().SetMinimizeHook([&] { ++minimised; });
    Request("@@minimise");
    EXPECT_EQ(minimised, 1);
    Request("@@leave");
    EXPECT_EQ(sys().State(), TSystemState::Leaving);
    EXPECT_EQ(game.Step(), TSystemState::End);
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopScreens, TheMenuOpensOnceAndItsAnswersLeadOn) {
    Start(kGame, kSysStartUp);
    UseScreens();
    TZuvScript& g = game.GameThread();
    KeyAction("menu");
    ASSERT_EQ(sys().State(), TSystemState::Menu);
    game.Step(3);
    EXPECT_EQ(menu.opens, 1);
    EXPECT_EQ(menu.draws, 3);
    EXPECT_EQ(menu.elapsedSeen.size(), 3u);
    EXPECT_EQ(menu.closes, 0);

    struct Case {
        int32_t answer;
        TSystemState state;
        TSkipMode mode;
    };
    using S = TSystemState;
    using M = TSkipMode;
    const Case cases[] = {
        {1, S::GameFrame, M::Normal},  {2, S::LoadScreen, M::Normal},    {3, S::SaveScreen, M::Normal},
        {4, S::Backlog, M::Normal},    {6, S::GameFrame, M::View},       {7, S::GameFrame, M::Skip},
        {8, S::GameFrame, M::Auto},    {11, S::Settings, M::Normal},     {12, S::ExitConfirm, M::Normal},
        {13, S::ResetConfirm, M::Normal}, {5, S::GameFrame, M::Normal},  {99, S::GameFrame, M::Normal},
    };
    for (const Case& c : cases) {
        sys().SetState(TSystemState::Menu);
        menu.answers = {c.answer};
        const int closes = menu.closes;
        game.Step();
        EXPECT_EQ(sys().State(), c.state) << c.answer;
        EXPECT_EQ(g.SkipMode(), c.mode) << c.answer;
        EXPECT_EQ(menu.closes, closes + 1) << c.answer;
        g.EndSkipMode();
    }
    // A mode the game locks is not started.
    sys().SetState(TSystemState::Menu);
    g.Settings().SetInt(TZuvEngineSettings::kLockMask, LockBitValue(TLockBit::Skip));
    menu.answers = {7};
    game.Step();
    EXPECT_EQ(g.SkipMode(), TSkipMode::Normal);
    // The last row freezes the game's time for the next frame.
    sys().SetState(TSystemState::Menu);
    menu.answers = {99};
    game.Step();
    game.Step();
    EXPECT_EQ(g.FrameTime(), 0);
}

TEST_F(FrameLoopScreens, TheSaveAndLoadScreensWriteAndReadTheChosenFile) {
    Start(kGame, kSysStartUp);
    UseScreens();
    TZuvScript& g = game.GameThread();
    ASSERT_EQ(Value(g, "n"), 1);
    save.file = "Slot1.svd";
    save.answers = {0, 1};
    sys().SetState(TSystemState::SaveScreen);
    game.Step(2);
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
    EXPECT_TRUE(SaveExists("Slot1.svd"));
    EXPECT_EQ(save.opens, 1);
    EXPECT_EQ(save.closes, 1);
    EXPECT_TRUE(game.confirmations.notices.empty());

    g.Click(-65536, -65536, false);
    game.Step(2);
    ASSERT_EQ(Value(g, "n"), 2);
    // A save that cannot be written is reported, and the earlier file stays as it was.
    std::string before;
    ASSERT_TRUE(platform::ReadGameFile("SaveData\\Slot1.svd", before));
    save.answers = {1};
    sys().SetState(TSystemState::SaveScreen);
    platform::SimulateWriteFailures(100);
    game.Step();
    platform::SimulateWriteFailures(0);
    EXPECT_EQ(game.confirmations.notices.size(), 1u);
    std::string after;
    ASSERT_TRUE(platform::ReadGameFile("SaveData\\Slot1.svd", after));
    EXPECT_EQ(after, before);

    // A chosen file that is not there loads nothing; the one that is brings the game back.
    load.file = "Missing.svd";
    load.answers = {1};
    sys().SetState(TSystemState::LoadScreen);
    game.Step();
    EXPECT_EQ(Value(g, "n"), 2);
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
    load.file = "Slot1.svd";
    load.answers = {1};
    sys().SetState(TSystemState::LoadScreen);
    game.Step();
    EXPECT_EQ(Value(g, "n"), 1) << game.ErrorLog();

    // Leaving without a file: back to the game, whose time stands still for the next frame.
    load.answers = {-1};
    sys().SetState(TSystemState::LoadScreen);
    game.Step();
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
    game.Step();
    EXPECT_EQ(g.FrameTime(), 0);
    // The backlog stays until it answers that it closes.
    backlog.answers = {0, 0, 1};
    sys().SetState(TSystemState::Backlog);
    game.Step(2);
    EXPECT_EQ(sys().State(), TSystemState::Backlog);
    game.Step();
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);
    EXPECT_EQ(backlog.draws, 2);
    EXPECT_EQ(backlog.closes, 1);
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopScreens, SettingsPagesResetsAndMinimising) {
    Start(kGame, kSysStartUp);
    UseScreens();
    KeyAction("config");
    EXPECT_EQ(sys().State(), TSystemState::Settings);
    game.Step();
    EXPECT_EQ(settings.pages, std::vector<int32_t>{-1});
    EXPECT_EQ(sys().State(), TSystemState::GameFrame);

    sys().ResetGame();
    for (TFakeScreen* s : {&menu, &backlog, &save, &load}) EXPECT_EQ(s->resets, 1);
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();

    int minimised = 0;
    bool fullScreenThen = true;
    sys().SetMinimizeHook([&] {
        ++minimised;
        fullScreenThen = Display().FullScreen();
    });
    Display().SetModes({{800, 600, 60, 32}, {1024, 768, 60, 32}});
    Display().SetDesktopSize({1024, 768});
    // Past the input's quiet time after the reset.
    game.Step(12);
    KeyAction("screen");
    ASSERT_TRUE(Display().FullScreen());
    KeyAction("minimize");
    EXPECT_EQ(minimised, 1);
    EXPECT_FALSE(fullScreenThen);
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

// The volume and voice pages of the settings dialog open from system buttons a player clicks:
// the click raises its request inside the frame, and the next frame shows the page it names.
TEST_F(FrameLoopScreens, SystemButtonsOpenTheVolumeAndVoicePages) {
    game.AddText("btn.fake", "100,40");
    // The recording animation's hit areas are the buttons' own rectangles.
    afterBuild = [] { SetImageAnimationFactory([] { return std::unique_ptr<IImageAnimation>(new test::TFakeImageAnimation); }); };
    struct Restore {
        ~Restore() { SetImageAnimationFactory(nullptr); }
    } restore;
    Start("@@top\n\\gvar,sbtn,vol\n\\scp,vol\n\\l,\"btn.fake\"\n\\e,1\n\\p,100,100,0,0\n\\us,\"configvolume\"\n"
          "\\gvar,sbtn,voice\n\\scp,voice\n\\l,\"btn.fake\"\n\\e,1\n\\p,300,100,0,0\n\\us,\"configvoice\"\n"
          "\\scp,sys\n\\lk,0\n\\clk\n");
    UseScreens();
    TZuvScript& g = game.GameThread();
    g.SystemKey().ClearKeys();
    g.SystemKey().AddKey(input::Released + 1, "click", "", "1");
    platform::TMemoryInput& in = *sys().Platform().memoryInput;
    for (auto [x, page] : {std::pair{120, 1}, std::pair{320, 2}}) {
        settings.pages.clear();
        in.MoveTo(x, 110);
        game.Step(12);  // past the input's quiet time after the start or the dialog
        game.PressKey(1);
        game.Step();
        game.ReleaseKey(1);
        game.Step();
        ASSERT_EQ(sys().State(), TSystemState::Settings) << page << game.ErrorLog();
        game.Step();
        EXPECT_EQ(settings.pages, std::vector<int32_t>{page});
        EXPECT_EQ(sys().State(), TSystemState::GameFrame) << page;
        EXPECT_EQ(g.CurrentRoutine()->state, TRoutineState::Click) << "the wait never saw the click";
    }
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

// A picture of one colour for the scene.
std::string Picture(int w, int h, uint32_t colour) {
    TARGB8888 p;
    p.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::fill_n(p.Row(y), w, colour);
    TMemoryStream s;
    p.SaveBmp(&s);
    return s.Bytes();
}

TEST_F(FrameLoopScreens, ThreadPicturesAreTheSceneDrawnNow) {
    game.AddBytes("red.bmp", Picture(100, 100, 0xFFFF0000u));
    game.AddBytes("blue.bmp", Picture(50, 50, 0xFF0000FFu));
    Start("@@top\n\\gvar,img,a\\scp,a\\l,\"red.bmp\"\\e,1\\p,0,0,10,0\n"
          "\\gvar,img,b\\scp,b\\l,\"blue.bmp\"\\e,1\\p,200,0,500,0\n\\clk\n");
    auto picture = [&](const std::string& name) {
        TPixelBuffer out;
        TMemoryStreamPtr s = OpenData(name);
        if (!s) return out;
        DecodeBmp(*s, out, 255);
        return out;
    };
    const TPixelBuffer whole = picture("$$$GameThreadImage,0.bmp");
    ASSERT_EQ(whole.PictureWidth(), 800) << game.ErrorLog();
    EXPECT_EQ(whole.At(50, 50) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(whole.At(220, 20) & 0xFFFFFFu, 0x0000FFu);
    // What the display shows is the same scene.
    EXPECT_EQ(Display().ShownPixel(220, 20) & 0xFFFFFFu, 0x0000FFu);
    // A depth limit leaves out what lies at or beyond it.
    const TPixelBuffer shallow = picture("$$$gamethreadimagez,100.bmp");
    ASSERT_EQ(shallow.PictureWidth(), 800);
    EXPECT_EQ(shallow.At(50, 50) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NE(shallow.At(220, 20) & 0xFFFFFFu, 0x0000FFu);
    // A camera point 100 pixels right of the centre moves the scene right by 100.
    const TPixelBuffer moved = picture("$$$gamethreadimagecam,500,300,100,100,65535,0.bmp");
    ASSERT_EQ(moved.PictureWidth(), 800);
    EXPECT_EQ(moved.At(150, 50) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NE(moved.At(50, 50) & 0xFFFFFFu, 0xFF0000u);
    // The scene is drawn as before afterwards.
    game.Step();
    EXPECT_EQ(Display().ShownPixel(220, 20) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(Display().ShownPixel(50, 50) & 0xFFFFFFu, 0xFF0000u);
    // A script loads the scene as a picture of an image object.
    TZuvScript& g = game.GameThread();
    g.ExecuteLine("\\gvar,img,shot\\scp,shot\\l,\"$$$gamethreadimage,1.bmp\"\\?wh");
    EXPECT_EQ(Value(g, "ResultInt[0]"), 800) << game.ErrorLog();
    EXPECT_EQ(Value(g, "ResultInt[1]"), 600);
    // The system thread's picture exists too; names of no such picture do not.
    EXPECT_FALSE(ResolveDataName("$$$systemthreadimage,1.bmp").empty());
    for (const char* name : {"$$$gamethreadimage,0", "$$$gamethreadimagex,0.bmp", "$$$gamethreadimage.png"})
        EXPECT_EQ(ResolveDataName(name), "") << name;
    EXPECT_FALSE(ErrorRaised()) << game.ErrorLog();
}

TEST_F(FrameLoopScreens, AFullScreenPictureMapsThePointerToTheGame) {
    Start(kGame, kSysStartUp);
    Display().SetModes({{1024, 768, 60, 32}});
    Display().SetDesktopSize({1024, 768});
    KeyAction("screen", {}, 0);
    ASSERT_TRUE(Display().FullScreen());
    ASSERT_EQ(Display().CurrentSize().width, 1024);
    game.Step(12);
    platform::TMemoryInput& in = *sys().Platform().memoryInput;
    int wx = 0, wy = 0;
    Display().Geometry().ClientToWindow(112 + 30, 84 + 40, wx, wy);
    in.MoveTo(wx, wy);
    game.Step();
    TInput* input = dynamic_cast<TInput*>(&game.GameThread().Input());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->PointerX(), 30);
    EXPECT_EQ(input->PointerY(), 40);
}

}  // namespace
}  // namespace zuv
