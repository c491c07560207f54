// UT_NumberText: numbers, sizes and durations as text.
//
// `UTwriteDecimal` writes the decimal digits of a 64-bit integer and a NUL into a caller's
// array, the quick form behind the text buffer's and the mutable string's integer setters.
// The mutable string's numeric members are defined with it: the unsigned setter, the numeric
// tests and conversions, the number at the end of a name (incrementTrailingNumber,
// splitAtLastNumber), and byte counts and durations for people to read (setFromSize,
// setFromDuration, setFromMilliseconds).
//
//     char digits[22];
//     int32_t n = UTwriteDecimal(digits, int64_t(-42)); // "-42", n == 3
//
//     UT_MutableString text;
//     text.setFromSize(1536, 1);       // "1.5 KB"
//     text.setFromDuration(65000);     // "1m 05.000s"
#pragma once

#include <cstdint>

/// Writes the decimal digits of v and a NUL ("0" for zero) into out, which holds at least 21
/// bytes. Returns the number of characters written, without the NUL.
int32_t UTwriteDecimal(char* out, uint64_t v);

/// Writes '-' for a negative v and then the digits of its magnitude (so the most negative value
/// prints in full), and a NUL, into out, which holds at least 22 bytes. Returns the number of
/// characters written including the sign, without the NUL.
int32_t UTwriteDecimal(char* out, int64_t v);

// On Linux int64_t is long; long long is the same width under another name.
inline int32_t UTwriteDecimal(char* out, unsigned long long v)
{
    return UTwriteDecimal(out, uint64_t(v));
}
inline int32_t UTwriteDecimal(char* out, long long v)
{
    return UTwriteDecimal(out, int64_t(v));
}
