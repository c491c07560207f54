/*
 * Checks UTparseInteger and UTparseFloat for the value they store, the status they return and the
 * place where they stop. The end pointer works both ways: on entry it is the bound, or null to
 * read up to the NUL, and on return it is the stop position, so it has to be set again before
 * another call. Status 0 means a number was read, 1 that there was none, 2 that the arguments were
 * bad and 3 that the value was out of range. Tables fix the exact edge cases; after them come
 * random texts from fixed seeds, compared with the matching writers, with strtod and strtof, and
 * between bounded and NUL-terminated copies. Floating-point results are compared as bit patterns.
 */
#include <UT/UT_NumberParse.h>
#include <UT/UT_NumberWrite.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace
{

// Negative, because 0 is a real bound that stands for an empty range.
constexpr int NUL = -1; // the text ends at its NUL, no bound

// ---------------------------------------------------------------------------------------------
// Integers

struct IntegerCase
{
    const char* text;
    int bound; // characters in the range, or NUL
    int base;
    // Bit 0 lets the parser skip '_' between digits; it is the one flag these tables use.
    unsigned flags;
    int64_t expected; // as the value reads back in int64 (all bits set: -1 for unsigned types)
    int status;
    int end; // offset of the end position
};

// T is given by the caller, while N is deduced from the array, so a table can grow without a count
// to keep in step.
template <typename T, size_t N>
void checkIntegerCases(const IntegerCase (&cases)[N], const char* typeName)
{
    for (const IntegerCase& c : cases)
    {
        SCOPED_TRACE(std::string(typeName) + " \"" + c.text + "\" base " + std::to_string(c.base) +
                     " flags " + std::to_string(c.flags));
        // A value that no row expects, so a parser that leaves the result unwritten fails the row.
        // Rows without a number expect 0, which means the integer parser stores a result for them
        // too.
        T result = T(99);
        const char* end = c.bound == NUL ? nullptr : c.text + c.bound;
        int status = UTparseInteger(c.text, &end, &result, c.base, c.flags);
        EXPECT_EQ(status, c.status);
        // Narrow unsigned results widen unchanged, so a uint8_t of 255 is written as 255. A
        // uint64_t above the int64_t maximum reads back negative: 18446744073709551615 is written
        // as -1.
        EXPECT_EQ(int64_t(result), c.expected);
        EXPECT_EQ(end - c.text, c.end);
    }
}

TEST(UT_NumberParse, IntegerLimits)
{
    {
        // Out of range means the nearest limit with status 3, and the digits are still consumed:
        // the 23 nines stop at the 'x', not where the overflow began. The sign takes part in the
        // range check, so 0x80000000 is too large while -0x80000000 is exactly the minimum.
        const IntegerCase cases[] = {
            {"2147483647", NUL, 10, 0, 2147483647, 0, 10},
            {"2147483648", NUL, 10, 0, 2147483647, 3, 10},
            {"-2147483648", NUL, 10, 0, -2147483648ll, 0, 11},
            {"-2147483649", NUL, 10, 0, -2147483648ll, 3, 11},
            {"99999999999999999999999x", NUL, 10, 0, 2147483647, 3, 23},
            {"-0x80000000", NUL, 0, 0, -2147483648ll, 0, 11},
            {"0x80000000", NUL, 0, 0, 2147483647, 3, 10},
        };
        checkIntegerCases<int32_t>(cases, "int32_t");
    }
    {
        // The two limits differ by one in magnitude: 128 fits after a minus and is clamped to 127
        // without it.
        const IntegerCase cases[] = {
            {"-129", NUL, 10, 0, -128, 3, 4},
            {"-128", NUL, 10, 0, -128, 0, 4},
            {"127", NUL, 10, 0, 127, 0, 3},
            {"128", NUL, 10, 0, 127, 3, 3},
        };
        checkIntegerCases<int8_t>(cases, "int8_t");
    }
    {
        // Unsigned types accept a minus. The magnitude is checked against the maximum first and
        // then negated modulo the width: "-1" gives 256 - 1 = 255 with status 0, while "-256" has
        // a magnitude that does not fit and gives 255 with status 3.
        const IntegerCase cases[] = {
            {"256", NUL, 10, 0, 255, 3, 3},
            {"255", NUL, 10, 0, 255, 0, 3},
            {"-1", NUL, 10, 0, 255, 0, 2},
            {"-256", NUL, 10, 0, 255, 3, 4},
        };
        checkIntegerCases<uint8_t>(cases, "uint8_t");
    }
    {
        const IntegerCase cases[] = {
            {"32767", NUL, 10, 0, 32767, 0, 5},
            {"-32769", NUL, 10, 0, -32768, 3, 6},
        };
        checkIntegerCases<int16_t>(cases, "int16_t");
    }
    {
        const IntegerCase cases[] = {
            {"65536", NUL, 10, 0, 65535, 3, 5},
            {"0xffff", NUL, 16, 0, 65535, 0, 6},
        };
        checkIntegerCases<uint16_t>(cases, "uint16_t");
    }
    {
        const IntegerCase cases[] = {
            {"-1", NUL, 10, 0, 0xFFFFFFFFll, 0, 2},
            {"4294967296", NUL, 10, 0, 0xFFFFFFFFll, 3, 10},
        };
        checkIntegerCases<uint32_t>(cases, "uint32_t");
    }
    {
        // The minimum comes from numeric_limits because C++ has no negative literals:
        // 9223372036854775808 alone would not fit int64_t before the minus is applied.
        const IntegerCase cases[] = {
            {"-9223372036854775808", NUL, 10, 0, std::numeric_limits<int64_t>::min(), 0, 20},
            {"9223372036854775808", NUL, 10, 0, std::numeric_limits<int64_t>::max(), 3, 19},
            {"-0b1", NUL, 0, 0, -1, 0, 4},
        };
        checkIntegerCases<int64_t>(cases, "int64_t");
    }
    {
        // "-2" becomes 2^64 - 2, which reads back as -2. The two rows with status 3 exceed the
        // maximum magnitude by exactly one.
        const IntegerCase cases[] = {
            {"18446744073709551615", NUL, 10, 0, -1, 0, 20},
            {"18446744073709551616", NUL, 10, 0, -1, 3, 20},
            {"-18446744073709551616", NUL, 10, 0, -1, 3, 21},
            {"-1", NUL, 10, 0, -1, 0, 2},
            {"-2", NUL, 10, 0, -2, 0, 2},
        };
        checkIntegerCases<uint64_t>(cases, "uint64_t");
    }
}

TEST(UT_NumberParse, IntegerBasesAndPrefixes)
{
    {
        // Base 0 takes the base from the prefix. A prefix counts only when a digit of its base
        // follows; otherwise the number is the lone "0" and the end is 1, as for "0x", "0xg" and
        // "0b2". "09" stops after the zero because 9 is not an octal digit. A prefix of another
        // base is not skipped, so "0x1" in base 10 ends at the 'x'. Letters count as digits in
        // either case: "zZ" in base 36 is 35 * 36 + 35 = 1295.
        const IntegerCase cases[] = {
            {"0x1F", NUL, 0, 0, 31, 0, 4},
            {"0X1f", NUL, 0, 0, 31, 0, 4},
            {"0b101", NUL, 0, 0, 5, 0, 5},
            {"017", NUL, 0, 0, 15, 0, 3},
            {"09", NUL, 0, 0, 0, 0, 1},
            {"0", NUL, 0, 0, 0, 0, 1},
            {"0x", NUL, 0, 0, 0, 0, 1},
            {"0xg", NUL, 0, 0, 0, 0, 1},
            {"12", NUL, 0, 0, 12, 0, 2},
            {"-0x10", NUL, 0, 0, -16, 0, 5},
            {"0,", NUL, 10, 0, 0, 0, 1},
            {"0x10", NUL, 16, 0, 16, 0, 4},
            {"ff", NUL, 16, 0, 255, 0, 2},
            {"0b1", NUL, 16, 0, 0xb1, 0, 3}, // 'b' is a digit in base 16
            {"0b2", NUL, 2, 0, 0, 0, 1},
            {"0b11", NUL, 2, 0, 3, 0, 4},
            {"0x1", NUL, 8, 0, 0, 0, 1},
            {"0x1", NUL, 10, 0, 0, 0, 1},
            {"789", NUL, 8, 0, 7, 0, 1},
            {"zZ", NUL, 36, 0, 35 * 36 + 35, 0, 2},
            {"Zz!", NUL, 36, 0, 35 * 36 + 35, 0, 2},
            {"12", NUL, 3, 0, 5, 0, 2},
            {"+0", NUL, 0, 0, 0, 0, 2},
        };
        checkIntegerCases<int32_t>(cases, "int32_t");
    }
}

TEST(UT_NumberParse, IntegerBlanksSignsAndNoNumber)
{
    {
        // Without a number the end tells two situations apart. If a wrong character stands where a
        // digit was needed, the end is at that character: 2 for "  x", 1 for "--4". If the text
        // runs out first, the end goes back to the start: 0 for "   " and "  -".
        const IntegerCase cases[] = {
            {"   -42", NUL, 10, 0, -42, 0, 6},
            {"\t\n\v\f\r 7x", NUL, 10, 0, 7, 0, 7},
            {"+7", NUL, 10, 0, 7, 0, 2},
            {"- 42", NUL, 10, 0, 0, 1, 1}, // where the digits should have begun
            {"--4", NUL, 10, 0, 0, 1, 1},
            {"", NUL, 10, 0, 0, 1, 0},
            {"   ", NUL, 10, 0, 0, 1, 0},
            {"  -", NUL, 10, 0, 0, 1, 0},
            {"x", NUL, 10, 0, 0, 1, 0},
            {"  x", NUL, 10, 0, 0, 1, 2},
            {"-x", NUL, 0, 0, 0, 1, 1},
        };
        checkIntegerCases<int32_t>(cases, "int32_t");
    }
}

TEST(UT_NumberParse, IntegerSeparatorsAndBounds)
{
    {
        // Leading and repeated '_' are skipped, but a trailing one is not part of the number: "5_"
        // ends at 1. Right after 'x' a '_' is not a digit, so "0x_1" is just the zero. A bound
        // behaves like the end of the text: nine characters of "2147483648" give 214748364, which
        // fits, so no overflow is reported.
        const IntegerCase cases[] = {
            {"1_000_000", NUL, 10, 1, 1000000, 0, 9},
            {"_5", NUL, 10, 1, 5, 0, 2},
            {"5_", NUL, 10, 1, 5, 0, 1},
            {"5__5", NUL, 10, 1, 55, 0, 4},
            {"__", NUL, 10, 1, 0, 1, 0},
            {"0x_1", NUL, 0, 1, 0, 0, 1},
            {"0_17", NUL, 0, 1, 15, 0, 4}, // '0' and '_' select octal
            {"0_17", NUL, 0, 0, 0, 0, 1},
            {"0xf_f", NUL, 0, 1, 255, 0, 5},
            {"1_000", NUL, 10, 0, 1, 0, 1},
            {"12345", 3, 10, 0, 123, 0, 3},
            {"12345", 0, 10, 0, 0, 1, 0},
            {"  -12", 3, 10, 0, 0, 1, 0}, // the bound cuts right after the sign
            {"0x1F", 2, 0, 0, 0, 0, 1},   // the bound leaves no digit after 'x'
            {"0x1F", 3, 0, 0, 1, 0, 3},
            {"2147483648", 9, 10, 0, 214748364, 0, 9},
        };
        checkIntegerCases<int32_t>(cases, "int32_t");
    }
}

TEST(UT_NumberParse, IntegerBadArguments)
{
    // The leading blank gives text - 1 a place inside the array, so a bound lying before the text
    // can be formed with valid pointer arithmetic.
    const char storage[] = " 123";
    const char* text = storage + 1;
    // Usable bases are 0 and 2 to 36. A bad base stores 0 in the result but leaves the end pointer
    // as it was.
    for (int base : {1, 37, -1, 100})
    {
        int32_t result = 99;
        const char* end = nullptr;
        EXPECT_EQ(UTparseInteger(text, &end, &result, base, 0), 2);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(end, nullptr);
    }
    int64_t result = 99;
    const char* end = text - 1;
    EXPECT_EQ(UTparseInteger(text, &end, &result, 10, 0), 2);
    EXPECT_EQ(end, text - 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(UTparseInteger(nullptr, &end, &result, 10, 0), 2);
    // The cast supplies the integer type, which a bare nullptr could not give the call.
    EXPECT_EQ(UTparseInteger(text, &end, static_cast<uint16_t*>(nullptr), 10, 0), 2);

    // A null end reads to the NUL and reports nothing.
    EXPECT_EQ(UTparseInteger("42", nullptr, &result, 10, 0), 0);
    EXPECT_EQ(result, 42);
    // Where int64_t is long, as on 64-bit Linux, long long is a distinct type of the same width,
    // so this call covers it separately.
    long long wide = 0;
    EXPECT_EQ(UTparseInteger("-42", nullptr, &wide, 10, 0), 0);
    EXPECT_EQ(wide, -42);
}

TEST(UT_NumberParse, IntegerRoundTripsThroughWriter)
{
    std::mt19937_64 rng(1510);
    for (int i = 0; i < 100000; ++i)
    {
        // The random shift of 0 to 63 bits spreads the values over short and long numbers;
        // unshifted ones would nearly all have close to the full number of digits.
        int64_t v = int64_t(rng() >> (rng() % 64));
        if (rng() & 1)
            v = -v;
        unsigned base = 2 + unsigned(rng() % 35);
        // No prefix (the parser is told the base); '_' groups only, which it can skip.
        unsigned flags = unsigned(rng() % 16) & ~1u;
        // Without grouping in base 10 the separator flag computed below is 0 for that base, so the
        // parser must take those texts with no '_' skipped.
        if (base == 10)
            flags &= ~8u;
        char text[100];
        uint64_t n = UTwriteInteger(text, sizeof(text), v, base, int(rng() % 30), flags);
        int64_t back;
        // The length returned by the writer serves as the bound, so no NUL is needed after the
        // digits.
        const char* end = text + n;
        int separators = (flags & 8) ? 1 : 0;
        ASSERT_EQ(UTparseInteger(text, &end, &back, int(base), unsigned(separators)), 0)
            << std::string(text, n);
        ASSERT_EQ(back, v) << std::string(text, n) << " base " << base;
        ASSERT_EQ(end, text + n);
    }
}

// ---------------------------------------------------------------------------------------------
// Floating point

uint64_t doubleBits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof(b));
    return b;
}

uint32_t floatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// Like IntegerCase, but the expected value is a bit pattern, so that signed zeros and NaN payloads
// can be written in the table.
struct FloatCase
{
    const char* text;
    int bound;
    unsigned flags;
    uint64_t bits;
    int status;
    int end;
};

constexpr uint64_t DINF = 0x7FF0000000000000ull;
// A NaN with only the top fraction bit set, expected wherever no payload was read. The sign is
// added by or-ing in DNEG.
constexpr uint64_t DNAN = 0x7FF8000000000000ull;
constexpr uint64_t DNEG = 0x8000000000000000ull;
// Bits of 1.0. Adding 1 to this pattern gives the next larger double, which the rounding rows use
// as DONE + 1.
constexpr uint64_t DONE = 0x3FF0000000000000ull;

template <size_t N> void checkDoubleCases(const FloatCase (&cases)[N])
{
    for (const FloatCase& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\" flags " + std::to_string(c.flags));
        // Must be overwritten even when there is no number: those rows expect the bits of +0.
        double result = 99.0;
        const char* end = c.bound == NUL ? nullptr : c.text + c.bound;
        int status = UTparseFloat(c.text, &end, &result, c.flags);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(doubleBits(result), c.bits) << std::hexfloat << result;
        EXPECT_EQ(end - c.text, c.end);
    }
}

// Unlike the integer parser, this one reports offset 0 whenever there is no number, whatever
// stopped it. An exponent needs at least one digit or it is left unread: "1e+" is 1 and ends at 1.
// Overflow gives infinity with status 3, but underflow to zero is an ordinary result with status
// 0, and a minus is kept on a zero.
TEST(UT_NumberParse, FloatDecimal)
{
    // Many rows lie exactly halfway between two doubles, where the even neighbour must win.
    // 9007199254740993 is 2^53 + 1, between 2^53 and 2^53 + 2, and goes down; 9007199254740995
    // goes up to ...996. One more nonzero digit, however late, breaks the tie.
    // 1180591620717411434496 is 2^70 + 2^17, half a step above 2^70, and adding 1 to it selects
    // the next double. The long "1.000..." rows do the same around 1 + 2^-53.
    const FloatCase cases[] = {
        {"1.5", NUL, 0, doubleBits(1.5), 0, 3},
        {"  +1.5e+3x", NUL, 0, doubleBits(1500.0), 0, 9},
        {"0.1", NUL, 0, doubleBits(0.1), 0, 3},
        {".5", NUL, 0, doubleBits(0.5), 0, 2},
        {"5.", NUL, 0, doubleBits(5.0), 0, 2},
        {"5.e1", NUL, 0, doubleBits(50.0), 0, 4},
        {"1e", NUL, 0, DONE, 0, 1},
        {"1e+", NUL, 0, DONE, 0, 1},
        {"1E-5x", NUL, 0, doubleBits(1e-5), 0, 4},
        {"1e00000000000000000001", NUL, 0, doubleBits(10.0), 0, 22},
        {".", NUL, 0, 0, 1, 0},
        {"e5", NUL, 0, 0, 1, 0},
        {"-.e5", NUL, 0, 0, 1, 0},
        {"- 1", NUL, 0, 0, 1, 0},
        {"", NUL, 0, 0, 1, 0},
        {"  ", NUL, 0, 0, 1, 0},
        {"+", NUL, 0, 0, 1, 0},
        {"x1", NUL, 0, 0, 1, 0},
        {"0.", NUL, 0, 0, 0, 2},
        {"000", NUL, 0, 0, 0, 3},
        {"0e5", NUL, 0, 0, 0, 3},
        {"-0", NUL, 0, DNEG, 0, 2},
        {"-0.000e-9999", NUL, 0, DNEG, 0, 12},
        {"1e400", NUL, 0, DINF, 3, 5},
        {"-1e400", NUL, 0, DNEG | DINF, 3, 6},
        {"1e-400", NUL, 0, 0, 0, 6},
        {"1.7976931348623157e308", NUL, 0, 0x7FEFFFFFFFFFFFFFull, 0, 22},
        {"1.7976931348623159e308", NUL, 0, DINF, 3, 22}, // past the rounding edge of the max
        {"4.9e-324", NUL, 0, 1, 0, 8},
        {"2.4703282292062327e-324", NUL, 0, 0, 0, 23}, // below half the smallest subnormal
        {"2.4703282292062328e-324", NUL, 0, 1, 0, 23},
        {"2.2250738585072011e-308", NUL, 0, 0x000FFFFFFFFFFFFFull, 0, 23},
        {"2.2250738585072012e-308", NUL, 0, 0x0010000000000000ull, 0, 23},
        {"1e99999999999", NUL, 0, DINF, 3, 13},
        {"1e-99999999999", NUL, 0, 0, 0, 14},
        {"1e23", NUL, 0, 0x44B52D02C7E14AF6ull, 0, 4},
        {"9007199254740993", NUL, 0, doubleBits(9007199254740992.0), 0, 16}, // a tie: even
        {"9007199254740995", NUL, 0, doubleBits(9007199254740996.0), 0, 16},
        {"9007199254740993.0000000000000000000001", NUL, 0, doubleBits(9007199254740994.0), 0, 39},
        {"1180591620717411434496", NUL, 0, 0x4450000000000000ull, 0, 22},
        {"1180591620717411434497", NUL, 0, 0x4450000000000001ull, 0, 22},
        {"1180591620717411434495999999999999e-12", NUL, 0, 0x4450000000000000ull, 0, 38},
        {"1.00000000000000011102230246251565404236316680908203125", NUL, 0, DONE, 0, 55},
        {"1.000000000000000111022302462515654042363166809082031250000001", NUL, 0, DONE + 1, 0, 62},
        {"1.00000000000000011102230246251565404236316680908203124999", NUL, 0, DONE, 0, 58},
    };
    checkDoubleCases(cases);
}

// The longest complete form wins, and the rest stays unread: "infinit" is "inf" with end 3, and
// "nan(12" is a plain NaN because the parenthesis never closes.
TEST(UT_NumberParse, FloatSpecialForms)
{
    // A NaN payload is read as hexadecimal digits, with blanks and 0x prefixes skipped, so "nan(
    // 0x12 0X3 )" yields 0x123. It replaces the whole fraction, including the top bit of a plain
    // NaN. A zero fraction would encode infinity, hence the change to 1. After a number, ".#"
    // followed by an unknown word ends the number at the point: "12.#X" is 12 with end 3.
    const FloatCase cases[] = {
        {"inf", NUL, 0, DINF, 0, 3},
        {"INF", NUL, 0, DINF, 0, 3},
        {"Infinity", NUL, 0, DINF, 0, 8},
        {"infinit", NUL, 0, DINF, 0, 3},
        {"  -inf", NUL, 0, DNEG | DINF, 0, 6},
        {"+Inf", NUL, 0, DINF, 0, 4},
        {"in", NUL, 0, 0, 1, 0},
        {"NaN", NUL, 0, DNAN, 0, 3},
        {"-nan", NUL, 0, DNEG | DNAN, 0, 4},
        {"nan(123)", NUL, 0, 0x7FF0000000000123ull, 0, 8},
        {"nan( 0x12 0X3 )", NUL, 0, 0x7FF0000000000123ull, 0, 15},
        {"nan(0)", NUL, 0, 0x7FF0000000000001ull, 0, 6},               // a zero payload becomes 1
        {"nan(10000000000000)", NUL, 0, 0x7FF0000000000001ull, 0, 19}, // bits above dropped
        {"nan(ffffffffffffffffff)", NUL, 0, 0x7FFFFFFFFFFFFFFFull, 0, 23},
        {"nan()", NUL, 0, DNAN, 0, 5},
        {"nan(12", NUL, 0, DNAN, 0, 3},
        {"nan(xyz)", NUL, 0, DNAN, 0, 3},
        {"nan(1 2)", NUL, 0, 0x7FF0000000000012ull, 0, 8},
        {"na", NUL, 0, 0, 1, 0},
        {"1.#INF", NUL, 0, DINF, 0, 6},
        {"1.#inf00", NUL, 0, DINF, 0, 6},
        {"-1.#IND", NUL, 0, DNEG | DNAN, 0, 7},
        {"1.#QNAN", NUL, 0, DNAN, 0, 7},
        {"-1.#SNAN", NUL, 0, DNEG | DNAN, 0, 8},
        {".#INF", NUL, 0, DINF, 0, 5},
        {"12.#X", NUL, 0, doubleBits(12.0), 0, 3},
        {".#X", NUL, 0, 0, 1, 0},
        {"1#INF", NUL, 0, DONE, 0, 1},
    };
    checkDoubleCases(cases);
}

// "0x" without a hexadecimal digit is the number 0 followed by an unread 'x', and it keeps its
// sign: "-0x" is -0 with end 2. As in decimal, a 'p' without digits is left unread.
TEST(UT_NumberParse, FloatHexadecimal)
{
    // The smallest subnormal is 2^-1074. "0x1p-1075" is half of it and ties to zero, while
    // "0x3p-1076" is three quarters of it and rounds up. At the top, "0x1.fffffffffffff8p1023" is
    // exactly half a step past the largest double, so it ties to even, which is infinity; with
    // 7ffffffff in place of the 8 it stays finite.
    const FloatCase cases[] = {
        {"0x1.8p1", NUL, 0, doubleBits(3.0), 0, 7},
        {"0X1P4", NUL, 0, doubleBits(16.0), 0, 5},
        {"-0x.8", NUL, 0, doubleBits(-0.5), 0, 5},
        {"0x1.", NUL, 0, DONE, 0, 4},
        {"0x1.8p", NUL, 0, doubleBits(1.5), 0, 5},
        {"0x1p-", NUL, 0, DONE, 0, 3},
        {"0x", NUL, 0, 0, 0, 1},
        {"0xg", NUL, 0, 0, 0, 1},
        {"0x.", NUL, 0, 0, 0, 1},
        {"-0x", NUL, 0, DNEG, 0, 2},
        {"0x0p5", NUL, 0, 0, 0, 5},
        {"0x1p-1074", NUL, 0, 1, 0, 9},
        {"0x1p-1075", NUL, 0, 0, 0, 9},          // a tie with zero: even
        {"0x1.0000001p-1075", NUL, 0, 1, 0, 17}, // just above it
        {"0x3p-1076", NUL, 0, 1, 0, 9},
        {"0x1.fffffffffffffp1023", NUL, 0, 0x7FEFFFFFFFFFFFFFull, 0, 22},
        {"0x1.fffffffffffff8p1023", NUL, 0, DINF, 3, 23},
        {"0x1.fffffffffffff7ffffffffp1023", NUL, 0, 0x7FEFFFFFFFFFFFFFull, 0, 31},
        {"0x10000000000000000000001p-88", NUL, 0, doubleBits(1.0), 0, 29}, // sticky digits
        {"0x1p99999999", NUL, 0, DINF, 3, 12},
        {"0x1_0", NUL, 1, DONE, 0, 3}, // no separators in hexadecimal
        {"0x_1", NUL, 1, 0, 0, 1},
    };
    checkDoubleCases(cases);
}

// With the flag set, a '_' is taken only if a digit follows in the same part of the number: "1_.5"
// ends at 1 and "1.5_e3" at 3. An exponent cannot begin with one, but may contain it: "1e1_0" is
// 1e10.
TEST(UT_NumberParse, FloatSeparators)
{
    // A leading '_' is refused without a sign and accepted after one: "_1" is no number, "-_1" is
    // -1. In the fraction a '_' is skipped only once a nonzero digit has been read: "0.01_2" is
    // 0.012, but "0.0_1" stops at 3 with 0. The two longest rows take their expected value from
    // strtod on the same digits without separators.
    const FloatCase cases[] = {
        {"1_234.5_6e1_0", NUL, 1, doubleBits(1234.56e10), 0, 13},
        {"1_.5", NUL, 1, DONE, 0, 1},
        {"1.5_e3", NUL, 1, doubleBits(1.5), 0, 3},
        {"_1", NUL, 1, 0, 1, 0},
        {"  _1", NUL, 1, 0, 1, 0},
        {"-_1", NUL, 1, doubleBits(-1.0), 0, 3},
        {"-_.5", NUL, 1, 0, 1, 0},
        {"0_0_1.0", NUL, 1, DONE, 0, 7},
        {"1._5", NUL, 1, doubleBits(1.5), 0, 4}, // the integer part holds a nonzero digit
        {"0._5", NUL, 1, 0, 0, 2},               // otherwise a '_' there ends the number
        {"0.0_1", NUL, 1, 0, 0, 3},
        {"0.01_2", NUL, 1, doubleBits(0.012), 0, 6},
        {"._5", NUL, 1, 0, 1, 0},
        {"1e_5", NUL, 1, DONE, 0, 1},
        {"1e-_5", NUL, 1, DONE, 0, 1},
        {"1e0_1", NUL, 1, DONE, 0, 3},
        {"1e1_0", NUL, 1, doubleBits(1e10), 0, 5},
        {"1e1_", NUL, 1, doubleBits(10.0), 0, 3},
        {"1_000", NUL, 0, DONE, 0, 1},
        {"1_234_567_890_123_456_789e-300", NUL, 1,
         doubleBits(std::strtod("1234567890123456789e-300", nullptr)), 0, 30},
        {"1_234_567_890_123_456_789_123e-300", NUL, 1,
         doubleBits(std::strtod("1234567890123456789123e-300", nullptr)), 0, 34},
    };
    checkDoubleCases(cases);
}

TEST(UT_NumberParse, FloatBounds)
{
    // A cut inside a construct falls back to the longest complete number before it: "1e5" cut to
    // "1e" is 1 with end 1, "nan(1)" without its ")" is a plain NaN with end 3, and "0x1p3" cut to
    // "0x" is 0 with end 1.
    const FloatCase cases[] = {
        {"12345", 3, 0, doubleBits(123.0), 0, 3},
        {"1.5", 2, 0, DONE, 0, 2},
        {"1e5", 2, 0, DONE, 0, 1},
        {"infinity", 5, 0, DINF, 0, 3},
        {"inf", 2, 0, 0, 1, 0},
        {"nan(1)", 5, 0, DNAN, 0, 3},
        {"0x1p3", 3, 0, DONE, 0, 3},
        {"0x1p3", 2, 0, 0, 0, 1},
        {"1.#INF", 5, 0, DONE, 0, 2},
        {"  -5", 3, 0, 0, 1, 0},
        {"5", 0, 0, 0, 1, 0},
    };
    checkDoubleCases(cases);
}

TEST(UT_NumberParse, FloatBadArguments)
{
    const char storage[] = " 1.5";
    const char* text = storage + 1;
    // Bad arguments leave a floating-point result as it was, whereas the integer parser stores 0
    // in that case. The preset 99.0 shows the difference.
    double d = 99.0;
    const char* end = text - 1;
    EXPECT_EQ(UTparseFloat(text, &end, &d, 0), 2);
    EXPECT_EQ(d, 99.0); // untouched
    EXPECT_EQ(end, text - 1);
    end = nullptr;
    EXPECT_EQ(UTparseFloat(nullptr, &end, &d, 0), 2);
    EXPECT_EQ(d, 99.0);
    EXPECT_EQ(UTparseFloat(text, &end, static_cast<double*>(nullptr), 0), 2);
    EXPECT_EQ(UTparseFloat(text, nullptr, &d, 0), 0);
    EXPECT_EQ(d, 1.5);
    // The same rule for half: status 2 must not touch the stored 2.0.
    Imath::half h(2.0f);
    EXPECT_EQ(UTparseFloat(nullptr, nullptr, &h, 0), 2);
    EXPECT_EQ(h.bits(), Imath::half(2.0f).bits());
    float f = 3.0f;
    // Status 1 is different from status 2: the arguments were fine, so the result is set to +0.
    EXPECT_EQ(UTparseFloat("x", nullptr, &f, 0), 1);
    EXPECT_EQ(floatBits(f), 0u);
}

TEST(UT_NumberParse, FloatLongDigitStrings)
{
    // Digits far beyond what decides a rounding: leading zeros, trailing zeros and a nonzero
    // digit after 1000 more decide as they should.
    std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    // The text in tie is exactly 1 + 2^-53, so the 1 placed after a thousand zeros is the sole
    // reason to round up. A parser that ignored late digits would return 1.
    std::string above = tie + std::string(1000, '0') + "1";
    std::string below =
        "1.00000000000000011102230246251565404236316680908203124" + std::string(1000, '9');
    // The first 1 stands at 10^-1001, and the exponent brings it back to 1. The exponent alone
    // would overflow, so position and exponent have to be combined before the range is judged.
    std::string longOne = "0." + std::string(1000, '0') + "1e1001";
    std::string manyZeros = "1" + std::string(2000, '0') + "e-2000";
    // The separators must not count as digit positions: 1 and 501 zeros times 10^-501 is 1.
    std::string separated = "1_" + std::string(500, '0') + "_0e-501";
    struct Case
    {
        std::string text;
        unsigned flags;
        uint64_t bits;
    };
    // In the last row 400 zeros and e400 leave 10^-401 * 10^400 = 0.1.
    const Case cases[] = {
        {tie + std::string(1000, '0'), 0, DONE},
        {above, 0, DONE + 1},
        {below, 0, DONE},
        {longOne, 0, DONE},
        {manyZeros, 0, DONE},
        {separated, 1, DONE},
        {"0." + std::string(400, '0') + "1e400", 0, doubleBits(0.1)},
    };
    for (const Case& c : cases)
    {
        double d;
        const char* end = nullptr;
        EXPECT_EQ(UTparseFloat(c.text.c_str(), &end, &d, c.flags), 0);
        EXPECT_EQ(doubleBits(d), c.bits) << c.text.substr(0, 60);
        // The stop position must be the end of the string, so the digits that no longer matter are
        // consumed as well.
        EXPECT_EQ(end, c.text.c_str() + c.text.size());
    }

    // The largest numbers the exact conversion builds: many digits at the edges of the range.
    const std::string nines(1000, '9');
    // A thousand nines times 10^-692 is just below 10^308 and finite, while 10^-691 brings it
    // close to 10^309 and to infinity. The row with 22250738585072011 sits beside the smallest
    // normal double, about 2.225e-308.
    const std::string edges[] = {
        "0." + std::string(323, '0') + nines,
        "0." + std::string(322, '0') + "2470328229206232720882538" + nines,
        "0." + std::string(307, '0') + "22250738585072011" + nines,
        nines + "e-692",
        nines + "e-691",
        "17976931348623158" + nines + "e-1017",
    };
    for (const std::string& text : edges)
    {
        double d;
        // The strtod result also decides the expected status: 3 when it is infinite, otherwise 0,
        // even for results near zero.
        double expected = std::strtod(text.c_str(), nullptr);
        int status = UTparseFloat(text.c_str(), nullptr, &d, 0);
        EXPECT_EQ(status, std::isinf(expected) ? 3 : 0) << text.substr(0, 40);
        EXPECT_EQ(doubleBits(d), doubleBits(expected)) << text.substr(0, 40);
        float f;
        UTparseFloat(text.c_str(), nullptr, &f, 0);
        EXPECT_EQ(floatBits(f), floatBits(std::strtof(text.c_str(), nullptr)))
            << text.substr(0, 40);
    }
}

TEST(UT_NumberParse, HalfAndFloatCases)
{
    struct Case
    {
        const char* text;
        uint16_t bits;
        int status;
    };
    // A plain NaN sets the full fraction of a half (0x7FFF), not just its top bit. A payload keeps
    // its low 10 bits, so in "nan(400)" the single set bit is dropped and the zero fraction
    // becomes 1. Between 2048 and 4096 halves are 2 apart: 2049 ties down to 2048 (0x6800), 2051
    // ties up to 2052 (0x6802).
    const Case halves[] = {
        {"65504", 0x7BFF, 0},
        {"65519", 0x7BFF, 0},
        {"65520", 0x7C00, 3}, // a tie rounds to even, which is beyond the largest half
        {"65536", 0x7C00, 3},
        {"-1e10", 0xFC00, 3},
        {"nan", 0x7FFF, 0},
        {"-nan", 0xFFFF, 0},
        {"nan(3ff)", 0x7FFF, 0},
        {"nan(400)", 0x7C01, 0},
        {"nan(1234567890)", 0x7E78, 0}, // the first 8 digits, then the 10 fraction bits
        {"inf", 0x7C00, 0},
        {"-0", 0x8000, 0},
        {"1", 0x3C00, 0},
        {"0.1", 0x2E66, 0},
        {"5.9604644775390625e-8", 0x0001, 0},  // 2^-24
        {"2.98023223876953125e-8", 0x0000, 0}, // 2^-25: a tie with zero
        {"2.98023223876953125000001e-8", 0x0001, 0},
        {"1e-8", 0x0000, 0},
        {"6.103515625e-5", 0x0400, 0}, // the smallest normal
        {"0x1.ffcp15", 0x7BFF, 0},
        {"0x1.ffep15", 0x7C00, 3},
        // The nearest double to these is the halfway point 1 + 2^-11 itself; rounding through
        // double would tie to 1.
        {"1.00048828125", 0x3C00, 0},
        {"1.00048828125000000000001", 0x3C01, 0},
        {"1.00048828124999999999999", 0x3C00, 0},
        {"1.00146484375", 0x3C02, 0}, // 1 + 3 * 2^-11: a tie to the even 1 + 2^-9
        // Short texts whose double is exact: ties between halves, and just off them.
        {"2049", 0x6800, 0},
        {"2051", 0x6802, 0},
        {"2049.0001", 0x6801, 0},
        {"2050.9999", 0x6801, 0},
    };
    for (const Case& c : halves)
    {
        Imath::half h;
        // Null on entry means no bound; the call then stores the stop position here, and the last
        // check of the loop reads it.
        const char* end = nullptr;
        EXPECT_EQ(UTparseFloat(c.text, &end, &h, 0), c.status) << c.text;
        EXPECT_EQ(h.bits(), c.bits) << c.text;
        EXPECT_EQ(*end, '\0') << c.text;
    }

    // Hides the namespace-level FloatCase inside this test; these rows have 32-bit patterns and no
    // bound, flags or end.
    struct FloatCase
    {
        const char* text;
        uint32_t bits;
        int status;
    };
    // From 2^24 on floats are 2 apart, so 16777219 lies between ...218 and ...220 and goes to the
    // even one, 0x4B800002. The payload abcdef12 keeps its low 23 bits, 0x4DEF12, which with the
    // exponent bits gives 0x7FCDEF12.
    const FloatCase floats[] = {
        {"1.000000059604644775390625", 0x3F800000, 0}, // 1 + 2^-24: a tie
        {"1.00000005960464477539062500001", 0x3F800001, 0},
        {"3.4028235e38", 0x7F7FFFFF, 0},
        {"3.4028236e38", 0x7F800000, 3},
        {"1e-46", 0, 0},
        {"1.4e-45", 1, 0},
        {"nan", 0x7FC00000, 0},
        {"nan(abcdef12)", 0x7FCDEF12, 0},
        {"0.1", 0x3DCCCCCD, 0},
        {"16777217", 0x4B800000, 0}, // 2^24 + 1: a tie, to the even 2^24
        {"16777219", 0x4B800002, 0},
        {"16777217.000001", 0x4B800001, 0},
        {"1677721.7e1", 0x4B800000, 0},
    };
    for (const FloatCase& c : floats)
    {
        float f;
        const char* end = nullptr;
        EXPECT_EQ(UTparseFloat(c.text, &end, &f, 0), c.status) << c.text;
        EXPECT_EQ(floatBits(f), c.bits) << c.text;
        EXPECT_EQ(*end, '\0') << c.text;
    }
}

TEST(UT_NumberParse, HalfMidpointsExhaustive)
{
    // Every halfway point between two adjacent positive halves is exact in double and prints
    // exactly; it must tie to the even neighbour, and a hair above or below must not tie.
    for (uint16_t bits = 0; bits < 0x7C00; ++bits)
    {
        // Widening from half to float to double loses nothing, so low and high are exact.
        double low = double(float(Imath::half(Imath::half::FromBits, bits)));
        // Adding 1 to the pattern gives the next larger half. After 0x7BFF (65504) comes the
        // pattern of infinity, so 65536, where the next half would lie, is used to get the
        // rounding edge 65520.
        double high = bits == 0x7BFF
                          ? 65536.0
                          : double(float(Imath::half(Imath::half::FromBits, uint16_t(bits + 1))));
        double mid = (low + high) / 2;
        char text[80];
        std::snprintf(text, sizeof(text), "%.40e", mid);
        std::string exact = text;
        size_t e = exact.find('e');
        // A 42nd digit just before the exponent lifts the value above the midpoint by far less
        // than a double could show.
        std::string above = exact.substr(0, e) + "1" + exact.substr(e);
        // Of two neighbouring patterns the even one has its lowest bit clear. It equals 0x7C00
        // only for the last midpoint, which therefore is the one that expects status 3.
        uint16_t even = (bits & 1) ? uint16_t(bits + 1) : bits;
        Imath::half h;
        ASSERT_EQ(UTparseFloat(exact.c_str(), nullptr, &h, 0), even == 0x7C00 ? 3 : 0);
        ASSERT_EQ(h.bits(), even) << exact;
        UTparseFloat(above.c_str(), nullptr, &h, 0);
        ASSERT_EQ(h.bits(), uint16_t(bits + 1)) << above;
        // Just below: one unit less in the last of the 41 printed digits.
        std::string below = exact.substr(0, e);
        // Subtracts one unit in decimal with borrows: trailing zeros become nines, the point is
        // skipped, and the last nonzero digit drops by one. For bits 0,
        // 2.98023223876953125000...e-08 becomes 2.98023223876953124999...e-08. The midpoint is
        // positive, so a nonzero digit is always found and the loop ends.
        size_t i = below.size() - 1;
        for (; below[i] == '0' || below[i] == '.'; --i)
            if (below[i] == '0')
                below[i] = '9';
        below[i] = char(below[i] - 1);
        below += exact.substr(e);
        UTparseFloat(below.c_str(), nullptr, &h, 0);
        ASSERT_EQ(h.bits(), bits) << below;
    }
}

// Enough significant digits identify a binary value uniquely: 17 for the 53-bit precision of
// double, 9 for the 24 bits of float and 5 for the 11 bits of half. With correct rounding on both
// sides the original bits have to come back.
TEST(UT_NumberParse, RoundTripsWithSeventeenAndNineDigits)
{
    std::mt19937_64 rng(1511);
    char text[64];
    for (int i = 0; i < 100000; ++i)
    {
        uint64_t bits = rng();
        // Clears the exponent bits and keeps sign and fraction, so a quarter of the rounds test
        // subnormals, which uniform random bits would hardly ever give.
        if (i % 4 == 0)
            bits &= 0x800FFFFFFFFFFFFFull; // subnormals
        double v;
        std::memcpy(&v, &bits, sizeof(v));
        // The written text of a NaN need not carry its payload, so its bits cannot be compared.
        if (std::isnan(v))
            continue;
        uint64_t n = UTwriteFloat(text, sizeof(text), v, 17, UT_FLOAT_GENERAL, 0);
        // The parser gets no bound here, so the text must be terminated by hand at the returned
        // length.
        text[n] = '\0';
        double back;
        ASSERT_EQ(UTparseFloat(text, nullptr, &back, 0), 0) << text;
        ASSERT_EQ(doubleBits(back), bits) << text;

        uint32_t fbits = uint32_t(rng());
        float f;
        std::memcpy(&f, &fbits, sizeof(f));
        if (std::isnan(f))
            continue;
        // Exponent form has one digit before the point, so a precision of 8 makes the nine digits.
        n = UTwriteFloat(text, sizeof(text), f, 8, UT_FLOAT_EXPONENT, 0);
        text[n] = '\0';
        float fback;
        ASSERT_EQ(UTparseFloat(text, nullptr, &fback, 0), 0) << text;
        ASSERT_EQ(floatBits(fback), fbits) << text;
    }
    // Half has few enough patterns to try each one, both zeros and both infinities included.
    for (uint32_t hbits = 0; hbits < 0x10000; ++hbits)
    {
        Imath::half h(Imath::half::FromBits, uint16_t(hbits));
        if (h.isNan())
            continue;
        uint64_t n = UTwriteFloat(text, sizeof(text), h, 5, UT_FLOAT_GENERAL, 0);
        text[n] = '\0';
        Imath::half back;
        ASSERT_EQ(UTparseFloat(text, nullptr, &back, 0), 0) << text;
        ASSERT_EQ(back.bits(), hbits) << text;
    }
}

std::string randomDecimalText(std::mt19937_64& rng)
{
    std::string s;
    if (rng() % 4 == 0)
        s += '-';
    // One text in eight may reach 60 digits, far more than a double can hold; the others stay
    // within 20.
    int digits = 1 + int(rng() % (rng() % 8 == 0 ? 60 : 20));
    for (int k = 0; k < digits; ++k)
        s += char('0' + rng() % 10);
    // The offset is counted back from the end by less than the digit count, so the point comes
    // after the first digit at the earliest and may be the last character, as in "5.".
    if (rng() % 2)
        s.insert(s.size() - rng() % digits, ".");
    // Exponents run from -350 to 349, past both ends of the range of double.
    if (rng() % 4)
        s += "e" + std::to_string(int(rng() % 700) - 350);
    return s;
}

std::string randomHexText(std::mt19937_64& rng)
{
    // The index is taken modulo 22, the number of letters and digits here, which leaves out the
    // terminating NUL.
    static const char hex[] = "0123456789abcdefABCDEF";
    std::string s = "0x";
    int digits = 1 + int(rng() % 25);
    for (int k = 0; k < digits; ++k)
        s += hex[rng() % 22];
    // The point lands anywhere from right after "0x" to just before the last digit.
    if (rng() % 2)
        s.insert(2 + rng() % digits, ".");
    // Up to 25 digits are 100 bits, so many texts need digits beyond the 53rd bit for rounding,
    // and the exponents reach from underflow to overflow.
    s += "p" + std::to_string(int(rng() % 2200) - 1100);
    return s;
}

TEST(UT_NumberParse, AgreesWithStrtod)
{
    std::mt19937_64 rng(1512);
    for (int i = 0; i < 150000; ++i)
    {
        std::string s;
        switch (i % 3)
        {
        case 0:
            s = randomDecimalText(rng);
            break;
        case 1:
            s = randomHexText(rng);
            break;
        default:
        {
            // The third kind prints random bit patterns with 1 to 20 significant digits, which
            // reaches very large and very small numbers far more often than uniform values would.
            uint64_t bits = rng();
            double v;
            std::memcpy(&v, &bits, sizeof(v));
            char text[64];
            std::snprintf(text, sizeof(text), "%.*g", 1 + int(rng() % 20), v);
            s = text;
        }
        }
        char* refEnd;
        double ref = std::strtod(s.c_str(), &refEnd);
        double got;
        const char* end = nullptr;
        UTparseFloat(s.c_str(), &end, &got, 0);
        ASSERT_EQ(doubleBits(got), doubleBits(ref)) << s;
        // The stop position must agree with strtod too, so a partly read exponent or point would
        // show up here.
        ASSERT_EQ(end, refEnd) << s;
        // Float gets its own reference because rounding to double first can change the answer: 1 +
        // 2^-24 plus a tiny amount becomes an exact tie in double and would then fall to 1.
        float reff = std::strtof(s.c_str(), nullptr);
        float gotf;
        UTparseFloat(s.c_str(), nullptr, &gotf, 0);
        ASSERT_EQ(floatBits(gotf), floatBits(reff)) << s;
    }
}

/// A page followed by an inaccessible one: text placed at the end of the first page cannot be
/// read one byte past its end without a fault.
class GuardedText
{
public:
    GuardedText()
    {
        // Protection applies to whole pages, so the boundary between the two has to be a multiple
        // of the real page size.
        myPage = size_t(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 2 * myPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        myBase = static_cast<char*>(p);
        // Both pages come from one mapping, so this one is sure to follow the first directly.
        mprotect(myBase + myPage, myPage, PROT_NONE);
    }
    ~GuardedText() { munmap(myBase, 2 * myPage); }

    /// Places text so that its last character is the last accessible byte; returns its start.
    const char* place(const std::string& text)
    {
        // The text may be at most one page long. No NUL is added, so the first byte after it is
        // already in the protected page; for an empty text the returned pointer is that byte. Each
        // call writes to the end of the same page, which overwrites the text placed before.
        char* start = myBase + myPage - text.size();
        std::memcpy(start, text.data(), text.size());
        return start;
    }

private:
    size_t myPage;
    char* myBase;
};

std::string randomNumberish(std::mt19937_64& rng)
{
    // Digits are repeated to make them the most frequent characters; the rest are signs, points,
    // separators, blanks and the letters of the special forms.
    static const char alphabet[] = "0123456789012345678901234567890123456789.._eE+-xXpPabcdef"
                                   "infINFtyTYnNaA()#qsdQSD \t";
    // Whole tokens that single random characters would seldom spell, many of them broken off, such
    // as "nan(" and "1.#".
    static const char* pieces[] = {"0x",   "inf", "infinity", "nan(", "nan", "1.#", "#INF",
                                   "#IND", "e+",  "e-",       "0b",   "_",   "0_",  "p-"};
    std::string s;
    // Zero is possible, so the empty text is tested as well. Even 23 pieces of eight characters
    // stay far below a page.
    int n = int(rng() % 24);
    for (int k = 0; k < n; ++k)
    {
        if (rng() % 5 == 0)
            s += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        else
            s += alphabet[rng() % (sizeof(alphabet) - 1)];
    }
    return s;
}

TEST(UT_NumberParse, BoundedTextIsNeverReadPastItsEnd)
{
    // Every parser on random number-like text ending at a guard page, bounded by its end: no
    // fault, a valid status, an end inside the text, and the same outcome as the NUL-terminated
    // copy of the same characters. Then the NUL-terminated text with its NUL as the last
    // readable byte.
    GuardedText guard;
    std::mt19937_64 rng(1513);
    for (int i = 0; i < 60000; ++i)
    {
        std::string s = randomNumberish(rng);
        const char* text = guard.place(s);
        const char* bound = text + s.size();
        unsigned flags = unsigned(rng() % 2);
        // A third of the rounds force base 0 to exercise prefix detection; the others draw from 0
        // to 36, which includes the invalid base 1.
        int base = rng() % 3 == 0 ? 0 : int(rng() % 37);

        const char* end = bound;
        double d;
        int status = UTparseFloat(text, &end, &d, flags);
        // The arguments are valid, even for an empty text whose bound equals its start, so status
        // 2 must not occur.
        ASSERT_TRUE(status == 0 || status == 1 || status == 3) << s;
        ASSERT_TRUE(end >= text && end <= bound) << s;
        double dNul;
        const char* endNul = nullptr;
        ASSERT_EQ(UTparseFloat(s.c_str(), &endNul, &dNul, flags), status) << s;
        ASSERT_EQ(doubleBits(dNul), doubleBits(d)) << s;
        ASSERT_EQ(endNul - s.c_str(), end - text) << s;

        // The previous call replaced the bound with its stop position, so it is restored before
        // each bounded call.
        end = bound;
        Imath::half h;
        status = UTparseFloat(text, &end, &h, flags);
        ASSERT_TRUE(status == 0 || status == 1 || status == 3) << s;
        end = bound;
        float f;
        UTparseFloat(text, &end, &f, flags);

        end = bound;
        int64_t v;
        status = UTparseInteger(text, &end, &v, base, flags);
        // Of the bases 0 to 36, 1 is the only one the parser rejects. The rest of the round is
        // then skipped, because no position or value was parsed that could be compared.
        bool badBase = base == 1;
        ASSERT_EQ(status == 2, badBase) << s;
        if (badBase)
            continue;
        ASSERT_TRUE(end >= text && end <= bound) << s;
        int64_t vNul;
        endNul = nullptr;
        ASSERT_EQ(UTparseInteger(s.c_str(), &endNul, &vNul, base, flags), status) << s;
        ASSERT_EQ(vNul, v) << s;
        ASSERT_EQ(endNul - s.c_str(), end - text) << s;
        end = bound;
        // A narrow type overflows early and must still scan the remaining digits without passing
        // the bound; only the reads matter, so the result is not checked.
        uint8_t small;
        UTparseInteger(text, &end, &small, base, flags);

        // Without a bound nothing past the NUL is read either.
        const char* terminated = guard.place(s + '\0');
        // The string was placed with its NUL counted as a character, so that NUL is the last
        // readable byte. Placing it overwrote the earlier text, which is why the bounded checks
        // come first.
        UTparseFloat(terminated, nullptr, &d, flags);
        UTparseFloat(terminated, nullptr, &h, flags);
        UTparseInteger(terminated, nullptr, &v, base, flags);
    }
}

} // namespace
