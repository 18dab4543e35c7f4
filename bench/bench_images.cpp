// Picture loading through the image cache beside libpng and libjpeg-turbo decoding the same files
// directly (the overhead ratio is printed at the end), and motion movie frame decoding in frames
// per second for every encoding.
#include <benchmark/benchmark.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "animation/uMovieDecoder.h"
#include "animation/uMovieWriter.h"
#include "graphics/uARGB8888Manager.h"
#include "graphics/uImageFile.h"

using namespace zuv;

namespace {

// Every picture, byte rate, last-pixel read and printed size below relies on these two. A decoded
// frame at four bytes a pixel is 800 * 600 * 4 = 1,920,000 bytes.
constexpr int kW = 800, kH = 600;

// Smooth gradients with a little noise and a varying alpha: the kind of picture a game loads,
// neither trivially compressible nor noise.
TPixelBuffer TestPicture(int shift = 0) {
    TPixelBuffer p;
    p.Allocate(kW, kH);
    // The fixed seed gives the same noise on every call, so pictures with equal shift are
    // identical and runs stay comparable.
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The noise takes bits 16 to 18
            // because the lowest bits of such a generator repeat after very few steps.
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 7);
            const int xs = x + shift * 7;
            // The mask wraps instead of clamping: at x = 799 with shift 0 the gradient gives 254,
            // and noise 7 makes 261, which becomes 5. Larger shifts push xs past kW and wrap in
            // the same way.
            const uint32_t r = uint32_t((xs * 255 / kW + noise) & 255);
            const uint32_t g = uint32_t((y * 255 / kH + noise) & 255);
            // The sine term stays between 28 and 228, so the conversion to unsigned never sees a
            // negative value.
            const uint32_t b = uint32_t(128 + 100 * std::sin((xs + y) * 0.02)) & 255;
            // Alpha falls from 255 at the left edge to 0 at x = 400 and climbs back to 254 at x =
            // 799, so it fits the top byte without a mask.
            const uint32_t a = uint32_t(std::abs(x - kW / 2) * 255 / (kW / 2));
            p.Row(y)[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return p;
}

const std::string& PngFile() {
    // Encoded once, on the first call. The benchmarks fetch the bytes before their timing loop, so
    // encoding is never measured.
    static const std::string bytes = [] {
        TPixelBuffer p = TestPicture();
        TMemoryStream s;
        EncodePng(s, p.Data(), kW, kH, kW, true);
        return s.Bytes();
    }();
    return bytes;
}

const std::string& JpegFile() {
    static const std::string bytes = [] {
        TPixelBuffer p = TestPicture();
        TMemoryStream s;
        EncodeJpeg(s, p.Data(), kW, kH, kW, 85);
        return s.Bytes();
    }();
    return bytes;
}

// Budget 0: every release evicts, so each acquisition decodes afresh.
void ThroughCache(benchmark::State& state, const std::string& file, const char* name) {
    TARGB8888Manager cache(0);
    TMemoryStream s(file);
    for (auto _ : state) {
        // The stream is shared by all iterations and has to be rewound for each decode.
        s.Seek(0);
        auto image = cache.AcquireImage(s, int32_t(file.size()), name);
        if (!image) {
            state.SkipWithError("the cache gave no image");
            return;
        }
        // Reading the last pixel keeps the result in use. It has to come before the release, which
        // with a zero budget may end the image's life.
        benchmark::DoNotOptimize(image->Row(kH - 1)[kW - 1]);
        cache.ReleaseImage(image);
    }
    // Checks the premise of the measurement: an image left in the cache would mean that later
    // rounds could be hits instead of decodes.
    if (cache.Count() != 0) state.SkipWithError("the cache kept an image it should have evicted");
    // Counts decoded bytes, not file bytes, so PNG and JPEG rates can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

void BM_PngThroughImageCache(benchmark::State& state) { ThroughCache(state, PngFile(), "bench.png"); }
void BM_JpegThroughImageCache(benchmark::State& state) { ThroughCache(state, JpegFile(), "bench.jpg"); }

// The engine's reader alone, into a plain buffer: separates the reader's own cost from that of
// the image type and the cache.
void ReaderOnly(benchmark::State& state, const std::string& file, const char* ext) {
    for (auto _ : state) {
        // Stream and pixel buffer are built anew inside the timed loop, so their set-up is part of
        // the reader's figure and no storage carries over from the round before.
        TMemoryStream s(file);
        TPixelBuffer p;
        if (!DecodePictureFile(s, ext, p)) {
            state.SkipWithError("the reader refused the file");
            return;
        }
        benchmark::DoNotOptimize(p.Row(kH - 1)[kW - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

void BM_PngReaderOnly(benchmark::State& state) { ReaderOnly(state, PngFile(), ".png"); }
void BM_JpegReaderOnly(benchmark::State& state) { ReaderOnly(state, JpegFile(), ".jpg"); }

void BM_PngLibpngDirect(benchmark::State& state) {
    const std::string& file = PngFile();
    for (auto _ : state) {
        png_image image;
        // libpng's simplified API requires a zeroed structure with its version set before reading
        // begins.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
            state.SkipWithError(image.message);
            return;
        }
        // Must be set between begin and finish: it selects the conversion, and PNG_IMAGE_SIZE
        // below depends on it.
        image.format = PNG_FORMAT_BGRA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        // Stride 0 means tightly packed rows. This call also frees libpng's internal state,
        // whether it succeeds or not, so no separate cleanup follows.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError(image.message);
            return;
        }
        benchmark::DoNotOptimize(pixels.back());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

void BM_JpegLibjpegDirect(benchmark::State& state) {
    const std::string& file = JpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        // The error manager must be in place before the decompressor is created. The standard one
        // ends the process on a fatal error, which is why no result is tested below.
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(file.data()), file.size());
        jpeg_read_header(&d, TRUE);
        // These settings belong between reading the header, which fills in defaults, and starting
        // the decompression, which fixes them.
        d.out_color_space = JCS_EXT_BGRA;  // the same output and settings as the engine's reader
        d.dct_method = JDCT_ISLOW;
        d.do_block_smoothing = FALSE;
        jpeg_start_decompress(&d);
        std::vector<uint8_t> pixels(size_t(d.output_width) * d.output_height * 4);
        while (d.output_scanline < d.output_height) {
            // The library advances output_scanline by the rows it delivered, so the target follows
            // it: scanline 2 starts at byte 2 * 800 * 4 = 6400.
            JSAMPROW row = pixels.data() + size_t(d.output_scanline) * d.output_width * 4;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.back());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

// 30 different 800x600 frames in one encoding; each iteration seeks to the next frame and
// decodes it.
void BM_MovieFrameDecode(benchmark::State& state) {
    const int32_t encoding = int32_t(state.range(0));
    // The library may call this function several times while it settles on an iteration count.
    // Keeping the movies by encoding means each is written only once, outside the timed loop.
    static std::map<int32_t, std::string> movies;
    if (!movies.count(encoding)) {
        TMovieWriter w;
        w.quality = 85;
        for (int i = 0; i < 30; ++i) w.AddFrame(TestPicture(i), encoding);
        movies[encoding] = w.Finish();
    }
    TMotionMovie movie;
    movie.Open(std::make_unique<TMemoryStream>(movies[encoding]));
    int32_t frame = 0;
    for (auto _ : state) {
        // Starts with frame 1 and wraps from 29 to 0, so successive iterations ask for different
        // frames.
        frame = (frame + 1) % movie.FrameCount();
        movie.SeekFrame(frame);
        TPixelBuffer* p = movie.Decode();
        benchmark::DoNotOptimize(p->Row(kH - 1)[kW - 1]);
    }
    // Guards against a decoder that hands back a kept picture: there must be at least one real
    // decode per iteration.
    if (movie.PicturesDecoded() < uint64_t(state.iterations()))
        state.SkipWithError("frames were not decoded");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Average over the whole movie, container data included, rounded down.
    state.SetLabel(std::to_string(movies[encoding].size() / 30) + " bytes/frame");
}

BENCHMARK(BM_PngThroughImageCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngReaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThroughImageCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegReaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieFrameDecode)
    ->ArgName("encoding")
    ->Arg(kMovieJpeg)
    ->Arg(kMovieGreyJpeg)
    ->Arg(kMovieJpegAlpha)
    ->Arg(kMovieRaw24)
    ->Arg(kMovieRaw32)
    ->Arg(kMovieRaw565)
    ->Arg(kMovieRaw4444)
    ->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every benchmark (the median when run with repetitions), so the
// ratios can be printed after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Seconds per iteration, keyed by function name without arguments. The movie encodings
    // therefore share one entry, which PrintRatio is not asked for.
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            // The accumulated time covers all iterations of a run: 0.5 s over 100 iterations gives
            // 5 ms. The check above keeps out failed runs and a division by zero.
            const double t = r.real_accumulated_time / double(r.iterations);
            // Without a median the latest run wins. Once a median is stored, plain runs no longer
            // replace it.
            if (r.run_type == Run::RT_Iteration && !medians_.count(r.run_name.function_name))
                seconds[r.run_name.function_name] = t;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                seconds[r.run_name.function_name] = t;
                medians_.insert(r.run_name.function_name);
            }
        }
        // The base class prints the usual table; without this call the results would only be
        // collected.
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> medians_;
};

void PrintRatio(const TRatioReporter& rep, const char* what, const std::string& cache,
                const std::string& reader, const std::string& peer) {
    auto a = rep.seconds.find(cache), r = rep.seconds.find(reader), b = rep.seconds.find(peer);
    // A benchmark that was filtered out or failed has no entry, and then the whole line is left
    // out. The names passed by main must match the registered functions, or the ratio silently
    // disappears.
    if (a == rep.seconds.end() || r == rep.seconds.end() || b == rep.seconds.end()) return;
    // Times are converted from seconds to milliseconds; the ratios need no unit. A cache time of 6
    // ms against 5 ms direct prints 1.200.
    std::printf("%s %dx%d: image cache %.3f ms, reader alone %.3f ms, direct %.3f ms; "
                "overhead ratio cache/direct %.3f, reader/direct %.3f\n",
                what, kW, kH, a->second * 1e3, r->second * 1e3, b->second * 1e3, a->second / b->second,
                r->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains is a mistake and stops the
    // program before any run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only valid after the run above, which fills the reporter's times.
    PrintRatio(reporter, "PNG (libpng)", "BM_PngThroughImageCache", "BM_PngReaderOnly", "BM_PngLibpngDirect");
    PrintRatio(reporter, "JPEG (libjpeg-turbo)", "BM_JpegThroughImageCache", "BM_JpegReaderOnly",
               "BM_JpegLibjpegDirect");
    benchmark::Shutdown();
    return 0;
}
