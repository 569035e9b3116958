// What the four tests share: the result tables, the data buffer, the test file names, the CPU
// utilisation, the random offsets and the record of how transfers met the page cache.
#include "spinplot/engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/crt.h"
#include "platform/files.h"
#include "platform/sysquery.h"

// Keeps the state that one run shares. The driver's setup_run clears the tables, resets the cache
// record, then allocates and fills the buffer, which finish_run or abandon_run frees. CPU load is
// taken by a pair of calls: cpu_util_begin stores the counters that cpu_util_end subtracts, so two
// spans cannot overlap. note_transfer folds the transfers reported to it into one verdict on the
// page cache.
ResultTables results;
uint32_t* data_buffer = nullptr;
uint64_t data_buffer_bytes = 0;
bool run_in_progress = false;
char test_file_names[max_files][file_name_size];
bool test_file_written[max_files];
bool test_files_exist = false;
char error_text[error_text_size] = "";
bool error_was_stop = false;
int processor_count = 1;
double cpu_percent = 0;
double random_fractions[random_fraction_count];
int random_regions_mb[block_size_count];
int random_region_count = 0;
double measure_seconds = 1.0;
CacheRecord cache_record = {cache_unknown, 0, false};

namespace {

uint64_t begin_idle = 0;
uint64_t begin_wall = 0;

}  // namespace

void clear_result_tables() {
  ResultTables& r = results;
  for (int k = 0; k < block_size_count; ++k) {
    for (int f = 0; f < max_files; ++f)
      r.write_mbs[k][f] = r.read_mbs[k][f] = r.write_cpu[k][f] = r.read_cpu[k][f] = 0;
    r.dma_mbs[k] = r.dma_cpu[k] = r.random_ms[k] = r.random_cpu[k] = 0;
  }
}

// A buffer already held is released first, so a refused or failed call leaves a null pointer and a
// size of zero.
bool allocate_data_buffer(uint64_t bytes) {
  free_data_buffer();
  // Over-committed memory would let the allocation pass and the system kill the program when
  // the fill touches it, leaving the test files behind.
  if (bytes == 0 || bytes > sys_backable_bytes()) return false;
  data_buffer = static_cast<uint32_t*>(crt_page_alloc(size_t(bytes)));
  if (!data_buffer) return false;
  data_buffer_bytes = bytes;
  return true;
}

void free_data_buffer() {
  if (data_buffer) crt_page_free(data_buffer, size_t(data_buffer_bytes));
  data_buffer = nullptr;
  data_buffer_bytes = 0;
}

void fill_serial_numbers(uint32_t* words, uint64_t count, uint64_t first) {
  // With first = 65536 the first word is 65537, so a buffer filled chunk by chunk counts on
  // without a break.
  for (uint64_t i = 0; i < count; ++i) words[i] = uint32_t(first + i + 1);
}

void make_test_file_name(int index, char* name, int size) {
  snprintf(name, size_t(size), "Test%03d.tst", index);
}

double cpu_percent_of(uint64_t idle_delta, uint64_t wall_delta, int processors) {
  if (wall_delta < 10) return 0;  // under a microsecond: nothing to tell
  // Idle time is summed over the processors, hence the division: wall 1000, idle 6000 and 8
  // processors give 1000 - 750 = 250, or 25 percent.
  const double busy = (double(wall_delta) - double(idle_delta) / (processors > 0 ? processors : 1)) /
                      double(wall_delta) * 100.0;
  if (busy > 100) return 100;
  if (busy < 0.01) return 0;
  return busy;
}

void cpu_util_begin() {
  uint64_t kernel = 0, user = 0;
  sys_times(&begin_idle, &kernel, &user);
  begin_wall = sys_wall_clock_100ns();
}

double cpu_util_end() {
  uint64_t idle = 0, kernel = 0, user = 0;
  sys_times(&idle, &kernel, &user);
  const uint64_t wall = sys_wall_clock_100ns();
  // Counters that went backwards (a clock step) give no reading rather than a wrapped one.
  const uint64_t idle_delta = idle >= begin_idle ? idle - begin_idle : 0;
  const uint64_t wall_delta = wall >= begin_wall ? wall - begin_wall : 0;
  cpu_percent = cpu_percent_of(idle_delta, wall_delta, processor_count);
  return cpu_percent;
}

void make_random_fractions() {
  crt_srand(123);
  // The fixed seed repeats the same sequence in each run. The largest 15-bit value gives exactly
  // 1.0, which random_offset has to clamp.
  for (double& fraction : random_fractions) fraction = crt_rand() / 32767.0;
}

// Counts the powers of two from 1 MB that fit in the file: 8 MB gives 4 (1, 2, 4, 8), and 0 MB
// gives 0.
int region_count_for(uint32_t file_mb) {
  const uint32_t largest = file_mb < 1024 ? file_mb : 1024;
  int count = 0;
  for (int k = 0; k < block_size_count; ++k)
    if ((1u << k) <= largest) count = k + 1;
  return count;
}

int64_t random_offset(double fraction, int64_t region_bytes) {
  const int64_t blocks = region_bytes / 1024;
  int64_t offset = int64_t(std::trunc(double(blocks) * fraction)) * 1024;
  // A fraction of 1.0 in a 1 MB region gives 1048576, the region's end; it moves back to 1047552,
  // the last whole block.
  if (offset + 1024 > region_bytes) offset = region_bytes - 1024;
  if (offset < 0) offset = 0;
  return offset;
}

void reset_cache_record() { cache_record = {cache_unknown, 0, false}; }

void note_transfer(const FileHandle& file, uint32_t bytes) {
  CacheRecord& r = cache_record;
  // One transfer on a file opened for the cache settles the verdict; the branches below leave
  // cache_file_cache alone.
  if (!(file.flags & file_no_cache)) {
    r.use = cache_file_cache;
    return;
  }
  const int kb = int(bytes / 1024);
  if (file_transfer_bypasses_cache(&file, bytes)) {
    if (r.use == cache_unknown) r.use = cache_direct;
    if (r.use == cache_buffered) r.use = cache_partly;
    return;
  }
  // Mixed use ends as cache_partly in either order: 1 KB buffered, then 4 KB direct, gives
  // cache_partly with buffered_kb 1.
  if (r.use == cache_unknown) r.use = cache_buffered;
  if (r.use == cache_direct) r.use = cache_partly;
  if (kb > r.buffered_kb) r.buffered_kb = kb;
}

void drop_before_reading(FileHandle* file, uint32_t bytes) {
  if (!(file->flags & file_no_cache) || file_transfer_bypasses_cache(file, bytes)) return;
  if (!file_drop_cache(file)) cache_record.pages_kept = true;
}
