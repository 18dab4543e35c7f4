// Whole-engine figures. BM_DemoHeadless plays the sample game from its start to its end through
// the playthrough timeline of its end-to-end test, headless (virtual clock, in-memory display):
// frames per second of the whole engine, CPU time per frame and the peak resident memory of the
// run. BM_CrossFadeWindow plays a cross-fade scene (two full-screen 800x600 pictures and one
// character with alpha, 20 cross-fades of 500 ms) in a real SDL window on a private X server, on
// the real clock: CPU time and peak resident memory for the whole scene (aim: under 1 s of CPU
// and under 40 MB). The headless run also prints the CPU time per script frame of each phase:
// update (input, scene, commands), draw (queueing), compose (with transitions) and present.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/uFilePackWriter.h"
#include "foundation/uStream.h"
#include "graphics/uImageFile.h"
#include "headless/ZuvInputTimeline.h"
#include "platform/GameFiles.h"
#include "platform/PlatformBundle.h"
#include "platform/ScriptedDialogHost.h"
#include "platform/VirtualXServer.h"
#include "common/XServerForSdl.h"
#include "system/ZuvSystemLib.h"

namespace fs = std::filesystem;
using namespace zuv;

namespace {

// Peak resident memory since the last ResetPeakMemory, in MiB (Linux: VmHWM, reset through
// clear_refs), so each scene is measured on its own rather than on what ran before it.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double StatusMiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}
double PeakMemoryMiB() { return StatusMiB("VmHWM:"); }

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

fs::path FreshFolder(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("zuv-bench-" + name + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(p);
    fs::create_directories(p / "GameData");
    return p;
}

// What one scene cost: frames, CPU seconds of the process (every thread) and the peak resident
// memory, from the engine's start to its end.
struct TFigures {
    int64_t frames = 0;
    double cpu = 0, peakMiB = 0;
    double startMiB = 0;  // resident before the engine starts (the benchmark's own and the libraries')
    TZuvSystem::TFramePhaseTimes phases;
};

// Starts the game in `root` on the bundle and steps it until it ends itself (or `limit` frames),
// giving each frame its timeline events when there are any. False with the reason in `why`.
bool PlayToTheEnd(platform::TPlatformBundle bundle, const fs::path& root, const std::vector<TTimelineEvent>& events,
                  int64_t limit, TFigures& out, std::string& why) {
    ResetPeakMemory();
    out.startMiB = StatusMiB("VmRSS:");
    const double cpu0 = CpuSeconds();
    {
        platform::TMemoryInput* input = bundle.memoryInput;
        const bool headless = bundle.headless;
        TZuvSystem system(std::move(bundle), root);
        if (!system.Start(&why) || !system.StartGame(&why)) return false;
        system.MeasurePhases(true);
        if (!headless && !system.DisplayPack()) {
            why = "no window";
            return false;
        }
        int64_t frame = 0;
        for (; frame < limit; ++frame) {
            if (!events.empty()) ApplyInputEvents(events, frame + 1, *system.GameThread(), input);
            if (system.Step() == TSystemState::Leaving || system.Halt() == THaltState::ScriptError) break;
        }
        out.frames = frame + 1;
        out.phases = system.PhaseTimes();
        const bool failed = system.Halt() == THaltState::ScriptError;
        system.StopGame();
        if (failed) {
            why = "the game stopped on a script error";
            return false;
        }
    }
    out.cpu = CpuSeconds() - cpu0;
    out.peakMiB = PeakMemoryMiB();
    return true;
}

#if defined(ZUV_DEMO_ROOT) && defined(ZUV_DEMO_TIMELINE) && defined(ZUV_DEMO_ANSWERS)
void BM_DemoHeadless(benchmark::State& state) {
    std::string timelineText, answers, why;
    std::vector<TTimelineEvent> events;
    if (!platform::ReadFileBytes(ZUV_DEMO_TIMELINE, timelineText) || !ParseInputTimeline(timelineText, events, &why) ||
        !platform::ReadFileBytes(ZUV_DEMO_ANSWERS, answers)) {
        state.SkipWithError("the playthrough timeline cannot be read");
        return;
    }
    TFigures f;
    for (auto _ : state) {
        const fs::path root = FreshFolder("demo");
        fs::copy_file(fs::path(ZUV_DEMO_ROOT) / "GameData" / "data0.pack", root / "GameData" / "data0.pack");
        platform::TPlatformBundle bundle = platform::MakeHeadlessPlatform();
        bundle.scriptedDialogs->QueueAnswers(answers, nullptr);
        const bool played = PlayToTheEnd(std::move(bundle), root, events, 20000, f, why);
        fs::remove_all(root);
        if (!played) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    const double perFrame = f.frames ? f.cpu * 1000.0 / double(f.frames) : 0;
    state.counters["frames"] = double(f.frames);
    state.counters["fps"] = benchmark::Counter(double(f.frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = perFrame;
    state.counters["peak_MiB"] = f.peakMiB;
    std::printf("demo headless: %lld frames, %.2f ms CPU per frame, peak resident %.1f MiB\n", (long long)f.frames,
                perFrame, f.peakMiB);
    const TZuvSystem::TFramePhaseTimes& p = f.phases;
    const double perScriptFrame = p.frames ? 1e6 / double(p.frames) : 0;  // seconds to microseconds per frame
    const std::pair<const char*, double> phases[] = {
        {"update_us", p.update}, {"draw_us", p.draw}, {"compose_us", p.compose}, {"present_us", p.present}};
    std::printf("  per script frame (%lld frames):", (long long)p.frames);
    for (const auto& [name, seconds] : phases) {
        state.counters[name] = seconds * perScriptFrame;
        std::printf(" %s %.1f", name, seconds * perScriptFrame);
    }
    std::printf("\n");
}
BENCHMARK(BM_DemoHeadless)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// An 800x600 picture: a gradient with a pattern, so no codec or blend finds it trivially flat.
std::string Scene(uint32_t seed) {
    std::vector<uint32_t> px(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint32_t r = uint32_t(x * 255 / 799), g = uint32_t(y * 255 / 599), b = (uint32_t(x ^ y) * seed) & 255;
            px[size_t(y) * 800 + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    TMemoryStream png;
    EncodePng(png, px.data(), 800, 600, 800, false);
    return png.Bytes();
}

// A 240x480 figure with soft alpha edges.
std::string Character() {
    std::vector<uint32_t> px(240 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 240; ++x) {
            const double d = std::hypot((x - 120) / 110.0, (y - 240) / 230.0);
            const uint32_t a = d >= 1 ? 0 : d < 0.9 ? 255 : uint32_t((1 - d) * 2550);
            px[size_t(y) * 240 + size_t(x)] = a << 24 | 0x5060C0u;
        }
    TMemoryStream png;
    EncodePng(png, px.data(), 240, 480, 240, true);
    return png.Bytes();
}

platform::TVirtualXServer* XServer() {
    static std::unique_ptr<platform::TVirtualXServer> server = [] {
        std::string err;
        return platform::TVirtualXServer::Available() ? testsupport::StartXServerForSdl(1024, 768, err) : nullptr;
    }();
    return server.get();
}

void BM_CrossFadeWindow(benchmark::State& state) {
    if (!XServer()) {
        state.SkipWithError("no Xvfb: the window scene is not measured");
        return;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound device on the private server
    // 0: SDL's default renderer (on Xvfb, Mesa's software GL); 1: SDL's own software renderer.
    const bool software = state.range(0) == 1;
    if (software) {
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    } else {
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    }
    const std::string script =
        "@@top\n"
        "\\gvar,img,bg,chr\n\\gvar,int,n\n"
        "\\scp,bg\\l,\"a.png\"\\p,0,0,0\\e,1\n"
        "\\scp,chr\\l,\"chr.png\"\\p,280,60,500\\e,1\n"
        "\\wait,100\n"
        "@@!next\n"
        "\\scp,eff\\c\n"
        "\\if,n%2==0\\then\\scp,bg\\l,\"b.png\"\\e,1\\fi\n"
        "\\if,n%2==1\\then\\scp,bg\\l,\"a.png\"\\e,1\\fi\n"
        "\\scp,eff\\fdi,0,500\n"
        "\\wait,500\n"
        "\\cal,n=n+1\n"
        "\\if,n<20\\then\\jmp,@@!next,self\\fi\n"
        "\\scp,sys\\e\n";
    TFigures f;
    for (auto _ : state) {
        const fs::path root = FreshFolder("crossfade");
        TFilePackWriter pack(30);
        std::string why;
        if (!pack.BeginFile(root / "GameData" / "data0.pack", &why) || !pack.Add("StartUp.s", script, true, false, &why) ||
            !pack.Add("System\\etc\\Game.dat", "ScreenWidth=800\r\nScreenHeight=600\r\nFPSLimit=60\r\nConfigStartupSkip=TRUE\r\n", false, false, &why) ||
            !pack.Add("a.png", Scene(3), false, false, &why) || !pack.Add("b.png", Scene(7), false, false, &why) ||
            !pack.Add("chr.png", Character(), false, false, &why) || !pack.Finish(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const bool played = PlayToTheEnd(platform::MakeSdlPlatform(), root, {}, 5000, f, why);
        fs::remove_all(root);
        if (!played) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.counters["frames"] = double(f.frames);
    state.counters["cpu_s"] = f.cpu;
    state.counters["peak_MiB"] = f.peakMiB;
    state.counters["start_MiB"] = f.startMiB;
    std::printf("cross-fade window scene (%s renderer): %lld frames, %.3f s CPU of the process, all threads (aim < 1 s), "
                "peak resident %.1f MiB (aim < 40 MiB), %.1f MiB of it resident before the engine started\n",
                software ? "SDL software" : "default", (long long)f.frames, f.cpu, f.peakMiB, f.startMiB);
}
BENCHMARK(BM_CrossFadeWindow)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
