// The system actions of the engine: what a thread's action request becomes at the end of its
// frame (screens, confirmations, modes, quick save and load, resets, thread switches), and the
// availability tests that decide which system functions are offered.
#include <algorithm>

#include "audio/uSoundLib.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uLowerCase.h"
#include "audio/uWaveDataManager.h"
#include "graphics/uARGB8888Manager.h"
#include "platform/GameFiles.h"
#include "scene/uInputDevice.h"
#include "script/ZuvScriptCommands.h"
#include "script/ZuvScriptLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

// Turns the request a script thread has posted into a state change, a jump in the game or system
// thread, or a save or load. HandleActionRequest takes the request off the thread and dispatches
// it once: a label goes to RunInSystemThread, a screen request to SetState, the rest to the
// handlers further down. Those handlers work on the game thread and set the state to GameFrame
// when they go ahead, while RunInSystemThread and ReturnToGameThread swap which thread is shown.
// The availability tests answer from the asked thread's lock bits, routines and read log.
constexpr const char* kSystemStartFile = "SysStartUp.s";
constexpr const char* kQuickSaveLayout = "System\\QuickSaveLoad\\Layout.dat";
constexpr const char* kSelectSave = "SelectSaveData.svd";

// A label of the kind the read-text log counts: "@@" and a name, not an "@@!" event.
bool CountedLabel(const std::string& label) { return label.size() > 2 && label.compare(0, 2, "@@") == 0 && label[2] != '!'; }

// The screen a request opens, for the requests whose built-in action is a screen.
bool ScreenRequest(TActionRequest r, TSystemState& screen, int32_t& page) {
    using R = TActionRequest;
    // The page is written before the switch, so the caller has a defined value even for a request
    // that returns false; the screen is left unset in that case and must not be read.
    page = 0;
    switch (r) {
    case R::Menu: screen = TSystemState::Menu; return true;
    case R::Backlog: screen = TSystemState::Backlog; return true;
    case R::Save: screen = TSystemState::SaveScreen; return true;
    case R::Load: screen = TSystemState::LoadScreen; return true;
    case R::Config: screen = TSystemState::Settings; page = -1; return true;
    case R::ConfigVolume: screen = TSystemState::Settings; page = 1; return true;
    case R::ConfigVoice: screen = TSystemState::Settings; page = 2; return true;
    default: return false;
    }
}

std::string QuickSaveName(int32_t n) { return "QuickSaveData" + std::to_string(n) + ".svd"; }
// A setting of zero or below still gives one slot, so QuickSaveData0.svd is the least that saving
// and loading work with.
int32_t QuickSaveCount() { return std::max(SystemData().QuickSaveCount, 1); }

// The innermost routine whose base block stands at the scene-return label (it was called from
// there), or -1; none while the thread is at that label itself.
int SceneReturnRoutine(TZuvScript& t) {
    // Both sides of the comparison are folded to lower case, so the spelling of the label in the
    // settings need not match the script's.
    const std::string target = LowerCaseAscii(t.Settings().Text(TZuvEngineSettings::kSceneReturnLabel, 128));
    if (target.empty() || LowerCaseAscii(t.Reader().CurrentLabel()) == target) return -1;
    TScriptThread& thread = t.Thread();
    // The walk starts at the highest index, so when the label stands at the base of several
    // routines the innermost one wins. Only block 0 counts; deeper blocks of a routine are not
    // looked at.
    for (int i = thread.Count() - 1; i >= 0; --i) {
        const TScriptBlock* base = thread.Routine(i)->Block(0);
        if (base && LowerCaseAscii(base->label) == target) return i;
    }
    return -1;
}

}  // namespace

// ---- availability ------------------------------------------------------------------------------

bool TZuvSystem::ViewAvailable(TZuvScript& t) const { return !t.Settings().Locked(TLockBit::View); }

bool TZuvSystem::AutoAvailable(TZuvScript& t) const { return !t.Settings().Locked(TLockBit::Auto); }

bool TZuvSystem::SkipAvailable(TZuvScript& t) const {
    // A thread waiting on buttons cannot skip even when skipping is unlocked. ReadSkipAvailable
    // starts from this test, so it inherits both conditions.
    return !t.Settings().Locked(TLockBit::Skip) && t.CurrentRoutine()->state != TRoutineState::Button;
}

bool TZuvSystem::ReadSkipAvailable(TZuvScript& t) const {
    if (!SkipAvailable(t) || !t.ReadLog()) return false;
    std::string key;
    int32_t offset = 0;
    // The log is keyed by file name followed by label. The label the reader stands at is used
    // directly if it is a counted one; otherwise, for example inside an "@@!" event, the key comes
    // from the routines around it.
    if (CountedLabel(t.Reader().CurrentLabel())) {
        key = t.Reader().CurrentLabelFile() + t.Reader().CurrentLabel();
        offset = t.Reader().LabelOffset();
    } else {
        TScriptThread& thread = t.Thread();
        int i = thread.Count() - 1;
        for (; i >= 0; --i) {
            const TScriptBlock* base = thread.Routine(i)->Block(0);
            // Takes the innermost routine whose base block carries a counted label, together with
            // the offset stored in that block, so key and offset belong to the same place.
            if (base && CountedLabel(base->label)) {
                key = LowerCaseAscii(base->file) + base->label;
                offset = base->labelOffset;
                break;
            }
        }
        // No routine has a counted label, so there is no log entry to compare with and the text
        // counts as unread.
        if (i < 0) return false;
    }
    // The logged number must lie strictly beyond the present offset: with 12 in the log, offset 5
    // can be skipped, while offset 12 is new text.
    return t.ReadLog()->GetNumber(key) > offset;
}

bool TZuvSystem::SelectLoadAvailable(TZuvScript& t, bool force) const {
    return !t.Settings().Locked(TLockBit::Load) && t.SelectSaveExists(force);
}

bool TZuvSystem::SceneReturnAvailable(TZuvScript& t) const {
    return !t.Settings().Locked(TLockBit::Jump) && SceneReturnRoutine(t) >= 0;
}

bool TZuvSystem::SceneSkipAvailable(TZuvScript& t) const {
    return !t.Settings().Locked(TLockBit::Jump) && t.Settings().Byte(TZuvEngineSettings::kSceneSkip) != 0;
}

// ---- threads -------------------------------------------------------------------------------------

void TZuvSystem::ResetGame(const std::string& label, const std::string& file) {
    // Output is switched on again first, and the sound object may be absent, since the engine also
    // runs without an audio device.
    if (sound_) sound_->SetOutputEnabled(true);
    ResetErrorLog();
    ClearErrorRaised();
    // Both threads are reset before the screens, the channels and the caches, so the clearing
    // below happens after the scripts have let go of their scenes.
    system_->Reset();
    game_->Reset();
    for (IZuvSystemScreen* screen : {screens_.menu, screens_.backlog, screens_.save, screens_.load})
        if (screen) screen->Reset();
    if (sound_) {
        for (int ch = 0; ch < kStreamChannelCount; ++ch) sound_->Streams().Reset(ch);
        for (int ch = 0; ch < kBufferChannelCount; ++ch) sound_->Buffers().Reset(ch);
    }
    ApplySettings();
    // What a reset leaves behind is loaded again on demand.
    ImageCache().Clear();
    WaveDataManager().Clear();
    FlushStreamCache();
    SetState(TSystemState::GameFrame);
    PresentThread(*game_);
    // The label goes to the jump as it is: a name is never pasted into a command line.
    if (!label.empty() && !file.empty()) TZuvScriptCommands::GoTo(*game_, label, file);
    else TZuvScriptCommands::GoTo(*game_, "@@reset", "startup.s");
    // Undoes the Stopped value that a Stop request sets, so a game that was halted runs again
    // after a reset.
    halt_ = THaltState::Running;
}

void TZuvSystem::RunInSystemThread(const std::string& label) {
    stateFrames_ = 0;
    if (SystemData().OldPlayModeAutoCancel) CurrentThread().EndSkipMode();
    // The game thread hears of the stop only on the way in. Starting another system label while
    // the system thread already runs skips the event, so stop and resume are not called twice for
    // the game.
    if (state_ != TSystemState::SystemFrame) game_->CallLabel("@@!OnThreadStopEvent", "@@OnThreadStopEvent");
    SetState(TSystemState::SystemFrame);
    // The system thread is emptied before the jump, so nothing of an earlier system script remains
    // under the new label.
    system_->Reset();
    TZuvScriptCommands::GoTo(*system_, label, kSystemStartFile);
    system_->Graphic().Redraw();
    system_->CallLabel("@@!OnThreadResumeEvent", "@@OnThreadResumeEvent");
}

void TZuvSystem::ReturnToGameThread() {
    stateFrames_ = 0;
    system_->Reset();
    system_->CallLabel("@@!OnThreadStopEvent", "@@OnThreadStopEvent");
    SetState(TSystemState::GameFrame);
    game_->Graphic().Redraw();
    game_->CallLabel("@@!OnThreadResumeEvent", "@@OnThreadResumeEvent");
}

void TZuvSystem::FlashEvent(const std::string& name, const std::string& argument) {
    // Passes two spellings of the label: for "OnX" these are "@@!OnX" and "@@OnX". Without a game
    // thread the event is dropped.
    if (game_) CurrentThread().CallLabel("@@!" + name, "@@" + name, argument);
}

// ---- action requests -------------------------------------------------------------------------------

void TZuvSystem::HandleActionRequest(TZuvScript& t) {
    using R = TActionRequest;
    // Request and text are copied before the clear, so the branches below can reset or redirect
    // the thread without losing what was asked.
    const R request = t.ActionRequest();
    const std::string text = t.ActionText();
    t.ClearActionRequest();
    // A request that carries a label runs it in the system thread in place of the built-in action
    // (how games bring their own menus).
    const bool labelled = request != R::Go && request != R::Custom && request != R::GameThread && request != R::Stop;
    // The four requests left out use their text differently or not at all: Go reads it as
    // "label,file", Custom runs it even when empty, and GameThread and Stop ignore it.
    if (labelled && !text.empty()) {
        RunInSystemThread(text);
        return;
    }
    TSystemState screen;
    int32_t page;
    if (ScreenRequest(request, screen, page)) {
        // Whether the game offers the screen is the screen state's first question.
        SetState(screen, page);
        return;
    }
    switch (request) {
    case R::Leave: SetState(TSystemState::Leaving); break;
    case R::Exit: SetState(TSystemState::ExitConfirm); break;
    case R::Reset: SetState(TSystemState::ResetConfirm); break;
    case R::Screen:
        // DisplayPack() has to succeed before displayPack_ is used; without a display the request
        // does nothing.
        if (DisplayPack()) displayPack_->ToggleFullScreen();
        break;
    case R::Go: {
        const size_t comma = text.find(',');
        // Only text with exactly one comma and something on both sides is a target: "@@A,b.s"
        // jumps to @@A in b.s, while "@@A", ",b.s" and "a,b,c" fall back to the plain reset.
        if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos && comma > 0 && comma + 1 < text.size())
            ResetGame(text.substr(0, comma), text.substr(comma + 1));
        else
            ResetGame();
        break;
    }
    case R::View: ToggleSkipMode(TSkipMode::View); break;
    case R::Auto: ToggleSkipMode(TSkipMode::Auto); break;
    case R::Skip: ToggleSkipMode(TSkipMode::Skip); break;
    case R::ReadSkip: ToggleSkipMode(TSkipMode::ReadSkip); break;
    case R::QuickSave: QuickSave(); break;
    case R::QuickLoad: QuickLoad(); break;
    case R::SelectLoad: SelectLoad(); break;
    case R::SceneReturn: SceneReturn(); break;
    case R::Custom: RunInSystemThread(text); break;
    case R::GameThread: ReturnToGameThread(); break;
    case R::Stop: halt_ = THaltState::Stopped; break;
    case R::Minimize:
        // Full screen is left before the window is minimised, and it is not entered again here.
        if (DisplayPack() && platform_.display->FullScreen()) displayPack_->ToggleFullScreen();
        if (minimize_) minimize_();
        break;
    default: break;
    }
}

void TZuvSystem::ToggleSkipMode(TSkipMode mode) {
    SetState(TSystemState::GameFrame);
    // Asking for the mode that is already on ends it; asking for another replaces it. The mode is
    // set on the game thread, whichever thread made the request.
    if (game_->SkipMode() == mode) game_->EndSkipMode();
    else game_->SetSkipMode(mode);
}

std::string TZuvSystem::NextQuickSaveName() const {
    std::string oldest;
    double oldestTime = 0;
    for (int32_t n = 0; n < QuickSaveCount(); ++n) {
        const std::string name = QuickSaveName(n);
        // A free slot is taken at once, so the save times matter only when the slots are all in
        // use.
        if (!SaveExists(name)) return name;
        std::string engineName;
        TZuvSaveData data(SystemData().CodeKey);
        // An occupied slot that cannot be read is passed over and so is not chosen as the oldest.
        // If none can be read, slot 0 is overwritten.
        if (!SaveFileName(name, engineName) || !data.LoadFromFile(engineName, false, false)) continue;
        // The comparison is strict, so of two equal save times the lower slot number is kept.
        if (oldest.empty() || data.SaveTime() < oldestTime) {
            oldest = name;
            oldestTime = data.SaveTime();
        }
    }
    return oldest.empty() ? QuickSaveName(0) : oldest;
}

void TZuvSystem::QuickSave() {
    // Without the layout file the game's own script takes over at a label in the system start
    // file, and nothing is saved here.
    if (ResolveDataName(kQuickSaveLayout).empty()) {
        RunInSystemThread("@@QUICKSAVE");
        return;
    }
    SetState(TSystemState::GameFrame);
    if (SaveGame(*game_, NextQuickSaveName(), true)) {
        game_->SetCursorRefreshName("*OnQuickSave");
    } else {
        mainWindow_->ShowNotice(MessageText("WriteSaveFileError"), MessageText("OK"));
    }
    // Runs after a failed save as well, once the notice has been closed.
    game_->FreezeTime();
}

void TZuvSystem::QuickLoad() {
    if (ResolveDataName(kQuickSaveLayout).empty()) {
        RunInSystemThread("@@QUICKLOAD");
        return;
    }
    std::vector<std::string> files;
    for (int32_t n = 0; n < QuickSaveCount(); ++n) {
        const std::string name = QuickSaveName(n);
        if (SaveExists(name)) files.push_back(name);
    }
    // An empty name stands for three cases: no quick save exists, no confirmation service is set,
    // or nothing was chosen. Nothing is loaded then, but the state still goes back to GameFrame.
    const std::string chosen = confirmations_ && !files.empty() ? confirmations_->ChooseQuickLoad(files) : std::string();
    SetState(TSystemState::GameFrame);
    if (!chosen.empty() && LoadGame(*game_, chosen)) game_->SetCursorRefreshName("*OnQuickLoad");
    game_->FreezeTime();
}

void TZuvSystem::SelectLoad() {
    // Both early returns come before SetState, so a missing file or a refusal leaves the state as
    // it was.
    if (!platform::GameFileExists(std::string("SaveData\\") + kSelectSave)) return;
    if (!Confirm("SelectLoad_Text", "SelectLoad_Yes", "SelectLoad_no")) return;
    SetState(TSystemState::GameFrame);
    if (LoadGame(*game_, kSelectSave)) game_->SetCursorRefreshName("*OnSelectLoad");
    game_->FreezeTime();
}

void TZuvSystem::SceneReturn() {
    if (!SceneReturnAvailable(*game_)) return;
    // Back to the routine that called from the scene-return label, as \ret to it does.
    const int i = SceneReturnRoutine(*game_);
    // Index 0 is the outermost routine, which has none below it, so no \ret is run for it and only
    // its wait is cleared below.
    if (i > 0) game_->ExecuteCommand("\\ret," + game_->Thread().Routine(i)->Block(0)->label);
    // Fetched after the command, because \ret can change which routine is current; a pointer taken
    // earlier could refer to one that is gone.
    TScriptRoutine* r = game_->CurrentRoutine();
    r->state = TRoutineState::Running;
    r->waitTime = 0;
    r->extraTime = 0;
    SetState(TSystemState::GameFrame);
    game_->FreezeTime();
    game_->SetCursorRefreshName("*OnSceneReturn");
}

}  // namespace zuv
