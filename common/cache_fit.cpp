// The last-level cache warning of the memory tests.
#include "common/cache_fit.h"

#include <cstdio>
#include <cstring>

#include "common/json_record.h"
#include "common/shell.h"

namespace {

// Decides whether test areas are small enough to sit wholly in a last-level cache, and reports it.
// cache_fit does the arithmetic and words the warning; warn_if_cache_only applies it to the
// processor the run is on, warn_copies_if_cache_only to a list of processors that copy_cache_role
// groups by shared cache. In a copy, cache_fit_set_copies has to come before warn_if_cache_only,
// because these two variables carry its answer over.
int sharing_copies = 1;
bool parent_warned = false;

}  // namespace

bool cache_fit(uint64_t area_bytes, int copies, const CacheLevel& cache, CacheFit* fit) {
  if (copies < 1) copies = 1;
  const uint64_t total = area_bytes * uint64_t(copies);
  // An area exactly as large as the cache still fits. A cache of size 0 gives no verdict, and on
  // false `fit` is left unwritten.
  if (cache.bytes == 0 || total > cache.bytes) return false;
  fit->level = cache.level;
  fit->cache_kb = cache.bytes / 1024;
  fit->area_kb = total / 1024;
  fit->copies = copies;
  // With 32768 KB and 4 copies this gives 8193: four areas of 8192 KB would still just fit.
  fit->smallest_kb = cache.bytes / 1024 / uint64_t(copies) + 1;
  if (copies == 1)
    snprintf(fit->text, sizeof fit->text,
             "%s: warning: the test area of %llu KB fits in the %llu KB L%d cache, so it tests "
             "the cache, not the memory; %llu KB or more tests memory",
             shell_program(), (unsigned long long)fit->area_kb,
             (unsigned long long)fit->cache_kb, fit->level,
             (unsigned long long)fit->smallest_kb);
  else
    snprintf(fit->text, sizeof fit->text,
             "%s: warning: the test areas of %d copies, %llu KB together, fit in the %llu KB L%d "
             "cache they share, so they test the cache, not the memory; %llu KB or more per "
             "copy tests memory",
             shell_program(), copies, (unsigned long long)fit->area_kb,
             (unsigned long long)fit->cache_kb, fit->level,
             (unsigned long long)fit->smallest_kb);
  return true;
}

void warn_if_cache_only(uint64_t area_bytes, JsonRecord* record) {
  CacheLevel cache;
  CacheFit fit;
  if (!sys_last_level_cache(sys_current_cpu(), &cache)) return;
  if (!cache_fit(area_bytes, sharing_copies, cache, &fit)) return;
  // Only the terminal line is held back; the record gets its fields either way.
  if (!parent_warned) {
    fprintf(stderr, "%s\n", fit.text);
    fflush(stderr);
  }
  json_text(record, "cache_warning.text", fit.text);
  json_integer(record, "cache_warning.level", fit.level);
  json_integer(record, "cache_warning.cache_kb", int64_t(fit.cache_kb));
  json_integer(record, "cache_warning.area_kb", int64_t(fit.area_kb));
  json_integer(record, "cache_warning.copies", fit.copies);
  json_integer(record, "cache_warning.smallest_kb", int64_t(fit.smallest_kb));
}

void cache_fit_set_copies(int copies, bool speaks) {
  sharing_copies = copies < 1 ? 1 : copies;
  parent_warned = !speaks;
}

void copy_cache_role(const int* cpus, int count, int index, int* sharers, bool* first) {
  *sharers = 1;
  *first = true;
  CacheLevel cache;
  // Without cache data the defaults stand: the copy counts as alone and as first.
  if (!sys_last_level_cache(cpus[index], &cache)) return;
  int sharing = 0;
  for (int i = 0; i < count; ++i) {
    // The copy itself is counted too. If processors 0 and 1 share one cache and 2 and 3 another,
    // index 3 gets 2 sharers and is not first, since index 2 precedes it.
    if (!sys_cache_shared_by(cache, cpus[i])) continue;
    if (i < index) *first = false;
    sharing += 1;
  }
  *sharers = sharing < 1 ? 1 : sharing;
}

void warn_copies_if_cache_only(uint64_t area_bytes, const int* cpus, int count) {
  for (int i = 0; i < count; ++i) {
    int sharers = 1;
    bool first = true;
    copy_cache_role(cpus, count, i, &sharers, &first);
    CacheLevel cache;
    CacheFit fit;
    if (first && sys_last_level_cache(cpus[i], &cache) && cache_fit(area_bytes, sharers, cache, &fit))
      fprintf(stderr, "%s\n", fit.text);
  }
  fflush(stderr);
}
