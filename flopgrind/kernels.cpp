// Packed SSE/SSE2 kernels of the reliability test, in inline assembly: with intrinsics the
// compiler may reorder the four interleaved chains, merge loads into other forms, or keep
// values in memory, and the test is of these exact instruction sequences.
#include "flopgrind/kernels.h"

// ---- operand set-up --------------------------------------------------------------------------

void make_operand_block_sse(float* block, const float* r) {
  // Each lane is built so that r is the fixed point of x*A*B+C+D: A*B is 0.3 and C+D is 0.7r. With
  // r = 2 the constants are 0.3, 1, -1.4 and 2.8, and x goes 2, 0.6, 0.6, -0.8, 2. The chains
  // therefore stay near r however long the kernel runs. An r of zero would make A infinite and
  // turn the chain into NaN.
  for (int j = 0; j < 4; ++j) {
    block[j] = r[j];
    block[4 + j] = 0.6f / r[j];
    block[8 + j] = r[j] * 0.5f;
    block[12 + j] = r[j] * -0.7f;
    block[16 + j] = r[j] * 1.4f;
  }
}

void make_operand_block_sse2(double* block, const double* r) {
  // The single-precision constants widened, as the SSE block has them.
  constexpr double a = double(0.6f), b = double(0.5f), c = double(-0.7f), d = double(1.4f);
  // Two lanes per vector give ten doubles in the same 80 bytes and the same byte offsets as the
  // SSE block, so one kernel macro serves both. The widened constants still balance: 0.6f*0.5 is
  // about 0.3000000119 and 1.4f-0.7f about 0.6999999881, which add up to 1, so r stays the fixed
  // point.
  for (int j = 0; j < 2; ++j) {
    block[j] = r[j];
    block[2 + j] = a / r[j];
    block[4 + j] = r[j] * b;
    block[6 + j] = r[j] * c;
    block[8 + j] = r[j] * d;
  }
}

// ---- CPU kernels -----------------------------------------------------------------------------

// One quarter of an iteration: the same operation on the four accumulators xmm0..xmm3.
#define FOUR(op, src) \
  op " " src ", %%xmm0\n\t" op " " src ", %%xmm1\n\t" op " " src ", %%xmm2\n\t" op " " src \
     ", %%xmm3\n\t"
// ×A ×B +C +D on all four chains, A..D in xmm4..xmm7.
#define CPU_HALF(mul, add) \
  FOUR(mul, "%%xmm4") FOUR(mul, "%%xmm5") FOUR(add, "%%xmm6") FOUR(add, "%%xmm7")

// All four accumulators start from the same vector and go through the same operations, so they
// must end bit for bit equal. One iteration is two halves, 32 packed instructions, or 128
// operations on floats and 64 on doubles. The results overwrite the first 64 bytes of the block,
// that is the start vector, A, B and C, so the block must be built again before another run. It
// must be 16-byte aligned, or the aligned moves fault. The count is tested at the bottom: a count
// below 1 still runs one iteration.
#define CPU_KERNEL(mov, mul, add)                                                      \
  __asm__ volatile(                                                                   \
      mov " (%[ob]), %%xmm0\n\t"                                                      \
      mov " %%xmm0, %%xmm1\n\t" mov " %%xmm0, %%xmm2\n\t" mov " %%xmm0, %%xmm3\n\t" \
      mov " 16(%[ob]), %%xmm4\n\t" mov " 32(%[ob]), %%xmm5\n\t"                       \
      mov " 48(%[ob]), %%xmm6\n\t" mov " 64(%[ob]), %%xmm7\n\t"                       \
      ".p2align 4\n"                                                                  \
      "1:\n\t" CPU_HALF(mul, add) CPU_HALF(mul, add)                                  \
      "sub $1, %[n]\n\t"                                                              \
      "jg 1b\n\t"                                                                     \
      mov " %%xmm0, (%[ob])\n\t" mov " %%xmm1, 16(%[ob])\n\t"                         \
      mov " %%xmm2, 32(%[ob])\n\t" mov " %%xmm3, 48(%[ob])\n\t"                       \
      : [n] "+r"(iterations)                                                          \
      : [ob] "r"(operand_block)                                                       \
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "memory", "cc")

// The count is passed by value, so the assembly can count the parameter itself down to zero
// without the caller noticing.
void cpu_kernel_sse(float* operand_block, int64_t iterations) {
  CPU_KERNEL("movaps", "mulps", "addps");
}

void cpu_kernel_sse2(double* operand_block, int64_t iterations) {
  CPU_KERNEL("movapd", "mulpd", "addpd");
}

// ---- cache kernels ---------------------------------------------------------------------------

// One instruction on each of the eight accumulators with the consecutive memory vectors
// starting at byte `base` of the block.
#define EIGHT(op, o0, o1, o2, o3, o4, o5, o6, o7)                          \
  op " " #o0 "(%[m]), %%xmm0\n\t" op " " #o1 "(%[m]), %%xmm1\n\t"       \
  op " " #o2 "(%[m]), %%xmm2\n\t" op " " #o3 "(%[m]), %%xmm3\n\t"       \
  op " " #o4 "(%[m]), %%xmm4\n\t" op " " #o5 "(%[m]), %%xmm5\n\t"       \
  op " " #o6 "(%[m]), %%xmm6\n\t" op " " #o7 "(%[m]), %%xmm7\n\t"

// p is a string holding an operand name, so LOAD8(mov, "s") reads through %[s]. Register k takes
// the 16 bytes at offset 16*k, 128 bytes in all, and the address must be 16-byte aligned.
#define LOAD8(mov, p)                                                                 \
  mov " 0(%[" p "]), %%xmm0\n\t" mov " 16(%[" p "]), %%xmm1\n\t"                     \
  mov " 32(%[" p "]), %%xmm2\n\t" mov " 48(%[" p "]), %%xmm3\n\t"                    \
  mov " 64(%[" p "]), %%xmm4\n\t" mov " 80(%[" p "]), %%xmm5\n\t"                    \
  mov " 96(%[" p "]), %%xmm6\n\t" mov " 112(%[" p "]), %%xmm7\n\t"
// Mirrors LOAD8, register k going to offset 16*k; RAM_FILL depends on both using the same order
// when it compares the stored data with the set.
#define STORE8(mov, p)                                                                \
  mov " %%xmm0, 0(%[" p "])\n\t" mov " %%xmm1, 16(%[" p "])\n\t"                     \
  mov " %%xmm2, 32(%[" p "])\n\t" mov " %%xmm3, 48(%[" p "])\n\t"                    \
  mov " %%xmm4, 64(%[" p "])\n\t" mov " %%xmm5, 80(%[" p "])\n\t"                    \
  mov " %%xmm6, 96(%[" p "])\n\t" mov " %%xmm7, 112(%[" p "])\n\t"
// Goes into the clobber lists, so the compiler keeps no live value in these registers across the
// assembly and saves those that the calling convention makes callee-saved.
#define XMM8 "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"

// Eight accumulators start from the set and go through x*a*b+c+d against one 512-byte block; the
// address never advances, so every iteration reads the same bytes again. The four 128-byte groups
// must stand in the order write_cache_block lays them down. Each iteration shrinks the distance to
// r to 0.3 of what it was: with r = 2 and a start of 1, x becomes 1.7, then 1.91. Results go to
// their own 128 bytes, leaving set and block unchanged. All three addresses need 16-byte
// alignment, and a count below 1 still runs once.
#define CACHE_KERNEL(mov, mul, add)                                     \
  __asm__ volatile(                                                    \
      LOAD8(mov, "s")                                                  \
      ".p2align 4\n"                                                   \
      "1:\n\t"                                                         \
      EIGHT(mul, 0, 16, 32, 48, 64, 80, 96, 112)                       \
      EIGHT(mul, 128, 144, 160, 176, 192, 208, 224, 240)               \
      EIGHT(add, 256, 272, 288, 304, 320, 336, 352, 368)               \
      EIGHT(add, 384, 400, 416, 432, 448, 464, 480, 496)               \
      "sub $1, %[n]\n\t"                                               \
      "jg 1b\n\t"                                                      \
      STORE8(mov, "r")                                                 \
      : [n] "+r"(iterations)                                           \
      : [s] "r"(set), [m] "r"(block), [r] "r"(results)                 \
      : XMM8, "memory", "cc")

void cache_kernel_sse(const float* set, const float* block, int64_t iterations,
                      float* results) {
  CACHE_KERNEL("movaps", "mulps", "addps");
}

void cache_kernel_sse2(const double* set, const double* block, int64_t iterations,
                       double* results) {
  CACHE_KERNEL("movapd", "mulpd", "addpd");
}

// ---- RAM kernels -----------------------------------------------------------------------------

// V0 <- ((((((V0 + V1) + V2) + V3) + V4) + V5) + V6) + V7, in that order.
#define SUM8(add)                                                          \
  add " %%xmm1, %%xmm0\n\t" add " %%xmm2, %%xmm0\n\t" add " %%xmm3, %%xmm0\n\t" \
  add " %%xmm4, %%xmm0\n\t" add " %%xmm5, %%xmm0\n\t" add " %%xmm6, %%xmm0\n\t" \
  add " %%xmm7, %%xmm0\n\t"

// The registers keep the set throughout, so each 128-byte unit is written without reading the set
// again. Afterwards the first unit is loaded back, the set subtracted and the eight differences
// summed into one vector: an intact unit of finite values gives exactly zero in each lane. The
// cursor is an early-clobber output because it is written while the set, area and check addresses
// are still needed; sharing a register with one of them would destroy it.
#define RAM_FILL(mov, sub, add)                                          \
  __asm__ volatile(                                                     \
      LOAD8(mov, "s")                                                   \
      "mov %[a], %[p]\n\t"                                              \
      ".p2align 4\n"                                                    \
      "1:\n\t"                                                          \
      STORE8(mov, "p")                                                  \
      "add $128, %[p]\n\t"                                              \
      "sub $1, %[n]\n\t"                                                \
      "jg 1b\n\t"                                                       \
      LOAD8(mov, "a")                                                   \
      sub " 0(%[s]), %%xmm0\n\t" sub " 16(%[s]), %%xmm1\n\t"            \
      sub " 32(%[s]), %%xmm2\n\t" sub " 48(%[s]), %%xmm3\n\t"           \
      sub " 64(%[s]), %%xmm4\n\t" sub " 80(%[s]), %%xmm5\n\t"           \
      sub " 96(%[s]), %%xmm6\n\t" sub " 112(%[s]), %%xmm7\n\t"          \
      SUM8(add)                                                         \
      mov " %%xmm0, (%[c])\n\t"                                         \
      : [n] "+r"(units), [p] "=&r"(cursor)                              \
      : [s] "r"(set), [a] "r"(area), [c] "r"(check)                     \
      : XMM8, "memory", "cc")

void ram_fill_sse(const float* set, float* area, int64_t units, float* check) {
  // The loop stores before it tests its count, so zero units would still write 128 bytes. On this
  // return the check vector is left as the caller had it.
  if (units < 1) return;
  // Gives the compiler a register for the moving address; the assembly sets it from the area
  // before using it.
  float* cursor;
  RAM_FILL("movaps", "subps", "addps");
}

void ram_fill_sse2(const double* set, double* area, int64_t units, double* check) {
  if (units < 1) return;
  double* cursor;
  RAM_FILL("movapd", "subpd", "addpd");
}

// A unit here is 256 bytes, twice that of the fill: 4096 bytes are 32 fill units but 16 read
// units. The first half is added and the second subtracted, so with a starting sum of zero and
// equal finite halves every accumulator returns to exactly zero after each unit. Accumulators are
// not reset between units or sweeps, so a difference carries on to the final sum. The incoming sum
// is copied into all eight registers and thus counts eight times. Address and unit count are
// reloaded for each sweep, hence the early clobbers.
#define RAM_READ(mov, add, sub)                                          \
  __asm__ volatile(                                                     \
      mov " (%[sum]), %%xmm0\n\t"                                       \
      mov " %%xmm0, %%xmm1\n\t" mov " %%xmm0, %%xmm2\n\t"               \
      mov " %%xmm0, %%xmm3\n\t" mov " %%xmm0, %%xmm4\n\t"               \
      mov " %%xmm0, %%xmm5\n\t" mov " %%xmm0, %%xmm6\n\t"               \
      mov " %%xmm0, %%xmm7\n\t"                                         \
      "2:\n\t"                                                          \
      "mov %[a], %[m]\n\t"                                              \
      "mov %[u], %[n]\n\t"                                              \
      ".p2align 4\n"                                                    \
      "1:\n\t"                                                          \
      EIGHT(add, 0, 16, 32, 48, 64, 80, 96, 112)                        \
      EIGHT(sub, 128, 144, 160, 176, 192, 208, 224, 240)                \
      "add $256, %[m]\n\t"                                              \
      "sub $1, %[n]\n\t"                                                \
      "jg 1b\n\t"                                                       \
      "sub $1, %[w]\n\t"                                                \
      "jg 2b\n\t"                                                       \
      SUM8(add)                                                         \
      mov " %%xmm0, (%[sum])\n\t"                                       \
      : [w] "+r"(sweeps), [m] "=&r"(cursor), [n] "=&r"(count)           \
      : [a] "r"(area), [u] "r"(units), [sum] "r"(sum)                   \
      : XMM8, "memory", "cc")

void ram_read_sse(const float* area, int64_t units, int64_t sweeps, float* sum) {
  // Returning early leaves the incoming sum unchanged. Sweeps have no such guard: the outer loop
  // also tests at its end, so a count of 0 still makes one sweep.
  if (units < 1) return;
  const float* cursor;
  int64_t count;
  RAM_READ("movaps", "addps", "subps");
}

void ram_read_sse2(const double* area, int64_t units, int64_t sweeps, double* sum) {
  if (units < 1) return;
  const double* cursor;
  int64_t count;
  RAM_READ("movapd", "addpd", "subpd");
}

// ---- cache data blocks -----------------------------------------------------------------------

namespace {

// Block layout: a = 0.6 / r, then r × 0.5, r × -0.7, r × 1.4, `lanes` values each, all in T.
template <typename T>
void write_cache_block(T* block, const T* r, int lanes) {
  // Again a*b is 0.3 and c+d is 0.7r, which makes r the value the cache kernel converges to in
  // each lane. The constants are rounded directly to T, so the double blocks differ slightly from
  // the widened floats of make_operand_block_sse2. Every r must be nonzero.
  for (int j = 0; j < lanes; ++j) {
    block[j] = T(0.6) / r[j];
    block[lanes + j] = r[j] * T(0.5);
    block[2 * lanes + j] = r[j] * T(-0.7);
    block[3 * lanes + j] = r[j] * T(1.4);
  }
}

// Fills the area block by block, each from the next run of random numbers: 1024 floats make 8
// blocks of 128, 1024 doubles 16 blocks of 64. Elements after the last whole block keep what the
// caller put there.
template <typename T>
void prepare_blocks(T* area, int64_t elements, const T* random) {
  constexpr int lanes = int(cache_block_bytes / 4 / sizeof(T));  // 32 floats, 16 doubles
  constexpr int block_elements = 4 * lanes;
  int c = 0;
  // Whole blocks only: a partial block would be written past the end of the area.
  for (int64_t offset = 0; offset + block_elements <= elements; offset += block_elements) {
    write_cache_block(area + offset, random + c, lanes);
    // Starts over once the next run would begin at or past the end. With 128 numbers and 32 lanes,
    // c goes 0, 32, 64, 96 and back to 0. Reads stay inside the array as long as random_count is a
    // multiple of lanes.
    c = c + lanes > random_count - 1 ? 0 : c + lanes;
  }
}

}  // namespace

// The count is in elements of the chosen type, not bytes. start_run fills the live area with this
// and make_reference_copies the reference, and after_pass_compares expects the two to match, so
// the result must depend on nothing but the arguments.
void prepare_cache_area(bool sse2, void* work_area, int64_t elements,
                        const float* random_floats, const double* random_doubles) {
  if (sse2)
    prepare_blocks(static_cast<double*>(work_area), elements, random_doubles);
  else
    prepare_blocks(static_cast<float*>(work_area), elements, random_floats);
}
