/// UT_BinaryEncoding: the stream layer's binary form of numbers and strings.
///
/// Numbers are stored big-endian, so every multi-byte element is byte-reversed on its way out
/// and on its way in (the caller's memory is never changed on writing). Strings are stored
/// behind a compact length prefix and carry no terminator.
///
///     const uint32_t words[4] = {1, 2, 3, 4};
///     UTwriteBinary(os, words, 4);                       // 00 00 00 01 00 00 00 02 ...
///     UTwriteBinaryConverted<float>(os, doubles, n);     // float64 in memory, float32 stored
///     UTwriteLengthCString(os, "name", 16);              // 00 04 'n' 'a' 'm' 'e'
///     if (!os) ...                                       // the stream tells whether it failed
///
/// Every writer exists for three targets: a std::ostream (returns it), a UT_OStreamRef
/// (returns it) and a FILE (returns the number of elements written: a short count is the only
/// sign of failure). FILE streams can also be read back here; the system's own input streams
/// read this form through UT_IStream.
///
/// Element types and their stored widths: char, int8, uint8 one byte as they are; int16,
/// uint16 and half two bytes; int32, uint32 and float four; int64, uint64 and double eight.
///
/// Converting pairs, named by the type stored: int64 in memory stored as int32 (low 32 bits
/// kept) and read back sign-extended; int32 stored as int64; double stored as float (rounded to
/// nearest) and float stored as double (exact); float stored as half by the library's half rule
/// (see UTconvertArray: a zero of either sign gives 0x0000, normal results round ties away from
/// zero), read back exactly.
///
/// Arrays go out in chunks of 10240 elements, each byte-reversed into a scratch copy on the
/// stack (at most 80 KiB) and written in one call; a single element goes out without the copy.
///
/// Compact-length strings: a prefix of up to four stages of growing width, each stage holding
/// the length or, with its all-ones value, escaping to the next:
///
///     stage 1: 1 byte,  lengths 0 to 253,             escape 0xFF
///     stage 2: 2 bytes, lengths up to 0xFFFD,         escape 0xFFFF
///     stage 3: 4 bytes, lengths up to 0xFFFFFFFD,     escape 0xFFFFFFFF
///     stage 4: 8 bytes, any other length
///
/// The starting width in bits (8, 16, 32 or 64) leaves out the narrower stages: with 16 a
/// length of 10 is 00 0A, with 64 the prefix is the bare 64-bit length. 254 is written as
/// FF 00 FE (the reader also takes 254, 0xFFFE and 0xFFFFFFFE as lengths, since only the
/// all-ones value escapes).
#pragma once

#include "UT_OStreamRef.h"

#include <Imath/half.h>

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <iosfwd>

class UT_StringHolder;

/// The element types of the binary form.
template <typename T>
concept UT_BinaryElement =
    std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char> ||
    std::same_as<T, int16_t> || std::same_as<T, uint16_t> || std::same_as<T, Imath::half> ||
    std::same_as<T, int32_t> || std::same_as<T, uint32_t> || std::same_as<T, float> ||
    std::same_as<T, long> || std::same_as<T, unsigned long> || std::same_as<T, long long> ||
    std::same_as<T, unsigned long long> || std::same_as<T, double>;

/// The converting pairs: Stored is the type in the stream, Memory the type in memory.
template <typename Stored, typename Memory>
concept UT_BinaryConversion =
    (std::same_as<Stored, int32_t> && std::same_as<Memory, int64_t>) ||
    (std::same_as<Stored, int64_t> && std::same_as<Memory, int32_t>) ||
    (std::same_as<Stored, float> && std::same_as<Memory, double>) ||
    (std::same_as<Stored, double> && std::same_as<Memory, float>) ||
    (std::same_as<Stored, Imath::half> && std::same_as<Memory, float>);

// --- The kernels ---------------------------------------------------------------------------------

/// Writes count elements of width bytes (1, 2, 4 or 8) big-endian; any other width, or a
/// count of 0 or less, writes nothing.
std::ostream& UTwriteBinaryElements(std::ostream& os, const void* data, int64_t count, int width);
UT_OStreamRef UTwriteBinaryElements(UT_OStreamRef os, const void* data, int64_t count, int width);
/// The same to a FILE; returns the number of whole elements written (0 for another width).
int64_t UTwriteBinaryElements(FILE* file, const void* data, int64_t count, int width);

/// Reads up to count big-endian elements of width bytes (1, 2, 4 or 8) into data and turns the
/// whole ones read into host order; returns their number (0 for another width). Fewer only at
/// the end of the file or on an error: signals that come while the read waits (on a pipe, say)
/// do not end it.
int64_t UTreadBinaryElements(FILE* file, void* data, int64_t count, int width);

// --- Elements ----------------------------------------------------------------------------------

/// count values, each stored in its own width.
template <UT_BinaryElement T>
std::ostream& UTwriteBinary(std::ostream& os, const T* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, int(sizeof(T)));
}
template <UT_BinaryElement T>
UT_OStreamRef UTwriteBinary(UT_OStreamRef os, const T* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, int(sizeof(T)));
}
template <UT_BinaryElement T>
int64_t UTwriteBinary(FILE* file, const T* values, int64_t count)
{
    return UTwriteBinaryElements(file, values, count, int(sizeof(T)));
}

/// Reads count values stored in their own width; returns the number of whole values read.
template <UT_BinaryElement T>
int64_t UTreadBinary(FILE* file, T* values, int64_t count)
{
    return UTreadBinaryElements(file, values, count, int(sizeof(T)));
}

// --- Converting pairs --------------------------------------------------------------------------
//
// The stored type is named first: UTwriteBinaryConverted<Imath::half>(os, floats, n).

template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
std::ostream& UTwriteBinaryConverted(std::ostream& os, const Memory* values, int64_t count);
template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
UT_OStreamRef UTwriteBinaryConverted(UT_OStreamRef os, const Memory* values, int64_t count);
/// Returns the number of elements written.
template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
int64_t UTwriteBinaryConverted(FILE* file, const Memory* values, int64_t count);

/// Reads count values of the stored type and converts the whole ones read into values; returns
/// their number.
template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
int64_t UTreadBinaryConverted(FILE* file, Memory* values, int64_t count);

// --- Compact-length strings --------------------------------------------------------------------

/// The prefix for length, then the length bytes. A negative length writes a prefix of 0.
std::ostream& UTwriteLengthString(std::ostream& os, const char* bytes, int64_t length,
                                  int startWidth);
UT_OStreamRef UTwriteLengthStringAlt(UT_OStreamRef os, const char* bytes, int64_t length,
                                     int startWidth);

/// The same for a NUL-terminated text; a null text is written as length 0.
std::ostream& UTwriteLengthCString(std::ostream& os, const char* text, int startWidth);
UT_OStreamRef UTwriteLengthCStringAlt(UT_OStreamRef os, const char* text, int startWidth);

/// The same for a shared string's text and length; the null holder and the sentinel are
/// written as length 0.
std::ostream& UTwriteLengthStringHolder(std::ostream& os, const UT_StringHolder& holder,
                                        int startWidth);

/// The bytes a string of length takes with its prefix: at most length + 15.
uint64_t UTlengthStringSize(uint64_t length, int startWidth);
