/*
 * Computes an 8 x 16 tile of a matrix product in plain, AVX2 and AVX-512 code, with the left
 * factor given either as eight row pointers or as one interleaved stream. The kernels gather their
 * sums over k in local accumulators and write to the destination after that loop, so the
 * destination is no input to the product. The vector kernels are compiled for instructions that
 * the processor may lack, so callers reach them through the getters at the end, which test the
 * processor first. kernel(), packedKernel() and packedSubtractKernel() make that choice on their
 * first call and keep it; the functions that take a name test at each call.
 */
#include "kyGemmKernel.h"

#include <immintrin.h>

#include <string>

namespace kygemm {

// Forms one row of the tile at a time: each a[i][k] scales row k of b into the accumulators. nr
// must not exceed NR, the size of the accumulator array.
void kernelPlain(int64_t kc, const double* const* a, const double* b, int64_t ldb, double* c,
                 int nr)
{
    for (int i = 0; i < MR; ++i) {
        double acc[NR] = {};
        const double* ai = a[i];
        for (int64_t k = 0; k < kc; ++k) {
            const double s = ai[k];
            const double* bk = b + k * ldb;
            for (int j = 0; j < nr; ++j)
                acc[j] += s * bk[j];
        }
        // The rows of c stay NR apart even when nr is smaller: with nr = 3, row 2 goes to c[32] ..
        // c[34], and c[35] .. c[47] keep what they held.
        for (int j = 0; j < nr; ++j)
            c[i * NR + j] = acc[j];
    }
}

namespace {

// Gives kernelPlain the KernelFn signature by fixing nr at the full 16 columns, so it can stand in
// for the vector kernels.
void kernelDefault(int64_t kc, const double* const* a, const double* b, int64_t ldb, double* c)
{
    kernelPlain(kc, a, b, ldb, c, NR);
}

// Splits the tile into quarters because AVX2 has 16 vector registers: a 4 x 8 quarter takes eight
// accumulators, two for the row of b and one for the broadcast entry, 11 in all, while the whole
// tile would need 32 accumulators alone. The price is that b is walked four times, twice for each
// half of its columns.
__attribute__((target("avx2,fma"))) void kernelAvx2(int64_t kc, const double* const* a,
                                                    const double* b, int64_t ldb, double* c)
{
    // Four 4 x 8 tiles, eight accumulators each.
    for (int ih = 0; ih < 2; ++ih) {
        for (int jh = 0; jh < 2; ++jh) {
            const double* a0 = a[4 * ih + 0];
            const double* a1 = a[4 * ih + 1];
            const double* a2 = a[4 * ih + 2];
            const double* a3 = a[4 * ih + 3];
            // ih selects the rows through the pointers of a, jh the columns through this offset
            // into b; the stride between steps of k stays ldb.
            const double* bb = b + 8 * jh;
            __m256d c00 = _mm256_setzero_pd(), c01 = _mm256_setzero_pd();
            __m256d c10 = _mm256_setzero_pd(), c11 = _mm256_setzero_pd();
            __m256d c20 = _mm256_setzero_pd(), c21 = _mm256_setzero_pd();
            __m256d c30 = _mm256_setzero_pd(), c31 = _mm256_setzero_pd();
            for (int64_t k = 0; k < kc; ++k) {
                const double* bk = bb + k * ldb;
                // Unaligned loads and stores are used throughout, so neither b nor c needs more
                // than the alignment of a double.
                const __m256d b0 = _mm256_loadu_pd(bk);
                const __m256d b1 = _mm256_loadu_pd(bk + 4);
                __m256d s = _mm256_broadcast_sd(a0 + k);
                // A fused multiply-add rounds once, where a separate product and sum round twice;
                // this is one reason why the variants agree within rounding and not bit for bit.
                c00 = _mm256_fmadd_pd(s, b0, c00);
                c01 = _mm256_fmadd_pd(s, b1, c01);
                s = _mm256_broadcast_sd(a1 + k);
                c10 = _mm256_fmadd_pd(s, b0, c10);
                c11 = _mm256_fmadd_pd(s, b1, c11);
                s = _mm256_broadcast_sd(a2 + k);
                c20 = _mm256_fmadd_pd(s, b0, c20);
                c21 = _mm256_fmadd_pd(s, b1, c21);
                s = _mm256_broadcast_sd(a3 + k);
                c30 = _mm256_fmadd_pd(s, b0, c30);
                c31 = _mm256_fmadd_pd(s, b1, c31);
            }
            // Start of the quarter in c: for ih = 1 and jh = 1 it is c + 4 * 16 + 8 = c + 72,
            // which is row 4, column 8.
            double* cc = c + (4 * ih) * NR + 8 * jh;
            _mm256_storeu_pd(cc, c00);
            _mm256_storeu_pd(cc + 4, c01);
            _mm256_storeu_pd(cc + NR, c10);
            _mm256_storeu_pd(cc + NR + 4, c11);
            _mm256_storeu_pd(cc + 2 * NR, c20);
            _mm256_storeu_pd(cc + 2 * NR + 4, c21);
            _mm256_storeu_pd(cc + 3 * NR, c30);
            _mm256_storeu_pd(cc + 3 * NR + 4, c31);
        }
    }
}

// Takes the whole tile in one pass over k: 16 accumulators, two registers for the row of b and one
// for the broadcast entry make 19 of the 32 that AVX-512 has.
__attribute__((target("avx512f"))) void kernelAvx512(int64_t kc, const double* const* a,
                                                     const double* b, int64_t ldb, double* c)
{
    const double* a0 = a[0];
    const double* a1 = a[1];
    const double* a2 = a[2];
    const double* a3 = a[3];
    const double* a4 = a[4];
    const double* a5 = a[5];
    const double* a6 = a[6];
    const double* a7 = a[7];
    __m512d c00 = _mm512_setzero_pd(), c01 = _mm512_setzero_pd();
    __m512d c10 = _mm512_setzero_pd(), c11 = _mm512_setzero_pd();
    __m512d c20 = _mm512_setzero_pd(), c21 = _mm512_setzero_pd();
    __m512d c30 = _mm512_setzero_pd(), c31 = _mm512_setzero_pd();
    __m512d c40 = _mm512_setzero_pd(), c41 = _mm512_setzero_pd();
    __m512d c50 = _mm512_setzero_pd(), c51 = _mm512_setzero_pd();
    __m512d c60 = _mm512_setzero_pd(), c61 = _mm512_setzero_pd();
    __m512d c70 = _mm512_setzero_pd(), c71 = _mm512_setzero_pd();
    for (int64_t k = 0; k < kc; ++k) {
        const double* bk = b + k * ldb;
        // Two full vectors are read at every step, so b must have 16 readable doubles in each of
        // its kc rows, the last one included; a narrower b needs kernelPlain with its nr.
        const __m512d b0 = _mm512_loadu_pd(bk);
        const __m512d b1 = _mm512_loadu_pd(bk + 8);
        __m512d s = _mm512_set1_pd(a0[k]);
        c00 = _mm512_fmadd_pd(s, b0, c00);
        c01 = _mm512_fmadd_pd(s, b1, c01);
        s = _mm512_set1_pd(a1[k]);
        c10 = _mm512_fmadd_pd(s, b0, c10);
        c11 = _mm512_fmadd_pd(s, b1, c11);
        s = _mm512_set1_pd(a2[k]);
        c20 = _mm512_fmadd_pd(s, b0, c20);
        c21 = _mm512_fmadd_pd(s, b1, c21);
        s = _mm512_set1_pd(a3[k]);
        c30 = _mm512_fmadd_pd(s, b0, c30);
        c31 = _mm512_fmadd_pd(s, b1, c31);
        s = _mm512_set1_pd(a4[k]);
        c40 = _mm512_fmadd_pd(s, b0, c40);
        c41 = _mm512_fmadd_pd(s, b1, c41);
        s = _mm512_set1_pd(a5[k]);
        c50 = _mm512_fmadd_pd(s, b0, c50);
        c51 = _mm512_fmadd_pd(s, b1, c51);
        s = _mm512_set1_pd(a6[k]);
        c60 = _mm512_fmadd_pd(s, b0, c60);
        c61 = _mm512_fmadd_pd(s, b1, c61);
        s = _mm512_set1_pd(a7[k]);
        c70 = _mm512_fmadd_pd(s, b0, c70);
        c71 = _mm512_fmadd_pd(s, b1, c71);
    }
    // With kc = 0 the loop does not run and these stores write a tile of zeros.
    _mm512_storeu_pd(c + 0 * NR, c00);
    _mm512_storeu_pd(c + 0 * NR + 8, c01);
    _mm512_storeu_pd(c + 1 * NR, c10);
    _mm512_storeu_pd(c + 1 * NR + 8, c11);
    _mm512_storeu_pd(c + 2 * NR, c20);
    _mm512_storeu_pd(c + 2 * NR + 8, c21);
    _mm512_storeu_pd(c + 3 * NR, c30);
    _mm512_storeu_pd(c + 3 * NR + 8, c31);
    _mm512_storeu_pd(c + 4 * NR, c40);
    _mm512_storeu_pd(c + 4 * NR + 8, c41);
    _mm512_storeu_pd(c + 5 * NR, c50);
    _mm512_storeu_pd(c + 5 * NR + 8, c51);
    _mm512_storeu_pd(c + 6 * NR, c60);
    _mm512_storeu_pd(c + 6 * NR + 8, c61);
    _mm512_storeu_pd(c + 7 * NR, c70);
    _mm512_storeu_pd(c + 7 * NR + 8, c71);
}

// Same sums as kernelPlain at full width, but both factors are read from packed streams with fixed
// steps, so there are no row pointers and no ldb.
void packedPlain(int64_t kc, const double* a, const double* b, double* c)
{
    for (int i = 0; i < MR; ++i) {
        double acc[NR] = {};
        for (int64_t k = 0; k < kc; ++k) {
            // For k = 2 and i = 3 this reads a[19], and the row of b beside it starts at b[32].
            const double s = a[k * MR + i];
            const double* bk = b + k * NR;
            for (int j = 0; j < NR; ++j)
                acc[j] += s * bk[j];
        }
        for (int j = 0; j < NR; ++j)
            c[i * NR + j] = acc[j];
    }
}

// Works in 4 x 8 quarters for the same register budget as kernelAvx2, with the entries of a taken
// from the interleaved stream.
__attribute__((target("avx2,fma"))) void packedAvx2(int64_t kc, const double* a,
                                                    const double* b, double* c)
{
    for (int ih = 0; ih < 2; ++ih) {
        for (int jh = 0; jh < 2; ++jh) {
            // The lower four rows begin four entries into each group of a. The step from one k to
            // the next is still MR, not 4, because a group holds all eight rows.
            const double* aa = a + 4 * ih;
            const double* bb = b + 8 * jh;
            __m256d c00 = _mm256_setzero_pd(), c01 = _mm256_setzero_pd();
            __m256d c10 = _mm256_setzero_pd(), c11 = _mm256_setzero_pd();
            __m256d c20 = _mm256_setzero_pd(), c21 = _mm256_setzero_pd();
            __m256d c30 = _mm256_setzero_pd(), c31 = _mm256_setzero_pd();
            for (int64_t k = 0; k < kc; ++k) {
                const double* bk = bb + k * NR;
                const double* ak = aa + k * MR;
                const __m256d b0 = _mm256_loadu_pd(bk);
                const __m256d b1 = _mm256_loadu_pd(bk + 4);
                __m256d s = _mm256_broadcast_sd(ak);
                c00 = _mm256_fmadd_pd(s, b0, c00);
                c01 = _mm256_fmadd_pd(s, b1, c01);
                s = _mm256_broadcast_sd(ak + 1);
                c10 = _mm256_fmadd_pd(s, b0, c10);
                c11 = _mm256_fmadd_pd(s, b1, c11);
                s = _mm256_broadcast_sd(ak + 2);
                c20 = _mm256_fmadd_pd(s, b0, c20);
                c21 = _mm256_fmadd_pd(s, b1, c21);
                s = _mm256_broadcast_sd(ak + 3);
                c30 = _mm256_fmadd_pd(s, b0, c30);
                c31 = _mm256_fmadd_pd(s, b1, c31);
            }
            double* cc = c + (4 * ih) * NR + 8 * jh;
            _mm256_storeu_pd(cc, c00);
            _mm256_storeu_pd(cc + 4, c01);
            _mm256_storeu_pd(cc + NR, c10);
            _mm256_storeu_pd(cc + NR + 4, c11);
            _mm256_storeu_pd(cc + 2 * NR, c20);
            _mm256_storeu_pd(cc + 2 * NR + 4, c21);
            _mm256_storeu_pd(cc + 3 * NR, c30);
            _mm256_storeu_pd(cc + 3 * NR + 4, c31);
        }
    }
}

// The sixteen sums of an 8 x 16 tile over kc steps of a packed pair of
// panels (a: MR per step, b: NR per step), kept in registers: the loops over
// the rows are unrolled.
__attribute__((target("avx512f"), always_inline)) inline void accumulatePackedAvx512(
    int64_t kc, const double* a, const double* b, __m512d (&c)[MR][2])
{
#pragma GCC unroll 8
    // Starting from zero and not from the destination keeps the sums the bare product, which one
    // caller stores and the other subtracts.
    for (int i = 0; i < MR; ++i)
        c[i][0] = c[i][1] = _mm512_setzero_pd();
    for (int64_t k = 0; k < kc; ++k) {
        const double* bk = b + k * NR;
        const double* ak = a + k * MR;
        const __m512d b0 = _mm512_loadu_pd(bk);
        const __m512d b1 = _mm512_loadu_pd(bk + 8);
#pragma GCC unroll 8
        for (int i = 0; i < MR; ++i) {
            const __m512d s = _mm512_set1_pd(ak[i]);
            c[i][0] = _mm512_fmadd_pd(s, b0, c[i][0]);
            c[i][1] = _mm512_fmadd_pd(s, b1, c[i][1]);
        }
    }
}

// Only stores what accumulatePackedAvx512 sums. packedSubtractAvx512 uses the same helper, so a
// change to the order or rounding of the sums reaches both and their entries stay equal.
__attribute__((target("avx512f"))) void packedAvx512(int64_t kc, const double* a,
                                                     const double* b, double* c)
{
    __m512d sums[MR][2];
    accumulatePackedAvx512(kc, a, b, sums);
#pragma GCC unroll 8
    for (int i = 0; i < MR; ++i) {
        _mm512_storeu_pd(c + i * NR, sums[i][0]);
        _mm512_storeu_pd(c + i * NR + 8, sums[i][1]);
    }
}

// Forms the full tile first, then subtracts from each row just its leading counts[i] entries,
// using masks so that rows of different lengths need no scalar remainder loop.
__attribute__((target("avx512f"))) void packedSubtractAvx512(int64_t kc, const double* a,
                                                             const double* b,
                                                             double* const* rows,
                                                             const int* counts)
{
    __m512d c[MR][2];
    accumulatePackedAvx512(kc, a, b, c);
#pragma GCC unroll 8
    for (int i = 0; i < MR; ++i) {
        const int n = counts[i];
        // This test comes before rows[i] is fetched, so a row with no entries needs no valid
        // pointer.
        if (n <= 0)
            continue;
        double* r = rows[i];
        // One bit for each of the first eight columns to update: n = 5 gives (1 << 5) - 1 = 0x1F,
        // and n of 8 or more gives all eight.
        const __mmask8 m0 = static_cast<__mmask8>(n >= 8 ? 0xFF : (1u << n) - 1);
        // The same for columns 8 to 15: n = 11 gives (1 << 3) - 1 = 0x07. The case n <= 8 is taken
        // apart because n - 8 would be a negative shift count below 8.
        const __mmask8 m1 = static_cast<__mmask8>(n >= 16 ? 0xFF : n <= 8 ? 0 : (1u << (n - 8)) - 1);
        // Masked-out lanes are not accessed in memory, so a row may end right after its last
        // counted entry, and the masked store leaves whatever follows it unchanged.
        const __m512d r0 = _mm512_maskz_loadu_pd(m0, r);
        _mm512_mask_storeu_pd(r, m0, _mm512_sub_pd(r0, c[i][0]));
        if (m1) {
            const __m512d r1 = _mm512_maskz_loadu_pd(m1, r + 8);
            _mm512_mask_storeu_pd(r + 8, m1, _mm512_sub_pd(r1, c[i][1]));
        }
    }
}

// Tries the widest instruction set first, since a processor with AVX-512 would pass the AVX2 test
// as well.
KernelFn chooseKernel()
{
    // Fills the data that __builtin_cpu_supports reads; this matters when the call comes from a
    // static initialiser that runs before the runtime has done so itself.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return kernelAvx512;
    // AVX2 and FMA are separate processor features and kernelAvx2 is compiled for both, so both
    // are tested.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return kernelAvx2;
    return kernelDefault;
}

} // namespace

// Names match exactly, and an unknown name gives null just as an unsupported variant does, so the
// caller cannot tell the two apart. name itself must not be null, as a std::string is built from
// it.
KernelFn kernelVariant(const char* name)
{
    __builtin_cpu_init();
    const std::string n = name;
    if (n == "avx512")
        return __builtin_cpu_supports("avx512f") ? kernelAvx512 : nullptr;
    if (n == "avx2")
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? kernelAvx2
                                                                               : nullptr;
    if (n == "plain")
        return kernelDefault;
    return nullptr;
}

PackedKernelFn packedKernelVariant(const char* name)
{
    __builtin_cpu_init();
    const std::string n = name;
    if (n == "avx512")
        return __builtin_cpu_supports("avx512f") ? packedAvx512 : nullptr;
    if (n == "avx2")
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? packedAvx2
                                                                               : nullptr;
    if (n == "plain")
        return packedPlain;
    return nullptr;
}

PackedKernelFn packedKernel()
{
    // The named lookups serve here as processor tests: a non-null result means that the variant
    // can run. A local static is initialised once, even when several threads make the first call
    // together.
    static const PackedKernelFn fn = packedKernelVariant("avx512")  ? packedAvx512
                                     : packedKernelVariant("avx2") ? packedAvx2
                                                                   : packedPlain;
    return fn;
}

PackedSubtractFn packedSubtractKernel()
{
    // Tests the same variant that packedKernel() tries first, so where this is not null both
    // getters return AVX-512 kernels built on the same sums. A processor with only AVX2 gets null
    // here.
    static const PackedSubtractFn fn =
        packedKernelVariant("avx512") ? packedSubtractAvx512 : nullptr;
    return fn;
}

KernelFn kernel()
{
    static const KernelFn fn = chooseKernel();
    return fn;
}

} // namespace kygemm
