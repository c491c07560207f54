// UT_DecimalConversion: the exact arithmetic behind the number printer (UT_NumberWrite) and
// the number parser (UT_NumberParse).
//
// Two tools live here:
//  - a table of the powers of ten 10^q, q in [UT_POW10_MIN, UT_POW10_MAX], each as a 128-bit
//    significand T in [2^127, 2^128) and a binary exponent E with 10^q = T * 2^E, T rounded
//    down (exact for 0 <= q <= 55); the fast paths of both directions multiply by it;
//  - `UT_BigUnsigned`, a fixed-capacity multiple-precision unsigned integer that the exact
//    (slow) paths use when the fast paths cannot decide a rounding.
//
// The big numbers live in the calling thread's own stack frame: every conversion owns its
// working storage, so any number of threads convert at once without a lock, and nothing is
// taken from the heap.
#pragma once

#include <cstdint>

namespace UT_DecimalConversion
{

inline constexpr int UT_POW10_MIN = -343;
inline constexpr int UT_POW10_MAX = 342;

/// 10^q = (hi * 2^64 + lo) * 2^exponent(q), rounded down.
struct Pow10
{
    uint64_t hi;
    uint64_t lo;
};

struct Pow10Table
{
    Pow10 entries[UT_POW10_MAX - UT_POW10_MIN + 1];
};

/// Internal to the library: no symbol for other modules to bind to.
#define UT_DECIMAL_HIDDEN __attribute__((visibility("hidden")))

UT_DECIMAL_HIDDEN extern const Pow10Table theUTPow10Table;

inline const Pow10& pow10Significand(int q)
{
    return theUTPow10Table.entries[q - UT_POW10_MIN];
}

/// Binary exponent of the table entry for 10^q: floor(q * log2(10)) - 127.
inline constexpr int pow10Exponent(int q)
{
    return ((q * 217706) >> 16) - 127;
}

/// floor(x * log10(2)) for |x| <= 1100.
inline constexpr int floorLog10Pow2(int x)
{
    return (x * 78913) >> 18;
}

/// Exact powers of ten that fit in 64 bits, 10^0 .. 10^19.
UT_DECIMAL_HIDDEN extern const uint64_t theUTPow10U64[20];
/// Exact powers of five that fit in 64 bits, 5^0 .. 5^27.
UT_DECIMAL_HIDDEN extern const uint64_t theUTPow5U64[28];

/// Unsigned integer of up to UT_BigUnsigned::CAPACITY 64-bit words, little-endian.
/// Sized for the largest numbers the conversions build: a decimal significand of 801 digits
/// scaled by a power of five, or a double's integer part (1024 bits).
class UT_BigUnsigned
{
public:
    static constexpr int CAPACITY = 48;

    UT_BigUnsigned() : mySize(0) {}
    explicit UT_BigUnsigned(uint64_t v) { set(v); }

    void set(uint64_t v)
    {
        myWords[0] = v;
        mySize = v ? 1 : 0;
    }

    bool isZero() const { return mySize == 0; }
    int bitLength() const;

    /// this = this * m + add.
    void mulAdd(uint64_t m, uint64_t add);
    void mul(uint64_t m) { mulAdd(m, 0); }
    /// this *= 5^k.
    void mulPow5(int k);
    void shiftLeft(int bits);

    /// this /= d; returns the remainder.
    uint64_t divRem(uint64_t d);

    /// Returns the bits at positions >= bit (they must fit in 64 bits) and clears them.
    uint64_t takeBitsFrom(int bit);

    /// -1, 0 or 1 as this is below, equal to or above other.
    int compare(const UT_BigUnsigned& other) const;
    /// this -= other; other must not be larger.
    void subtract(const UT_BigUnsigned& other);

    /// The 64 bits below the top set bit included (the number shifted so that its top bit is
    /// bit 63), and whether any bit below them is set. The number must not be zero.
    uint64_t top64(bool& lowerBitsSet) const;

    /// Quotient of this / divisor, which must be below 2^64; this becomes the remainder.
    uint64_t divideSmallQuotient(const UT_BigUnsigned& divisor);

private:
    void trim()
    {
        while (mySize > 0 && myWords[mySize - 1] == 0)
            --mySize;
    }

    uint64_t myWords[CAPACITY];
    int mySize;
};

} // namespace UT_DecimalConversion
