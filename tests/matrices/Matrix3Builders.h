// Matrices built straight from their definitions, for the 3x3 decomposition tests: the
// elementary rotations, a composition in a rotation order, diagonal and shear factors, and the
// largest element difference between two matrices.
#pragma once

#include <UT/UT_Matrix3T.h>
#include <UT/UT_TransformOrder.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace m3
{
template <typename T>
UT_Matrix3T<T> rx(double a)
{
    const T c = T(std::cos(a)), s = T(std::sin(a));
    return UT_Matrix3T<T>(1, 0, 0, 0, c, s, 0, -s, c);
}

template <typename T>
UT_Matrix3T<T> ry(double a)
{
    const T c = T(std::cos(a)), s = T(std::sin(a));
    return UT_Matrix3T<T>(c, 0, -s, 0, 1, 0, s, 0, c);
}

template <typename T>
UT_Matrix3T<T> rz(double a)
{
    const T c = T(std::cos(a)), s = T(std::sin(a));
    return UT_Matrix3T<T>(c, s, 0, -s, c, 0, 0, 0, 1);
}

template <typename T>
UT_Matrix3T<T> diag(double a, double b, double c)
{
    return UT_Matrix3T<T>(T(a), 0, 0, 0, T(b), 0, 0, 0, T(c));
}

/// The unit lower triangle with rows (1, 0, 0), (h10, 1, 0), (h20, h21, 1).
template <typename T>
UT_Matrix3T<T> shear(double h10, double h20, double h21)
{
    return UT_Matrix3T<T>(1, 0, 0, T(h10), 1, 0, T(h20), T(h21), 1);
}

/// The rotations about X, Y and Z composed in the order of the rotation code (0 xyz ... 5
/// zyx), the first letter acting first on a row vector.
template <typename T>
UT_Matrix3T<T> compose(int code, double ax, double ay, double az)
{
    UT_Matrix3T<T> m(1.0);
    for (const char* p = UT_TransformOrder::theRotationParseNames[code]; *p; ++p)
        m = m * (*p == 'x' ? rx<T>(ax) : *p == 'y' ? ry<T>(ay) : rz<T>(az));
    return m;
}

/// The determinant along row 0, in double.
template <typename T>
double det(const UT_Matrix3T<T>& m)
{
    const auto e = [&m](unsigned i, unsigned j) { return double(m(i, j)); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

/// The largest difference between elements (or components) of two matrices (or vectors).
template <typename A, typename B>
double maxDifference(const A& a, const B& b)
{
    int n = 9;
    if constexpr (requires { A::tupleSize(); })
        n = A::tupleSize();
    double d = 0;
    for (int k = 0; k < n; ++k)
        d = std::max(d, std::abs(double(a.data()[k]) - double(b.data()[k])));
    return d;
}

/// How far M·Mᵀ is from the identity, in double: 0 for orthonormal rows.
template <typename T>
double orthonormalityError(const UT_Matrix3T<T>& m)
{
    double d = 0;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
        {
            double dot = 0;
            for (unsigned k = 0; k < 3; ++k)
                dot += double(m(i, k)) * double(m(j, k));
            d = std::max(d, std::abs(dot - (i == j ? 1 : 0)));
        }
    return d;
}

/// Element tolerance of a well-conditioned computation in T.
template <typename T>
constexpr double tolerance = sizeof(T) == 4 ? 2e-6 : 1e-14;

/// Nine elements uniform in [-1, 1), plus `diagonal` on the diagonal.
template <typename T>
UT_Matrix3T<T> random(std::mt19937_64& g, double diagonal = 0)
{
    std::uniform_real_distribution<double> u(-1, 1);
    UT_Matrix3T<T> m;
    for (int k = 0; k < 9; ++k)
        m.data()[k] = T(u(g) + (k % 4 == 0 ? diagonal : 0));
    return m;
}
} // namespace m3
