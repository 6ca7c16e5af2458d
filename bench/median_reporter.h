// A console reporter that also keeps, per benchmark function, the median time of one iteration
// over its repetitions, so a program can print ratios between benchmarks after they ran.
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
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                       static_cast<double>(run.iterations));
      }
    }
  }

  // Seconds per iteration, or 0 when the benchmark did not run.
  double MedianSeconds(const std::string& name) {
    std::vector<double>& samples = seconds_[name];
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
};
