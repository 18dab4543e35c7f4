// The engine's frame loop on a busy scene and on a still one.
//
// Headless (virtual clock, in-memory display): one frame of an 800x600 scene of 30 moving image
// objects, a message window typing and a cross-fade transition under way. BM_Step is the whole
// frame (TZuvSystem::Step); BM_StepParts runs the same frame in its four parts and reports each
// part's time per frame: update (the thread step: input, scene update, commands), draw (the
// objects queueing into the band renderer), compose (the band renderer and the transition) and
// present (the changed bands into the display), each in CPU microseconds.
//
// Under Xvfb with the SDL display and the monotonic clock: the pacing at 40, 60 and 200 frames a
// second (mean frame interval, its standard deviation and worst deviation from the frame length,
// and the process CPU time as a share of the wall time), and the CPU time of a still scene held
// for 10 seconds at 60 frames a second (process CPU, all threads: cpu_s; the main thread alone:
// the CPU column), with the sleeps the pacing took per frame. These are skipped when Xvfb is not
// installed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/XServerForSdl.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/ZuvGraphicLib.h"
#include "headless/ZuvTestGame.h"
#include "script/ZuvObjectKinds.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSystemLib.h"

using namespace zuv;

namespace {

constexpr int kObjects = 30;

std::string PictureBytes(int w, int h, uint32_t seed) {
    TARGB8888 picture;
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.Row(y)[x] = uint32_t(160 + (x + y + seed) % 96) << 24 | uint32_t((x * 2 + seed) & 0xFF) << 16 |
                                uint32_t((y * 4) & 0xFF) << 8 | 0x40;
    TMemoryStream out;
    picture.SaveBmp(&out);
    return out.Bytes();
}

// The game: a backdrop, 30 pictures, a message window and the effect object; the script sets
// them up and waits for a click while the benchmark keeps the scene busy.
std::string SceneScript(bool still) {
    std::string s = "@@top\n\\gvar,img,back\\scp,back\\l,\"back.bmp\"\\e,1\\p,0,0,0,0\n";
    for (int i = 0; i < kObjects; ++i) {
        const std::string n = "o" + std::to_string(i);
        s += "\\gvar,img," + n + "\\scp," + n + "\\l,\"p" + std::to_string(i % 5) + ".bmp\"\\e,1\\p," +
             std::to_string((i * 97) % 700) + "," + std::to_string((i * 53) % 500) + "," + std::to_string(10 + i) + ",0\n";
    }
    if (!still) s += "\\gvar,msg,m\\scp,m\\ts,40,420,760,580\\e,1\n";
    s += "\\gvar,eff,e\n\\clk\n";
    return s;
}

void AddScene(test::TTestGame& game, bool still) {
    game.AddBytes("back.bmp", PictureBytes(800, 600, 7));
    for (int i = 0; i < 5; ++i) game.AddBytes("p" + std::to_string(i) + ".bmp", PictureBytes(96, 64, uint32_t(i * 31)));
    game.AddText("StartUp.s", SceneScript(still));
}

// Keeps the scene busy between frames: new moves now and then, the window's next page when it
// has typed the last, a new cross-fade when the last has ended.
class TBusyScene {
public:
    explicit TBusyScene(test::TTestGame& game) : g_(game.GameThread()) {}
    void Refresh() {
        if (frame_ % 40 == 0) {
            std::string line;
            for (int i = 0; i < kObjects; ++i) {
                const int x = (i * 37 + frame_ * 3) % 700, y = (i * 53 + frame_ * 5) % 500;
                line += "\\scp,o" + std::to_string(i) + "\\p," + std::to_string(x) + "," + std::to_string(y) + "," +
                        std::to_string(10 + i) + ",600";
            }
            g_.ExecuteLine(line);
        }
        if (frame_ % 120 == 0)
            g_.ExecuteLine(test::Sjis("\\scp,m\\cc\\t,あいうえおかきくけこさしすせそたちつてとなにぬねの"
                                      "はひふへほまみむめもやゆよらりるれろわをん"));
        if (frame_ % 50 == 0) g_.ExecuteLine("\\scp,e\\c\\fdi,0,800");
        ++frame_;
    }

private:
    TZuvScript& g_;
    int frame_ = 0;
};

// A started headless game of the busy scene; null (with the reason) when it cannot start.
std::unique_ptr<test::TTestGame> StartScene(benchmark::State& state, bool still) {
    SystemData().Reset();
    auto game = std::make_unique<test::TTestGame>();
    AddScene(*game, still);
    if (!game->Build() || !game->StartGame()) {
        state.SkipWithError(("the scene does not start: " + game->BuildError()).c_str());
        return nullptr;
    }
    SystemData().ScriptFrameSkip = 0;
    SystemData().FPSLimit = 60;
    game->Step(20);
    return game;
}

void BM_Step(benchmark::State& state) {
    auto game = StartScene(state, false);
    if (!game) return;
    TBusyScene scene(*game);
    for (auto _ : state) {
        state.PauseTiming();
        scene.Refresh();
        state.ResumeTiming();
        game->Step();
    }
    if (!game->ErrorLog().empty()) state.SkipWithError(game->ErrorLog().c_str());
}
BENCHMARK(BM_Step)->Unit(benchmark::kMicrosecond);

void BM_StepParts(benchmark::State& state) {
    auto game = StartScene(state, false);
    if (!game) return;
    TBusyScene scene(*game);
    TZuvSystem& sys = game->System();
    TZuvScript& g = game->GameThread();
    TZuvGraphic& screen = *g.Graphic().Screen();
    TARGB8888CellDraw& renderer = *g.Graphic().Renderer();
    // Process CPU time (the headless game runs on this thread alone), so that other work on the
    // machine does not count.
    double update = 0, draw = 0, compose = 0, present = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Refresh();
        state.ResumeTiming();
        const std::clock_t t0 = std::clock();
        g.Step(16, true, true);
        const std::clock_t t1 = std::clock();
        g.Objects().Draw(renderer, g.Settings().DrawLayerMask(), TGroupMask::kDraw, true);
        const std::clock_t t2 = std::clock();
        screen.ComposeFrame(false, 65535);
        const std::clock_t t3 = std::clock();
        screen.Present(*sys.DisplayPack(), screen.FullPresent());
        const std::clock_t t4 = std::clock();
        auto us = [](std::clock_t d) { return 1e6 * double(d) / double(CLOCKS_PER_SEC); };
        update += us(t1 - t0);
        draw += us(t2 - t1);
        compose += us(t3 - t2);
        present += us(t4 - t3);
        ++frames;
    }
    if (frames > 0) {
        state.counters["update_us"] = update / double(frames);
        state.counters["draw_us"] = draw / double(frames);
        state.counters["compose_us"] = compose / double(frames);
        state.counters["present_us"] = present / double(frames);
    }
    if (!game->ErrorLog().empty()) state.SkipWithError(game->ErrorLog().c_str());
}
BENCHMARK(BM_StepParts)->Unit(benchmark::kMicrosecond);

// The frame of a scene where nothing moves (the still scene below, headless): what a frame costs
// when there is nothing to redraw.
void BM_StillStep(benchmark::State& state) {
    auto game = StartScene(state, true);
    if (!game) return;
    for (auto _ : state) game->Step();
}
BENCHMARK(BM_StillStep)->Unit(benchmark::kMicrosecond);

// ---- under Xvfb with the SDL display -------------------------------------------------------------

std::unique_ptr<platform::TVirtualXServer>& XServer() {
    static std::unique_ptr<platform::TVirtualXServer> server;
    return server;
}

bool EnsureXServer(benchmark::State& state) {
    if (XServer()) return true;
    if (!platform::TVirtualXServer::Available()) {
        state.SkipWithError("Xvfb is not installed");
        return false;
    }
    std::string error;
    XServer() = testsupport::StartXServerForSdl(1024, 768, error);
    if (!XServer()) state.SkipWithError(("Xvfb does not start: " + error).c_str());
    // No sound device is needed to pace frames.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return XServer() != nullptr;
}

// The real clock, counting the sleeps the pacing asks for.
class TCountingClock final : public platform::IClock {
public:
    uint32_t NowMs() const override { return clock_.NowMs(); }
    void SleepMs(uint32_t ms) override {
        ++sleeps;
        clock_.SleepMs(ms);
    }
    void SleepUntilMs(uint32_t deadline) override {
        ++sleeps;
        clock_.SleepUntilMs(deadline);
    }
    int64_t sleeps = 0;

private:
    platform::TMonotonicClock clock_;
};

std::unique_ptr<test::TTestGame> StartWindowScene(benchmark::State& state, bool still, int fps,
                                                  TCountingClock** clock = nullptr) {
    if (!EnsureXServer(state)) return nullptr;
    SystemData().Reset();
    platform::TPlatformBundle bundle = platform::MakeSdlPlatform();
    auto counting = std::make_unique<TCountingClock>();
    if (clock) *clock = counting.get();
    bundle.clock = std::move(counting);
    auto game = std::make_unique<test::TTestGame>(std::move(bundle));
    AddScene(*game, still);
    if (!game->Build() || !game->StartGame()) {
        state.SkipWithError(("the scene does not start: " + game->BuildError()).c_str());
        return nullptr;
    }
    SystemData().ScriptFrameSkip = 0;
    SystemData().FPSLimit = fps;
    game->Step(30);
    return game;
}

double CpuSeconds() { return double(std::clock()) / double(CLOCKS_PER_SEC); }

// Two seconds of frames of the busy scene at the rate limit of the argument.
void BM_PacingInWindow(benchmark::State& state) {
    const int fps = int(state.range(0));
    auto game = StartWindowScene(state, false, fps);
    if (!game) return;
    TBusyScene scene(*game);
    const int32_t frameMs = game->System().FrameLength();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const int frames = 2000 / frameMs;
        std::vector<double> intervals;
        intervals.reserve(size_t(frames));
        const double cpu0 = CpuSeconds();
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        for (int i = 0; i < frames; ++i) {
            scene.Refresh();
            game->Step();
            const Clock::time_point now = Clock::now();
            intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        const double wall = std::chrono::duration<double>(last - start).count();
        const double cpu = CpuSeconds() - cpu0;
        double mean = 0, worst = 0, var = 0;
        for (double d : intervals) mean += d;
        mean /= double(intervals.size());
        for (double d : intervals) {
            var += (d - mean) * (d - mean);
            worst = std::max(worst, std::abs(d - double(frameMs)));
        }
        state.counters["frame_ms"] = frameMs;
        state.counters["mean_ms"] = mean;
        state.counters["jitter_sd_ms"] = std::sqrt(var / double(intervals.size()));
        state.counters["worst_dev_ms"] = worst;
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_PacingInWindow)->Arg(40)->Arg(60)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// A scene where nothing moves, held for 10 seconds at 60 frames a second: the CPU time it costs.
void BM_StillSceneTenSeconds(benchmark::State& state) {
    TCountingClock* clock = nullptr;
    auto game = StartWindowScene(state, true, 60, &clock);
    if (!game) return;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const int64_t sleeps0 = clock->sleeps;
        const double cpu0 = CpuSeconds();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        int frames = 0;
        while (Clock::now() < end) {
            game->Step();
            ++frames;
        }
        state.counters["cpu_s"] = CpuSeconds() - cpu0;
        state.counters["frames"] = frames;
        state.counters["sleeps_per_frame"] = double(clock->sleeps - sleeps0) / double(std::max(frames, 1));
    }
}
BENCHMARK(BM_StillSceneTenSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
