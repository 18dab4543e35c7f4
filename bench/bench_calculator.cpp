// Expression evaluation as command arguments use it, and variable look-up in large stores.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/ZuvCalculationLib.h"

using namespace zuv;

namespace {

// A calculator with the handful of variables that the argument expressions below name.
struct ArgumentFixture {
    TZuvCalculation calc;
    ArgumentFixture() {
        calc.DeclareFromText(vsThread, "a", 0, "int", TValueKind::Integer, vaAll, 0);
        calc.DeclareFromText(vsThread, "b", 0, "int", TValueKind::Integer, vaAll, 0);
        calc.DeclareFromText(vsThread, "name", 0, "str", TValueKind::Text, vaAll, 0);
        calc.DeclareFromText(vsLocal, "tbl[8,8]", 0, "int", TValueKind::Integer, vaAll, 0);
        calc.Evaluate("a=12", 0);
        calc.Evaluate("b=30", 0);
        calc.Evaluate("name=\"Alice\"", 0);
    }
};

// `caching` off compiles the text for every evaluation (the calculator's work without its kept
// forms and remembered look-ups); the ratio of the two shows what keeping them saves.
void Run(benchmark::State& state, const char* expression, bool caching = true) {
    ArgumentFixture f;
    f.calc.SetCaching(caching);
    const std::string text = expression;
    for (auto _ : state) {
        TReturnValue v = f.calc.Evaluate(text, 0);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Literal(benchmark::State& s) { Run(s, "100"); }
void BM_Variable(benchmark::State& s) { Run(s, "a"); }
void BM_ArrayElement(benchmark::State& s) { Run(s, "tbl[3,4]"); }
void BM_Arithmetic(benchmark::State& s) { Run(s, "a+b*3"); }
void BM_TextConcatenation(benchmark::State& s) { Run(s, "\"Hello, \"+name+\"!\""); }
void BM_TextComparison(benchmark::State& s) { Run(s, "name==\"alice\""); }
void BM_Parentheses(benchmark::State& s) { Run(s, "(a+1)*(b-2)/3"); }
void BM_ArithmeticCompiledEachTime(benchmark::State& s) { Run(s, "a+b*3", false); }
void BM_ParenthesesCompiledEachTime(benchmark::State& s) { Run(s, "(a+1)*(b-2)/3", false); }

BENCHMARK(BM_Literal);
BENCHMARK(BM_Variable);
BENCHMARK(BM_ArrayElement);
BENCHMARK(BM_Arithmetic);
BENCHMARK(BM_TextConcatenation);
BENCHMARK(BM_TextComparison);
BENCHMARK(BM_Parentheses);
BENCHMARK(BM_ArithmeticCompiledEachTime);
BENCHMARK(BM_ParenthesesCompiledEachTime);

// Variables spread over the three stores (locals over a few routine levels); each iteration
// looks up one name of each store, in turn, and one that no store holds. Run with 30 and with
// 10,000 variables: the look-up is indexed, so the two should cost about the same.
void BM_LookupAmong(benchmark::State& state) {
    TZuvCalculation calc;
    const int perStore = static_cast<int>(state.range(0)) / 3;
    for (int i = 0; i < perStore; ++i) {
        calc.DeclareFromText(vsShared, "Shared_" + std::to_string(i), 0, "int", TValueKind::Integer, vaAll, 0);
        calc.DeclareFromText(vsThread, "Thread_" + std::to_string(i), 0, "int", TValueKind::Integer, vaAll, 0);
        calc.DeclareFromText(vsLocal, "Local_" + std::to_string(i), i % 4, "int", TValueKind::Integer, vaAll, 0);
    }
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) {
        const int k = (i * 997) % perStore;  // perStore is at least 10
        names.push_back("shared_" + std::to_string(k));
        names.push_back("THREAD_" + std::to_string(k));
        names.push_back("Local_" + std::to_string(k - k % 4));  // declared at level 0
        names.push_back("missing_" + std::to_string(k));
    }
    size_t i = 0, found = 0;
    for (auto _ : state) {
        int index;
        found += calc.LookupVariable(names[i], 0, &index) != vsNone;
        i = (i + 1) % names.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupAmong)->Arg(30)->Arg(10000);

// Reading a variable through a whole expression with the same 10,000 variables declared.
void BM_ReadAmong10000(benchmark::State& state) {
    TZuvCalculation calc;
    for (int i = 0; i < 10000; ++i)
        calc.DeclareFromText(i % 3 == 0 ? vsShared : i % 3 == 1 ? vsThread : vsLocal,
                             "v" + std::to_string(i), 0, "int", TValueKind::Integer, vaAll, 0);
    const std::string text = "v4999+v5000";
    for (auto _ : state) {
        TReturnValue v = calc.Evaluate(text, 0);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAmong10000);

}  // namespace

BENCHMARK_MAIN();
