// The first timed test of a run against the later ones: the built wordgrind run as a user
// runs it (Auto, a RAM-sized area, 1 s per test) in a fresh folder, several times, and the
// first Write/Read figure of each run beside the median of the other five. A first test that
// paid for backing a freshly mapped area would sit far below them.
//
//   wordgrind_first_test_bench [KB] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<double> write_read_figures(const char* log) {
  std::vector<double> figures;
  FILE* file = fopen(log, "r");
  if (!file) return figures;
  char line[512];
  bool in_write_read = false;
  while (fgets(line, sizeof line, file)) {
    if (std::string(line).rfind("  Write/Read", 0) == 0) in_write_read = true;
    else if (std::string(line).rfind(" Max", 0) == 0) in_write_read = false;
    int test = 0;
    double mbs = 0;
    if (in_write_read && sscanf(line, " %d %lf MB/sec", &test, &mbs) == 2) figures.push_back(mbs);
  }
  fclose(file);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int kb = argc > 1 ? atoi(argv[1]) : 1048576;
  const int runs = argc > 2 ? atoi(argv[2]) : 3;
  char folder[] = "/tmp/wordgrind_first_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  printf("wordgrind Auto, Kbytes %d, Seconds 1, %d runs (MB/s of the six Write/Read tests)\n", kb,
         runs);
  for (int run = 0; run < runs; ++run) {
    unlink("BurnLog.txt");
    const std::string command = std::string("env -u DISPLAY QT_QPA_PLATFORM=offscreen ") +
                                WORDGRIND_EXE + " Auto, Kbytes " + std::to_string(kb) +
                                ", Seconds 1 > /dev/null 2>&1";
    if (system(command.c_str()) != 0) {
      printf("  run %d failed\n", run + 1);
      continue;
    }
    std::vector<double> f = write_read_figures("BurnLog.txt");
    if (f.size() != 6) {
      printf("  run %d: %zu figures\n", run + 1, f.size());
      continue;
    }
    std::vector<double> later(f.begin() + 1, f.end());
    std::sort(later.begin(), later.end());
    const double median = later[2];
    printf("  run %d: first %7.0f, later", run + 1, f[0]);
    for (size_t i = 1; i < f.size(); ++i) printf(" %7.0f", f[i]);
    printf("; first / median of the later five = %.3f\n", f[0] / median);
  }
  unlink("BurnLog.txt");
  rmdir(folder);
  return 0;
}
