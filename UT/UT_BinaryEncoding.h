/// UT_BinaryEncoding: the stream layer's binary form of numbers on output.
///
/// Numbers are stored big-endian, so every multi-byte element is byte-reversed on its way out
/// (the caller's memory is never changed):
///
///     const uint32_t words[4] = {1, 2, 3, 4};
///     UTwriteBinary(os, words, 4);       // 16 bytes: 00 00 00 01 00 00 00 02 ...
///     if (!os) ...                       // the stream's state tells whether writing failed
///
/// This form holds the element writers to a standard output stream for the integer and
/// floating types; the converting writers, the other targets, the FILE readers and the
/// compact-length strings come with the rest of the encoding.
#pragma once

#include <cstdint>
#include <iosfwd>

/// Writes count elements of width bytes (1, 2, 4 or 8) big-endian to os; any other width, or
/// a count of 0 or less, writes nothing. Returns os.
std::ostream& UTwriteBinaryElements(std::ostream& os, const void* data, int64_t count, int width);

/// count values, big-endian, each in its own width. Return os.
std::ostream& UTwriteBinary(std::ostream& os, const int32_t* values, int64_t count);
std::ostream& UTwriteBinary(std::ostream& os, const uint32_t* values, int64_t count);
std::ostream& UTwriteBinary(std::ostream& os, const int64_t* values, int64_t count);
std::ostream& UTwriteBinary(std::ostream& os, const uint64_t* values, int64_t count);
std::ostream& UTwriteBinary(std::ostream& os, const float* values, int64_t count);
std::ostream& UTwriteBinary(std::ostream& os, const double* values, int64_t count);
