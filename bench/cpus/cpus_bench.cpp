// --cpus=all against the machine's all-core streaming read.
//
// wordgrind Auto, Kbytes K, Seconds 2 --cpus=all, K chosen so that all copies together take
// about half of MemAvailable, two ways: the six read-test figures of each copy's log, averaged
// per copy and summed over the copies (each copy's own rate over its own time), and the
// machine-wide speed the parent prints ("All N copies: ... MB/sec over the ... s in which all
// of them ran"), the work of all copies over one interval. Beside them, a streaming read of
// the same total size timed as one interval: one thread per processor, each pinned to it,
// reading an area of its own, all started together and stopped together, the bytes of all
// threads over that one time (the faster of an SSE2 loop with four accumulators and a 64-bit
// one with eight). Then flopgrind SSE2, RAM, KB F --cpus=all (F the power of two at or below
// K, as the program's list takes it), stopped with Ctrl-C after a while: the "Testing time ...
// MB/Sec" line of each copy's log, summed, and the parent's machine-wide speed, beside the same
// streaming read at F. One run each, alternating, repeated; MB are 1,000,000 bytes, as the
// programs count them.
//
//   cpus_bench [rounds (3)] [flopgrind seconds (20)]
#include <emmintrin.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt.h"
#include "platform/processes.h"
#include "platform/sysquery.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// ---- the streaming read ----------------------------------------------------------------------

// Two plain loops over the area, 64 bytes per iteration; the faster is the reference.
__attribute__((noinline)) uint64_t sse2_sweep(const void* area, uint64_t bytes) {
  const __m128i* v = static_cast<const __m128i*>(area);
  __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
  for (uint64_t i = 0; i < bytes / 16; i += 4) {
    a = _mm_add_epi64(a, _mm_load_si128(v + i));
    b = _mm_add_epi64(b, _mm_load_si128(v + i + 1));
    c = _mm_add_epi64(c, _mm_load_si128(v + i + 2));
    d = _mm_add_epi64(d, _mm_load_si128(v + i + 3));
  }
  return uint64_t(_mm_cvtsi128_si64(_mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d))));
}

__attribute__((noinline, optimize("no-tree-vectorize"))) uint64_t word_sweep(const void* area,
                                                                             uint64_t bytes) {
  const uint64_t* w = static_cast<const uint64_t*>(area);
  uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
  for (uint64_t i = 0; i < bytes / 8; i += 8) {
    a += w[i];
    b += w[i + 1];
    c += w[i + 2];
    d += w[i + 3];
    e += w[i + 4];
    f += w[i + 5];
    g += w[i + 6];
    h += w[i + 7];
  }
  return a + b + c + d + e + f + g + h;
}

typedef uint64_t (*Sweep)(const void* area, uint64_t bytes);

struct Reader {
  int cpu;
  uint64_t bytes;
  void* area = nullptr;
  double mb_per_second = 0;  // the MB it read, until the figure of all is made
};

// Every thread backs and fills its area on its own processor (so its pages are local), waits
// for the others, then reads until all have read for `seconds`: the first to see the time up
// ends every thread's reading, and the bytes of all over the one interval from the start to
// the last thread's end are the figure. Only the reading is timed.
double streaming_read(const std::vector<int>& cpus, uint64_t bytes_each, double seconds,
                      Sweep sweep) {
  std::vector<Reader> readers;
  for (int cpu : cpus) readers.push_back({cpu, bytes_each & ~uint64_t(63)});
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, done{false};
  std::atomic<int64_t> sink{0};
  Clock::time_point start;
  std::vector<Clock::time_point> ends(readers.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < readers.size(); ++i) {
    Reader& r = readers[i];
    threads.emplace_back([&r, &ready, &go, &done, &sink, &start, &end = ends[i], seconds, sweep] {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(r.cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
      r.area = crt_test_area_alloc(r.bytes);
      if (r.area) {
        uint64_t* words = static_cast<uint64_t*>(r.area);
        for (uint64_t i = 0; i < r.bytes / 8; ++i) words[i] = i * 0x9E3779B97F4A7C15ull;
      }
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      uint64_t read = 0, total = 0;
      while (r.area && !done.load()) {
        total += sweep(r.area, r.bytes);
        read += r.bytes;
        if (seconds_between(start, Clock::now()) >= seconds) done.store(true);
      }
      end = Clock::now();
      r.mb_per_second = double(read) / 1e6;  // MB here; over the one interval below
      sink.fetch_add(int64_t(total));
    });
  }
  while (ready.load() < int(readers.size()))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  start = Clock::now();
  go.store(true);
  for (std::thread& t : threads) t.join();
  const double interval = seconds_between(start, *std::max_element(ends.begin(), ends.end()));
  double mb = 0;
  bool all = true;
  for (Reader& r : readers) {
    all = all && r.area;
    mb += r.mb_per_second;
    if (r.area) crt_test_area_free(r.area, r.bytes);
  }
  return all ? mb / interval : -1;
}

// The faster of the two loops, each over every processor at once.
double reference_read(const std::vector<int>& cpus, uint64_t bytes_each, const char* name) {
  const double sse2 = streaming_read(cpus, bytes_each, 2.0, sse2_sweep);
  const double words = streaming_read(cpus, bytes_each, 2.0, word_sweep);
  printf("  %s streaming read: SSE2 loop %.0f MB/s, 64-bit loop %.0f MB/s\n", name, sse2, words);
  return std::max(sse2, words);
}

// ---- the programs ----------------------------------------------------------------------------

// Runs a program headless in the current folder, its standard output to "parent.txt"; after
// `stop_after` seconds (0: never) it gets SIGINT, as a Ctrl-C. Returns the exit status.
int run(const std::vector<std::string>& args, double stop_after) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("parent.txt", "w", stdout)) _exit(127);
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto start = Clock::now();
  int status = 0;
  bool sent = false;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (stop_after > 0 && !sent && seconds_between(start, Clock::now()) >= stop_after) {
      kill(pid, SIGINT);
      sent = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return lines;
  char line[1024];
  while (fgets(line, sizeof line, file)) lines.push_back(line);
  fclose(file);
  return lines;
}

// The mean of a copy's six read-test figures; -1 when its log does not hold all six.
double wordgrind_read_figure(const std::string& log) {
  bool in_read = false;
  std::vector<double> figures;
  for (const std::string& line : lines_of(log)) {
    if (line == " Read\n") in_read = true;
    int test = 0;
    double mbs = 0;
    if (in_read && sscanf(line.c_str(), " %d %lf MB/sec", &test, &mbs) == 2) figures.push_back(mbs);
  }
  if (figures.size() != 6) return -1;
  double sum = 0;
  for (double f : figures) sum += f;
  return sum / 6;
}

// The rate of a copy's last testing-time line; -1 when there is none.
double flopgrind_figure(const std::string& log) {
  double rate = -1;
  for (const std::string& line : lines_of(log)) {
    const size_t at = line.rfind(" at ");
    int value = 0;
    if (line.rfind("  Testing time", 0) == 0 && at != std::string::npos &&
        sscanf(line.c_str() + at, " at %d MB/Sec", &value) == 1)
      rate = value;
  }
  return rate;
}

// The parent's machine-wide speed; -1 when it printed none.
double machine_wide_figure() {
  double speed = -1;
  for (const std::string& line : lines_of("parent.txt")) {
    int copies = 0;
    double mbs = 0;
    if (sscanf(line.c_str(), "All %d copies: %lf", &copies, &mbs) == 2) speed = mbs;
  }
  std::remove("parent.txt");
  return speed;
}

// The figure of a whole --cpus run, summed over the copies; -1 when a copy left none.
double summed(const std::vector<int>& cpus, const char* log_stem, double (*figure)(const std::string&)) {
  double sum = 0;
  for (int cpu : cpus) {
    const std::string log = std::string(log_stem) + "-cpu" + std::to_string(cpu) + ".txt";
    const double f = figure(log);
    std::remove(log.c_str());
    if (f < 0) return -1;
    sum += f;
  }
  return sum;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* name, const std::vector<double>& program, const std::vector<double>& reference) {
  std::vector<double> ratios;
  for (size_t i = 0; i < program.size(); ++i)
    if (program[i] > 0 && reference[i] > 0) ratios.push_back(program[i] / reference[i]);
  printf("%s: median %.0f MB/s beside %.0f MB/s streaming, ratio %.3f (goal 0.90)\n", name,
         median(program), median(reference), median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 3;
  const double flop_seconds = argc > 2 ? atof(argv[2]) : 20;
  int list[max_processors];
  const int count = processors_allowed(list, max_processors);
  const std::vector<int> cpus(list, list + count);
  MemoryStatus memory = {56, 0, 0, 0, 0};
  sys_memory_status(&memory);
  const int64_t kb = int64_t(memory.avail_phys / 2 / 1024 / uint64_t(count));
  int64_t flop_kb = 4;
  while (flop_kb * 2 <= kb) flop_kb *= 2;

  char folder[] = "/tmp/cpus_bench_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  printf("--cpus=all on %d processors, MemAvailable %llu MB; wordgrind %lld KB, flopgrind %lld KB "
         "per copy\n",
         count, (unsigned long long)(memory.avail_phys >> 20), (long long)kb, (long long)flop_kb);
  // One processor alone, for scale: how far all of them together are from one times N.
  reference_read({cpus[0]}, uint64_t(kb) * 1024, "one-core");
  std::vector<double> word, word_wide, word_ref, flop, flop_wide, flop_ref;
  for (int round = 1; round <= rounds; ++round) {
    const int s = run({WORDGRIND_EXE, "Auto,", "Kbytes", std::to_string(kb) + ",", "Seconds", "2",
                       "--cpus=all"}, 0);
    word.push_back(s == 0 ? summed(cpus, "BurnLog", wordgrind_read_figure) : -1);
    word_wide.push_back(s == 0 ? machine_wide_figure() : -1);
    word_ref.push_back(reference_read(cpus, uint64_t(kb) * 1024, "all-core"));
    printf("round %d: wordgrind read tests %.0f MB/s summed, whole run %.0f MB/s machine-wide "
           "(status %d), streaming read %.0f MB/s\n",
           round, word.back(), word_wide.back(), s, word_ref.back());
    const int f = run({FLOPGRIND_EXE, "SSE2,", "RAM,", "KB", std::to_string(flop_kb) + ",", "Mins",
                       "60,", "Auto", "--cpus=all"}, flop_seconds);
    flop.push_back(f == 0 ? summed(cpus, "SoakLog", flopgrind_figure) : -1);
    flop_wide.push_back(f == 0 ? machine_wide_figure() : -1);
    flop_ref.push_back(reference_read(cpus, uint64_t(flop_kb) * 1024, "all-core"));
    printf("round %d: flopgrind SSE2 RAM %.0f MB/s summed, %.0f MB/s machine-wide (status %d), "
           "streaming read %.0f MB/s\n",
           round, flop.back(), flop_wide.back(), f, flop_ref.back());
    fflush(stdout);
  }
  report("wordgrind read tests, summed over the copies", word, word_ref);
  report("wordgrind whole run, machine-wide", word_wide, word_ref);
  report("flopgrind SSE2, RAM, summed over the copies", flop, flop_ref);
  report("flopgrind SSE2, RAM, machine-wide", flop_wide, flop_ref);
  if (chdir("/") == 0) std::filesystem::remove_all(folder);
  return 0;
}
