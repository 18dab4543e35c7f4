/*
 * Joins the buffer channels and the stream channels into one sound system and passes calls on to
 * one or both of them. Each manager keeps its own copy of the category volumes, so
 * SetCategoryVolume writes both, while ApplyCategoryVolumes pushes them to the streams alone. A
 * saved game holds the buffer records first, and LoadState has to read in that same order.
 */
#include "audio/uSoundLib.h"

#include <algorithm>

#include "foundation/uDataLookup.h"

namespace zuv {

size_t StreamRingBytes(int32_t streamLength) {
    const int32_t bytes = std::clamp(streamLength, kMinStreamLength, kMaxStreamLength);
    // Both limits are multiples of 16, so rounding down after the clamp cannot leave the range:
    // 20001 becomes 1250 * 16 = 20000.
    return static_cast<size_t>(bytes) / 16 * 16;
}

TSoundFiles TSoundFiles::DataLookup() {
    return {[](const std::string& name) { return ResolveDataName(name); },
            [](const std::string& name) { return OpenData(name); }};
}

TSound::TSound(platform::IAudioDevice& device, int32_t streamLength, TSoundFiles files)
    : buffers_(device, files), streams_(device, StreamRingBytes(streamLength), files) {}

TSound::~TSound() { SetOutputEnabled(false); }

void TSound::SetOutputEnabled(bool enabled) {
    streams_.Player().SetOutputEnabled(enabled);
    if (!enabled) buffers_.StopAll();
}

bool TSound::OutputEnabled() const { return streams_.Player().OutputEnabled(); }

void TSound::StopAll() {
    for (int ch = 0; ch < kBufferChannelCount; ++ch) buffers_.Reset(ch);
    for (int ch = 0; ch < kStreamChannelCount; ++ch) streams_.Reset(ch);
}

void TSound::SetCategoryVolume(int category, int volume) {
    streams_.SetCategoryVolume(category, volume);
    buffers_.SetCategoryVolume(category, volume);
}

bool TSound::SetCategoryVolumes(const std::array<int, kCategoryCount>& volumes) {
    bool changed = false;
    for (int c = 0; c < kCategoryCount; ++c) {
        const int v = std::clamp(volumes[size_t(c)], 0, 255);
        // Compares the clamped value, so 300 against a stored 255 is no change.
        if (streams_.CategoryVolume(c) != v || buffers_.CategoryVolume(c) != v) changed = true;
        SetCategoryVolume(c, v);
    }
    if (changed) ApplyCategoryVolumes();
    return changed;
}

void TSound::ApplyCategoryVolumes() { streams_.ApplyCategoryVolumes(); }

void TSound::SaveState(TMemoryStream& s) {
    buffers_.SaveState(s);
    streams_.SaveState(s);
}

bool TSound::LoadState(TMemoryStream& s) {
    TStreamReader r(s, "sound channel records");
    // Asks for all 15 * 274 + 16 * 1313 = 25118 bytes before either manager starts to replace its
    // channels.
    r.Need(kBufferChannelCount * kBufferRecordSize + kStreamChannelCount * kStreamRecordSize);
    buffers_.LoadState(s);
    streams_.LoadState(s);
    return true;
}

}  // namespace zuv
