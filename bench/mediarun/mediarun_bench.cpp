// mediarun benchmark. In rounds that alternate which goes first, it runs the built program as
// a user would (mediarun --path=DIR --mb=256, whose entry in SpeedLog.txt gives the large-file
// write and read MB/s and the small-file write and read MB/s of 520 files of 512 KB) and fio
// with the same patterns on the same folder:
//   large write  1 MB psync writes, O_DIRECT, one fsync at the end (end_fsync)
//   large read   1 MB psync reads, O_DIRECT
//   small write  520 files of 512 KB, one open at a time in order (nrfiles, openfiles=1,
//                file_service_type=sequential), each created when opened, O_DIRECT, fsync
//                at the end
//   small read   the same files read back, O_DIRECT
// fio's bandwidth includes its open, create and end fsync, as mediarun's times include
// opening, flushing and closing. fio's end fsync of a file set syncs every one of the 520
// files, where mediarun flushes only after the last, and fio cannot run that pattern; so the
// small files are also timed by a loop of this file's own, "own loop": create (O_DIRECT),
// write, close, with an fsync before closing the last file; then open, read, close. It prints
// every round, the medians, and mediarun / fio and mediarun / own loop.
//
//   mediarun_bench [folder] [rounds]     (default: the current folder, 5 rounds)
//
// MB is 1048576 bytes throughout. fio is a benchmark-only dependency: "n/a" when missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"

namespace {

enum Figure { large_write, large_read, small_write, small_read, figure_count };
const char* const figure_names[figure_count] = {"large write", "large read", "small write",
                                                "small read"};
constexpr double missing = -1;

enum Source { source_mediarun, source_fio, source_own, source_count };
const char* const source_names[source_count] = {"mediarun", "fio", "own loop"};

struct Round {
  double figures[source_count][figure_count];
};




// The MB/sec figure at the end of the log line that starts with `start`.
double log_figure(const std::string& log, const char* start) {
  size_t at = log.rfind(std::string("\n") + start);
  if (at == std::string::npos) return missing;
  size_t end = log.find(" MB/sec.", at);
  if (end == std::string::npos) return missing;
  size_t begin = log.rfind(' ', end - 1);
  return atof(log.substr(begin + 1, end - begin - 1).c_str());
}

// One mediarun run of 256 MB in `data`, logged in `start`.
void run_mediarun(const std::string& start, const std::string& data, double* figures) {
  std::string log_name = start + "/SpeedLog.txt";
  unlink(log_name.c_str());
  std::string command = "cd " + shell_quoted(start) + " && QT_QPA_PLATFORM=offscreen " +
                        shell_quoted(MEDIARUN_EXE) + " --path=" + shell_quoted(data) +
                        " --mb=256 >/dev/null 2>&1";
  int status = system(command.c_str());
  std::string log = bench_file_text(log_name);
  unlink(log_name.c_str());
  for (int f = 0; f < figure_count; ++f) figures[f] = missing;
  if (status != 0) {
    fprintf(stderr, "mediarun failed (status %d)\n", status);
    return;
  }
  figures[large_write] = log_figure(log, "  Write ");
  figures[large_read] = log_figure(log, "  Read  ");
  figures[small_write] = log_figure(log, "  Writing ");
  figures[small_read] = log_figure(log, "  Reading ");
}

// fio's terse output: read bandwidth is field 7, write bandwidth field 48, in KiB/s.
double fio_bandwidth(const std::string& options, bool writing) {
  std::string out = command_output("fio --output-format=terse --ioengine=psync --direct=1 " + options +
                            " 2>/dev/null");
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t at; (at = out.find(';', from)) != std::string::npos; from = at + 1)
    fields.push_back(out.substr(from, at - from));
  size_t index = writing ? 47 : 6;
  if (fields.size() <= index) return missing;
  return atof(fields[index].c_str()) / 1024.0;
}

void run_fio(const std::string& data, double* figures) {
  std::string big = shell_quoted(data + "/fio_large.bin");
  std::string large = " --bs=1M --size=256M --filename=" + big;
  figures[large_write] = fio_bandwidth(
      "--name=large_write --rw=write --fallocate=none --create_on_open=1 --end_fsync=1" + large,
      true);
  figures[large_read] = fio_bandwidth("--name=large_read --rw=read" + large, false);
  unlink((data + "/fio_large.bin").c_str());
  std::string small = " --bs=512k --filesize=512k --nrfiles=520 --openfiles=1 "
                      "--file_service_type=sequential --directory=" + shell_quoted(data);
  figures[small_write] = fio_bandwidth(
      "--name=small --rw=write --fallocate=none --create_on_open=1 --end_fsync=1" + small, true);
  figures[small_read] = fio_bandwidth("--name=small --rw=read --unlink=1" + small, false);
  // Whatever fio left (an aborted job) goes too.
  system(("rm -f " + shell_quoted(data) + "/small.* 2>/dev/null").c_str());
}

// mediarun's small-file pattern: 520 files of 512 KB, each created, written and closed in
// turn, the last one flushed before its close; then each opened, read and closed.
void run_own_loop(const std::string& data, double* figures) {
  constexpr int files = 520;
  constexpr size_t bytes = 512 * 1024;
  void* buffer = nullptr;
  if (posix_memalign(&buffer, 4096, bytes) != 0) return;
  memset(buffer, 0x5A, bytes);
  auto name = [&](int i) { return data + "/own" + std::to_string(i) + ".bin"; };
  using Clock = std::chrono::steady_clock;
  bool ok = true;
  Clock::time_point begin = Clock::now();
  for (int i = 0; i < files && ok; ++i) {
    int fd = open(name(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_NOFOLLOW, 0644);
    ok = fd >= 0 && write(fd, buffer, bytes) == ssize_t(bytes) && (i < files - 1 || fsync(fd) == 0);
    if (fd >= 0) close(fd);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  if (ok) figures[small_write] = files * 0.5 / seconds;
  begin = Clock::now();
  for (int i = 0; i < files && ok; ++i) {
    int fd = open(name(i).c_str(), O_RDONLY | O_DIRECT);
    ok = fd >= 0 && read(fd, buffer, bytes) == ssize_t(bytes);
    if (fd >= 0) close(fd);
  }
  seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  if (ok) figures[small_read] = files * 0.5 / seconds;
  for (int i = 0; i < files; ++i) unlink(name(i).c_str());
  free(buffer);
}

// The median of the rounds that gave a figure.
double median_of_measured(std::vector<double> values) {
  values.erase(std::remove(values.begin(), values.end(), missing), values.end());
  return values.empty() ? missing : median(values);
}

void print_figure(double value) {
  if (value == missing)
    printf("   %8s", "n/a");
  else
    printf("   %8.1f", value);
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : ".";
  int rounds = argc > 2 ? atoi(argv[2]) : 5;
  if (rounds < 1) rounds = 1;
  char real[4096];
  if (!realpath(base.c_str(), real)) {
    fprintf(stderr, "mediarun_bench: no folder %s\n", base.c_str());
    return 1;
  }
  std::string start = std::string(real) + "/mediarun_bench." + std::to_string(getpid());
  std::string data = start + "/data";
  if (mkdir(start.c_str(), 0755) != 0 || mkdir(data.c_str(), 0755) != 0) {
    fprintf(stderr, "mediarun_bench: cannot make %s\n", data.c_str());
    return 1;
  }
  bool have_fio = system("fio --version >/dev/null 2>&1") == 0;

  printf("mediarun --mb=256 beside fio and an own loop in %s\n", data.c_str());
  printf("MB/s, MB = 1048576 bytes; %d rounds, the first source of a round alternating\n\n",
         rounds);
  std::vector<Round> results(rounds);
  for (int r = 0; r < rounds; ++r) {
    Round& round = results[r];
    for (auto& row : round.figures)
      for (double& f : row) f = missing;
    // Who goes first alternates, so a drive that warms up or fills its cache favours neither.
    if (r % 2 == 0) {
      run_mediarun(start, data, round.figures[source_mediarun]);
      if (have_fio) run_fio(data, round.figures[source_fio]);
      run_own_loop(data, round.figures[source_own]);
    } else {
      run_own_loop(data, round.figures[source_own]);
      if (have_fio) run_fio(data, round.figures[source_fio]);
      run_mediarun(start, data, round.figures[source_mediarun]);
    }
  }
  printf("%-12s %-9s", "figure", "source");
  for (int r = 0; r < rounds; ++r) printf("   round %-2d", r + 1);
  printf("     median   mediarun/source\n");
  for (int f = 0; f < figure_count; ++f) {
    double ours = missing;
    for (int s = 0; s < source_count; ++s) {
      if (s == source_own && (f == large_write || f == large_read)) continue;
      std::vector<double> values;
      printf("%-12s %-9s", figure_names[f], source_names[s]);
      for (const Round& round : results) {
        values.push_back(round.figures[s][f]);
        print_figure(round.figures[s][f]);
      }
      double m = median_of_measured(values);
      print_figure(m);
      if (s == source_mediarun) ours = m;
      if (s != source_mediarun) {
        if (m == missing || ours == missing || m <= 0)
          printf("   %14s", "n/a");
        else
          printf("   %14.3f", ours / m);
      }
      printf("\n");
    }
  }
  system(("rm -rf " + shell_quoted(start)).c_str());
  return 0;
}
