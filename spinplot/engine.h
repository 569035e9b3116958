// The measuring core: four timed tests on the test files of the current folder (write, read,
// the one-block DMA reread and the random 1 KB reads), the CPU utilisation they share, the
// result tables they fill and the data buffer they transfer from.
#pragma once

#include <cstdint>

#include "spinplot/variables.h"

struct FileHandle;

constexpr int file_columns = 20;  // of which max_files are used
constexpr int random_fraction_count = 1000;

// The figures of a run, by block index (0 = 1 KB ... 10 = 1024 KB) and file; DMA by block
// index, random reads by region index (1 MB ... 1024 MB). 0 is "not measured".
struct ResultTables {
  double write_mbs[block_size_count][file_columns];
  double read_mbs[block_size_count][file_columns];
  double write_cpu[block_size_count][file_columns];
  double read_cpu[block_size_count][file_columns];
  double dma_mbs[block_size_count];
  double dma_cpu[block_size_count];
  double random_ms[block_size_count];
  double random_cpu[block_size_count];
  bool has_dma_results;
  bool has_random_results;
};
extern ResultTables results;
// The four block tables (their max_files columns) and the four arrays; the flags stay.
void clear_result_tables();

// The run's buffer of 32-bit serial numbers 1, 2, 3 ...: 1 MB, or the file size with the
// memory option. Page-aligned, as transfers that bypass the cache need.
extern uint32_t* data_buffer;
extern uint64_t data_buffer_bytes;
extern bool run_in_progress;  // the buffer is held; the graph shows the running notice
bool allocate_data_buffer(uint64_t bytes);
void free_data_buffer();
// Serial numbers first + 1 ... first + count into words.
void fill_serial_numbers(uint32_t* words, uint64_t count, uint64_t first);

// The test files, by index: their names and whether this program wrote them, so only files it
// wrote are ever deleted.
constexpr int file_name_size = 32;  // "Test000.tst": the names are our own
extern char test_file_names[max_files][file_name_size];
extern bool test_file_written[max_files];
extern bool test_files_exist;
void make_test_file_name(int index, char* name, int size);  // "Test000.tst" ...

// The reason of the last failure, and whether it was a stop asked for (Esc, Ctrl-C, SIGTERM).
constexpr int error_text_size = 256;
extern char error_text[error_text_size];
extern bool error_was_stop;

// CPU utilisation: the busy share over all processors from the system's idle time.
extern int processor_count;
extern double cpu_percent;
double cpu_percent_of(uint64_t idle_delta, uint64_t wall_delta, int processors);
void cpu_util_begin();
double cpu_util_end();

// Random reads: 1000 fractions of seed 123 from the 15-bit generator, and the regions.
extern double random_fractions[random_fraction_count];
extern int random_regions_mb[block_size_count];
extern int random_region_count;
void make_random_fractions();
int region_count_for(uint32_t file_mb);
// A 1 KB-aligned offset inside a region of region_bytes for one fraction.
int64_t random_offset(double fraction, int64_t region_bytes);

// How long the DMA and random tests measure, in seconds (1; shorter in tests).
extern double measure_seconds;

// Whether the transfers of a run bypassed the page cache: direct at every size, through the
// cache (synced and dropped) up to some block size, or through it everywhere; and whether the
// system kept pages of a file that was to be read through the cache with none of them there.
enum CacheUse { cache_unknown, cache_direct, cache_partly, cache_buffered, cache_file_cache };
struct CacheRecord {
  int use;            // CacheUse
  int buffered_kb;    // cache_partly: the largest block size that went through the cache
  bool pages_kept;    // a drop before a read pass left pages in the cache
};
extern CacheRecord cache_record;
void reset_cache_record();
void note_transfer(const FileHandle& file, uint32_t bytes);
// Before a timed read of `bytes` per transfer that goes through the cache, outside the timed
// span: the whole file is dropped, and pages the system kept are noted in the record.
void drop_before_reading(FileHandle* file, uint32_t bytes);

// The four tests. Each returns false with error_text set on failure; a file that failed or was
// stopped is closed and stores nothing in the tables.
bool write_test_file(int file_index, int block_index);
bool read_test_file(int file_index, int block_index);
bool dma_reread_test(int dma_index, int block_bytes);
// Fills the regions and returns the first (largest) region index.
int prepare_random_test();
bool random_read_test(int region_index);
