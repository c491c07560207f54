/// The element types of the vector, quaternion and matrix value types, and how each computes.
///
/// Every vector template exists for int32_t, float, double, half and int64_t. An expression of
/// one element type is evaluated in its work type and stored back once:
///
/// | element | one expression       | square roots, reciprocals, thresholds | back to the element  |
/// |---------|----------------------|---------------------------------------|----------------------|
/// | int32_t | 32-bit, wrapping     | float                                 | truncation toward 0  |
/// | float   | float                | float                                 | none                 |
/// | double  | double               | double                                | none                 |
/// | half    | float                | float                                 | rounded once to half |
/// | int64_t | 64-bit, wrapping     | double                                | truncation toward 0  |
///
/// So a half dot product is rounded once, not once per product. Operations that mix two element
/// types evaluate in `UT_MixedElement<A, B>`: the wider of the two, where an integer with a float
/// gives float, anything with double gives double and half counts as float.
///
/// Narrowing to half is the library's own rule (`UThalfFromFloat`), not the half library's
/// constructor: a zero of either sign becomes +0 and ties round away from zero. Code of these
/// types never assigns a float to a half directly; it stores through the element traits.
///
///     using E = UT_ElementTraitsT<half>;
///     half h = E::store(E::work(a) * E::work(b) + E::work(c));   // in float, rounded once
#pragma once

#include <Imath/half.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

//-------------------------------------------------------------------------------------------
// Half narrowing

/// The half of f for the values outside the fast path of `UThalfFromFloat`: zeros, subnormal
/// results, overflow, infinities and NaN.
half UThalfFromFloatOutsideNormal(float f);

/// Narrows a float to half. A float that compares equal to 0 gives +0. A value in the normal
/// range of half has 0x1000 added to its 23-bit significand before the low 13 bits are dropped
/// (round to nearest, ties away from zero; a carry out of 65504 gives infinity). Subnormal
/// results, overflow, infinities and NaN take the half library's conversion.
inline half UThalfFromFloat(float f)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    // 2^-14 (the smallest normal half) <= |f| < 2^16, in one unsigned comparison.
    if (magnitude - 0x38800000u < 0x47800000u - 0x38800000u)
    {
        const uint32_t sign = (bits >> 16) & 0x8000u;
        return half(half::FromBits, uint16_t(sign | ((magnitude - 0x38000000u + 0x1000u) >> 13)));
    }
    return UThalfFromFloatOutsideNormal(f);
}

/// Narrows a double to half through float: double to float, then `UThalfFromFloat`.
inline half UThalfFromDouble(double d) { return UThalfFromFloat(float(d)); }

/// The half with the sign bit of h flipped: exact, also for zeros and NaN.
constexpr half UThalfNegate(half h) { return half(half::FromBits, uint16_t(h.bits() ^ 0x8000u)); }

//-------------------------------------------------------------------------------------------
// Conversions between element types

/// f truncated toward zero into the integer type I. A value beyond I's range gives I's nearest
/// bound and NaN gives 0, so that no input has undefined behaviour.
template <typename I, typename F>
constexpr I UTtruncateToInteger(F f)
{
    static_assert(std::is_integral_v<I> && std::is_floating_point_v<F>);
    constexpr F low = F(std::numeric_limits<I>::min()); // -2^31 or -2^63, exact in F
    if (f >= low && f < -low)
        return I(f);
    if (f != f)
        return 0;
    return f < 0 ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max();
}

/// v converted to the element type To by the element conversion table: integers to integers
/// keep the low bits or sign-extend, floating values to integers truncate toward zero, half
/// widens exactly to float (and through float to the rest), and everything reaches half through
/// float.
template <typename To, typename From>
constexpr To UTconvertElement(From v)
{
    if constexpr (std::is_same_v<To, From>)
        return v;
    else if constexpr (std::is_same_v<From, half>)
        return UTconvertElement<To>(float(v));
    else if constexpr (std::is_same_v<To, half>)
    {
        if constexpr (std::is_same_v<From, double>)
            return UThalfFromDouble(v);
        else
            return UThalfFromFloat(float(v));
    }
    else if constexpr (std::is_integral_v<To> && std::is_floating_point_v<From>)
        return UTtruncateToInteger<To>(v);
    else
        return To(v);
}

//-------------------------------------------------------------------------------------------
// Element traits

/// An integer that wraps in its own width: the arithmetic of the integer vector instances,
/// without the undefined behaviour of signed overflow.
template <typename I>
struct UT_WrappingInt
{
    using Unsigned = std::make_unsigned_t<I>;
    I value;

    constexpr UT_WrappingInt(I v) : value(v) {}

    friend constexpr UT_WrappingInt operator+(UT_WrappingInt a, UT_WrappingInt b)
    {
        return I(Unsigned(a.value) + Unsigned(b.value));
    }
    friend constexpr UT_WrappingInt operator-(UT_WrappingInt a, UT_WrappingInt b)
    {
        return I(Unsigned(a.value) - Unsigned(b.value));
    }
    friend constexpr UT_WrappingInt operator*(UT_WrappingInt a, UT_WrappingInt b)
    {
        return I(Unsigned(a.value) * Unsigned(b.value));
    }
    constexpr UT_WrappingInt operator-() const { return I(Unsigned(0) - Unsigned(value)); }
};

/// How one element type computes (see the table at the top):
/// - `Work`: the type one expression is evaluated in; `work` widens an element into it and
///   `store` brings a result back (rounded once for half, unwrapped for integers).
/// - `Calc`: the type of results handed out unrounded (a half squared length is a float), and
///   the type tolerance tests compare in; `value` converts an element into it exactly.
/// - `Real`: the type of square roots, reciprocals and floating thresholds; `real` converts an
///   element into it and `fromReal` brings such a value back to the element type.
/// - `Scalar`: what a vector accepts as a scale factor (float or half for half vectors).
/// - `negate` flips the sign (half: its sign bit, exactly; integers wrap); `magnitude` is the
///   absolute value that the axis queries compare (half: of the widened value).
/// - `quotient` divides two work values: a true division for the floating types, truncation
///   toward zero for the integers, which never trap (see there).
/// - `smallestNormal`: the degenerate-length threshold, 2^-126 or 2^-1022.
template <typename T>
struct UT_ElementTraitsT;

template <typename T>
struct UT_FloatingElementTraits
{
    using Work = T;
    using Calc = T;
    using Real = T;
    using Scalar = T;
    static constexpr bool isInteger = false;
    static constexpr Real smallestNormal = std::numeric_limits<T>::min();

    static constexpr Work work(T v) { return v; }
    static constexpr T store(Work v) { return v; }
    static constexpr Calc calc(Work v) { return v; }
    static constexpr Calc value(T v) { return v; }
    static constexpr Real real(T v) { return v; }
    static constexpr T fromReal(Real v) { return v; }
    static constexpr T negate(T v) { return -v; }
    static T magnitude(T v) { return std::fabs(v); }
    static constexpr Work quotient(Work a, Work b) { return a / b; }
    static constexpr T zero() { return T(0); }
    static constexpr T one() { return T(1); }
};

template <typename I, typename R>
struct UT_IntegerElementTraits
{
    using Work = UT_WrappingInt<I>;
    using Calc = I;
    using Real = R;
    using Scalar = I;
    static constexpr bool isInteger = true;
    // The integer types test their lengths against the threshold of their Real type.
    static constexpr Real smallestNormal = std::numeric_limits<R>::min();

    static constexpr Work work(I v) { return v; }
    static constexpr I store(Work v) { return v.value; }
    static constexpr Calc calc(Work v) { return v.value; }
    static constexpr Calc value(I v) { return v; }
    static constexpr Real real(I v) { return Real(v); }
    static constexpr I fromReal(Real v) { return UTtruncateToInteger<I>(v); }
    static constexpr I negate(I v) { return (-Work(v)).value; }
    /// |v| in the integer's own width: the most negative value stays negative.
    static constexpr I magnitude(I v) { return v < 0 ? negate(v) : v; }
    /// a / b truncated toward zero. Where the processor would trap, the quotient is defined:
    /// a zero divisor gives 0, and the most negative value over -1 wraps to itself.
    static constexpr Work quotient(Work a, Work b)
    {
        if (b.value == 0)
            return I(0);
        if (b.value == -1)
            return -a;
        return I(a.value / b.value);
    }
    static constexpr I zero() { return 0; }
    static constexpr I one() { return 1; }
};

template <>
struct UT_ElementTraitsT<float> : UT_FloatingElementTraits<float>
{
};
template <>
struct UT_ElementTraitsT<double> : UT_FloatingElementTraits<double>
{
};
template <>
struct UT_ElementTraitsT<int32_t> : UT_IntegerElementTraits<int32_t, float>
{
};
template <>
struct UT_ElementTraitsT<int64_t> : UT_IntegerElementTraits<int64_t, double>
{
};

template <>
struct UT_ElementTraitsT<half>
{
    using Work = float;
    using Calc = float;
    using Real = float;
    using Scalar = float; // a half scale factor widens exactly
    static constexpr bool isInteger = false;
    static constexpr Real smallestNormal = std::numeric_limits<float>::min();

    static float work(half v) { return float(v); }
    static half store(float v) { return UThalfFromFloat(v); }
    static constexpr Calc calc(float v) { return v; }
    static float value(half v) { return float(v); }
    static float real(half v) { return float(v); }
    static half fromReal(float v) { return UThalfFromFloat(v); }
    static constexpr half negate(half v) { return UThalfNegate(v); }
    static float magnitude(half v) { return std::fabs(float(v)); }
    static constexpr float quotient(float a, float b) { return a / b; }
    static constexpr half zero() { return half(half::FromBits, 0); }
    static constexpr half one() { return half(half::FromBits, 0x3C00); }
};

//-------------------------------------------------------------------------------------------
// Steps the vector templates share

namespace UT_VectorSteps
{
/// Sets each of the n components c with -t <= c <= t to +0, comparing in the element type
/// (half in float, -t being t with its sign bit flipped).
template <typename T>
void zeroSmall(T* c, int n, T t)
{
    using E = UT_ElementTraitsT<T>;
    const auto low = E::value(E::negate(t)), high = E::value(t);
    for (int i = 0; i < n; ++i)
        if (low <= E::value(c[i]) && E::value(c[i]) <= high)
            c[i] = E::zero();
}

/// Multiplies the n components by the reciprocal of the weight w, unless w is 0 (a NaN weight
/// counts as non-zero). The reciprocal is formed once in the element type's Real type and held
/// as the element type (rounded to half); the integer types take 1.0f / w in float, truncated,
/// so their components become 0 unless w is ±1.
template <typename T>
void dehomogenize(T* c, int n, T w)
{
    using E = UT_ElementTraitsT<T>;
    if (!(E::real(w) != 0))
        return;
    T r;
    if constexpr (E::isInteger)
        r = UTtruncateToInteger<T>(1.0f / float(w));
    else
        r = E::fromReal(typename E::Real(1) / E::real(w));
    for (int i = 0; i < n; ++i)
        c[i] = E::store(E::work(c[i]) * E::work(r));
}
} // namespace UT_VectorSteps

//-------------------------------------------------------------------------------------------
// Mixed element types

/// The element types of matrices, and of the scalars and vectors that mix with them.
template <typename T>
concept UT_RealElement = std::is_same_v<T, float> || std::is_same_v<T, double>;

/// The element types a quaternion exists for.
template <typename T>
concept UT_QuaternionElement =
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, half>;

template <typename A, typename B>
struct UT_MixedElementRule
{
    static constexpr bool anyDouble = std::is_same_v<A, double> || std::is_same_v<B, double>;
    static constexpr bool anyFloat = std::is_floating_point_v<A> || std::is_floating_point_v<B> ||
                                     std::is_same_v<A, half> || std::is_same_v<B, half>;
    static constexpr bool anyInt64 = std::is_same_v<A, int64_t> || std::is_same_v<B, int64_t>;
    using type = std::conditional_t<
        anyDouble, double,
        std::conditional_t<anyFloat, float, std::conditional_t<anyInt64, int64_t, int32_t>>>;
};

/// The type that an operation mixing element types A and B evaluates in: double when either
/// is double, else float when either is float or half, else the wider integer.
template <typename A, typename B>
using UT_MixedElement = typename UT_MixedElementRule<A, B>::type;

//-------------------------------------------------------------------------------------------
// The hash chain of the vector, quaternion and matrix hashes

namespace UT_ElementHash
{
/// The 32-bit integer mix.
constexpr uint32_t mix32(uint32_t k)
{
    k += ~(k << 16);
    k ^= k >> 5;
    k += k << 3;
    k ^= k >> 13;
    k += ~(k << 9);
    k ^= k >> 17;
    return k;
}

/// The 64-bit integer mix; the chain keeps its low 32 bits.
constexpr uint64_t mix64(uint64_t k)
{
    k += ~(k << 32);
    k ^= k >> 22;
    k += ~(k << 13);
    k ^= k >> 8;
    k += k << 3;
    k ^= k >> 15;
    k += ~(k << 27);
    k ^= k >> 31;
    return k;
}

/// One link of the chain: the element's key plus the hash so far, mixed. Floating elements
/// ignore their lowest bits (4 for float and double, 2 for half), so that values differing
/// only there hash alike.
constexpr uint32_t step(uint32_t h, int32_t c) { return mix32(uint32_t(c) + h); }
constexpr uint32_t step(uint32_t h, int64_t c) { return uint32_t(mix64(uint64_t(c) + h)); }
constexpr uint32_t step(uint32_t h, float c)
{
    return mix32((std::bit_cast<uint32_t>(c) & 0xFFFFFFF0u) + h);
}
constexpr uint32_t step(uint32_t h, double c)
{
    return uint32_t(mix64((std::bit_cast<uint64_t>(c) & ~uint64_t(0xF)) + h));
}
constexpr uint32_t step(uint32_t h, half c) { return mix32((uint32_t(c.bits()) & 0xFFFCu) + h); }
} // namespace UT_ElementHash

/// The hash chain over n elements from p: h = 0, then h = mix(key(element) + h) for each
/// element in order. n <= 0 gives 0.
template <typename T>
constexpr uint32_t UThashElements(const T* p, int32_t n)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < n; ++i)
        h = UT_ElementHash::step(h, p[i]);
    return h;
}

/// The hash chain over n floats, each with its low 4 bits cleared; n <= 0 gives 0.
constexpr uint32_t UThashFloatArray(const float* p, int32_t n) { return UThashElements(p, n); }

/// The hash chain over n doubles, each with its low 4 bits cleared, through the 64-bit mix;
/// n <= 0 gives 0.
constexpr uint32_t UThashDoubleArray(const double* p, int32_t n) { return UThashElements(p, n); }
