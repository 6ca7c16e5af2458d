// A console reporter that also keeps, per benchmark (function and arguments), the median time of one
// iteration over its repetitions, so a program can print ratios between benchmarks after they ran.
// With --benchmark_report_aggregates_only the single runs never arrive: the median aggregate stands in.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// One line per goal: the measured ratio beside the goal and whether it is met. atLeast: the ratio must
// reach the goal, else stay within it. A ratio of 0 means a contender did not run.
inline void PrintGoal(const std::string& what, double ratio, double goal, bool atLeast = true) {
  if (ratio <= 0.0) {
    std::printf("goal %s: not measured\n", what.c_str());
    return;
  }
  const bool met = atLeast ? ratio >= goal : ratio <= goal;
  std::printf("goal %s: x%.2f, goal %s x%.2f: %s\n", what.c_str(), ratio, atLeast ? ">=" : "<=", goal,
              met ? "met" : "not met");
}

class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration) {
        seconds_[NameOf(run)].push_back(seconds);
      } else if (run.aggregate_name == "median") {
        aggregateMedians_[NameOf(run)] = seconds;
      }
    }
  }

  // Seconds per iteration, or 0 when the benchmark did not run. name is the function name, followed by
  // "/" and the arguments when it has any.
  double MedianSeconds(const std::string& name) {
    std::vector<double>& samples = seconds_[name];
    if (samples.empty()) {
      const auto aggregate = aggregateMedians_.find(name);
      return aggregate == aggregateMedians_.end() ? 0.0 : aggregate->second;
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  }

 private:
  static std::string NameOf(const Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
  }

  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, double> aggregateMedians_;
};
