/*
 * Fills the settings records from key/value text and holds them in one service state: a live
 * record, a record of default user settings, and the change hook. Game settings (group A) are read
 * key by key into a record, while user settings (group B) go through the shared VisitUserKeys
 * list. In both, a missing key gives its fixed fallback rather than keeping the earlier value. The
 * start-up functions choose the source and the target record, and the small parsing helpers decide
 * what an unreadable value becomes.
 */
#include "system/SystemConfigLib.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "ZuvFormatConstants.h"
#include "foundation/uDataSource.h"
#include "foundation/uKeyValueText.h"
#include "foundation/uLowerCase.h"
#include "foundation/uMisc.h"
#include "foundation/uServiceSlot.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"
#include "system/SystemConfigKeys.h"
#include "system/SystemConfigText.h"

namespace zuv {
namespace {

// Shared by the record's constructor and LoadGameSettings, so a new record and a settings file
// without a font agree.
const std::string& BuiltinDefaultFont() {
    static const std::string font = Cp932(u8"ＭＳ ゴシック");
    return font;
}

}  // namespace

// The hook sits beside the records, so a newly created state starts with no listener as well as
// fresh settings.
struct TSystemConfigState {
    TSystemData live, defaults;
    std::function<void()> changed;
};

namespace {

TServiceSlot<TSystemConfigState> gConfig;

std::function<void()>& ChangedHook() { return gConfig.Get().changed; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Setting bit 0x20 folds "A" (0x41) to "a" (0x61), so one range test covers both cases.
    const char l = static_cast<char>(c | 0x20);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

// Parses decimal (optional sign) or "$" hexadecimal of at most maxHexDigits digits. Decimal values
// must lie within [low, high].
bool ParseInteger(std::string_view t, size_t maxHexDigits, int64_t low, int64_t high, int64_t& out) {
    if (t.empty()) return false;
    if (t[0] == '$') {
        // Refuses a bare "$" and too many digits. The low and high limits are not applied to
        // hexadecimal, so callers must expect the full bit pattern.
        if (t.size() < 2 || t.size() - 1 > maxHexDigits) return false;
        uint64_t v = 0;
        for (size_t i = 1; i < t.size(); ++i) {
            const int d = HexDigit(t[i]);
            if (d < 0) return false;
            v = v << 4 | static_cast<uint64_t>(d);
        }
        out = static_cast<int64_t>(v);
        return true;
    }
    size_t i = 0;
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    // A sign with no digits after it is not a number.
    if (i >= t.size()) return false;
    // Magnitudes are bounded well below 2^63 while the digits accumulate.
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + static_cast<uint64_t>(t[i] - '0');
        if (v > (uint64_t(1) << 62)) return false;
    }
    const int64_t s = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    // The sign is applied before the range test, so with 32-bit limits "-2147483648" is accepted
    // and "2147483648" is refused. On failure, out keeps its old value.
    if (s < low || s > high) return false;
    out = s;
    return true;
}

int32_t IntegerOf(const config::TSettings& text, std::string_view key, int32_t fallback) {
    // A missing key and a value that is not a number both end in the fallback.
    const auto v = text.Find(key);
    return v ? SettingInteger(*v, fallback) : fallback;
}

bool FlagOf(const config::TSettings& text, std::string_view key, bool fallback) {
    const auto v = text.Find(key);
    return v ? TextToBool(*v, fallback ? 1 : 0) != 0 : fallback;
}

std::string TextOf(const config::TSettings& text, std::string_view key) {
    // A missing key cannot be told from an empty value here. The text is copied, so the result
    // does not depend on the settings object.
    const auto v = text.Find(key);
    return v ? std::string(*v) : std::string();
}

std::string TextFromStream(TMemoryStream& stream) {
    const std::string& bytes = stream.Bytes();
    // Reading starts at the current position, not at the beginning, and leaves the stream at its
    // end. The limit matters because substr throws when the start lies past the end.
    const size_t at = std::min(stream.Position(), bytes.size());
    stream.Seek(bytes.size());
    return bytes.substr(at);
}

}  // namespace

int32_t ClampFPSLimit(int32_t v) { return std::clamp(v, kMinFPSLimit, kMaxFPSLimit); }

// ---- record --------------------------------------------------------------------------------------

TSystemData::TSystemData() {
    // Only the low 24 bits are kept, as LoadGameSettings does for a key read from the file.
    CodeKey = format::kDefaultSaveKey & 0xFFFFFFu;
    DefaultFont = BuiltinDefaultFont();
    ActorVolume.fill(255);
    ActorList[0] = {"*"};
}

// Assigning a new record keeps the initial values in one place; a field added with its initial
// value is covered without a change here.
void TSystemData::Reset() { *this = TSystemData(); }

TSystemData& SystemData() { return gConfig.Get().live; }
TSystemData& DefaultSystemData() { return gConfig.Get().defaults; }

TServiceLifetime CreateSystemConfigService() { return TServiceLifetime::Create(gConfig); }

// ---- values --------------------------------------------------------------------------------------

int32_t SettingInteger(std::string_view text, int32_t fallback) {
    int64_t v = 0;
    if (!ParseInteger(text, 8, INT32_MIN, INT32_MAX, v)) return fallback;
    // Narrowing through unsigned keeps the low 32 bits, so "$FFFFFFFF" gives -1. Nine hexadecimal
    // digits exceed the limit of 8 and give the fallback.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

bool SettingInteger64(std::string_view text, int64_t& out) {
    // Up to 16 hexadecimal digits fill all 64 bits, whereas decimal values are held to half the
    // signed range.
    return ParseInteger(text, 16, INT64_MIN / 2, INT64_MAX / 2, out);
}

// ---- group A -------------------------------------------------------------------------------------

void LoadGameSettings(TSystemData& r, TMemoryStream& stream) {
    const config::TSettings t(TextFromStream(stream));
    r.ScreenWidth = IntegerOf(t, "ScreenWidth", 800);
    r.ScreenHeight = IntegerOf(t, "ScreenHeight", 600);
    r.GameTitle = TextOf(t, "GameTitle");
    r.FormCaption = TextOf(t, "FormCaption");
    // An absent or unreadable key gives the built-in one. A longer value is cut to 24 bits:
    // "$12345678" becomes 0x345678.
    int64_t key = 0;
    const auto keyText = t.Find("CodeKey");
    if (keyText && SettingInteger64(*keyText, key))
        r.CodeKey = static_cast<uint32_t>(static_cast<uint64_t>(key) & 0xFFFFFFu);
    else
        r.CodeKey = format::kDefaultSaveKey & 0xFFFFFFu;
    r.MinimizeSystemStop = IntegerOf(t, "MinimizeSystemStop", 0);
    r.FormCloseEventLabel = TextOf(t, "FormCloseEventLabel");
    r.FormMinimizeEnableEventLabel = TextOf(t, "FormMinimizeEnableEventLabel");
    r.FormMinimizeDisableEventLabel = TextOf(t, "FormMinimizeDisableEventLabel");
    r.OldFileErrorLevel = FlagOf(t, "OldFileErrorLevel", true);
    r.OldLoadTimeInvalidity = FlagOf(t, "OldLoadTimeInvalidity", true);
    r.OldPlayModeAutoCancel = FlagOf(t, "OldPlayModeAutoCancel", true);
    r.OldFilePackMBCSMode = FlagOf(t, "OldFilePackMBCSMode", true);
    r.ThumWidth = IntegerOf(t, "ThumWidth", 128);
    r.ThumHeight = IntegerOf(t, "ThumHeight", 96);
    for (int i = 0; i < kPluginObjectCount; ++i) {
        TPluginObjectSetting& p = r.DLLObject[static_cast<size_t>(i)];
        // Cleared before the lookup, so a slot whose key is absent does not keep the plugin of an
        // earlier load.
        p = {};
        const auto v = t.Find(config::IndexedKey("DLLObject[", i, "]"));
        if (!v) continue;
        const std::vector<std::string> items = SplitText(*v, ',', true, 0, true);
        // The first item is the file and the second the name; further items are ignored, and a
        // missing second item leaves the name empty.
        if (!items.empty()) p.File = items[0];
        if (items.size() > 1) p.Name = items[1];
    }
    r.DefaultFont = TextOf(t, "DefaultFont");
    // Covers both a missing key and one with an empty value.
    if (r.DefaultFont.empty()) r.DefaultFont = BuiltinDefaultFont();
    r.QuickSaveCount = IntegerOf(t, "QuickSaveCount", 8);
    r.ConfigStartupSkip = FlagOf(t, "ConfigStartupSkip", true);
    r.ConfigSoundTab = FlagOf(t, "ConfigSoundTab", true);
    r.ConfigGamePadTab = FlagOf(t, "ConfigGamePadTab", true);
    r.ConfigSpecTab = FlagOf(t, "ConfigSpecTab", true);
    r.ConfigOptionTab = FlagOf(t, "ConfigOptionTab", true);
    r.ConfigMovie = FlagOf(t, "ConfigMovie", true);
    r.ConfigCRC = FlagOf(t, "ConfigCRC", true);
    r.ConfigSurfaceMemory = FlagOf(t, "ConfigSurfaceMemory", true);
    r.ConfigForceWindowMode = FlagOf(t, "ConfigForceWindowMode", false);
    r.MulBGMVolume = IntegerOf(t, "MulBGMVolume", 256);
    r.MulVOICEVolume = IntegerOf(t, "MulVOICEVolume", 256);
    r.MulSEVolume = IntegerOf(t, "MulSEVolume", 256);
}

void LoadGameSettings(TMemoryStream& stream) { LoadGameSettings(SystemData(), stream); }

// ---- group B -------------------------------------------------------------------------------------

namespace {
void LoadUserSettingsFrom(TSystemData& record, const config::TSettings& text) {
    // The visitor supplies each field with its own fallback, so an absent or unreadable
    // "MessageSpeed" gives 20. The written form is ignored, as it matters only for saving.
    config::VisitUserKeys(record, [&text](const std::string& key, auto& field, int32_t missing, config::TKeyForm) {
        const auto v = text.Find(key);
        // The choice is made at compile time because the field is a string in some visits and an
        // integer in others, and neither assignment would suit both types.
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::string>) {
            (void)missing;
            field = v && *v != "none" ? std::string(*v) : std::string();
        } else {
            field = v ? SettingInteger(*v, missing) : missing;
        }
    });
    // Has to follow the visit, which stores any integer the file gives.
    record.FPSLimit = ClampFPSLimit(record.FPSLimit);
}
}  // namespace

void LoadUserSettingsText(TSystemData& record, std::string_view text) { LoadUserSettingsFrom(record, config::TSettings(text)); }

void LoadUserSettings(TSystemData& record, TMemoryStream& stream) { LoadUserSettingsText(record, TextFromStream(stream)); }

void LoadUserSettingsFile(TSystemData& record, const std::string& fileName) {
    std::string bytes;
    // A file that is absent or cannot be read leaves the record as it was. A file that is read,
    // even an empty one, sets every user key, with fallbacks for those it lacks.
    if (!platform::GameFileExists(fileName) || !platform::ReadGameFile(fileName, bytes)) return;
    LoadUserSettingsText(record, bytes);
}

// ---- start-up ------------------------------------------------------------------------------------

namespace {
TMemoryStreamPtr OpenGameData(const char* name) {
    TDataSource* source = CurrentDataSource();
    // Having no current data source gives null, which the callers treat like a file that is not
    // there.
    return source ? source->OpenData(name) : nullptr;
}
}  // namespace

bool LoadGameSettingsFile() {
    TMemoryStreamPtr s = OpenGameData(kGameSettingsFile);
    if (!s) return false;
    LoadGameSettings(SystemData(), *s);
    // Follows the load because it depends on a flag just read. That flag is true when its key is
    // absent, which turns AsciiNameMode off; when the file cannot be opened, the mode stays
    // unchanged.
    AsciiNameMode = !SystemData().OldFilePackMBCSMode;
    return true;
}

void LoadDefaultUserSettingsFile() {
    // Fills the defaults record only; the live record gets nothing from this file.
    if (TMemoryStreamPtr s = OpenGameData(kDefaultUserSettingsFile)) LoadUserSettings(DefaultSystemData(), *s);
}

void LoadLiveUserSettingsFile() { LoadUserSettingsFile(SystemData(), kUserSettingsFile); }

void LoadSettingTables() {
    // The two tables are independent: if one is absent, the other is still loaded into the live
    // record.
    if (TMemoryStreamPtr s = OpenGameData(kVoiceTableFile)) LoadVoiceTable(SystemData(), *s);
    if (TMemoryStreamPtr s = OpenGameData(kFontTableFile)) LoadFontTable(SystemData(), *s);
}

// ---- notification --------------------------------------------------------------------------------

void SetSettingsChangedHook(std::function<void()> hook) { ChangedHook() = std::move(hook); }

void NotifySettingsChanged() {
    // The test is needed because calling an empty std::function throws. The hook runs inside this
    // call, before control returns to the notifier.
    if (ChangedHook()) ChangedHook()();
}

}  // namespace zuv
