// The numbers of the FFT benchmark that every build shares: the arrays as slices
// of the two 52 x Nmax blocks, the per-size preparation (bit-reversal table, twiddle tables,
// test signal), the scaled permutation and block gather, and the check line.
//
// The caller (the program's start-up, or a test) reserves the memory and hands it
// over with bind_fft_arrays; nothing here allocates. The transforms themselves are in
// fft_portable.h (spectra), fft_sse.h (spectra-sse) and fft_v1.h (spectra-v1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace spectra {

template <typename T>
struct Complex {
  T re;  // real part first: the arrays are interleaved (re, im)
  T im;
};
using ComplexSp = Complex<float>;   // 8 bytes
using ComplexDp = Complex<double>;  // 16 bytes
static_assert(sizeof(ComplexSp) == 8 && sizeof(ComplexDp) == 16);

constexpr int block_bits = 13;                   // the large path's block is 2^13 points
constexpr int block_points = 1 << block_bits;    // B = 8192
constexpr int largest_small_bits = block_bits;   // L <= 13 runs the small path
constexpr std::size_t block_bytes_per_point = 52;  // each precision block is 52 x Nmax bytes
constexpr std::size_t scratch_bytes = 1024;        // swap_scratch and the vector scratch
constexpr std::size_t register_scratch_bytes = 64; // room to save two vector registers
constexpr int check_text_size = 64;

// Alignment the caller should give the two blocks. The SSE/SSE2 kernels need 16 (aligned
// loads and stores); 64, a cache line, keeps the four elements of every twiddle set of a
// group in one line (two in single precision), where a 16-byte offset splits each DP set
// over two lines. Measured on Zen 3 that makes double-precision transforms 10 to 25 % faster.
constexpr std::size_t fft_block_alignment = 64;

// pi as the programs hold it, and that value rounded to float.
constexpr double pi_double = 3.141592653589793;
constexpr float pi_float = static_cast<float>(pi_double);

// Process-wide state of the version 3.00 builds; the pointers are slices of the caller's
// blocks (byte offsets in the comments).
struct FftArrays {
  int nmax = 0;                                 // points the blocks were sized for
  ComplexSp* work_sp = nullptr;                 // SP block + 0: large-path SP results
  ComplexSp* data_sp = nullptr;                 // SP block + 8 Nmax: SP signal, small path in place
  ComplexSp* twiddles_sp = nullptr;             // SP block + 16 Nmax: N/2 full-size twiddles
  ComplexSp* block_twiddles_sp = nullptr;       // SP block + 20 Nmax: M/2 block twiddles
  std::int32_t* bitrev_table = nullptr;         // SP block + 24 Nmax: shared by both precisions
  ComplexDp* work_dp = nullptr;                 // DP block + 0
  ComplexDp* data_dp = nullptr;                 // DP block + 16 Nmax
  ComplexDp* twiddles_dp = nullptr;             // DP block + 32 Nmax
  ComplexDp* block_twiddles_dp = nullptr;       // DP block + 40 Nmax
  ComplexDp* swap_scratch = nullptr;            // 1024 bytes; DP permutation swap slot
  float* twiddle_vectors_sp = nullptr;          // second 1024-byte scratch (SSE build)
  double* twiddle_vectors_dp = nullptr;         // start of swap_scratch (SSE2 build)
  void* register_scratch = nullptr;             // 64-byte scratch (SSE build)
  char check_text_sp[check_text_size] = {};     // last SP check line
  char check_text_dp[check_text_size] = {};     // last DP check line
};

extern FftArrays fft_arrays;

// Bytes of each precision block for nmax points.
constexpr std::size_t fft_block_bytes(int nmax) {
  return block_bytes_per_point * static_cast<std::size_t>(nmax);
}

// Points the arrays can take with 52 x nmax bytes; a power of two from 1024 points up.
bool valid_nmax(int nmax);

// Takes over the caller's memory: two blocks of fft_block_bytes(nmax), two scratch blocks of
// scratch_bytes and one of register_scratch_bytes, all at least 16-byte aligned (the blocks
// best at fft_block_alignment). Returns false (and binds nothing) for a null or misaligned
// block or an nmax that valid_nmax refuses.
bool bind_fft_arrays(void* sp_block, void* dp_block, int nmax, void* swap_block,
                     void* vector_block, void* register_block);

// Forgets the memory (the caller frees it).
void unbind_fft_arrays();

// Bit reversal, on any table: entry j (0 <= j < 2^bits) is j with its lowest bits reversed.
void fill_bitrev(std::int32_t* table, int bits);

// bitrev_table for N = 2^L, over min(L, 13) bits.
void fill_bitrev_table(int L);

// Twiddles on any table: count entries of W^k = e^(-2 pi i k / points).
void fill_twiddles_sp(ComplexSp* table, int points, int count);
void fill_twiddles_dp(ComplexDp* table, int points, int count);

// twiddles_* (N/2 entries) and block_twiddles_* (min(N, 8192)/2 entries).
void make_twiddles_sp(int N);
void make_twiddles_dp(int N);

// The test signal on any array: one turn every 16 samples, N elements.
void fill_test_signal_sp(ComplexSp* x, int N);
void fill_test_signal_dp(ComplexDp* x, int N);

// The test signal into data_sp / data_dp.
void make_test_signal_sp(int N);
void make_test_signal_dp(int N);

// Small path, first step: the in-place bit-reversal permutation with scaling by s = 1/N, over a
// table of N entries. The SP copy takes four indices per iteration; the DP copy keeps the
// swapped element in swap_slot (16 bytes).
void permute_scale_sp(ComplexSp* x, const std::int32_t* table, int N, float s);
void permute_scale_dp(ComplexDp* x, const std::int32_t* table, int N, double s,
                      ComplexDp* swap_slot);

// Large path, block gather: pos = i reversed over r bits.
int block_position(int i, int r);

// Large path, block gather: block[j] = s x data[i + nb x table[j]] for the B = 8192 points of
// block i, with the 13-bit table.
void gather_block_sp(ComplexSp* block, const ComplexSp* data, const std::int32_t* table, int i,
                     int nb, float s);
void gather_block_dp(ComplexDp* block, const ComplexDp* data, const std::int32_t* table, int i,
                     int nb, double s);

// The check on any result array: " Checks SP %14e  %10e  %10e" (peak, max, mean) into text.
// SP squares, sums, the maximum and the division are float.
void format_check_sp(const ComplexSp* x, int N, char* text, std::size_t size);
void format_check_dp(const ComplexDp* x, int N, char* text, std::size_t size);

// The array that holds the last transform's result: data_* for L <= 13, work_* from 16384
// points up.
ComplexSp* result_sp(int N);
ComplexDp* result_dp(int N);

// The check: check_text_sp / check_text_dp from the result of the last transform of N points.
void check_sp(int N);
void check_dp(int N);

}  // namespace spectra
