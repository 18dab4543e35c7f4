// The mixer both sound devices share: channel states, the streaming ring and the mix itself.
// Mixing sums every playing channel's samples, each scaled by its volume and pan, in 32-bit
// integers and saturates the sum to 16 bits. Subclasses decide how the state is guarded
// (Lock/Unlock) and who drives the mix.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/AudioDevice.h"

namespace zuv::platform {

class TMixingAudioDevice : public IAudioDevice {
public:
    TMixingAudioDevice();

    void AttachBuffer(int channel, TSoundPcm pcm) override;
    bool HasBuffer(int channel) const override;
    void Play(int channel, size_t startByte, bool loop) override;
    void Stop(int channel) override;
    void SetVolume(int channel, int32_t hundredthsDb) override;
    void SetPan(int channel, int32_t pan) override;
    TAudioChannelStatus Status(int channel) const override;
    size_t PlayCursor(int channel) const override;
    bool StartStream(int channel, size_t bytes, TStreamRefill refill) override;
    void StopStream() override;
    bool StreamPlaying() const override;
    int StreamChannel() const override;

protected:
    // Guards the channel states against the mix.
    virtual void Lock() const = 0;
    virtual void Unlock() const = 0;
    // Waits until no refill runs (the refill callback is about to be replaced).
    virtual void WaitForRefills() {}

    // Mixes `frames` frames into `out` (interleaved stereo). Called with the lock held; never
    // allocates. Returns the ring halves that were played to their end, as bits (1: the half at
    // 0, 2: the half at bytes / 2), and sets *lastHalf to the bit of the later one.
    unsigned MixLocked(int16_t* out, size_t frames, unsigned* lastHalf = nullptr);
    // Frames until the ring cursor reaches the next half boundary (0 without a playing ring).
    size_t FramesToStreamBoundaryLocked() const;
    // Runs the refill of a ring half into the staging block and copies it into the ring under the
    // lock. Called without the lock, on the thread that refills.
    void RefillHalf(unsigned halfBit);

private:
    struct TChannel {
        TSoundPcm pcm;
        const int16_t* data = nullptr;
        size_t frames = 0;
        size_t cursor = 0;  // frames
        bool playing = false;
        bool looping = false;
        int32_t volume = 0;
        int32_t pan = 0;
        int32_t gainLeft = 65536, gainRight = 65536;
    };
    static void UpdateGains(TChannel& c);
    bool Valid(int channel) const { return channel >= 0 && channel < kAudioChannelCount; }

    std::array<TChannel, kAudioChannelCount> channels_;
    std::vector<int16_t> ring_;
    std::vector<uint8_t> staging_;
    TStreamRefill refill_;
    int streamChannel_ = -1;
    std::vector<int32_t> accumulator_;
};

}  // namespace zuv::platform
