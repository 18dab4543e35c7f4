// The engine's assembly: the one owner of a running game. Given a platform bundle and a game
// root, it creates every service in a fixed order (the order of the members below), runs the
// set-up steps that read the game (packs, settings, message table, random table), registers every
// object kind in one place, applies the settings to what they govern and re-applies them when a
// script changes them, and tears everything down in the reverse order. A second game can be
// assembled after the first is gone; nothing of the first reaches it. The frame loop, start-up
// screens and dialogs are built on this class.
//
// Only one TZuvSystem lives at a time (the services it owns are process-wide).
#pragma once
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uServiceSlot.h"
#include "foundation/uStream.h"
#include "graphics/DirectXPackLib.h"
#include "platform/PlatformBundle.h"
#include "script/ZuvEngineSettings.h"
#include "script/uLabelLog.h"

namespace zuv {

class TZuvScript;
struct TZuvScriptParts;
class TZuvObjectKindTable;
class TSound;
class TZuvSoundService;
class TAnimationSoundChannels;
class TInput;
class IZuvMainWindow;

// What the frame loop runs in a frame (the numbers are those the main window is given back).
enum class TSystemState : uint8_t {
    End = 0,
    ExitConfirm = 1,
    Leaving = 2,
    ResetConfirm = 4,
    GameFrame = 5,
    SystemFrame = 6,
    Menu = 7,
    Backlog = 8,
    SaveScreen = 9,
    LoadScreen = 10,
    Settings = 11,
};

// Which step of Start failed.
enum class TStartFailure : uint8_t { None = 0, DataPacks = 1, GameSettings = 2 };

// Whether the threads run: stopped and single-step are driven by the main window.
enum class THaltState : uint8_t { Running = 0, Stopped = 1, SingleStep = 2, ScriptError = 3 };

// The yes/no confirmations of the frame loop (exit, reset, select load). The dialog layer answers
// them (by default the message dialogs of the bundle's dialog host); without any, every question
// is answered "no", so nothing irreversible happens unasked.
class IZuvConfirmations {
public:
    virtual ~IZuvConfirmations() = default;
    // Texts in code page 932; true for the "yes" button.
    virtual bool Ask(const std::string& text, const std::string& yes, const std::string& no) = 0;
    // A one-button notice (a failed save, a damaged file).
    virtual void Notice(const std::string& text, const std::string& button) = 0;
    // The quick-load chooser: one of the quick-save files that exist, or empty for none.
    virtual std::string ChooseQuickLoad(const std::vector<std::string>& files) = 0;
};

// A built-in screen that the frame loop runs in its state: the system menu, the backlog, the save
// and the load screen. The frame loop opens it on the first frame of its state, gives it each
// frame's time and acts on its answer; a screen that is not available (the game has no layout
// for it) gives way to the game's own label in the system thread ("@@MENU", "@@LOG", "@@SAVE",
// "@@LOAD") when "SysStartUp.s" has it, else the request comes to nothing.
class IZuvSystemScreen {
public:
    virtual ~IZuvSystemScreen() = default;
    virtual bool Available() = 0;
    virtual void Open() = 0;
    // One frame of `elapsed` ms. The menu answers its row (0 stays open, 1 back to the game, 2-17
    // the functions of the rows); the save and load screens -1 (left), 0 (stay) or 1 (a file was
    // chosen); the backlog 1 when it closes, else 0.
    virtual int32_t Frame(int32_t elapsed) = 0;
    // Draws the open screen over the game thread's picture (the frame loop presents it).
    virtual void Draw() = 0;
    virtual void Close() = 0;
    // Back to its first state (a reset of the game).
    virtual void Reset() = 0;
    // The save or load screen's chosen file (a name inside "SaveData\") and its slot's cursor name.
    virtual std::string ChosenFile() const { return {}; }
    virtual std::string ChosenCursorName() const { return {}; }
};

// The settings dialog, shown modally on a page (-1 the one last shown, 1 volumes, 2 voices).
class IZuvSettingsScreen {
public:
    virtual ~IZuvSettingsScreen() = default;
    virtual void ShowModal(int32_t page) = 0;
    virtual void Reset() = 0;
};

// The built-in screens of the game; a null one is not available.
struct TZuvSystemScreens {
    IZuvSystemScreen* menu = nullptr;
    IZuvSystemScreen* backlog = nullptr;
    IZuvSystemScreen* save = nullptr;
    IZuvSystemScreen* load = nullptr;
    IZuvSettingsScreen* settings = nullptr;
};

// Every object kind the engine builds, registered into `table`. Each new kind adds its line here.
void RegisterObjectKinds(TZuvObjectKindTable& table);

class TZuvSystem {
public:
    // Creates the services for the game in `gameRoot` (nothing of the game is read yet).
    TZuvSystem(platform::TPlatformBundle platform, std::filesystem::path gameRoot);
    ~TZuvSystem();
    TZuvSystem(const TZuvSystem&) = delete;
    TZuvSystem& operator=(const TZuvSystem&) = delete;

    // The start-up steps that read the game, in the order a real start runs them: the early
    // message table, the packs under "GameData\", the game's message table, "System\etc\Game.dat"
    // (required), the recommended and the user's own settings, the voice and font tables, the
    // application title, the random table, the data hooks, the regular expressions, and the
    // settings applied. False, with the reason (naming the file) in *why, when the packs or the
    // game settings cannot be read.
    bool Start(std::string* why = nullptr);
    bool Started() const { return started_; }
    // The step the last Start failed at (None after a successful one).
    TStartFailure StartFailure() const { return startFailure_; }

    // Applies the live settings to what they govern: the fonts, the cache capacities (CacheSize,
    // the wave cache's among them), the pack checksum switch (CRCCheck), the interlace mode, the
    // compatibility switches and the auto-mode wait of every thread, and the sound categories
    // (volumes and mutes). Runs at Start and on every settings-changed notification.
    void ApplySettings();

    // Initialises a script thread of this game: the label logs of the game unless `parts` names
    // its own, the system data hook, and the settings. The thread must be detached (or destroyed
    // after DetachThread) before the system goes. False when the thread cannot be initialised.
    bool AttachThread(TZuvScript& script, TZuvScriptParts parts);
    void DetachThread(TZuvScript& script);

    // ---- the frame loop (ZuvFrameLoop.cpp, ZuvSystemActions.cpp) -----------------------------
    // Creates the game thread "GameThread" and the system thread "SystemThread" (its partner),
    // prepares the display, and starts the game at "@@top" of "StartUp.s". Needs Start first.
    // False, with the reason in *why, when a thread cannot be initialised.
    bool StartGame(std::string* why = nullptr);
    // One frame: pacing from the clock, the frame of the current state and the halt state, the
    // caption. The caller closes the main window when the result is Leaving.
    TSystemState Step();
    // Frees the threads and the display (before the rest of the assembly goes).
    void StopGame();
    // Restarts both threads; the game thread jumps to label of file when both are given, else to
    // "@@reset" of "startup.s".
    void ResetGame(const std::string& label = {}, const std::string& file = {});
    // Runs a label of "SysStartUp.s" in the system thread, and back.
    void RunInSystemThread(const std::string& label);
    void ReturnToGameThread();
    // An event of the Flash player: "@@!" + name (silent) or else "@@" + name on the current
    // thread, with the argument.
    void FlashEvent(const std::string& name, const std::string& argument);
    // The availability tests of the system functions, asked of a thread.
    bool ViewAvailable(TZuvScript& t) const;
    bool AutoAvailable(TZuvScript& t) const;
    bool SkipAvailable(TZuvScript& t) const;
    bool ReadSkipAvailable(TZuvScript& t) const;
    bool SelectLoadAvailable(TZuvScript& t, bool force = false) const;
    bool SceneReturnAvailable(TZuvScript& t) const;
    bool SceneSkipAvailable(TZuvScript& t) const;
    // The built-in screens (menu, backlog, save and load screens, settings dialog) of the game,
    // owned by the caller, which keeps them alive while the frame loop runs. A screen state whose
    // screen is not available runs the game's own label instead (IZuvSystemScreen).
    void SetScreens(const TZuvSystemScreens& screens) { screens_ = screens; }
    bool ScreenAvailable(TSystemState screen) const;
    // The main window's minimise (the request leaves full screen first); none by default.
    void SetMinimizeHook(std::function<void()> hook) { minimize_ = std::move(hook); }
    // The display lost its picture and has it back: the next frames present the whole picture.
    void DeviceRestored();
    // A virtual picture of a thread's scene drawn now ("$$$gamethreadimage,0.bmp" and the like, in
    // any letter case): the bitmap, or null when the name is none of them or the thread is not
    // there (before StartGame).
    TMemoryStreamPtr ThreadImage(const std::string& name);
    bool ThreadImageExists(const std::string& name) const;

    // CPU time of the phases of the script frames, summed while measuring is on (benchmarks; off by
    // default, when it costs nothing): the thread step (input, scene update, commands), the
    // objects queueing their drawing, the composition with any transition, and the present.
    struct TFramePhaseTimes {
        int64_t frames = 0;
        double update = 0, draw = 0, compose = 0, present = 0;  // seconds
    };
    void MeasurePhases(bool on) { measurePhases_ = on; }
    const TFramePhaseTimes& PhaseTimes() const { return phaseTimes_; }

    TSystemState State() const { return state_; }
    void SetState(TSystemState s, int32_t argument = 0);
    THaltState Halt() const { return halt_; }
    void SetHalt(THaltState h) { halt_ = h; }
    bool Active() const { return active_; }
    void SetActive(bool active);
    // Whether the main window has the focus: a halted game (or one in the settings dialog) does
    // nothing while it has not.
    void SetWindowActive(bool active) { windowActive_ = active; }
    bool WindowActive() const { return windowActive_; }
    void SetConfirmations(IZuvConfirmations* c) { confirmations_ = c; }
    // The engine's threads (null before StartGame).
    TZuvScript* GameThread() { return game_.get(); }
    TZuvScript* SystemThread() { return system_.get(); }
    // The thread the current state runs.
    TZuvScript& CurrentThread() { return state_ == TSystemState::SystemFrame ? *system_ : *game_; }
    // The display the threads present to (null before StartGame or when it cannot be opened).
    TDirectXPack* DisplayPack() { return displayReady_ ? displayPack_.get() : nullptr; }
    // The frame length the pacing aims at now, and the busy time the caption shows.
    int32_t FrameLength() const;
    const std::string& Caption() const { return caption_; }
    // The quick-save file that the next quick save writes.
    std::string NextQuickSaveName() const;

    platform::TPlatformBundle& Platform() { return platform_; }
    // The sound system, from Start on when the bundle's sound device opened; null otherwise (the
    // game then runs silent and its threads get the inert stand-in).
    TZuvSoundService* Sound() { return soundService_.get(); }
    const std::filesystem::path& GameRoot() const { return root_; }
    TLabelLog& ReadLog() { return readLog_; }
    TLabelLog& PathLog() { return pathLog_; }

private:
    // The game root and the plain process-wide switches, set for this game and put back.
    class TProcessState {
    public:
        explicit TProcessState(const std::filesystem::path& root);
        ~TProcessState();

    private:
        std::filesystem::path previousRoot_;
    };

    void InstallDataHooks();
    void OpenSound();
    void ApplyThreadSettings(TZuvScript& script);

    // Creation order, top to bottom; destruction runs the other way.
    platform::TPlatformBundle platform_;
    std::filesystem::path root_;
    TProcessState process_;
    TServiceLifetime errorLog_;
    TServiceLifetime dataLookup_;
    TServiceLifetime settings_;
    TServiceLifetime imageCache_;
    TServiceLifetime animationData_;
    TServiceLifetime waveData_;
    TServiceLifetime fonts_;
    TServiceLifetime fontSlots_;
    TServiceLifetime objectKinds_;
    TServiceLifetime regex_;
    std::unique_ptr<TSound> sound_;
    std::unique_ptr<TZuvSoundService> soundService_;
    std::unique_ptr<TAnimationSoundChannels> animationSound_;
    TLabelLog readLog_, pathLog_;
    std::vector<TZuvScript*> threads_;
    bool started_ = false;
    TStartFailure startFailure_ = TStartFailure::None;

    // The frame loop.
    int64_t Now();
    int32_t FramePacing(int32_t frameMs);
    void ScriptFrame(int32_t elapsed);
    void PresentThread(TZuvScript& t);
    void RedrawThread(TZuvScript& t);
    void UpdateCaption(int32_t elapsed, int32_t busyMs);
    // Lines of text (y, code page 932) in pale yellow on black at x = 20 of the shown picture.
    void DrawHaltText(const std::vector<std::pair<int, std::string>>& lines);
    void UpdateInputMapping();
    IZuvSystemScreen* ScreenFor(TSystemState s) const;
    void ScreenFrame(int32_t elapsed);
    void MenuAnswer(int32_t answer);
    void SettingsFrame();
    bool SystemLabelExists(const std::string& label);
    void HandleActionRequest(TZuvScript& t);
    void ToggleSkipMode(TSkipMode mode);
    void QuickSave();
    void QuickLoad();
    void SelectLoad();
    void SceneReturn();
    bool Confirm(const char* textKey, const char* yesKey, const char* noKey);

    TDisplaySettings displaySettings_;
    std::unique_ptr<TDirectXPack> displayPack_;
    bool displayReady_ = false;
    std::unique_ptr<TInput> input_;
    std::unique_ptr<IZuvMainWindow> mainWindow_;
    std::unique_ptr<TZuvScript> game_, system_;
    std::unique_ptr<IZuvConfirmations> dialogConfirmations_;  // over the bundle's dialog host
    IZuvConfirmations* confirmations_ = nullptr;
    TSystemState state_ = TSystemState::GameFrame;
    THaltState halt_ = THaltState::Running;
    bool active_ = true;
    bool windowActive_ = true;
    int32_t stateArgument_ = 0;
    int32_t stateFrames_ = 0;     // frames since the last state change, modulo 16777215
    int32_t framesInState_ = 0;
    bool screenOpened_ = false;   // the screen of the current state has been opened
    int64_t lastTick_ = 0;
    int64_t clockBase_ = 0;       // the 32-bit clock unwrapped
    uint32_t lastClock_ = 0;
    int32_t captionTime_ = 0;
    int32_t busy_ = 0;
    std::string caption_;
    TZuvSystemScreens screens_;
    std::function<void()> minimize_;
    bool measurePhases_ = false;
    TFramePhaseTimes phaseTimes_;
};

}  // namespace zuv
