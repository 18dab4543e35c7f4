// Animation playback: 100 animated objects of 20 layers each, their update (clocks, actions and
// the hit pass) and their draw queueing per frame; and loading a ".b" that holds large pictures
// beside decoding the same pictures directly (the ratio is printed at the end; the goal is 1.1).
// Run with --benchmark_repetitions=5 on a busy machine: the figures printed are then medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "animation/AnimationBmpLib.h"
#include "animation/AnimationBmpWriter.h"
#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/uImageFile.h"

using namespace zuv;

namespace {

constexpr int kObjects = 100, kLayers = 20;
constexpr int kPicW = 800, kPicH = 600, kPictures = 4;

std::string Png(int32_t w, int32_t h, int shift) {
    std::vector<uint32_t> rows(size_t(w) * size_t(h));
    uint32_t seed = 99u + uint32_t(shift);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t noise = (seed >> 16) & 7;
            const uint32_t r = uint32_t(x * 255 / w + shift * 40 + noise) & 255;
            const uint32_t g = uint32_t(y * 255 / h + noise) & 255;
            const uint32_t b = uint32_t(128 + 100 * std::sin((x + y) * 0.02)) & 255;
            rows[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    TMemoryStream s;
    EncodePng(s, rows.data(), w, h, size_t(w), false);
    return s.Bytes();
}

// 20 layers: a group, then layers of four keys each with a different curve and kind, one of them
// a looping jump, a wait and a hit area among them.
std::string TwentyLayerAnimation() {
    TABMPFile f;
    f.data = std::make_shared<TABMPData10>();
    f.data->width = 200, f.data->height = 200;
    TABMPMotion10 motion;
    for (int l = 0; l < kLayers; ++l) {
        TABMPLayer10 layer;
        layer.stacking = l == 0 ? 1 : (l == kLayers - 1 ? 2 : 0);
        for (int k = 0; k < 4; ++k) {
            TABMPKey key;
            key.time = k * 500 + l * 10;
            key.kind = l == 0 ? akHidden : (l == 5 ? akHitRect : (l % 3 == 0 ? akScale : akImage));
            key.imageA = uint8_t(l % 2);
            key.x = int16_t(k * 10 + l), key.y = int16_t(l * 3);
            key.width = int16_t(l == 5 ? 40 : 100 + k * 10), key.height = int16_t(l == 5 ? 40 : 100);
            key.rotation = int16_t(l % 4 == 1 ? k * 30 : 0);
            key.posCurve = uint8_t(1 + (l % 6)), key.colorCurve = uint8_t(1 + (l % 5));
            key.alpha = uint8_t(255 - k * 20), key.tint = 0xFFFFFF - uint32_t(k * 0x101010);
            if (k == 3) key.action = aaJump, key.arg1 = 0;
            if (k == 1 && l == 7) key.action = aaWait10ms, key.arg1 = 20;
            layer.keys.push_back(key);
        }
        motion.layers.push_back(std::move(layer));
    }
    f.data->motions.push_back(std::move(motion));
    f.images = {{"a", aiPng, Png(48, 32, 0)}, {"b", aiPng, Png(32, 48, 1)}};
    return WriteAnimationFile(f);
}

struct TScene {
    std::vector<std::unique_ptr<TAnimationBMP>> players;
    TARGB8888CellDraw renderer;
    TScene() {
        SetErrorLogFileName("");
        const std::string bytes = TwentyLayerAnimation();
        for (int i = 0; i < kObjects; ++i) {
            auto p = std::make_unique<TAnimationBMP>();
            TMemoryStream s(bytes);
            if (!p->Load(s, "bench\\twenty.b")) std::abort();
            p->SetLayerTime(-1, float(i * 37));
            players.push_back(std::move(p));
        }
        renderer.SetScreenSize(800, 600);
    }
};

TScene& Scene() {
    static TScene scene;
    return scene;
}

TAnimTransform Placement(int i) {
    TAnimTransform t;
    t.x = float(i % 10 * 80), t.y = float(i / 10 * 60);
    return t;
}

void BM_UpdateHundredObjects(benchmark::State& state) {
    TScene& scene = Scene();
    for (auto _ : state)
        for (int i = 0; i < kObjects; ++i) scene.players[size_t(i)]->Step(16.667f, false, Placement(i));
    state.counters["objects/s"] = benchmark::Counter(double(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}

// The renderer takes 256 commands a frame; the queue is emptied every 12 objects (240 commands)
// so that every layer is really queued. ResetAll only empties lists.
void BM_DrawQueueHundredObjects(benchmark::State& state) {
    TScene& scene = Scene();
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            if (i % 12 == 0) scene.renderer.ResetAll();
            scene.players[size_t(i)]->Draw(scene.renderer, ~0u, Placement(i));
        }
        benchmark::DoNotOptimize(scene.renderer.QueuedCount());
    }
    state.counters["objects/s"] = benchmark::Counter(double(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}

void BM_FrameHundredObjects(benchmark::State& state) {
    TScene& scene = Scene();
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            if (i % 12 == 0) scene.renderer.ResetAll();
            scene.players[size_t(i)]->Step(16.667f, false, Placement(i));
            scene.players[size_t(i)]->Draw(scene.renderer, ~0u, Placement(i));
        }
    }
}

const std::vector<std::string>& Pictures() {
    static const std::vector<std::string> pictures = [] {
        std::vector<std::string> p;
        for (int i = 0; i < kPictures; ++i) p.push_back(Png(kPicW, kPicH, i));
        return p;
    }();
    return pictures;
}

const std::string& PictureAnimation() {
    static const std::string bytes = [] {
        TABMPFile f;
        f.data = std::make_shared<TABMPData10>();
        f.data->width = kPicW, f.data->height = kPicH;
        TABMPMotion10 m;
        for (int i = 0; i < kPictures; ++i) {
            TABMPLayer10 l;
            TABMPKey k;
            k.kind = akImage, k.imageA = uint8_t(i);
            l.keys.push_back(k);
            m.layers.push_back(l);
            f.images.push_back({"pic" + std::to_string(i), aiPng, Pictures()[size_t(i)]});
        }
        f.data->motions.push_back(m);
        return WriteAnimationFile(f);
    }();
    return bytes;
}

// The image cache's budget is 0, so every load decodes its pictures again.
void BM_LoadAnimationWithPictures(benchmark::State& state) {
    SetErrorLogFileName("");
    const std::string& bytes = PictureAnimation();
    for (auto _ : state) {
        TAnimationBMP p;
        TMemoryStream s(bytes);
        if (!p.Load(s, "bench\\pictures.b") || p.Images().size() != size_t(kPictures)) {
            state.SkipWithError("the animation did not load");
            return;
        }
        benchmark::DoNotOptimize(p.Image(kPictures - 1)->Picture()->Row(kPicH - 1)[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictures * kPicW * kPicH * 4);
}

// The same pictures decoded by the engine's reader straight into images, all held until the end of
// the iteration as an animation holds them.
void BM_DecodePicturesDirectly(benchmark::State& state) {
    for (auto _ : state) {
        TARGB8888 images[kPictures];
        for (int i = 0; i < kPictures; ++i) {
            TMemoryStream s(Pictures()[size_t(i)]);
            images[i].LoadFromStream(s, "direct.png");
        }
        benchmark::DoNotOptimize(images[kPictures - 1].Row(kPicH - 1)[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictures * kPicW * kPicH * 4);
}

BENCHMARK(BM_UpdateHundredObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawQueueHundredObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameHundredObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAnimationWithPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePicturesDirectly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The median of repeated runs where there is one (the machine may be busy), else the one run;
    // in each benchmark's own unit.
    auto t = [&](const std::string& n) {
        for (const std::string& key : {n + "_median", n})
            if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
        return 0.0;
    };
    if (t("BM_FrameHundredObjects") > 0)
        std::printf("%d objects of %d layers: %.1f us per frame (update %.1f us, draw queue %.1f us)\n", kObjects,
                    kLayers, t("BM_FrameHundredObjects"), t("BM_UpdateHundredObjects"), t("BM_DrawQueueHundredObjects"));
    if (t("BM_LoadAnimationWithPictures") > 0 && t("BM_DecodePicturesDirectly") > 0)
        std::printf("loading a .b of %d %dx%d PNG pictures %.2f ms, decoding them directly %.2f ms: ratio %.3f\n",
                    kPictures, kPicW, kPicH, t("BM_LoadAnimationWithPictures"), t("BM_DecodePicturesDirectly"),
                    t("BM_LoadAnimationWithPictures") / t("BM_DecodePicturesDirectly"));
    benchmark::Shutdown();
    return 0;
}
