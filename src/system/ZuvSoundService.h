// The sound system as the script threads see it: the interpreter's IZuvSound (channel states,
// heard positions, voices) and the sound part of a saved game, over the audio layer's TSound.
// It also turns the settings into the category volume table. The engine's assembly owns one per
// game, hands it to both threads, and calls ApplySettings at start and whenever the settings
// change.
#pragma once
#include <array>

#include "audio/uSoundLib.h"
#include "script/ZuvScriptServices.h"
#include "system/ZuvSaveParts.h"

namespace zuv {

class TZuvScript;
class TSystemData;

class TZuvSoundService final : public IZuvSound, public IZuvSavedState {
public:
    explicit TZuvSoundService(TSound& sound) : sound_(sound) {}

    int StreamChannelCount() const override { return kStreamChannelCount; }
    int BufferChannelCount() const override { return kBufferChannelCount; }
    int StreamChannelState(int channel) const override;
    // The heard position: what a wait on a sound position or a follower of the sound compares.
    int32_t StreamChannelPositionMs(int channel) const override;
    bool VoicePlaying() const override;

    bool SaveState(TMemoryStream& stream) override;
    bool LoadState(TMemoryStream& stream) override;

    // Category volumes from the live settings; every channel re-reads its category when any
    // volume changed. Also passes ForceDirectSoundMode to the buffer channels.
    void ApplySettings();
    void ApplySettings(const TSystemData& settings);

    TSound& Sound() { return sound_; }
    TSound* SoundSystem() override { return &sound_; }

private:
    TSound& sound_;
};

// The 256 category volumes the settings give: BGM, VOICE and SE from their volume times their
// multiplier, the thirteen extra categories from ExVolume, each 0 when muted; 255 beyond.
std::array<int, kCategoryCount> CategoryVolumes(const TSystemData& settings);

// The sound system of a thread; null while the thread runs with the inert stand-in.
TSound* SoundOf(TZuvScript& script);

}  // namespace zuv
