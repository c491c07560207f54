#include "UT_NumberParse.h"

#include "UT_DecimalConversion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace UT_DecimalConversion;

namespace
{
using u128 = unsigned __int128;

inline bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct ut_DigitValues
{
    uint8_t value[256];
};

constexpr ut_DigitValues makeDigitValues()
{
    ut_DigitValues t{};
    for (int c = 0; c < 256; ++c)
    {
        uint8_t v = 255;
        if (c >= '0' && c <= '9')
            v = uint8_t(c - '0');
        else if (c >= 'A' && c <= 'Z')
            v = uint8_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'z')
            v = uint8_t(c - 'a' + 10);
        t.value[c] = v;
    }
    return t;
}

constexpr ut_DigitValues theDigitValues = makeDigitValues();

/// 0-35 for '0'-'9', 'A'-'Z' and 'a'-'z'; 255 for anything else.
inline unsigned digitValue(char c)
{
    return theDigitValues.value[uint8_t(c)];
}

inline bool isDecimalDigit(char c)
{
    return unsigned(c - '0') < 10;
}

// The 8-byte reads below take the first character as the low byte.
static_assert(std::endian::native == std::endian::little);


/// Reading the text: with a bound nothing at or beyond it is touched; without one the NUL
/// ends the text. Either way the end reads as '\0', which no number contains.
template <bool Bounded> struct ut_Text
{
    const char* end;

    char at(const char* p) const
    {
        if constexpr (Bounded)
            return p < end ? *p : '\0';
        else
            return *p;
    }

    /// Adds the run of decimal digits at p to w (w = w * 10 + digit each, wrapping beyond 19
    /// digits); returns the end of the run. While 8 characters remain before its bound, a
    /// bounded text is read 8 at a time, and the digits that start a chunk are counted and
    /// converted at once.
    const char* addDigits(const char* p, uint64_t& w) const
    {
        if constexpr (Bounded)
        {
            while (end - p >= 8)
            {
                uint64_t chunk;
                std::memcpy(&chunk, p, sizeof(chunk));
                uint64_t mask = UTdecimalNonDigitMask(chunk);
                if (!mask)
                {
                    w = w * 100000000 + UTeightDigitsValue(chunk);
                    p += 8;
                    continue;
                }
                int k = __builtin_ctzll(mask) >> 3; // digits before the first other byte
                if (k)
                {
                    // The k digits in the high bytes, '0's before them.
                    uint64_t shifted =
                        (chunk << (8 * (8 - k))) | (0x3030303030303030ull >> (8 * k));
                    w = w * theUTPow10U64[k] + UTeightDigitsValue(shifted);
                }
                return p + k;
            }
        }
        for (char c; isDecimalDigit(c = at(p)); ++p)
            w = w * 10 + unsigned(c - '0');
        return p;
    }

    /// Whether the text at p starts with word (lower case), compared without case.
    bool startsWith(const char* p, const char* word) const
    {
        for (; *word; ++p, ++word)
            if ((at(p) | 0x20) != *word)
                return false;
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Integers

struct ut_Magnitude
{
    uint64_t value = 0;
    bool negative = false;
    bool overflow = false;
};

/// The base of the digits at p (after blanks and sign): with base 0 or 16 a "0x", with base 0
/// or 2 a "0b" prefix is taken when a digit of its base follows (p then moves past it); with
/// base 0 a '0' followed by '_' or an octal digit selects 8, any other first character 10.
/// Returns 0 when base is 0 and the text is a '0' followed by nothing of the kind.
template <bool Bounded> inline int prefixBase(ut_Text<Bounded> t, const char*& p, int base)
{
    if (t.at(p) != '0')
        return base == 0 ? 10 : base;
    char next = t.at(p + 1);
    char letter = char(next | 0x20);
    if (letter == 'x' && (base == 0 || base == 16) && digitValue(t.at(p + 2)) < 16)
    {
        p += 2;
        return 16;
    }
    if (letter == 'b' && (base == 0 || base == 2) && digitValue(t.at(p + 2)) < 2)
    {
        p += 2;
        return 2;
    }
    if (base == 0 && (next == '_' || (next >= '0' && next <= '7')))
        return 8;
    return base;
}

/// Reads sign, prefix and digits, accumulating the magnitude up to the all-ones value of U.
template <typename U, bool Bounded>
[[gnu::always_inline]] inline int parseMagnitude(const char* text, ut_Text<Bounded> t, int base,
                                                 unsigned flags, ut_Magnitude& out,
                                                 const char*& stop)
{
    const char* p = text;
    if (unsigned(t.at(p) - '1') < 9 && (base == 10 || base == 0))
    {
        base = 10; // the usual text: a decimal number right at the start
    }
    else
    {
        while (isBlank(t.at(p)))
            ++p;
        if (t.at(p) == '\0')
        {
            stop = text;
            return UT_PARSE_NO_NUMBER;
        }
        if (t.at(p) == '-' || t.at(p) == '+')
        {
            out.negative = t.at(p) == '-';
            ++p;
            if (t.at(p) == '\0')
            {
                stop = text;
                return UT_PARSE_NO_NUMBER;
            }
        }
        base = prefixBase(t, p, base);
        if (base == 0) // a '0' followed by no digit of any base: the number 0
        {
            stop = p + 1;
            return UT_PARSE_OK;
        }
    }

    // The magnitude accumulates in 64 bits with overflow detection; the type's own limit is
    // applied at the end, which gives the same verdict as checking it digit by digit.
    const char* digitsStart = p;
    const char* lastDigitEnd = nullptr;
    uint64_t v = 0;
    bool overflow = false;
    bool separators = flags & UT_PARSE_SEPARATORS;
    if (base == 10 && !separators)
    {
        for (char c; isDecimalDigit(c = t.at(p)); ++p)
            v = v * 10 + unsigned(c - '0');
        if (p != digitsStart)
            lastDigitEnd = p;
        if (p - digitsStart > 19) // more digits than 64 bits surely hold: count again, checked
        {
            v = 0;
            for (const char* q = digitsStart; q < p; ++q)
                overflow |= __builtin_mul_overflow(v, 10u, &v) |
                            __builtin_add_overflow(v, unsigned(*q - '0'), &v);
        }
    }
    else
    {
        for (;;)
        {
            char c = t.at(p);
            unsigned d = digitValue(c);
            if (d < unsigned(base))
            {
                overflow |= __builtin_mul_overflow(v, unsigned(base), &v) |
                            __builtin_add_overflow(v, d, &v);
                lastDigitEnd = ++p;
                continue;
            }
            if (c == '_' && separators)
            {
                ++p;
                continue;
            }
            break;
        }
    }
    if (!lastDigitEnd)
    {
        stop = digitsStart;
        return UT_PARSE_NO_NUMBER;
    }
    overflow |= v > std::numeric_limits<U>::max();
    stop = lastDigitEnd;
    out.value = v;
    out.overflow = overflow;
    return UT_PARSE_OK;
}

template <typename T>
int parseInteger(const char* text, const char** end, T* result, int base, unsigned flags)
{
    if (result)
        *result = 0;
    if (!text || !result || (base != 0 && (base < 2 || base > 36)))
        return UT_PARSE_BAD_ARGUMENTS;
    const char* bound = end ? *end : nullptr;
    if (bound && bound < text)
        return UT_PARSE_BAD_ARGUMENTS;

    using U = std::make_unsigned_t<T>;
    ut_Magnitude m;
    const char* stop;
    int status = bound ? parseMagnitude<U, true>(text, {bound}, base, flags, m, stop)
                       : parseMagnitude<U, false>(text, {nullptr}, base, flags, m, stop);
    if (end)
        *end = stop;
    if (status != UT_PARSE_OK)
        return status;

    if constexpr (std::is_signed_v<T>)
    {
        constexpr uint64_t largest = uint64_t(std::numeric_limits<T>::max());
        if (m.overflow || m.value > (m.negative ? largest + 1 : largest))
        {
            *result = m.negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
            return UT_PARSE_OUT_OF_RANGE;
        }
        *result = T(m.negative ? U(U(0) - U(m.value)) : U(m.value));
    }
    else
    {
        if (m.overflow)
        {
            *result = std::numeric_limits<T>::max();
            return UT_PARSE_OUT_OF_RANGE;
        }
        *result = m.negative ? T(T(0) - T(m.value)) : T(m.value);
    }
    return UT_PARSE_OK;
}

// ---------------------------------------------------------------------------------------------
// Floating point

/// A binary target format: values are m * 2^e with m < 2^precision and e in
/// [minExponent, maxExponent].
struct ut_Format
{
    int precision;
    int minExponent;
    int maxExponent;
    int fractionBits;
    int exponentBits;
    uint64_t defaultNaN;
    int zeroDecimal;     ///< values below 10^zeroDecimal round to zero
    int overflowDecimal; ///< values of at least 10^overflowDecimal overflow

    uint64_t infinity() const { return ((uint64_t(1) << exponentBits) - 1) << fractionBits; }
    uint64_t signBit() const { return uint64_t(1) << (fractionBits + exponentBits); }
    uint64_t fractionMask() const { return (uint64_t(1) << fractionBits) - 1; }
};

constexpr ut_Format theDoubleFormat{53, -1074, 971, 52, 11, 0x7FF8000000000000ull, -324, 309};
constexpr ut_Format theFloatFormat{24, -149, 104, 23, 8, 0x7FC00000ull, -46, 39};
constexpr ut_Format theHalfFormat{11, -24, 5, 10, 5, 0x7FFFull, -8, 5};

/// Encodes the rounded mantissa with k significant bits whose top bit has exponent eTop.
template <const ut_Format& f>
inline uint64_t finishRounding(uint64_t mantissa, bool up, int64_t k, int64_t eTop, bool& overflow)
{
    mantissa += up;
    int64_t eLow = eTop - k + 1;
    if (k == f.precision && (mantissa >> f.precision))
    {
        mantissa >>= 1;
        ++eLow;
    }
    if (eLow > f.maxExponent)
    {
        overflow = true;
        return f.infinity();
    }
    if (mantissa >> (f.precision - 1))
        return (uint64_t(eLow - f.minExponent + 1) << f.fractionBits) |
               (mantissa & f.fractionMask());
    return mantissa; // subnormal or zero
}

/// Rounds (top + fraction) * 2^(eTop - 63) to the format, top having bit 63 set and the
/// fraction nonzero exactly when sticky.
template <const ut_Format& f>
uint64_t roundExact(uint64_t top, bool sticky, int64_t eTop, bool& overflow)
{
    int64_t k = std::min<int64_t>(f.precision, eTop - f.minExponent + 1);
    if (k < 0)
        return 0;
    if (k == 0)
        return finishRounding<f>(0, (top >> 63) && ((top << 1) || sticky), 0, eTop, overflow);
    int r = int(64 - k);
    uint64_t mantissa = top >> r;
    uint64_t low = top & ((uint64_t(1) << r) - 1);
    uint64_t half = uint64_t(1) << (r - 1);
    bool up = low > half || (low == half && (sticky || (mantissa & 1)));
    return finishRounding<f>(mantissa, up, k, eTop, overflow);
}

/// w * 10^q rounded to the format from a 128-bit approximation of 10^q. The product is exact
/// when `exact`; otherwise it may be up to two units of its lowest bit too small. Returns
/// false when that leaves the rounding open.
template <const ut_Format& f>
[[gnu::always_inline]] inline bool approximateDecimal(uint64_t w, int q, bool exact, uint64_t& bits,
                                                      bool& overflow)
{
    int lz = __builtin_clzll(w);
    uint64_t wn = w << lz;
    const Pow10& t = pow10Significand(q);
    u128 lowProduct = u128(wn) * t.lo;
    u128 highProduct = u128(wn) * t.hi;
    uint64_t lo = uint64_t(lowProduct);
    u128 midSum = (lowProduct >> 64) + uint64_t(highProduct);
    uint64_t mid = uint64_t(midSum);
    uint64_t hi = uint64_t(highProduct >> 64) + uint64_t(midSum >> 64);
    int u = (hi >> 63) ? 0 : 1;
    if (u)
    {
        hi = (hi << 1) | (mid >> 63);
        mid = (mid << 1) | (lo >> 63);
        lo <<= 1;
    }
    int64_t eTop = 191 + pow10Exponent(q) - lz - u;
    int64_t k = std::min<int64_t>(f.precision, eTop - f.minExponent + 1);
    if (k < 0)
    {
        bits = 0;
        return true;
    }
    uint64_t mantissa, low, half;
    if (k == 0)
    {
        mantissa = 0;
        low = hi;
        half = uint64_t(1) << 63;
    }
    else
    {
        int r = int(64 - k);
        mantissa = hi >> r;
        low = hi & ((uint64_t(1) << r) - 1);
        half = uint64_t(1) << (r - 1);
    }
    bool up;
    if (low > half)
        up = true;
    else if (low == half)
    {
        if (mid | lo)
            up = true;
        else if (exact)
            up = mantissa & 1;
        else
            return false;
    }
    else
    {
        if (!exact && low == half - 1 && mid >= ~uint64_t(0) - 1)
            return false;
        up = false;
    }
    bits = finishRounding<f>(mantissa, up, k, eTop, overflow);
    return true;
}

/// The exact conversion of the significant digits between first and mantissaEnd (digits,
/// '.' and '_'), whose first digit has decimal position lead10: value = 0.d1d2... * 10^lead10.
/// Only the first 800 digits are kept, a nonzero rest stands as one more digit 1: no halfway
/// point between two doubles has that many digits, so the rounding stays the same.
template <const ut_Format& f>
[[gnu::noinline]] uint64_t exactDecimal(const char* first, const char* mantissaEnd, int64_t lead10,
                                        bool& overflow)
{
    constexpr int maxDigits = 800;
    UT_BigUnsigned digits;
    int count = 0;
    uint64_t chunk = 0;
    int inChunk = 0;
    bool rest = false;
    for (const char* p = first; p < mantissaEnd; ++p)
    {
        unsigned d = unsigned(*p - '0');
        if (d >= 10)
            continue;
        if (count == maxDigits)
        {
            if (d)
            {
                rest = true;
                break;
            }
            continue;
        }
        chunk = chunk * 10 + d;
        ++count;
        if (++inChunk == 19)
        {
            digits.mulAdd(theUTPow10U64[19], chunk);
            chunk = 0;
            inChunk = 0;
        }
    }
    if (inChunk)
        digits.mulAdd(theUTPow10U64[inChunk], chunk);
    if (rest)
    {
        digits.mulAdd(10, 1);
        ++count;
    }

    int64_t q = lead10 - count; // value = digits * 10^q
    bool sticky;
    if (q >= 0)
    {
        digits.mulPow5(int(q));
        digits.shiftLeft(int(q));
        uint64_t top = digits.top64(sticky);
        return roundExact<f>(top, sticky, digits.bitLength() - 1, overflow);
    }

    UT_BigUnsigned scale(1);
    scale.mulPow5(int(-q));
    // value = digits / scale * 2^q; first floor(log2(digits / scale)).
    int l = digits.bitLength() - scale.bitLength();
    {
        UT_BigUnsigned a = digits;
        UT_BigUnsigned b = scale;
        if (l >= 0)
            b.shiftLeft(l);
        else
            a.shiftLeft(-l);
        if (a.compare(b) < 0)
            --l;
    }
    int shift = 63 - l; // quotient digits * 2^shift / scale lies in [2^63, 2^64)
    if (shift >= 0)
        digits.shiftLeft(shift);
    else
        scale.shiftLeft(-shift);
    uint64_t top = digits.divideSmallQuotient(scale);
    sticky = !digits.isZero();
    return roundExact<f>(top, sticky, int64_t(l) + q, overflow);
}

constexpr double thePow10Double[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr float thePow10Float[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

/// What the decimal scanner found.
struct ut_DecimalText
{
    uint64_t w = 0;                    // the first (up to) 19 significant digits
    int wDigits = 0;                   // digits in w
    bool tail = false;                 // a nonzero digit beyond those in w
    int64_t lead10 = 0;                // value = 0.d1d2... * 10^lead10
    const char* first = nullptr;       // first significant digit
    const char* mantissaEnd = nullptr; // end of the digits before the exponent
};

/// Converts a decimal with at least one nonzero digit.
template <const ut_Format& f>
inline uint64_t convertDecimal(const ut_DecimalText& d, bool& overflow)
{
    if (d.lead10 - 1 >= f.overflowDecimal)
    {
        overflow = true;
        return f.infinity();
    }
    if (d.lead10 <= f.zeroDecimal)
        return 0;
    int q = int(d.lead10) - d.wDigits; // value ~ w * 10^q

    // Few digits and a small exponent: w and 10^|q| are exact doubles, so one multiplication
    // or division gives w * 10^q correctly rounded to double.
    if (!d.tail && d.w <= (uint64_t(1) << 53) && q >= -22 && q <= 22)
    {
        double v = double(d.w);
        v = q < 0 ? v / thePow10Double[-q] : v * thePow10Double[q];
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        if constexpr (f.precision == 53)
            return bits;
        // Narrowing that double again rounds as the exact value would, unless it lies exactly
        // halfway between two values of the target (which the exact value need not).
        // 10^-22 <= v < 2^53 * 10^22: a normal double, far from the edges of float and half.
        int64_t exponent = int64_t(bits >> 52) - 1075; // of the double's lowest bit
        uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
        int64_t eTop = exponent + 52;
        int64_t kept = std::min<int64_t>(f.precision, eTop - f.minExponent + 1);
        int64_t dropped = 53 - kept;
        bool halfway = dropped >= 1 && dropped <= 53 &&
                       (mantissa & ((uint64_t(1) << dropped) - 1)) == uint64_t(1) << (dropped - 1);
        if (!halfway)
            return roundExact<f>(mantissa << 11, false, eTop, overflow);
    }

    uint64_t bits;
    bool exact = !d.tail && q >= 0 && q <= 55;
    if (approximateDecimal<f>(d.w, q, exact, bits, overflow))
    {
        if (!d.tail)
            return bits;
        // The value lies between w and w + 1 units: both must round alike.
        uint64_t upper;
        bool upperOverflow = false;
        if (approximateDecimal<f>(d.w + 1, q, false, upper, upperOverflow) && upper == bits)
            return bits;
    }
    overflow = false;
    return exactDecimal<f>(d.first, d.mantissaEnd, d.lead10, overflow);
}

/// Reads an exponent's digits at p (a digit is there), with its own separator rules; clamps
/// to 19999. Returns the position after its last digit.
template <bool Bounded>
const char* scanExponentDigits(ut_Text<Bounded> t, const char* p, bool separators, int64_t& value)
{
    while (t.at(p) == '0')
        ++p;
    const char* firstNonZero = p;
    const char* last = p;
    int64_t v = 0;
    if (!separators)
    {
        for (char c; isDecimalDigit(c = t.at(p)); ++p)
            if (v <= 19999)
                v = v * 10 + (c - '0');
        value = p - firstNonZero > 8 || v > 19999 ? 19999 : v;
        return p;
    }
    for (;;)
    {
        char c = t.at(p);
        if (isDecimalDigit(c))
        {
            if (v <= 19999)
                v = v * 10 + (c - '0');
            last = ++p;
            continue;
        }
        if (c == '_' && separators && p > firstNonZero)
        {
            ++p;
            continue;
        }
        break;
    }
    if (last - firstNonZero > 8 || v > 19999)
        v = 19999;
    value = v;
    return last;
}

/// "nan" has been read up to p; reads an optional payload "(...)".
template <bool Bounded, const ut_Format& f> uint64_t scanNaN(ut_Text<Bounded> t, const char*& p)
{
    if (t.at(p) != '(')
        return f.defaultNaN;
    const char* q = p + 1;
    int maxDigits = f.fractionBits > 32 ? 16 : 8;
    uint64_t payload = 0;
    int taken = 0;
    bool groupStart = true;
    for (;;)
    {
        char c = t.at(q);
        if (c == ')')
            break;
        if (isBlank(c))
        {
            ++q;
            groupStart = true;
            continue;
        }
        if (groupStart && c == '0' && (t.at(q + 1) | 0x20) == 'x')
        {
            q += 2;
            groupStart = false;
            continue;
        }
        unsigned d = digitValue(c);
        if (d >= 16)
            return f.defaultNaN; // no closing ')': the payload is not part of the number
        if (taken < maxDigits)
        {
            payload = (payload << 4) | d;
            ++taken;
        }
        groupStart = false;
        ++q;
    }
    p = q + 1;
    if (!taken)
        return f.defaultNaN;
    payload &= f.fractionMask();
    return f.infinity() | (payload ? payload : 1);
}

/// "0x" has been seen at p; reads a hexadecimal constant.
template <bool Bounded, const ut_Format& f>
int scanHex(ut_Text<Bounded> t, const char* p, uint64_t& bits, const char*& stop)
{
    const char* q = p + 2;
    uint64_t mantissa = 0;
    int taken = 0;
    bool sticky = false;
    bool anyDigit = false;
    int64_t exponent = 0;
    unsigned d;
    for (; (d = digitValue(t.at(q))) < 16; ++q)
    {
        anyDigit = true;
        if (!mantissa && !d)
            continue;
        if (taken < 16)
        {
            mantissa = (mantissa << 4) | d;
            ++taken;
        }
        else
        {
            sticky |= d != 0;
            exponent += 4;
        }
    }
    if (t.at(q) == '.')
    {
        const char* r = q + 1;
        for (; (d = digitValue(t.at(r))) < 16; ++r)
        {
            anyDigit = true;
            if (!mantissa && !d)
            {
                exponent -= 4;
                continue;
            }
            if (taken < 16)
            {
                mantissa = (mantissa << 4) | d;
                ++taken;
                exponent -= 4;
            }
            else
            {
                sticky |= d != 0;
            }
        }
        if (anyDigit)
            q = r;
    }
    if (!anyDigit)
    {
        bits = 0; // the '0' alone
        stop = p + 1;
        return UT_PARSE_OK;
    }
    if ((t.at(q) | 0x20) == 'p')
    {
        const char* r = q + 1;
        bool negative = false;
        if (t.at(r) == '-' || t.at(r) == '+')
        {
            negative = t.at(r) == '-';
            ++r;
        }
        if (isDecimalDigit(t.at(r)))
        {
            int64_t value;
            q = scanExponentDigits(t, r, false, value);
            exponent += negative ? -value : value;
        }
    }
    stop = q;
    if (!mantissa)
    {
        bits = 0;
        return UT_PARSE_OK;
    }
    int lz = __builtin_clzll(mantissa);
    bool overflow = false;
    bits = roundExact<f>(mantissa << lz, sticky, exponent + 63 - lz, overflow);
    return overflow ? UT_PARSE_OUT_OF_RANGE : UT_PARSE_OK;
}

/// Outcome of the forms that follow a decimal point and '#'.
enum ut_HashForm
{
    UT_HASH_NONE,
    UT_HASH_INFINITY,
    UT_HASH_NAN
};

template <bool Bounded> ut_HashForm scanHashForm(ut_Text<Bounded> t, const char*& p)
{
    // p is at the '#'.
    if (t.startsWith(p + 1, "inf"))
    {
        p += 4;
        return UT_HASH_INFINITY;
    }
    if (t.startsWith(p + 1, "qnan") || t.startsWith(p + 1, "snan"))
    {
        p += 5;
        return UT_HASH_NAN;
    }
    if (t.startsWith(p + 1, "ind"))
    {
        p += 4;
        return UT_HASH_NAN;
    }
    return UT_HASH_NONE;
}

/// Takes the first 19 significant digits of [d.first, d.mantissaEnd) (digits, '.' and '_')
/// into d.w, and notes whether a nonzero digit follows them.
void collectSignificantDigits(ut_DecimalText& d)
{
    d.w = 0;
    d.wDigits = 0;
    d.tail = false;
    for (const char* p = d.first; p < d.mantissaEnd; ++p)
    {
        unsigned digit = unsigned(*p - '0');
        if (digit >= 10)
            continue;
        if (d.wDigits < 19)
        {
            d.w = d.w * 10 + digit;
            ++d.wDigits;
        }
        else if (digit)
        {
            d.tail = true;
            return;
        }
    }
}

/// Reads the run of digits at p, whose character c is a digit (or, with Separators, a '_'
/// between digits): adds them to w and their number to count, and moves last past the last
/// digit. Returns the position after the run, any trailing '_' included, with c the character
/// there.
template <bool Separators, bool Bounded>
[[gnu::always_inline]] inline const char* scanDigitRun(ut_Text<Bounded> t, const char* p, char& c,
                                                       uint64_t& w, int64_t& count,
                                                       const char*& last)
{
    if constexpr (Separators)
    {
        for (;; c = t.at(++p))
        {
            if (isDecimalDigit(c))
            {
                w = w * 10 + unsigned(c - '0');
                ++count;
                last = p + 1;
            }
            else if (c != '_')
            {
                break;
            }
        }
        return p;
    }
    const char* start = p;
    p = t.addDigits(p, w);
    c = t.at(p);
    count += p - start;
    last = p;
    return p;
}

/// Reads a decimal constant at p (after the sign): integer digits, '.', fraction digits and
/// an exponent, or a '#' form after the point. With Separators, '_' may stand between digits.
template <bool Bounded, bool Separators, const ut_Format& f>
int scanDecimal(const char* text, ut_Text<Bounded> t, const char* p, uint64_t sign, uint64_t& bits,
                const char*& stop)
{
    const char* numberStart = p;
    const char* last = nullptr; // end of the last piece that belongs to the number
    bool ended = false;         // a '_' ended the number: nothing after it is read
    ut_DecimalText d;
    uint64_t w = 0;            // the significant digits, exact while there are at most 19
    int64_t digits = 0;        // significant digits, integer and fraction
    int64_t integerDigits = 0; // of them, before the point
    int64_t leadingZeros = 0;  // zeros after the point before the first significant digit
    char c = t.at(p);

    // Integer part: leading zeros, then significant digits.
    while (c == '0' || (Separators && c == '_'))
    {
        if (c == '0')
            last = p + 1;
        c = t.at(++p);
    }
    if (isDecimalDigit(c))
    {
        d.first = p;
        p = scanDigitRun<Separators>(t, p, c, w, integerDigits, last);
        digits = integerDigits;
    }
    if (Separators && p != (last ? last : numberStart))
        ended = true; // the run ended in '_'

    if (!ended && c == '.')
    {
        const char* afterPoint = p + 1;
        c = t.at(afterPoint);
        if (c == '#')
        {
            const char* q = afterPoint;
            ut_HashForm form = scanHashForm(t, q);
            if (form != UT_HASH_NONE)
            {
                bits = sign | (form == UT_HASH_INFINITY ? f.infinity() : f.defaultNaN);
                stop = q;
                return UT_PARSE_OK;
            }
            if (last)
                last = afterPoint; // "5." ends after the point
            ended = true;
        }
        else
        {
            p = afterPoint;
            if (last)
                last = p;
            if (digits == 0)
            {
                const char* zeros = p;
                while (c == '0')
                    c = t.at(++p);
                leadingZeros = p - zeros;
                if (p != zeros)
                    last = p;
                // A '_' among these zeros, or right after the point of "0.", ends the number.
                if (Separators && c == '_')
                    ended = true;
            }
            // Fraction digits; with separators a '_' may also follow the point of "1.".
            if (!ended && (isDecimalDigit(c) || (Separators && digits > 0 && c == '_')))
            {
                if (digits == 0)
                    d.first = p;
                p = scanDigitRun<Separators>(t, p, c, w, digits, last);
            }
            if (Separators && last && p != last)
                ended = true;
        }
    }
    if (!last)
    {
        bits = 0;
        stop = text;
        return UT_PARSE_NO_NUMBER;
    }
    d.mantissaEnd = last;

    int64_t exponent = 0;
    if (!ended && (t.at(last) | 0x20) == 'e')
    {
        const char* q = last + 1;
        bool negative = false;
        if (t.at(q) == '-' || t.at(q) == '+')
        {
            negative = t.at(q) == '-';
            ++q;
        }
        if (isDecimalDigit(t.at(q)))
        {
            int64_t value;
            last = scanExponentDigits(t, q, Separators, value);
            exponent = negative ? -value : value;
        }
    }
    stop = last;
    if (digits == 0)
    {
        bits = sign;
        return UT_PARSE_OK;
    }
    d.lead10 = (integerDigits ? integerDigits : -leadingZeros) + exponent;
    if (digits <= 19)
    {
        d.w = w;
        d.wDigits = int(digits);
    }
    else
    {
        collectSignificantDigits(d);
    }
    bool overflow = false;
    bits = sign | convertDecimal<f>(d, overflow);
    return overflow ? UT_PARSE_OUT_OF_RANGE : UT_PARSE_OK;
}

template <bool Bounded, const ut_Format& f>
int parseFloatText(const char* text, ut_Text<Bounded> t, unsigned flags, uint64_t& bits,
                   const char*& stop)
{
    const char* p = text;
    char c = t.at(p);
    uint64_t sign = 0;
    if (c == '-')
    {
        sign = f.signBit();
        c = t.at(++p);
    }
    // The usual text, a decimal number right at the start (maybe after a '-'), goes straight
    // to the decimal scanner; anything else is looked at from the start.
    if (unsigned(c - '1') >= 9)
    {
        p = text;
        c = t.at(p);
        sign = 0;
        while (isBlank(c))
            c = t.at(++p);
        if (c == '-' || c == '+')
        {
            sign = c == '-' ? f.signBit() : 0;
            c = t.at(++p);
        }
        else if (c == '_')
        {
            bits = 0;
            stop = text;
            return UT_PARSE_NO_NUMBER;
        }

        if (c == '0' && (t.at(p + 1) | 0x20) == 'x')
        {
            int status = scanHex<Bounded, f>(t, p, bits, stop);
            bits |= sign;
            return status;
        }
        if ((c | 0x20) == 'i' && t.startsWith(p, "inf"))
        {
            p += 3;
            if (t.startsWith(p, "inity"))
                p += 5;
            bits = sign | f.infinity();
            stop = p;
            return UT_PARSE_OK;
        }
        if ((c | 0x20) == 'n' && t.startsWith(p, "nan"))
        {
            p += 3;
            bits = sign | scanNaN<Bounded, f>(t, p);
            stop = p;
            return UT_PARSE_OK;
        }
    }
    if (flags & UT_PARSE_SEPARATORS)
        return scanDecimal<Bounded, true, f>(text, t, p, sign, bits, stop);
    return scanDecimal<Bounded, false, f>(text, t, p, sign, bits, stop);
}

/// Argument checks and the choice between a bounded and a NUL-terminated text.
template <const ut_Format& f>
int parseFloatBits(const char* text, const char** end, unsigned flags, uint64_t& bits)
{
    const char* bound = end ? *end : nullptr;
    if (!text || (bound && bound < text))
        return UT_PARSE_BAD_ARGUMENTS;
    const char* stop;
    int status = bound ? parseFloatText<true, f>(text, {bound}, flags, bits, stop)
                       : parseFloatText<false, f>(text, {nullptr}, flags, bits, stop);
    if (end)
        *end = stop;
    return status;
}

} // namespace

int UTparseInteger(const char* text, const char** end, int8_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseInteger(const char* text, const char** end, uint8_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseInteger(const char* text, const char** end, int16_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseInteger(const char* text, const char** end, uint16_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseInteger(const char* text, const char** end, int32_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseInteger(const char* text, const char** end, uint32_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseInteger(const char* text, const char** end, int64_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseInteger(const char* text, const char** end, uint64_t* result, int base, unsigned flags)
{
    return parseInteger(text, end, result, base, flags);
}

int UTparseFloat(const char* text, const char** end, double* result, unsigned flags)
{
    if (!result)
        return UT_PARSE_BAD_ARGUMENTS;
    uint64_t bits;
    int status = parseFloatBits<theDoubleFormat>(text, end, flags, bits);
    if (status != UT_PARSE_BAD_ARGUMENTS)
        std::memcpy(result, &bits, sizeof(*result));
    return status;
}

int UTparseFloat(const char* text, const char** end, float* result, unsigned flags)
{
    if (!result)
        return UT_PARSE_BAD_ARGUMENTS;
    uint64_t bits;
    int status = parseFloatBits<theFloatFormat>(text, end, flags, bits);
    if (status != UT_PARSE_BAD_ARGUMENTS)
    {
        uint32_t narrow = uint32_t(bits);
        std::memcpy(result, &narrow, sizeof(*result));
    }
    return status;
}

int UTparseFloat(const char* text, const char** end, Imath::half* result, unsigned flags)
{
    if (!result)
        return UT_PARSE_BAD_ARGUMENTS;
    uint64_t bits;
    int status = parseFloatBits<theHalfFormat>(text, end, flags, bits);
    if (status != UT_PARSE_BAD_ARGUMENTS)
        result->setBits(uint16_t(bits));
    return status;
}
