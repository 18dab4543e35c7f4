// What an animation needs of the sound system: the buffer channels that key sounds play on, and
// the voice level of a stream channel that lip movement follows. The sound system implements it;
// tests use a recording fake.
#pragma once
#include <cstdint>
#include <string>

namespace zuv {

class IAnimationSound {
public:
    virtual ~IAnimationSound() = default;
    // True when the number names a buffer channel of the sound system.
    virtual bool IsBufferChannel(int32_t channel) const = 0;
    // Loads the sound file `bytes` (kind 0 ".wav", 1 ".ogg") into the buffer channel under `name`,
    // in the volume category; a channel that already holds that name keeps it without loading
    // again.
    virtual void LoadFromMemory(int32_t channel, const std::string& name, const std::string& bytes, uint8_t kind,
                                int32_t category) = 0;
    // Volume 0-255 of the channel.
    virtual void SetVolume(int32_t channel, int32_t volume) = 0;
    // Plays the channel's sound from its start.
    virtual void Play(int32_t channel, bool loop) = 0;
    virtual void Stop(int32_t channel) = 0;
    // The voice level (the second level measure of the channel, 0-1) of a stream channel; 0 for a
    // channel that does not exist or plays nothing.
    virtual float VoiceLevel(int32_t streamChannel) const = 0;
};

}  // namespace zuv
