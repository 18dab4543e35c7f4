// `zuvpack build --compress --scramble` of a 200 MB mixed game folder (script-like text, bytes that
// look already compressed, picture-like rows) with one job and with every core, beside
// `tar | gzip` of the same folder run through the shell as the peer. The ratios at the end say how
// much the cores buy and where the pack build stands against the peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "../tools/zuvpack/PackCommands.cpp"
#include "BenchRatio.h"
#include "platform/GameFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 2 << 20;  // 100 files of 2 MiB
constexpr int kFiles = 100;

std::string TextFile(std::mt19937& rng) {
    static const char* words[] = {"\\msg,", "\"", "the", "window", "opens", "@@scene", "\\wait,500", "\r\n",
                                  "\\bg,", "chara_", "face", ".png", "\\se,", "voice", "01", "\\jump,"};
    std::string s;
    while (s.size() < kFileSize) {
        s += words[rng() % 16];
        s += ' ';
    }
    s.resize(kFileSize);
    return s;
}

std::string RandomFile(std::mt19937& rng) {
    std::string s(kFileSize, '\0');
    for (auto& c : s) c = char(rng());
    return s;
}

// Rows of a 32-bit picture: flat areas and gradients with a little noise, as drawn art has.
std::string PictureFile(std::mt19937& rng) {
    std::string s(kFileSize, '\0');
    const size_t width = 1024 * 4;
    for (size_t i = 0; i < s.size(); ++i) {
        const size_t x = (i % width) / 4, y = i / width, channel = i % 4;
        const int base = channel == 3 ? 255 : int((x / 64 + y / 32 + channel * 40) % 256);
        s[i] = char(base + ((rng() & 15) == 0 ? int(rng() % 3) : 0));
    }
    return s;
}

struct TFolder {
    fs::path dir;
    TFolder() {
        dir = fs::temp_directory_path() / ("zuv_bench_pack_build_" + std::to_string(std::random_device{}()));
        std::mt19937 rng(7);
        for (int i = 0; i < kFiles; ++i) {
            const int kind = i % 3;
            const std::string bytes = kind == 0 ? TextFile(rng) : kind == 1 ? RandomFile(rng) : PictureFile(rng);
            const char* folder = kind == 0 ? "script" : kind == 1 ? "voice" : "bg";
            const char* ext = kind == 0 ? ".s" : kind == 1 ? ".ogg" : ".bmp";
            const fs::path p = dir / "game" / folder / (std::to_string(i) + ext);
            fs::create_directories(p.parent_path());
            std::string why;
            if (!zuv::platform::WriteFileAtomic(p, bytes, &why)) {
                std::fprintf(stderr, "cannot write %s\n", why.c_str());
                std::exit(1);
            }
        }
    }
    ~TFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path Game() const { return dir / "game"; }
};

TFolder& Folder() {
    static TFolder f;
    return f;
}

void Pack(benchmark::State& state, unsigned jobs) {
    const TFolder& f = Folder();
    const fs::path out = f.dir / "data0.pack";
    std::ostringstream o, e;
    for (auto _ : state) {
        const int code = zuv::pack::RunZuvPack({"build", "--compress", "--scramble", "--quiet", "--jobs",
                                                std::to_string(jobs), f.Game().string(), out.string()},
                                               o, e);
        if (code != 0) state.SkipWithError(e.str().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFiles * kFileSize));
    std::error_code ec;
    state.counters["stored%"] = 100.0 * double(fs::file_size(out, ec)) / double(kFiles * kFileSize);
}

void BM_PackBuildOneJob(benchmark::State& state) { Pack(state, 1); }
void BM_PackBuildAllCores(benchmark::State& state) { Pack(state, std::max(1u, std::thread::hardware_concurrency())); }

// The peer: one gzip stream over a tar of the same folder (paths made here, quoted for the shell).
void BM_TarGzip(benchmark::State& state) {
    const TFolder& f = Folder();
    const fs::path out = f.dir / "game.tar.gz";
    const std::string command = "tar -cf - -C '" + f.dir.string() + "' game | gzip -6 > '" + out.string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tar | gzip failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFiles * kFileSize));
    std::error_code ec;
    state.counters["stored%"] = 100.0 * double(fs::file_size(out, ec)) / double(kFiles * kFileSize);
}

BENCHMARK(BM_PackBuildOneJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PackBuildAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TarGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Folder();  // the folder is written before any run is timed
    zuv::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%u cores, %d MiB; how many times faster the first is than the second:\n",
                std::max(1u, std::thread::hardware_concurrency()), int(kFiles * kFileSize >> 20));
    const std::string run = "/iterations:1/real_time";
    zuv::bench::PrintRatio(reporter, "all cores vs one job", "BM_PackBuildAllCores" + run, "BM_PackBuildOneJob" + run);
    zuv::bench::PrintRatio(reporter, "all cores vs tar | gzip", "BM_PackBuildAllCores" + run, "BM_TarGzip" + run);
    zuv::bench::PrintRatio(reporter, "one job vs tar | gzip", "BM_PackBuildOneJob" + run, "BM_TarGzip" + run);
    benchmark::Shutdown();
    return 0;
}
