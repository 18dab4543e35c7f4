// Picture effects on a 1920x1080 picture: the box blur at a small and a large window (its running
// sums make the cost independent of the window), the tone-table effects, saturation, a zoom and a
// mirror, each in place. A memcpy of the same bytes runs beside them as the memory-bandwidth floor;
// after the runs each effect's time is printed as a multiple of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/ARGB8888Lib.h"

using namespace zuv;

namespace {

constexpr int kW = 1920, kH = 1080;


// All four channels vary from pixel to pixel, alpha included. At x=100, y=60 they are 160, 244
// (500 & 255), 180 and 88 (100 ^ 60), giving 0xA0F4B458.
void Picture(TARGB8888& img) {
    img.SetSize(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            img.Row(y)[x] = (uint32_t(x + y) & 255) << 24 | (uint32_t(x * 5) & 255) << 16 | (uint32_t(y * 3) & 255) << 8 |
                            (uint32_t(x ^ y) & 255);
}

// Makes one picture before timing starts and applies the effect to it over and over. Each
// iteration therefore works on the previous result, and no copying of a fresh picture enters the
// measured time.
template <class F>
void RunEffect(benchmark::State& state, F effect) {
    TARGB8888 img;
    Picture(img);
    for (auto _ : state) {
        effect(img);
        // Makes the compiler treat the pixels as read here, so it cannot drop the effect's writes
        // as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_Memcpy(benchmark::State& state) {
    // Both buffers are filled before the loop, so their memory pages are already in place when
    // timing begins. Each copy moves 1920 * 1080 * 4 = 8,294,400 bytes.
    std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_BoxBlur(benchmark::State& state) {
    const int32_t size = int32_t(state.range(0));
    // `size` can be captured by reference because RunEffect has finished with the lambda before it
    // returns.
    RunEffect(state, [&](TARGB8888& img) { img.BoxBlur(size, size); });
}
BENCHMARK(BM_BoxBlur)->Arg(3)->Arg(33)->Unit(benchmark::kMillisecond);

void BM_ToneLine(benchmark::State& state) {
    RunEffect(state, [](TARGB8888& img) { img.ToneLine(10, 20, 240, 230); });
}
BENCHMARK(BM_ToneLine)->Unit(benchmark::kMillisecond);

void BM_Gamma(benchmark::State& state) {
    RunEffect(state, [](TARGB8888& img) { img.Gamma(1.5f); });
}
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond);

void BM_ColorBlend(benchmark::State& state) {
    RunEffect(state, [](TARGB8888& img) { img.ColorBlend(0x80FF8040u, 1); });
}
BENCHMARK(BM_ColorBlend)->Unit(benchmark::kMillisecond);

void BM_Chroma(benchmark::State& state) {
    RunEffect(state, [](TARGB8888& img) { img.Chroma(0.5f); });
}
BENCHMARK(BM_Chroma)->Unit(benchmark::kMillisecond);

void BM_Zoom(benchmark::State& state) {
    RunEffect(state, [](TARGB8888& img) { img.Zoom(kW / 2, kH / 2, 0.75f, 0.75f); });
}
BENCHMARK(BM_Zoom)->Unit(benchmark::kMillisecond);

void BM_Mirror(benchmark::State& state) {
    RunEffect(state, [](TARGB8888& img) { img.Mirror(true, true); });
}
BENCHMARK(BM_Mirror)->Unit(benchmark::kMillisecond);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The time is per iteration in the benchmark's own unit. The ratios hold because each
        // benchmark here is registered in milliseconds; one in another unit would be off by the
        // factor between them.
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The library calls this once after the last run, when the memcpy time is known whatever the
    // order of the runs.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto floor = times_.find("BM_Memcpy");
        // Without a memcpy time, as when a filter excludes it, there is nothing to divide by and
        // no table is printed.
        if (floor == times_.end() || floor->second <= 0) return;
        std::printf("\nTime of each effect as a multiple of memcpy of the same 1920x1080 picture:\n");
        // Rows come in name order, not run order. An effect of 12 ms against a memcpy of 4 ms
        // prints 3.0x.
        for (const auto& [name, t] : times_)
            if (name != "BM_Memcpy") std::printf("  %-16s %8.1fx\n", name.c_str(), t / floor->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
