// The eight packed SSE/SSE2 loops of the floating-point reliability test and the layouts of
// the data they read. Each kernel runs a counted loop in vector registers and writes its
// results; it never times, checks or reports. Every buffer is 16-byte aligned.
//
// Loops test their count at the bottom (decrement, repeat while still above zero), so the
// body always runs at least once. Every multiply, add and subtract is its own packed
// instruction with its own rounding, issued in the order the comments give: the result bits
// are compared pass against pass, and the instruction mix is what is under test.
#pragma once

#include <cstdint>

constexpr int random_count = 1024;       // random numbers of each precision
constexpr int operand_block_bytes = 80;  // five vectors: r, a, b, c, d
constexpr int cache_block_bytes = 512;   // one cache data block: a, b, c, d of one set
constexpr int ram_set_bytes = 128;       // the RAM pattern repeated through the area

// Operand block of a CPU test from r[0..3] (SSE) or r[0..1] (SSE2): r, 0.6 / r, r × 0.5,
// r × -0.7, r × 1.4. The SSE2 block uses the single-precision constants widened to double.
void make_operand_block_sse(float* block, const float* r);
void make_operand_block_sse2(double* block, const double* r);

// CPU kernels: four accumulators start at vector 0 and get, per iteration, ×A ×B +C +D twice,
// all four chains interleaved; vectors 0 to 3 of the block receive the four accumulators.
// 32 instructions per iteration, no memory operand.
void cpu_kernel_sse(float* operand_block, int64_t iterations);
void cpu_kernel_sse2(double* operand_block, int64_t iterations);

// Cache kernels: eight accumulators start at the 32 floats (16 doubles) of `set` and get, per
// iteration, ×M[k], ×M[8+k], +M[16+k], +M[24+k] with the 32 vectors M of the 512-byte
// `block` as memory operands; the accumulators go to `results` (32 floats, 16 doubles).
void cache_kernel_sse(const float* set, const float* block, int64_t iterations,
                      float* results);
void cache_kernel_sse2(const double* set, const double* block, int64_t iterations,
                       double* results);

// RAM fill kernels: the 128-byte `set` is stored `units` times from the start of `area`, the
// first 128 bytes are read back less the set and summed V0+V1+...+V7 into `check` (one
// vector): zero after a correct write and read-back. `units` below 1 touches nothing.
void ram_fill_sse(const float* set, float* area, int64_t units, float* check);
void ram_fill_sse2(const double* set, double* area, int64_t units, double* check);

// RAM read kernels: eight accumulators start at the vector in `sum`; each sweep adds vectors
// 0 to 7 and subtracts vectors 8 to 15 of every 256-byte unit of `area`; the accumulators are
// summed as in the fill and stored into `sum`. A repeated pattern gives exactly zero.
void ram_read_sse(const float* area, int64_t units, int64_t sweeps, float* sum);
void ram_read_sse2(const double* area, int64_t units, int64_t sweeps, double* sum);

// Writes every cache data block of a work area of `elements` floats (SSE) or doubles (SSE2):
// block k at element offset 128k (64k) from the set starting at 32k (16k) modulo 1024.
void prepare_cache_area(bool sse2, void* work_area, int64_t elements,
                        const float* random_floats, const double* random_doubles);
