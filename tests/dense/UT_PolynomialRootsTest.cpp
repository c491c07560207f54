/*
 * Checks UTsolvePolynomial in two ways: against root lists written by hand, in float and double,
 * and against numpy on generated polynomials, in double. Coefficients run from the constant term
 * up. The hand-written cases mostly fix the order in which roots are found, whereas the numpy
 * comparison sorts both sides. For numpy, one line of text per polynomial goes to a Python script
 * and one line of roots comes back, so the writing and reading loops must visit the polynomials in
 * the same order.
 */
#include <UT/UT_PolynomialRoots.h>

#include <tests/support/Oracle.h>

#include "RootLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
template <typename T>
class UT_PolynomialRootsTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_PolynomialRootsTyped, Reals);

template <typename T>
UT_Array<T> array(std::initializer_list<double> values)
{
    UT_Array<T> a;
    for (double v : values)
        a.append(T(v));
    return a;
}

template <typename T>
std::vector<double> solve(std::initializer_list<double> coefficients, int maxIter = 100)
{
    // The array starts empty because the solver appends; anything already in it would show up as a
    // root.
    UT_Array<T> roots;
    UTsolvePolynomial(array<T>(coefficients), roots, maxIter);
    std::vector<double> out;
    for (int64_t i = 0; i < roots.size(); ++i)
        out.push_back(roots[i]);
    return out;
}

TYPED_TEST(UT_PolynomialRootsTyped, RootsInTheOrderFound)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-8;
    struct Case
    {
        std::initializer_list<double> c;
        std::vector<double> roots;
    };
    const Case cases[] = {
        {{-6, 11, -6, 1}, {1, 2, 3}},
        {{4, 0, -5, 0, 1}, {-1, 1, -2, 2}},
        {{1, 0, 1}, {}},                 // x² + 1: no real root
        {{2, -1, 0, 1e-10}, {2}},        // trailing tiny coefficients dropped
        {{-2, 4}, {0.5}},
        {{5}, {}},
        {{1e-10, -1e-10, 1e-9}, {}},
        {{}, {}},
        // Where p' and p'' vanish at the origin the step has no direction; the iterate is moved
        // off and the real roots are still found.
        {{-8, 0, 0, 1}, {2}},
        {{-1, 0, 0, 0, 0, 1}, {1}},
        {{-16, 0, 0, 0, 1}, {2, -2}},
    };
    for (const Case& k : cases)
    {
        std::vector<double> got = solve<T>(k.c);
        std::vector<double> want = k.roots;
        // Two cases have five coefficients, so the constant term is needed as well to single out
        // x⁴ - 16; x⁴ - 5x² + 4 still has its order checked.
        if (k.c.size() == 5 && *k.c.begin() == -16)
        {
            // Which of ±2 comes first depends on the way off the origin.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        std::ostringstream name;
        for (double v : k.c)
            name << v << " ";
        EXPECT_TRUE(rootlist::same(got, want, tol)) << name.str();
    }

    // No step: every pass stops at the origin and reports it.
    EXPECT_TRUE(rootlist::same(solve<T>({-6, 11, -6, 1}, 0), {0, 0, 0}, 0));
    // Roots are appended.
    UT_Array<T> roots = array<T>({7});
    UTsolvePolynomial(array<T>({-6, 11, -6, 1}), roots, 100);
    ASSERT_EQ(roots.size(), 4);
    EXPECT_EQ(roots[0], T(7));
}

// numpy.roots wants the leading coefficient first, hence the reversal. Rounding can split a double
// root into a complex pair with tiny imaginary parts; the 1e-6 limit still counts it as two real
// roots.
const char* const theOracle = R"(
import sys
import numpy as np
for line in sys.stdin:
    c = [float(w) for w in line.split()]
    r = np.roots(c[::-1])
    print(' '.join(repr(x.real) for x in sorted(r, key=lambda z: z.real) if abs(x.imag) < 1e-6))
)";

TEST(UT_PolynomialRootsTest, AgreesWithNumpy)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3 with numpy is not installed";
    // Degrees 2-9 from real roots at least 0.2 apart and complex pairs well off the axis, some
    // with roots 1e-3 apart, and a double root.
    std::mt19937 random(6813);
    std::uniform_real_distribution<double> uniform(-4, 4);
    struct Polynomial
    {
        std::vector<double> c; // constant first
        double tol;
    };
    std::vector<Polynomial> polynomials;
    // Convolves the coefficients with the factor's and replaces c with the result: {-1, 1} times
    // {-2, 1} gives {2, -3, 1}, that is (x - 1)(x - 2).
    const auto multiply = [](std::vector<double>& c, std::initializer_list<double> factor)
    {
        std::vector<double> product(c.size() + factor.size() - 1, 0);
        for (size_t j = 0; j < c.size(); ++j)
        {
            size_t k = 0;
            for (double f : factor)
                product[j + k++] += c[j] * f;
        }
        c = product;
    };
    for (int i = 0; i < 40; ++i)
    {
        std::vector<double> c{uniform(random)};
        std::vector<double> real;
        // The index alone fixes the shape: i = 4 gives five real roots and, through i % 3 below,
        // one complex pair, hence degree 7.
        const int count = 1 + i % 6;
        while (int(real.size()) < count)
        {
            const double r = uniform(random);
            if (std::all_of(real.begin(), real.end(), [r](double s) { return std::abs(r - s) >= 0.2; }))
                real.push_back(r);
        }
        for (double r : real)
            multiply(c, {-r, 1});
        for (int k = 0; k < i % 3; ++k)
        {
            // The imaginary part is at least 0.5, far above the oracle's 1e-6 limit, so a pair is
            // not mistaken for real roots.
            const double re = uniform(random), im = 0.5 + std::abs(uniform(random)) / 2;
            multiply(c, {re * re + im * im, -2 * re, 1});
        }
        double tol = 1e-8;
        if (i % 8 == 0)
        {
            multiply(c, {-(real[0] + 1e-3), 1}); // a cluster
            tol = 1e-6;
        }
        polynomials.push_back({c, tol});
    }
    // A double root moves by about the square root of a change in the coefficients, so rounding
    // near 1e-16 can shift it by 1e-8; the tolerance is wider for that reason.
    std::vector<double> doubleRoot{2}; // 2·(x - 1)²·(x + 3)
    multiply(doubleRoot, {-1, 1});
    multiply(doubleRoot, {-1, 1});
    multiply(doubleRoot, {3, 1});
    polynomials.push_back({doubleRoot, 1e-4});

    std::string input;
    for (const Polynomial& p : polynomials)
    {
        for (double v : p.c)
        {
            char word[32];
            std::snprintf(word, sizeof(word), "%.17g ", v);
            input += word;
        }
        input += "\n";
    }
    const oracle::Result result = oracle::runPython(theOracle, input);
    ASSERT_TRUE(result.exited(0));
    std::istringstream lines(result.output);
    for (const Polynomial& p : polynomials)
    {
        std::string line;
        // Reading by line keeps polynomials apart, since the number of roots varies from one to
        // the next.
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream words(line);
        std::vector<double> want;
        for (double r; words >> r;)
            want.push_back(r);
        UT_Array<double> coefficients, roots;
        for (double v : p.c)
            coefficients.append(v);
        UTsolvePolynomial(coefficients, roots, 100);
        std::vector<double> got(roots.data(), roots.data() + roots.size());
        std::sort(got.begin(), got.end());
        EXPECT_TRUE(rootlist::same(got, want, p.tol)) << "degree " << p.c.size() - 1 << ": " << line;
    }
}
} // namespace
