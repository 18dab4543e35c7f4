// Name lookup in an archive of 65,000 entries through the embedded name index, the external
// ".hash" index and the linear search of a version 1.0 archive; and OpenData of an entry that is
// already in the stream cache, beside the same read from the pack. A table at the end prints the
// figures side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "foundation/uFilePackWriter.h"
#include "platform/GameFiles.h"

namespace fs = std::filesystem;

namespace {

// Each of the three archives holds this many entries, and the query list has one name for each of
// them, so every lookup asks for a name that was written.
constexpr int kEntries = 65000;

// The writer and the query list both build names here, so they agree byte for byte. For i = 7, 7 %
// 6 = 1 gives "chara\\face\\item_7.dat"; the number keeps names unique although the folders
// repeat.
std::string EntryName(int i) {
    static const char* folders[] = {"bg", "chara\\face", "voice\\ch01", "se", "script", "system\\menu"};
    return std::string(folders[i % 6]) + "\\item_" + std::to_string(i) + ".dat";
}

struct TFixture {
    fs::path dir;
    std::unique_ptr<zuv::THashFilePack> embedded, external, linear;
    std::vector<std::string> queries;  // names in a shuffled order, as a game asks for them

    TFixture() {
        // The random suffix keeps two runs at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("zuv_bench_pack_" + std::to_string(std::random_device{}()));
        // One call makes both the root and GameData, which OpenGameWith later needs for its own
        // pack.
        fs::create_directories(dir / "GameData");
        Write(20, dir / "embedded.pack", false);
        Write(20, dir / "external.pack", true);
        Write(10, dir / "linear.pack", false);
        embedded = std::make_unique<zuv::THashFilePack>(dir / "embedded.pack", true);
        external = std::make_unique<zuv::THashFilePack>(dir / "external.pack", true);
        linear = std::make_unique<zuv::THashFilePack>(dir / "linear.pack", true);
        for (int i = 0; i < kEntries; ++i) queries.push_back(EntryName(i));
        // The fixed seed gives all three lookup benchmarks the same order. Shuffling also lets a
        // short run, as the linear search may have, sample names from the whole archive and not
        // just its start.
        std::shuffle(queries.begin(), queries.end(), std::mt19937(3));
    }
    ~TFixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void Write(int version, const fs::path& file, bool hash) {
        zuv::TFilePackWriter w(version);
        w.BeginFile(file);
        for (int i = 0; i < kEntries; ++i) w.Add(EntryName(i), "x", false, false);
        w.Finish();
        // Written after Finish, beside the pack: external.pack gets external.hash. The path is
        // copied first because replace_extension changes the object it is called on.
        if (hash) w.WriteExternalIndex(fs::path(file).replace_extension(".hash"));
    }
};

// Built on first use, which falls outside the timed loops, and destroyed after main returns.
TFixture& Fixture() {
    static TFixture f;
    return f;
}

void Lookup(benchmark::State& state, zuv::THashFilePack& pack) {
    const auto& q = Fixture().queries;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack.IndexOf(q[i]));
        // Wraps to the first query after the last, so the iteration count may exceed the number of
        // names.
        if (++i == q.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_LookupEmbeddedIndex(benchmark::State& state) { Lookup(state, *Fixture().embedded); }
void BM_LookupExternalIndex(benchmark::State& state) { Lookup(state, *Fixture().external); }
void BM_LookupLinearSearch(benchmark::State& state) { Lookup(state, *Fixture().linear); }
BENCHMARK(BM_LookupEmbeddedIndex);
BENCHMARK(BM_LookupExternalIndex);
BENCHMARK(BM_LookupLinearSearch);

// A game root with one pack holding entries of the given sizes.
void OpenGameWith(size_t size, bool cached) {
    // The library may call a benchmark several times to settle its iteration count; the pack is
    // rebuilt only when the size changes. No benchmark uses size 0, so the first call builds it.
    static size_t openedSize = 0;
    auto& f = Fixture();
    if (openedSize != size) {
        // The old pack is closed before the same data0.pack is written again.
        zuv::CloseDataPacks();
        std::string body(size, 'p');
        for (size_t i = 0; i < size; i += 97) body[i] = char(i);
        zuv::TFilePackWriter w(30);
        w.BeginFile(f.dir / "GameData" / "data0.pack");
        w.Add("system\\menu\\layout.dat", body, true, true);
        w.Finish();
        zuv::platform::SetGameRoot(f.dir);
        zuv::OpenDataPacks("GameData\\");
        openedSize = size;
    }
    // Set on every call, because both benchmarks share the open pack. 64 MiB holds the largest
    // entry, 1 MiB, with room to spare.
    zuv::StreamCache()->SetCapacity(cached ? 64 << 20 : 0);
}

void OpenData(benchmark::State& state, bool cached) {
    OpenGameWith(size_t(state.range(0)), cached);
    for (auto _ : state) {
        // The case differs from the stored "system\\menu\\layout.dat", so the run depends on a
        // lookup that ignores case.
        auto s = zuv::OpenData("System\\Menu\\Layout.dat");
        if (!s) state.SkipWithError("entry not found");
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_OpenDataCached(benchmark::State& state) { OpenData(state, true); }
void BM_OpenDataFromPack(benchmark::State& state) { OpenData(state, false); }
BENCHMARK(BM_OpenDataCached)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_OpenDataFromPack)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

class TSideBySide : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Failed runs are left out, so the closing table omits them. No benchmark here sets a
        // unit, so the adjusted time is in nanoseconds per iteration.
        for (const auto& r : runs)
            if (!r.error_occurred) ns[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TSideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& ns = reporter.ns;
    std::printf("\nname lookup, %d entries (ns per lookup):\n", kEntries);
    const char* lookups[] = {"BM_LookupEmbeddedIndex", "BM_LookupExternalIndex", "BM_LookupLinearSearch"};
    // A command-line filter may have left a benchmark out, hence the check. n + 3 drops the "BM_"
    // prefix.
    for (const char* n : lookups)
        if (ns.count(n)) std::printf("  %-24s %12.0f\n", n + 3, ns[n]);
    if (ns.count(lookups[0]) && ns.count(lookups[2]))
        std::printf("  linear search / embedded index: %.0fx\n", ns[lookups[2]] / ns[lookups[0]]);
    std::printf("\nOpenData of a cached entry beside a read from the pack (ns per call):\n");
    // The sizes must match the Arg values at registration, since they form the keys: 64 << 10
    // looks up "BM_OpenDataCached/65536".
    for (int size : {1 << 10, 64 << 10, 1 << 20}) {
        const std::string a = "BM_OpenDataCached/" + std::to_string(size), b = "BM_OpenDataFromPack/" + std::to_string(size);
        if (ns.count(a) && ns.count(b))
            std::printf("  %8d bytes: cached %10.0f   from pack %10.0f   (%.1fx)\n", size, ns[a], ns[b], ns[b] / ns[a]);
    }
    // Must come before main returns, when the fixture's destructor deletes the folder holding this
    // pack.
    zuv::CloseDataPacks();
    benchmark::Shutdown();
    return 0;
}
