// Text drawing: 400 cached glyphs (a message window's page) drawn with 10 style layers (shadow,
// thick outline, main text) from the IPA Gothic face, and the cold-cache rate at which glyphs are
// rasterised (each draw a character the 256-entry cache no longer holds).
#include <benchmark/benchmark.h>

#include <string>

#include "graphics/ARGB8888Font.h"
#include "graphics/ARGB8888Lib.h"
#include "platform/TextCodec.h"

using namespace zuv;

namespace {

const std::string& Face() {
    static const std::string f = platform::Utf8ToCp932("ＭＳ ゴシック");
    return f;
}

// 50 distinct two-byte characters, repeated to 400.
std::string Page() {
    std::string page;
    for (int i = 0; i < 400; ++i) {
        const int c = 0x889F + (i % 50);
        page += char(c >> 8);
        page += char(c & 0xFF);
    }
    return page;
}

void BM_CachedGlyphs10Layers(benchmark::State& state) {
    const int q = int(state.range(0));
    FontSlot(1).SetSystemFont(Face(), BuildGlyphStyle(2 | 8, 0x202020), q);
    TARGB8888 img;
    img.SetSize(800, 600);
    const std::string page = Page();
    for (int row = 0; row < 20; ++row) img.DrawText(0, row * 28, false, 1, 0xFFFFFFFF, 24, 24, page.substr(size_t(row) * 40, 40));
    for (auto _ : state) {
        for (int row = 0; row < 20; ++row)
            img.DrawText(10, 10 + row * 28, false, 1, 0xFFFFFFFF, 24, 24, page.substr(size_t(row) * 40, 40));
        benchmark::DoNotOptimize(img.Pixels());
    }
    state.SetItemsProcessed(state.iterations() * 400);
    state.counters["layers"] = 10;
}
BENCHMARK(BM_CachedGlyphs10Layers)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_ColdGlyph(benchmark::State& state) {
    const int q = int(state.range(0));
    FontSlot(2).SetSystemFont(Face(), DefaultGlyphStyle(), q);
    TARGB8888 img;
    img.SetSize(64, 64);
    int c = 0;
    const uint64_t before = GlyphCache().Misses();
    for (auto _ : state) {
        const int code = 0x889F + (c++ % 300);  // 300 characters cycle through 256 entries
        img.DrawText(0, 0, false, 2, 0xFFFFFFFF, 24, 24, std::string{char(code >> 8), char(code & 0xFF)});
    }
    state.counters["misses"] = double(GlyphCache().Misses() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColdGlyph)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
