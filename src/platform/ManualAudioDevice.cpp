/*
 * Drives the mixer by hand: Advance mixes chunk by chunk, ends a chunk where a stream half ends
 * and refills that half before mixing on. The clock is computed from the frames mixed, so time
 * stands still between calls.
 */
#include "platform/ManualAudioDevice.h"

#include <algorithm>

#include "platform/GameFiles.h"
#include "platform/WaveFile.h"

namespace zuv::platform {

bool TManualAudioDevice::Open(std::string&) {
    open_ = true;
    return true;
}

void TManualAudioDevice::Close() {
    StopStream();
    for (int ch = 0; ch < ChannelCount(); ++ch) AttachBuffer(ch, nullptr);
    open_ = false;
}

int64_t TManualAudioDevice::ClockMs() const {
    return static_cast<int64_t>(framesPlayed_) * 1000 / kAudioRate;
}

void TManualAudioDevice::AdvanceMs(int64_t ms) {
    if (ms <= 0) return;
    // ClockMs rounds down, so the target is rounded up: from 0, 1 ms needs (44100 + 999) / 1000 =
    // 45 frames, as 44 would still read 0 ms.
    const int64_t before = static_cast<int64_t>(framesPlayed_) * 1000 / kAudioRate;
    // Frames that bring the clock exactly to before + ms.
    const int64_t target = ((before + ms) * kAudioRate + 999) / 1000;
    if (target > int64_t(framesPlayed_)) Advance(size_t(target) - framesPlayed_);
}

void TManualAudioDevice::Advance(size_t frames) {
    if (scratch_.size() < 8192) scratch_.resize(8192);
    while (frames > 0) {
        Lock();
        size_t n = std::min(frames, scratch_.size() / 2);
        if (const size_t toBoundary = FramesToStreamBoundaryLocked(); toBoundary > 0) n = std::min(n, toBoundary);
        unsigned last = 0;
        const unsigned halves = MixLocked(scratch_.data(), n, &last);
        Unlock();
        framesPlayed_ += n;
        if (recording_) recorded_.insert(recorded_.end(), scratch_.begin(), scratch_.begin() + ptrdiff_t(2 * n));
        frames -= n;
        // The refill comes after Unlock because std::mutex is not recursive: a refill that took
        // the lock would hang here.
        if (halves & 1) RefillHalf(1);
        if (halves & 2) RefillHalf(2);
    }
}

void TManualAudioDevice::SetRecording(bool on) { recording_ = on; }

bool TManualAudioDevice::SaveRecording(const std::filesystem::path& file, std::string* error) const {
    return WriteFileAtomic(file, MakeWaveFile(recorded_.data(), recorded_.size() / 2, 2, kAudioRate), error);
}

}  // namespace zuv::platform
