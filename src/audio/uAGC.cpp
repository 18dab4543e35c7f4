#include "audio/uAGC.h"

#include <cmath>
#include <cstdlib>

namespace zuv {
namespace {

// trunc(x) held inside the int32 range; the gain is never NaN (it is kept finite and at or above 0).
int64_t TruncSaturated(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int64_t>(x);
}

int16_t Saturate16(int64_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

}  // namespace

TAGC::TAGC(int sampleRate) : sampleRate_(sampleRate) { Restart(); }

void TAGC::Configure(int32_t target, int32_t floor, float rate, float initialGain) {
    target_ = target;
    floor_ = floor;
    rate_ = rate;
    initialGain_ = initialGain;
    gain_ = initialGain;
    windowLength_ = kWindowLength;
}

void TAGC::Restart() {
    gain_ = initialGain_;
    windowLength_ = kWindowLength;
    count_ = 0;
    peak_ = 0;
    quietRun_ = 0;
}

void TAGC::Process(int16_t* samples, size_t bytes) {
    if (!Active()) return;
    const size_t n = bytes / 2;
    for (size_t i = 0; i < n; ++i) {
        const int32_t s = samples[i];
        const int64_t v = TruncSaturated(static_cast<float>(s) * gain_);
        const int64_t magnitude = v < 0 ? -v : v;
        if (std::abs(s) < floor_) {
            if (quietRun_ < INT32_MAX) ++quietRun_;
        } else {
            quietRun_ = 0;
        }
        if (magnitude < target_) {
            if (magnitude > peak_) peak_ = static_cast<int32_t>(magnitude);
            if (count_ < INT32_MAX) ++count_;
            if (count_ > windowLength_) {
                if (quietRun_ > windowLength_) {
                    // Count and peak stay: through a long quiet stretch this repeats every sample.
                    gain_ += 10.0f * rate_ * (1.0f - gain_);
                } else {
                    if (peak_ > 0) gain_ += static_cast<float>(target_) / static_cast<float>(peak_) * rate_;
                    peak_ = 0;
                    count_ = 0;
                }
            }
            samples[i] = Saturate16(v);
        } else {
            samples[i] = static_cast<int16_t>(v > 32760 ? 32760 : v < -32760 ? -32760 : v);
            gain_ -= rate_ * static_cast<float>(magnitude) / static_cast<float>(target_);
            peak_ = 0;
            count_ = 0;
        }
        // A large rate against a small target would drive the gain below zero and from there
        // away to minus infinity; a gain of 0 mutes instead, and the quiet-run rule recovers it.
        if (!(gain_ >= 0.0f)) gain_ = 0.0f;
    }
}

}  // namespace zuv
