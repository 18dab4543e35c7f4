// The manual-clock sound device for tests and headless runs. Nothing plays by itself: the caller
// advances the device by a number of frames, the mix runs on the caller's thread, and each ring
// half is refilled synchronously the moment it has been played, so a run is the same every time.
// It can record what was mixed, to memory and from there to a WAV file.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioMixer.h"

namespace zuv::platform {

class TManualAudioDevice final : public TMixingAudioDevice {
public:
    TManualAudioDevice() = default;

    bool Open(std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    int64_t ClockMs() const override;

    // Mixes `frames` frames (refilling ring halves on the way) and advances the clock.
    void Advance(size_t frames);
    void AdvanceMs(int64_t ms);
    size_t FramesPlayed() const { return framesPlayed_; }

    void SetRecording(bool on);
    // Interleaved stereo samples mixed while recording.
    const std::vector<int16_t>& Recorded() const { return recorded_; }
    void ClearRecording() { recorded_.clear(); }
    // The recording as a 44100 Hz 16-bit stereo WAV file; false with a reason on failure.
    bool SaveRecording(const std::filesystem::path& file, std::string* error = nullptr) const;

protected:
    void Lock() const override { mutex_.lock(); }
    void Unlock() const override { mutex_.unlock(); }

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    bool recording_ = false;
    size_t framesPlayed_ = 0;
    std::vector<int16_t> scratch_;
    std::vector<int16_t> recorded_;
};

}  // namespace zuv::platform
