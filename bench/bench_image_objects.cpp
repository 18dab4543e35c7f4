// 200 image objects moving and fading with easing, as a busy scene has them: per frame every
// object is updated (moves, fades, its animation's step) and queues its drawing; then the band
// renderer composes the 800x600 frame. Reported separately: the update plus queueing cost of a
// frame, and the whole frame with composition. The pictures are 96x64 with alpha, drawn through the
// engine's animation player, each object on its own ease (curve types 1-5) so that the curves'
// costs mix as in a game.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/uDataLookup.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/ARGB8888Lib.h"
#include "scene/ImageAnimation.h"
#include "scene/ImageLib.h"

using namespace zuv;

namespace {

constexpr int kObjects = 200;
constexpr int kW = 800, kH = 600;
constexpr int32_t kFrameMs = 16;

std::string PictureBytes() {
    TARGB8888 picture;
    picture.SetSize(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            picture.Row(y)[x] = uint32_t(128 + (x + y) % 128) << 24 | uint32_t(x * 2) << 16 | uint32_t(y * 4) << 8 | 0x40;
    TMemoryStream out;
    picture.SaveBmp(&out);
    return out.Bytes();
}

struct TScene {
    TARGB8888CellDraw renderer;
    std::vector<std::unique_ptr<TImageLib>> objects;
    int32_t frame = 0;

    TScene() {
        InstallImageAnimationPlayer();
        const std::string bytes = PictureBytes();
        SetDataHooks([](const std::string& n) { return n == "$$$bench.bmp"; },
                     [bytes](const std::string&) { return std::make_unique<TMemoryStream>(bytes); });
        renderer.SetScreenSize(kW, kH);
        for (int i = 0; i < kObjects; ++i) {
            auto o = std::make_unique<TImageLib>();
            std::array<std::string, TImageLib::kFileCount> names;
            names[0] = "$$$bench.bmp";
            o->Load(names, false);
            o->Show();
            o->curveType = uint8_t(1 + i % 5);
            o->curveParameter = 50 + i % 100;
            objects.push_back(std::move(o));
        }
        SetDataHooks(nullptr, nullptr);
    }

    // New targets now and then, so moves and fades are always under way.
    void Retarget() {
        for (int i = 0; i < kObjects; ++i) {
            TImageLib& o = *objects[size_t(i)];
            if ((frame + i) % 60 != 0) continue;
            const int32_t x = (i * 37 + frame * 3) % (kW - 96), y = (i * 53 + frame * 5) % (kH - 64);
            o.MoveTo(x, y, i % 50, 80 + i % 40, 80 + i % 40, 0, 1000);
            o.FadeTo(64 + (i * 13 + frame) % 192, 700);
        }
    }

    void UpdateAndQueue() {
        Retarget();
        for (auto& o : objects) o->Update(kFrameMs);
        for (auto& o : objects) o->Render(renderer, 255, 0, 1, 1, 0, 0);
        ++frame;
    }
};

void BM_UpdateAndQueue200(benchmark::State& state) {
    TScene scene;
    for (auto _ : state) {
        scene.UpdateAndQueue();
        state.PauseTiming();
        scene.renderer.Render(0, false, 100000);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_UpdateAndQueue200)->Unit(benchmark::kMicrosecond);

void BM_ComposedFrame200(benchmark::State& state) {
    TScene scene;
    for (auto _ : state) {
        scene.UpdateAndQueue();
        scene.renderer.Render(0, false, 100000);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ComposedFrame200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
