/// Byte-order swapping of number arrays.
///
/// The system's binary data is big-endian and the host little-endian: the binary readers swap
/// every array of 16-, 32- and 64-bit numbers in place after reading it, and the writers swap
/// into a scratch array before writing. The swaps are unconditional; callers call them exactly
/// when the stored and the host order differ. Half, float and double values go through the
/// unsigned forms of their width.
///
///     UTswapBytesInPlace(values, count);           // 0x1234 -> 0x3412
///     UTswapBytesCopy(scratch, values, count);     // values stay as they are
///     UTswapBytesCopy(floats, storedDoubles, n);   // big-endian doubles read into floats
///
/// A count of 0 does nothing. The destination of a copy is the source array itself or does not
/// overlap it.
#pragma once

#include <cstdint>

/// Reverses the bytes of each of count elements where they lie.
void UTswapBytesInPlace(int16_t* values, uint64_t count) noexcept;
void UTswapBytesInPlace(uint16_t* values, uint64_t count) noexcept;
void UTswapBytesInPlace(int32_t* values, uint64_t count) noexcept;
void UTswapBytesInPlace(uint32_t* values, uint64_t count) noexcept;
void UTswapBytesInPlace(int64_t* values, uint64_t count) noexcept;
void UTswapBytesInPlace(uint64_t* values, uint64_t count) noexcept;

/// Element i of destination gets element i of source with its bytes reversed.
void UTswapBytesCopy(int16_t* destination, const int16_t* source, uint64_t count) noexcept;
void UTswapBytesCopy(uint16_t* destination, const uint16_t* source, uint64_t count) noexcept;
void UTswapBytesCopy(int32_t* destination, const int32_t* source, uint64_t count) noexcept;
void UTswapBytesCopy(uint32_t* destination, const uint32_t* source, uint64_t count) noexcept;
void UTswapBytesCopy(int64_t* destination, const int64_t* source, uint64_t count) noexcept;
void UTswapBytesCopy(uint64_t* destination, const uint64_t* source, uint64_t count) noexcept;

/// The 8 bytes of each source element reversed, and the double they make rounded to float
/// (a double beyond float's range gives an infinity).
void UTswapBytesCopy(float* destination, const double* source, uint64_t count) noexcept;
/// The 4 bytes of each source element reversed, and the float they make widened to double.
/// The destination may be the source array itself: a float array read into the front of the
/// double array it is widened into.
void UTswapBytesCopy(double* destination, const float* source, uint64_t count) noexcept;
