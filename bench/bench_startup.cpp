// Start-up to the first presented frame of a small game: in this process, headless and in a real
// window on a private X server (SDL's silent sound driver), and as a whole `zuv --headless` run
// of one frame; and the peak resident memory of a 30-second headless run of the executable.
// Goals: start-up under 150 ms, peak memory under 40 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/uFilePackWriter.h"
#include "platform/MemoryDisplay.h"
#include "platform/PlatformBundle.h"
#include "platform/TextCodec.h"
#include "platform/VirtualXServer.h"
#include "system/ZuvMainWindow.h"
#include "system/ZuvSystemLib.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A small game: a few pictures on the screen, then a wait that lasts.
struct TGame {
    fs::path root;
    TGame() {
        root = fs::temp_directory_path() / ("zuv_bench_startup_" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "GameData");
        zuv::TFilePackWriter writer(30);
        std::string error;
        auto add = [&](const char* name, const std::string& utf8) {
            writer.Add(zuv::platform::Utf8ToCp932(name), zuv::platform::Utf8ToCp932(utf8), true, false, &error);
        };
        writer.BeginFile(root / "GameData" / "data0.pack", &error);
        add("System\\etc\\Game.dat", "GameTitle=計測\nScreenWidth=" + std::to_string(kWidth) +
                                        "\nScreenHeight=" + std::to_string(kHeight) + "\n");
        add("System\\etc\\Message.txt", "OK=OK\n");
        add("StartUp.s",
            "@@top\n\\gvar,img,bg\n\\scp,bg\n\\fr,0,0,640,480,$ff203040\n\\e,1\n"
            "\\gvar,img,a\n\\scp,a\n\\fr,40,40,200,120,$ffff0000\n\\e,1\n"
            "\\gvar,img,b\n\\scp,b\n\\fr,300,200,160,160,$ff00ff80\n\\e,1\n\\clk\n");
        if (!writer.Finish(&error)) std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
    }
    ~TGame() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

TGame& Game() {
    static TGame game;
    return game;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The executable with arguments; its exit status and peak resident memory (kB), or -1.
int RunZuv(const std::vector<std::string>& args, long& peakKb) {
    std::vector<std::string> all = {ZUV_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, ZUV_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int raw = 0;
    rusage usage{};
    if (wait4(pid, &raw, 0, &usage) != pid) return -1;
    peakKb = usage.ru_maxrss;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// 30 seconds of game time on the virtual clock (1875 frames of 16 ms).
void BM_PeakMemoryOf30SecondHeadlessRun(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) {
        if (RunZuv({"--headless", "--frames", "1875", "--step-ms", "16", Game().root.string()}, peak) != 0) {
            state.SkipWithError("the 30-second headless run failed");
            break;
        }
    }
    state.counters["peak_rss_MB"] = double(peak) / 1024.0;
    // The child's figure counts this process as it was when the child was spawned (the kernel
    // keeps the larger), so this runs first, while this process is still small; its own size is
    // printed beside it.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    state.counters["spawner_rss_MB"] = double(self.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PeakMemoryOf30SecondHeadlessRun)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef ZUV_DEMO_ROOT
// The same for the sample game (a copy, since a run writes its settings), when it was built.
void BM_PeakMemoryOf30SecondDemoRun(benchmark::State& state) {
    const fs::path copy = Game().root.string() + "_demo";
    std::error_code ec;
    fs::remove_all(copy, ec);
    fs::create_directories(copy / "GameData", ec);
    if (!ec) fs::copy(ZUV_DEMO_ROOT "/GameData", copy / "GameData", fs::copy_options::recursive, ec);
    if (ec) {
        state.SkipWithError(("the sample game cannot be copied: " + ec.message()).c_str());
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        const int status = RunZuv({"--headless", "--frames", "1875", "--step-ms", "16", copy.string()}, peak);
        if (status != 0 && status != 1) {
            state.SkipWithError("the sample game's 30-second headless run failed");
            break;
        }
    }
    state.counters["peak_rss_MB"] = double(peak) / 1024.0;
    fs::remove_all(copy, ec);
}
BENCHMARK(BM_PeakMemoryOf30SecondDemoRun)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// The whole process: start, one frame, shutdown.
void BM_ProcessOneHeadlessFrame(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) {
        if (RunZuv({"--headless", "--frames", "1", Game().root.string()}, peak) != 0) {
            state.SkipWithError("zuv --headless --frames 1 failed");
            break;
        }
    }
}
BENCHMARK(BM_ProcessOneHeadlessFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// From nothing to the first frame on the display: the assembly, the start-up sequence and one
// idle step of the main window; then the shutdown, outside the timing.
void RunToFirstFrame(benchmark::State& state, zuv::platform::TPlatformBundle (*makeBundle)()) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zuv::TZuvSystem system(makeBundle(), Game().root);
        zuv::TZuvMainWindow window(system);
        window.Idle();  // the start-up
        window.Idle();  // the first frame, presented
        const auto t1 = std::chrono::steady_clock::now();
        if (!window.Started() || !system.DisplayPack()) {
            state.SkipWithError(("the game did not start: " + window.Startup().reason).c_str());
            break;
        }
        state.SetIterationTime(Ms(t1 - t0) / 1000.0);
        total += Ms(t1 - t0);
        state.PauseTiming();
        window.Shutdown();
        state.ResumeTiming();
    }
    if (state.iterations() > 0) state.counters["first_frame_ms"] = total / double(state.iterations());
}

void BM_StartupHeadless(benchmark::State& state) {
    RunToFirstFrame(state, [] { return zuv::platform::MakeHeadlessPlatform(); });
}
BENCHMARK(BM_StartupHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartupWindowUnderXvfb(benchmark::State& state) {
    std::string why;
    static std::unique_ptr<zuv::platform::TVirtualXServer> server;
    if (!server) {
        if (!zuv::platform::TVirtualXServer::Available()) {
            state.SkipWithError("Xvfb is not installed");
            return;
        }
        server = zuv::platform::TVirtualXServer::Start(1024, 768, why);
        if (!server) {
            state.SkipWithError(why.c_str());
            return;
        }
        server->MakeDefault();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    RunToFirstFrame(state, [] { return zuv::platform::MakeSdlPlatform(); });
}
BENCHMARK(BM_StartupWindowUnderXvfb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
