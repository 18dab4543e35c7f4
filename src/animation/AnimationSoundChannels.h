// Key sounds and lip movement on the engine's sound system: an animation's sound files are
// decoded through the wave-data cache into PCM and loaded into a buffer channel of TSound; the
// voice level is that of a stream channel.
#pragma once
#include "animation/AnimationSound.h"

namespace zuv {

class TSound;

class TAnimationSoundChannels final : public IAnimationSound {
public:
    explicit TAnimationSoundChannels(TSound& sound) : sound_(sound) {}

    bool IsBufferChannel(int32_t channel) const override;
    void LoadFromMemory(int32_t channel, const std::string& name, const std::string& bytes, uint8_t kind,
                        int32_t category) override;
    void SetVolume(int32_t channel, int32_t volume) override;
    void Play(int32_t channel, bool loop) override;
    void Stop(int32_t channel) override;
    float VoiceLevel(int32_t streamChannel) const override;

private:
    TSound& sound_;
};

// The sound system of players whose owner gave them none. The assembly installs the engine's
// while its sound is open; null (the initial value) plays nothing.
void SetDefaultAnimationSound(IAnimationSound* sound);
IAnimationSound* DefaultAnimationSound();

}  // namespace zuv
