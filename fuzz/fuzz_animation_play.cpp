// A loaded animation played for random times: the last bytes of the input choose the elapsed
// times, jumps, motions, layer clocks and waits, and every step also draws and hit-tests. Key
// indexes, groups, nested animations and actions from a damaged file must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "animation/AnimationBmpLib.h"
#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888CellDrawLib.h"

namespace {

struct TQuietSound : zuv::IAnimationSound {
    bool IsBufferChannel(int32_t c) const override { return c >= 0 && c < 16; }
    void LoadFromMemory(int32_t, const std::string&, const std::string&, uint8_t, int32_t) override {}
    void SetVolume(int32_t, int32_t) override {}
    void Play(int32_t, bool) override {}
    void Stop(int32_t) override {}
    float VoiceLevel(int32_t c) const override { return float(c & 7) / 7.0f; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetErrorLogFileName("");
    zuv::SetMaxPicturePixels(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    zuv::ResetErrorLog();
    const size_t control = 16;
    zuv::TMemoryStream s(data, size - control);
    zuv::TAnimationBMP player;
    TQuietSound sound;
    player.SetSoundSystem(&sound);
    if (!player.Load(s, "play.b")) {
        zuv::AnimationDataCache().Clear();
        return 0;
    }
    static zuv::TARGB8888CellDraw renderer;
    if (renderer.Width() == 0) renderer.SetScreenSize(320, 240);
    const uint8_t* c = data + size - control;
    zuv::TAnimTransform t;
    t.rotation = float(c[0]) / 37.0f;
    t.scaleX = float(int8_t(c[1])) / 16.0f;
    t.scaleY = float(c[2]) / 32.0f;
    player.SetSpeed(float(int8_t(c[3])) / 8.0f);
    player.SetLevelChannel(c[4]);
    player.SetShowHitAreas(c[5] & 1);
    for (size_t i = 6; i < control; ++i) {
        const uint8_t b = c[i];
        switch (b & 3) {
            case 0: player.Step(float(b) * 37.0f, false, t); break;
            case 1: player.Step(float(b) * 11.0f, true, t); break;
            case 2: player.SetMotion(b >> 2); break;
            default:
                player.SetLayerTime(b >> 4, float(b) * 13.0f);
                player.SetLayerWait(b >> 5, float(b));
                break;
        }
        player.Draw(renderer, ~0u, t, 0xFFFFFF - b, b, 255 - b, (b & 4) ? 3 : -1, float(b));
        player.HitTest(float(b), float(b) / 2);
        renderer.Render(0, false, 100000);
    }
    player.Clear();
    zuv::AnimationDataCache().Clear();
    return 0;
}
