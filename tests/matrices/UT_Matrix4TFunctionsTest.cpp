// The 4x4 exponential, logarithm and square root: the examples of their definitions, round
// trips over random rotation-scale transforms, scipy's expm and logm as an oracle, and the
// failures, which throw the convergence text and leave the matrix alone.

#include <UT/UT_Matrix4T.h>
#include <UT/UT_QuaternionT.h>

#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

namespace
{
template <typename T>
double maxDifference(const UT_Matrix4T<T>& a, const UT_Matrix4T<T>& b)
{
    double d = 0;
    for (int k = 0; k < 16; ++k)
        d = std::max(d, std::abs(double(a.data()[k]) - double(b.data()[k])));
    return d;
}

/// A random transform with a principal logarithm: a uniform scale in [0.5, 2] times a rotation
/// by less than 0.9π about a random axis, and a translation. (A non-uniform scale before a
/// rotation can give negative real eigenvalues, which have no real root or logarithm.)
template <typename T>
UT_Matrix4T<T> rotationScale(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1, 1), s(0.5, 2);
    UT_Vector3T<double> axis(u(rng), u(rng), u(rng));
    UT_QuaternionT<double> q;
    q.setFromAngleAxis(0.9 * std::numbers::pi * u(rng), axis, 1);
    UT_Matrix3T<double> r;
    q.rotationMatrix3(r);
    const double sc = s(rng);
    UT_Matrix4T<T> m(1.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = T(sc * r(i, j));
    for (int j = 0; j < 3; ++j)
        m(3, j) = T(u(rng));
    return m;
}

template <typename T>
bool throwsAndKeeps(UT_Matrix4T<T> m, bool useLog, T tol, int iterations)
{
    const UT_Matrix4T<T> before = m;
    try
    {
        if (useLog)
            m.log(tol, iterations);
        else
            m.sqrt(tol, iterations);
    }
    catch (const char* text)
    {
        return std::strcmp(text, "Matrix square root failed to converge; matrix may be poorly "
                                 "conditioned.") == 0 &&
               std::memcmp(m.data(), before.data(), sizeof(T) * 16) == 0;
    }
    return false;
}
} // namespace

TEST(UT_Matrix4TFunctions, Examples)
{
    for (int q : {0, 1, 6, 12})
    {
        UT_Matrix4T<double> z(0.0);
        z.exp(q);
        EXPECT_EQ(z, UT_Matrix4T<double>(1.0)) << q;
    }
    UT_Matrix4T<float> any(3.0f, 1, 2, 0, 0, 5, 1, 0, 7, 0, 2, 0, 1, 2, 3, 1);
    any.exp(0);
    EXPECT_EQ(any, UT_Matrix4T<float>(1.0));

    UT_Matrix4T<double> d(1.0);
    d(3, 3) = 0;
    d.exp(6);
    UT_Matrix4T<float> f(1.0);
    f(3, 3) = 0;
    f.exp(6);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(d(i, i), std::numbers::e, 1e-14);
        EXPECT_NEAR(f(i, i), std::numbers::e, 3e-6);
    }
    EXPECT_NEAR(d(3, 3), 1, 1e-15);

    UT_Matrix4T<double> l(1.0);
    l.log(1e-10, 2);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(l.data()[k], 0);
        EXPECT_TRUE(std::signbit(l.data()[k]));
    }
    EXPECT_TRUE(throwsAndKeeps(UT_Matrix4T<double>(1.0), true, 1e-10, 1));

    UT_Matrix4T<double> s(4, 0, 0, 0, 0, 9, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1);
    s.sqrt(1e-12, 30);
    EXPECT_LT(maxDifference(s, UT_Matrix4T<double>(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)),
              1e-12);
    EXPECT_TRUE(throwsAndKeeps(UT_Matrix4T<double>(1.0), false, 1e-10, 0));
    UT_Matrix4T<double> id(1.0);
    id.sqrt(0.0, 1);
    EXPECT_EQ(id, UT_Matrix4T<double>(1.0));
}

TEST(UT_Matrix4TFunctions, Failures)
{
    // A negative eigenvalue has no real square root and no real logarithm.
    UT_Matrix4T<double> neg(1.0);
    neg(0, 0) = -1;
    EXPECT_TRUE(throwsAndKeeps(neg, false, 1e-10, 50));
    EXPECT_TRUE(throwsAndKeeps(neg, true, 1e-10, 50));
    // A singular matrix has no logarithm; NaN fails every test.
    EXPECT_TRUE(throwsAndKeeps(UT_Matrix4T<double>(0.0), true, 1e-10, 50));
    UT_Matrix4T<float> nan(1.0);
    nan(1, 2) = NAN;
    EXPECT_TRUE(throwsAndKeeps(nan, false, 1e-5f, 20));
    EXPECT_TRUE(throwsAndKeeps(nan, true, 1e-5f, 20));
    nan.exp(6);
    EXPECT_TRUE(std::isnan(nan(0, 0)));
    // A series that needs more terms than allowed.
    UT_Matrix4T<double> near(1.0);
    near(0, 1) = 0.4;
    near(1, 0) = 0.1;
    EXPECT_TRUE(throwsAndKeeps(near, true, 1e-300, 5));
    // An infinite norm keeps the scaling exponent in range.
    UT_Matrix4T<double> inf(1.0);
    inf(0, 0) = INFINITY;
    inf.exp(4);
}

TEST(UT_Matrix4TFunctions, RoundTripsOfRotationScaleTransforms)
{
    std::mt19937 rng(17);
    double worstExpLog = 0, worstSqrt = 0;
    for (int k = 0; k < 200; ++k)
    {
        const UT_Matrix4T<double> m = rotationScale<double>(rng);
        UT_Matrix4T<double> r = m;
        r.sqrt(1e-12, 100);
        worstSqrt = std::max(worstSqrt, maxDifference(r * r, m));
        UT_Matrix4T<double> e = m;
        e.log(1e-12, 100);
        e.exp(8);
        worstExpLog = std::max(worstExpLog, maxDifference(e, m));
    }
    EXPECT_LT(worstSqrt, 1e-11);
    EXPECT_LT(worstExpLog, 1e-9);

    std::mt19937 frng(18);
    for (int k = 0; k < 50; ++k)
    {
        const UT_Matrix4T<float> m = rotationScale<float>(frng);
        UT_Matrix4T<float> r = m;
        r.sqrt(1e-5f, 100);
        EXPECT_LT(maxDifference(r * r, m), 1e-5);
        UT_Matrix4T<float> e = m;
        e.log(1e-6f, 100);
        e.exp(8);
        EXPECT_LT(maxDifference(e, m), 1e-4);
    }
}

TEST(UT_Matrix4TFunctions, AgreesWithScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy.linalg"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    std::mt19937 rng(23);
    std::ostringstream in;
    in.precision(17);
    UT_Matrix4T<double> ms[10];
    for (UT_Matrix4T<double>& m : ms)
    {
        m = rotationScale<double>(rng);
        for (int k = 0; k < 16; ++k)
            in << m.data()[k] << (k == 15 ? "\n" : " ");
    }
    const oracle::Result r = oracle::runPython(
        "import sys, numpy as np, scipy.linalg as sl\n"
        "for line in sys.stdin:\n"
        "    m = np.array([float(x) for x in line.split()]).reshape(4, 4)\n"
        "    for f in (sl.expm(m), np.real(sl.logm(m))):\n"
        "        print(' '.join(repr(float(x)) for x in f.flatten()))\n",
        in.str());
    ASSERT_TRUE(r.exited(0));
    std::istringstream out(r.output);
    for (const UT_Matrix4T<double>& m : ms)
    {
        UT_Matrix4T<double> expm, logm;
        for (int k = 0; k < 16; ++k)
            out >> expm.data()[k];
        for (int k = 0; k < 16; ++k)
            out >> logm.data()[k];
        UT_Matrix4T<double> e = m, l = m;
        e.exp(10);
        l.log(1e-13, 100);
        EXPECT_LT(maxDifference(e, expm), 1e-12 * (1 + expm.frobeniusNorm()));
        EXPECT_LT(maxDifference(l, logm), 1e-10);
    }
}
