// The band renderer and presentation: an unchanged frame of 256 commands beside the same frame
// fully redrawn; fully changed frames of 10 alpha layers beside pixman compositing the same stack;
// uploading and presenting a whole frame and a single band, in memory and in an SDL window on a
// private X server. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/DirectXPackLib.h"
#include "platform/MemoryDisplay.h"
#include "platform/SdlDisplay.h"
#include "platform/VirtualXServer.h"

#ifdef ZUV_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace zuv;

namespace {

// A picture with a colour pattern and, unless opaque, an alpha ramp, so that a blend does real
// work on every pixel.
std::unique_ptr<TARGB8888> MakeLayer(int w, int h, uint32_t seed, bool opaque) {
    auto img = std::make_unique<TARGB8888>();
    img->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = img->Row(y);
        for (int x = 0; x < w; ++x) {
            // The seed shifts the ramp, so stacked layers differ at the same pixel: x = 10, y =
            // 20, seed = 2 gives 30 + 74 = 104.
            const uint32_t a = opaque ? 255 : uint32_t((x + y + seed * 37) % 256);
            // Alpha goes in the top byte, then red, green and blue. The masks wrap each colour to
            // 8 bits, so none spills into its neighbour: x = 100 with seed 2 gives red 322 & 255 =
            // 66.
            row[x] = a << 24 | ((x * 3 + seed * 11) & 255) << 16 | ((y * 5 + seed) & 255) << 8 | ((x ^ y) & 255);
        }
    }
    // The pixels were written straight through Row, so the transparency is worked out only once
    // they are final.
    img->RecomputeTransparency();
    return img;
}

// Corners run clockwise from the top left, with u and v matching them. The source area has the
// same size as the target, so nothing is scaled: a 40 x 40 quad takes the top left 40 x 40 of a 48
// x 48 sprite.
TQuad RectQuad(float x, float y, float w, float h) {
    TQuad q{};
    const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    const float us[4] = {0, w, w, 0}, vs[4] = {0, 0, h, h};
    for (int i = 0; i < 4; ++i) {
        q.x[i] = xs[i];
        q.y[i] = ys[i];
        q.u[i] = us[i];
        q.v[i] = vs[i];
    }
    return q;
}

// ---- an unchanged frame of 256 commands ---------------------------------------------------------

struct SceneFixture {
    TARGB8888CellDraw renderer;
    // Owns the pictures. QueueQuad receives bare pointers to them, so they have to stay alive
    // until Render has drawn the frame.
    std::vector<std::unique_ptr<TARGB8888>> sprites;
    struct Item { TQuad quad; int sprite; float depth; };
    std::vector<Item> items;

    SceneFixture() {
        renderer.SetScreenSize(800, 600);
        // Even sprites are opaque and odd ones carry the alpha ramp, so the scene mixes both kinds
        // of drawing.
        for (int i = 0; i < 8; ++i) sprites.push_back(MakeLayer(48, 48, uint32_t(i), i % 2 == 0));
        // A fixed seed gives the unchanged and the redrawn benchmark the same scene, which their
        // ratio relies on.
        std::mt19937 rng(7);
        // 255 sprites plus the renderer's background fill make 256 commands; at most 64 a band.
        for (int i = 0; i < 255; ++i) {
            // Keeps every quad on the screen and within one strip of 60 rows: x ends at 759 + 40 =
            // 799 at most, and the lowest quad at 540 + 11 + 40 = 591. Each strip gets 25 or 26
            // sprites.
            const float x = float(rng() % 760), y = float((i % 10) * 60 + int(rng() % 12));
            items.push_back({RectQuad(x, y, 40, 40), int(rng() % sprites.size()), float(rng() % 1000)});
        }
    }
    // Queues the same quads, pictures and depths in the same order each time. Any difference
    // between frames would make the unchanged benchmark measure redrawing.
    void Queue() {
        for (const Item& it : items)
            renderer.QueueQuad(it.quad, sprites[size_t(it.sprite)].get(), {}, it.depth);
    }
};

void BM_RenderUnchanged256(benchmark::State& state) {
    SceneFixture f;
    for (int i = 0; i < 4; ++i) {  // past the three redraw frames
        f.Queue();
        f.renderer.Render(0, false, 100000);
    }
    for (auto _ : state) {
        f.Queue();
        f.renderer.Render(0, false, 100000);
    }
    // Checked once after timing: a band whose counter is still above zero means the last frame was
    // not treated as unchanged, and the figure would be misleading.
    int redrawn = 0;
    for (int b = 0; b < f.renderer.BandCount(); ++b) redrawn += f.renderer.RedrawCounter(b) > 0;
    if (redrawn) state.SkipWithError("bands were redrawn in an unchanged frame");
}
BENCHMARK(BM_RenderUnchanged256)->Unit(benchmark::kMicrosecond);

void BM_RenderRedrawn256(benchmark::State& state) {
    SceneFixture f;
    for (auto _ : state) {
        f.Queue();
        // Without this the repeated frame would count as unchanged; no warm-up frames are needed,
        // as each one is redrawn anyway.
        f.renderer.MarkAllDirty();
        f.renderer.Render(0, false, 100000);
    }
}
BENCHMARK(BM_RenderRedrawn256)->Unit(benchmark::kMicrosecond);

// ---- 10 mode-2 layers, every band changed -------------------------------------------------------

void BM_TenLayers(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<std::unique_ptr<TARGB8888>> layers;
    // Not opaque, so each layer has to be blended with what lies under it. The pixman benchmark
    // builds its layers from the same seeds.
    for (int i = 0; i < 10; ++i) layers.push_back(MakeLayer(w, h, uint32_t(i), false));
    TARGB8888CellDraw renderer;
    renderer.SetScreenSize(w, h);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            layers[size_t(i)]->Touch();  // new content: every band differs from the last frame
            renderer.QueueRect(layers[size_t(i)].get(), {0, 0, float(w), float(h), 0, 0}, {}, float(i));
        }
        renderer.Render(0x202020, false, 100000);
    }
    // An item is one pixel of one layer: 800 x 600 x 10 makes 4,800,000 a frame. The pixman run
    // counts the same way, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h * 10);
}
BENCHMARK(BM_TenLayers)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

#ifdef ZUV_HAVE_PIXMAN
// The same stack with pixman's OVER (premultiplied copies of the layers, made beforehand).
void BM_TenLayersPixman(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    // Holds the pixels the pixman images point to; pixman does not copy them. Growing the outer
    // vector moves the inner ones without moving their buffers, so the pointers stay valid.
    std::vector<std::vector<uint32_t>> premultiplied;
    std::vector<pixman_image_t*> sources;
    for (int i = 0; i < 10; ++i) {
        auto layer = MakeLayer(w, h, uint32_t(i), false);
        std::vector<uint32_t> px(size_t(w) * h);
        for (size_t k = 0; k < px.size(); ++k) {
            const uint32_t p = layer->Pixels()[k], a = p >> 24;
            // OVER expects colours already multiplied by alpha. Adding 127 rounds to the nearest
            // value: c = 200, a = 128 gives 25727 / 255 = 100. Alpha 0 yields 0 and alpha 255
            // leaves c as it was.
            auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            px[k] = a << 24 | mul((p >> 16) & 255) << 16 | mul((p >> 8) & 255) << 8 | mul(p & 255);
        }
        premultiplied.push_back(std::move(px));
        // The pointer is taken from the stored vector, since px is empty after the move. The
        // stride is in bytes, hence w * 4.
        sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, premultiplied.back().data(), w * 4));
    }
    std::vector<uint32_t> dst(size_t(w) * h);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    // pixman colours have 16 bits a channel; 0x2020 is 0x20 widened, so this is the 0x202020 that
    // BM_TenLayers passes to Render, fully opaque.
    const pixman_color_t background{0x2020, 0x2020, 0x2020, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&background);
    for (auto _ : state) {
        // SRC overwrites the previous iteration's result with the background; the layers then go
        // over it in vector order, the first one lowest.
        pixman_image_composite32(PIXMAN_OP_SRC, solid, nullptr, dest, 0, 0, 0, 0, 0, 0, w, h);
        for (pixman_image_t* s : sources) pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, dest, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h * 10);
    // Releases only the image objects; the vectors own the pixels and free them afterwards.
    for (pixman_image_t* s : sources) pixman_image_unref(s);
    pixman_image_unref(solid);
    pixman_image_unref(dest);
}
BENCHMARK(BM_TenLayersPixman)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
#endif

// ---- presentation -------------------------------------------------------------------------------

// A renderer of 800 × 600 whose band 4 is being redrawn, and a pack over a display in window mode.
struct PresentFixture {
    TDisplaySettings settings;
    TARGB8888CellDraw renderer;
    // A pointer, so that construction can wait until the constructor has adjusted the settings.
    std::unique_ptr<TDirectXPack> pack;

    explicit PresentFixture(platform::IDisplay& display, int colourMode = 32) {
        // 32 keeps the default settings. Any other value switches to full screen, where the colour
        // depth comes from the display's mode.
        if (colourMode != 32) {
            settings.FullScreen = 1;
            settings.ColorMode = 0;
        }
        pack = std::make_unique<TDirectXPack>(display, settings);
        pack->SetGameSize(800, 600);
        renderer.SetScreenSize(800, 600);
        // Repeats the same frame until the initial redraws are over, so that the following
        // MarkDirty leaves just its own band being redrawn. With 60 rows a band, row 250 falls in
        // band 250 / 60 = 4, rows 240 to 299.
        for (int i = 0; i < 4; ++i) renderer.Render(0x336699, false, 1000);
        renderer.MarkDirty(0, 250, 800, 250);
        renderer.Render(0x336699, false, 1000);
    }
};

// The renderer's frame is prepared once in the fixture and then presented again and again, so the
// loop times presentation without any rendering. The display must already be initialised and must
// outlive the call, because the pack works on it.
void PresentLoop(benchmark::State& state, platform::IDisplay& display, bool full, int colourMode = 32) {
    PresentFixture f(display, colourMode);
    f.pack->ApplyDisplayMode();
    if (!f.pack->Ready()) {
        state.SkipWithError("display mode not applied");
        return;
    }
    for (auto _ : state) f.pack->PresentFrame(full, {&f.renderer});
    // Counts the renderer's 32-bit pixels: 1,920,000 bytes for a full frame and 192,000 for one
    // band. The 16-bit run uses the same count, so its rate compares with the 32-bit one.
    const int rows = full ? 600 : 60;
    state.SetBytesProcessed(state.iterations() * int64_t(rows) * 800 * 4);
}

void BM_PresentMemoryFull(benchmark::State& state) {
    platform::TMemoryDisplay d;
    std::string err;
    d.Initialise(err);
    PresentLoop(state, d, true);
}
void BM_PresentMemoryBand(benchmark::State& state) {
    platform::TMemoryDisplay d;
    std::string err;
    d.Initialise(err);
    PresentLoop(state, d, false);
}
void BM_PresentMemoryFull16(benchmark::State& state) {
    platform::TMemoryDisplay d;
    // Offers a single 16-bit mode, set before Initialise, to go with the colour mode of 16 passed
    // to PresentLoop.
    d.SetModes({{800, 600, 60, 16}});
    std::string err;
    d.Initialise(err);
    PresentLoop(state, d, true, 16);
}
BENCHMARK(BM_PresentMemoryFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentMemoryBand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentMemoryFull16)->Unit(benchmark::kMicrosecond);

// The SDL window lives on a private X server started once for the run.
platform::TVirtualXServer* XServer() {
    // The lambda runs once, and its result is kept even when it is null, so a missing or failed
    // server is not tried again by later benchmarks. The static pointer owns the server until the
    // program exits.
    static std::unique_ptr<platform::TVirtualXServer> server = [] {
        std::unique_ptr<platform::TVirtualXServer> s;
        if (!platform::TVirtualXServer::Available()) return s;
        std::string err;
        s = platform::TVirtualXServer::Start(1024, 768, err);
        if (s) s->MakeDefault();
        return s;
    }();
    return server.get();
}

void SdlPresent(benchmark::State& state, bool full) {
    // Comes before the display is created, because XServer also makes the private server the
    // default one.
    if (!XServer()) {
        state.SkipWithError("no Xvfb: SDL presentation not measured");
        return;
    }
    platform::TSdlDisplay d;
    d.SetInitialSize(800, 600);
    std::string err;
    if (!d.Initialise(err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    // Shows the renderer's name beside the figures, since the speed depends on which one SDL uses.
    state.SetLabel(d.RendererName());
    PresentLoop(state, d, full);
}
void BM_PresentSdlFull(benchmark::State& state) { SdlPresent(state, true); }
void BM_PresentSdlBand(benchmark::State& state) { SdlPresent(state, false); }
BENCHMARK(BM_PresentSdlFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentSdlBand)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of every run, so the ratios can be printed after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates and failed runs are left out. The accumulated time is a total in seconds
        // whatever unit the table shows, so 0.5 s over 1000 iterations is stored as 0.0005.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

// Divides a by b, so a result below 1 means the first is faster: 0.2 ms against 4 ms prints 0.050.
// Nothing is printed when either run is absent, as after a filter, a skip or a build without
// pixman, or when the divisor is not positive.
void PrintRatio(const TRatioReporter& rep, const char* what, const std::string& a, const std::string& b) {
    const auto x = rep.seconds.find(a), y = rep.seconds.find(b);
    if (x == rep.seconds.end() || y == rep.seconds.end() || y->second <= 0) return;
    std::printf("%-46s %8.3f ms / %8.3f ms = %.3f\n", what, x->second * 1e3, y->second * 1e3, x->second / y->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (time per frame):\n");
    // The names must equal the registered ones, with arguments appended as in
    // "BM_TenLayers/800/600"; a mismatch drops the line without a message.
    PrintRatio(reporter, "unchanged 256 commands / fully redrawn", "BM_RenderUnchanged256", "BM_RenderRedrawn256");
    PrintRatio(reporter, "10 layers 800x600: ours / pixman OVER", "BM_TenLayers/800/600", "BM_TenLayersPixman/800/600");
    PrintRatio(reporter, "10 layers 1920x1080: ours / pixman OVER", "BM_TenLayers/1920/1080",
               "BM_TenLayersPixman/1920/1080");
    PrintRatio(reporter, "memory display: one band / full frame", "BM_PresentMemoryBand", "BM_PresentMemoryFull");
    PrintRatio(reporter, "SDL display: one band / full frame", "BM_PresentSdlBand", "BM_PresentSdlFull");
    benchmark::Shutdown();
    return 0;
}
