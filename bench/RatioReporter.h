#pragma once
// The console table of Google Benchmark, followed by the ratios of our work to its
// reference measured in the same run. Every benchmark program prints through it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // After the table: "<label>: <ours / reference>" (times of the benchmark functions
  // `ours` and `reference`), when both ran.
  void ratio(std::string label, std::string ours, std::string reference) {
    lines_.push_back([this, label, ours, reference] {
      if (has(ours) && has(reference) && time(reference) > 0)
        std::printf("%s: %.2f\n", label.c_str(), time(ours) / time(reference));
    });
  }
  // After the table: any line of the program's own, written from the recorded runs.
  void line(std::function<void()> print) { lines_.push_back(std::move(print)); }

  bool has(const std::string& function) const { return times_.count(function) > 0; }
  // Adjusted real time of the function's last run, in its own unit. A function
  // run with arguments is also recorded as "<function>/<arguments>".
  double time(const std::string& function) const {
    const auto it = times_.find(function);
    return it == times_.end() ? 0 : it->second;
  }
  // A user counter of the function's last run (0 when absent).
  double counter(const std::string& function, const std::string& name) const {
    const auto it = counters_.find(function + "/" + name);
    return it == counters_.end() ? 0 : it->second;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations == 0) continue;
      std::vector<std::string> names{run.run_name.function_name};
      if (!run.run_name.args.empty()) names.push_back(run.run_name.function_name + "/" + run.run_name.args);
      for (const std::string& name : names) {
        times_[name] = run.GetAdjustedRealTime();
        for (const auto& [key, c] : run.counters) counters_[name + "/" + key] = c.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& print : lines_) print();
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> counters_;
  std::vector<std::function<void()>> lines_;
};

// Runs the program's benchmarks through `reporter`; the exit code of main.
inline int RunBenchmarks(int& argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
