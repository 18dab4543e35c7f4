// A console reporter that keeps the time per iteration of every run (and of every aggregate of
// repeated runs, under the run's name with "_mean", "_min" and the like), so that a benchmark file
// can print the ratios between runs (ours against a peer) after they have all run.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zuv::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Prints time(b) / time(a): how many times faster `a` is than `b`.
inline void PrintRatio(const TRatioReporter& rep, const std::string& what, const std::string& a, const std::string& b) {
    auto ia = rep.times.find(a), ib = rep.times.find(b);
    if (ia == rep.times.end() || ib == rep.times.end() || ia->second <= 0) return;
    std::printf("%-62s %6.2f\n", what.c_str(), ib->second / ia->second);
}

}  // namespace zuv::bench
