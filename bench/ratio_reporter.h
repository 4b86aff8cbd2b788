#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qv::bench {

// The console report, keeping each benchmark's real time for the ratios a
// benchmark program prints at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    // The median with --benchmark_repetitions, else the single figure; 0
    // when the benchmark did not run.
    double timeOf(const std::string& name) const { return lookUp(times, name); }
    // The same for the CPU time of the benchmark's thread.
    double cpuTimeOf(const std::string& name) const { return lookUp(cpuTimes, name); }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;

private:
    static double lookUp(const std::map<std::string, double>& of, const std::string& name) {
        // Benchmarks timed with UseRealTime() carry "/real_time" in their names.
        for (const std::string& key : {name + "_median", name, name + "/real_time_median", name + "/real_time"}) {
            const auto it = of.find(key);
            if (it != of.end()) return it->second;
        }
        return 0;
    }
};

}  // namespace qv::bench
