// Reads random bytes as every kind of settings text: game settings, user settings, the voice and
// font tables. The user settings saver then writes the record back over the same text, and what
// it wrote must read back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uKeyValueText.h"
#include "system/SystemConfigLib.h"

using namespace zuv;

namespace {

// Compares only the listed fields, so a setting missing here could be lost on saving without
// stopping the run. CodeKey, for one, is not compared.
bool SameUserSettings(const TSystemData& a, const TSystemData& b) {
    // The index runs over a's fonts but also reads b's, so both must hold equally many.
    for (size_t i = 0; i < a.Font.size(); ++i)
        if (a.Font[i].Name != b.Font[i].Name || a.Font[i].Style != b.Font[i].Style || a.Font[i].AA != b.Font[i].AA ||
            a.Font[i].StyleColor != b.Font[i].StyleColor)
            return false;
    return a.FullScreen == b.FullScreen && a.SurfaceMemory == b.SurfaceMemory && a.ColorMode == b.ColorMode &&
           a.FPSLimit == b.FPSLimit && a.StreamLength == b.StreamLength && a.Interlace == b.Interlace &&
           a.CacheSize == b.CacheSize && a.MovieDecoder == b.MovieDecoder && a.CRCCheck == b.CRCCheck &&
           a.TaskTrayMode == b.TaskTrayMode && a.ForceDirectSoundMode == b.ForceDirectSoundMode &&
           a.ScriptFrameSkip == b.ScriptFrameSkip && a.Force43AspectMode == b.Force43AspectMode &&
           a.BGMVolume == b.BGMVolume && a.VOICEVolume == b.VOICEVolume && a.SEVolume == b.SEVolume &&
           a.BGMMute == b.BGMMute && a.VOICEMute == b.VOICEMute && a.SEMute == b.SEMute && a.ExVolume == b.ExVolume &&
           a.ExMute == b.ExMute && a.MessageSpeed == b.MessageSpeed && a.MessageAlpha == b.MessageAlpha &&
           a.AutoPlayWaitTime == b.AutoPlayWaitTime && a.AutoPlayClickTime == b.AutoPlayClickTime &&
           a.ActorVolume == b.ActorVolume && a.ActorMute == b.ActorMute;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static's initialiser runs once per process, on the first input. The fixed list, A and B,
    // stands in for whatever fonts the machine has, so runs can be repeated elsewhere.
    static const bool once = [] {
        SetErrorLogFileName("");
        SetInstalledFontLister([](TInstalledFonts) { return std::vector<std::string>{"A", "B"}; });
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);

    TSystemData record;
    // Reading moves a stream's position, so each loader gets its own stream and starts at the
    // first byte.
    TMemoryStream game(text), user(text), voices(text), fonts(text);
    LoadGameSettings(record, game);
    LoadUserSettings(record, user);
    LoadVoiceTable(record, voices);
    LoadFontTable(record, fonts);
    // The key must fit in 24 bits: 0x00FFFFFF passes, while 0x01000000 shifts down to 1 and
    // aborts.
    if ((record.CodeKey >> 24) != 0) std::abort();
    if (record.FPSLimit < kMinFPSLimit || record.FPSLimit > kMaxFPSLimit) std::abort();
    (void)FindActor(record, text.substr(0, 16));

    const std::string saved = BuildUserSettingsText(record, text);
    // A new record that sees only the saved text: a setting the saver dropped keeps its default
    // here and fails the comparison, unless the two happen to be equal.
    TSystemData back;
    LoadUserSettingsText(back, saved);
    if (!SameUserSettings(record, back)) std::abort();
    return 0;
}
