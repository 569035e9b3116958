// The eight built programs, each with its default log and a short batch command, for the
// tests that try every program the same way, and a run timed from start to end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

struct Program {
  const char* name;
  const char* exe;
  const char* log;                     // its default log
  std::vector<std::string> short_run;  // a batch command that runs
};

const Program programs[] = {
    {"lanex", LANEX_EXE, "Lanex.txt", {"Auto", "KB", "8"}},
    {"flopgrind", FLOPGRIND_EXE, "SoakLog.txt", {"SSE", "CPU", "Mins", "1", "Auto"}},
    {"wordgrind", WORDGRIND_EXE, "BurnLog.txt", {"Auto", "Kbytes", "64", "Seconds", "1"}},
    {"spinplot", SPINPLOT_EXE, "Spinplot.txt", {"A"}},
    {"spectra", SPECTRA_EXE, "Spectra.txt", {"--run", "--to=4", "--passes=1"}},
    {"spectra-sse", SPECTRA_SSE_EXE, "Spectra.txt", {"--run", "--to=4", "--passes=1"}},
    {"spectra-v1", SPECTRA_V1_EXE, "Spectra.txt", {"--run", "--to=4", "--passes=1"}},
    {"mediarun", MEDIARUN_EXE, "SpeedLog.txt", {"--path=.", "--mb=1"}},
};

const Program& program(const std::string& name) {
  for (const Program& p : programs)
    if (name == p.name) return p;
  return programs[0];
}

// A sanitized build runs several times slower: time bounds stretch by this much.
#if defined(__SANITIZE_ADDRESS__)
constexpr double time_scale = 5;
#else
constexpr double time_scale = 1;
#endif

struct Timed {
  ProgramRun run;
  double seconds;
};

Timed timed_run(const ProgramLaunch& launch) {
  const auto start = std::chrono::steady_clock::now();
  Timed t{run_program(launch), 0};
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

}  // namespace
