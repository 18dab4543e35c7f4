// Screen transitions: a full-screen rule fade at 1920 × 1080 composed per frame (the scene
// rendered, then the capture wiped over it into the output image), beside a plain memcpy of the
// same picture; and the thumbnail of an 800 × 600 and a 1920 × 1080 screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/uDataSource.h"
#include "foundation/uMemoryDataSource.h"
#include "graphics/ZuvGraphicLib.h"
#include "graphics/uImageFile.h"

using namespace zuv;

namespace {

// A graphic whose scene is a patterned picture, captured, and a rule fade running over it.
struct TScene {
    TMemoryDataSource data;
    TARGB8888 picture;
    TZuvGraphic g;
    TScene(int w, int h) : g(w, h) {
        picture.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture.Row(y)[x] = 0xFF000000u | uint32_t((x * 7) ^ (y * 3)) << 4;
        TPixelBuffer rule;
        rule.Allocate(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rule.Row(y)[x] = 0xFF000000u | uint32_t((x + y) & 255);
        TMemoryStream bmp;
        EncodeBmp(bmp, rule.Data(), w, h, size_t(w));
        data.add("rule.bmp", bmp.Bytes());
        SetDataSource(&data);
        g.SetRedrawHook([this, w, h](int32_t limit) {
            g.Renderer().QueueRect(&picture, TImageRect{0, 0, float(w), float(h), 0, 0}, TDrawStyle{bmCopy}, 100);
            g.ComposeFrame(false, limit);
        });
        g.CaptureScreen(65535);
    }
    ~TScene() { SetDataSource(nullptr); }
};

void BM_RuleFadeFrame1080p(benchmark::State& state) {
    TScene s(1920, 1080);
    s.g.StartRuleFade(true, 1 << 30, 65535, 3, "rule.bmp");
    int frame = 0;
    for (auto _ : state) {
        s.g.UpdateTransition(1 << 22);  // a different progress each frame
        if (state.range(0)) s.picture.Touch();  // a changed scene: every band is redrawn
        s.g.Renderer().QueueRect(&s.picture, TImageRect{0, 0, 1920, 1080, 0, 0}, TDrawStyle{bmCopy}, 100);
        s.g.ComposeFrame(false, 65535);
        benchmark::DoNotOptimize(s.g.Output().Pixels());
        if (++frame % 200 == 0) s.g.StartRuleFade(true, 1 << 30, 65535, 3, "rule.bmp");
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
// Argument 1: the scene changes every frame; 0: only the fade moves.
BENCHMARK(BM_RuleFadeFrame1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame1080p(benchmark::State& state) {
    std::vector<uint32_t> a(1920 * 1080, 0x12345678), b(1920 * 1080);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_MemcpyFrame1080p)->Unit(benchmark::kMillisecond);

void BM_Thumbnail(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    TScene s(w, h);
    s.g.EndTransition();
    TARGB8888 thumb;
    for (auto _ : state) {
        s.g.MakeThumbnail(128, 96, thumb);
        benchmark::DoNotOptimize(thumb.Pixels());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_Thumbnail)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
