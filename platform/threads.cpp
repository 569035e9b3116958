// parallel_for on plain threads: one slice per processor, joined before returning.
#include "platform/threads.h"

#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

void parallel_for(int64_t count, int64_t grain, int64_t serial_below,
                  void (*work)(int64_t begin, int64_t end, void* context), void* context) {
  if (count <= 0) return;
  if (grain < 1) grain = 1;
  // The processors this process may run on: a copy pinned to one processor (--cpus) backs and
  // fills its area on that one, as more threads there would only take turns.
  cpu_set_t allowed;
  long processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                        : sysconf(_SC_NPROCESSORS_ONLN);
  int64_t threads = processors > 0 ? processors : 1;
  if (threads > count / grain) threads = count / grain;
  if (count < serial_below || threads <= 1) {
    work(0, count, context);
    return;
  }
  // Slices of whole grains; the last takes the rest.
  const int64_t grains = count / grain;
  std::vector<std::thread> pool;
  pool.reserve(size_t(threads - 1));
  int64_t begin = 0;
  for (int64_t t = 0; t < threads; ++t) {
    int64_t end = t + 1 == threads ? count : (grains * (t + 1) / threads) * grain;
    if (t + 1 == threads) {
      work(begin, end, context);  // this thread takes the last slice
    } else {
      pool.emplace_back(work, begin, end, context);
    }
    begin = end;
  }
  for (std::thread& thread : pool) thread.join();
}
