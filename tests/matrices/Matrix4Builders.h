// 4x4 matrices built straight from their definitions, for the 4x4 tests: pseudo-random
// matrices, the product by the element formula, the elementary rotations and the largest
// element difference.
#pragma once

#include <UT/UT_Matrix4T.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace m4
{
/// Elements in [-1, 1) from a fixed sequence.
template <typename T>
UT_Matrix4T<T> randomMatrix(uint64_t& seed)
{
    UT_Matrix4T<T> m;
    for (int k = 0; k < 16; ++k)
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        m.data()[k] = T(double(seed >> 11) * 0x1p-52 - 1);
    }
    return m;
}

/// The product by the element formula, summed left to right.
template <typename T>
UT_Matrix4T<T> product(const UT_Matrix4T<T>& a, const UT_Matrix4T<T>& b)
{
    UT_Matrix4T<T> r;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
    return r;
}

/// The rotation matrix about one axis (1 X, 2 Y, 4 Z) for row vectors.
template <typename T>
UT_Matrix4T<T> axisRotation(int axis, T angle)
{
    const T c = std::cos(angle), s = std::sin(angle);
    UT_Matrix4T<T> r(1.0);
    const unsigned i = axis == 1 ? 1 : axis == 2 ? 2 : 0;
    const unsigned j = axis == 1 ? 2 : axis == 2 ? 0 : 1;
    r(i, i) = c;
    r(j, j) = c;
    r(i, j) = s;
    r(j, i) = -s;
    return r;
}

/// Whether the two hold the same bit patterns (signed zeros and NaN payloads count).
template <typename T>
bool sameBits(const UT_Matrix4T<T>& a, const UT_Matrix4T<T>& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// The largest absolute element difference, in double (NaN when either holds one).
template <typename A, typename B>
double maxDifference(const UT_Matrix4T<A>& a, const UT_Matrix4T<B>& b)
{
    double d = 0;
    for (int k = 0; k < 16; ++k)
    {
        const double e = std::abs(double(a.data()[k]) - double(b.data()[k]));
        if (!(e <= d))
            d = e;
    }
    return d;
}
} // namespace m4
