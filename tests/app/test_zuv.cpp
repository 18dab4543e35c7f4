// The zuv executable end to end, in headless mode, on small games built by the tests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/XServerForSdl.h"
#include "graphics/ARGB8888Lib.h"
#include "headless/ZuvTestGame.h"
#include "platform/GameFiles.h"
#include "platform/InstanceLock.h"
#include "platform/VirtualXServer.h"

extern char** environ;

namespace fs = std::filesystem;
using zuv::test::TTestGame;

namespace {

struct TRun {
    int status;
    std::string err;
};

// Runs zuv with the arguments (quoted for the shell by the caller) and collects standard error.
TRun Zuv(const fs::path& work, const std::string& args) {
    fs::path err = work / "zuv-stderr.txt";
    std::string cmd = std::string("'") + ZUV_EXE + "' " + args + " 2>'" + err.string() + "' >/dev/null";
    int raw = std::system(cmd.c_str());
    TRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}};
    zuv::platform::ReadFileBytes(err, r.err);
    return r;
}

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

void ReadPng(const fs::path& file, zuv::TARGB8888& picture) {
    std::string bytes;
    if (!zuv::platform::ReadFileBytes(file, bytes)) return;
    zuv::TMemoryStream stream(bytes);
    picture.LoadFromStream(stream, file.string());
}

}  // namespace

TEST(ZuvExecutable, UsageVersionAndHelp) {
    fs::path work = fs::temp_directory_path();
    EXPECT_EQ(Zuv(work, "--version").status, 0);
    EXPECT_EQ(Zuv(work, "--help").status, 0);
    TRun bad = Zuv(work, "--no-such-option");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(Zuv(work, "--frames 3 .").status, 2);  // headless options need --headless
    EXPECT_EQ(Zuv(work, "--headless --frames 3 --until-exit .").status, 2);
}

TEST(ZuvExecutable, RunsFramesAndStopsOnScriptErrorsWithTheirLines) {
    {
        TTestGame game;
        game.AddText("StartUp.s", "@@top\n\\var,int,n\n\\cal,n=1\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        TRun r = Zuv(game.Root(), "--headless --frames 20 " + Q(game.Root()));
        EXPECT_EQ(r.status, 0) << r.err;
        r = Zuv(game.Root(), "--headless --until-exit --max-frames 30 --step-ms 10 " + Q(game.Root()));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    {
        TTestGame game;
        game.AddText("StartUp.s", "@@top\n\\var,int,n\n\\nosuchcommand,1\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        TRun r = Zuv(game.Root(), "--headless --frames 20 " + Q(game.Root()));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("script error"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[ERROR]"), std::string::npos) << r.err;  // the log's lines follow
        EXPECT_NE(r.err.find("startup.s @@top(3"), std::string::npos) << r.err;  // where it stopped
    }
}

TEST(ZuvExecutable, UnusableGameRootsEndWithStatus3NamingTheProblem) {
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    fs::path root = game.Root();

    TRun none = Zuv(root, "--headless --frames 1 " + Q(root / "missing"));
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.err.find("missing: no such folder"), std::string::npos) << none.err;

    fs::path empty = root / "empty";
    fs::create_directories(empty / "GameData");
    TRun noPack = Zuv(root, "--headless --frames 1 " + Q(empty));
    EXPECT_EQ(noPack.status, 3);
    EXPECT_NE(noPack.err.find("no data pack"), std::string::npos) << noPack.err;

    fs::path damaged = root / "damaged";
    fs::create_directories(damaged / "GameData");
    std::string pack;
    ASSERT_TRUE(zuv::platform::ReadFileBytes(root / "GameData" / "data0.pack", pack));
    ASSERT_TRUE(zuv::platform::WriteFileAtomic(damaged / "GameData" / "data0.pack", pack.substr(0, pack.size() - 7)));
    TRun bad = Zuv(root, "--headless --frames 1 " + Q(damaged));
    EXPECT_EQ(bad.status, 3);
    EXPECT_NE(bad.err.find("data0.pack"), std::string::npos) << bad.err;
}

TEST(ZuvExecutable, SecondInstanceOfTheSameGameIsRefused) {
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    // This process plays the first instance: it holds the game's lock as a running zuv does.
    zuv::platform::TInstanceLock running;
    ASSERT_EQ(running.Acquire(game.Root()), zuv::platform::TInstanceLock::TResult::kAcquired);
    TRun second = Zuv(game.Root(), "--headless --frames 1 " + Q(game.Root()));
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
    running.Release();
    EXPECT_EQ(Zuv(game.Root(), "--headless --frames 1 " + Q(game.Root())).status, 0);
}

TEST(ZuvExecutable, InputTimelineClicksThroughAWait) {
    TTestGame game;
    // Each click passes one wait; an error after the second shows that both clicks arrived.
    game.AddText("StartUp.s", "@@top\n\\clk\n\\clk\n\\nosuchcommand\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    fs::path input = game.Root() / "input.txt";
    ASSERT_TRUE(zuv::platform::WriteFileAtomic(input, "# two clicks\n5 click\n9 click 10 20\n3 move 1 1\n4 key 13 down\n6 wheel -120\n"));
    TRun oneClick = Zuv(game.Root(), "--headless --frames 30 --input " + Q(input) + " " + Q(game.Root()));
    EXPECT_EQ(oneClick.status, 1) << oneClick.err;
    EXPECT_NE(oneClick.err.find("@@top(4"), std::string::npos) << oneClick.err;

    ASSERT_TRUE(zuv::platform::WriteFileAtomic(input, "5 click\n"));
    EXPECT_EQ(Zuv(game.Root(), "--headless --frames 30 --input " + Q(input) + " " + Q(game.Root())).status, 0);

    ASSERT_TRUE(zuv::platform::WriteFileAtomic(input, "5 click\n7 jump\n"));
    TRun bad = Zuv(game.Root(), "--headless --frames 30 --input " + Q(input) + " " + Q(game.Root()));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("line 2: expected"), std::string::npos) << bad.err;
}

// Pictures of chosen frames and of every K-th frame: what the display showed, as PNG.
TEST(ZuvExecutable, ScreenshotsShowWhatTheDisplayShowed) {
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\gvar,img,a\n\\scp,a\n\\fr,0,0,40,30,$ffff0000\n\\e,1\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    fs::path shot = game.Root() / "five.png", every = game.Root() / "every";
    TRun r = Zuv(game.Root(), "--headless --frames 6 --screenshot 5:" + Q(shot) + " --screenshot-every 2:" + Q(every) +
                                  " " + Q(game.Root()));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes;
    ASSERT_TRUE(zuv::platform::ReadFileBytes(shot, bytes));
    zuv::TMemoryStream stream(bytes);
    zuv::TARGB8888 picture;
    picture.LoadFromStream(stream, "five.png");
    ASSERT_GT(picture.Width(), 40);
    ASSERT_GT(picture.Height(), 30);
    EXPECT_EQ(picture.Row(10)[10], 0xFFFF0000u);                 // the rectangle
    EXPECT_EQ(picture.Row(picture.Height() - 1)[picture.Width() - 1] & 0x00FFFFFFu, 0u);  // the rest stays black
    for (const char* name : {"frame000002.png", "frame000004.png", "frame000006.png"})
        EXPECT_TRUE(fs::is_regular_file(every / name)) << name;
    EXPECT_FALSE(fs::exists(every / "frame000003.png"));

    for (const char* bad : {"--screenshot five.png", "--screenshot 5:", "--screenshot-every 0:dir"})
        EXPECT_EQ(Zuv(game.Root(), std::string("--headless --frames 1 ") + bad + " " + Q(game.Root())).status, 2) << bad;
}

// The variables after the run: the thread's store, then the shared one, a line each.
TEST(ZuvExecutable, DumpVarsWritesTheStoresAfterTheRun) {
    TTestGame game;
    game.AddText("StartUp.s",
                 "@@top\n\\gvar,int,n\n\\cal,n=42\n\\gvar,str,t[2]\n\\cal,t[1]=\"x\"\n\\svar,int,sh\n\\cal,sh=7\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    fs::path dump = game.Root() / "vars.txt";
    TRun r = Zuv(game.Root(), "--headless --frames 3 --dump-vars " + Q(dump) + " " + Q(game.Root()));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text;
    ASSERT_TRUE(zuv::platform::ReadFileBytes(dump, text));
    const size_t n = text.find("n\tint\t42\n"), t0 = text.find("t[0]\tstr\t\n"), t1 = text.find("t[1]\tstr\tx\n"),
                 sh = text.find("sh\tint\t7\n");
    EXPECT_NE(n, std::string::npos) << text;
    EXPECT_NE(t0, std::string::npos) << text;
    EXPECT_NE(t1, std::string::npos) << text;
    ASSERT_NE(sh, std::string::npos) << text;
    EXPECT_LT(n, sh) << text;  // the thread's store comes first
}

// A game that leaves by itself ends the run there, with status 0, long before the frame limit.
TEST(ZuvExecutable, AGameThatLeavesEndsTheRunItself) {
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\gvar,img,a\n\\scp,a\n\\fr,0,0,8,8,$ff00ff00\n\\e,1\n\\wait,3\n\\scp,sys\n\\e\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    fs::path first = game.Root() / "first.png", late = game.Root() / "late.png";
    TRun r = Zuv(game.Root(), "--headless --until-exit --max-frames 100000 --screenshot 1:" + Q(first) +
                                  " --screenshot 200:" + Q(late) + " " + Q(game.Root()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_FALSE(fs::exists(late));  // the run ended before frame 200
}

// The exit question of the game is answered from --answers; a question with no answer left ends
// the run with status 1 naming the dialog and its text.
TEST(ZuvExecutable, QuestionsAreAnsweredFromTheAnswersFile) {
    TTestGame game;
    game.AddText("System\\etc\\Message.txt", "EXIT_Text=本当に終わりますか？\nEXIT_Yes=はい\nEXIT_no=いいえ\n");
    game.AddText("StartUp.s",
                 "@@top\n\\gvar,int,n\n\\cal,n=1\n\\scp,sys\n\\ee\n\\cal,n=2\n\\scp,sys\n\\ee\n\\cal,n=3\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    fs::path answers = game.Root() / "answers.txt", dump = game.Root() / "vars.txt";
    ASSERT_TRUE(zuv::platform::WriteFileAtomic(answers, "# stay, then leave\nいいえ\n1\n"));
    TRun r = Zuv(game.Root(), "--headless --until-exit --max-frames 200 --answers " + Q(answers) + " --dump-vars " + Q(dump) +
                                  " " + Q(game.Root()));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string vars;
    ASSERT_TRUE(zuv::platform::ReadFileBytes(dump, vars));
    EXPECT_NE(vars.find("n\tint\t2\n"), std::string::npos) << vars;  // declined once, then left

    ASSERT_TRUE(zuv::platform::WriteFileAtomic(answers, "0\n"));
    r = Zuv(game.Root(), "--headless --until-exit --max-frames 200 --answers " + Q(answers) + " " + Q(game.Root()));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no answer queued"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("本当に終わりますか？"), std::string::npos) << r.err;
}

// A start-up failure after the game root was found: its notice (here unanswered, so it is named
// on standard error) and status 3.
TEST(ZuvExecutable, AStartupFailureShowsItsNoticeAndEndsWithStatus3) {
    TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\clk\n");
    game.AddText("System\\etc\\Message.txt", "EngineSetupERROR=ゲームを準備できません\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    // A file where the save folder belongs: the game's threads cannot be made.
    ASSERT_TRUE(zuv::platform::WriteFileAtomic(game.Root() / "SaveData", "a file"));
    TRun r = Zuv(game.Root(), "--headless --frames 5 " + Q(game.Root()));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("cannot start the game"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zuv: notice: ゲームを準備できません"), std::string::npos) << r.err;
}

namespace {

// zuv started in the background with extra environment variables; stopped and waited for by its id.
class TBackgroundZuv {
public:
    TBackgroundZuv(const std::vector<std::string>& args, const fs::path& errFile) {
        std::vector<std::string> all = {ZUV_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, ZUV_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TBackgroundZuv() { Stop(); }
    bool Running() const { return pid_ > 0; }
    // The session's end (SIGTERM): the game shuts down in order. Its exit status, or -1.
    int Stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace

// The game in a real window on a private X server, with SDL's silent sound driver: what the
// window shows is the headless run's picture of the same frame.
TEST(ZuvExecutable, TheWindowShowsWhatTheHeadlessRunShows) {
    if (!zuv::platform::TVirtualXServer::Available()) GTEST_SKIP() << "Xvfb is not installed: the window test needs an X server";
    TTestGame game;
    game.AddText("System\\etc\\Game.dat", "GameTitle=窓\nScreenWidth=160\nScreenHeight=120\n");
    game.AddText("StartUp.s", "@@top\n\\gvar,img,a\n\\scp,a\n\\fr,10,20,60,40,$ffff0000\n\\e,1\n"
                              "\\gvar,img,b\n\\scp,b\n\\fr,90,50,30,60,$ff2080ff\n\\e,1\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    fs::path shot = game.Root() / "headless.png";
    TRun headless = Zuv(game.Root(), "--headless --frames 10 --screenshot 10:" + Q(shot) + " " + Q(game.Root()));
    ASSERT_EQ(headless.status, 0) << headless.err;
    zuv::TARGB8888 expected;
    ReadPng(shot, expected);
    ASSERT_EQ(expected.Width(), 160);
    ASSERT_EQ(expected.Height(), 120);

    // A screen of the game's size: the centred window fills it.
    std::string why;
    auto server = zuv::testsupport::StartXServerForSdl(160, 120, why);
    ASSERT_NE(server, nullptr) << why;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::path err = game.Root() / "window-stderr.txt";
    TBackgroundZuv zuv({game.Root().string()}, err);
    ASSERT_TRUE(zuv.Running());
    std::vector<uint32_t> shown;
    size_t differing = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {  // up to 30 s on a slow machine
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!zuv::platform::CaptureXScreen(server->Name(), 160, 120, shown, why)) continue;
        differing = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                if (shown[size_t(y) * 160 + size_t(x)] != (0xFF000000u | expected.Row(y)[x])) ++differing;
        if (differing == 0) break;
    }
    EXPECT_EQ(differing, 0u) << "pixels of the window that differ from the headless picture";
    EXPECT_EQ(zuv.Stop(), 0);
    std::string errText;
    zuv::platform::ReadFileBytes(err, errText);
    EXPECT_EQ(errText.find("zuv:"), std::string::npos) << errText;
    // The orderly shutdown saved the user settings.
    EXPECT_TRUE(fs::is_regular_file(game.Root() / "GameData" / "System" / "config.txt"));
    unsetenv("SDL_AUDIODRIVER");
}
