// parallel_for on plain threads: one slice per processor, joined before returning.
#include "platform/threads.h"

#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

struct Slice {
  void (*work)(int64_t begin, int64_t end, void* context);
  int64_t begin, end;
  void* context;
  pthread_t thread;
  bool started;
};

void* run_slice(void* argument) {
  Slice* slice = static_cast<Slice*>(argument);
  slice->work(slice->begin, slice->end, slice->context);
  return nullptr;
}

}  // namespace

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
  // Slices of whole grains; the last takes the rest. A slice whose thread cannot be made
  // (a limit on threads or address space) is done by this thread: slower, never lost.
  const int64_t grains = count / grain;
  std::vector<Slice> slices(static_cast<size_t>(threads));
  int64_t begin = 0;
  for (int64_t t = 0; t < threads; ++t) {
    int64_t end = t + 1 == threads ? count : (grains * (t + 1) / threads) * grain;
    slices[size_t(t)] = {work, begin, end, context, {}, false};
    begin = end;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);  // the slices touch memory, nothing deep
  for (int64_t t = 0; t + 1 < threads; ++t) {
    Slice& slice = slices[size_t(t)];
    slice.started = pthread_create(&slice.thread, &attributes, run_slice, &slice) == 0;
  }
  pthread_attr_destroy(&attributes);
  for (int64_t t = 0; t < threads; ++t) {
    Slice& slice = slices[size_t(t)];
    if (!slice.started) slice.work(slice.begin, slice.end, slice.context);
  }
  for (Slice& slice : slices)
    if (slice.started) pthread_join(slice.thread, nullptr);
}
