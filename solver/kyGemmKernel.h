#pragma once
// Register-blocked product kernel shared by the dense factorisations:
// c[i][j] = sum over k < kc of a[i][k] * b[k * ldb + j], for i < 8, j < 16.
// a holds 8 row pointers (each row contiguous in k), b is row-major with
// stride ldb, c receives 8 x 16 doubles row-major (it is overwritten).
// The kernel is chosen once for the processor (AVX-512, AVX2 with FMA, or
// plain code); results agree within rounding.

#include <cstdint>

namespace kygemm {

const int MR = 8;
const int NR = 16;

typedef void (*KernelFn)(int64_t kc, const double* const* a, const double* b, int64_t ldb,
                         double* c);

// The kernel for this processor.
KernelFn kernel();

// One variant by name ("avx512", "avx2", "plain"), or null when the
// processor cannot run it; for tests.
KernelFn kernelVariant(const char* name);

// The same product with a packed in one stream: a[k * MR + i] (eight rows
// interleaved) and b[k * NR + j]; c receives 8 x 16 doubles row-major.
typedef void (*PackedKernelFn)(int64_t kc, const double* a, const double* b, double* c);

// The packed kernel for this processor.
PackedKernelFn packedKernel();

// One packed variant by name ("avx512", "avx2", "plain"), or null; for tests.
PackedKernelFn packedKernelVariant(const char* name);

// The packed product subtracted in place: rows[i][j] -= (the product's
// entry (i, j)) for j < counts[i] (0 .. 16; rows[i] is not read when
// counts[i] is 0). Each entry receives the same value as when the product
// is formed by the packed kernel and subtracted afterwards. Null when the
// processor has no such kernel (the caller subtracts the packed kernel's
// product itself).
typedef void (*PackedSubtractFn)(int64_t kc, const double* a, const double* b,
                                 double* const* rows, const int* counts);
PackedSubtractFn packedSubtractKernel();

// Puts the 8 x 16 tile cbuf (row-major) at c (row stride ldc): copied when
// first is set, else added entry by entry, so that a tile summed over
// several pieces of k takes the same order wherever it is used.
inline void storeOrAddTile(const double* cbuf, double* c, int64_t ldc, bool first)
{
    for (int r = 0; r < MR; ++r) {
        double* cr = c + r * ldc;
        const double* br = cbuf + r * NR;
        if (first)
            for (int j = 0; j < NR; ++j)
                cr[j] = br[j];
        else
            for (int j = 0; j < NR; ++j)
                cr[j] += br[j];
    }
}

// The plain kernel, with nr <= 16 columns (columns nr .. 15 of c are not
// written and b is not read beyond column nr - 1).
void kernelPlain(int64_t kc, const double* const* a, const double* b, int64_t ldb, double* c,
                 int nr);

} // namespace kygemm
