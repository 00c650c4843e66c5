#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane::bench {

// Console output as usual, then for each (candidate, baseline) pair the ratio of their median
// real times: both measured in the same run, so machine noise largely cancels.
class MedianRatioReporter final : public benchmark::ConsoleReporter {
public:
    explicit MedianRatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime() * multiplier(run.time_unit);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nmedian real time ratios (candidate / baseline):\n");
        for (const auto& [candidate, baseline] : pairs_) {
            const auto c = medians_.find(candidate);
            const auto b = medians_.find(baseline);
            if (c == medians_.end() || b == medians_.end() || b->second <= 0) {
                std::printf("  %s / %s: not measured (run with repetitions)\n", candidate.c_str(), baseline.c_str());
                continue;
            }
            std::printf("  %s / %s = %.3f  (%.3f us / %.3f us)\n", candidate.c_str(), baseline.c_str(),
                c->second / b->second, c->second * 1e6, b->second * 1e6);
        }
    }

private:
    static double multiplier(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kSecond: return 1.0;
        }
        return 1.0;
    }

    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> medians_;
};

} // namespace corvane::bench
