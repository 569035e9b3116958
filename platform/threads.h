// Work spread over the processors, for what must happen before a timed run and would
// otherwise dominate a run's wall time at RAM sizes: backing a fresh test area and filling it.
// The programs stay single-threaded around it: the call returns when every slice is done.
#pragma once

#include <cstdint>

// Calls work(begin, end, context) on slices of [0, count) that are multiples of `grain`,
// one thread per processor (at most `count / grain` of them), and waits for all of them.
// Below `serial_below` items, or with one processor, it is one call on this thread, so data
// that fit a cache stay in this core's cache.
void parallel_for(int64_t count, int64_t grain, int64_t serial_below,
                  void (*work)(int64_t begin, int64_t end, void* context), void* context);
