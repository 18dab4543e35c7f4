// The start-up sequence of a game: from an assembled engine system to a running game, step by
// step in a fixed order. Every failure on the way shows its one-button notice through the bundle's
// dialog host and ends the start; the caller then ends the process cleanly. Toolkit-free: the
// window, the sound device and the dialogs are the bundle's.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zuv {
namespace platform {
class IDialogHost;
}

class TZuvSystem;

// The step a start-up failed at, in the order the steps run.
enum class TStartupFailure : uint8_t {
    None,
    Processor,     // the processor lacks the instructions the picture code needs
    DataPacks,     // no usable pack under "GameData\"
    GameSettings,  // "System\etc\Game.dat" missing
    Display,       // the window or its picture could not be made
    Sound,         // no sound device, not even a silent one
    EngineSetup,   // the script threads could not be made
};

struct TStartupChoices {
    // Full screen or window for this run only (the command line's choice): the saved settings
    // keep their own value.
    std::optional<bool> fullScreen;
    // The processor test; empty: the machine's own answer.
    std::function<bool()> processorCheck;
    // Called once the game's window exists (before any notice of the later steps).
    std::function<void()> windowReady;
};

struct TStartupOutcome {
    TStartupFailure failure = TStartupFailure::None;
    std::string reason;  // what failed and where, for the terminal (UTF-8 or code page 932 names)
    // The saved FullScreen value that a run-only choice replaced, to be put back before the
    // settings are saved at the end.
    std::optional<int32_t> savedFullScreen;
};

// Runs the sequence on a system that has not been started: the processor test, the packs, the
// message table and the settings (TZuvSystem::Start), the forced window mode, saving the user
// settings, the checksum notice, the window (size from the game's screen size, caption from the
// game title, icon from "system\etc\icon.ico"), the sound device, and the engine's threads with
// the game started at "@@top" of "StartUp.s". The start-up settings menu is not part of the
// engine yet: every game starts as if it skipped it.
TStartupOutcome RunStartup(TZuvSystem& system, const TStartupChoices& choices = {});

// The one-button notice of a failed step (nothing for None).
void ShowStartupNotice(platform::IDialogHost& host, TStartupFailure failure);

// True once a pack entry failed its checksum; its notice has been shown and the process is to end.
bool ChecksumFailed();
// Removes the checksum notice that RunStartup installed (at shutdown, before the dialog host goes).
void RemoveChecksumNotice();
// The processor test of the machine.
bool ProcessorSupported();

}  // namespace zuv
