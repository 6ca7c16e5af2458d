// A console reporter that also keeps, per benchmark (function and arguments), the median time of one
// iteration over its repetitions, so a program can print ratios between benchmarks after they ran.
// With --benchmark_report_aggregates_only the single runs never arrive: the median aggregate stands in.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
