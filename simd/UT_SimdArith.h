/// Element-wise SIMD kernels: arithmetic, bitwise and move kernels over arrays of 32-bit
/// elements.
///
/// Every kernel takes the destination first and the count last, follows the alignment shape of
/// UT_Simd.h and does nothing for a count of 0 or less. Call a kernel only when UTsimdEnabled is
/// set; otherwise run its one-by-one formula in a plain ascending loop. The kernels check
/// nothing (no null or overlap test), allocate nothing and keep no state.
#pragma once

#include <cstdint>

/// d[i] = s for i in [0, n): stores the 32-bit pattern of s (a -0.0 or a NaN payload is kept).
void UTsimdFill(float* d, float s, int64_t n) noexcept;
