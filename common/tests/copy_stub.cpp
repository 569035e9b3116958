// Stands in for a copy of a --cpus run in the parent's tests: started as the parent starts a
// copy ("--cpus-copy=CPU,SUMMARY", maybe "--json=FILE", the classic words), it leaves
// "stub-cpuN.txt" in its folder (the processors it may run on, then its arguments), reports
// made-up progress through the copies' own reporting, writes a made-up record to the summary
// file and ends as COPY_STUB_CPU<N> says:
//   complete (the default), errors, die (SIGKILL), crash (SIGSEGV), fail (status 1),
//   wait (until SIGTERM, then a "stopped" record), late_fail (a complete record, status 1).
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/copies.h"
#include "common/copy_progress.h"

namespace {

volatile sig_atomic_t stop_asked = 0;

void on_term(int) { stop_asked = 1; }

bool append(const char* path, const std::string& line) {
  FILE* file = fopen(path, "a");
  if (!file) return false;
  bool ok = fputs(line.c_str(), file) >= 0;
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int cpu = -1;
  const char* summary = nullptr;
  std::string args;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--cpus-copy=", 12) == 0) {
      cpu = atoi(argv[i] + 12);
      const char* comma = strchr(argv[i], ',');
      summary = comma ? comma + 1 : nullptr;
    }
    args += std::string("[") + argv[i] + "]";
  }
  if (cpu < 0 || !summary) return 2;
  signal(SIGTERM, on_term);
  copy_progress_to(copy_progress_path(summary).c_str());

  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::string pinned;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) pinned += (pinned.empty() ? "" : ",") + std::to_string(c);
  const std::string note = "stub-cpu" + std::to_string(cpu) + ".txt";
  if (!append(note.c_str(), pinned + "\n" + args + "\n")) return 1;

  const std::string plan_name = "COPY_STUB_CPU" + std::to_string(cpu);
  const char* plan = getenv(plan_name.c_str());
  const std::string how = plan ? plan : "complete";
  const std::string head = "{\"program\":\"wordgrind\",\"cpu\":" + std::to_string(cpu);
  if (how == "die") raise(SIGKILL);
  if (how == "crash") {
    signal(SIGSEGV, SIG_DFL);  // as the kernel ends a crashed program, whatever caught it before
    raise(SIGSEGV);
  }
  // Two tests' worth of progress, 100 MB a pass: 10 passes, then 30 passes of a second test.
  if (how != "wait") {
    copy_report_progress(6, 10, 0, 1000, "MB/sec");
    usleep(20 * 1000);
    copy_report_progress(7, 30, how == "errors" ? 4 : 0, 3000, "MB/sec");
  }
  if (how == "fail") {
    fprintf(stderr, "ERROR WILL EXIT: Cannot open results file\n");
    return 1;
  }
  // Records shaped as wordgrind's: tables by test, an error test's cells null.
  if (how == "errors") {
    append(summary, head + ",\"outcome\":\"test_errors\",\"test_errors\":4,"
                           "\"write_read\":{\"passes\":[10,null],\"mb_per_s\":[900.4,800.4]}}\n");
    return 3;
  }
  if (how == "wait") {
    // A pass about every 10 ms until stopped, at 10,000 MB a second of the clock.
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &start);
    for (int passes = 1; !stop_asked && passes < 2000; ++passes) {
      usleep(10 * 1000);
      clock_gettime(CLOCK_MONOTONIC_RAW, &now);
      const double ms =
          double(now.tv_sec - start.tv_sec) * 1e3 + double(now.tv_nsec - start.tv_nsec) / 1e6;
      copy_report_progress(0, passes, 0, ms * 10, "MB/sec");
    }
    append(summary, head + ",\"outcome\":\"stopped\",\"write_read\":{\"passes\":[3],"
                           "\"mb_per_s\":[500]}}\n");
    return 0;
  }
  // An earlier record first: the summary takes the last one.
  append(summary, head + ",\"entry\":\"calibration\",\"write_read\":{\"passes\":[1]}}\n");
  append(summary, head + ",\"outcome\":\"complete\",\"write_read\":{\"passes\":[40,10],"
                           "\"mb_per_s\":[9000]},\"read\":{\"passes\":[" + std::to_string(50 + cpu) +
                      "],\"mb_per_s\":[1234,1235.2]},\"summary\":{\"outcome\":\"complete\","
                      "\"passed\":true,\"errors\":0,\"figures\":{\"max_temp_c\":61.5}}}\n");
  // A log write that failed after the results: the program ends with status 1.
  return how == "late_fail" ? 1 : 0;
}
