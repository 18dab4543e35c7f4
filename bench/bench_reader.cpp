// The interpreter's hot path: reading out every command of a 10,000-line script and splitting it
// into its elements. Reports lines per second (items_per_second), without replacement rules, with
// a plain rule and the text-line prefix, and with two regular-expression rules.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/uMemoryDataSource.h"
#include "platform/TextCodec.h"
#include "script/ZuvReaderLib.h"

using namespace zuv;

namespace {

constexpr int kLines = 10000;

// A script shaped like a game's: a label every 50 lines, commands with arguments, several
// commands on one line, text lines, comments and blank lines.
std::string MakeScript() {
    const std::string text = Cp932(u8"「今日はいい天気だね」と彼女は言った。");
    std::string s;
    for (int i = 0; i < kLines; ++i) {
        switch (i % 10) {
            case 0: s += (i % 50 == 0) ? "@@scene" + std::to_string(i / 50) : "// comment line"; break;
            case 1: s += "\\img,\"bg\\room" + std::to_string(i) + ".png\",0,0,{x+1},[a,b]"; break;
            case 2: s += text; break;
            case 3: s += "\\wait,100\\se,\"click.ogg\",80\\n"; break;
            case 4: s += "  \\if,{flag" + std::to_string(i) + "==1},\\go,@@scene1"; break;
            case 5: s += text + text; break;
            case 6: s += ""; break;
            case 7: s += "\\msg,\"name\",\"" + text + "\" /* note */"; break;
            case 8: s += "\\var,a,f(1,2),\"x,y\",10,20,30,40"; break;
            default: s += "\\click"; break;
        }
        s += "\r\n";
    }
    return s;
}

void ReadOut(benchmark::State& state, void (*configure)(TZuvReader&)) {
    TMemoryDataSource files;
    files.add("bench.s", MakeScript());
    TZuvReader reader(&files);
    configure(reader);
    if (!reader.LoadScript("bench.s", true)) state.SkipWithError("script did not load");
    size_t elements = 0;
    for (auto _ : state) {
        reader.JumpToLabel("@@scene0", 0, 0);
        for (;;) {
            const std::string command = reader.ReadCommand();
            elements += SplitArguments(command, ',', 9).size();
            if (reader.AtEnd()) break;
        }
    }
    benchmark::DoNotOptimize(elements);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ReadCommands(benchmark::State& s) {
    ReadOut(s, [](TZuvReader&) {});
}
void BM_ReadCommandsPlainRule(benchmark::State& s) {
    ReadOut(s, [](TZuvReader& r) {
        r.SetTextLinePrefix("\\msg,");
        r.AddReplace("click", "clk", 0);
    });
}
void BM_ReadCommandsRegexRules(benchmark::State& s) {
    ReadOut(s, [](TZuvReader& r) {
        r.AddReplace("m/^\\\\wait/", "\\sync", 1);
        r.AddReplace("s/flag(\\d+)/f[$1]/g", "", 2);
    });
}

void BM_LoadScript(benchmark::State& state) {
    TMemoryDataSource files;
    files.add("bench.s", MakeScript());
    TZuvReader reader(&files);
    for (auto _ : state) reader.LoadScript("bench.s", true);
    state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(BM_ReadCommands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCommandsPlainRule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCommandsRegexRules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScript)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
