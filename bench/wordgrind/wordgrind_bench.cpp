// wordgrind's write/read and read passes beside a reference streaming read and write written
// for speed (AVX2 or SSE2 loads with eight independent accumulators; ordinary and
// non-temporal stores), on one pinned core, at sizes in L2, in L3 and in RAM. The passes are
// made exactly as the driver makes them: the same kernels, the same MB/s and MIPS arithmetic.
//
//   wordgrind_bench [seconds per measurement] [size in KB ...]
#include <immintrin.h>
#include <sched.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/probe.h"
#include "common/timer.h"
#include "platform/crt.h"
#include "wordgrind/driver.h"
#include "wordgrind/kernels.h"

namespace {

double measure_seconds = 1.0;
constexpr int repeats = 5;  // rounds; the best of each figure is kept
volatile uint64_t sink;

// ---- reference kernels -----------------------------------------------------------------------

__attribute__((target("avx2"))) void read_avx2(const uint64_t* area, size_t bytes) {
  const __m256i* p = reinterpret_cast<const __m256i*>(area);
  size_t blocks = bytes / 256;
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0,
          a7 = a0;
  for (size_t i = 0; i < blocks; i++, p += 8) {
    a0 = _mm256_add_epi64(a0, _mm256_load_si256(p + 0));
    a1 = _mm256_add_epi64(a1, _mm256_load_si256(p + 1));
    a2 = _mm256_add_epi64(a2, _mm256_load_si256(p + 2));
    a3 = _mm256_add_epi64(a3, _mm256_load_si256(p + 3));
    a4 = _mm256_add_epi64(a4, _mm256_load_si256(p + 4));
    a5 = _mm256_add_epi64(a5, _mm256_load_si256(p + 5));
    a6 = _mm256_add_epi64(a6, _mm256_load_si256(p + 6));
    a7 = _mm256_add_epi64(a7, _mm256_load_si256(p + 7));
  }
  __m256i s = _mm256_add_epi64(_mm256_add_epi64(_mm256_add_epi64(a0, a1), _mm256_add_epi64(a2, a3)),
                               _mm256_add_epi64(_mm256_add_epi64(a4, a5), _mm256_add_epi64(a6, a7)));
  sink = uint64_t(_mm256_extract_epi64(s, 0) + _mm256_extract_epi64(s, 3));
}

void read_sse2(const uint64_t* area, size_t bytes) {
  const __m128i* p = reinterpret_cast<const __m128i*>(area);
  size_t blocks = bytes / 128;
  __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0,
          a7 = a0;
  for (size_t i = 0; i < blocks; i++, p += 8) {
    a0 = _mm_add_epi64(a0, _mm_load_si128(p + 0));
    a1 = _mm_add_epi64(a1, _mm_load_si128(p + 1));
    a2 = _mm_add_epi64(a2, _mm_load_si128(p + 2));
    a3 = _mm_add_epi64(a3, _mm_load_si128(p + 3));
    a4 = _mm_add_epi64(a4, _mm_load_si128(p + 4));
    a5 = _mm_add_epi64(a5, _mm_load_si128(p + 5));
    a6 = _mm_add_epi64(a6, _mm_load_si128(p + 6));
    a7 = _mm_add_epi64(a7, _mm_load_si128(p + 7));
  }
  __m128i s = _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(a0, a1), _mm_add_epi64(a2, a3)),
                            _mm_add_epi64(_mm_add_epi64(a4, a5), _mm_add_epi64(a6, a7)));
  sink = uint64_t(_mm_cvtsi128_si64(s));
}

// The fastest read made of 64-bit integer loads, the instruction class the test is restricted
// to: it shows how much of the gap to the vector reads the load width alone explains.
__attribute__((optimize("no-tree-vectorize"))) void read_64bit(const uint64_t* area,
                                                               size_t bytes) {
  uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
  const uint64_t* p = area;
  for (size_t i = 0; i < bytes / 64; i++, p += 8) {
    a0 += p[0];
    a1 += p[1];
    a2 += p[2];
    a3 += p[3];
    a4 += p[4];
    a5 += p[5];
    a6 += p[6];
    a7 += p[7];
  }
  sink = a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7;
}

__attribute__((target("avx2"))) void write_avx2(uint64_t* area, size_t bytes) {
  __m256i* p = reinterpret_cast<__m256i*>(area);
  __m256i v = _mm256_set1_epi64x(0x5555555555555555);
  for (size_t i = 0; i < bytes / 256; i++, p += 8)
    for (int k = 0; k < 8; k++) _mm256_store_si256(p + k, v);
  asm volatile("" ::: "memory");
}

// Data that is not read back soon need not pass through the caches.
__attribute__((target("avx2"))) void write_avx2_nt(uint64_t* area, size_t bytes) {
  __m256i* p = reinterpret_cast<__m256i*>(area);
  __m256i v = _mm256_set1_epi64x(0x5555555555555555);
  for (size_t i = 0; i < bytes / 256; i++, p += 8)
    for (int k = 0; k < 8; k++) _mm256_stream_si256(p + k, v);
  _mm_sfence();
  asm volatile("" ::: "memory");
}

void write_sse2(uint64_t* area, size_t bytes) {
  __m128i* p = reinterpret_cast<__m128i*>(area);
  __m128i v = _mm_set1_epi64x(0x5555555555555555);
  for (size_t i = 0; i < bytes / 128; i++, p += 8)
    for (int k = 0; k < 8; k++) _mm_store_si128(p + k, v);
  asm volatile("" ::: "memory");
}

struct Reference {
  const char* name;
  void (*kernel)(uint64_t*, size_t);
  bool needs_avx2;
};

void read_avx2_w(uint64_t* a, size_t b) { read_avx2(a, b); }
void read_sse2_w(uint64_t* a, size_t b) { read_sse2(a, b); }
void read_64bit_w(uint64_t* a, size_t b) { read_64bit(a, b); }

const Reference reads[] = {{"read AVX2", read_avx2_w, true},
                           {"read SSE2", read_sse2_w, false},
                           {"read 64-bit", read_64bit_w, false}};
constexpr int read_64bit_index = 2;
const Reference writes[] = {{"write AVX2", write_avx2, true},
                            {"write AVX2 NT", write_avx2_nt, true},
                            {"write SSE2", write_sse2, false}};

// MB/s (10^6 bytes) of a reference kernel: repeated whole-area calls for the measuring time.
double reference_mbs(const Reference& r, uint64_t* area, size_t bytes) {
  int64_t calls = 0;
  start_timer();
  do {
    r.kernel(area, bytes);
    calls++;
    end_timer();
  } while (timer_seconds < measure_seconds);
  return double(bytes) * double(calls) / 1e6 / timer_seconds;
}

// ---- the program's passes --------------------------------------------------------------------

struct PassFigures {
  double mbs, mips;
};

// A write/read test pass as the driver makes it: swap the pair, store the first eight words,
// fill, check.
PassFigures write_read_pass(int kb) {
  double mb = kb * 1.024 / 1000;
  pattern_a = 0xAAAAAAAAAAAAAAAA;
  pattern_b = 0x5555555555555555;
  unit_count = int64_t(kb) * 8;
  double passes = 0;
  start_timer();
  do {
    uint64_t swap = pattern_a;
    pattern_a = pattern_b;
    pattern_b = swap;
    for (int k = 0; k < 4; k++) test_area[k] = pattern_a;
    for (int k = 4; k < 8; k++) test_area[k] = pattern_b;
    fill_pattern(test_area, unit_count);
    check_memory();
    passes += 1;
    end_timer();
  } while (timer_seconds < measure_seconds && error_count == 0);
  if (error_count) {
    fprintf(stderr, "memory errors at %d KB\n", kb);
    exit(1);
  }
  return {mb * 2 * passes / timer_seconds,
          passes * (fill_instructions + scan_instructions) * double(unit_count) / 1000000.0 /
              timer_seconds};
}

// A read test as the driver makes it: one calibration call, then calls of about 0.1 s.
PassFigures read_pass(int kb) {
  double mb = kb * 1.024 / 1000;
  for (int k = 0; k < 4; k++) test_area[k] = 0x5555555555555555;
  for (int k = 4; k < 8; k++) test_area[k] = 0xAAAAAAAAAAAAAAAA;
  unit_count = int64_t(kb) * 8;
  fill_pattern(test_area, unit_count);
  start_timer();
  alternating_sum(test_area, unit_count, 1);
  end_timer();
  int64_t multiplier = calibrated_multiplier(timer_seconds);
  double calls = 0;
  start_timer();
  do {
    alternating_sum(test_area, unit_count, multiplier);
    calls += 1;
    end_timer();
  } while (timer_seconds < measure_seconds);
  PassFigures f = {double(multiplier) * mb * calls / timer_seconds,
                   calls * sum_instructions * double(unit_count) * double(multiplier) /
                       1000000.0 / timer_seconds};
  if (read_result != 0x5555555555555555) {
    fprintf(stderr, "wrong read result at %d KB\n", kb);
    exit(1);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes_kb;
  if (argc > 1) measure_seconds = atof(argv[1]);
  for (int i = 2; i < argc; i++) sizes_kb.push_back(atoi(argv[i]));
  if (sizes_kb.empty()) sizes_kb = {64, 1024, 262144};
  if (measure_seconds <= 0) measure_seconds = 1.0;

  // One core, as the program runs: the figures are one core's.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);

  probe_system();
  measure_cpu_mhz();
  double tsc_mhz = double(system_info.tsc_cycles) / 1000000.0 / timer_seconds;
  bool avx2 = __builtin_cpu_supports("avx2");
  printf("%s\n%s\n  TSC %.0f MHz\n", system_details[cpu_speed_line], system_details[memory_line],
         tsc_mhz);
  printf("Instructions per 128-byte unit: write/read pass %d (fill %d + scan %d), read sweep %d\n",
         fill_instructions + scan_instructions, fill_instructions, scan_instructions,
         sum_instructions);
  printf("best of %d rounds x %.1f s per figure; MB = 1,000,000 bytes; reference = fastest of its kind\n\n",
         repeats, measure_seconds);

  for (int kb : sizes_kb) {
    uint64_t bytes = uint64_t(kb) * 1024 + area_spare_bytes;
    test_area = static_cast<uint64_t*>(crt_test_area_alloc(bytes));
    if (!test_area) {
      printf("%d KB: cannot allocate\n", kb);
      continue;
    }
    memset(test_area, 0, bytes);  // pages in before anything is timed
    size_t tested = size_t(kb) * 1024;

    // Every figure is measured once per round, in turn, and the best round kept, so that a
    // change in the machine's load falls on both sides alike.
    constexpr int read_count = sizeof reads / sizeof reads[0];
    constexpr int write_count = sizeof writes / sizeof writes[0];
    double read_best[read_count] = {}, write_best[write_count] = {};
    PassFigures wr = {0, 0}, rd = {0, 0};
    for (int round = 0; round < repeats; round++) {
      for (int i = 0; i < read_count; i++)
        if (avx2 || !reads[i].needs_avx2)
          read_best[i] = std::max(read_best[i], reference_mbs(reads[i], test_area, tested));
      for (int i = 0; i < write_count; i++)
        if (avx2 || !writes[i].needs_avx2)
          write_best[i] = std::max(write_best[i], reference_mbs(writes[i], test_area, tested));
      PassFigures f = write_read_pass(kb);
      if (f.mbs > wr.mbs) wr = f;
      f = read_pass(kb);
      if (f.mbs > rd.mbs) rd = f;
    }
    double ref_read = 0, ref_write = 0;
    const char *read_name = "", *write_name = "";
    for (int i = 0; i < read_count; i++) {
      if (read_best[i] == 0) continue;
      printf("  %8d KB  reference %-14s %9.0f MB/s\n", kb, reads[i].name, read_best[i]);
      if (read_best[i] > ref_read) ref_read = read_best[i], read_name = reads[i].name;
    }
    for (int i = 0; i < write_count; i++) {
      if (write_best[i] == 0) continue;
      printf("  %8d KB  reference %-14s %9.0f MB/s\n", kb, writes[i].name, write_best[i]);
      if (write_best[i] > ref_write) ref_write = write_best[i], write_name = writes[i].name;
    }
    // One write and one read of the area per pass, as the write/read figure counts it.
    double ref_write_read = 2 / (1 / ref_write + 1 / ref_read);

    printf("  %8d KB  wordgrind write/read   %9.0f MB/s  %6.0f MIPS (%.2f per TSC cycle)  vs ref "
           "write+read %9.0f MB/s (%s, %s): %5.1f %%\n",
           kb, wr.mbs, wr.mips, wr.mips / tsc_mhz, ref_write_read, write_name, read_name,
           100 * wr.mbs / ref_write_read);
    printf("  %8d KB  wordgrind read         %9.0f MB/s  %6.0f MIPS (%.2f per TSC cycle)  vs ref "
           "read       %9.0f MB/s (%s): %5.1f %%\n",
           kb, rd.mbs, rd.mips, rd.mips / tsc_mhz, ref_read, read_name, 100 * rd.mbs / ref_read);
    printf("  %8d KB  wordgrind read vs ref read 64-bit %9.0f MB/s: %5.1f %%\n\n", kb,
           read_best[read_64bit_index], 100 * rd.mbs / read_best[read_64bit_index]);
    crt_test_area_free(test_area, bytes);
    test_area = nullptr;
  }
  return 0;
}
