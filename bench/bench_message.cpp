// Message typing: a 400-character page with ruby and tags typed at the frame's step cap, a
// 10,000-character text flushed at once (scrolling as it goes), and the glyph cache's hit rate
// over a page, on the installed Gothic face.
#include <benchmark/benchmark.h>

#include <string>

#include "graphics/ARGB8888Font.h"
#include "platform/TextCodec.h"
#include "scene/MessageLibLayout.h"

using namespace zuv;

namespace {

// 400 characters from 60 kanji and kana, a ruby group every 40 and a colour change every 100.
std::string Page(int characters) {
    std::string page;
    for (int i = 0; i < characters; ++i) {
        if (i % 100 == 0) page += i % 200 ? "[c,$ffffc0c0]" : "[c]";
        if (i % 40 == 39) {
            page += "[rb,\x8a\xbf\x8e\x9a,\x82\xa9\x82\xf1\x82\xb6]";  // two base characters
            ++i;
            continue;
        }
        const int c = 0x889F + (i % 60);
        page += char(c >> 8);
        page += char(c & 0xFF);
    }
    return page;
}

void Prepare(TMessageLayout& m) {
    FontSlot(0).SetSystemFont(platform::Utf8ToCp932("ＭＳ ゴシック"), DefaultGlyphStyle(), 2);
    FontSlot(7).SetSystemFont(platform::Utf8ToCp932("ＭＳ ゴシック"), DefaultGlyphStyle(), 2);
    m.SetTextArea(0, 0, 760, 600);
    m.Clear();
    m.AddTag("s,24,24");
    m.AddTag("pi,0,8");
}

void BM_TypePageAtTheStepCap(benchmark::State& state) {
    const std::string page = Page(400);
    TMessageLayout m;
    m.defaultDelay = 1;
    uint64_t lookupsBefore = GlyphCache().Misses();
    int64_t pages = 0;
    for (auto _ : state) {
        Prepare(m);
        m.AddText(page);
        m.Type(kMaxTypingSteps);  // one frame: every character a step, all 4096 allowed
        benchmark::DoNotOptimize(m.Canvas().Pixels());
        ++pages;
    }
    state.SetItemsProcessed(state.iterations() * 400);
    state.counters["misses/page"] = double(GlyphCache().Misses() - lookupsBefore) / double(pages);
    // Glyphs drawn per page: 400 base characters and 3 ruby glyphs for each of the 10 groups.
    state.counters["hit rate"] = 1.0 - state.counters["misses/page"] / (400.0 + 30.0);
}
BENCHMARK(BM_TypePageAtTheStepCap)->Unit(benchmark::kMicrosecond);

void BM_Flush10000Characters(benchmark::State& state) {
    const std::string text = Page(10000);
    TMessageLayout m;
    m.defaultDelay = 50;
    for (auto _ : state) {
        Prepare(m);
        m.AddText(text);
        // A flush stops after 4097 steps; the rest follows on the next ones, as clicks would.
        while (m.state != TMessageState::kIdle) m.Flush();
        benchmark::DoNotOptimize(m.Canvas().Pixels());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Flush10000Characters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
