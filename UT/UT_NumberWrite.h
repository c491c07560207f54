// UT_NumberWrite: the library's number printers.
//
// `UTwriteInteger` writes an integer of any width and signedness in a base from 2 to 36;
// `UTwriteFloat` writes a half, single or double precision value in the general, fixed,
// exponent or hexadecimal style. They sit behind the "{}" formatter and every log line that
// shows a number.
//
// Both work in two modes with the same arguments:
//  - measuring: a null buffer, the room is ignored, the result is the length of the text;
//  - writing: at most room characters are written (the leading part of the text when the
//    room is short) and the result is the number written.
// No terminating NUL is written. Measuring and then writing into exactly that many bytes fills
// every byte. A given buffer with room 0 gives 0, and so does an invalid base or style.
//
//     char buf[32];
//     uint64_t n = UTwriteInteger(buf, sizeof(buf), int32_t(-42), 10, 5, 0);   // "-00042"
//     n = UTwriteFloat(buf, sizeof(buf), 1234567.891, 2, UT_FLOAT_FIXED, UT_WRITE_GROUP);
//                                                                    // "1,234,567.89"
//
// Decimal conversions are correctly rounded, ties to even, on the exact binary value; the
// decimal point is always '.'.
#pragma once

#include <Imath/half.h>

#include <cstdint>

/// Flag bits of `UTwriteInteger` and `UTwriteFloat`.
enum : unsigned
{
    /// Integers: "0b", "0" or "0x" before values in bases 2, 8 and 16.
    /// Floats: "0x" before a hexadecimal-style value.
    UT_WRITE_ALTERNATE = 1,
    /// Upper-case digits and prefix letter; "INF", "NAN" and 'E' for floats.
    UT_WRITE_UPPER = 2,
    /// '+' before values that are not negative (signed types and floats only).
    UT_WRITE_SIGN = 4,
    /// ',' between groups of 3 digits in base 10 (the integer digits of a fixed float);
    /// '_' between groups of 4 digits in bases 2, 8 and 16.
    UT_WRITE_GROUP = 8,
};

/// Styles of `UTwriteFloat`.
enum : int
{
    UT_FLOAT_GENERAL = 0,  ///< precision significant digits, no trailing zeros (like %g)
    UT_FLOAT_FIXED = 1,    ///< precision digits after the point (like %f)
    UT_FLOAT_EXPONENT = 2, ///< one digit, the point, precision digits, exponent (like %e)
    UT_FLOAT_HEX = 3,      ///< hexadecimal digits of the value's own format, 'p' exponent
};

/// Writes value in base (2..36) with at least minDigits digits (zero padded after the prefix;
/// with UT_WRITE_GROUP the padding zeros are grouped too). Returns the length (buffer null)
/// or the number of characters written.
uint64_t UTwriteInteger(char* buffer, uint64_t room, int8_t value, unsigned base, int minDigits,
                        unsigned flags);
uint64_t UTwriteInteger(char* buffer, uint64_t room, uint8_t value, unsigned base, int minDigits,
                        unsigned flags);
uint64_t UTwriteInteger(char* buffer, uint64_t room, int16_t value, unsigned base, int minDigits,
                        unsigned flags);
uint64_t UTwriteInteger(char* buffer, uint64_t room, uint16_t value, unsigned base, int minDigits,
                        unsigned flags);
uint64_t UTwriteInteger(char* buffer, uint64_t room, int32_t value, unsigned base, int minDigits,
                        unsigned flags);
uint64_t UTwriteInteger(char* buffer, uint64_t room, uint32_t value, unsigned base, int minDigits,
                        unsigned flags);
uint64_t UTwriteInteger(char* buffer, uint64_t room, int64_t value, unsigned base, int minDigits,
                        unsigned flags);
uint64_t UTwriteInteger(char* buffer, uint64_t room, uint64_t value, unsigned base, int minDigits,
                        unsigned flags);

// On Linux int64_t is long; long long is the same width under another name.
inline uint64_t UTwriteInteger(char* buffer, uint64_t room, long long value, unsigned base,
                               int minDigits, unsigned flags)
{
    return UTwriteInteger(buffer, room, int64_t(value), base, minDigits, flags);
}
inline uint64_t UTwriteInteger(char* buffer, uint64_t room, unsigned long long value, unsigned base,
                               int minDigits, unsigned flags)
{
    return UTwriteInteger(buffer, room, uint64_t(value), base, minDigits, flags);
}

/// Writes value in style (UT_FLOAT_GENERAL .. UT_FLOAT_HEX) with precision. A float is widened
/// exactly to double for the decimal styles, a half exactly to float and then to double; the
/// hexadecimal style works on the bits of the value's own format. Returns the length (buffer
/// null) or the number of characters written.
uint64_t UTwriteFloat(char* buffer, uint64_t room, double value, int precision, int style,
                      unsigned flags);
uint64_t UTwriteFloat(char* buffer, uint64_t room, float value, int precision, int style,
                      unsigned flags);
uint64_t UTwriteFloat(char* buffer, uint64_t room, Imath::half value, int precision, int style,
                      unsigned flags);
