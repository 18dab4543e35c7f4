// Animation fixtures for the tests: small animations built in memory and written with the
// engine's own writer, a recording sound system, and a PNG picture to embed.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "animation/AnimationBmpLib.h"
#include "animation/AnimationBmpWriter.h"
#include "foundation/ErrorLogLib.h"
#include "graphics/uImageFile.h"

namespace zuv::test {

// Error lines stay in memory: the tests read them and write no log file.
inline const bool kLogInMemory = (SetErrorLogFileName(""), true);

inline TABMPKey Key(int32_t time, uint8_t kind = akImage) {
    TABMPKey k;
    k.time = time;
    k.kind = kind;
    return k;
}

inline TABMPLayer10 LayerOf(std::vector<TABMPKey> keys, uint8_t stacking = 0, std::string name = "L") {
    TABMPLayer10 l;
    l.name = std::move(name);
    l.stacking = stacking;
    l.keys = std::move(keys);
    return l;
}

inline TABMPFile FileOf(std::vector<std::vector<TABMPLayer10>> motions, std::vector<TABMPMediaRecord> images = {},
                        std::vector<TABMPMediaRecord> sounds = {}) {
    TABMPFile f;
    f.data = std::make_shared<TABMPData10>();
    f.data->name = "fixture";
    f.data->width = 64;
    f.data->height = 48;
    for (size_t i = 0; i < motions.size(); ++i) {
        TABMPMotion10 m;
        m.name = "M" + std::to_string(i);
        m.layers = std::move(motions[i]);
        f.data->motions.push_back(std::move(m));
    }
    f.images = std::move(images);
    f.sounds = std::move(sounds);
    return f;
}

// A w x h PNG whose pixel (x, y) is given by `pixel`.
template <class F>
std::string PngOf(int32_t w, int32_t h, F pixel) {
    std::vector<uint32_t> rows(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) rows[size_t(y) * size_t(w) + size_t(x)] = pixel(x, y);
    TMemoryStream s;
    EncodePng(s, rows.data(), w, h, size_t(w), true);
    return s.Bytes();
}

inline std::string OpaquePng(int32_t w, int32_t h) {
    return PngOf(w, h, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 8) << 8 | uint32_t(y); });
}

// Loads the file's bytes into a player under a name unique to the test, so that the motion-data
// cache never hands one test the data of another.
inline bool LoadInto(TAnimationBMP& player, const std::string& bytes, const std::string& name) {
    TMemoryStream s(bytes);
    return player.Load(s, name);
}

struct TFakeSound : IAnimationSound {
    struct TChannel {
        std::string name;
        int loads = 0;
        int32_t volume = -1;
        int plays = 0;
        bool loop = false;
        int stops = 0;
        int32_t category = -1;
    };
    std::map<int32_t, TChannel> channels;
    float level = 0;
    int32_t levelChannel = -1;

    bool IsBufferChannel(int32_t c) const override { return c >= 0 && c < 8; }
    void LoadFromMemory(int32_t c, const std::string& name, const std::string&, uint8_t, int32_t category) override {
        channels[c].category = category;
        if (channels[c].name != name) ++channels[c].loads;
        channels[c].name = name;
    }
    void SetVolume(int32_t c, int32_t v) override { channels[c].volume = v; }
    void Play(int32_t c, bool loop) override {
        ++channels[c].plays;
        channels[c].loop = loop;
    }
    void Stop(int32_t c) override { ++channels[c].stops; }
    float VoiceLevel(int32_t c) const override {
        const_cast<TFakeSound*>(this)->levelChannel = c;
        return level;
    }
};

}  // namespace zuv::test
