// Sound fixtures made by the tests themselves: Ogg Vorbis files encoded with libvorbisenc, WAVE
// files, and the signals they carry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::test {

// Encodes interleaved 16-bit samples (`channels` per frame) at `rate` with the given comments
// ("NAME=value"). Quality -0.1 … 1.
std::string EncodeOgg(const std::vector<int16_t>& samples, int rate, int channels,
                      const std::vector<std::string>& comments = {}, float quality = 0.4f);

// Signals, interleaved: a sine per channel of the given frequencies and amplitude.
std::vector<int16_t> Tone(int rate, int channels, double seconds, double frequency, double amplitude = 12000,
                          double rightFrequency = 0);
std::vector<int16_t> Silence(int rate, int channels, double seconds);
std::vector<int16_t> Concat(std::vector<int16_t> a, const std::vector<int16_t>& b);

// A RIFF WAVE file; `extraChunks` go between "fmt " and "data" as written.
std::string MakeWave(const std::vector<int16_t>& samples, int rate, int channels, int bits = 16, int format = 1,
                     const std::string& extraChunks = {});

}  // namespace zuv::test
