// Sound: sixteen streams filled with the equaliser and gain control on (as a share of real time:
// the goal is under 2% of one core), the whole-file decode of a 5 s and a 30 s file beside
// libvorbisfile's own ov_read loop on the same file (goal: within 1.1x), the silence skip over
// five minutes of silence, and the device mixer's cost per 10 ms of output.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstring>

#include "BenchRatio.h"
#include "audio/OggDataLib.h"
#include "audio/OggPlayerLib.h"
#include "common/OggFixtures.h"
#include "platform/ManualAudioDevice.h"

namespace zuv {
namespace {

const std::string& Music(int seconds) {
    static std::map<int, std::string> files;
    auto it = files.find(seconds);
    if (it == files.end())
        it = files.emplace(seconds, test::EncodeOgg(test::Tone(44100, 2, seconds, 440, 12000, 554), 44100, 2, {}, 0.4f))
                 .first;
    return it->second;
}

// Sixteen looping streams mixed into one ring half of the default 131072-byte ring (0.37 s), with
// the equaliser and gain control on (1) and, for comparison, off (0): decoding alone.
void BM_SixteenStreams(benchmark::State& state) {
    const bool processing = state.range(0) != 0;
    platform::TManualAudioDevice device;
    TOggPlayer player(device, 131072);
    const double curve[4] = {1.4, 0.6, 0.9, 1.2};
    for (int i = 0; i < TOggPlayer::kStreamCount; ++i) {
        TOggData& s = player.Stream(i);
        s.Open(std::make_unique<TMemoryStream>(Music(30)));
        if (processing) {
            s.SetCurve4(0, curve);
            s.SetGainControl(20000, 800, 0.05, 1.0);
        }
        s.SeekTime(i * 1.7);
        s.Play(true);
    }
    player.SetOutputEnabled(true);
    std::vector<uint8_t> half(65536);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        player.Refill(0, half.data(), half.size());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(half.data());
    }
    const double audio = double(state.iterations()) * 65536.0 / kOggBytesPerSecond;
    state.counters["share_of_real_time_%"] = 100.0 * seconds / audio;
}
BENCHMARK(BM_SixteenStreams)->ArgName("equaliser_and_gain_control")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WholeFileDecodeOurs(benchmark::State& state) {
    const TMemoryStream file(Music(int(state.range(0))));
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        DecodeWholeOgg(file, pcm);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcm.size() * 2));
}
// The fastest of repeated runs is the one least disturbed by whatever else the machine does.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_WholeFileDecodeOurs)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("min", Fastest);

// The peer: libvorbisfile opened on the same bytes in memory, read to the end with ov_read.
struct TMemoryFile {
    const std::string* bytes;
    size_t at = 0;
};

void BM_WholeFileDecodeOvRead(benchmark::State& state) {
    const std::string& bytes = Music(int(state.range(0)));
    ov_callbacks cb{};
    cb.read_func = [](void* p, size_t size, size_t n, void* src) -> size_t {
        auto* f = static_cast<TMemoryFile*>(src);
        const size_t want = std::min(size * n, f->bytes->size() - f->at);
        std::memcpy(p, f->bytes->data() + f->at, want);
        f->at += want;
        return size ? want / size : 0;
    };
    cb.seek_func = [](void* src, ogg_int64_t off, int whence) -> int {
        auto* f = static_cast<TMemoryFile*>(src);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f->at) : int64_t(f->bytes->size());
        if (base + off < 0 || base + off > int64_t(f->bytes->size())) return -1;
        f->at = size_t(base + off);
        return 0;
    };
    cb.tell_func = [](void* src) -> long { return long(static_cast<TMemoryFile*>(src)->at); };
    std::vector<char> pcm;
    for (auto _ : state) {
        TMemoryFile f{&bytes};
        OggVorbis_File vf;
        if (ov_open_callbacks(&f, &vf, nullptr, 0, cb) < 0) {
            state.SkipWithError("ov_open_callbacks");
            return;
        }
        pcm.assign(size_t(ov_pcm_total(&vf, -1)) * 4, 0);
        size_t done = 0;
        int bitstream = 0;
        for (long r; done < pcm.size() && (r = ov_read(&vf, pcm.data() + done, int(pcm.size() - done), 0, 2, 1, &bitstream)) > 0;)
            done += size_t(r);
        ov_clear(&vf);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcm.size()));
}
BENCHMARK(BM_WholeFileDecodeOvRead)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("min", Fastest);

void BM_SkipSilenceFiveMinutes(benchmark::State& state) {
    static const std::string silence = test::EncodeOgg(test::Silence(44100, 2, 300), 44100, 2, {}, -0.1f);
    TOggData ogg(16384);
    ogg.Open(std::make_unique<TMemoryStream>(silence));
    for (auto _ : state) {
        ogg.SeekTime(0);
        ogg.SkipSilence(100);
        benchmark::DoNotOptimize(ogg.Tell());
    }
}
BENCHMARK(BM_SkipSilenceFiveMinutes)->Unit(benchmark::kMillisecond);

// Fifteen buffer channels playing (with volume and pan) and the stream ring, 441 frames a time.
void BM_MixerPer10ms(benchmark::State& state) {
    platform::TManualAudioDevice device;
    std::string error;
    device.Open(error);
    auto pcm = std::make_shared<const std::vector<int16_t>>(test::Tone(44100, 2, 2.0, 300, 8000));
    for (int ch = 0; ch < 15; ++ch) {
        device.AttachBuffer(ch, pcm);
        device.SetVolume(ch, -300 * (ch % 4));
        device.SetPan(ch, (ch - 7) * 500);
        device.Play(ch, size_t(ch) * 4000, true);
    }
    device.StartStream(15, 131072, [](size_t, uint8_t* dst, size_t n) { std::memset(dst, 0, n); });
    for (auto _ : state) device.Advance(441);
}
BENCHMARK(BM_MixerPer10ms)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zuv

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zuv::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ratios of the fastest of 7 runs (above 1: ours is faster than libvorbisfile's ov_read loop):\n");
    for (const char* s : {"5", "30"})
        zuv::bench::PrintRatio(reporter, std::string("whole-file decode of ") + s + " s: ours vs ov_read loop",
                               std::string("BM_WholeFileDecodeOurs/") + s + "/repeats:7_min",
                               std::string("BM_WholeFileDecodeOvRead/") + s + "/repeats:7_min");
    benchmark::Shutdown();
    return 0;
}
