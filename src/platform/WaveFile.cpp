/*
 * Builds a complete WAVE file in memory: a 44-byte header written field by field, lowest byte
 * first, then the samples, with the data size computed up front because the header states it.
 */
#include "platform/WaveFile.h"

namespace zuv::platform {
namespace {

void Put(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string MakeWaveFile(const int16_t* samples, size_t frames, int channels, int rate) {
    const uint32_t data = static_cast<uint32_t>(frames * size_t(channels) * 2);
    std::string out;
    out.reserve(44 + data);
    out += "RIFF";
    // This size leaves out the 8 bytes before it ends: 10 stereo frames give 36 + 40 = 76.
    Put(out, 36 + data, 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, uint32_t(channels), 2);
    Put(out, uint32_t(rate), 4);
    Put(out, uint32_t(rate * channels * 2), 4);
    Put(out, uint32_t(channels * 2), 2);
    Put(out, 16, 2);
    out += "data";
    Put(out, data, 4);
    for (size_t i = 0; i < frames * size_t(channels); ++i) Put(out, static_cast<uint16_t>(samples[i]), 2);
    return out;
}

}  // namespace zuv::platform
