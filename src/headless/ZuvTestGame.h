// The headless harness: a thin layer over the engine's assembly (TZuvSystem with the headless
// platform bundle) for tests and for game authors who test their games automatically. A test
// writes a small game (scripts and data files as UTF-8 text, converted to code page 932), packs
// it into a temporary game root with the engine's own pack writer, starts it as a real start
// does (packs, "System\etc\Game.dat", the settings, the message table; "ERRORLOG.txt" in the
// game root), and runs a thread on it frame by frame on a virtual clock: clicks, key presses and
// sound-channel states are driven by the test, and variables, results and the error log are read
// back. A thread in the error state is not stepped further, as the frame loop does; reading a
// value never logs: a name that does not exist is reported to the test by an exception.
//
//     TTestGame game;
//     game.AddText("StartUp.s", "@@top\n\\var,int,n\n\\cal,n=1\n\\clk\n\\cal,n=2\n");
//     ASSERT_TRUE(game.Build());
//     TTestThread t(game);
//     t.Go();                 // \go,@@top,StartUp.s
//     t.Frame();              // one running frame of 10 ms
//     EXPECT_EQ(t.Int("n"), 1);
//     t.Click();
//     t.Frame();
//     EXPECT_EQ(t.Int("n"), 2);
//     EXPECT_FALSE(t.Error()) << game.ErrorLog();
//
// Only one TTestGame may exist at a time (the assembly's services are process-wide); several
// may be made one after the other.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/ZuvScriptLib.h"
#include "script/uLabelLog.h"
#include "system/ZuvSystemLib.h"

namespace zuv::test {

// Code page 932 from UTF-8 and back, for writing scripts and reading texts in tests.
std::string Sjis(const std::string& utf8);
std::string Utf8(const std::string& sjis);

class TFakeSound : public IZuvSound {
public:
    int StreamChannelState(int channel) const override;
    int32_t StreamChannelPositionMs(int channel) const override;
    bool VoicePlaying() const override { return voicePlaying; }
    // 0 none, 1 stopped, 2 playing, 3 repeating.
    std::map<int, int> state;
    std::map<int, int32_t> positionMs;
    bool voicePlaying = false;
};

class TFakeInput : public IZuvInput {
public:
    void Reset() override { ++resets; }
    bool Query(int32_t code) override { return active.count(code) != 0; }
    int PointerX() const override { return x; }
    int PointerY() const override { return y; }
    int ButtonFlags() const override { return buttons; }
    void SetPointerPosition(int nx, int ny) override {
        x = nx;
        y = ny;
        moves.push_back({nx, ny});
    }
    void SetCursorShown(bool shown) override { cursorShown = shown; }
    void SetCursorHideTime(int32_t ms) override { hideTime = ms; }

    std::set<int32_t> active;  // the input codes that hold this frame
    int x = 0, y = 0, buttons = 0;
    int resets = 0;
    bool cursorShown = true;
    int32_t hideTime = 0;
    std::vector<std::pair<int, int>> moves;
};

class TFakeMainWindow : public IZuvMainWindow {
public:
    void ShowNotice(const std::string& text, const std::string&) override { notices.push_back(text); }
    std::vector<std::string> notices;
};

// The confirmations of the frame loop answered from a script of answers: each question takes the
// next answer (no answers left: "no"), and every question and notice is recorded.
class TTestConfirmations : public IZuvConfirmations {
public:
    bool Ask(const std::string& text, const std::string&, const std::string&) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void Notice(const std::string& text, const std::string&) override { notices.push_back(text); }
    std::string ChooseQuickLoad(const std::vector<std::string>& files) override {
        offered = files;
        return quickLoadChoice;
    }
    std::vector<bool> answers;
    std::vector<std::string> questions;  // code page 932, as asked
    std::vector<std::string> notices;
    std::vector<std::string> offered;
    std::string quickLoadChoice;
};

class TTestGame {
public:
    TTestGame();
    // The same on another platform bundle (the SDL one, for runs in a real window).
    explicit TTestGame(platform::TPlatformBundle platform);
    ~TTestGame();
    TTestGame(const TTestGame&) = delete;
    TTestGame& operator=(const TTestGame&) = delete;

    // A file of the game data, given as UTF-8 text (converted to code page 932) or as raw bytes.
    void AddText(const std::string& name, const std::string& utf8);
    void AddBytes(const std::string& name, const std::string& bytes);
    // A file on disk under the game root (a name with "/" between folders).
    void AddDiskFile(const std::string& relative, const std::string& bytes);
    // Packs the data files into GameData/data0.pack with the engine's pack writer and starts the
    // game on it (TZuvSystem::Start). A game without "System\etc\Game.dat" of its own gets an
    // empty one (every game setting at its default). False (with the reason in BuildError) when
    // that fails.
    bool Build(int version = 30);
    const std::string& BuildError() const { return buildError_; }

    const std::filesystem::path& Root() const { return root_; }
    // The error log as UTF-8 (empty when nothing was logged).
    std::string ErrorLog() const;
    // Starts a fresh error log and clears the raised flag.
    void ClearErrors();

    TZuvSystem& System() { return *system_; }

    // The engine's own frame loop: after Build, StartGame makes the game and system threads and
    // jumps to "@@top" of "StartUp.s"; Step runs whole engine frames (the virtual clock moves
    // by the frame pacing) and gives the last system state. The confirmations below answer.
    bool StartGame();
    TSystemState Step(int frames = 1);
    TZuvScript& GameThread() { return *system_->GameThread(); }
    TZuvScript& SystemThread() { return *system_->SystemThread(); }
    // The virtual clock's time.
    uint32_t Now() const;
    // Holds a key down (virtual-key number) for the next engine frames, or lets it go.
    void PressKey(int vkey);
    void ReleaseKey(int vkey);
    TTestConfirmations confirmations;

private:
    std::filesystem::path root_;
    std::unique_ptr<TZuvSystem> system_;

public:
    // The game's read-text and path logs (the assembly's).
    TLabelLog& readLog;
    TLabelLog& pathLog;

private:
    std::vector<std::pair<std::string, std::string>> files_;
    std::string buildError_;
};

class TTestThread {
public:
    // `realSound` replaces the fake sound channels (the thread then asks it instead of `sound`).
    explicit TTestThread(TTestGame& game, const std::string& name = "GameThread", TTestThread* partner = nullptr,
                         IZuvSound* realSound = nullptr);
    ~TTestThread();

    TZuvScript& Script() { return *script_; }
    TZuvScript* operator->() { return script_.get(); }

    // \go to a label of a file (through ExecuteLine, as the engine starts a game).
    void Go(const std::string& label = "@@top", const std::string& file = "StartUp.s");
    // Executes one command line (UTF-8) on the thread, split at backslashes as the engine does
    // (blanks are dropped, even inside quotes).
    void Run(const std::string& utf8Line);
    // Executes one command (UTF-8) as it stands.
    void Command(const std::string& utf8Command);
    // One running frame of `ms` milliseconds; none while the game is in its error state (an
    // error was logged and not cleared), as in the frame loop. The virtual clock moves on anyway.
    void Frame(int32_t ms = 10);
    void Frames(int n, int32_t ms = 10);
    // A click at a position, or without one (a decision key).
    void Click(int x, int y) { script_->Click(x, y, false); }
    void Click() { script_->Click(-65536, -65536, false); }

    // The value of an expression at the current level, read without logging anything: an
    // expression that would log an error (a name that does not exist) throws std::runtime_error
    // with the message instead, so the test fails with it.
    int32_t Int(const std::string& utf8Expression);
    std::string Str(const std::string& utf8Expression);  // UTF-8
    // ResultInt[i] and ResultStr[i] (UTF-8).
    int32_t ResultInt(int i = 0) { return Int("ResultInt[" + std::to_string(i) + "]"); }
    std::string ResultStr(int i = 0) { return Str("ResultStr[" + std::to_string(i) + "]"); }
    TRoutineState State() const { return script_->CurrentRoutine()->state; }
    int Routines() const { return script_->Thread().Count(); }
    bool Error() const;

    TFakeSound sound;
    TFakeInput input;
    TFakeMainWindow window;

private:
    TReturnValue Read(const std::string& utf8Expression);

    TTestGame& game_;
    std::unique_ptr<TZuvScript> script_;
};

}  // namespace zuv::test
