/*
 * Checks UTwriteInteger and UTwriteFloat, which write a number into a caller's buffer of a given
 * room, or only measure it when the buffer is null. Each call is wrapped in a Writer that takes
 * just buffer and room, so the same helpers can measure it, write it in full and cut it short.
 * Tables of fixed cases go through expectText. Random values from seeded generators are compared
 * with std::to_chars, with snprintf, or with the writer's own measured length. The texts carry no
 * NUL, so lengths always come from the returned count.
 */
#include <UT/UT_NumberWrite.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using Writer = std::function<uint64_t(char*, uint64_t)>;
using ut_LongLong = long long;
using ut_ULongLong = unsigned long long;

/// Checks one writer against its expected text: the measured length, the full text in exactly
/// that room (every byte filled, nothing beyond touched), and the leading part for every
/// shorter room (0 gives 0).
void expectText(const Writer& write, const std::string& expected, const std::string& what)
{
    // A failed ASSERT leaves only this function, so the caller goes on with its next case; the
    // trace names the case that failed.
    SCOPED_TRACE(what);
    // A null buffer asks for the length of the full text, which a caller needs to size its buffer.
    ASSERT_EQ(write(nullptr, 0), expected.size());
    ASSERT_EQ(write(nullptr, 12345), expected.size()) << "the room is ignored when measuring";
    // The last round, with room equal to the length, is the complete write; the earlier ones are
    // cut short.
    for (uint64_t room = 0; room <= expected.size(); ++room)
    {
        // One byte longer than the text, so that even the complete write has a byte behind it to
        // watch. The filler 0x7f occurs in no number text.
        std::string buffer(expected.size() + 1, '\x7f');
        uint64_t n = write(buffer.data(), room);
        // A short write returns the bytes written, not the length that would have been needed. A
        // caller can thus notice a cut only by measuring first.
        ASSERT_EQ(n, room) << "room " << room;
        EXPECT_EQ(buffer.substr(0, room), expected.substr(0, room)) << "room " << room;
        EXPECT_EQ(buffer.find_first_not_of('\x7f', room), std::string::npos) << "room " << room;
    }
}

// Measures with a null buffer, allocates exactly that much and writes. The second count sets the
// final size, so a write that came out shorter than measured would show in the text.
std::string written(const Writer& write)
{
    std::string s(write(nullptr, 0), '\0');
    s.resize(write(s.data(), s.size()));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Integers

#define UT_INT(type, value, base, minDigits, flags, expected)                                      \
    {                                                                                              \
#type " " #value " base " #base " min " #minDigits " flags " #flags,                       \
            [](char* b, uint64_t r)                                                                \
        { return UTwriteInteger(b, r, type(value), base, minDigits, flags); }, expected            \
    }

// The macro above makes one row from its arguments. It casts with type(value), which needs a type
// name of a single word, hence the aliases for long long and unsigned long long. Those are
// distinct types from long even at the same width, so they get rows of their own.
struct IntegerCase
{
    const char* what;
    Writer write;
    const char* expected;
};

TEST(UT_NumberWrite, IntegerCases)
{
    // The flags add up: 1 writes the base prefix, 2 upper case, 4 a '+' on signed types, 8 digit
    // groups. minDigits counts digits only, not sign, prefix or separators: -42 with 5 gives
    // "-00042", and 12345 with 10 and grouping gives "0,000,012,345". The octal prefix is a plain
    // extra 0, so zero itself becomes "00".
    const IntegerCase cases[] = {
        UT_INT(int32_t, 0, 10, 0, 0, "0"),
        UT_INT(uint64_t, 0, 2, 0, 0, "0"),
        UT_INT(uint64_t, 0, 7, 0, 0, "0"),
        UT_INT(uint64_t, 0, 36, 0, 0, "0"),
        UT_INT(int8_t, -128, 10, 0, 0, "-128"),
        UT_INT(int64_t, std::numeric_limits<int64_t>::min(), 10, 0, 0, "-9223372036854775808"),
        UT_INT(int64_t, std::numeric_limits<int64_t>::min(), 16, 0, 1, "-0x8000000000000000"),
        UT_INT(uint64_t, ~0ull, 10, 0, 0, "18446744073709551615"),
        UT_INT(uint64_t, ~0ull, 3, 0, 0, "11112220022122120101211020120210210211220"),
        UT_INT(uint64_t, ~0ull, 36, 0, 2, "3W5E11264SGSF"),
        UT_INT(int16_t, -32768, 10, 0, 0, "-32768"),
        UT_INT(uint16_t, 65535, 16, 0, 0, "ffff"),
        UT_INT(uint8_t, 255, 2, 0, 0, "11111111"),
        UT_INT(uint8_t, 255, 2, 0, 1 | 8, "0b1111_1111"),
        UT_INT(uint8_t, 5, 2, 0, 1 | 2, "0B101"),
        UT_INT(int32_t, -42, 10, 5, 0, "-00042"),
        UT_INT(int32_t, 7, 10, 3, 4, "+007"),
        UT_INT(int32_t, -255, 16, 4, 1, "-0x00ff"),
        UT_INT(uint64_t, 255, 16, 0, 1 | 2, "0XFF"),
        UT_INT(uint64_t, 0x7fff12345678ull, 16, 16, 1, "0x00007fff12345678"),
        UT_INT(int32_t, 1234567, 10, 0, 8, "1,234,567"),
        UT_INT(int32_t, -1234, 10, 0, 8, "-1,234"),
        UT_INT(int32_t, 123, 10, 0, 8, "123"),
        UT_INT(uint32_t, 0xABCDEF, 16, 0, 8, "ab_cdef"),
        UT_INT(uint32_t, 01234567, 8, 0, 1 | 8, "0123_4567"),
        UT_INT(uint32_t, 0, 8, 0, 1, "00"),
        UT_INT(uint32_t, 0, 16, 0, 1, "0x0"),
        UT_INT(uint32_t, 12345, 10, 10, 8, "0,000,012,345"),
        UT_INT(uint32_t, 0xF, 2, 6, 8, "00_1111"),
        UT_INT(uint32_t, 12345, 10, 0, 1, "12345"),    // no prefix in base 10
        UT_INT(uint32_t, 12345, 7, 0, 1 | 8, "50664"), // neither prefix nor grouping
        UT_INT(uint32_t, 35, 36, 0, 2, "Z"),
        UT_INT(uint32_t, 36, 36, 0, 0, "10"),
        UT_INT(uint32_t, 5, 10, 0, 4, "5"), // unsigned overloads never write '+'
        UT_INT(uint64_t, 5, 10, 0, 4, "5"),
        UT_INT(int8_t, 0, 10, 0, 4, "+0"),
        UT_INT(int32_t, 12345, 10, 0, 0, "12345"),
        UT_INT(int32_t, -5, 10, 0, 0, "-5"),
        UT_INT(uint32_t, 255, 16, 0, 1, "0xff"),
        UT_INT(uint64_t, 1ull << 63, 2, 0, 0,
               "1000000000000000000000000000000000000000000000000000000000000000"),
        UT_INT(ut_LongLong, -7, 10, 0, 0, "-7"),
        UT_INT(ut_ULongLong, 7, 10, 0, 0, "7"),
    };
    for (const IntegerCase& c : cases)
        expectText(c.write, c.expected, c.what);
}

TEST(UT_NumberWrite, IntegerBadBaseAndRoom)
{
    char buffer[8] = "xxxxxxx";
    // Valid bases run from 2 to 36; these lie on both sides of that range. The result is 0 both
    // for writing and for measuring.
    for (unsigned base : {0u, 1u, 37u, 100u})
    {
        EXPECT_EQ(UTwriteInteger(buffer, sizeof(buffer), int32_t(-5), base, 0, 4), 0u);
        EXPECT_EQ(UTwriteInteger(nullptr, 0, uint64_t(5), base, 0, 0), 0u);
    }
    EXPECT_EQ(UTwriteInteger(buffer, 0, int32_t(-5), 10, 0, 0), 0u);
    // Neither a bad base nor a room of 0 may touch a single byte, not even to write a sign or a
    // NUL.
    EXPECT_STREQ(buffer, "xxxxxxx");
}

/// Reference text: the digits from std::to_chars, then the rules for padding, grouping,
/// prefix and sign.
std::string referenceInteger(bool negative, uint64_t magnitude, bool isSigned, unsigned base,
                             int minDigits, unsigned flags)
{
    // The longest case is 64 binary digits. std::to_chars adds no NUL, so the text ends at r.ptr.
    char digits[80];
    auto r = std::to_chars(digits, digits + sizeof(digits), magnitude, int(base));
    std::string body(digits, r.ptr);
    if (flags & 2)
        for (char& c : body)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    // Padding has to come before grouping, because the added zeros are grouped too: 15 in base 2
    // with 6 digits is "001111" and then "00_1111".
    if (int(body.size()) < minDigits)
        body.insert(0, size_t(minDigits) - body.size(), '0');
    bool powerBase = base == 2 || base == 8 || base == 16;
    // Base 10 groups by three with commas and bases 2, 8 and 16 by four with underscores; in other
    // bases the flag has no effect.
    size_t group = (flags & 8) ? (base == 10 ? 3 : (powerBase ? 4 : 0)) : 0;
    if (group)
        for (size_t i = body.size(); i > group; i -= group)
            body.insert(i - group, 1, base == 10 ? ',' : '_');
    std::string prefix;
    // The prefix is added after grouping, so its characters are not counted into a group: octal
    // 1234567 gives "0123_4567".
    if ((flags & 1) && powerBase)
        prefix = base == 8
                     ? "0"
                     : (base == 2 ? ((flags & 2) ? "0B" : "0b") : ((flags & 2) ? "0X" : "0x"));
    // A '+' needs a signed type as well as the flag, and zero gets one too.
    std::string sign = negative ? "-" : ((isSigned && (flags & 4)) ? "+" : "");
    return sign + prefix + body;
}

template <typename T> void checkRandomInteger(std::mt19937_64& rng)
{
    using U = std::make_unsigned_t<T>;
    // The random shift spreads the values over all bit lengths; without it nearly all 64-bit
    // values would have 18 to 20 decimal digits. The cast then keeps the low bits that fit T.
    T value = T(U(rng() >> (rng() % 64)));
    // Gives 2 to 36, the full range of valid bases.
    unsigned base = 2 + unsigned(rng() % 35);
    int minDigits = rng() % 4 == 0 ? int(rng() % 70) : 0;
    unsigned flags = unsigned(rng() % 16);
    bool negative = std::is_signed_v<T> && value < 0;
    // Negates in unsigned arithmetic, where the smallest value has a magnitude too: for int8_t
    // -128 it gives 128. The outer cast to U is needed because narrow types are promoted to int
    // before the subtraction.
    uint64_t magnitude = negative ? uint64_t(U(U(0) - U(value))) : uint64_t(U(value));
    std::string expected =
        referenceInteger(negative, magnitude, std::is_signed_v<T>, base, minDigits, flags);
    Writer write = [&](char* b, uint64_t r)
    { return UTwriteInteger(b, r, value, base, minDigits, flags); };
    ASSERT_EQ(write(nullptr, 0), expected.size());
    std::string out(expected.size(), '\0');
    ASSERT_EQ(write(out.data(), out.size()), expected.size());
    ASSERT_EQ(out, expected) << "base " << base << " min " << minDigits << " flags " << flags;
    // One random short room is enough here, as the loop in the caller repeats this check many
    // times for each type.
    uint64_t room = rng() % (expected.size() + 1);
    std::string part(expected.size(), '\x7f');
    ASSERT_EQ(write(part.data(), room), room);
    ASSERT_EQ(part.substr(0, room), expected.substr(0, room));
}

TEST(UT_NumberWrite, IntegerRandomAgainstReference)
{
    // The fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937_64 rng(150);
    for (int i = 0; i < 40000; ++i)
    {
        checkRandomInteger<int8_t>(rng);
        checkRandomInteger<uint8_t>(rng);
        checkRandomInteger<int16_t>(rng);
        checkRandomInteger<uint16_t>(rng);
        checkRandomInteger<int32_t>(rng);
        checkRandomInteger<uint32_t>(rng);
        checkRandomInteger<int64_t>(rng);
        checkRandomInteger<uint64_t>(rng);
    }
}

TEST(UT_NumberWrite, DecimalDigitCountsAtPowersOfTen)
{
    // The digit count comes from bit lengths and a table: check every boundary.
    uint64_t p = 1;
    // p runs through 10^0 to 10^19, the last power of ten that fits in 64 bits. The neighbours p -
    // 1 and p + 1 sit on both sides of each change in length, such as 99, 100 and 101.
    for (int k = 0; k < 20; ++k, p *= 10)
    {
        for (uint64_t v : {p - 1, p, p + 1})
        {
            char expected[24];
            auto r = std::to_chars(expected, expected + sizeof(expected), v);
            char out[24];
            uint64_t n = UTwriteInteger(out, sizeof(out), v, 10, 0, 0);
            ASSERT_EQ(std::string(out, n), std::string(expected, r.ptr));
        }
        // Leaves before the loop step multiplies 10^19 by ten, which would wrap around.
        if (k == 19)
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Floating point

template <typename T> Writer floatWriter(T value, int precision, int style, unsigned flags)
{
    // Captures by copy, since the writer is used after this function has returned. The value keeps
    // its type T, so the call picks the overload for double, float or half.
    return [=](char* b, uint64_t r) { return UTwriteFloat(b, r, value, precision, style, flags); };
}

// The tag makes the constructor take the number as a bit pattern; without it 0x0001 could not
// stand for the smallest subnormal half.
Imath::half halfBits(uint16_t bits)
{
    return Imath::half(Imath::half::FromBits, bits);
}

// Copies the bytes rather than converting the number, so each 64-bit pattern, with NaNs and
// subnormals, can be produced.
double bitsToDouble(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

struct FloatCase
{
    Writer write;
    std::string expected;
    const char* what;
};

#define UT_FLOAT(value, precision, style, flags, expected)                                         \
    FloatCase                                                                                      \
    {                                                                                              \
        floatWriter(value, precision, style, flags), expected,                                     \
            #value " precision " #precision " style " #style " flags " #flags                      \
    }

TEST(UT_NumberWrite, FloatCases)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double minSub = std::numeric_limits<double>::denorm_min();
    // The half nearest to 0.1 is 0.0999755859375, so four significant digits give "0.09998" and
    // not "0.1". The table tries it both widened to double and as a half.
    const double halfNearTenth = double(float(Imath::half(0.1f)));
    // Precision means significant digits in the general style, where 0 acts as 1, and digits after
    // the point in the others. Rounding uses the exact binary value and sends ties to even: 0.125
    // with 2 digits gives "0.12", 0.375 gives "0.38". In the hexadecimal style a carry out of the
    // fraction leaves the exponent alone: 1.f8 with one digit becomes "2.0p+0", not "1.0p+1".
    // Subnormals are normalised there, so three times the smallest double is 1.8 at p-1073.
    const FloatCase cases[] = {
        // General style.
        UT_FLOAT(0.0, 8, 0, 0, "0"),
        UT_FLOAT(-0.0, 8, 0, 0, "-0"),
        UT_FLOAT(100000.0, 8, 0, 0, "100000"),
        UT_FLOAT(0.00001, 8, 0, 0, "1e-05"),
        UT_FLOAT(123456789.0, 8, 0, 0, "1.2345679e+08"),
        UT_FLOAT(0.0001, 8, 0, 0, "0.0001"),
        UT_FLOAT(1234567.0, 10, 0, 8, "1,234,567"),
        UT_FLOAT(1e-10, 8, 0, 2, "1E-10"),
        UT_FLOAT(0.125, 2, 0, 0, "0.12"), // ties to even on the exact value
        UT_FLOAT(0.375, 2, 0, 0, "0.38"),
        UT_FLOAT(125.0, 2, 0, 0, "1.2e+02"),
        UT_FLOAT(2.5, 0, 0, 0, "2"),
        UT_FLOAT(9.9999, 2, 0, 0, "10"),
        UT_FLOAT(0.1, 30, 0, 0, "0.100000000000000005551115123126"),
        UT_FLOAT(minSub, 17, 0, 0, "4.9406564584124654e-324"),
        UT_FLOAT(halfNearTenth, 4, 0, 0, "0.09998"),
        UT_FLOAT(Imath::half(0.1f), 4, 0, 0, "0.09998"),
        UT_FLOAT(0.1f, 6, 0, 0, "0.1"),
        UT_FLOAT(0.1f, 9, 0, 0, "0.100000001"),
        // Fixed style.
        UT_FLOAT(0.5, 0, 1, 0, "0"),
        UT_FLOAT(2.5, 0, 1, 0, "2"),
        UT_FLOAT(1.5, 0, 1, 0, "2"),
        UT_FLOAT(999.5, 0, 1, 0, "1000"),
        UT_FLOAT(-0.3, 0, 1, 0, "-0"),
        UT_FLOAT(1234567.891, 2, 1, 8, "1,234,567.89"),
        UT_FLOAT(-1234.5, 1, 1, 8, "-1,234.5"),
        UT_FLOAT(123.0, 0, 1, 8, "123"),
        UT_FLOAT(0.001, 2, 1, 0, "0.00"),
        UT_FLOAT(0.0, 3, 1, 0, "0.000"),
        UT_FLOAT(9.96, 1, 1, 0, "10.0"),
        UT_FLOAT(3.0, 0, 1, 4, "+3"),
        UT_FLOAT(1e22, 0, 1, 0, "10000000000000000000000"),
        UT_FLOAT(1e22, 0, 1, 8, "10,000,000,000,000,000,000,000"),
        UT_FLOAT(0.1, 20, 1, 0, "0.10000000000000000555"),
        // Exponent style.
        UT_FLOAT(0.0, 0, 2, 0, "0e+00"),
        UT_FLOAT(0.0, 3, 2, 0, "0.000e+00"),
        UT_FLOAT(1.5e300, 3, 2, 0, "1.500e+300"),
        UT_FLOAT(1500.0, 8, 2, 0, "1.50000000e+03"),
        UT_FLOAT(12345.0, 0, 2, 0, "1e+04"),
        UT_FLOAT(-2.5e-7, 1, 2, 2, "-2.5E-07"),
        UT_FLOAT(9.96e99, 1, 2, 0, "1.0e+100"),
        // Infinity and NaN.
        UT_FLOAT(inf, 8, 0, 0, "inf"),
        UT_FLOAT(-inf, 8, 1, 0, "-inf"),
        UT_FLOAT(inf, 8, 2, 4, "+inf"),
        UT_FLOAT(inf, 8, 0, 2, "INF"),
        UT_FLOAT(nan, 8, 0, 0, "nan"),
        UT_FLOAT(nan, 8, 1, 2, "NAN"),
        UT_FLOAT(-nan, 8, 2, 0, "-nan"),
        UT_FLOAT(-inf, 4, 3, 0, "-inf"),
        UT_FLOAT(-nan, 4, 3, 0, "nan"), // never a sign in the hexadecimal style
        UT_FLOAT(-nan, 4, 3, 4, "nan"),
        // Hexadecimal style.
        UT_FLOAT(1.0 + 1.0 / 256, 8, 3, 0, "1.01000000p+0"),
        UT_FLOAT(minSub, 0, 3, 0, "1p-1074"),
        UT_FLOAT(bitsToDouble(0x3FFF800000000000ull), 1, 3, 0, "2.0p+0"), // 1.f8 carries
        UT_FLOAT(1.5, 8, 3, 0, "1.80000000p+0"),
        UT_FLOAT(1.5, 8, 3, 1, "0x1.80000000p+0"),
        UT_FLOAT(1.5, 0, 3, 0, "2p+0"),
        UT_FLOAT(1.25, 0, 3, 0, "1p+0"),
        UT_FLOAT(0.0, 0, 3, 0, "0p+0"),
        UT_FLOAT(-0.0, 2, 3, 4, "-0.00p+0"),
        UT_FLOAT(0.0, 2, 3, 4, "+0.00p+0"),
        UT_FLOAT(bitsToDouble(0x3FFABC0000000000ull), 3, 3, 2, "1.ABCp+0"),
        UT_FLOAT(bitsToDouble(0x3FFABC0000000000ull), 3, 3, 1 | 2, "0x1.ABCp+0"),
        UT_FLOAT(1.0, 20, 3, 0, "1.00000000000000000000p+0"),
        UT_FLOAT(std::numeric_limits<double>::max(), 13, 3, 0, "1.fffffffffffffp+1023"),
        UT_FLOAT(std::numeric_limits<double>::max(), 12, 3, 0, "2.000000000000p+1023"),
        UT_FLOAT(3 * minSub, 4, 3, 0, "1.8000p-1073"),
        UT_FLOAT(1.5f, 2, 3, 0, "1.80p+0"),
        UT_FLOAT(std::numeric_limits<float>::denorm_min(), 0, 3, 0, "1p-149"),
        UT_FLOAT(-std::numeric_limits<float>::infinity(), 0, 3, 0, "-inf"),
        UT_FLOAT(halfBits(0x0001), 0, 3, 0, "1p-24"),
        UT_FLOAT(halfBits(0x0003), 2, 3, 0, "1.80p-23"),
        UT_FLOAT(Imath::half(1.0f), 3, 3, 0, "1.000p+0"),
        UT_FLOAT(halfBits(0x7BFF), 3, 3, 0, "1.ffcp+15"),
        UT_FLOAT(halfBits(0x7BFF), 2, 3, 0, "2.00p+15"),
        UT_FLOAT(halfBits(0x7E00), 0, 3, 0, "nan"),
        UT_FLOAT(halfBits(0xFC00), 0, 0, 0, "-inf"),
    };
    for (const FloatCase& c : cases)
        expectText(c.write, c.expected, c.what);
}

TEST(UT_NumberWrite, FloatBadStyleAndRoom)
{
    char buffer[8] = "xxxxxxx";
    // Styles run from 0 to 3. One just outside at either end gives 0, whether the call writes or
    // measures.
    EXPECT_EQ(UTwriteFloat(buffer, sizeof(buffer), 1.0, 2, 4, 0), 0u);
    EXPECT_EQ(UTwriteFloat(nullptr, 0, 1.0, 2, -1, 0), 0u);
    EXPECT_EQ(UTwriteFloat(buffer, 0, 1.0, 2, 0, 0), 0u);
    EXPECT_EQ(UTwriteFloat(buffer, 0, 1.0f, 2, 3, 0), 0u);
    // Bad styles and a room of 0 leave the buffer untouched.
    EXPECT_STREQ(buffer, "xxxxxxx");
}

TEST(UT_NumberWrite, FloatHugePrecisionMeasuresWithoutWriting)
{
    // A precision of a billion digits is measured, and a short room gets the leading part.
    EXPECT_EQ(UTwriteFloat(nullptr, 0, 1.5, 1000000000, 1, 0), 1000000002u);
    // The fixed length above is "1." and a billion digits. The exponent style adds the four
    // characters of "e+00", and the hexadecimal style the three of "p+0".
    EXPECT_EQ(UTwriteFloat(nullptr, 0, 1.5, 1000000000, 2, 0), 1000000006u);
    EXPECT_EQ(UTwriteFloat(nullptr, 0, 1.5, 1000000000, 3, 0), 1000000005u);
    // The general style drops trailing zeros, so its text is just "1.5" whatever the precision.
    EXPECT_EQ(UTwriteFloat(nullptr, 0, 1.5, 1000000000, 0, 0), 3u);
    char buffer[8];
    // Eight bytes are enough for this call, so the writer must produce the digits straight into
    // the room it has and stop there.
    EXPECT_EQ(UTwriteFloat(buffer, sizeof(buffer), 1.5, 1000000000, 1, 0), 8u);
    EXPECT_EQ(std::string(buffer, 8), "1.500000");
}

// Mixes five kinds of value, because random bit patterns alone would hardly ever give short
// decimals, exact ties or subnormals.
double randomDouble(std::mt19937_64& rng)
{
    switch (rng() % 5)
    {
    case 0:
        return bitsToDouble(rng()); // any pattern, NaNs included
    case 1:
        // Multiples of 1/8 from -125000 to 125000. Those ending in .125 or .375 lie exactly
        // halfway at two decimals, which tests ties to even.
        return double(int64_t(rng() % 2000001) - 1000000) / 8; // short, with ties
    case 2:
        // A 53-bit integer fills the whole significand, and the scale by 2^-100 to 2^99 keeps the
        // value in a middle range.
        return std::ldexp(double(rng() >> 11), int(rng() % 200) - 100);
    case 3:
        // Up to five decimal digits scaled by 10^-20 to 10^19, so many lie close to a short
        // decimal text.
        return double(int64_t(rng() % 100000)) * std::pow(10.0, int(rng() % 40) - 20);
    default:
        // Patterns below this bound have a zero exponent field, which means a subnormal or zero.
        return bitsToDouble(rng() % 0x0010000000000000ull); // subnormal
    }
}

// Needs no reference text: the measured length, the full write and a cut write only have to agree
// with each other, so all four styles and all flags can be mixed freely.
TEST(UT_NumberWrite, FloatMeasureEqualsWrite)
{
    std::mt19937_64 rng(1501);
    for (int i = 0; i < 60000; ++i)
    {
        int style = int(rng() % 4);
        // One value in sixteen gets a precision of up to 1199, far more digits than a double needs
        // to be exact in most cases.
        int precision = rng() % 16 == 0 ? int(rng() % 1200) : int(rng() % 30);
        unsigned flags = unsigned(rng() % 16);
        Writer write;
        switch (rng() % 3)
        {
        case 0:
            write = floatWriter(randomDouble(rng), precision, style, flags);
            break;
        case 1:
            write = floatWriter(float(randomDouble(rng)), precision, style, flags);
            break;
        default:
            write = floatWriter(halfBits(uint16_t(rng())), precision, style, flags);
            break;
        }
        uint64_t n = write(nullptr, 0);
        // The extra byte keeps its filler, which shows where the writing stopped.
        std::string out(n + 1, '\x7f');
        ASSERT_EQ(write(out.data(), n), n);
        // The first filler byte must be at index n. An earlier one would be a gap in the text, and
        // none at all would mean a write past the end.
        ASSERT_EQ(out.find('\x7f'), n) << "every byte filled, none beyond";
        uint64_t room = rng() % (n + 1);
        std::string part(n, '\x7f');
        ASSERT_EQ(write(part.data(), room), room);
        ASSERT_EQ(part.substr(0, room), out.substr(0, room));
    }
}

// snprintf first measures with a null buffer. It also writes a NUL, so the string is one longer
// for the second call and is cut back afterwards. The precision goes to the '*' in the format and
// must be an int.
std::string printfText(const char* format, int precision, double value)
{
    int n = std::snprintf(nullptr, 0, format, precision, value);
    std::string s(size_t(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), format, precision, value);
    s.resize(size_t(n));
    return s;
}

TEST(UT_NumberWrite, FloatAgreesWithPrintf)
{
    // Styles 0 to 2 print what %g, %f and %e print (the general style never keeps trailing
    // zeros, as %g without '#'); flag 2 matches %G and %E, flag 4 the '+' flag.
    struct Format
    {
        int style;
        unsigned flags;
        const char* format;
    };
    // Each row pairs a style and its flags with the printf format that must give the same text; 6
    // is upper case and '+' together.
    const Format formats[] = {
        {0, 0, "%.*g"}, {1, 0, "%.*f"},  {2, 0, "%.*e"},  {0, 2, "%.*G"},
        {2, 2, "%.*E"}, {0, 4, "%+.*g"}, {1, 4, "%+.*f"}, {2, 6, "%+.*E"},
    };
    std::mt19937_64 rng(1502);
    for (int i = 0; i < 30000; ++i)
    {
        double v = randomDouble(rng);
        // Widened floats have many zero bits at the end of the significand and so take shorter
        // exact decimals than most doubles.
        if (rng() % 4 == 0)
            v = double(float(v));
        for (const Format& f : formats)
        {
            int precision = int(rng() % 25);
            // Fixed texts of large values already have up to 309 digits before the point, so three
            // in four of them get at most 3 decimals, to keep the loop quick.
            if (f.style == 1 && std::fabs(v) > 1e25 && rng() % 4)
                precision = int(rng() % 4);
            // Comes last so that it overrides the choice above: one in 64 asks for 300 to 799
            // digits, whatever the style or the value.
            if (rng() % 64 == 0)
                precision = 300 + int(rng() % 500);
            std::string expected = printfText(f.format, precision, v);
            ASSERT_EQ(written(floatWriter(v, precision, f.style, f.flags)), expected)
                << f.format << " precision " << precision << " of " << std::hexfloat << v;
        }
    }
}

TEST(UT_NumberWrite, FloatGeneralInARoomyBufferAgreesWithPrintf)
{
    // A buffer with room to spare takes the short road of the general style (up to 18
    // digits); its text is the one %g prints and the one measured, with no byte past it.
    struct Format
    {
        unsigned flags;
        const char* format;
    };
    const Format formats[] = {{0, "%.*g"}, {2, "%.*G"}, {4, "%+.*g"}, {6, "%+.*G"}};
    std::mt19937_64 rng(1503);
    for (int i = 0; i < 40000; ++i)
    {
        double v = randomDouble(rng);
        if (rng() % 4 == 0)
            v = double(float(v));
        const Format& f = formats[rng() % 4];
        // 0 to 19, so that precisions on both sides of the 18 digit limit are tried.
        const int precision = int(rng() % 20);
        char buffer[64];
        std::memset(buffer, '\x7f', sizeof buffer);
        // The room given is one less than the buffer, so buffer[n] is a valid byte to look at
        // below even if the text fills the room.
        const uint64_t n = UTwriteFloat(buffer, sizeof buffer - 1, v, precision, UT_FLOAT_GENERAL, f.flags);
        ASSERT_EQ(std::string(buffer, n), printfText(f.format, precision, v))
            << f.format << " precision " << precision << " of " << std::hexfloat << v;
        // Measuring has no buffer with room to spare, so this compares the two ways of reaching
        // the same length.
        ASSERT_EQ(n, UTwriteFloat(nullptr, 0, v, precision, UT_FLOAT_GENERAL, f.flags));
        ASSERT_EQ(buffer[n], '\x7f');
    }
}

TEST(UT_NumberWrite, FloatHexAgreesWithPrintfWithoutRounding)
{
    // With every fraction digit shown there is no rounding, and normal values print as %a.
    std::mt19937_64 rng(1503);
    for (int i = 0; i < 20000; ++i)
    {
        // The shift leaves 52 random bits, and dividing by 2^52 turns them into a fraction below
        // 1, so the significand is exact and lies in [1, 2). Exponents from -1020 to 1019 keep
        // every value normal.
        double v =
            std::ldexp(1.0 + double(rng() >> 12) / 4503599627370496.0, int(rng() % 2040) - 1020);
        if (rng() & 1)
            v = -v;
        // The 52 fraction bits are 13 hexadecimal digits, so 13 or more show them all and the rest
        // are zeros. Flag 1 below adds the "0x" that %a prints.
        int precision = 13 + int(rng() % 5);
        ASSERT_EQ(written(floatWriter(v, precision, 3, 1)), printfText("%.*a", precision, v));
    }
}

TEST(UT_NumberWrite, FloatAndHalfWidenExactly)
{
    // A float prints as the double it widens to; a half as its float.
    std::mt19937_64 rng(1504);
    for (int i = 0; i < 20000; ++i)
    {
        // Random bit patterns cover infinities, NaNs and subnormals as well as ordinary floats.
        uint32_t bits = uint32_t(rng());
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        int precision = int(rng() % 40);
        int style = int(rng() % 3);
        ASSERT_EQ(written(floatWriter(f, precision, style, 0)),
                  written(floatWriter(double(f), precision, style, 0)));
    }
    // Goes through all 65536 patterns of a half. The counter is wider than 16 bits because a
    // uint16_t would wrap to 0 and never reach the end.
    for (uint32_t bits = 0; bits < 0x10000; ++bits)
    {
        Imath::half h = halfBits(uint16_t(bits));
        ASSERT_EQ(written(floatWriter(h, 12, 0, 0)), written(floatWriter(float(h), 12, 0, 0)));
    }
}

} // namespace
