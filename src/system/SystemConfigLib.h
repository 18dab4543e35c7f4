// The engine's settings: one record type, TSystemData, of which the process holds two instances:
// SystemData (the live settings) and DefaultSystemData (the game's recommended user settings,
// read only by the reset buttons of the settings dialogs and by the default queries of the `cfg`
// object). The record is filled from key=value text files: the game settings "System\etc\Game.dat"
// (group A), the user settings "System\etc\Config.txt" and "GameData\System\config.txt" (group B),
// the character voice table and the font choice table.
//
// Fields are named after their keys. A new record holds the built-in values, which the live
// settings keep until a user file has been read; a file that lacks a key gives that key's own
// "missing" default instead (they differ for a few keys, e.g. ExVolume 0 built in, 255 missing).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uServiceSlot.h"
#include "foundation/uStream.h"

namespace zuv {

inline constexpr int kFontSlotCount = 8;
inline constexpr int kExtraChannelCount = 13;
inline constexpr int kActorCount = 32;
inline constexpr int kPluginObjectCount = 16;
inline constexpr int kFontListEntries = 32;

// The frame-rate limit the engine accepts. The frame loop divides 1000 by the limit (and the
// caption divides by that quotient), so a stored 0 or a value above 1000 would divide by zero:
// every reader of the setting and the `\fps` command clamp into this range.
inline constexpr int32_t kMinFPSLimit = 10;
inline constexpr int32_t kMaxFPSLimit = 1000;
int32_t ClampFPSLimit(int32_t v);

struct TFontSetting {
    std::string Name;  // empty: no font chosen (written "none")
    int32_t Style = 0;
    int32_t AA = 0;
    int32_t StyleColor = 0;
};

// "DLLObject[%d]": a library file and the object name scripts use for it.
struct TPluginObjectSetting {
    std::string File;
    std::string Name;
};

class TSystemData {
public:
    TSystemData();
    // Back to the built-in values (group A at its missing-key defaults, the lists cleared, actor
    // list 0 holding the single name "*").
    void Reset();

    // ---- group A: game settings --------------------------------------------------------------
    int32_t ScreenWidth = 800;
    int32_t ScreenHeight = 600;
    std::string GameTitle;
    std::string FormCaption;
    uint32_t CodeKey = 0;  // 24 bits
    int32_t MinimizeSystemStop = 0;
    std::string FormCloseEventLabel;
    std::string FormMinimizeEnableEventLabel;
    std::string FormMinimizeDisableEventLabel;
    bool OldFileErrorLevel = true;
    bool OldLoadTimeInvalidity = true;
    bool OldPlayModeAutoCancel = true;
    bool OldFilePackMBCSMode = true;
    int32_t ThumWidth = 128;
    int32_t ThumHeight = 96;
    std::array<TPluginObjectSetting, kPluginObjectCount> DLLObject;
    std::string DefaultFont;
    int32_t QuickSaveCount = 8;
    bool ConfigStartupSkip = true;
    bool ConfigSoundTab = true;
    bool ConfigGamePadTab = true;
    bool ConfigSpecTab = true;
    bool ConfigOptionTab = true;
    bool ConfigMovie = true;
    bool ConfigCRC = true;
    bool ConfigSurfaceMemory = true;
    bool ConfigForceWindowMode = false;
    int32_t MulBGMVolume = 256;
    int32_t MulVOICEVolume = 256;
    int32_t MulSEVolume = 256;

    // ---- group B: user settings (built-in values) ---------------------------------------------
    int32_t FullScreen = 0;
    int32_t SurfaceMemory = 0;
    int32_t ColorMode = 1;
    int32_t FPSLimit = 40;
    int32_t StreamLength = 0x20000;
    int32_t Interlace = 0;
    int32_t CacheSize = 0;
    int32_t MovieDecoder = 1;
    int32_t CRCCheck = 1;
    int32_t TaskTrayMode = 0;
    int32_t ForceDirectSoundMode = 0;
    int32_t ScriptFrameSkip = 1;
    int32_t Force43AspectMode = 0;
    std::array<TFontSetting, kFontSlotCount> Font;
    int32_t BGMVolume = 255;
    int32_t VOICEVolume = 255;
    int32_t SEVolume = 255;
    int32_t BGMMute = 0;
    int32_t VOICEMute = 0;
    int32_t SEMute = 0;
    std::array<int32_t, kExtraChannelCount> ExVolume{};
    std::array<int32_t, kExtraChannelCount> ExMute{};
    int32_t MessageSpeed = 10;
    int32_t MessageAlpha = 255;
    int32_t AutoPlayWaitTime = 100;
    int32_t AutoPlayClickTime = 2000;
    std::array<int32_t, kActorCount> ActorVolume{};
    std::array<int32_t, kActorCount> ActorMute{};

    // ---- tables -----------------------------------------------------------------------------
    // Per font slot: the names offered, and parallel flags ("0" an installed font, "1" a font
    // file shipped with the game).
    std::array<std::vector<std::string>, kFontSlotCount> FontList;
    std::array<std::vector<std::string>, kFontSlotCount> FontListFlag;
    // Per character voice: the character names it covers ("*" covers every name).
    std::array<std::vector<std::string>, kActorCount> ActorList;
};

// The two process-wide records.
TSystemData& SystemData();
TSystemData& DefaultSystemData();
// Both records at their built-in values and no settings-changed hook, current while the result
// lives (uServiceSlot.h).
TServiceLifetime CreateSystemConfigService();

// ---- values --------------------------------------------------------------------------------------

// A settings integer: decimal with an optional sign, or "$" and up to 8 hexadecimal digits (taken
// as 32 bits). Anything else, including blanks and numbers outside 32 bits, gives `fallback`.
int32_t SettingInteger(std::string_view text, int32_t fallback);
// The 64-bit form read for "CodeKey" (decimal or "$" and up to 16 digits); false when malformed.
bool SettingInteger64(std::string_view text, int64_t& out);

// ---- files ---------------------------------------------------------------------------------------

// Group A from the game settings text (the stream from its position to the end).
void LoadGameSettings(TSystemData& record, TMemoryStream& stream);
void LoadGameSettings(TMemoryStream& stream);  // into SystemData
// Group B from a user settings text.
void LoadUserSettings(TSystemData& record, TMemoryStream& stream);
void LoadUserSettingsText(TSystemData& record, std::string_view text);
// Reads a user settings file on disk (an engine name under the game root). Nothing happens when
// the file does not exist or cannot be read.
void LoadUserSettingsFile(TSystemData& record, const std::string& fileName);

// The text a save writes: `previous` (the file's old contents, possibly empty) with every group B
// key set to the record's value in place, missing keys appended, and every other line kept.
std::string BuildUserSettingsText(const TSystemData& record, std::string_view previous);
// Writes the user settings file: the old contents (if any) go to fileName + ".bak", then the new
// text replaces the file. Both writes go to a temporary file that is renamed into place, so a
// failed write leaves the previous file whole. Callers ignore the result (saving settings never
// reports a failure to the user); it is true when the settings file itself was written.
bool SaveUserSettingsFile(const TSystemData& record, const std::string& fileName);

// ---- the start-up order -------------------------------------------------------------------------

inline constexpr const char* kGameSettingsFile = "System\\etc\\Game.dat";
inline constexpr const char* kDefaultUserSettingsFile = "System\\etc\\Config.txt";
inline constexpr const char* kUserSettingsFile = "GameData\\System\\config.txt";
inline constexpr const char* kVoiceTableFile = "system\\voice\\voicedata.dat";
inline constexpr const char* kFontTableFile = "system\\font\\fontdata.dat";

// The settings steps of the start-up, in the order it runs them, reading the game data through
// the current data source:
// 1. group A of SystemData from the game settings; false (start-up fails) when they are missing.
//    Name folding follows OldFilePackMBCSMode (AsciiNameMode := not the flag).
bool LoadGameSettingsFile();
// 2. DefaultSystemData from the game's recommended user settings, when present.
void LoadDefaultUserSettingsFile();
// 3. SystemData from the user's own file (LoadUserSettingsFile with kUserSettingsFile).
void LoadLiveUserSettingsFile();
// 4. at engine set-up: the voice and the font table into SystemData, each when present.
void LoadSettingTables();

// ---- voice and font tables -----------------------------------------------------------------------

// "act[%d]" lines: replaces all 32 character lists.
void LoadVoiceTable(TSystemData& record, TMemoryStream& stream);
void LoadVoiceTable(TMemoryStream& stream);
// "font[%d].list[%d]" lines: replaces the 8 font lists.
void LoadFontTable(TSystemData& record, TMemoryStream& stream);
void LoadFontTable(TMemoryStream& stream);

// Which installed fonts of the Japanese character set a font table entry asks for.
enum class TInstalledFonts { All, Fixed, Proportional };
// The fonts the platform offers. Unset (the default) lists none; the font subsystem installs the
// real enumeration.
using TInstalledFontLister = std::function<std::vector<std::string>(TInstalledFonts kind)>;
void SetInstalledFontLister(TInstalledFontLister lister);

// The first character list (lists 0..31 in order, names in their order) that holds a name equal
// to `name` (CompareNames) or "*"; -1 when none does.
int FindActor(const TSystemData& record, std::string_view name);
int FindActor(std::string_view name);  // in SystemData

// ---- change notification -------------------------------------------------------------------------

// Called after a script changed a live setting that has to be applied (the engine re-applies the
// settings). Unset: nothing happens.
void SetSettingsChangedHook(std::function<void()> hook);
void NotifySettingsChanged();

}  // namespace zuv
