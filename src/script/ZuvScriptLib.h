// The interpreter of one script thread. It owns the thread's reader, its stack of routines and
// control blocks, its calculator with the variable stores, its object manager and its service
// parts, and it executes commands: each command goes, in a fixed order, to the control-flow
// handler, the jump handler, the label handler, the built-in commands and finally to every object
// in the current routine's scope.
//
// The engine makes two of them, "GameThread" and "SystemThread"; the system thread's partner is
// the game thread (they share the shared variable store, and the system thread can address the
// game thread's objects and stores while its partner switch is set). The game thread has no
// partner: with its switch set it simply addresses itself.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/ZuvBuiltinVariables.h"
#include "script/ZuvCalculationLib.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvEngineSettings.h"
#include "script/ZuvScriptData.h"
#include "script/ZuvScriptServices.h"
#include "script/ZuvKeptForms.h"
#include "script/ZuvTextTable.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

class TZuvReader;
class TZuvPath;
class TZuvSystemKey;
class TLabelLog;
class TZuvCommand;

// Requests a thread makes to the engine; the engine carries them out after the thread's frame.
enum class TActionRequest : uint8_t {
    None = 0,
    Leave = 1,
    Exit = 2,
    Menu = 3,
    Backlog = 4,
    Screen = 5,
    Reset = 6,
    Go = 7,
    Save = 8,
    Load = 9,
    Config = 10,
    View = 11,
    Auto = 12,
    Skip = 13,
    ReadSkip = 14,
    QuickSave = 15,
    QuickLoad = 16,
    SelectLoad = 17,
    ConfigVolume = 18,
    ConfigVoice = 19,
    SceneReturn = 20,
    Custom = 21,
    GameThread = 22,
    Minimize = 23,
    Stop = 24,
};

// Switches and values from the game and user settings that the interpreter obeys.
struct TZuvScriptConfig {
    bool fileErrorQuiet = true;     // "OldFileErrorLevel": no path messages
    bool loadTimeInvalidity = true;  // "OldLoadTimeInvalidity": loads freeze the scene's time
    bool playModeAutoCancel = true;  // "OldPlayModeAutoCancel"
    int32_t autoModeWait = 0;        // ms added to the auto-mode delay by an unlimited \clk
    // For the message windows: "MessageSpeed" (ms a character), "AutoPlayWaitTime" (ms a
    // character adds to auto mode's wait; a page adds autoModeWait), "MessageAlpha", and the
    // per-actor voice volumes and mutes ("ActorVolume[i]", "ActorMute[i]").
    int32_t messageSpeed = 20;
    int32_t autoPlayWaitTime = 100;
    int32_t messageAlpha = 255;
    std::array<int32_t, 32> actorVolume = [] {
        std::array<int32_t, 32> a{};
        a.fill(255);
        return a;
    }();
    std::array<uint8_t, 32> actorMute{};
};

// Frame-to-frame values the engine shares between its two threads.
struct TZuvSharedFrameState {
    int32_t autoModeDelay = 0;  // ms countdown before auto mode clicks
    bool skipFlag = false;      // this frame runs in a skip mode
};

// What a thread is given at initialisation. Absent parts get inert stand-ins.
struct TZuvScriptParts {
    IZuvMainWindow* mainWindow = nullptr;
    IZuvSound* sound = nullptr;
    TZuvScript* partner = nullptr;
    IZuvPluginRegistry* plugins = nullptr;
    IZuvFlashPlayer* flash = nullptr;
    IZuvVideoPlayer* video = nullptr;
    IZuvBacklogData* backlog = nullptr;
    TLabelLog* pathLog = nullptr;
    TLabelLog* readLog = nullptr;
    IZuvInput* input = nullptr;
    TZuvSharedFrameState* shared = nullptr;
};

class TZuvScript {
public:
    explicit TZuvScript(std::string threadName);
    ~TZuvScript();
    // True while the thread is being destroyed: what it frees then must not reach for services
    // (the sound system) that may have gone before it.
    bool Closing() const { return closing_; }
    TZuvScript(const TZuvScript&) = delete;
    TZuvScript& operator=(const TZuvScript&) = delete;

    // Creates the owned parts, declares the built-in variables and resets the thread. False when
    // the save folder cannot be made.
    bool Initialise(const TZuvScriptParts& parts);
    bool Initialised() const { return initialised_; }
    // Returns the thread to its start state.
    void Reset();

    // One frame of this thread: time accounting, frame events and the command loop.
    void Step(int32_t frameMs, bool draw, bool run);
    void ExecuteCommand(const std::string& text);
    // Executes every command of a text (split at backslashes).
    void ExecuteLine(const std::string& text);
    // Runs a label (or the alternative when the label does not exist) as a subroutine to its end
    // within this call. The argument reaches the routine as ParamStr[0].
    void CallLabel(const std::string& label, const std::string& alternative = {},
                   const std::optional<std::string>& argument = std::nullopt);
    // Delivers a click (x = y = -65536 for the decision keys) to the current routine's wait.
    void Click(int x, int y, bool automatic);
    TReturnValue Evaluate(const std::string& expression) { return calc_->Evaluate(expression, Level()); }
    // Evaluate for handlers that use only the kind and the number (the text is not made).
    TZuvCalculation::TNumber EvaluateNumber(const std::string& expression) {
        return calc_->EvaluateNumber(expression, Level());
    }
    void ReportErrorContext();
    void FreezeTime() { timeFreezeFrames_ = 2; }

    // Results and the other built-in variables the engine writes (forced writes into the thread
    // store), named by the typed constants of ZuvBuiltinVariables.h.
    void SetResult(TIntVariable v, int index, int32_t value);
    void SetResult(TTextVariable v, int index, const std::string& value);
    void SetResult(TObjectVariable v, int index, const std::string& value);
    // Resets every element of ResultStr, ResultInt and ResultObj.
    void ClearResults();
    // Forced writes by name, for the built-in variables that have no constant (the lock bits,
    // the save names) and for callers that hold only a name. The variable is found afresh from
    // the name's text on every call.
    void SetResultInt(std::string_view name, int index, int32_t value);
    void SetResultStr(std::string_view name, int index, const std::string& value);
    void SetResultObj(std::string_view name, int index, const std::string& value);

    // ---- parts -----------------------------------------------------------------------------
    const std::string& Name() const { return thread_.name; }
    TZuvScript* Partner() const { return partner_; }
    // The thread that the partner switch addresses: the partner when the switch is set and a
    // partner exists, else this thread.
    TZuvScript& Target() { return settings_.PartnerSwitch() != 0 && partner_ ? *partner_ : *this; }
    TScriptThread& Thread() { return thread_; }
    TScriptRoutine* CurrentRoutine() const { return thread_.Current(); }
    int Level() const { return thread_.Count() - 1; }
    TZuvReader& Reader() { return *reader_; }
    TZuvCalculation& Calc() { return *calc_; }
    TZuvObjectManager& Objects() { return *objects_; }
    TZuvPath& Path() { return *path_; }
    TZuvSystemKey& SystemKey() { return *systemKey_; }
    TZuvEngineSettings& Settings() { return settings_; }
    TZuvScriptConfig& Config() { return config_; }
    TZuvSharedFrameState& Shared() { return *shared_; }
    IZuvSound& Sound() { return *sound_; }
    IZuvInput& Input() { return *input_; }
    IZuvMainWindow& MainWindow() { return *mainWindow_; }
    IZuvPluginRegistry* Plugins() const { return plugins_; }
    IZuvBacklogData* Backlog() const { return backlog_; }
    IZuvVideoPlayer* Video() const { return video_; }
    IZuvFlashPlayer* Flash() const { return flash_; }
    TLabelLog* ReadLog() const { return readLog_; }
    TLabelLog* PathLog() const { return pathLog_; }
    IZuvGraphic& Graphic() { return *graphic_; }
    IZuvCamera& Camera() { return *camera_; }
    IZuvCursorImage& CursorImage() { return *cursor_; }
    IZuvCursorImage& SystemCursorImage() { return *systemCursor_; }
    IZuvTextDialog& TextDialog() { return *textDialog_; }
    // The subsystems that build these parts install them here (the thread is reset afterwards by
    // the caller when needed).
    void SetGraphic(std::unique_ptr<IZuvGraphic> g);
    void SetCamera(std::unique_ptr<IZuvCamera> c);
    void SetCursorImages(std::unique_ptr<IZuvCursorImage> cursor, std::unique_ptr<IZuvCursorImage> systemCursor);
    void SetTextDialog(std::unique_ptr<IZuvTextDialog> d);

    // Creates an object of a kind by its (any case) kind name and adds it to the manager.
    bool CreateObject(const std::string& kindName, const std::string& objectName);

    // ---- frame state -----------------------------------------------------------------------
    int32_t FrameCount() const { return frameCount_; }
    int32_t FrameTime() const { return frameTime_; }
    int32_t PendingTime() const { return pendingTime_; }
    int32_t CarriedTime() const { return carriedTime_; }
    void AddCarriedTime(int32_t ms);
    int32_t ScriptClock() const { return settings_.ScriptClock(); }
    void SetScriptClock(int32_t ms) { settings_.SetScriptClock(ms); }
    int32_t DrawWaitFrames() const { return drawWaitFrames_; }
    void SetDrawWaitFrames(int32_t n) { drawWaitFrames_ = n; }
    int32_t TimeFreezeFrames() const { return timeFreezeFrames_; }
    int32_t ClickCoolDown() const { return clickCoolDown_; }
    void SetClickCoolDown(int32_t frames) { clickCoolDown_ = frames; }
    TActionRequest ActionRequest() const { return actionRequest_; }
    const std::string& ActionText() const { return actionText_; }
    void RequestAction(TActionRequest request, const std::string& text);
    void ClearActionRequest();
    int32_t KeyNumber() const { return keyNumber_; }
    const std::string& ExtraFrameEventLabel() const { return extraFrameEvent_; }
    void SetExtraFrameEventLabel(const std::string& label) { extraFrameEvent_ = label; }
    // The game's version text that the settings dialog shows (not saved with games).
    const std::string& VersionText() const { return versionText_; }
    void SetVersionText(const std::string& text) { versionText_ = text; }
    TSkipMode SkipMode() const { return settings_.SkipMode(); }
    void SetSkipMode(TSkipMode mode) { settings_.SetSkipMode(mode); }
    void EndSkipMode();
    // Incremented whenever the thread's state is replaced (reset, load); a running object
    // dispatch stops when it changes.
    uint64_t StateGeneration() const { return stateGeneration_; }
    void MarkStateReplaced() {
        ++stateGeneration_;
        selfValid_ = false;
    }
    // The cached test whether "SaveData\SelectSaveData.svd" exists, looked up again every 40th
    // query or when forced.
    bool SelectSaveExists(bool force);
    // A cursor motion name played once on the system cursor by the next thread update.
    void SetCursorRefreshName(const std::string& name) { cursorRefresh_ = name; }

    // The scene advance of a frame (camera, cursor images, system buttons, objects, transition).
    void ThreadUpdate(int32_t ms);
    // Queues the thread's drawing and composes the frame: QueueDraw, then ComposeDraw.
    void ThreadDraw(bool interlace, bool cursor, const TCameraTransform* camera, int depthLimit);
    // The cursor images and every visible object queue their drawing into the band renderer.
    void QueueDraw(bool cursor, const TCameraTransform* camera);
    // The graphic object composes the queued drawing and any transition into the screen image.
    void ComposeDraw(bool interlace, int depthLimit);

    // ---- thread record ---------------------------------------------------------------------
    void SaveThreadRecord(TMemoryStream& s);
    // False (the thread unchanged) on a damaged record.
    bool LoadThreadRecord(TMemoryStream& s);

    // Hooks the engine installs.
    std::function<void(TZuvScript&, int32_t ms)> systemButtonUpdate;   // the system-button pass of an update
    std::function<void(int32_t ms)> sleep;                              // waits on the engine's clock
    std::function<void(const std::string& name)> fileUsedHook;         // file-use counting
    std::function<bool(TZuvScript&)> loadSystemData;                    // the game thread's system data

    // ---- used by the command handlers ------------------------------------------------------
    // Resolves a label argument: the element itself when it is longer than two bytes and begins
    // with "@@", else the text of its value.
    std::string LabelArgument(const std::string& element);
    // The script file of a jump: the current script for an empty element or "self".
    std::string FileArgument(const std::string& element, bool& isSelf);
    // Brace texts: the text between a leading "{" and its matching "}", literally; otherwise the
    // text of the element's value.
    std::string BraceArgument(const std::string& element);
    // Updates SelfFileName and SelfFilePath from the current label.
    void UpdateSelfVariables();
    // Deletes routines above `count` (at least one stays) and drops their local variables.
    void PopRoutinesTo(int count);
    // Pushes a routine whose base block records the given return position.
    TScriptRoutine* PushRoutine(const std::string& file, const std::string& label, int32_t offset, int32_t column);
    // A subroutine call: jumps to the label (in the file of `fileElement`, the current script when
    // that is empty or "self"), declares the parameters from el[firstParam...] (or, with
    // `directArgument`, that text as the single parameter, never parsed) and pushes the routine.
    // The error names `labelText` and `fileElement` as the script wrote them.
    bool CallSubroutine(const std::string& label, const std::string& fileElement, const TCommandElements& el,
                        size_t firstParam, const std::string* directArgument, const std::string& labelText = {});
    // Switches the read-text recording (the line hook's log) on or off.
    void SetReadTextRecording(bool on) { readTextRecording_ = on; }
    bool ReadTextRecording() const { return readTextRecording_; }
    // Opens a block at the reader's current position.
    TScriptBlock* PushBlock(TBlockType type);

private:
    friend struct TZuvScriptCommands;

    void DeclareBuiltins();
    // ExecuteCommand of a text that needs to live only until the command starts. True when the
    // error flag is raised afterwards. `note`: the reader's note of the command, where its split
    // form is kept for the next time.
    bool ExecuteCommandText(std::string_view text, TZuvReader::TCommandNote* note = nullptr);
    bool DispatchToObjects(int32_t code, const TCommandElements& el, const std::string& text);
    void TestWait(TScriptRoutine& r);
    void HandleFrameInput(int32_t frameMs);
    void ReadTextRule(const std::string& key, int32_t offset);
    // The index of a built-in variable in the thread store, remembered per variable.
    int VariableIndex(TBuiltinVariable v);
    void WriteResult(TBuiltinVariable v, int index, const TReturnValue& value);
    void WriteByName(std::string_view name, int index, const TReturnValue& value);
    bool ObjectCreate(const std::string& type, const std::string& var, const std::string& object);
    bool ObjectFree(const std::string& object);
    bool ObjectSave(const std::string& object, TMemoryStream& s);
    bool ObjectLoad(const std::string& type, const std::string& object, TMemoryStream& s);

    bool initialised_ = false;
    bool closing_ = false;
    TScriptThread thread_;
    std::unique_ptr<TZuvReader> reader_;
    std::unique_ptr<TZuvCalculation> calc_;
    std::unique_ptr<TZuvObjectManager> objects_;
    std::unique_ptr<TZuvPath> path_;
    std::unique_ptr<TZuvSystemKey> systemKey_;
    std::unique_ptr<IZuvGraphic> graphic_;
    std::unique_ptr<IZuvCamera> camera_;
    std::unique_ptr<IZuvCursorImage> cursor_;
    std::unique_ptr<IZuvCursorImage> systemCursor_;
    std::unique_ptr<IZuvTextDialog> textDialog_;

    TZuvScript* partner_ = nullptr;
    IZuvMainWindow* mainWindow_ = nullptr;
    IZuvSound* sound_ = nullptr;
    IZuvInput* input_ = nullptr;
    IZuvPluginRegistry* plugins_ = nullptr;
    IZuvFlashPlayer* flash_ = nullptr;
    IZuvVideoPlayer* video_ = nullptr;
    IZuvBacklogData* backlog_ = nullptr;
    TLabelLog* pathLog_ = nullptr;
    TLabelLog* readLog_ = nullptr;
    TZuvSharedFrameState ownShared_;
    TZuvSharedFrameState* shared_ = &ownShared_;

    TZuvEngineSettings settings_;
    TZuvScriptConfig config_;

    int32_t frameCount_ = 0;
    int32_t pendingTime_ = 0;
    int32_t frameTime_ = 0;
    int32_t carriedTime_ = 0;
    int32_t drawWaitFrames_ = 0;
    int32_t timeFreezeFrames_ = 0;
    int32_t clickCoolDown_ = 0;
    TActionRequest actionRequest_ = TActionRequest::None;
    std::string actionText_;
    int32_t keyNumber_ = 0;
    std::string extraFrameEvent_;
    std::string versionText_;
    std::string cursorRefresh_;
    uint64_t stateGeneration_ = 0;
    int selectSaveQueries_ = 0;
    bool selectSaveExists_ = false;
    bool readTextRecording_ = true;

    // Store indices of the built-in variables the engine writes, with the thread store's stamps
    // that keep each one right.
    struct TIndexCache {
        bool known = false;
        int index = -1;
        uint64_t shape = 0;
        uint64_t adds = 0;
    };
    std::array<TIndexCache, kBuiltinVariableCount> builtinIndex_{};
    // A command split into its elements. The elements and the code are a function of the text
    // alone, and scripts run the same texts again and again (loops, events, subroutines), so
    // the split forms are kept by their exact text.
    struct TCommandForm {
        std::string text;
        TCommandElements elements;
        int32_t code = 0;
        // The handler that takes the command outside skipped regions, once it has run there: the
        // jump, label and built-in handlers take a command by its code and first element alone.
        mutable uint8_t handler = 0;
        // The built-in command's handler, when that is the taker.
        mutable void (*builtin)(TZuvCommand&) = nullptr;
    };
    static constexpr size_t kMaxCachedCommand = 256;
    static constexpr size_t kMaxCachedCommands = 4096;
    TKeptForms<TCommandForm, kMaxCachedCommand, kMaxCachedCommands> commandForms_;
    // Forms of commands that are not kept, one per nesting depth (commands run commands through
    // events and subroutine waits), so that their capacity is reused from command to command.
    std::vector<std::unique_ptr<TCommandForm>> commandScratch_;
    // Offers a command to the handlers in their order.
    void Dispatch(const TCommandForm& form);
    // The split form of a (trimmed) command text: kept (*kept set), or the depth's scratch form.
    const TCommandForm& FormOf(std::string_view text, bool* kept);
    size_t commandDepth_ = 0;
    // The last file the Self variables were set from (they are written only when it changes).
    std::string selfFile_;
    bool selfValid_ = false;
};

// The integer command code of element 0: the lower-cased name without backslashes and bytes
// below 0x21, at most four bytes packed little-endian; -1 for a longer name, 0 for none.
int32_t CommandCode(const std::string& element0);

// Packs a command name at compile time (for the handlers' switch statements).
constexpr int32_t Cmd(const char* s) {
    uint32_t v = 0;
    for (int i = 0; s[i] && i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    return static_cast<int32_t>(v);
}

}  // namespace zuv
