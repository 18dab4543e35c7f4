// Interpreter throughput: commands per second of a tight counting loop, the time of a frame of
// 10,000 mixed commands (text functions, conditions, variable writes, a subroutine call), and the
// time of a frame of 10,000 commands that the thread meets for the first time (a story script run
// line after line). A game may run 10,000 commands per frame at up to 100 frames per second, so
// 1,000,000 commands per second is the budget; each benchmark reports how many times over budget
// the interpreter runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMemoryDataSource.h"
#include "platform/GameFiles.h"
#include "script/ZuvScriptLib.h"

using namespace zuv;

namespace {

constexpr double kBudget = 10000.0 * 100.0;  // commands per second a game may ask for

std::unique_ptr<TZuvScript> MakeThread(TMemoryDataSource& data, const std::string& script) {
    // The thread makes its save folder at start: keep it out of the working folder.
    struct TRoot {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zuv-bench-" + std::to_string(::getpid()));
        TRoot() { std::filesystem::create_directories(path); }
        ~TRoot() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const TRoot root;
    platform::SetGameRoot(root.path);
    SetErrorLogFileName("");
    data.add("StartUp.s", script);
    SetDataSource(&data);
    auto t = std::make_unique<TZuvScript>("GameThread");
    t->Initialise(TZuvScriptParts{});
    return t;
}

void BM_TightLoop(benchmark::State& state) {
    const int n = 100000;
    TMemoryDataSource data;
    auto t = MakeThread(data, "@@top\n\\gvar,int,i,n\n\\for,i=0,i<" + std::to_string(n) +
                                  ",i++\n\\cal,n=n+1\n\\next\n\\clk\n");
    int64_t commands = 0;
    for (auto _ : state) {
        t->ExecuteLine("\\go,@@top,\"StartUp.s\"");
        t->CurrentRoutine()->state = TRoutineState::Running;  // leave the click wait of the last round
        while (t->CurrentRoutine()->state == TRoutineState::Running && !ErrorRaised()) t->Step(10, true, true);
        commands += 2 * int64_t(n);
    }
    if (ErrorRaised()) {
        for (auto& l : ErrorLogLines()) std::fprintf(stderr, "%s\n", l.c_str());
        state.SkipWithError("the script failed");
    }
    state.SetItemsProcessed(commands);
    state.counters["x_budget"] =
        benchmark::Counter(double(commands) / kBudget, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TightLoop)->Unit(benchmark::kMillisecond);

// One frame runs exactly the 10,000 commands of the default limit; the loop never ends.
void BM_MixedFrame(benchmark::State& state) {
    TMemoryDataSource data;
    auto t = MakeThread(data, R"(@@top
\gvar,int,i,a,len
\gvar,str,s,part
\cal,s="表示テキストabc"
\for
  \cal,i=i+1
  \len,s
  \cal,len=ResultInt
  \cpy,s,2,3
  \cal,part=ResultStr
  \if,i%2==0
    \cal,a=a+len
  \else
    \cal,a=a-1
  \fi
  \sub,@@f,self,i
\next
@@f
\cal,a=a+ParamInt[0]
\ret
)");
    t->ExecuteLine("\\go,@@top,\"StartUp.s\"");
    t->Step(10, true, true);
    int64_t frames = 0;
    for (auto _ : state) {
        t->Step(10, true, true);
        ++frames;
    }
    if (ErrorRaised()) {
        for (auto& l : ErrorLogLines()) std::fprintf(stderr, "%s\n", l.c_str());
        state.SkipWithError("the script failed");
    }
    state.SetItemsProcessed(frames * 10000);
    state.counters["x_budget"] =
        benchmark::Counter(double(frames) * 10000.0 / kBudget, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixedFrame)->Unit(benchmark::kMicrosecond);

// A frame of 10,000 commands that each run for the first time, as a story script runs line after
// line: every command and expression text is new to the thread.
void BM_FirstPassFrame(benchmark::State& state) {
    std::string script = "@@top\n\\gvar,int,a,b\n\\gvar,str,s\n";
    for (int i = 0; i < 10000; ++i) {
        switch (i % 4) {
        case 0: script += "\\cal,a=a+" + std::to_string(i) + "\n"; break;
        case 1: script += "\\cal,s=\"line " + std::to_string(i) + "\"\n"; break;
        case 2: script += "\\if,a>" + std::to_string(i) + "\n\\cal,b=b+1\n\\fi\n"; break;
        default: script += "\\len,\"text " + std::to_string(i) + "\"\n"; break;
        }
    }
    script += "\\clk\n";
    TMemoryDataSource data;
    auto t = MakeThread(data, script);
    int64_t commands = 0;
    for (auto _ : state) {
        // A new thread each round, so that nothing is known of the texts yet.
        state.PauseTiming();
        t.reset();
        t = std::make_unique<TZuvScript>("GameThread");
        t->Initialise(TZuvScriptParts{});
        t->ExecuteLine("\\go,@@top,\"StartUp.s\"");
        state.ResumeTiming();
        t->Step(10, true, true);
        commands += 10000;
    }
    if (ErrorRaised()) {
        for (auto& l : ErrorLogLines()) std::fprintf(stderr, "%s\n", l.c_str());
        state.SkipWithError("the script failed");
    }
    state.SetItemsProcessed(commands);
    state.counters["x_budget"] = benchmark::Counter(double(commands) / kBudget, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstPassFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
