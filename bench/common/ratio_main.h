// A main for benchmarks that run their baseline in the same process: after the runs it
// prints each subject's time as a ratio of its baseline's time. It fails when a run
// reported an error, so that a brief run in CI catches a benchmark that no longer works.
// Run several times (--benchmark_repetitions), a benchmark's time is the median of its
// runs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellix_bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      failed = failed || run.error_occurred;
      if (run.error_occurred) continue;
      // The median comes after the runs it sums up, and stands for them.
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        times[run.run_name.str()] =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real time of one run, in nanoseconds.
  std::map<std::string, double> times;
  bool failed = false;
};

// The time of Names, one benchmark or several joined by " + " (their times added); none
// when one of them did not run.
inline std::optional<double> TimeOf(const std::map<std::string, double>& times, const std::string& names) {
  double sum = 0;
  for (std::size_t start = 0; start <= names.size();) {
    std::size_t end = names.find(" + ", start);
    if (end == std::string::npos) end = names.size();
    auto found = times.find(names.substr(start, end - start));
    if (found == times.end()) return std::nullopt;
    sum += found->second;
    start = end + 3;
  }
  return sum;
}

// Pairs of (subject, baseline) benchmark names (a baseline may add several, see TimeOf);
// itemsPerRun > 1 also prints the time of one item of each. Repetitions > 1 runs each
// benchmark that many times unless the command line says how many, the runs of all
// benchmarks in a random order: on a shared machine whose speed changes over seconds,
// the medians of a subject and its baseline then come from the same spells.
inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                         double itemsPerRun = 1, int repetitions = 1) {
  std::vector<char*> args(argv, argv + argc);
  const bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const char* arg) {
    return std::string_view(arg).starts_with("--benchmark_repetitions");
  });
  std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (repetitions > 1 && !repetitionsGiven) {
    args.push_back(repeat.data());
    args.push_back(interleave.data());
  }
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&argc, args.data());
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [subject, baseline] : pairs) {
    const std::optional<double> s = TimeOf(reporter.times, subject);
    const std::optional<double> b = TimeOf(reporter.times, baseline);
    if (!s || !b) continue;
    std::printf("ratio %s / %s = %.2f", subject.c_str(), baseline.c_str(), *s / *b);
    if (itemsPerRun > 1) {
      std::printf("  (per item: %.0f ns against %.0f ns)", *s / itemsPerRun, *b / itemsPerRun);
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}

}  // namespace pellix_bench
