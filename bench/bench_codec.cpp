// Byte pair compression and expansion beside zlib's deflate and inflate on the same bytes. After
// the runs a table prints both throughputs, their ratio and the compressed sizes side by side.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "foundation/uMiscCodec.h"
#include "platform/TextCodec.h"

namespace {

// About 1 MiB of script text: commands, Japanese lines, labels, as the packs mostly hold.
const std::string& ScriptInput() {
    // Built on the first call and kept, so each benchmark that asks for script text measures the
    // very same bytes and none pays for building them inside its timed loop.
    static const std::string s = [] {
        const std::string lines[] = {
            zuv::Cp932(u8"\\msg,\"今日はいい天気ですね。散歩に行きましょうか。\"\r\n"),
            "\\img,\"bg\\\\park_day.png\",0,0\r\n",
            "\\wait,500\r\n",
            zuv::Cp932(u8"\\msg,\"【ソラ】「そうだね、行こう！」\"\r\n"),
            "@@label_",
            "\\snd,\"voice\\\\sora_0123.ogg\",1\r\n",
        };
        // The seed is fixed and the raw generator output is reduced with %, so the text is the
        // same in each run and sizes can be compared between runs.
        std::mt19937 rng(7);
        std::string out;
        // The length is tested before a line is added, so the text ends with a whole line and runs
        // slightly past 1,048,576 bytes.
        while (out.size() < (1u << 20)) {
            const auto& l = lines[rng() % 6];
            out += l;
            // The label entry has no line end of its own: drawing 42 here completes it as
            // "@@label_42" plus CR LF.
            if (l == "@@label_") out += std::to_string(rng() % 1000) + "\r\n";
        }
        return out;
    }();
    return s;
}

// About 1 MiB of a 24-bit picture: smooth gradients with a little noise.
const std::string& PictureInput() {
    static const std::string s = [] {
        std::mt19937 rng(9);
        std::string out;
        // 512 rows of 682 pixels at 3 bytes make 1,047,552 bytes, just under 1 MiB.
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 682; ++x) {
                out += char((x / 3 + (rng() & 3)) & 0xFF);
                // The noise adds 0 to 3. On the last rows y / 2 is 255, so the sum can reach 258,
                // which the mask wraps to 2.
                out += char((y / 2 + (rng() & 3)) & 0xFF);
                out += char(((x + y) / 5) & 0xFF);
            }
        return out;
    }();
    return s;
}

// The benchmark argument picks the input: 0 is the script text, any other value the picture.
// InputName must keep the same mapping, or labels and table rows would name the wrong input.
const std::string& Input(int which) { return which == 0 ? ScriptInput() : PictureInput(); }
const char* InputName(int which) { return which == 0 ? "script" : "picture"; }

std::string Deflate(const std::string& in) {
    // compressBound gives zlib's worst-case size, so incompressible input still fits. n goes in as
    // the room available and comes back as the bytes written, to which the string is then cut.
    uLongf n = compressBound(uLong(in.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()),
              Z_DEFAULT_COMPRESSION);
    out.resize(n);
    return out;
}

// A zlib stream does not tell its expanded size up front, so the caller passes it. The result is
// true only if zlib reports success and exactly `size` bytes came out; a shorter result counts as
// a failure.
bool Inflate(const std::string& in, std::string& out, size_t size) {
    out.resize(size);
    uLongf n = uLongf(size);
    return uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                      uLong(in.size())) == Z_OK &&
           n == size;
}

std::map<std::string, double> gPackedRatio;

void BM_PairCompress(benchmark::State& state) {
    const std::string& in = Input(int(state.range(0)));
    size_t packed = 0;
    for (auto _ : state) {
        std::string out = zuv::PairCompressBytes(in);
        packed = out.size();
        benchmark::DoNotOptimize(out);
    }
    // Throughput counts the uncompressed bytes, here and in the other three benchmarks, so that
    // compression and expansion speeds share one basis whatever the packed size.
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
    // The packed size as a percentage of the input: 250,000 bytes from 1,000,000 gives 25.
    // TSideBySide looks the counter up by this exact name.
    state.counters["size%"] = 100.0 * double(packed) / double(in.size());
    state.SetLabel(InputName(int(state.range(0))));
}

void BM_Deflate(benchmark::State& state) {
    const std::string& in = Input(int(state.range(0)));
    size_t packed = 0;
    for (auto _ : state) {
        std::string out = Deflate(in);
        packed = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
    state.counters["size%"] = 100.0 * double(packed) / double(in.size());
    state.SetLabel(InputName(int(state.range(0))));
}

void BM_PairExpand(benchmark::State& state) {
    const std::string& in = Input(int(state.range(0)));
    // Packing happens before the loop, so only expansion is timed. `out` also lives outside it and
    // is reused by each iteration.
    const std::string packed = zuv::PairCompressBytes(in);
    std::string out;
    for (auto _ : state) {
        if (!zuv::PairExpandBytes(packed, out)) state.SkipWithError("expansion failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
    state.SetLabel(InputName(int(state.range(0))));
}

void BM_Inflate(benchmark::State& state) {
    const std::string& in = Input(int(state.range(0)));
    const std::string packed = Deflate(in);
    std::string out;
    for (auto _ : state) {
        if (!Inflate(packed, out, in.size())) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
    state.SetLabel(InputName(int(state.range(0))));
}

// The registered name plus argument, such as "BM_PairCompress/0", is the key main uses to find a
// result. Options that add to the name, such as UseRealTime, would make that look-up miss.
BENCHMARK(BM_PairCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairExpand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps every run's throughput and size so that the pairs can be printed side by side.
class TSideBySide : public benchmark::ConsoleReporter {
public:
    // Both maps are keyed by the full benchmark name. Only the compressing benchmarks set a size,
    // so the expanding ones appear in `speed` alone.
    std::map<std::string, double> speed, size;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            // A failed run leaves no entry, and main then drops the row that needs it.
            if (r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end()) speed[name] = it->second;
            if (auto it = r.counters.find("size%"); it != r.counters.end()) size[name] = it->second;
        }
        // The base class still has to see the runs, since it prints the usual console lines.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TSideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %-22s %12s %12s %8s %9s %9s\n", "input", "pair vs zlib", "pair MB/s", "zlib MB/s",
                "ratio", "pair %", "zlib %");
    for (int which = 0; which < 2; ++which) {
        const std::string arg = "/" + std::to_string(which);
        const struct {
            const char* what;
            std::string ours, peer;
        } pairs[] = {{"compress vs deflate", "BM_PairCompress" + arg, "BM_Deflate" + arg},
                     {"expand vs inflate", "BM_PairExpand" + arg, "BM_Inflate" + arg}};
        for (const auto& p : pairs) {
            // Either side may be absent, for example when a filter on the command line left it
            // out. Testing with count first matters because operator[] would insert a zero and the
            // ratio would be meaningless.
            if (!reporter.speed.count(p.ours) || !reporter.speed.count(p.peer)) continue;
            // Bytes per second become units of 10^6 bytes. The ratio is pair over zlib, so above 1
            // the pair codec is faster: 50 against 200 MB/s prints 0.25x.
            const double a = reporter.speed[p.ours] / 1e6, b = reporter.speed[p.peer] / 1e6;
            std::printf("%-8s %-22s %12.1f %12.1f %7.2fx", InputName(which), p.what, a, b, a / b);
            if (reporter.size.count(p.ours) && reporter.size.count(p.peer))
                std::printf(" %8.1f%% %8.1f%%", reporter.size[p.ours], reporter.size[p.peer]);
            std::printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
