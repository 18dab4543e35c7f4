// The frames of the built-in screens: the system menu, the backlog, the save and load screens and
// the settings dialog, and what their answers become. A screen the game does not offer gives way
// to the game's own label in the system thread, when it has one.
#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "scene/uInputDevice.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

constexpr const char* kSystemStartFile = "SysStartUp.s";

// The game's own label for a screen it does not offer.
const char* FallbackLabel(TSystemState s) {
    switch (s) {
    case TSystemState::Menu: return "@@MENU";
    case TSystemState::Backlog: return "@@LOG";
    case TSystemState::SaveScreen: return "@@SAVE";
    case TSystemState::LoadScreen: return "@@LOAD";
    default: return "";
    }
}

// The menu's rows and what they start.
enum TMenuAnswer : int32_t {
    kMenuOpen = 0,
    kMenuBack = 1,
    kMenuLoad = 2,
    kMenuSave = 3,
    kMenuBacklog = 4,
    kMenuView = 6,
    kMenuSkip = 7,
    kMenuAuto = 8,
    kMenuReadSkip = 9,
    kMenuScreen = 10,
    kMenuSettings = 11,
    kMenuExit = 12,
    kMenuReset = 13,
    kMenuQuickSave = 14,
    kMenuQuickLoad = 15,
    kMenuSelectLoad = 16,
    kMenuSceneReturn = 17,
};

}  // namespace

IZuvSystemScreen* TZuvSystem::ScreenFor(TSystemState s) const {
    switch (s) {
    case TSystemState::Menu: return screens_.menu;
    case TSystemState::Backlog: return screens_.backlog;
    case TSystemState::SaveScreen: return screens_.save;
    case TSystemState::LoadScreen: return screens_.load;
    default: return nullptr;
    }
}

bool TZuvSystem::ScreenAvailable(TSystemState s) const {
    if (s == TSystemState::Settings) return screens_.settings != nullptr;
    IZuvSystemScreen* screen = ScreenFor(s);
    return screen && screen->Available();
}

// Read on a reader of its own, so that neither thread's position moves and a game without the
// file or the label logs nothing.
bool TZuvSystem::SystemLabelExists(const std::string& label) {
    if (ResolveDataName(kSystemStartFile).empty()) return false;
    TZuvReader reader;
    return reader.LoadScript(kSystemStartFile, false) && reader.FindLabel(label) >= 0;
}

void TZuvSystem::ScreenFrame(int32_t elapsed) {
    UpdateInputMapping();
    if (input_) input_->Poll();
    IZuvSystemScreen* screen = ScreenFor(state_);
    if (!screen || !screen->Available()) {
        const std::string label = FallbackLabel(state_);
        if (SystemLabelExists(label)) RunInSystemThread(label);
        else SetState(TSystemState::GameFrame);
        return;
    }
    if (!screenOpened_) {
        screenOpened_ = true;
        if (SystemData().OldPlayModeAutoCancel) game_->EndSkipMode();
        // The click that opened the screen is not the screen's first click.
        if (input_) {
            input_->Reset();
            input_->SetCursorHideTime(0);
        }
        screen->Open();
        // The time spent opening is not the screen's first frame.
        lastTick_ = Now();
    }
    const int32_t answer = screen->Frame(elapsed);
    auto leave = [&] {
        SetState(TSystemState::GameFrame);
        screen->Close();
        // The time spent in the screen does not move the scene on.
        game_->FreezeTime();
    };
    switch (state_) {
    case TSystemState::Menu: MenuAnswer(answer); return;
    case TSystemState::Backlog:
        if (answer == 0) {
            screen->Draw();
            PresentThread(*game_);
        } else {
            leave();
            PresentThread(*game_);
        }
        return;
    default: break;
    }
    // The save and load screens.
    if (answer == 0) {
        screen->Draw();
        PresentThread(*game_);
        return;
    }
    if (answer == 1) {
        const std::string file = screen->ChosenFile(), cursor = screen->ChosenCursorName();
        if (state_ == TSystemState::SaveScreen) {
            if (SaveGame(*game_, file, true)) game_->SetCursorRefreshName(cursor);
            else mainWindow_->ShowNotice(MessageText("WriteSaveFileError"), MessageText("OK"));
        } else if (SaveExists(file) && LoadGame(*game_, file)) {
            game_->SetCursorRefreshName(cursor);
        }
        leave();
        return;
    }
    leave();
    PresentThread(*game_);
}

void TZuvSystem::MenuAnswer(int32_t answer) {
    IZuvSystemScreen& menu = *screens_.menu;
    if (answer == kMenuOpen) {
        menu.Draw();
        PresentThread(*game_);
        return;
    }
    menu.Close();
    auto mode = [&](bool available, TSkipMode m) {
        if (available) game_->SetSkipMode(m);
        SetState(TSystemState::GameFrame);
    };
    switch (answer) {
    case kMenuBack: SetState(TSystemState::GameFrame); break;
    case kMenuLoad: SetState(TSystemState::LoadScreen); break;
    case kMenuSave: SetState(TSystemState::SaveScreen); break;
    case kMenuBacklog: SetState(TSystemState::Backlog); break;
    case kMenuView: mode(ViewAvailable(*game_), TSkipMode::View); break;
    case kMenuSkip: mode(SkipAvailable(*game_), TSkipMode::Skip); break;
    case kMenuAuto: mode(AutoAvailable(*game_), TSkipMode::Auto); break;
    case kMenuReadSkip: mode(ReadSkipAvailable(*game_), TSkipMode::ReadSkip); break;
    case kMenuScreen:
        if (DisplayPack()) displayPack_->ToggleFullScreen();
        SetState(TSystemState::GameFrame);
        break;
    case kMenuSettings: SetState(TSystemState::Settings, -1); break;
    case kMenuExit: SetState(TSystemState::ExitConfirm); break;
    case kMenuReset: SetState(TSystemState::ResetConfirm); break;
    // Each of these sets the state it ends in (a game's own label runs in the system thread).
    case kMenuQuickSave: SetState(TSystemState::GameFrame); QuickSave(); break;
    case kMenuQuickLoad: SetState(TSystemState::GameFrame); QuickLoad(); break;
    case kMenuSelectLoad: SetState(TSystemState::GameFrame); SelectLoad(); break;
    case kMenuSceneReturn: SetState(TSystemState::GameFrame); SceneReturn(); break;
    default:
        SetState(TSystemState::GameFrame);
        game_->FreezeTime();
        break;
    }
}

void TZuvSystem::SettingsFrame() {
    // A game without the dialog: the request comes to nothing.
    if (!screens_.settings) {
        SetState(TSystemState::GameFrame);
        return;
    }
    if (input_) input_->Reset();
    PresentThread(*game_);
    if (SystemData().OldPlayModeAutoCancel) game_->EndSkipMode();
    screens_.settings->ShowModal(stateArgument_);
    SetState(TSystemState::GameFrame);
    PresentThread(*game_);
}

}  // namespace zuv
