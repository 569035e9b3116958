// Memory of the FFT programs: the start-up size rule from the RAM, and the version 3 builds'
// blocks (the version 1 build keeps static arrays and only clears them, build_v1.cpp).
#include "spectra/memory.h"

#include <cstdio>
#include <cstring>

#include "common/probe.h"
#include "common/shell.h"
#include "platform/crt.h"
#include "platform/sysquery.h"
#include "spectra/build.h"
#include "spectra/fft_arrays.h"
#include "spectra/state.h"

namespace {

void* sp_block = nullptr;
void* dp_block = nullptr;
void* swap_block = nullptr;
void* vector_block = nullptr;
void* register_block = nullptr;

void free_block(void** block) {
  crt_aligned_free(*block);
  *block = nullptr;
}

// One allocation; a failure is said and ends the program, the others are still attempted.
void* allocate(size_t bytes, size_t alignment) {
  void* block = crt_aligned_malloc(bytes, alignment);
  if (!block) {
    report_error("Cannot Allocate Memory", "ERROR");
    quit_flag = 1;
    exit_status = exit_program_error;
  }
  return block;
}

}  // namespace

int size_rule(const BuildDescription& build, int ram_mb) {
  int last = size_count - 1;
  for (int i = 0; i < build.size_rule_count; ++i)
    if (ram_mb < build.size_rules[i].below_mb) last = build.size_rules[i].last_size;
  return last;
}

void size_fft_memory() {
  short_system_summary();
  total_ram_mb = int(total_phys_bytes >> 20);
  total_ram_kb = (long long)(total_phys_bytes >> 10);
  last_size = size_rule(*this_build, total_ram_mb);
  max_size_index = last_size;
  nmax = this_build->static_points ? this_build->static_points
                                   : 1 << (max_size_index + smallest_bits);
  first_size = 0;
  clear_results();
}

void show_ram_message() {
  if (max_size_index >= size_count - 1) return;
  char text[128];
  snprintf(text, sizeof text, "RAM %dMB, maximum size FFT reduced to %dK", total_ram_mb,
           size_k[max_size_index]);
  report_error(text, "Not enough RAM");
}

bool reserve_fft_memory() { return this_build->reserve_memory(nmax); }

void release_fft_memory() { this_build->release_memory(); }

bool reserve_fft_blocks(int points) {
  const size_t block = spectra::fft_block_bytes(points);
  // Linux hands out memory it cannot back and kills the program when a pass touches it; a
  // request beyond what it can back is refused here instead, with the same message.
  if (2 * block > sys_backable_bytes()) {
    report_error("Cannot Allocate Memory", "ERROR");
    quit_flag = 1;
    exit_status = exit_program_error;
    return false;
  }
  dp_block = allocate(block, spectra::fft_block_alignment);
  sp_block = allocate(block, spectra::fft_block_alignment);
  swap_block = allocate(spectra::scratch_bytes, 16);
  vector_block = allocate(spectra::scratch_bytes, 16);
  register_block = allocate(spectra::register_scratch_bytes, 16);
  if (quit_flag || !spectra::bind_fft_arrays(sp_block, dp_block, points, swap_block,
                                             vector_block, register_block)) {
    release_fft_blocks();
    quit_flag = 1;
    return false;
  }
  // Every page touched now, so no pass takes a first-touch fault inside its timed transform.
  memset(sp_block, 0, block);
  memset(dp_block, 0, block);
  return true;
}

void release_fft_blocks() {
  spectra::unbind_fft_arrays();
  free_block(&dp_block);
  free_block(&sp_block);
  free_block(&swap_block);
  free_block(&vector_block);
  free_block(&register_block);
}
