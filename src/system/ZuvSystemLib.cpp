// The assembly part of the engine system: services, set-up and settings.
#include "system/ZuvSystemLib.h"

#include "system/ZuvTextDialog.h"

#include <algorithm>

#include "animation/AnimationBmpCache.h"
#include "animation/AnimationBmpImages.h"
#include "animation/AnimationSoundChannels.h"
#include "audio/uWaveDataManager.h"
#include "extensions/uBregExpLib.h"
#include "extensions/uScriptReplaceDLL.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "foundation/uLowerCase.h"
#include "graphics/ARGB8888Font.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/uARGB8888Manager.h"
#include "graphics/uMotionTables.h"
#include "platform/GameFiles.h"
#include "script/ZuvGeneralKinds.h"
#include "script/ZuvScriptLib.h"
#include "scene/ButtonLibObjects.h"
#include "scene/ImageAnimation.h"
#include "scene/ImageLibCommands.h"
#include "scene/ImageLibObjects.h"
#include "scene/MessageLibObjects.h"
#include "scene/ZuvCameraLib.h"
#include "scene/uInputDevice.h"
#include "script/uZuvObjectManager.h"
#include "system/SystemConfigLib.h"
#include "system/SystemConfigObject.h"
#include "system/ZuvTextDialog.h"
#include "system/SystemFontSettings.h"
#include "system/ZuvGraphicService.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSoundObjects.h"
#include "system/ZuvSystemObjects.h"
#include "system/ZuvSoundService.h"

namespace zuv {
namespace {

// Builds the engine around the platform bundle and keeps its settings applied. The constructor
// creates the services and installs hooks, Start opens the packs, loads the settings and opens the
// sound, and AttachThread then wires a script thread to what has been set up. ApplySettings is the
// common path for changed values: it runs from the settings hook, at the end of Start and on a
// game reset, and hands the values to caches, sound, fonts and each attached thread. The
// destructor takes the hooks and the sound down again.
constexpr const char* kPackFolder = "GameData\\";
constexpr const char* kErrorLogFile = "ERRORLOG.txt";
constexpr std::string_view kFileImport = "$$$fileimport,";
constexpr std::string_view kSaveImage = "$$$saveimage,";
constexpr std::string_view kBitmapSuffix = ".bmp";
// Streams stay cached beyond the picture budget by this much (cache sizing of the data lookup).
constexpr int32_t kStreamCacheBase = 0x800000;
// The wave cache takes a sixth of the picture cache, at most 8 MB.
constexpr int32_t kWaveCacheLimit = 8388608;

// Only the name is folded, so the prefix must be passed in lower case or it will not match.
bool StartsWithFolded(const std::string& name, std::string_view prefix) {
    return name.size() >= prefix.size() && LowerCaseAscii(std::string_view(name).substr(0, prefix.size())) == prefix;
}

// The save file that "$$$saveimage,<file>.bmp" names, or empty.
std::string SaveImageFile(const std::string& name) {
    if (!StartsWithFolded(name, kSaveImage)) return {};
    std::string file = name.substr(kSaveImage.size());
    // The size test guards the subtraction after it. The prefix ends in a comma, so what is left
    // once the suffix is cut off is the bare save file name.
    if (file.size() < kBitmapSuffix.size() || LowerCaseAscii(file.substr(file.size() - kBitmapSuffix.size())) != kBitmapSuffix)
        return {};
    file.resize(file.size() - kBitmapSuffix.size());
    return SaveExists(file) ? file : std::string();
}

TMemoryStreamPtr SaveImage(const std::string& file) {
    std::string engineName;
    if (!SaveFileName(file, engineName)) return nullptr;
    TZuvSaveData data(SystemData().CodeKey);
    // A save that loads but holds no thumbnail gives null, the same answer as a damaged one.
    if (!data.LoadFromFile(engineName, false, true) || !data.Thumbnail()) return nullptr;
    auto stream = std::make_unique<TMemoryStream>();
    EncodeBmp15(*stream, *data.Thumbnail());
    stream->Seek(0);
    return stream;
}

// "$$$fileimport,<path>": a loose file under the game root, the only way to loose data once the
// hooks are in place.
std::string ImportedFile(const std::string& name) {
    // The path keeps the case it was written in. Empty means "not an import" to the hooks, which
    // is also the answer for a prefix with nothing behind it.
    return StartsWithFolded(name, kFileImport) ? name.substr(kFileImport.size()) : std::string();
}

// The frame loop's availability tests, as the system buttons ask them of their thread.
class TSystemFunctionTests final : public IZuvSystemFunctionTests {
public:
    // Keeps only a reference, so an object of this class must not outlive the system; the button
    // callback creates one for the length of a single pass.
    explicit TSystemFunctionTests(const TZuvSystem& system) : system_(system) {}
    bool ViewAvailable(TZuvScript& t) override { return system_.ViewAvailable(t); }
    bool AutoAvailable(TZuvScript& t) override { return system_.AutoAvailable(t); }
    bool SkipAvailable(TZuvScript& t) override { return system_.SkipAvailable(t); }
    bool ReadSkipAvailable(TZuvScript& t) override { return system_.ReadSkipAvailable(t); }
    bool SelectLoadAvailable(TZuvScript& t) override { return system_.SelectLoadAvailable(t); }

private:
    const TZuvSystem& system_;
};

}  // namespace

void RegisterObjectKinds(TZuvObjectKindTable& table) {
    RegisterInputObjectKind(table);
    RegisterConfigObjectKind(table);
    RegisterSoundObjectKinds(table);
    RegisterImageObjectKinds(table);
    RegisterMessageObjectKind(table);
    RegisterButtonObjectKinds(table);
    RegisterCameraObjectKind(table);
    RegisterEffectObjectKind(table);
    RegisterMathObjectKind(table);
    RegisterListObjectKind(table);
    RegisterMiscObjectKind(table);
    RegisterExtObjectKinds(table);
    RegisterSysObjectKind(table);
    RegisterSaveObjectKinds(table);
    RegisterClipObjectKind(table);
}

// ---- process state -------------------------------------------------------------------------------

namespace {
// The plain switches and hooks at the values a game starts with (and leaves behind).
void ResetProcessSwitches() {
    SetImageOptionsApplier(nullptr);
    SetInstalledFontLister(nullptr);
    AsciiNameMode = true;
    SetFilePackChecksumCheck(false);
    SetInterlaceMode(false);
    // Parity can only be flipped, not set, so it is tested first to end at 0 from either value.
    if (InterlaceParity() != 0) FlipInterlaceParity();
    LoadRandomTable(nullptr, 0);
}
}  // namespace

// The previous root is read in the initialiser, before the body replaces it; read later, it would
// be the new root and the destructor would restore nothing.
TZuvSystem::TProcessState::TProcessState(const std::filesystem::path& root) : previousRoot_(platform::GameRoot()) {
    platform::SetGameRoot(root);
    ResetProcessSwitches();
}

// Puts the process-wide values back, so that another system created later in the same process
// begins with the same switches and the caller's own root.
TZuvSystem::TProcessState::~TProcessState() {
    FreeScriptReplace();
    ResetProcessSwitches();
    platform::SetGameRoot(previousRoot_);
}

// ---- the assembly ----------------------------------------------------------------------------------

TZuvSystem::TZuvSystem(platform::TPlatformBundle platform, std::filesystem::path gameRoot)
    : platform_(std::move(platform)),
      root_(std::move(gameRoot)),
      process_(root_),
      errorLog_(CreateErrorLogService()),
      dataLookup_(CreateDataLookupService()),
      settings_(CreateSystemConfigService()),
      imageCache_(CreateImageCacheService()),
      animationData_(CreateAnimationDataCacheService()),
      waveData_(CreateWaveDataService()),
      fonts_(CreateFontService()),
      fontSlots_(CreateFontSlotsService()),
      objectKinds_(TZuvObjectKindTable::CreateService()),
      regex_(CreateRegexService()) {
    SetErrorLogFileName(kErrorLogFile);
    InstallImageAnimationPlayer();
    RegisterObjectKinds(TZuvObjectKindTable::Instance());
    SetScriptClipboard(platform_.clipboard.get());
    // The hook captures this object, so the destructor has to remove it; otherwise a later change
    // of settings would call into a destroyed system.
    SetSettingsChangedHook([this] { ApplySettings(); });
    InstallSystemFontLister();
}

TZuvSystem::~TZuvSystem() {
    // The game stops while sound, caches and packs still exist, since a running thread may use
    // them.
    StopGame();
    SetScriptClipboard(nullptr);
    SetSettingsChangedHook(nullptr);
    // The mix stops before anything it reads goes.
    SetDefaultAnimationSound(nullptr);
    // The animation channels and the sound service were built on a reference to the sound object,
    // so they go first; the sound object refers to the audio device, which is closed last.
    animationSound_.reset();
    soundService_.reset();
    sound_.reset();
    if (platform_.audio) platform_.audio->Close();
    WaveDataManager().Clear();
    WaveDataManager().SetCapacity(0);
    CloseDataPacks();
}

bool TZuvSystem::Start(std::string* why) {
    // Each failure is logged, handed to the caller if it asked for the reason, and kept as the
    // step that failed. The false it returns ends Start through the return statement.
    auto fail = [&](TStartFailure step, const std::string& reason) {
        LogLine("[ERROR]:" + reason);
        if (why) *why = reason;
        startFailure_ = step;
        return false;
    };
    startFailure_ = TStartFailure::None;
    LoadEarlyMessageTable();
    // The packs come first, because the game message table is read through the data lookup. Only
    // missing packs or missing game settings stop the start.
    if (!OpenDataPacks(kPackFolder)) return fail(TStartFailure::DataPacks, DataPackError());
    LoadGameMessageTable(&DataLookupSource());
    if (!LoadGameSettingsFile())
        return fail(TStartFailure::GameSettings, std::string(kGameSettingsFile) + ": the game settings are missing");
    LoadDefaultUserSettingsFile();
    LoadLiveUserSettingsFile();
    LoadSettingTables();
    SetApplicationTitle(SystemData().GameTitle);
    SetupRandomTable(&DataLookupSource());
    InstallDataHooks();
    LoadRegexLibrary();
    // The stream length comes from the settings, so they must be loaded by now. A device that does
    // not open is logged and the start goes on in silence.
    OpenSound();
    // Set before the call below, because ApplySettings leaves out the checksum switch and the
    // fonts until it is true.
    started_ = true;
    ApplySettings();
    return true;
}

void TZuvSystem::OpenSound() {
    // Returns at once when there is no device or the sound is already open. On this path and after
    // a failed open the sound members stay as they are, which is why their users test them for
    // null.
    if (!platform_.audio || sound_) return;
    std::string error;
    if (!platform_.audio->Open(error)) {
        LogLine("[ERROR]:sound: " + error);
        return;
    }
    sound_ = std::make_unique<TSound>(*platform_.audio, SystemData().StreamLength);
    soundService_ = std::make_unique<TZuvSoundService>(*sound_);
    animationSound_ = std::make_unique<TAnimationSoundChannels>(*sound_);
    SetDefaultAnimationSound(animationSound_.get());
    sound_->SetOutputEnabled(true);
}

void TZuvSystem::InstallDataHooks() {
    // The first function answers whether a name exists, the second delivers its data. The three
    // kinds of name have different prefixes, so a name can match only one and the differing order
    // of the tests does not change the result.
    SetDataHooks(
        [this](const std::string& name) {
            if (const std::string path = ImportedFile(name); !path.empty()) return platform::GameFileExists(path);
            if (ThreadImageExists(name)) return true;
            return !SaveImageFile(name).empty();
        },
        [this](const std::string& name) -> TMemoryStreamPtr {
            // A thread picture that cannot be drawn falls through to the two other tests, which do
            // not match its name, and ends as null.
            if (TMemoryStreamPtr image = ThreadImage(name)) return image;
            if (const std::string path = ImportedFile(name); !path.empty()) {
                std::string bytes;
                if (!platform::ReadGameFile(path, bytes)) return nullptr;
                return std::make_unique<TMemoryStream>(std::move(bytes));
            }
            const std::string file = SaveImageFile(name);
            return file.empty() ? nullptr : SaveImage(file);
        });
}

void TZuvSystem::ApplySettings() {
    TSystemData& c = SystemData();
    // A negative setting counts as zero, so the sizes derived from it cannot become negative.
    const int32_t cacheSize = std::max(c.CacheSize, 0);
    // The caches are touched only when their size differs, so applying unchanged settings does not
    // disturb what they hold.
    if (ImageCache().Capacity() != cacheSize) ImageCache().SetBudget(cacheSize);
    if (TMemoryStreamCache* streams = StreamCache()) {
        const int32_t capacity = cacheSize / 4 + kStreamCacheBase;
        if (streams->Capacity() != capacity) streams->SetCapacity(capacity);
    }
    // Before Start the packs have been read without verification, as a real start does.
    if (started_) SetFilePackChecksumCheck(c.CRCCheck == 1);
    SetInterlaceMode(c.Interlace != 0);
    // With a picture cache of 60000000 the sixth is 10000000, which the limit cuts to 8388608;
    // with 30000000 it is 5000000 and stays. The stream cache for the same 60000000 gets 15000000
    // + 8388608 = 23388608.
    const int32_t waveCapacity = std::min(cacheSize / 6, kWaveCacheLimit);
    if (WaveDataManager().Capacity() != waveCapacity) WaveDataManager().SetCapacity(waveCapacity);
    if (soundService_) soundService_->ApplySettings(c);
    if (started_) ApplyFontSettings(SystemData());
    // Threads hold their own copies of these values, so a change reaches a running script only
    // through this loop.
    for (TZuvScript* s : threads_) ApplyThreadSettings(*s);
}

void TZuvSystem::ApplyThreadSettings(TZuvScript& s) {
    const TSystemData& c = SystemData();
    TZuvScriptConfig& k = s.Config();
    k.fileErrorQuiet = c.OldFileErrorLevel;
    k.loadTimeInvalidity = c.OldLoadTimeInvalidity;
    k.playModeAutoCancel = c.OldPlayModeAutoCancel;
    // An unlimited \clk ends a page the reader is meant to read: auto mode waits as after a page.
    k.autoModeWait = c.AutoPlayClickTime;
    k.messageSpeed = c.MessageSpeed;
    k.autoPlayWaitTime = c.AutoPlayWaitTime;
    k.messageAlpha = c.MessageAlpha;
    // Stops at the shorter of the two lists, so a difference in the number of actors leaves the
    // remaining entries unchanged.
    for (size_t i = 0; i < k.actorVolume.size() && i < c.ActorVolume.size(); ++i) {
        k.actorVolume[i] = c.ActorVolume[i];
        k.actorMute[i] = c.ActorMute[i] == 1;
    }
}

bool TZuvSystem::AttachThread(TZuvScript& script, TZuvScriptParts parts) {
    // Only parts the caller left empty are filled in. Threads attached without logs of their own
    // therefore share one read log and one path log.
    if (!parts.readLog) parts.readLog = &readLog_;
    if (!parts.pathLog) parts.pathLog = &pathLog_;
    if (!parts.sound && soundService_) parts.sound = soundService_.get();
    InstallSaveDataHooks(script);
    // A failed initialisation returns before the thread is added to the list, so it receives no
    // settings later and needs no detaching.
    if (!script.Initialise(parts)) return false;
    // Every thread has its own camera and its two cursor images.
    script.SetCamera(std::make_unique<TCamera>());
    // The cursor images take the script's sound, so they are made only after Initialise has
    // succeeded.
    script.SetCursorImages(std::make_unique<TCursorImage>(&script.Sound()), std::make_unique<TCursorImage>(&script.Sound()));
    script.SetGraphic(std::make_unique<TZuvGraphicService>(script, SystemData().ScreenWidth, SystemData().ScreenHeight));
    script.SetTextDialog(std::make_unique<TZuvTextDialog>());
    // This callback and the next capture the system, so the script must not run them after the
    // system is gone.
    script.systemButtonUpdate = [this](TZuvScript& t, int32_t) {
        TSystemFunctionTests tests(*this);
        RunSystemButtonPass(t, tests);
    };
    script.sleep = [this](int32_t ms) {
        // A negative time is raised to 0 before the conversion; as an unsigned number, -1 would be
        // a sleep of 4294967295 ms.
        if (platform_.clock) platform_.clock->SleepMs(uint32_t(std::max(ms, 0)));
    };
    // Attaching the same script again does not list it twice. The list holds plain pointers and
    // does not own the scripts, so a script must be detached before it is destroyed.
    if (std::find(threads_.begin(), threads_.end(), &script) == threads_.end()) threads_.push_back(&script);
    ApplyThreadSettings(script);
    return true;
}

// Detaching a script that is not in the list does nothing.
void TZuvSystem::DetachThread(TZuvScript& script) { std::erase(threads_, &script); }

}  // namespace zuv
