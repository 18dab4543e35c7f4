// The stream mixer: sixteen Ogg streams mixed in software into the device's streaming ring.
// Each time the device has played a ring half, every stream fills its own next half (with the
// latency read from the device's play cursor) and the playing ones are summed and saturated into
// the half to be refilled. Swapping or replacing streams waits for a mix in progress (a mutex,
// held by the mix on the notification thread and by slot changes on the main thread).
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/OggDataLib.h"
#include "platform/AudioDevice.h"

namespace zuv {

class TOggPlayer {
public:
    static constexpr int kStreamCount = 16;

    // ringBytes: the size of the device ring and of each stream's own ring (a multiple of 16).
    TOggPlayer(platform::IAudioDevice& device, size_t ringBytes);
    ~TOggPlayer();
    TOggPlayer(const TOggPlayer&) = delete;
    TOggPlayer& operator=(const TOggPlayer&) = delete;

    TOggData& Stream(int i) const { return *streams_[size_t(i)]; }
    void Swap(int a, int b);

    // Starts the ring looping on the device's last channel, or stops and detaches it.
    void SetOutputEnabled(bool enabled);
    bool OutputEnabled() const { return enabled_.load(); }
    size_t RingBytes() const { return ringBytes_; }
    // The mixer volume 0-255 (always 255 in the engine).
    int MixerVolume() const { return 255; }

    // The refill of one ring half (the device's callback).
    void Refill(size_t offset, uint8_t* dst, size_t length);

private:
    platform::IAudioDevice& device_;
    size_t ringBytes_;
    std::atomic<bool> enabled_{false};
    std::mutex mixLock_;
    std::array<std::unique_ptr<TOggData>, kStreamCount> streams_;
    std::vector<int32_t> accumulator_;
};

}  // namespace zuv
