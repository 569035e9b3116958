// The memory reading kernels, in inline assembly: the compiler, given intrinsics, interleaves
// the loads with the arithmetic and adds a test before the branch. The figures are meant to
// come from this exact turn: four independent aligned 16-byte loads of x, the y operand
// taken straight from memory by the multiply or add, one subtract and branch.
#include "lanex/kernels.h"

// The dot kernels add the four products one after another into one register, so their
// speed shows the dependent add chain as well as the reads.
#define LANEX_DOT_TURN(load, mul, add, step)                                               \
  "1:\n\t" load " (%[x]), %%xmm1\n\t" load " 16(%[x]), %%xmm2\n\t" load                   \
  " 32(%[x]), %%xmm3\n\t" load " 48(%[x]), %%xmm4\n\t" mul " (%[y]), %%xmm1\n\t" mul      \
  " 16(%[y]), %%xmm2\n\t" mul " 32(%[y]), %%xmm3\n\t" mul " 48(%[y]), %%xmm4\n\t" add     \
  " %%xmm1, %%xmm0\n\t" add " %%xmm2, %%xmm0\n\t" add " %%xmm3, %%xmm0\n\t" add           \
  " %%xmm4, %%xmm0\n\t"                                                                    \
  "add $64, %[x]\n\t"                                                                      \
  "add $64, %[y]\n\t"                                                                      \
  "sub $" step ", %[n]\n\t"                                                                \
  "jg 1b\n\t"

#define LANEX_ADD_TURN(load, add, store, step)                                             \
  "1:\n\t" load " (%[x]), %%xmm0\n\t" load " 16(%[x]), %%xmm1\n\t" load                   \
  " 32(%[x]), %%xmm2\n\t" load " 48(%[x]), %%xmm3\n\t" add " (%[y]), %%xmm0\n\t" add      \
  " 16(%[y]), %%xmm1\n\t" add " 32(%[y]), %%xmm2\n\t" add " 48(%[y]), %%xmm3\n\t" store   \
  " %%xmm0, (%[x])\n\t" store " %%xmm1, 16(%[x])\n\t" store " %%xmm2, 32(%[x])\n\t" store \
  " %%xmm3, 48(%[x])\n\t"                                                                  \
  "add $64, %[x]\n\t"                                                                      \
  "add $64, %[y]\n\t"                                                                      \
  "sub $" step ", %[n]\n\t"                                                                \
  "jg 1b\n\t"

void dot_sse2(const double* x, const double* y, int64_t n, double* sum) {
  asm volatile("movapd (%[s]), %%xmm0\n\t" LANEX_DOT_TURN("movapd", "mulpd", "addpd", "8")
               "movapd %%xmm0, (%[s])"
               : [x] "+r"(x), [y] "+r"(y), [n] "+r"(n)
               : [s] "r"(sum)
               : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "cc", "memory");
}

void dot_sse(const float* x, const float* y, int64_t n, float* sum) {
  asm volatile("movaps (%[s]), %%xmm0\n\t" LANEX_DOT_TURN("movaps", "mulps", "addps", "16")
               "movaps %%xmm0, (%[s])"
               : [x] "+r"(x), [y] "+r"(y), [n] "+r"(n)
               : [s] "r"(sum)
               : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "cc", "memory");
}

void add_sse2(double* x, const double* y, int64_t n) {
  asm volatile(LANEX_ADD_TURN("movapd", "addpd", "movapd", "8")
               : [x] "+r"(x), [y] "+r"(y), [n] "+r"(n)
               :
               : "xmm0", "xmm1", "xmm2", "xmm3", "cc", "memory");
}

void add_sse(float* x, const float* y, int64_t n) {
  asm volatile(LANEX_ADD_TURN("movaps", "addps", "movaps", "16")
               : [x] "+r"(x), [y] "+r"(y), [n] "+r"(n)
               :
               : "xmm0", "xmm1", "xmm2", "xmm3", "cc", "memory");
}
