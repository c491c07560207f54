/// The delayed trailing update of the blocked dense factorisations.
///
/// A factorisation that eliminates a panel of steps at a time applies the panel's row updates
/// to the rest of the matrix in one pass:
///
///     c(i, j) = c(i, j) - l(i, q) * u(q, j)      for each step q of the list, in list order
///
/// for every i < rows and j < cols. Each term is one rounded multiplication and one rounded
/// subtraction, and every element takes its terms in list order, so the result has the same
/// bits as the steps applied one by one as row updates, d[j] = (-l) * u[j] + d[j], by a plain
/// loop or a SIMD kernel (only the sign or payload of a NaN may differ). The elements are
/// worked in register tiles that take many steps per load and store of c, four or eight wide
/// with AVX2 while UTsimdEnabled is set and the processor has it, two or four wide with SSE2
/// otherwise; both give the same bits.
///
/// Storage is row-major with the strides given: c(i, j) is c[i * ldc + j], l(i, q) is
/// l[i * ldl + q] and u(q, j) is u[q * ldu + j]. c must not overlap l or u.
#pragma once

#include <cstdint>

void UTdenseBlockUpdate(double* c, int64_t ldc, const double* l, int64_t ldl, const double* u, int64_t ldu,
                        int64_t rows, int64_t cols, const int32_t* steps, int32_t count);
void UTdenseBlockUpdate(float* c, int64_t ldc, const float* l, int64_t ldl, const float* u, int64_t ldu,
                        int64_t rows, int64_t cols, const int32_t* steps, int32_t count);
