#include "UT_NumberWrite.h"

#include "UT_DecimalConversion.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace UT_DecimalConversion;

namespace
{
using u128 = unsigned __int128;

constexpr char theLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char theUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct ut_DigitPairs
{
    char text[200];
};

constexpr ut_DigitPairs makeDigitPairs()
{
    ut_DigitPairs p{};
    for (int i = 0; i < 100; ++i)
    {
        p.text[2 * i] = char('0' + i / 10);
        p.text[2 * i + 1] = char('0' + i % 10);
    }
    return p;
}

constexpr ut_DigitPairs theDigitPairs = makeDigitPairs();

/// For every base 2..36 the largest k-digit values b^k - 1, k = 1, 2, ... while b^k < 2^64,
/// ended by a zero entry. The number of digits of v is 1 plus the count of entries below v.
struct ut_DigitCounts
{
    uint64_t rows[37][64];
};

constexpr ut_DigitCounts makeDigitCounts()
{
    ut_DigitCounts t{};
    for (int b = 2; b <= 36; ++b)
    {
        u128 p = u128(b);
        int k = 0;
        while (p < (u128(1) << 64))
        {
            t.rows[b][k++] = uint64_t(p - 1);
            p *= unsigned(b);
        }
        t.rows[b][k] = 0;
    }
    return t;
}

constexpr ut_DigitCounts theDigitCounts = makeDigitCounts();

inline int bitLength(uint64_t v)
{
    return v ? 64 - __builtin_clzll(v) : 0;
}

/// log2 of a base that is a power of two, else 0.
inline int powerOfTwoShift(unsigned base)
{
    return (base & (base - 1)) == 0 ? __builtin_ctz(base) : 0;
}

inline int decimalDigitCount(uint64_t v)
{
    // v | 1 gives 0 its one digit and changes no other count (10^t - 1 is odd).
    uint64_t w = v | 1;
    int t = (bitLength(w) * 1233) >> 12;
    return t + (w >= theUTPow10U64[t]);
}

int digitCount(uint64_t v, unsigned base)
{
    int bits = bitLength(v | 1);
    switch (base)
    {
    case 10:
        return decimalDigitCount(v);
    case 2:
        return bits;
    case 4:
        return (bits + 1) / 2;
    case 8:
        return (bits + 2) / 3;
    case 16:
        return (bits + 3) / 4;
    case 32:
        return (bits + 4) / 5;
    default:
        break;
    }
    const uint64_t* row = theDigitCounts.rows[base];
    int n = 1;
    while (row[n - 1] != 0 && row[n - 1] < v)
        ++n;
    return n;
}

/// Writes the two digits of v < 100 at p.
inline void writePair(char* p, uint64_t v)
{
    std::memcpy(p, theDigitPairs.text + 2 * v, 2);
}

/// Writes the n decimal digits of v at out (v < 10^n, n >= 1), two at a time from the end.
inline void writeDecimalDigits(char* out, uint64_t v, int n)
{
    char* end = out + n;
    while (v >= 100)
    {
        uint64_t q = v / 100;
        end -= 2;
        writePair(end, v - q * 100);
        v = q;
    }
    if (v >= 10)
        writePair(end - 2, v);
    else
        end[-1] = char('0' + v);
}

/// Writes the decimal digits of v so that they end just before end; returns their start.
inline char* writeDecimalBackward(char* end, uint64_t v)
{
    int n = decimalDigitCount(v);
    writeDecimalDigits(end - n, v, n);
    return end - n;
}

/// Pairs of hexadecimal digits for every byte value, lower and upper case.
struct ut_HexPairs
{
    char lower[512];
    char upper[512];
};

constexpr ut_HexPairs makeHexPairs()
{
    ut_HexPairs p{};
    for (int i = 0; i < 256; ++i)
    {
        p.lower[2 * i] = theLowerDigits[i >> 4];
        p.lower[2 * i + 1] = theLowerDigits[i & 15];
        p.upper[2 * i] = theUpperDigits[i >> 4];
        p.upper[2 * i + 1] = theUpperDigits[i & 15];
    }
    return p;
}

constexpr ut_HexPairs theHexPairs = makeHexPairs();

/// Writes the hexadecimal digits of v so that they end just before end; returns their start.
inline char* writeHexBackward(char* end, uint64_t v, bool upper)
{
    const char* pairs = upper ? theHexPairs.upper : theHexPairs.lower;
    while (v >= 256)
    {
        end -= 2;
        std::memcpy(end, pairs + 2 * (v & 255), 2);
        v >>= 8;
    }
    if (v >= 16)
    {
        end -= 2;
        std::memcpy(end, pairs + 2 * v, 2);
        return end;
    }
    *--end = pairs[2 * v + 1];
    return end;
}

/// Writes the digits of v in base so that they end just before end; returns their start.
char* writeDigitsBackward(char* end, uint64_t v, unsigned base, const char* alphabet)
{
    if (base == 10)
        return writeDecimalBackward(end, v);
    if (base == 16)
        return writeHexBackward(end, v, alphabet == theUpperDigits);
    if (int shift = powerOfTwoShift(base))
    {
        uint64_t mask = base - 1;
        do
        {
            *--end = alphabet[v & mask];
            v >>= shift;
        } while (v);
        return end;
    }
    do
    {
        *--end = alphabet[v % base];
        v /= base;
    } while (v);
    return end;
}

// ---------------------------------------------------------------------------------------------
// Integers

/// The text of an unsigned value: prefix, then padding zeros and digits (m in all) with a
/// separator between groups of `group` digits counted from the last digit.
struct ut_IntegerText
{
    char digits[64]; // the value's own digits, right-aligned
    int count;       // n: the value's own digit count
    uint64_t width;  // m: digits with padding
    int prefixLength;
    char prefix[2];
    int group;
    char separator;
    uint64_t bodyLength; // width plus separators

    /// Character i of the body (0 = first after the prefix).
    char bodyAt(uint64_t i) const
    {
        uint64_t j = bodyLength - 1 - i; // position from the right
        uint64_t digitFromRight = j;
        if (group)
        {
            uint64_t block = uint64_t(group) + 1;
            if (j % block == uint64_t(group))
                return separator;
            digitFromRight = (j / block) * group + j % block;
        }
        return digitFromRight < uint64_t(count) ? digits[63 - digitFromRight] : '0';
    }
};

[[gnu::noinline]] uint64_t writeUnsignedGeneral(char* buffer, uint64_t room, uint64_t value,
                                                unsigned base, int minDigits, unsigned flags)
{
    if (base < 2 || base > 36 || (buffer && room == 0))
        return 0;

    int n = digitCount(value, base);
    uint64_t width = std::max<int64_t>(n, minDigits);
    bool powerBase = base == 2 || base == 8 || base == 16;
    int prefixLength = (flags & UT_WRITE_ALTERNATE) && powerBase ? (base == 8 ? 1 : 2) : 0;
    int group = 0;
    if (flags & UT_WRITE_GROUP)
        group = base == 10 ? 3 : (powerBase ? 4 : 0);
    uint64_t separators = group ? (width - 1) / group : 0;
    uint64_t length = prefixLength + width + separators;
    if (!buffer)
        return length;

    const char* alphabet = (flags & UT_WRITE_UPPER) ? theUpperDigits : theLowerDigits;
    char prefixLetter = 0;
    if (prefixLength == 2)
        prefixLetter = base == 2 ? ((flags & UT_WRITE_UPPER) ? 'B' : 'b')
                                 : ((flags & UT_WRITE_UPPER) ? 'X' : 'x');

    if (room >= length)
    {
        // The whole text: digits and separators from the last digit backwards.
        if (prefixLength)
        {
            buffer[0] = '0';
            if (prefixLength == 2)
                buffer[1] = prefixLetter;
        }
        char* end = buffer + length;
        if (!group)
        {
            char* start = writeDigitsBackward(end, value, base, alphabet);
            if (start != buffer + prefixLength)
                std::memset(buffer + prefixLength, '0', size_t(start - (buffer + prefixLength)));
            return length;
        }
        char digits[64];
        writeDigitsBackward(digits + 64, value, base, alphabet);
        char separator = base == 10 ? ',' : '_';
        char* p = end;
        for (uint64_t j = 0; j < width; ++j)
        {
            if (j && j % group == 0)
                *--p = separator;
            *--p = j < uint64_t(n) ? digits[63 - j] : '0';
        }
        return length;
    }

    // A short room keeps the leading part of the text.
    ut_IntegerText text;
    writeDigitsBackward(text.digits + 64, value, base, alphabet);
    text.count = n;
    text.width = width;
    text.prefixLength = prefixLength;
    text.prefix[0] = '0';
    text.prefix[1] = prefixLetter;
    text.group = group;
    text.separator = base == 10 ? ',' : '_';
    text.bodyLength = width + separators;
    for (uint64_t i = 0; i < room; ++i)
        buffer[i] = i < uint64_t(prefixLength) ? text.prefix[i] : text.bodyAt(i - prefixLength);
    return room;
}

/// The common calls first: plain digits in base 10 or 16 with room for them, or measuring.
inline uint64_t writeUnsigned(char* buffer, uint64_t room, uint64_t value, unsigned base,
                              int minDigits, unsigned flags)
{
    if ((base == 10 || base == 16) && !(flags & (UT_WRITE_ALTERNATE | UT_WRITE_GROUP)))
    {
        int n = base == 10 ? decimalDigitCount(value) : (bitLength(value | 1) + 3) / 4;
        uint64_t length = minDigits > n ? uint64_t(minDigits) : uint64_t(n);
        if (!buffer)
            return length;
        if (room >= length)
        {
            if (length > uint64_t(n))
                std::memset(buffer, '0', size_t(length - n));
            if (base == 10)
                writeDecimalDigits(buffer + (length - n), value, n);
            else
                writeHexBackward(buffer + length, value, flags & UT_WRITE_UPPER);
            return length;
        }
    }
    return writeUnsignedGeneral(buffer, room, value, base, minDigits, flags);
}

template <typename S>
uint64_t writeSigned(char* buffer, uint64_t room, S value, unsigned base, int minDigits,
                     unsigned flags)
{
    using U = std::make_unsigned_t<S>;
    bool negative = value < 0;
    U magnitude = negative ? U(U(0) - U(value)) : U(value);
    char sign = negative ? '-' : ((flags & UT_WRITE_SIGN) ? '+' : 0);
    if (!sign)
        return writeUnsigned(buffer, room, magnitude, base, minDigits, flags);
    if (base < 2 || base > 36)
        return 0;
    if (!buffer)
        return 1 + writeUnsigned(nullptr, 0, magnitude, base, minDigits, flags);
    if (room == 0)
        return 0;
    buffer[0] = sign;
    if (room == 1)
        return 1;
    return 1 + writeUnsigned(buffer + 1, room - 1, magnitude, base, minDigits, flags);
}

// ---------------------------------------------------------------------------------------------
// Floating point

/// Output that counts every character and stores those that fit in the room. With no buffer
/// it only counts, so that measuring and writing run the same code.
class ut_Sink
{
public:
    ut_Sink(char* buffer, uint64_t room) : myBuffer(buffer), myRoom(buffer ? room : 0) {}

    void put(char c)
    {
        if (myPos < myRoom)
            myBuffer[myPos] = c;
        ++myPos;
    }
    void put(const char* text, uint64_t n)
    {
        if (myPos < myRoom)
            std::memcpy(myBuffer + myPos, text, size_t(std::min(n, myRoom - myPos)));
        myPos += n;
    }
    void fill(char c, uint64_t n)
    {
        if (myPos < myRoom)
            std::memset(myBuffer + myPos, c, size_t(std::min(n, myRoom - myPos)));
        myPos += n;
    }
    uint64_t result() const { return myBuffer ? std::min(myPos, myRoom) : myPos; }

private:
    char* myBuffer;
    uint64_t myRoom;
    uint64_t myPos = 0;
};

/// Decimal digits of a value: 0.digits * 10^point, no trailing zeros (possibly none).
struct ut_DecimalDigits
{
    // A double's exact expansion has at most 767 significant digits, plus chunk padding.
    char digits[820];
    int count;
    int point;
};

enum ut_Rounding
{
    UT_ROUND_DOWN,
    UT_ROUND_UP,
    UT_ROUND_TIE,
    UT_ROUND_UNSURE
};

// A scaled value Y = I + (f + r) / 2^64, where r in [0, 1) is nonzero exactly when `rest`.
// When not exact, the true value lies in [Y, Y + 2 / 2^64).

/// Rounding of Y to an integer.
inline ut_Rounding roundWhole(uint64_t f, bool rest, bool exact)
{
    constexpr uint64_t half = uint64_t(1) << 63;
    if (f > half || (f == half && rest))
        return UT_ROUND_UP;
    if (exact)
        return f == half ? UT_ROUND_TIE : UT_ROUND_DOWN;
    return f >= half - 2 ? UT_ROUND_UNSURE : UT_ROUND_DOWN;
}

/// Rounding of Y / 10 to an integer.
inline ut_Rounding roundTenth(uint64_t integer, uint64_t f, bool rest, bool exact)
{
    unsigned d = unsigned(integer % 10);
    if (d > 5)
        return UT_ROUND_UP;
    if (d < 4)
        return UT_ROUND_DOWN;
    if (d == 4)
        return exact || f < ~uint64_t(0) - 2 ? UT_ROUND_DOWN : UT_ROUND_UNSURE;
    if (f || rest)
        return UT_ROUND_UP;
    return exact ? UT_ROUND_TIE : UT_ROUND_UNSURE;
}

/// Bits [pos, pos + 64) of a 192-bit number w[0] (low) .. w[2] (high); zero beyond it.
inline uint64_t bits192(const uint64_t* w, int pos)
{
    if (pos >= 192)
        return 0;
    int word = pos / 64;
    int rest = pos % 64;
    uint64_t r = w[word] >> rest;
    if (rest && word + 1 < 3)
        r |= w[word + 1] << (64 - rest);
    return r;
}

/// Whether any of the bits below pos of a 192-bit number is set.
inline bool anyBits192Below(const uint64_t* w, int pos)
{
    if (pos <= 0)
        return false;
    if (pos >= 192)
        return w[0] | w[1] | w[2];
    int word = pos / 64;
    int rest = pos % 64;
    for (int i = 0; i < word; ++i)
        if (w[i])
            return true;
    return rest && (w[word] & ((uint64_t(1) << rest) - 1));
}

/// The largest digit count the fast conversion produces: the rounded integer and one more
/// digit stay below 10^19.
constexpr int UT_FAST_DIGITS = 18;

/// Rounds v = m * 2^e (v >= 1, v < 2^64) with exact integer arithmetic.
/// fixed: F = nd digits after the point, else nd significant digits.
void roundIntegerRange(uint64_t m, int e, bool fixed, int nd, uint64_t& result, int& point)
{
    uint64_t whole;
    uint64_t fraction = 0;
    int fractionBits = 0;
    if (e >= 0)
        whole = m << e;
    else
    {
        fractionBits = -e;
        whole = m >> fractionBits;
        fraction = m & ((uint64_t(1) << fractionBits) - 1);
    }
    int wholeDigits = decimalDigitCount(whole);
    int scale = fixed ? nd : nd - wholeDigits;
    uint64_t r;
    bool up;
    if (scale == 0)
    {
        r = whole;
        uint64_t half = fractionBits ? uint64_t(1) << (fractionBits - 1) : 0;
        up = fractionBits && (fraction > half || (fraction == half && (r & 1)));
    }
    else if (scale < 0)
    {
        uint64_t p = theUTPow10U64[-scale];
        r = whole / p;
        uint64_t rem = whole % p;
        up = rem > p - rem || (rem == p - rem && (fraction || (r & 1)));
    }
    else if (!fraction)
    {
        r = whole * theUTPow10U64[scale];
        up = false;
    }
    else
    {
        // v * 10^scale = m * 5^scale * 2^(e + scale), with e < 0.
        u128 x = u128(m) * theUTPow5U64[scale];
        int shift = e + scale;
        if (shift >= 0)
        {
            r = uint64_t(x << shift);
            up = false;
        }
        else
        {
            int k = -shift;
            r = uint64_t(x >> k);
            u128 low = x & ((u128(1) << k) - 1);
            u128 half = u128(1) << (k - 1);
            up = low > half || (low == half && (r & 1));
        }
    }
    r += up;
    if (fixed)
    {
        point = decimalDigitCount(r) - nd;
    }
    else
    {
        point = wholeDigits;
        if (r == theUTPow10U64[nd])
        {
            r = theUTPow10U64[nd - 1];
            ++point;
        }
    }
    result = r;
}

/// The fast conversion of v = m * 2^e (m > 0) to a rounded integer R with nd significant
/// digits (fixed false) or nd digits after the point (fixed true): value ~ R * 10^(point -
/// digits of R). Returns false when it cannot decide the rounding or the digits do not fit.
bool fastDigits(uint64_t m, int e, bool fixed, int64_t nd, uint64_t& result, int& point)
{
    int e2 = bitLength(m) - 1 + e;   // v in [2^e2, 2^(e2 + 1))
    int d0 = floorLog10Pow2(e2) + 1; // the point is d0 or d0 + 1
    int scale;
    if (fixed)
    {
        if (d0 + 1 + nd > UT_FAST_DIGITS)
            return false;
        if (d0 + 1 + nd < 0) // v * 10^nd < 0.1
        {
            result = 0;
            point = int(-nd);
            return true;
        }
        scale = int(nd);
    }
    else
    {
        if (nd > UT_FAST_DIGITS)
            return false;
        scale = int(nd) - d0;
    }

    if (e2 >= 0 && e2 < 64)
    {
        roundIntegerRange(m, e, fixed, int(nd), result, point);
        return true;
    }

    // Y = v * 10^scale as I + f / 2^64 (+ rest).
    uint64_t integer, f;
    bool rest, exact;
    if (scale >= 0 && scale <= 27 && e + scale < 0)
    {
        // m * 5^scale is exact in 128 bits.
        u128 x = u128(m) * theUTPow5U64[scale];
        uint64_t w[3] = {uint64_t(x), uint64_t(x >> 64), 0};
        int k = -(e + scale);
        integer = bits192(w, k);
        f = k >= 64 ? bits192(w, k - 64) : bits192(w, 0) << (64 - k);
        rest = k > 64 && anyBits192Below(w, k - 64);
        exact = true;
    }
    else
    {
        if (scale < UT_POW10_MIN || scale > UT_POW10_MAX)
            return false;
        int lz = __builtin_clzll(m);
        uint64_t mn = m << lz;
        const Pow10& t = pow10Significand(scale);
        u128 lowProduct = u128(mn) * t.lo;
        u128 highProduct = u128(mn) * t.hi;
        uint64_t w[3];
        w[0] = uint64_t(lowProduct);
        u128 mid = (lowProduct >> 64) + uint64_t(highProduct);
        w[1] = uint64_t(mid);
        w[2] = uint64_t(highProduct >> 64) + uint64_t(mid >> 64);
        // Y = P * 2^(e - lz + E): P has `shift` fraction bits.
        int shift = -(e - lz + pow10Exponent(scale));
        if (shift < 64)
            return false;
        integer = bits192(w, shift);
        f = bits192(w, shift - 64);
        rest = anyBits192Below(w, shift - 64);
        exact = scale >= 0 && scale <= 55;
    }

    ut_Rounding rounding;
    uint64_t base;
    if (fixed)
    {
        rounding = roundWhole(f, rest, exact);
        base = integer;
    }
    else if (integer >= theUTPow10U64[nd])
    {
        rounding = roundTenth(integer, f, rest, exact);
        base = integer / 10;
        ++d0;
    }
    else
    {
        rounding = roundWhole(f, rest, exact);
        base = integer;
    }
    if (rounding == UT_ROUND_UNSURE)
        return false;
    uint64_t r = base + (rounding == UT_ROUND_UP || (rounding == UT_ROUND_TIE && (base & 1)));
    if (fixed)
    {
        point = r ? decimalDigitCount(r) - int(nd) : int(-nd);
    }
    else
    {
        point = d0;
        if (r == theUTPow10U64[nd])
        {
            r = theUTPow10U64[nd - 1];
            ++point;
        }
    }
    result = r;
    return true;
}

/// Appends the 19 digits of chunk (with leading zeros) or, for the first chunk, its digits
/// without leading zeros.
inline int appendChunk(char* out, int count, uint64_t chunk, bool padded)
{
    char tmp[20];
    char* start = writeDecimalBackward(tmp + 20, chunk);
    int n = int(tmp + 20 - start);
    if (padded)
    {
        std::memset(out + count, '0', size_t(19 - n));
        count += 19 - n;
    }
    std::memcpy(out + count, start, size_t(n));
    return count + n;
}

/// The exact decimal expansion of m * 2^e (m > 0): significant digits without leading or
/// trailing zeros, and the point.
void exactExpansion(uint64_t m, int e, ut_DecimalDigits& out)
{
    constexpr uint64_t chunkScale = 10000000000000000000ull; // 10^19
    int count = 0;
    int point = 0;
    if (e >= 0)
    {
        UT_BigUnsigned big(m);
        big.shiftLeft(e);
        uint64_t chunks[20];
        int chunkCount = 0;
        while (!big.isZero())
            chunks[chunkCount++] = big.divRem(chunkScale);
        for (int i = chunkCount - 1; i >= 0; --i)
            count = appendChunk(out.digits, count, chunks[i], i != chunkCount - 1);
        point = count;
    }
    else
    {
        int k = -e;
        uint64_t whole = k < 64 ? m >> k : 0;
        uint64_t fraction = k < 64 ? m & ((uint64_t(1) << k) - 1) : m;
        if (whole)
        {
            count = appendChunk(out.digits, 0, whole, false);
            point = count;
        }
        UT_BigUnsigned big(fraction);
        while (!big.isZero())
        {
            big.mul(chunkScale);
            uint64_t chunk = big.takeBitsFrom(k);
            if (count == 0)
            {
                if (chunk == 0)
                {
                    point -= 19;
                    continue;
                }
                int before = count;
                count = appendChunk(out.digits, count, chunk, false);
                point -= 19 - (count - before);
                continue;
            }
            count = appendChunk(out.digits, count, chunk, true);
        }
    }
    while (count > 0 && out.digits[count - 1] == '0')
        --count;
    out.count = count;
    out.point = point;
}

/// Rounds the exact expansion to keep digits (ties to even); keep may be 0 or negative.
void roundExpansion(ut_DecimalDigits& d, int64_t keep)
{
    if (keep >= d.count)
        return;
    if (keep < 0)
    {
        d.count = 0;
        return;
    }
    char next = d.digits[keep];
    bool beyond = d.count > keep + 1; // no trailing zeros: anything beyond is nonzero
    bool odd = keep > 0 && ((d.digits[keep - 1] - '0') & 1);
    bool up = next > '5' || (next == '5' && (beyond || odd));
    int count = int(keep);
    if (up)
    {
        int i = count - 1;
        while (i >= 0 && d.digits[i] == '9')
            --i;
        if (i < 0)
        {
            d.digits[0] = '1';
            count = 1;
            ++d.point;
        }
        else
        {
            ++d.digits[i];
            count = i + 1;
        }
    }
    while (count > 0 && d.digits[count - 1] == '0')
        --count;
    d.count = count;
}

/// Digits of v = m * 2^e (m > 0): nd significant digits (fixed false) or nd digits after the
/// point (fixed true), correctly rounded with ties to even.
void decimalDigits(uint64_t m, int e, bool fixed, int64_t nd, ut_DecimalDigits& out)
{
    uint64_t r;
    int point;
    if (fastDigits(m, e, fixed, nd, r, point))
    {
        if (r == 0)
        {
            out.count = 0;
            out.point = point;
            return;
        }
        char* start = writeDecimalBackward(out.digits + 20, r);
        int n = int(out.digits + 20 - start);
        while (start[n - 1] == '0') // r > 0, so a nonzero digit stops this
            --n;
        std::memmove(out.digits, start, size_t(n));
        out.count = n;
        out.point = point;
        return;
    }
    exactExpansion(m, e, out);
    if (fixed)
    {
        int64_t keep = int64_t(out.point) + nd;
        roundExpansion(out, keep);
        if (out.count == 0)
            out.point = int(-nd);
    }
    else
    {
        roundExpansion(out, nd);
    }
}

inline void writeSign(ut_Sink& sink, bool negative, unsigned flags)
{
    if (negative)
        sink.put('-');
    else if (flags & UT_WRITE_SIGN)
        sink.put('+');
}

/// The integer digits (at least "0"), then '.' and fraction digits F when F > 0.
void writeFixedForm(ut_Sink& sink, const ut_DecimalDigits& d, int64_t fractionDigits,
                    unsigned flags)
{
    int n = d.count;
    int64_t point = d.point;
    if (point > 0)
    {
        if ((flags & UT_WRITE_GROUP) && point > 3)
        {
            int64_t first = point % 3 ? point % 3 : 3;
            for (int64_t i = 0; i < point;)
            {
                int64_t g = i == 0 ? first : 3;
                int64_t have = std::clamp<int64_t>(n - i, 0, g);
                sink.put(d.digits + i, uint64_t(have));
                sink.fill('0', uint64_t(g - have));
                i += g;
                if (i < point)
                    sink.put(',');
            }
        }
        else
        {
            int64_t have = std::min<int64_t>(n, point);
            sink.put(d.digits, uint64_t(have));
            sink.fill('0', uint64_t(point - have));
        }
    }
    else
    {
        sink.put('0');
    }
    if (fractionDigits <= 0)
        return;
    sink.put('.');
    int64_t zeros = point < 0 ? std::min<int64_t>(-point, fractionDigits) : 0;
    sink.fill('0', uint64_t(zeros));
    int64_t from = point > 0 ? point : 0;
    int64_t shown = std::clamp<int64_t>(n - from, 0, fractionDigits - zeros);
    sink.put(d.digits + from, uint64_t(shown));
    sink.fill('0', uint64_t(fractionDigits - zeros - shown));
}

/// One digit, '.' and the further digits up to digitCount in all, then the exponent.
void writeExponentForm(ut_Sink& sink, const ut_DecimalDigits& d, int64_t digitCount, unsigned flags)
{
    int n = d.count;
    sink.put(n ? d.digits[0] : '0');
    if (digitCount > 1)
    {
        sink.put('.');
        int64_t shown = std::clamp<int64_t>(n - 1, 0, digitCount - 1);
        sink.put(d.digits + 1, uint64_t(shown));
        sink.fill('0', uint64_t(digitCount - 1 - shown));
    }
    sink.put((flags & UT_WRITE_UPPER) ? 'E' : 'e');
    int x = d.point - 1;
    sink.put(x < 0 ? '-' : '+');
    unsigned a = unsigned(x < 0 ? -x : x);
    char tmp[12];
    char* start = writeDecimalBackward(tmp + 12, a);
    if (a < 10)
        *--start = '0';
    sink.put(start, uint64_t(tmp + 12 - start));
}

/// The room writeGeneralDirect needs: a sign, 18 digits, the point, "0.000" before them or an
/// exponent of three digits after them.
constexpr uint64_t UT_GENERAL_DIRECT_ROOM = 32;

/// The general style of the digits R (R > 0) and point that fastDigits gave for `general`
/// significant digits, written straight into out (UT_GENERAL_DIRECT_ROOM bytes): the same text
/// as writeFixedForm and writeExponentForm make of them without grouping. The usual road of a
/// double printed with "%g"-like precision, so it skips the digit record and the sink.
uint64_t writeGeneralDirect(char* out, bool negative, unsigned flags, uint64_t r, int point,
                            int64_t general)
{
    char digits[20];
    char* const first = writeDecimalBackward(digits + 20, r);
    int n = int(digits + 20 - first);
    while (first[n - 1] == '0') // r > 0, so a nonzero digit stops this
        --n;
    char* p = out;
    if (negative)
        *p++ = '-';
    else if (flags & UT_WRITE_SIGN)
        *p++ = '+';
    if (point < -3 || point > general)
    {
        *p++ = first[0];
        if (n > 1)
        {
            *p++ = '.';
            std::memcpy(p, first + 1, size_t(n - 1));
            p += n - 1;
        }
        *p++ = (flags & UT_WRITE_UPPER) ? 'E' : 'e';
        const int x = point - 1;
        *p++ = x < 0 ? '-' : '+';
        const unsigned a = unsigned(x < 0 ? -x : x);
        if (a < 10)
            *p++ = '0';
        char exponent[4];
        char* const start = writeDecimalBackward(exponent + 4, a);
        std::memcpy(p, start, size_t(exponent + 4 - start));
        return uint64_t(p + (exponent + 4 - start) - out);
    }
    if (point <= 0)
    {
        // 0.000ddd: the point, -point zeros, the digits.
        std::memcpy(p, "0.000", size_t(2 - point));
        p += 2 - point;
        std::memcpy(p, first, size_t(n));
        return uint64_t(p + n - out);
    }
    if (n <= point)
    {
        // An integer: the digits and point - n zeros.
        std::memcpy(p, first, size_t(n));
        std::memset(p + n, '0', size_t(point - n));
        return uint64_t(p + point - out);
    }
    std::memcpy(p, first, size_t(point));
    p[point] = '.';
    std::memcpy(p + point + 1, first + point, size_t(n - point));
    return uint64_t(p + n + 1 - out);
}

/// Styles 0 to 2 of a double.
uint64_t writeDecimalStyle(char* buffer, uint64_t room, double value, int precision, int style,
                           unsigned flags)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bool negative = bits >> 63;
    int biased = int((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    ut_Sink sink(buffer, room);

    if (biased == 0x7FF)
    {
        writeSign(sink, negative, flags);
        bool upper = flags & UT_WRITE_UPPER;
        if (fraction)
            sink.put(upper ? "NAN" : "nan", 3);
        else
            sink.put(upper ? "INF" : "inf", 3);
        return sink.result();
    }

    int64_t p = std::max(precision, 0);
    if (style == UT_FLOAT_GENERAL && buffer && room >= UT_GENERAL_DIRECT_ROOM &&
        !(flags & UT_WRITE_GROUP) && (biased | fraction) != 0)
    {
        uint64_t m = biased ? fraction | (uint64_t(1) << 52) : fraction;
        int e = (biased ? biased : 1) - 1075;
        const int64_t general = std::max<int64_t>(p, 1);
        uint64_t r;
        int point;
        if (fastDigits(m, e, false, general, r, point))
            return writeGeneralDirect(buffer, negative, flags, r, point, general);
    }
    ut_DecimalDigits d;
    if (biased == 0 && fraction == 0)
    {
        d.digits[0] = '0';
        d.count = 1;
        d.point = 1;
    }
    else
    {
        uint64_t m = biased ? fraction | (uint64_t(1) << 52) : fraction;
        int e = (biased ? biased : 1) - 1075;
        if (style == UT_FLOAT_FIXED)
            decimalDigits(m, e, true, p, d);
        else if (style == UT_FLOAT_GENERAL)
            decimalDigits(m, e, false, std::max<int64_t>(p, 1), d);
        else
            decimalDigits(m, e, false, p + 1, d);
    }

    writeSign(sink, negative, flags);
    if (style == UT_FLOAT_FIXED)
    {
        writeFixedForm(sink, d, p, flags);
    }
    else if (style == UT_FLOAT_EXPONENT)
    {
        writeExponentForm(sink, d, p + 1, flags);
    }
    else
    {
        int64_t general = std::max<int64_t>(p, 1);
        if (d.point < -3 || d.point > general)
            writeExponentForm(sink, d, d.count, flags);
        else
            writeFixedForm(sink, d, std::max<int64_t>(d.count - d.point, 0), flags);
    }
    return sink.result();
}

/// Style 3 on the bits of a format with fractionBits and exponentBits.
uint64_t writeHexStyle(char* buffer, uint64_t room, uint64_t bits, int fractionBits,
                       int exponentBits, int precision, unsigned flags)
{
    ut_Sink sink(buffer, room);
    bool upper = flags & UT_WRITE_UPPER;
    uint64_t exponentMask = (uint64_t(1) << exponentBits) - 1;
    uint64_t biased = (bits >> fractionBits) & exponentMask;
    uint64_t fraction = bits & ((uint64_t(1) << fractionBits) - 1);
    bool negative = (bits >> (fractionBits + exponentBits)) & 1;
    int bias = int(exponentMask >> 1);

    if (biased == exponentMask && fraction)
    {
        sink.put(upper ? "NAN" : "nan", 3);
        return sink.result();
    }
    writeSign(sink, negative, flags);
    if (biased == exponentMask)
    {
        sink.put(upper ? "INF" : "inf", 3);
        return sink.result();
    }
    if (flags & UT_WRITE_ALTERNATE)
        sink.put("0x", 2);

    int lead;
    int exponent;
    uint64_t word; // fraction bits below the leading one, aligned to bit 63
    if (biased == 0 && fraction == 0)
    {
        lead = 0;
        exponent = 0;
        word = 0;
    }
    else if (biased == 0)
    {
        int top = 63 - __builtin_clzll(fraction);
        lead = 1;
        exponent = top - (fractionBits + bias - 1);
        uint64_t below = fraction & ((uint64_t(1) << top) - 1);
        word = top ? below << (64 - top) : 0;
    }
    else
    {
        lead = 1;
        exponent = int(biased) - bias;
        word = fraction << (64 - fractionBits);
    }

    int64_t p = std::max(precision, 0);
    int hexDigits = (fractionBits + 3) / 4;
    if (p < hexDigits && word)
    {
        uint64_t halfUnit = uint64_t(1) << (63 - 4 * p);
        uint64_t sum = word + halfUnit;
        if (sum < word)
            ++lead;
        word = sum;
    }

    sink.put(char('0' + lead));
    if (p > 0)
    {
        sink.put('.');
        const char* alphabet = upper ? theUpperDigits : theLowerDigits;
        int64_t shown = std::min<int64_t>(p, 16);
        char tmp[16];
        for (int i = 0; i < shown; ++i)
            tmp[i] = alphabet[(word >> (60 - 4 * i)) & 15];
        sink.put(tmp, uint64_t(shown));
        sink.fill('0', uint64_t(p - shown));
    }
    sink.put('p');
    sink.put(exponent < 0 ? '-' : '+');
    char tmp[12];
    char* start = writeDecimalBackward(tmp + 12, unsigned(exponent < 0 ? -exponent : exponent));
    sink.put(start, uint64_t(tmp + 12 - start));
    return sink.result();
}

inline bool validFloatCall(char* buffer, uint64_t room, int style)
{
    return style >= UT_FLOAT_GENERAL && style <= UT_FLOAT_HEX && !(buffer && room == 0);
}

} // namespace

uint64_t UTwriteInteger(char* buffer, uint64_t room, int8_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeSigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteInteger(char* buffer, uint64_t room, uint8_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeUnsigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteInteger(char* buffer, uint64_t room, int16_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeSigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteInteger(char* buffer, uint64_t room, uint16_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeUnsigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteInteger(char* buffer, uint64_t room, int32_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeSigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteInteger(char* buffer, uint64_t room, uint32_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeUnsigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteInteger(char* buffer, uint64_t room, int64_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeSigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteInteger(char* buffer, uint64_t room, uint64_t value, unsigned base, int minDigits,
                        unsigned flags)
{
    return writeUnsigned(buffer, room, value, base, minDigits, flags);
}

uint64_t UTwriteFloat(char* buffer, uint64_t room, double value, int precision, int style,
                      unsigned flags)
{
    if (!validFloatCall(buffer, room, style))
        return 0;
    if (style == UT_FLOAT_HEX)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return writeHexStyle(buffer, room, bits, 52, 11, precision, flags);
    }
    return writeDecimalStyle(buffer, room, value, precision, style, flags);
}

uint64_t UTwriteFloat(char* buffer, uint64_t room, float value, int precision, int style,
                      unsigned flags)
{
    if (!validFloatCall(buffer, room, style))
        return 0;
    if (style == UT_FLOAT_HEX)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return writeHexStyle(buffer, room, bits, 23, 8, precision, flags);
    }
    return writeDecimalStyle(buffer, room, double(value), precision, style, flags);
}

uint64_t UTwriteFloat(char* buffer, uint64_t room, Imath::half value, int precision, int style,
                      unsigned flags)
{
    if (!validFloatCall(buffer, room, style))
        return 0;
    if (style == UT_FLOAT_HEX)
        return writeHexStyle(buffer, room, value.bits(), 10, 5, precision, flags);
    return writeDecimalStyle(buffer, room, double(float(value)), precision, style, flags);
}
