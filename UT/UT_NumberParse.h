// UT_NumberParse: the library's number parsers.
//
// `UTparseInteger` reads an integer of any width and signedness in a given base (or the base
// its prefix names); `UTparseFloat` reads a double, float or half from decimal or hexadecimal
// floating-point text, or from a form of infinity or NaN. Options, environment values, command
// lines, JSON and the formatter's widths all read their numbers through them.
//
// The end position goes in and out:
//  - in: a null *end means the text ends at its NUL; otherwise *end is the end bound and no
//    character at or beyond it is read. A null end (the pointer itself) reads to the NUL and
//    reports nothing.
//  - out: for statuses UT_PARSE_OK and UT_PARSE_OUT_OF_RANGE, just after the number; for
//    UT_PARSE_NO_NUMBER as each function says; UT_PARSE_BAD_ARGUMENTS leaves it unchanged.
//
//     int32_t port;
//     const char *end = nullptr;
//     if (UTparseInteger(text, &end, &port, 10, 0) == UT_PARSE_OK && *end == '\0') ...
//
// Values out of range are clamped, never wrapped. Decimal text is converted correctly
// rounded, ties to even, directly into the target format.
#pragma once

#include <Imath/half.h>

#include <cstdint>

/// Status of `UTparseInteger` and `UTparseFloat`.
enum : int
{
    UT_PARSE_OK = 0,            ///< a number was read (also infinity, NaN and underflow)
    UT_PARSE_NO_NUMBER = 1,     ///< nothing at the start of the text reads as a number
    UT_PARSE_BAD_ARGUMENTS = 2, ///< null text, an end bound before the text, or a bad base
    UT_PARSE_OUT_OF_RANGE = 3,  ///< an integer was clamped; a float overflowed to infinity
};

/// Flag bit of both parsers: '_' may separate digits.
enum : unsigned
{
    UT_PARSE_SEPARATORS = 1,
};

/// Reads an integer in base (0 = from the prefix "0x", "0b" or "0", else 10; or 2..36).
/// Leading blanks and one sign are skipped; unsigned types take '-' as two's complement
/// negation. *result is set to 0 before anything else. Out of range: the type's limit on the
/// number's side (all bits set for unsigned types) and UT_PARSE_OUT_OF_RANGE; the digits are
/// still consumed. No digit: UT_PARSE_NO_NUMBER with *end where the digits should begin (at
/// the text's start when nothing but blanks and a sign is there).
int UTparseInteger(const char* text, const char** end, int8_t* result, int base, unsigned flags);
int UTparseInteger(const char* text, const char** end, uint8_t* result, int base, unsigned flags);
int UTparseInteger(const char* text, const char** end, int16_t* result, int base, unsigned flags);
int UTparseInteger(const char* text, const char** end, uint16_t* result, int base, unsigned flags);
int UTparseInteger(const char* text, const char** end, int32_t* result, int base, unsigned flags);
int UTparseInteger(const char* text, const char** end, uint32_t* result, int base, unsigned flags);
int UTparseInteger(const char* text, const char** end, int64_t* result, int base, unsigned flags);
int UTparseInteger(const char* text, const char** end, uint64_t* result, int base, unsigned flags);

// On Linux int64_t is long; long long is the same width under another name.
inline int UTparseInteger(const char* text, const char** end, long long* result, int base,
                          unsigned flags)
{
    if (!result)
        return UTparseInteger(text, end, static_cast<int64_t*>(nullptr), base, flags);
    int64_t value;
    int status = UTparseInteger(text, end, &value, base, flags);
    *result = value;
    return status;
}
inline int UTparseInteger(const char* text, const char** end, unsigned long long* result, int base,
                          unsigned flags)
{
    if (!result)
        return UTparseInteger(text, end, static_cast<uint64_t*>(nullptr), base, flags);
    uint64_t value;
    int status = UTparseInteger(text, end, &value, base, flags);
    *result = value;
    return status;
}

/// Reads a floating-point number: decimal with optional point and exponent, hexadecimal
/// ("0x1.8p1"), "inf", "infinity", "nan", "nan(hex payload)", and "1.#INF" / "1.#IND" forms,
/// each after optional blanks and a sign. Overflow gives infinity and UT_PARSE_OUT_OF_RANGE;
/// underflow gives a subnormal or zero with UT_PARSE_OK. No number: a zero, UT_PARSE_NO_NUMBER
/// and *end at the start of the text. UT_PARSE_BAD_ARGUMENTS leaves *result untouched.
int UTparseFloat(const char* text, const char** end, double* result, unsigned flags);
int UTparseFloat(const char* text, const char** end, float* result, unsigned flags);
int UTparseFloat(const char* text, const char** end, Imath::half* result, unsigned flags);

// Eight digits at a time, for the parsers here and the JSON lexer: chunks are 8 bytes of text
// loaded little-endian, the first character in the low byte.

/// A mask with the high nibble set in each byte of chunk that is not a decimal digit, exact up
/// to and including the first such byte (first character in the low byte). Bytes 0x30..0x3f
/// have high nibble 3, and of them only the digits keep it after adding 6; a carry out of a
/// byte can only come from a byte that is no digit, and only disturbs the bytes after it.
inline uint64_t UTdecimalNonDigitMask(uint64_t chunk)
{
    constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
    constexpr uint64_t threes = 0x3030303030303030ull;
    return ((chunk & high) ^ threes) | (((chunk + 0x0606060606060606ull) & high) ^ threes);
}

/// The value of 8 decimal digits (first character in the low byte).
inline uint64_t UTeightDigitsValue(uint64_t chunk)
{
    uint64_t v = chunk - 0x3030303030303030ull;
    // Neighbouring digits into pairs (even bytes), pairs into fours (even 16-bit lanes).
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return (v & 0xFFFFFFFFull) * 10000 + (v >> 32);
}
