// Shared helpers of the quaternion tests: component comparison within a tolerance, random unit
// quaternions and the six rotation orders.
#pragma once

#include <UT/UT_QuaternionT.h>
#include <UT/UT_TransformOrder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <sstream>

namespace quat
{
constexpr double thePi = 3.141592653589793;
const double theRootHalf = std::sqrt(0.5);

inline double value(float v)
{
    return v;
}
inline double value(double v)
{
    return v;
}
inline double value(half v)
{
    return float(v);
}

/// Whether the n values from p lie within tol of the expected ones.
template <typename T>
::testing::AssertionResult nearArray(const T* p, std::initializer_list<double> expected, double tol)
{
    bool near = true;
    std::ostringstream got, want;
    got.precision(17);
    int i = 0;
    for (double e : expected)
    {
        const double v = value(p[i]);
        if (!(std::abs(v - e) <= tol))
            near = false;
        got << (i ? ", " : "") << v;
        want << (i ? ", " : "") << e;
        ++i;
    }
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.str() << "), expected (" << want.str() << ") within " << tol;
}

/// Whether the components of a quaternion, vector or matrix (through `data()`) lie within tol
/// of the expected values.
template <typename V>
::testing::AssertionResult near(const V& v, std::initializer_list<double> expected, double tol)
{
    return nearArray(v.data(), expected, tol);
}

/// A rotation order value whose rotation order is code (0-5).
inline UT_TransformOrder rotationOrder(int code)
{
    return UT_TransformOrder(UT_TransformOrder::SRT, code);
}

/// Random unit quaternions, uniform over the rotations.
class RandomRotations
{
public:
    explicit RandomRotations(unsigned seed) : myEngine(seed) {}

    UT_QuaternionT<double> next()
    {
        std::normal_distribution<double> normal;
        UT_QuaternionT<double> q(normal(myEngine), normal(myEngine), normal(myEngine),
                                 normal(myEngine));
        q.normalize();
        return q;
    }
    double uniform(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(myEngine);
    }

private:
    std::mt19937_64 myEngine;
};
} // namespace quat
