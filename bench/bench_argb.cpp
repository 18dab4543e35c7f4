// Blending and quad drawing of TARGB8888.
//
//  - Alpha-mode draw of a whole layer (800x600 and 1920x1080) whose alpha sweeps 0-255, so that
//    nearly every pixel is really blended: our vector path, our scalar path, pixman's OVER on the
//    same pixels (premultiplied, as pixman works: the same work, not the same bits) and memcpy of
//    the same bytes (the memory-bandwidth floor).
//  - DrawQuad of rotated and scaled quads, in megapixels per second of quad area.
// After the runs the ratios are printed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "graphics/ARGB8888Lib.h"

#ifdef ZUV_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace zuv;

namespace {

// Alpha grows by one per column and starts 3 higher on each row, so x = 10, y = 100 gives 310 &
// 255 = 54. Even the 800-wide layer runs through all 256 alphas on every row, and only one value
// in 256 is fully clear or fully opaque.
uint32_t LayerPixel(int x, int y) {
    const uint32_t a = uint32_t(x + 3 * y) & 255;
    return (a << 24) | ((uint32_t(x * 5) & 255) << 16) | ((uint32_t(y * 3) & 255) << 8) | (uint32_t(x ^ y) & 255);
}

// Source and destination of one size, filled the same way for each benchmark so that their times
// compare. The destination starts opaque: its top byte is ORed to 255 whatever x * y is.
struct TLayer {
    int w, h;
    TARGB8888 src, dst;
    TLayer(int width, int height) : w(width), h(height) {
        src.SetSize(w, h);
        dst.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                src.Row(y)[x] = LayerPixel(x, y);
                dst.Row(y)[x] = 0xFF000000u | uint32_t(x * y);
            }
    }
};

void SetPath(bool fast) { SetPixelPath(fast ? BestPixelPath() : TPixelPath::Scalar); }

void BM_AlphaBlendOurs(benchmark::State& state) {
    const bool fast = state.range(2) != 0;
    TLayer layer(int(state.range(0)), int(state.range(1)));
    SetPath(fast);
    for (auto _ : state) {
        // The destination is not refilled between iterations, so each blend works on the result of
        // the one before.
        layer.src.Draw(&layer.dst, 0, 0, 0, 0, float(layer.w), float(layer.h), 0xFFFFFF, 255, 0,
                       bmAlpha, 0, layer.h);
        benchmark::ClobberMemory();
    }
    // The path is chosen by a free function, not per picture, so it would outlast this run;
    // without the reset a scalar run would slow the benchmarks after it.
    SetPixelPath(BestPixelPath());
    state.SetBytesProcessed(int64_t(state.iterations()) * layer.w * layer.h * 4);
}

void BM_Memcpy(benchmark::State& state) {
    TLayer layer(int(state.range(0)), int(state.range(1)));
    const size_t bytes = size_t(layer.w) * size_t(layer.h) * 4;
    for (auto _ : state) {
        // One copy for the whole picture relies on rows that follow each other without padding.
        std::memcpy(layer.dst.Pixels(), layer.src.Pixels(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

#ifdef ZUV_HAVE_PIXMAN
void BM_PixmanOver(benchmark::State& state) {
    TLayer layer(int(state.range(0)), int(state.range(1)));
    std::vector<uint32_t> pre(size_t(layer.w) * size_t(layer.h));
    for (size_t i = 0; i < pre.size(); ++i) {
        const uint32_t p = layer.src.Pixels()[i], a = p >> 24;
        // Premultiplies one channel in place, with 127 added to round to nearest: 200 at alpha 128
        // gives (25600 + 127) / 255 = 100. Alpha 255 leaves a channel unchanged and alpha 0 clears
        // it.
        auto ch = [&](int s) { return ((((p >> s) & 255) * a + 127) / 255) << s; };
        pre[i] = (a << 24) | ch(16) | ch(8) | ch(0);
    }
    // Pixman works on the caller's memory here, so `pre` and `layer` must outlive both images, and
    // unref frees no pixels. The stride is in bytes, hence the factor 4.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, layer.w, layer.h, pre.data(), layer.w * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, layer.w, layer.h, layer.dst.Pixels(), layer.w * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, layer.w, layer.h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(int64_t(state.iterations()) * layer.w * layer.h * 4);
}
#endif

// A quad of the picture turned by `degrees` and scaled by `scale`, centred in the destination.
TQuad TurnedQuad(float sw, float sh, float dw, float dh, float degrees, float scale) {
    TQuad q{};
    const float a = degrees * 3.14159265f / 180, cs = std::cos(a), sn = std::sin(a);
    const float hw = sw * scale / 2, hh = sh * scale / 2;
    // Corner offsets from the centre and texture corners share one order, around the quad;
    // changing only one of them would twist or mirror the picture.
    const float ox[4] = {-hw, hw, hw, -hw}, oy[4] = {-hh, -hh, hh, hh};
    const float tu[4] = {0, sw, sw, 0}, tv[4] = {0, 0, sh, sh};
    for (int i = 0; i < 4; ++i) {
        // With a 256-pixel picture at 30 degrees and scale 1 on 1920x1080, corner 0 has offset
        // (-128, -128) and lands at about (913.1, 365.1).
        q.x[i] = dw / 2 + ox[i] * cs - oy[i] * sn;
        q.y[i] = dh / 2 + ox[i] * sn + oy[i] * cs;
        q.u[i] = tu[i];
        q.v[i] = tv[i];
    }
    return q;
}

// The arguments are degrees, ten times the scale (25 means 2.5) and 1 for the vector path or 0 for
// the scalar one.
void BM_DrawQuad(benchmark::State& state) {
    const float degrees = float(state.range(0)), scale = float(state.range(1)) / 10;
    const bool fast = state.range(2) != 0;
    TLayer picture(256, 256);
    TARGB8888 screen;
    screen.SetSize(1920, 1080);
    const TQuad q = TurnedQuad(256, 256, 1920, 1080, degrees, scale);
    SetPath(fast);
    for (auto _ : state) {
        picture.src.DrawQuad(&screen, q, 0xFFFFFF, 255, 0, bmAlpha, 0, 1080);
        benchmark::ClobberMemory();
    }
    SetPixelPath(BestPixelPath());
    // Counts the quad's full area without clipping. That holds for the registered sizes: the
    // largest has sides of 640, so its corners lie about 453 from the centre, within the 540
    // available.
    const double area = 256.0 * 256.0 * scale * scale;
    state.counters["MPix/s"] =
        benchmark::Counter(area * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The argument order also forms the benchmark's name, such as "BM_AlphaBlendOurs/800/600/1", which
// main looks up; a change here must be made there too.
void LayerArgs(benchmark::internal::Benchmark* b, bool withPath) {
    for (auto [w, h] : {std::pair{800, 600}, std::pair{1920, 1080}}) {
        if (withPath) {
            b->Args({w, h, 1});
            b->Args({w, h, 0});
        } else {
            b->Args({w, h});
        }
    }
}

// The reporter keeps times in each benchmark's own unit, so benchmarks compared with each other
// must share one.
BENCHMARK(BM_AlphaBlendOurs)->Apply([](auto* b) { LayerArgs(b, true); })->Unit(benchmark::kMicrosecond);
#ifdef ZUV_HAVE_PIXMAN
BENCHMARK(BM_PixmanOver)->Apply([](auto* b) { LayerArgs(b, false); })->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Memcpy)->Apply([](auto* b) { LayerArgs(b, false); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawQuad)
    ->Args({30, 10, 1})
    ->Args({30, 10, 0})
    ->Args({45, 25, 1})
    ->Args({45, 25, 0})
    ->Args({100, 6, 1})
    ->Args({100, 6, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nvector path: %s\n", BestPixelPath() == TPixelPath::Avx2 ? "AVX2" : "SSE2");
    std::printf("ratios (how many times faster the first is than the second):\n");
    for (const char* size : {"800/600", "1920/1080"}) {
        const std::string s = size;
        const std::string fast = "BM_AlphaBlendOurs/" + s + "/1", scalar = "BM_AlphaBlendOurs/" + s + "/0";
        // PrintRatio divides the second time by the first: 200 us against 900 us prints 4.50. It
        // prints nothing when either name did not run, as with a filter or without pixman.
        bench::PrintRatio(reporter, "blend " + s + ": ours vector vs ours scalar", fast, scalar);
        bench::PrintRatio(reporter, "blend " + s + ": ours vector vs pixman OVER", fast, "BM_PixmanOver/" + s);
        bench::PrintRatio(reporter, "blend " + s + ": ours vector vs memcpy (below 1: slower)", fast,
                   "BM_Memcpy/" + s);
        bench::PrintRatio(reporter, "blend " + s + ": ours scalar vs pixman OVER", scalar, "BM_PixmanOver/" + s);
    }
    // These must match the first two arguments registered for BM_DrawQuad, or the line silently
    // disappears.
    for (const char* q : {"30/10", "45/25", "100/6"}) {
        const std::string s = q;
        bench::PrintRatio(reporter, "quad " + s + " (degrees/scale x10): vector vs scalar",
                   "BM_DrawQuad/" + s + "/1", "BM_DrawQuad/" + s + "/0");
    }
    benchmark::Shutdown();
    return 0;
}
