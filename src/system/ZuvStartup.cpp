#include "system/ZuvStartup.h"

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "graphics/uIconFile.h"
#include "platform/TextCodec.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvMessageDialogs.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

constexpr const char* kIconFile = "system\\etc\\icon.ico";

// The first notices come before the game's message table may be read, so their texts are the
// engine's own.
struct TFixedNotices {
    std::string processor = platform::Utf8ToCp932("このアプリケーションを動かすためにはMMX機能が必要です。");
    std::string dataPacks = platform::Utf8ToCp932("起動に必要なデータがみつからないため起動できません。");
    std::string gameSettings = platform::Utf8ToCp932("設定に必要なデータがみつからないため起動できません。");
};
const TFixedNotices& FixedNotices() {
    static const TFixedNotices texts;
    return texts;
}

// The host of the checksum notice, which the pack reader calls from deep inside a load.
platform::IDialogHost* gChecksumHost = nullptr;
bool gChecksumFailed = false;

void ShowChecksumFailure(const std::string& name) {
    // One notice: the reads that follow a failed entry fail too, and the process is ending anyway.
    if (gChecksumFailed) return;
    gChecksumFailed = true;
    LogLine("[ERROR]:" + name + ": checksum mismatch");
    if (gChecksumHost) ShowNotice(*gChecksumHost, std::nullopt, MessageText("CRCCHECKERROR") + "%%%n" + name, MessageText("OK"));
}

// The window's icon from the game data; a missing icon keeps the desktop's, a damaged one is
// logged and ignored.
void ApplyIcon(platform::IDisplay& display) {
    TMemoryStreamPtr data = OpenData(kIconFile);
    if (!data) return;
    TPixelBuffer icon;
    std::string why;
    if (!DecodeIcon(data->Bytes(), icon, &why)) {
        LogLine(std::string(kIconFile) + ": the icon is not used: " + why);
        return;
    }
    display.SetIcon(icon.PictureWidth(), icon.PictureHeight(), icon.Row(0));
}

}  // namespace

void ShowStartupNotice(platform::IDialogHost& host, TStartupFailure failure) {
    std::string body;
    switch (failure) {
    case TStartupFailure::None: return;
    case TStartupFailure::Processor: body = FixedNotices().processor; break;
    case TStartupFailure::DataPacks: body = FixedNotices().dataPacks; break;
    case TStartupFailure::GameSettings: body = FixedNotices().gameSettings; break;
    case TStartupFailure::Display: body = MessageText("DirectDrawERROR"); break;
    case TStartupFailure::Sound: body = MessageText("DirectSoundERROR"); break;
    case TStartupFailure::EngineSetup: body = MessageText("EngineSetupERROR"); break;
    }
    // The first three may come before the message table, so their button is the notice's own
    // "OK"; the others take the table's (or the notice's own where the table has none).
    std::optional<std::string> button;
    if (failure >= TStartupFailure::Display && !MessageText("OK").empty()) button = MessageText("OK");
    ShowNotice(host, std::nullopt, body, button);
}

bool ProcessorSupported() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx");
#else
    return true;  // the picture code has generic paths for every processor
#endif
}

bool ChecksumFailed() { return gChecksumFailed; }

void RemoveChecksumNotice() {
    SetChecksumFailureNotice(nullptr);
    gChecksumHost = nullptr;
}

TStartupOutcome RunStartup(TZuvSystem& system, const TStartupChoices& choices) {
    TStartupOutcome out;
    platform::TPlatformBundle& bundle = system.Platform();
    auto fail = [&](TStartupFailure step, const std::string& reason) {
        if (bundle.dialogs) ShowStartupNotice(*bundle.dialogs, step);
        out.failure = step;
        out.reason = reason;
        return out;
    };
    gChecksumFailed = false;
    gChecksumHost = bundle.dialogs.get();
    SetChecksumFailureNotice(&ShowChecksumFailure);

    const bool processorOk = choices.processorCheck ? choices.processorCheck() : ProcessorSupported();
    if (!processorOk) return fail(TStartupFailure::Processor, "the processor lacks MMX");

    // The packs, the message table, the game and user settings, the regular expressions.
    std::string why;
    if (!system.Start(&why)) {
        return fail(system.StartFailure() == TStartFailure::GameSettings ? TStartupFailure::GameSettings
                                                                         : TStartupFailure::DataPacks,
                    why);
    }
    TSystemData& settings = SystemData();
    if (settings.ConfigForceWindowMode) settings.FullScreen = 0;
    SaveUserSettingsFile(settings, kUserSettingsFile);
    if (choices.fullScreen) {
        out.savedFullScreen = settings.FullScreen;
        settings.FullScreen = *choices.fullScreen ? 1 : 0;
    }

    if (platform::IDisplay* display = bundle.display.get()) {
        display->SetInitialSize(settings.ScreenWidth, settings.ScreenHeight);
        display->SetSystemMemorySurfaces(settings.SurfaceMemory == 1);
        std::string error;
        if (!display->Initialised() && !display->Initialise(error)) return fail(TStartupFailure::Display, error);
        if (choices.windowReady) choices.windowReady();
        display->SetTitle(platform::Cp932ToUtf8(settings.GameTitle));
        ApplyIcon(*display);
    }
    if (bundle.audio && !system.Sound()) return fail(TStartupFailure::Sound, "the sound device could not be opened");

    if (!system.StartGame(&why)) return fail(TStartupFailure::EngineSetup, why);
    if (bundle.display && !system.DisplayPack())
        return fail(TStartupFailure::Display, "the game's screen mode could not be set");
    return out;
}

}  // namespace zuv
