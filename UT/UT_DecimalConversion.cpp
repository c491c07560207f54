/*
 * Builds the power-of-ten table during compilation and implements the multi-word integer the exact
 * conversions work on. ut_ConstBig supplies exact powers of five to buildPow10Table, and static
 * assertions then check both shift-and-multiply logarithm formulas from the header against the
 * result, so a changed constant or range stops the build. UT_BigUnsigned keeps its value in the
 * low mySize words with a non-zero top word; zero has no words. Its sizes, comparisons and bit
 * counts rest on that, so operations that can leave leading zero words end with trim(), and words
 * above mySize hold no meaningful data.
 */
#include "UT_DecimalConversion.h"

#include <cassert>
#include <cstring>

namespace UT_DecimalConversion
{

namespace
{
using u128 = unsigned __int128;

// ---------------------------------------------------------------------------------------------
// The power-of-ten table is computed by the compiler from exact integer arithmetic, so that
// every entry is the true 10^q rounded down, checked against the exponent formula.

/// Small big number for the compile-time table: 2^1024 has 17 words.
struct ut_ConstBig
{
    // Bit 1024 lies in word 16, hence 17 words. The powers of five stay smaller: 5^343, the
    // largest one built, has 797 bits.
    uint64_t w[17] = {};
    int n = 0;
};

constexpr int constBitLength(const ut_ConstBig& b)
{
    // __builtin_clzll is undefined for 0, so zero is answered first; otherwise the top word must
    // be non-zero, which constDiv restores by trimming.
    if (b.n == 0)
        return 0;
    return 64 * (b.n - 1) + (64 - __builtin_clzll(b.w[b.n - 1]));
}

constexpr void constMul(ut_ConstBig& b, uint64_t m)
{
    uint64_t carry = 0;
    for (int i = 0; i < b.n; ++i)
    {
        // Cannot overflow: (2^64 - 1)^2 + (2^64 - 1) is still below 2^128.
        u128 p = u128(b.w[i]) * m + carry;
        b.w[i] = uint64_t(p);
        carry = uint64_t(p >> 64);
    }
    if (carry)
        b.w[b.n++] = carry;
}

constexpr void constDiv(ut_ConstBig& b, uint64_t d)
{
    uint64_t rem = 0;
    for (int i = b.n - 1; i >= 0; --i)
    {
        // rem is below d, so the quotient of each step fits in one word.
        u128 cur = (u128(rem) << 64) | b.w[i];
        b.w[i] = uint64_t(cur / d);
        rem = uint64_t(cur % d);
    }
    while (b.n > 0 && b.w[b.n - 1] == 0)
        --b.n;
}

/// 128 bits of b starting at bit position pos.
constexpr u128 constBits128(const ut_ConstBig& b, int pos)
{
    int word = pos / 64;
    int rest = pos % 64;
    u128 r = 0;
    // A 128-bit window that does not start on a word boundary touches three words. For pos = 70,
    // word is 1 and rest is 6, so the three land at bits -6, 58 and 122; with rest 0 the third
    // would land at 128, a shift that is undefined and therefore skipped.
    for (int i = 0; i < 3; ++i)
    {
        int wi = word + i;
        uint64_t v = wi < b.n ? b.w[wi] : 0;
        int at = 64 * i - rest; // where bit 0 of v lands
        if (at >= 128)
            continue;
        r |= at >= 0 ? u128(v) << at : u128(v >> -at);
    }
    return r;
}

// Carries the table and the check result out of a single constexpr evaluation, so that a
// static_assert can read the flag.
struct ut_Pow10Build
{
    Pow10Table table = {};
    bool exponentsAgree = true;
};

constexpr ut_Pow10Build buildPow10Table()
{
    ut_Pow10Build t;

    // 10^q = 5^q * 2^q: the top 128 bits of 5^q.
    ut_ConstBig p;
    p.w[0] = 1;
    p.n = 1;
    for (int q = 0; q <= UT_POW10_MAX; ++q)
    {
        int b = constBitLength(p);
        // Either way the leading bit ends up at bit 127. For q = 1, 5 has b = 3 bits and is
        // shifted up by 125, giving the exponent 1 + 3 - 128 = -124, which is what
        // pow10Exponent(1) returns. Up to 128 bits nothing is lost; beyond that the lower bits are
        // cut off, which rounds down.
        u128 v = b <= 128 ? constBits128(p, 0) << (128 - b) : constBits128(p, b - 128);
        t.table.entries[q - UT_POW10_MIN] = {uint64_t(v >> 64), uint64_t(v)};
        if (q + b - 128 != pow10Exponent(q))
            t.exponentsAgree = false;
        constMul(p, 5);
    }

    // 10^-k = 1 / (5^k * 2^k): floor(2^(b + 127) / 5^k) where 5^k has b bits. Nested floors
    // of integer divisions are exact, so r = floor(2^1024 / 5^k) follows from dividing by 5
    // once per step, and the entry is r shifted right by 1024 - (b + 127).
    ut_ConstBig s;
    s.w[0] = 1;
    s.n = 1;
    ut_ConstBig r;
    r.w[16] = 1;
    r.n = 17;
    for (int k = 1; k <= -UT_POW10_MIN; ++k)
    {
        constMul(s, 5);
        constDiv(r, 5);
        int b = constBitLength(s);
        // For k = 1, b is 3 and the window starts at bit 894; for k = 343, b is 797 and it starts
        // at bit 100. Extending the table further down lowers this position, and it must not
        // become negative.
        u128 q = constBits128(r, 1024 - (b + 127));
        t.table.entries[-k - UT_POW10_MIN] = {uint64_t(q >> 64), uint64_t(q)};
        // Besides the exponent, this checks that bit 127 is set, so each entry is a full 128-bit
        // significand.
        if (-(b + 127) - k != pow10Exponent(-k) || (q >> 127) != 1)
            t.exponentsAgree = false;
    }
    return t;
}

constexpr ut_Pow10Build thePow10Build = buildPow10Table();
static_assert(thePow10Build.exponentsAgree, "power-of-ten exponent formula is off");

constexpr bool checkFloorLog10Pow2()
{
    // k = floor(x log10 2) exactly when k log2 10 <= x < (k + 1) log2 10. For k != 0 the
    // product k log2 10 is irrational, so against an integer x these read through its floor,
    // floor(k log2 10) = pow10Exponent(k) + 127, which the table build has checked.
    for (int x = -1100; x <= 1100; ++x)
    {
        int k = floorLog10Pow2(x);
        // For x = 10, k is 3: floor(3 log2 10) = 9 is below 10, and 10 is not above floor(4 log2
        // 10) = 13. Zero is handled apart because 0 log2 10 is an integer, so the strict
        // comparison would wrongly reject x = 0.
        bool above = k == 0 ? x >= 0 : pow10Exponent(k) + 127 < x;
        bool below = k + 1 == 0 ? x < 0 : x <= pow10Exponent(k + 1) + 127;
        if (!above || !below)
            return false;
    }
    return true;
}
static_assert(checkFloorLog10Pow2(), "floor(x log10 2) formula is off");

} // namespace

// The header's extern declaration gives this constant external linkage. Being
// constant-initialised, it can be read even by code that runs during static initialisation.
constexpr Pow10Table theUTPow10Table = thePow10Build.table;

// Ends at 10^19 because 10^20 exceeds 2^64.
const uint64_t theUTPow10U64[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// Ends at 5^27 because 5^28 exceeds 2^64; mulPow5 relies on this last entry for its largest step.
const uint64_t theUTPow5U64[28] = {
    1ull,
    5ull,
    25ull,
    125ull,
    625ull,
    3125ull,
    15625ull,
    78125ull,
    390625ull,
    1953125ull,
    9765625ull,
    48828125ull,
    244140625ull,
    1220703125ull,
    6103515625ull,
    30517578125ull,
    152587890625ull,
    762939453125ull,
    3814697265625ull,
    19073486328125ull,
    95367431640625ull,
    476837158203125ull,
    2384185791015625ull,
    11920928955078125ull,
    59604644775390625ull,
    298023223876953125ull,
    1490116119384765625ull,
    7450580596923828125ull,
};

// ---------------------------------------------------------------------------------------------
// UT_BigUnsigned

int UT_BigUnsigned::bitLength() const
{
    if (mySize == 0)
        return 0;
    return 64 * (mySize - 1) + (64 - __builtin_clzll(myWords[mySize - 1]));
}

void UT_BigUnsigned::mulAdd(uint64_t m, uint64_t add)
{
    // Starting with add as the carry also covers a zero number: the loop does not run and add
    // becomes the first word.
    uint64_t carry = add;
    for (int i = 0; i < mySize; ++i)
    {
        u128 p = u128(myWords[i]) * m + carry;
        myWords[i] = uint64_t(p);
        carry = uint64_t(p >> 64);
    }
    if (carry)
    {
        assert(mySize < CAPACITY);
        myWords[mySize++] = carry;
    }
    trim();
}

void UT_BigUnsigned::mulPow5(int k)
{
    // Uses the fewest one-word multiplications: k = 60 takes 5^27 twice and then 5^6. A k of 0 or
    // less leaves the number unchanged.
    for (; k >= 27; k -= 27)
        mul(theUTPow5U64[27]);
    if (k > 0)
        mul(theUTPow5U64[k]);
}

void UT_BigUnsigned::shiftLeft(int bits)
{
    if (mySize == 0 || bits == 0)
        return;
    int words = bits / 64;
    int rest = bits % 64;
    // Counts a spare word for the bits pushed out of the top, even if it turns out empty and is
    // trimmed. One word shifted by 70 needs 1 + 1 + 1 = 3 words of room.
    int newSize = mySize + words + (rest ? 1 : 0);
    assert(newSize <= CAPACITY);
    // Whole-word shifts are separate because the other branch would shift a word right by 64,
    // which is undefined. Both branches run from the top down so that no source word is
    // overwritten before it is read.
    if (rest == 0)
    {
        for (int i = mySize - 1; i >= 0; --i)
            myWords[i + words] = myWords[i];
    }
    else
    {
        // The loop ORs into this word first, and it may hold leftover data.
        myWords[mySize + words] = 0;
        for (int i = mySize - 1; i >= 0; --i)
        {
            myWords[i + words + 1] |= myWords[i] >> (64 - rest);
            myWords[i + words] = myWords[i] << rest;
        }
    }
    for (int i = 0; i < words; ++i)
        myWords[i] = 0;
    mySize = newSize;
    trim();
}

uint64_t UT_BigUnsigned::divRem(uint64_t d)
{
    uint64_t rem = 0;
    for (int i = mySize - 1; i >= 0; --i)
    {
        u128 cur = (u128(rem) << 64) | myWords[i];
        myWords[i] = uint64_t(cur / d);
        rem = uint64_t(cur % d);
    }
    trim();
    return rem;
}

uint64_t UT_BigUnsigned::takeBitsFrom(int bit)
{
    int word = bit / 64;
    int rest = bit % 64;
    if (word >= mySize)
        return 0;
    uint64_t r = myWords[word] >> rest;
    // With rest 0 the first word already supplies all 64 bits, and a shift by 64 would be
    // undefined.
    if (rest && word + 1 < mySize)
        r |= myWords[word + 1] << (64 - rest);
    assert(mySize <= word + 2);
    // Keeps only the rest bits below the cut; cutting at bit 70 leaves the low 6 bits of word 1.
    // Lowering mySize then drops the word above.
    myWords[word] &= rest ? (uint64_t(1) << rest) - 1 : 0;
    mySize = word + 1;
    trim();
    return r;
}

int UT_BigUnsigned::compare(const UT_BigUnsigned& other) const
{
    // Without leading zero words, the number with more words is the larger one.
    if (mySize != other.mySize)
        return mySize < other.mySize ? -1 : 1;
    for (int i = mySize - 1; i >= 0; --i)
        if (myWords[i] != other.myWords[i])
            return myWords[i] < other.myWords[i] ? -1 : 1;
    return 0;
}

void UT_BigUnsigned::subtract(const UT_BigUnsigned& other)
{
    uint64_t borrow = 0;
    for (int i = 0; i < mySize; ++i)
    {
        uint64_t b = i < other.mySize ? other.myWords[i] : 0;
        uint64_t d = myWords[i] - b - borrow;
        // An incoming borrow matters only when the words are equal: 5 - 5 - 1 wraps around and
        // borrows again.
        borrow = (myWords[i] < b || (myWords[i] == b && borrow)) ? 1 : 0;
        myWords[i] = d;
    }
    assert(borrow == 0);
    trim();
}

uint64_t UT_BigUnsigned::top64(bool& lowerBitsSet) const
{
    assert(mySize > 0);
    int n = bitLength();
    if (n <= 64)
    {
        lowerBitsSet = false;
        return myWords[0] << (64 - n);
    }
    int lowBit = n - 64; // first bit of the result
    int word = lowBit / 64;
    int rest = lowBit % 64;
    uint64_t r = myWords[word] >> rest;
    // When rest is not 0, the top bit lies in word + 1, so that word exists.
    if (rest)
        r |= myWords[word + 1] << (64 - rest);
    bool lower = rest && (myWords[word] & ((uint64_t(1) << rest) - 1));
    for (int i = 0; i < word && !lower; ++i)
        lower = myWords[i] != 0;
    lowerBitsSet = lower;
    return r;
}

uint64_t UT_BigUnsigned::divideSmallQuotient(const UT_BigUnsigned& divisor)
{
    int nb = divisor.bitLength();
    assert(nb > 0);
    uint64_t q;
    if (nb <= 64)
    {
        // this < divisor * 2^64 fits in 128 bits.
        assert(mySize <= 2);
        u128 a = mySize == 0
                     ? 0
                     : (mySize == 1 ? u128(myWords[0]) : (u128(myWords[1]) << 64) | myWords[0]);
        u128 b = divisor.myWords[0];
        // The dividend and divisor are copied into a and b before set(0) overwrites this number.
        q = uint64_t(a / b);
        set(0);
        u128 r = a % b;
        myWords[0] = uint64_t(r);
        myWords[1] = uint64_t(r >> 64);
        mySize = 2;
        trim();
        return q;
    }

    // Estimate from the leading bits, which gives at most three too little, then correct.
    int s = nb - 64;
    auto bitsFrom = [](const UT_BigUnsigned& x, int bit, int count)
    {
        // Bits [bit, bit + count) of x, count <= 128.
        int word = bit / 64;
        int rest = bit % 64;
        u128 r = 0;
        for (int i = 0; i < 3; ++i)
        {
            int wi = word + i;
            uint64_t v = wi < x.mySize ? x.myWords[wi] : 0;
            int pos = 64 * i - rest; // where bit 0 of v lands in the result
            if (pos >= 128)
                continue;
            r |= pos >= 0 ? u128(v) << pos : u128(v >> -pos);
        }
        if (count < 128)
            r &= (u128(1) << count) - 1;
        return r;
    };
    // Dropping the low s bits leaves exactly 64 bits of the divisor and at most 128 of this
    // number, since the quotient is below 2^64.
    u128 bTop = bitsFrom(divisor, s, 64);
    u128 aTop = bitsFrom(*this, s, 128);
    // bTop + 1 is more than the divisor divided by 2^s, so q is never too large and the
    // subtraction below cannot go negative. The 128-bit type keeps the + 1 from wrapping when bTop
    // is all ones.
    q = uint64_t(aTop / (bTop + 1));
    UT_BigUnsigned product = divisor;
    product.mul(q);
    subtract(product);
    // Each pass moves one more divisor from the remainder into q, ending once the remainder is
    // below the divisor.
    while (compare(divisor) >= 0)
    {
        subtract(divisor);
        ++q;
    }
    return q;
}

} // namespace UT_DecimalConversion
