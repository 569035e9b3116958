// The four timed tests. Each runs as one call from a step of the run driver; the write and
// read tests look for a stop after every block, the DMA and random tests after every round
// of reads, so a stop is acted on within a second. Nothing is allocated or printed inside a
// timed loop; every transfer is checked, and a file that failed stores nothing.
#include <cstdio>
#include <cstring>

#include "common/shell.h"
#include "common/timer.h"
#include "platform/files.h"
#include "spinplot/engine.h"
#include "spinplot/screen.h"

namespace {

constexpr int dma_round = 25;      // rereads between clock readings
constexpr int random_group = 100;  // random reads between flushes and clock readings

int64_t random_offsets[random_fraction_count];  // filled before the clock starts

void fail(const char* format, const char* name) {
  snprintf(error_text, sizeof error_text, format, name);
  error_was_stop = false;
}

// A stop between blocks: the file is closed and the test fails with the Esc texts.
bool stopped(FileHandle* file, const char* name, const char* title_format) {
  if (!stop_requested()) return false;
  file_close(file);
  snprintf(error_text, sizeof error_text, " File %s - Esc Pressed ", name);
  error_was_stop = true;
  char title[700];
  snprintf(title, sizeof title, title_format, name, int(run_variables.file_mb));
  show_title(title);
  return true;
}

// Where block i of a file comes from or goes to: one unbroken count with the memory option,
// the buffer's start otherwise. The position stays inside the buffer even when the file size
// or the option was changed in mid-run (the Variables dialog, a reload), never past its end.
char* block_position(uint64_t block, uint32_t block_bytes) {
  char* start = reinterpret_cast<char*>(data_buffer);
  if (!run_variables.memory_option || data_buffer_bytes < block_bytes) return start;
  return start + block * block_bytes % (data_buffer_bytes / block_bytes * block_bytes);
}

// A read that failed or came short: what was read and what was expected.
void read_failure(const char* name, uint32_t got, uint32_t expected, uint64_t blocks,
                  uint32_t sumcheck) {
  snprintf(error_text, sizeof error_text,
           " File %s not read properly\n %d bytes read\n %d bytes expected\n %d serial "
           "blocks\n %d sumcheck",
           name, int(got), int(expected), int(blocks), int(sumcheck));
  error_was_stop = false;
}

double elapsed_or(double floor) {
  if (timer_seconds == 0) timer_seconds = floor;
  return timer_seconds;
}

int no_cache_flag() { return run_variables.use_file_cache ? 0 : file_no_cache; }

// A read of exactly `bytes` at `offset`, as the DMA and random tests make them.
bool read_at(FileHandle* file, int64_t offset, uint32_t bytes) {
  uint32_t done = 0;
  return file_seek(file, offset) && file_read(file, data_buffer, bytes, &done) && done == bytes;
}

}  // namespace

bool write_test_file(int file_index, int block_index) {
  const RunVariables& v = run_variables;
  if (free_disk_mb - double(v.file_mb) < 10) {
    snprintf(error_text, sizeof error_text, " File %d not written only %8.1fMB free",
             file_index + 1, free_disk_mb);
    error_was_stop = false;
    return false;
  }
  char name[file_name_size];
  make_test_file_name(file_index, name, sizeof name);
  FileHandle file;
  // Never through a symbolic link planted under the name: the create is refused.
  if (!file_create(&file, name, no_cache_flag())) {
    fail(" Cannot open write file %s", name);
    return false;
  }
  const uint32_t block_bytes = uint32_t(block_sizes_kb[block_index]) * 1024u;
  const uint64_t blocks = uint64_t(v.file_mb) * 1024u / uint32_t(block_sizes_kb[block_index]);
  char title[700];
  snprintf(title, sizeof title, " Writing %s %d Mbytes at %d Bytes Per Block", name,
           int(v.file_mb), int(block_bytes));
  show_title(title);
  snprintf(test_file_names[file_index], file_name_size, "%s", name);
  test_file_written[file_index] = true;
  test_files_exist = true;
  note_transfer(file, block_bytes);

  if (v.measure_cpu) cpu_util_begin();
  start_timer();
  bool every_call_ok = true;
  uint64_t whole_blocks = 0;
  for (uint64_t i = 0; i < blocks; ++i) {
    uint32_t done = 0;
    const bool ok = file_write(&file, block_position(i, block_bytes), block_bytes, &done);
    whole_blocks += done / block_bytes;
    // A full disk or an I/O error ends the file: the rest could only fail the same way.
    if (!ok) {
      every_call_ok = false;
      break;
    }
    if (stopped(&file, name, " Writing %s %d Mbytes ESCAPE Pressed")) return false;
  }
  // The flush and the close are timed: the data must be on the device, not on its way.
  const bool flushed = file_flush(&file);
  const bool closed = file_close(&file);
  end_timer();
  if (!flushed || !closed) every_call_ok = false;
  if (!every_call_ok || whole_blocks != blocks) {
    snprintf(error_text, sizeof error_text,
             " File not written properly %s %d X %d bytes written, code %d", name,
             int(whole_blocks), int(block_bytes), every_call_ok ? 1 : 0);
    error_was_stop = false;
    return false;
  }
  const double seconds = elapsed_or(1e-7);
  const double cpu = v.measure_cpu ? cpu_util_end() : 0;
  results.write_cpu[block_index][file_index] = cpu;
  results.write_mbs[block_index][file_index] = double(v.file_mb) / seconds;
  query_disk_space();  // the next file's free-space check sees this one
  return true;
}

bool read_test_file(int file_index, int block_index) {
  const RunVariables& v = run_variables;
  const char* name = test_file_names[file_index];
  FileHandle file;
  if (!file_open_existing(&file, name, no_cache_flag() | file_sequential)) {
    fail(" Cannot open read file 2 %s", name);
    return false;
  }
  const uint32_t block_bytes = uint32_t(block_sizes_kb[block_index]) * 1024u;
  const uint64_t blocks = uint64_t(v.file_mb) * 1024u / uint32_t(block_sizes_kb[block_index]);
  const uint32_t last_word = block_bytes / 4 - 1;
  char title[700];
  snprintf(title, sizeof title, " Reading %s %d MBytes at %d Bytes Per Block", name,
           int(v.file_mb), int(block_bytes));
  show_title(title);
  note_transfer(file, block_bytes);
  drop_before_reading(&file, block_bytes);

  if (v.measure_cpu) cpu_util_begin();
  start_timer();
  bool every_call_ok = true;
  uint32_t last_count = block_bytes;
  uint64_t blocks_read = 0;
  uint32_t sumcheck = 0;
  for (uint64_t i = 0; i < blocks; ++i) {
    char* into = block_position(i, block_bytes);
    if (!file_read(&file, into, block_bytes, &last_count)) {
      every_call_ok = false;
      break;
    }
    // A short read is a file cut short (by another program): the rest is not there.
    if (last_count != block_bytes) break;
    ++blocks_read;
    sumcheck |= reinterpret_cast<const uint32_t*>(into)[last_word];
    if (stopped(&file, name, " Reading %s %d MBytes ESCAPE Pressed")) return false;
  }
  file_flush(&file);  // read-only data: nothing to lose if it fails
  file_close(&file);
  end_timer();
  if (!every_call_ok || last_count != block_bytes || blocks_read != blocks) {
    read_failure(name, every_call_ok ? last_count : 0, block_bytes, blocks, sumcheck);
    return false;
  }
  const double seconds = elapsed_or(1e-7);
  const double cpu = v.measure_cpu ? cpu_util_end() : 0;
  results.read_cpu[block_index][file_index] = cpu;
  results.read_mbs[block_index][file_index] = double(v.file_mb) / seconds;
  return true;
}

bool dma_reread_test(int dma_index, int block_bytes) {
  const RunVariables& v = run_variables;
  if (v.use_file_cache) return true;  // the page cache would answer, not the drive
  const char* name = test_file_names[0];
  FileHandle file;
  if (!file_open_existing(&file, name, file_no_cache)) {
    fail(" Cannot open file %s", name);
    return false;
  }
  char title[700];
  snprintf(title, sizeof title,
           " Rereading Block for 1 second from %s at 1 to 1024 KBytes Per Block", name);
  show_title(title);
  note_transfer(file, uint32_t(block_bytes));
  drop_before_reading(&file, uint32_t(block_bytes));

  // One untimed read puts the block in the drive's buffer.
  bool ok = read_at(&file, 0, uint32_t(block_bytes));
  if (ok && v.measure_cpu) cpu_util_begin();
  int64_t reads = 0;
  start_timer();
  while (ok) {
    for (int i = 0; i < dma_round && ok; ++i) ok = read_at(&file, 0, uint32_t(block_bytes));
    end_timer();
    reads += dma_round;
    if (timer_seconds >= measure_seconds) break;
    if (stopped(&file, name, " Rereading %s %d MBytes ESCAPE Pressed")) return false;
  }
  file_close(&file);
  if (!ok) {
    read_failure(name, 0, uint32_t(block_bytes), 1, 0);
    return false;
  }
  const double seconds = elapsed_or(1e-8);
  results.dma_cpu[dma_index] = v.measure_cpu ? cpu_util_end() : 0;
  results.dma_mbs[dma_index] = double(reads) * double(block_bytes) / 1048576.0 / seconds;
  results.has_dma_results = true;
  return true;
}

int prepare_random_test() {
  for (int k = 0; k < block_size_count; ++k) random_regions_mb[k] = 1 << k;
  random_region_count = region_count_for(run_variables.file_mb);
  if (!run_variables.use_file_cache) {
    char title[700];
    snprintf(title, sizeof title, " Random Reading file %s at 1 to %d MBytes",
             test_file_names[run_variables.files - 1], int(run_variables.file_mb));
    show_title(title);
  }
  return random_region_count - 1;
}

bool random_read_test(int region_index) {
  const RunVariables& v = run_variables;
  if (v.use_file_cache) return true;
  const char* name = test_file_names[v.files - 1];
  FileHandle file;
  if (!file_open_existing(&file, name, file_no_cache | file_random)) {
    fail(" Cannot open read file %s", name);
    return false;
  }
  const int64_t region_bytes = int64_t(random_regions_mb[region_index]) * 1048576;
  for (int i = 0; i < random_fraction_count; ++i)
    random_offsets[i] = random_offset(random_fractions[i], region_bytes);
  note_transfer(file, 1024);
  drop_before_reading(&file, 1024);

  if (v.measure_cpu) cpu_util_begin();
  bool ok = true;
  int groups = 0;
  int next = 0;
  start_timer();
  while (ok) {
    for (int i = 0; i < random_group && ok; ++i) {
      ok = read_at(&file, random_offsets[next], 1024);
      next = next + 1 < random_fraction_count ? next + 1 : 0;
    }
    file_flush(&file);
    end_timer();
    ++groups;
    if (timer_seconds >= measure_seconds) break;
    if (stopped(&file, name, " Random Reading %s %d MBytes ESCAPE Pressed")) return false;
  }
  file_close(&file);
  if (!ok) {
    read_failure(name, 0, 1024, uint64_t(groups), 0);
    return false;
  }
  results.random_cpu[region_index] = v.measure_cpu ? cpu_util_end() : 0;
  results.random_ms[region_index] = timer_seconds * 1000.0 / random_group / groups;
  results.has_random_results = true;
  return true;
}
