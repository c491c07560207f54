/// UTconvertArray: element-wise conversion of arrays between the library's eleven numeric
/// element types, the storage side of binary streams and typed option values.
///
///     UTconvertArray(floats, doubles, n);      // float64 -> float32, rounded to nearest
///     UTconvertArray(halves, ints, n);         // int32 -> float32 -> float16
///
/// Element types: int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, double,
/// Imath::half, int64_t, uint64_t. There is one kernel for every ordered pair of distinct types
/// (110); element i of dst receives element i of src converted, i from 0 to count - 1. The rule
/// depends on the pair:
///
/// - Integer to integer: the same width copies the bits; a narrower destination keeps the low
///   bits (the value modulo 2^width); a wider one sign-extends a signed source and zero-extends
///   an unsigned one, whatever the destination's signedness (int8 -1 -> uint32 0xFFFFFFFF).
/// - To float32 or float64: exact where every source value is representable, else rounded to
///   nearest, ties to even, in the current rounding mode (uint64 0xFFFF...FF -> 2^64 in float32).
///   A half source is its exact float32 value, then widened.
/// - Floating point to int8, uint8, int16, uint16 and int32: truncated toward zero to an int32,
///   of which the destination keeps its low bits (float32 300.0 -> int8 44). To uint32 and
///   int64: truncated to an int64, of which uint32 keeps the low 32 bits (float32 -1.0 ->
///   uint32 0xFFFFFFFF). To uint64: values from 2^63 up have 2^63 subtracted, are truncated to
///   an int64 and get the top bit set; smaller ones, negative ones included, are truncated to
///   an int64 and reinterpreted. A half source goes through its float32 value. Values beyond
///   the intermediate integer saturate to its limits and a NaN becomes 0 (float32 1e10 ->
///   int32 0x7FFFFFFF -> int8 -1), so that no input is undefined.
/// - To float16: the source first becomes a float32 (by the rules above), then a zero of either
///   sign gives 0x0000; a magnitude from 2^-14 up to below 2^15 keeps its exponent and has its
///   fraction rounded to 10 bits with ties away from zero (1.00048828125 -> 0x3C01); anything
///   else (smaller magnitudes, 2^15 and up, infinities, NaN) is converted by Imath's general
///   float-to-half conversion.
///
/// Arrays that do not overlap are converted in vector blocks; the results are those of the
/// element loop all the same. A conversion to a type no wider than the source may be done in
/// place (dst == src) or towards lower addresses; towards higher addresses it is the plain
/// ascending loop, which reads what it wrote. A widening conversion over overlapping arrays
/// gives the result of converting the source as it was before the call: in place from the top
/// down, towards lower addresses through a copy of the source taken from the heap
/// (std::bad_alloc when there is none). A count of 0 writes nothing.
#pragma once

#include <Imath/half.h>

#include <concepts>
#include <cstddef>
#include <cstdint>

/// The element types that UTconvertArray converts between.
template <typename T>
concept UT_ConvertElement =
    std::same_as<T, int8_t> || std::same_as<T, uint8_t> || std::same_as<T, int16_t> ||
    std::same_as<T, uint16_t> || std::same_as<T, int32_t> || std::same_as<T, uint32_t> ||
    std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, Imath::half> ||
    std::same_as<T, int64_t> || std::same_as<T, uint64_t>;

/// Converts count elements of src into dst by the rules above.
template <UT_ConvertElement D, UT_ConvertElement S>
    requires(!std::same_as<D, S>)
void UTconvertArray(D* dst, const S* src, size_t count);

/// The float16 bits of a float32 by the half rule above.
uint16_t UTfloatToHalfBits(float value) noexcept;
