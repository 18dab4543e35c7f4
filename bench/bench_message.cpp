// Message typing: a 400-character page with ruby and tags typed at the frame's step cap, a
// 10,000-character text flushed at once (scrolling as it goes), the glyph cache's hit rate over a
// page (the first page into an empty cache, and the pages after it), and loading a window saved
// in the middle of that page (its replay), on the installed Gothic face.
#include <benchmark/benchmark.h>

#include <string>

#include "graphics/ARGB8888Font.h"
#include "platform/TextCodec.h"
#include "scene/MessageLib.h"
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
    // Glyphs drawn per page: 400 base characters and 3 ruby glyphs for each of the 10 groups.
    constexpr double kGlyphsPerPage = 400.0 + 30.0;
    GlyphCache().Clear();
    const uint64_t coldBefore = GlyphCache().Misses();
    Prepare(m);
    m.AddText(page);
    m.Type(kMaxTypingSteps);
    const double coldMisses = double(GlyphCache().Misses() - coldBefore);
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
    state.counters["hit rate"] = 1.0 - state.counters["misses/page"] / kGlyphsPerPage;
    state.counters["first page misses"] = coldMisses;
    state.counters["first page hit rate"] = 1.0 - coldMisses / kGlyphsPerPage;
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

// A window saved with half of the page typed, loaded again and again: the load re-types the half
// page under flush.
void BM_LoadWindowMidPage(benchmark::State& state) {
    TMessageLib saved;
    Prepare(saved.Layout());
    saved.Layout().defaultDelay = 1;
    saved.AddText(Page(400));
    saved.Update(200);
    TMemoryStream record;
    saved.SaveState(record);
    TMessageLib loaded;
    for (auto _ : state) {
        TMemoryStream s(record.Bytes());
        benchmark::DoNotOptimize(loaded.LoadState(s));
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_LoadWindowMidPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
