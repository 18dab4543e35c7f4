// Writing RIFF WAVE bytes: the format of the manual-clock device's recordings and of the headless
// mode's sound output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zuv::platform {

// A PCM WAVE file of `frames` frames of 16-bit samples, `channels` per frame.
std::string MakeWaveFile(const int16_t* samples, size_t frames, int channels, int rate);

}  // namespace zuv::platform
