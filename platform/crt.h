// C-runtime behaviours the programs rely on: the 15-bit rand/srand sequence (so numbers files
// and logs compare across platforms), the ctime text, aligned and page-aligned memory, and the
// refusal of test memory the system could not back.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int crt_rand_max = 0x7FFF;
void crt_srand(unsigned seed);
int crt_rand();  // x = x * 214013 + 2531011; (x >> 16) & 0x7FFF

// The 24 characters of ctime and its newline, NUL-terminated, into at least 26 bytes.
void crt_ctime_now(char* buffer);

// Aligned memory (16-byte alignment for the SIMD kernels); null on failure.
void* crt_aligned_malloc(size_t bytes, size_t alignment);
void crt_aligned_free(void* block);
// Page-aligned memory straight from the system; null on failure.
void* crt_page_alloc(size_t bytes);
void crt_page_free(void* block, size_t bytes);
// Test memory: refuses (null) an area larger than the system could back, instead of letting
// the system kill the program later when it touches the pages. Zero-filled, 16-byte aligned,
// and every page already backed when it is returned.
void* crt_test_area_alloc(uint64_t bytes);
void crt_test_area_free(void* block, uint64_t bytes);

void crt_strupr(char* text);
// Copies text for a terminal or a log line, cut at size - 1, with every C0 control byte and DEL
// shown as '?'. (out may be text itself.)
void crt_printable_copy(char* out, size_t size, const char* text);
int crt_strnicmp(const char* a, const char* b, size_t count);
bool crt_stdout_is_terminal();
bool crt_stderr_is_terminal();

// Standard output for data alone: the descriptor the data goes to from now on (a copy of
// standard output, not inherited by child processes), while whatever else is printed to
// standard output goes to standard error, or with `discard_rest` nowhere. -1 on failure.
int crt_take_stdout_for_data(bool discard_rest);
// Everything printed to standard output shows nowhere from now on. False on failure.
bool crt_discard_stdout();
// Writes all of `length` bytes to a descriptor (over short writes and interrupts); false with
// errno set when it could not.
bool crt_write_all(int fd, const char* data, size_t length);
