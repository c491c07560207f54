/// Array element conversions of the typed binary encoding: wherever the element type in memory
/// differs from the one in a stream or file, the encoder converts a chunk with one of these.
///
///     UTconvertDoublesToFloats(stored, values, n);   // float64 in memory, float32 in the file
///
/// Each converts element i of src into element i of dst for i from 0 to count - 1, by the rules
/// of UTconvertArray (and with its handling of overlapping arrays); a count of 0 or less
/// converts nothing, and the two that return a count then return 0.
#pragma once

#include <cstdint>

/// dst[i] = src[i] rounded to float in the current rounding mode (1e300 becomes infinity, a
/// NaN stays a NaN).
void UTconvertDoublesToFloats(float* dst, const double* src, int64_t count);

/// dst[i] = src[i], exactly.
void UTconvertFloatsToDoubles(double* dst, const float* src, int64_t count);

/// dst[i] = src[i] sign-extended. Returns the number converted.
int64_t UTconvertInt32ToInt64(int64_t* dst, const int32_t* src, int64_t count);

/// dst[i] = the low 32 bits of src[i], without saturation (0x100000001 becomes 1). Returns the
/// number converted.
int64_t UTconvertInt64ToInt32(int32_t* dst, const int64_t* src, int64_t count);

/// dst[i] = the float of Imath's half-to-float table for the 16-bit pattern src[i].
void UTconvertHalvesToFloats(float* dst, const uint16_t* src, int64_t count);
