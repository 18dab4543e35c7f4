/*
 * Sums the streams' 16-bit halves into a 32-bit accumulator and clamps the total into the device's
 * buffer, from the callback handed to StartStream. The mix lock covers filling, reading and
 * summing together, so Swap can exchange two streams only between mixes. Refill writes silence
 * while the output flag is off.
 */
#include "audio/OggPlayerLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuv {

TOggPlayer::TOggPlayer(platform::IAudioDevice& device, size_t ringBytes)
    : device_(device), ringBytes_(std::max<size_t>(16, ringBytes / 16 * 16)), accumulator_(ringBytes_ / 4, 0) {
    for (auto& s : streams_) {
        s = std::make_unique<TOggData>(ringBytes_);
        s->SetClock([&device] { return device.ClockMs(); });
    }
}

TOggPlayer::~TOggPlayer() { SetOutputEnabled(false); }

void TOggPlayer::Swap(int a, int b) {
    if (a < 0 || b < 0 || a >= kStreamCount || b >= kStreamCount || a == b) return;
    std::lock_guard<std::mutex> g(mixLock_);
    std::swap(streams_[size_t(a)], streams_[size_t(b)]);
}

void TOggPlayer::SetOutputEnabled(bool enabled) {
    if (enabled == enabled_) {
        if (enabled && !device_.StreamPlaying())
            device_.StartStream(device_.ChannelCount() - 1, ringBytes_, [this](size_t o, uint8_t* d, size_t n) { Refill(o, d, n); });
        return;
    }
    // Set before the device starts, so that a refill arriving during StartStream already mixes
    // instead of writing silence.
    enabled_ = enabled;
    if (enabled)
        device_.StartStream(device_.ChannelCount() - 1, ringBytes_, [this](size_t o, uint8_t* d, size_t n) { Refill(o, d, n); });
    else
        device_.StopStream();
}

void TOggPlayer::Refill(size_t, uint8_t* dst, size_t length) {
    const size_t half = ringBytes_ / 2;
    if (!enabled_ || length != half) {
        std::memset(dst, 0, length);
        return;
    }
    const size_t cursor = device_.PlayCursor(device_.ChannelCount() - 1);
    // Milliseconds already played of the current half: a cursor 17640 bytes into it gives 100.
    const auto latency = static_cast<int32_t>(std::lround(double(cursor % half) * 1000.0 / kOggBytesPerSecond));
    std::lock_guard<std::mutex> g(mixLock_);
    const size_t samples = half / 2;
    std::fill(accumulator_.begin(), accumulator_.begin() + ptrdiff_t(samples), 0);
    for (auto& s : streams_) {
        if (s->FillNext(latency) == 0) continue;
        const int16_t* src = s->CurrentHalf();
        for (size_t i = 0; i < samples; ++i) accumulator_[i] += src[i];
    }
    auto* out = reinterpret_cast<int16_t*>(dst);
    const int volume = MixerVolume();
    // Sixteen full-scale samples times 255 stay near 134 million, so the product fits 32 bits
    // before the clamp.
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp(accumulator_[i] * volume / 255, -32767, 32767));
}

}  // namespace zuv
