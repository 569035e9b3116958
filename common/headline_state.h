// What the headline's files share: the record of common/headline.h, and the Prometheus text of
// the metrics file, built family by family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/headline.h"

struct HeadlineFigure {
  char name[96];
  double value;  // NaN: not measured
};
constexpr int headline_figure_limit = 512;
extern HeadlineSource headline_source;
extern HeadlineFigure headline_figures[headline_figure_limit];
extern int headline_figure_count;

// A burn-in passed: no errors, and an outcome that is no error end.
bool headline_passed(const char* outcome, int64_t errors);
// The program's summary gathered again (common/summary.h), which names the figures.
void headline_gather();

// The metrics of one file: every family (one metric name) with its help and its samples, each
// sample labelled with the program and, for a copy of a --cpus run, its processor.
struct MetricsSample {
  int cpu;  // -1: no cpu label
  double value;
};
struct MetricsFamily {
  std::string name, help;
  std::vector<MetricsSample> samples;
};
struct MetricsText {
  std::string program;  // as the label gives it
  std::string run_id;
  std::vector<MetricsFamily> families;
};

// Starts the file: the run's info, when it ended and whether it was stopped.
void metrics_begin(MetricsText* text, bool stopped);
void metrics_add(MetricsText* text, const std::string& name, const std::string& help, int cpu,
                 double value);
// A burn-in's verdict under hwbench_<program>_errors and _passed.
void metrics_add_verdict(MetricsText* text, int cpu, int64_t errors, bool passed);
// A headline figure under its Prometheus name, in base units; not finite: left out.
void metrics_add_figure(MetricsText* text, const char* figure, double value, int cpu);
// The text exposition format.
std::string metrics_render(const MetricsText& text);
// Writes the text to the --metrics file (see headline_write_metrics).
bool metrics_write(const std::string& text);
