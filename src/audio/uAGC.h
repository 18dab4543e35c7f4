// Automatic gain control for voices: scales 16-bit samples so that their peaks settle near a
// target level. The gain is lowered sample by sample whenever the output reaches the target and
// raised once per window of samples that all stayed below it; a long quiet stretch draws it back
// toward 1. Left and right samples of a stereo buffer are one sequence. State carries from one
// buffer to the next; Restart starts afresh.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zuv {

class TAGC {
public:
    static constexpr int32_t kWindowLength = 12288;

    explicit TAGC(int sampleRate);

    // Stores the four values and sets the gain to the initial gain; count, peak and quiet run stay.
    // A target not above the floor (0 in particular) switches the control off.
    void Configure(int32_t target, int32_t floor, float rate, float initialGain);
    void Restart();
    // In place over `bytes` bytes of signed 16-bit samples (an odd last byte is left alone).
    void Process(int16_t* samples, size_t bytes);

    bool Active() const { return target_ > floor_; }
    float Gain() const { return gain_; }
    int32_t Target() const { return target_; }
    int32_t Floor() const { return floor_; }
    float Rate() const { return rate_; }
    float InitialGain() const { return initialGain_; }
    int32_t Count() const { return count_; }
    int32_t Peak() const { return peak_; }
    int32_t QuietRun() const { return quietRun_; }
    int SampleRate() const { return sampleRate_; }

private:
    int sampleRate_;
    float gain_ = 1.0f;
    int32_t windowLength_ = kWindowLength;
    int32_t count_ = 0;
    int32_t peak_ = 0;
    int32_t quietRun_ = 0;
    float initialGain_ = 1.0f;
    int32_t target_ = 30000;
    int32_t floor_ = 800;
    float rate_ = 0.05f;
};

}  // namespace zuv
