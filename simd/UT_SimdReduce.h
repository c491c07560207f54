/// SIMD reductions over float arrays, and the zero count.
///
/// The float reductions return a double. Their serial forms (the same name with "Serial") add,
/// for i ascending, the element's float term converted to double into a double sum that starts
/// at 0.0; a kernel uses its serial form for the elements it takes one by one, and for the whole
/// array when the arrays' phases differ. Where the phases agree, the kernel adds in this order:
/// the serial sum of the first min(phase, n) elements, the serial sum of the elements after the
/// last whole group of four, then the groups in blocks of 1024 floats, ascending. A block sums
/// its terms in four float lanes that start at 0 (each term rounded to float, then each addition);
/// the lanes are added as ((lane0 + lane1) + lane2) + lane3 in float and that float goes into the
/// double total. So results are the same on every run and every thread count, but an element's
/// contribution depends on whether it fell into a block or was taken one by one: compare results
/// across alignments with a tolerance.
///
/// Call a kernel only when UTsimdEnabled is set; otherwise the serial form is the plain loop. A
/// count of 0 or less writes nothing and returns 0. The destination may equal a source.
#pragma once

#include <cstdint>

/// The sum over i of a[i] * b[i].
double UTsimdDot(const float* a, const float* b, int64_t n) noexcept;
double UTsimdDotSerial(const float* a, const float* b, int64_t n) noexcept;

/// d[i] = a[i] * b[i]; returns the sum over i of d[i] * a[i].
double UTsimdMulDot(float* d, const float* a, const float* b, int64_t n) noexcept;
double UTsimdMulDotSerial(float* d, const float* a, const float* b, int64_t n) noexcept;

/// d[i] = d[i] + s * a[i]; returns the sum of the new d[i] squared. One by one the update is
/// computed in double and rounded to float once; in the blocks in float, rounded twice.
double UTsimdAxpySumSquares(float* d, const float* a, float s, int64_t n) noexcept;
/// The serial form takes s as a double.
double UTsimdAxpySumSquaresSerial(float* d, const float* a, double s, int64_t n) noexcept;

/// The number of words a[i] whose 32 bits are all clear (a float -0.0 does not count), in
/// 32-bit integer arithmetic.
int32_t UTsimdCountZeros(const int32_t* a, int64_t n) noexcept;
int32_t UTsimdCountZerosSerial(const int32_t* a, int64_t n) noexcept;
