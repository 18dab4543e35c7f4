/*
 * Puts an animation's key sounds into TSound's buffer channels and reads the level of a stream
 * channel for lip movement. Loading decodes the file bytes to PCM and hands that to the channel,
 * while volume, play and stop go straight to the buffers. The default sound is a separate global
 * pointer that the class itself does not use.
 */
#include "animation/AnimationSoundChannels.h"

#include "animation/AnimationBmpData.h"
#include "audio/uSoundLib.h"
#include "audio/uWaveDataManager.h"

namespace zuv {
namespace {
// Not owned: nothing here deletes it, so whoever installs a sound must set null before destroying
// it.
IAnimationSound* gDefaultSound = nullptr;
bool BufferChannel(int32_t c) { return c >= 0 && c < kBufferChannelCount; }
}  // namespace

void SetDefaultAnimationSound(IAnimationSound* sound) { gDefaultSound = sound; }
IAnimationSound* DefaultAnimationSound() { return gDefaultSound; }

bool TAnimationSoundChannels::IsBufferChannel(int32_t channel) const { return BufferChannel(channel); }

void TAnimationSoundChannels::LoadFromMemory(int32_t channel, const std::string& name, const std::string& bytes,
                                             uint8_t kind, int32_t category) {
    TDSound& buffers = sound_.Buffers();
    // The range test must come first, since Record is indexed by the channel. Only names are
    // compared, so new bytes under the name already held are ignored.
    if (!BufferChannel(channel) || buffers.Record(channel).name == name) return;
    const std::string_view ext = SoundKindExtension(kind);
    if (ext.empty()) return;
    TMemoryStream source(bytes);
    TWaveDataManager::TObjectPtr pcm = WaveDataManager().Get(source, int32_t(bytes.size()), name + std::string(ext));
    if (!pcm) return;  // a sound that cannot be decoded stays silent, as any damaged sound does
    buffers.LoadFromMemory(channel, *pcm, category, name, false);
    WaveDataManager().Release(pcm);
}

void TAnimationSoundChannels::SetVolume(int32_t channel, int32_t volume) { sound_.Buffers().SetVolume(channel, volume); }

void TAnimationSoundChannels::Play(int32_t channel, bool loop) { sound_.Buffers().Play(channel, loop, 0); }

void TAnimationSoundChannels::Stop(int32_t channel) { sound_.Buffers().Stop(channel); }

float TAnimationSoundChannels::VoiceLevel(int32_t streamChannel) const {
    if (streamChannel < 0 || streamChannel >= kStreamChannelCount) return 0;
    return float(sound_.Streams().Level(streamChannel, 2));
}

}  // namespace zuv
