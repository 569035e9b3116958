// spinplot's figures beside fio's on the same file system, in one run: write and read MB/s at
// 1, 2, 4, 64 and 1024 KB blocks on one file, the one-block DMA reread at 64 KB and the time of a
// random 1 KB read within the whole file. spinplot's side calls the program's own tests
// (write_test_file, read_test_file, dma_reread_test, random_read_test); fio runs the same
// pattern: psync, O_DIRECT, the same block and file size, a fresh file for every write
// (no preallocation) with an fsync at its end. The two sides alternate and every figure is
// measured in several rounds; the medians are compared. fio is a benchmark-only tool: without
// it its column reads n/a. Where the device's sector is larger than 1 KB (a loop device made
// with --sector-size 4096), spinplot's small blocks go through the page cache and fio's direct
// jobs cannot run; the check under the table then says whether those reads still came from
// the device: read MB/s at 1 and 2 KB no higher than at 4 KB.
//
//   spinplot_bench [folder] [file MB, at least 64] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "common/probe.h"
#include "common/timer.h"
#include "platform/files.h"
#include "platform/sysquery.h"
#include "spinplot/engine.h"
#include "spinplot/variables.h"

namespace {

struct Figure {
  double value = 0;  // MB/s, or ms per read
  double cpu = 0;    // spinplot: busy share of all processors; fio: its own process
};

struct Row {
  const char* name;
  int block_index;
  int kind;  // 0 write, 1 read, 2 DMA reread, 3 random read
  std::vector<Figure> ours, fio;
};

const char our_file[] = "Test000.tst";
const char fio_file[] = "spinplot_bench_fio.tst";
int file_mb = 128;
bool fio_present = false;

// Half the range of a figure's rounds, as a share of its median: the noise of the machine.
double spread(std::vector<double> v, double middle) {
  if (v.size() < 2 || middle <= 0) return 0;
  std::sort(v.begin(), v.end());
  return (v.back() - v.front()) / 2 / middle * 100;
}


// The number after "key" : in the text from `from` on.
double json_number(const std::string& text, size_t from, const char* key) {
  const std::string wanted = std::string("\"") + key + "\" : ";
  const size_t at = text.find(wanted, from);
  return at == std::string::npos ? 0 : strtod(text.c_str() + at + wanted.size(), nullptr);
}


Figure fio_figure(const Row& row) {
  const int kb = block_sizes_kb[row.block_index];
  char job[512];
  const char* common = "--ioengine=psync --direct=1 --output-format=json --name=bench";
  if (row.kind == 0) {
    file_delete(fio_file);  // a fresh file, as spinplot creates its own
    snprintf(job, sizeof job, "fio %s --filename=%s --rw=write --bs=%dk --size=%dm --end_fsync=1 --fallocate=none",
             common, fio_file, kb, file_mb);
  } else if (row.kind == 1) {
    snprintf(job, sizeof job, "fio %s --filename=%s --rw=read --bs=%dk --size=%dm", common,
             fio_file, kb, file_mb);
  } else if (row.kind == 2) {  // one block read again and again for a second
    snprintf(job, sizeof job, "fio %s --filename=%s --rw=read --bs=%dk --size=%dk --time_based --runtime=1",
             common, fio_file, kb, kb);
  } else {
    snprintf(job, sizeof job,
             "fio %s --filename=%s --rw=randread --bs=1k --size=%dm --time_based --runtime=1 --norandommap",
             common, fio_file, file_mb);
  }
  const std::string out = command_output(std::string(job) + " 2>/dev/null");
  const size_t section = out.find(row.kind == 0 ? "\"write\" : {" : "\"read\" : {");
  Figure f;
  if (section == std::string::npos) return f;
  if (row.kind == 3) {
    const double iops = json_number(out, section, "iops");
    f.value = iops > 0 ? 1000.0 / iops : 0;
  } else {
    f.value = json_number(out, section, "bw_bytes") / 1048576.0;
  }
  f.cpu = json_number(out, 0, "usr_cpu") + json_number(out, 0, "sys_cpu");
  return f;
}

Figure our_figure(const Row& row) {
  Figure f;
  const int k = row.block_index;
  bool ok = true;
  if (row.kind == 0) {
    ok = write_test_file(0, k);
    f = {results.write_mbs[k][0], results.write_cpu[k][0]};
  } else if (row.kind == 1) {
    ok = read_test_file(0, k);
    f = {results.read_mbs[k][0], results.read_cpu[k][0]};
  } else if (row.kind == 2) {
    ok = dma_reread_test(k, block_sizes_kb[k] * 1024);
    f = {results.dma_mbs[k], results.dma_cpu[k]};
  } else {
    const int region = prepare_random_test();  // the largest region: the whole file up to 1 GB
    ok = random_read_test(region);
    f = {results.random_ms[region], results.random_cpu[region]};
  }
  if (!ok) fprintf(stderr, "spinplot: %s\n", error_text);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && !set_current_folder(argv[1])) {
    fprintf(stderr, "cannot enter %s\n", argv[1]);
    return 1;
  }
  if (argc > 2) file_mb = std::max(64, atoi(argv[2]));
  const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
  fio_present = command_output("fio --version 2>/dev/null").rfind("fio-", 0) == 0;

  probe_system();
  ProcessorInfo processors;
  sys_processor_info(&processors);
  processor_count = int(processors.count);
  reset_run_variables();
  run_variables.files = 1;
  run_variables.file_mb = uint32_t(file_mb);
  query_disk_space();
  if (free_disk_mb < 2.0 * file_mb + 64) {
    fprintf(stderr, "not enough free space for two %d MB files\n", file_mb);
    return 1;
  }
  make_random_fractions();
  if (!allocate_data_buffer(1 << 20)) return 1;
  fill_serial_numbers(data_buffer, (1 << 20) / 4, 0);

  std::vector<Row> rows = {
      {"write    1 KB", 0, 0, {}, {}},  {"read     1 KB", 0, 1, {}, {}},
      {"write    2 KB", 1, 0, {}, {}},  {"read     2 KB", 1, 1, {}, {}},
      {"write    4 KB", 2, 0, {}, {}},  {"read     4 KB", 2, 1, {}, {}},
      {"write   64 KB", 6, 0, {}, {}},  {"read    64 KB", 6, 1, {}, {}},
      {"write 1024 KB", 10, 0, {}, {}}, {"read  1024 KB", 10, 1, {}, {}},
      {"DMA reread 64 KB", 6, 2, {}, {}}, {"random 1 KB (ms)", 0, 3, {}, {}},
  };
  // What the rest of the machine keeps busy meanwhile, for the system-wide CPU figures.
  cpu_util_begin();
  sys_sleep_ms(1000);
  const double background_before = cpu_util_end();
  for (int round = 0; round < rounds; ++round) {
    for (Row& row : rows) {
      // The read, DMA and random rows read the file the row before them wrote.
      // Alternate which side goes first, so neither always meets the other's after-effects.
      const bool ours_first = (round + int(&row - rows.data())) % 2 == 0;
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == ours_first)
          row.ours.push_back(our_figure(row));
        else if (fio_present)
          row.fio.push_back(fio_figure(row));
      }
    }
    fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
  }
  file_delete(our_file);
  file_delete(fio_file);
  free_data_buffer();
  cpu_util_begin();
  sys_sleep_ms(1000);
  const double background_after = cpu_util_end();

  char device[64] = "";
  disk_device_name(".", device, sizeof device);
  printf("spinplot beside fio: one %d MB file on %s, %d rounds (medians), %d processors\n",
         file_mb, device, rounds, processor_count);
  const char* cache_use[] = {"unknown", "direct (O_DIRECT) at every size", "partly through the page cache",
                             "through the page cache", "file cache"};
  printf("spinplot's transfers: %s", cache_use[cache_record.use]);
  if (cache_record.use == cache_partly) printf(" (up to %d KB blocks)", cache_record.buffered_kb);
  if (cache_record.pages_kept) printf(", and the system kept pages it was asked to drop");
  printf("\nCPU: spinplot's is the busy share of all processors during the test; fio's is its own\n"
         "process (usr + sys, percent of one processor), shown also as a share of all. With\n"
         "nothing of ours running the machine was %.1f %% busy before and %.1f %% after.\n"
         "+- is half the range of the rounds, as a share of the median.\n\n",
         background_before, background_after);
  printf("%-18s %10s %6s %10s %6s %8s   %9s %9s %10s\n", "test", "spinplot", "+-", "fio", "+-",
         "ratio", "CPU ours", "CPU fio", "fio / all");
  for (const Row& row : rows) {
    std::vector<double> ours, ours_cpu, theirs, theirs_cpu;
    for (const Figure& f : row.ours) ours.push_back(f.value), ours_cpu.push_back(f.cpu);
    for (const Figure& f : row.fio) theirs.push_back(f.value), theirs_cpu.push_back(f.cpu);
    const double a = median(ours), b = median(theirs);
    if (!fio_present || b <= 0) {
      printf("%-18s %10.3f %5.1f%% %10s %6s %8s   %8.1f%% %9s %10s\n", row.name, a,
             spread(ours, a), "n/a", "", "n/a", median(ours_cpu), "n/a", "n/a");
      continue;
    }
    printf("%-18s %10.3f %5.1f%% %10.3f %5.1f%% %8.3f   %8.1f%% %8.1f%% %9.2f%%\n", row.name, a,
           spread(ours, a), b, spread(theirs, b), a / b, median(ours_cpu), median(theirs_cpu),
           median(theirs_cpu) / processor_count);
  }
  if (cache_record.use == cache_partly) {
    // rows[1], rows[3] and rows[5] are the reads at 1, 2 and 4 KB.
    std::vector<double> read_kb[3];
    for (int i = 0; i < 3; ++i)
      for (const Figure& f : rows[size_t(1 + 2 * i)].ours) read_kb[i].push_back(f.value);
    const double at_1 = median(read_kb[0]), at_2 = median(read_kb[1]), at_4 = median(read_kb[2]);
    printf("\nReads through the page cache came from the device (1 and 2 KB no faster than 4 KB):"
           " %s\n  1 KB %.3f, 2 KB %.3f, 4 KB %.3f MB/s\n",
           at_1 <= at_4 && at_2 <= at_4 ? "yes" : "NO", at_1, at_2, at_4);
  }
  printf("\nRates in MB/s (1,048,576 bytes); the random row in milliseconds per read (lower is\n"
         "faster), its ratio spinplot / fio likewise. spinplot's random test reads 1000 fixed\n"
         "offsets over and over with an fsync every 100 reads; fio's reads fresh random offsets.\n");
  return 0;
}
