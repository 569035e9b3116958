// A test area that fits in the last-level cache tests the caches, not the memory chips: the
// programs that mean to test memory say so on standard error, in one line that names the
// cache, its size and the smallest size that tests memory, and in the run's JSON record.
// With --cpus the areas of all copies that share a cache count together.
#pragma once

#include <cstdint>

#include "platform/sysquery.h"

struct JsonRecord;

struct CacheFit {
  char text[256];         // the warning line, without its newline
  int level;              // of the cache
  uint64_t cache_kb;
  uint64_t area_kb;       // the areas of the copies that share the cache, together
  int copies;             // 1 for a run alone
  uint64_t smallest_kb;   // the smallest area of one copy that is larger than the cache
};

// True, with the warning, when `copies` areas of `area_bytes` fit in `cache`.
bool cache_fit(uint64_t area_bytes, int copies, const CacheLevel& cache, CacheFit* fit);

// The one call of a program whose test means to test memory, at the start of its run: the
// warning on standard error (unless the parent of a --cpus run gave it already) and in
// `record`, when the area fits in the last-level cache of the processor the run is on.
void warn_if_cache_only(uint64_t area_bytes, JsonRecord* record);

// A copy of a --cpus run: `copies` copies (this one included) share its last-level cache, and
// it gives the warning on standard error only when `speaks` (the parent gave it, or another
// copy of the same cache does).
void cache_fit_set_copies(int copies, bool speaks);
// The parent of a --cpus run, for copy `index` of the list: how many listed processors share
// its last-level cache (1 when sysfs tells nothing), and whether it is the first of them.
void copy_cache_role(const int* cpus, int count, int index, int* sharers, bool* first);
// The parent's warning lines before the copies start: one per shared cache that holds the
// areas of its copies.
void warn_copies_if_cache_only(uint64_t area_bytes, const int* cpus, int count);
