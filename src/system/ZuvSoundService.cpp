/*
 * Passes the interpreter's questions about sound, and the sound part of a saved game, straight to
 * the audio layer. Settings travel the other way: they are turned into a table of category volumes
 * and handed over whole.
 */
#include "system/ZuvSoundService.h"

#include <algorithm>

#include "script/ZuvScriptLib.h"
#include "system/SystemConfigLib.h"

namespace zuv {

int TZuvSoundService::StreamChannelState(int channel) const { return sound_.Streams().Status(channel); }

int32_t TZuvSoundService::StreamChannelPositionMs(int channel) const { return sound_.Streams().HeardPosition(channel); }

bool TZuvSoundService::VoicePlaying() const { return sound_.Streams().VoicePlaying(); }

bool TZuvSoundService::SaveState(TMemoryStream& stream) {
    sound_.SaveState(stream);
    return true;
}

bool TZuvSoundService::LoadState(TMemoryStream& stream) { return sound_.LoadState(stream); }

std::array<int, kCategoryCount> CategoryVolumes(const TSystemData& c) {
    std::array<int, kCategoryCount> v;
    v.fill(255);
    auto level = [](int32_t volume, int32_t multiplier, int32_t mute) {
        if (mute == 1) return 0;
        // The multiplier is in 256ths: volume 200 with multiplier 128 gives 25600 / 256 = 100. The
        // 64-bit product cannot overflow, and the result is held to 0 to 255.
        return std::clamp(static_cast<int>(int64_t(volume) * multiplier / 256), 0, 255);
    };
    v[0] = level(c.BGMVolume, c.MulBGMVolume, c.BGMMute);
    v[1] = level(c.VOICEVolume, c.MulVOICEVolume, c.VOICEMute);
    v[2] = level(c.SEVolume, c.MulSEVolume, c.SEMute);
    for (size_t n = 0; n < c.ExVolume.size(); ++n)
        v[3 + n] = c.ExMute[n] == 1 ? 0 : std::clamp(static_cast<int>(c.ExVolume[n]), 0, 255);
    return v;
}

void TZuvSoundService::ApplySettings(const TSystemData& settings) {
    sound_.Buffers().SetForceDirectSoundMode(settings.ForceDirectSoundMode != 0);
    sound_.SetCategoryVolumes(CategoryVolumes(settings));
}

void TZuvSoundService::ApplySettings() { ApplySettings(SystemData()); }

TSound* SoundOf(TZuvScript& script) { return script.Sound().SoundSystem(); }

}  // namespace zuv
