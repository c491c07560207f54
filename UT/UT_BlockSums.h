/// Ordered block sums of double arrays: the partials of the dense vector's reductions.
///
/// The n elements from x are cut into blocks of 1024 (the last one may be short), and the
/// partial of block k is term 0 + term 1 + ... of that block in element order, one rounding per
/// addition, exactly as a plain loop over the block alone forms it:
///
///     double p = t(0);
///     for (i = 1; i < m; ++i) p += t(i);
///
/// Only blocks first..last-1 are computed, each written at partials[k], so that jobs can share
/// one partials array. Whole blocks are summed several at a time, one block to a lane of a
/// vector register (four with AVX2 where the processor has it, else two with SSE2), which
/// overlaps their additions without changing any of them: the results are the same bits on
/// every path.
#pragma once

#include <cstdint>

/// Terms x[i] * y[i].
void UTblockDotSums(const double* x, const double* y, int64_t n, int64_t first, int64_t last, double* partials);
/// Terms x[i] * x[i].
void UTblockSquareSums(const double* x, int64_t n, int64_t first, int64_t last, double* partials);
/// x[i] = s * v[i] + x[i] for every element of the blocks, and terms the new x[i]^2. v may be x
/// itself but must not overlap it otherwise.
void UTblockAxpySquareSums(double* x, const double* v, double s, int64_t n, int64_t first, int64_t last,
                           double* partials);
/// Terms |x[i]|.
void UTblockMagnitudeSums(const double* x, int64_t n, int64_t first, int64_t last, double* partials);

/// For the library's own tests: with false, the sums take the SSE2 path on every processor.
namespace UT_BlockSumsTesting
{
void allowAvx2(bool allowed);
}
