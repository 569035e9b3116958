// Start-up checks of descriptors, address space and threads; see resources.h.
#include "platform/resources.h"

#include <QSemaphore>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

namespace {

constexpr int few_descriptors = 256;
QSemaphore running, release;  // outlive a task that starts late

void* nothing(void*) { return nullptr; }

// Qt's raster engine splits large fills over its global thread pool and waits for every
// piece: a pool thread that cannot be made leaves the drawing call waiting for ever. Under a
// limit the pool gets small stacks, a fixed size, and its threads now, kept for the
// program's life.
bool start_library_threads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int count = pool->maxThreadCount() < 4 ? pool->maxThreadCount() : 4;
  pool->setMaxThreadCount(count);
  pool->setStackSize(256 * 1024);
  pool->setExpiryTimeout(-1);
  for (int i = 0; i < count; ++i) {
    pool->start([] {
      running.release();
      release.acquire();
    });
  }
  // Every task waits until all have started, so each has a thread of its own.
  const bool started = running.tryAcquire(count, 2000);
  release.release(count);
  return started;
}

}  // namespace

bool resources_check(char* why, int size) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur < rlim_t(resources_min_descriptors)) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max == RLIM_INFINITY || files.rlim_max >= rlim_t(resources_min_descriptors)
                          ? rlim_t(resources_min_descriptors)
                          : files.rlim_max;
    if (raised.rlim_cur < rlim_t(resources_min_descriptors) || setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      snprintf(why, size_t(size), "only %llu file descriptors allowed (ulimit -n), %d needed",
               static_cast<unsigned long long>(files.rlim_cur), resources_min_descriptors);
      return false;
    }
  }
  rlimit space{};
  const bool space_limited = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
  if (space_limited && space.rlim_cur < resources_min_address_space) {
    snprintf(why, size_t(size), "only %llu MB of address space allowed (ulimit -v), %llu MB needed",
             static_cast<unsigned long long>(space.rlim_cur >> 20), resources_min_address_space >> 20);
    return false;
  }
  // One arena per thread reserves 64 MB of address space each; with a limit, one is shared.
  if (space_limited) mallopt(M_ARENA_MAX, 1);
  // Each library thread also holds a descriptor of its own (its event loop's wakeup).
  const bool constrained = space_limited || (getrlimit(RLIMIT_NOFILE, &files) == 0 &&
                                             files.rlim_cur < rlim_t(few_descriptors));
  pthread_t thread;
  const int error = pthread_create(&thread, nullptr, nothing, nullptr);
  if (error != 0 || (constrained && !start_library_threads())) {
    snprintf(why, size_t(size), "a thread cannot be created (%s)", strerror(error ? error : EAGAIN));
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
}
