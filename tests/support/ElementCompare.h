// Bit-exact comparison of vector and matrix components with expected values, for the value
// types' tests: signed zeros and NaN payloads count, and half values are compared as halves.
//
//     EXPECT_TRUE(sameElements(v, {0, 0.6, 0.8}));   // each expected value converted exactly
//     EXPECT_TRUE(sameElements(v, {-0.0, 1}));       // -0 must be -0
#pragma once

#include <UT/UT_VectorTypes.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <sstream>

namespace elementcompare
{
/// The bit pattern of an element, widened to 64 bits.
template <typename T>
uint64_t bitsOf(T v)
{
    if constexpr (std::is_same_v<T, half>)
        return v.bits();
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<uint32_t>(v);
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<uint64_t>(v);
    else
        return uint64_t(v);
}

/// The element of type T equal to e; the test's expected values are exact in T.
template <typename T>
T exactly(double e)
{
    if constexpr (std::is_same_v<T, half>)
        return half(float(e)); // exact values only: the rounding rule plays no part
    else
        return T(e);
}

template <typename T>
double shown(T v)
{
    if constexpr (std::is_same_v<T, half>)
        return float(v);
    else
        return double(v);
}
} // namespace elementcompare

/// Whether the n elements from p equal the expected values bit for bit (NaN expected matches
/// any NaN).
template <typename T>
::testing::AssertionResult sameElementArray(const T* p, std::initializer_list<double> expected)
{
    using namespace elementcompare;
    bool same = true;
    std::ostringstream got, want;
    int i = 0;
    for (double e : expected)
    {
        const T v = p[i];
        const bool nan = e != e;
        if (nan ? shown(v) == shown(v) : bitsOf(v) != bitsOf(exactly<T>(e)))
            same = false;
        got << (i ? ", " : "") << shown(v);
        want << (i ? ", " : "") << e;
        ++i;
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.str() << "), expected (" << want.str()
                                         << ")";
}

/// Whether the components of a vector or the elements of a matrix (through `data()`) equal the
/// expected values bit for bit.
template <typename V>
::testing::AssertionResult sameElements(const V& v, std::initializer_list<double> expected)
{
    return sameElementArray(v.data(), expected);
}
