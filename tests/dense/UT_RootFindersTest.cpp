/*
 * Checks root finders that work inside an interval: bracketed Newton and Brent on a single
 * function, the cubic and quartic solvers, and the callbacks that return a polynomial's value and
 * slope. Fixed cases run in float and double and pin down return codes, written or unwritten
 * outputs and root order. Tabulated or generated cases go as text to Python, whose scipy or numpy
 * answers come back one line per case, in the order sent. Cubic and quartic coefficients run from
 * the leading one down.
 */
#include <UT/UT_RootFinders.h>

#include <tests/support/Oracle.h>

#include "RootLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
template <typename T>
class UT_RootFindersTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_RootFindersTyped, Reals);

// Preset into outputs so that a test can tell an unwritten result from a computed one. It lies
// outside every bracket used here and is exact in float, so equality comparisons hold in both
// types.
constexpr double theUntouched = 12345.0;

/// x² - 2, counting the calls.
template <typename T>
void squareMinusTwo(T x, T* value, T* slope, void* user)
{
    ++*static_cast<int*>(user);
    *value = x * x - 2;
    *slope = 2 * x;
}

template <typename T>
T cubicForBrent(T x, void* user)
{
    // The value goes from -2 at 1 to 4 at 2 and 22 at 3, so [1, 2] brackets a root and [2, 3] does
    // not.
    ++*static_cast<int*>(user);
    return x * x * x - x - 2;
}

TYPED_TEST(UT_RootFindersTyped, NewtonAndBrentOnThePlainCases)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-12;
    T root = T(theUntouched);
    int calls = 0;
    EXPECT_EQ(UTsolveNewtonBracketed(&squareMinusTwo<T>, &calls, T(0), T(2), T(tol), &root, 50), 1);
    EXPECT_NEAR(root, std::sqrt(2.0), tol);
    // No sign change: nothing written.
    root = T(theUntouched);
    EXPECT_EQ(UTsolveNewtonBracketed(&squareMinusTwo<T>, &calls, T(2), T(3), T(tol), &root, 50), 0);
    EXPECT_EQ(root, T(theUntouched));
    // A root at an end comes right after the two end evaluations, in either order of the ends.
    for (T end : {T(-3), T(5)})
    {
        // Reset for each end, because the count below must cover a single solve; the second solve,
        // with the ends swapped, is checked only for its result.
        calls = 0;
        auto xMinusTwo = [](T x, T* v, T* d, void* user)
        {
            ++*static_cast<int*>(user);
            *v = x - 2;
            *d = 1;
        };
        EXPECT_EQ(UTsolveNewtonBracketed(+xMinusTwo, &calls, T(2), end, T(tol), &root, 50), 1);
        EXPECT_EQ(root, T(2));
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(UTsolveNewtonBracketed(+xMinusTwo, &calls, end, T(2), T(tol), &root, 50), 1);
        EXPECT_EQ(root, T(2));
    }
    // Too few iterations: 0, with the last iterate written and still inside the bracket.
    root = T(theUntouched);
    EXPECT_EQ(UTsolveNewtonBracketed(&squareMinusTwo<T>, &calls, T(0), T(100), T(tol), &root, 2), 0);
    // Staying below 100 also proves that root was written, since the preset value is far larger.
    EXPECT_TRUE(root > 0 && root < 100) << root;
    EXPECT_EQ(UTsolveNewtonBracketed(&squareMinusTwo<T>, &calls, T(0), T(2), T(tol), &root, 0), 0);

    root = T(theUntouched);
    EXPECT_EQ(UTsolveBrent(&cubicForBrent<T>, &calls, T(1), T(2), T(1e-6), &root, 100), 1);
    EXPECT_NEAR(root, 1.5213797068045676, 1e-6);
    root = T(theUntouched);
    EXPECT_EQ(UTsolveBrent(&cubicForBrent<T>, &calls, T(1), T(2), T(1e-6), &root, 0), 0);
    EXPECT_EQ(UTsolveBrent(&cubicForBrent<T>, &calls, T(2), T(3), T(1e-6), &root, 100), 0);
    EXPECT_EQ(UTsolveBrent(&cubicForBrent<T>, &calls, T(1), T(2), T(1e-9), &root, 3), 0);
    // One check covers the three calls above, because none of them resets root: no iterations
    // allowed, no sign change, and too few iterations. Unlike the Newton solver, Brent leaves the
    // output alone when it runs out of iterations.
    EXPECT_EQ(root, T(theUntouched));
}

/// A function of the oracle table: its value and slope in C++, and the same in Python.
struct Function
{
    // Pasted into a line whose fields are split at semicolons and then evaluated as a lambda body
    // in x, so the text must hold no semicolon and use only names the script imports.
    const char* python;
    const char* pythonSlope;
    double (*value)(double);
    double (*slope)(double);
    double lo, hi;
};

// Each entry states the same function twice, and the two forms must agree or the comparison means
// nothing. The last row shows a refused bracket: exp(x) - 5 is already about 2.39 at 2 and larger
// at 3.
const Function theFunctions[] = {
    {"cos(x) - x", "-sin(x) - 1", [](double x) { return std::cos(x) - x; },
     [](double x) { return -std::sin(x) - 1; }, 0, 1},
    {"exp(x) - 5", "exp(x)", [](double x) { return std::exp(x) - 5; }, [](double x) { return std::exp(x); }, 0,
     3},
    {"x**3 - 2*x - 5", "3*x**2 - 2", [](double x) { return x * x * x - 2 * x - 5; },
     [](double x) { return 3 * x * x - 2; }, 2, 3},
    // Far from the root Newton's steps overshoot: the bracket has to catch them.
    {"arctan(x - 0.3)", "1/(1 + (x - 0.3)**2)", [](double x) { return std::atan(x - 0.3); },
     [](double x) { return 1 / (1 + (x - 0.3) * (x - 0.3)); }, -10, 20},
    // Three roots 1e-4 apart; the bracket holds only the middle one.
    {"(x - 1)*(x - 1.0001)*(x - 1.0002)", "(x - 1.0001)*(x - 1.0002) + (x - 1)*(x - 1.0002) + (x - 1)*(x - 1.0001)",
     [](double x) { return (x - 1) * (x - 1.0001) * (x - 1.0002); },
     [](double x) { return (x - 1.0001) * (x - 1.0002) + (x - 1) * (x - 1.0002) + (x - 1) * (x - 1.0001); },
     1.00005, 1.00017},
    // Roots exactly at an end.
    {"x*x - 4", "2*x", [](double x) { return x * x - 4; }, [](double x) { return 2 * x; }, 0, 2},
    {"x*x - 4", "2*x", [](double x) { return x * x - 4; }, [](double x) { return 2 * x; }, -2, 0},
    // No root inside.
    {"x*x + 1", "2*x", [](double x) { return x * x + 1; }, [](double x) { return 2 * x; }, -1, 1},
    {"exp(x) - 5", "exp(x)", [](double x) { return std::exp(x) - 5; }, [](double x) { return std::exp(x); }, 2,
     3},
};

// A strictly positive product means no sign change, so a root exactly at an end still goes to
// brentq. Newton starts a thousandth of the bracket's width from Brent's root: for the three close
// roots that is 1.2e-7, small against their spacing of 1e-4, so it returns to the middle one.
const char* const theScalarOracle = R"(
import sys
from numpy import cos, sin, exp, arctan
from scipy import optimize
for line in sys.stdin:
    f, df, lo, hi = line.rstrip('\n').split(';')
    lo, hi = float(lo), float(hi)
    fn = eval('lambda x: ' + f)
    dfn = eval('lambda x: ' + df)
    if fn(lo) * fn(hi) > 0:
        print('none none')
        continue
    b = optimize.brentq(fn, lo, hi, xtol=1e-15, rtol=1e-15)
    n = optimize.newton(fn, b + 1e-3 * (hi - lo), fprime=dfn, tol=1e-15, maxiter=100)
    print(repr(b), repr(n))
)";

TEST(UT_RootFindersTest, NewtonAndBrentAgreeWithScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    std::string input;
    for (const Function& f : theFunctions)
    {
        char line[512];
        // %.17g writes enough digits for Python to read back the same double, so both sides work
        // on identical brackets.
        std::snprintf(line, sizeof(line), "%s;%s;%.17g;%.17g\n", f.python, f.pythonSlope, f.lo, f.hi);
        input += line;
    }
    const oracle::Result result = oracle::runPython(theScalarOracle, input);
    ASSERT_TRUE(result.exited(0)) << result.output;
    std::istringstream lines(result.output);
    for (const Function& f : theFunctions)
    {
        std::string brentq, newton;
        // The script prints two words even when there is no root, which keeps this read aligned
        // with the table.
        ASSERT_TRUE(lines >> brentq >> newton);
        // Captureless lambdas cannot hold f, so its two functions travel through the user pointer;
        // pair must outlive both solver calls.
        struct Pair
        {
            double (*value)(double);
            double (*slope)(double);
        } pair{f.value, f.slope};
        auto value = [](double x, void* user) { return static_cast<Pair*>(user)->value(x); };
        auto both = [](double x, double* v, double* d, void* user)
        {
            *v = static_cast<Pair*>(user)->value(x);
            *d = static_cast<Pair*>(user)->slope(x);
        };
        double brent = theUntouched, bracketed = theUntouched;
        const int brentResult = UTsolveBrent(+value, &pair, f.lo, f.hi, 1e-14, &brent, 100);
        const int newtonResult = UTsolveNewtonBracketed(+both, &pair, f.lo, f.hi, 1e-14, &bracketed, 100);
        if (brentq == "none")
        {
            EXPECT_EQ(brentResult, 0) << f.python;
            EXPECT_EQ(newtonResult, 0) << f.python;
            EXPECT_EQ(brent, theUntouched);
            EXPECT_EQ(bracketed, theUntouched);
            continue;
        }
        const double want = std::strtod(brentq.c_str(), nullptr);
        EXPECT_EQ(brentResult, 1) << f.python;
        EXPECT_EQ(newtonResult, 1) << f.python;
        // Brent stops once the bracket is within 1e-8·|b| of the root.
        EXPECT_NEAR(brent, want, 2e-8 * std::max(1.0, std::abs(want))) << f.python;
        EXPECT_NEAR(bracketed, std::strtod(newton.c_str(), nullptr), 1e-13 * std::max(1.0, std::abs(want)))
            << f.python;
    }
}

/// The roots in the order found, as doubles.
template <typename T>
std::vector<double> cubicRoots(double a, double b, double c, double d, double lo, double hi)
{
    T roots[3] = {T(theUntouched), T(theUntouched), T(theUntouched)};
    const int n = UTsolveCubicInRange(T(a), T(b), T(c), T(d), T(lo), T(hi), roots);
    // A negative count becomes an empty list; without the clamp the end pointer would lie before
    // the start.
    return std::vector<double>(roots, roots + std::max(n, 0));
}

template <typename T>
std::vector<double> quarticRoots(double a, double b, double c, double d, double e, double lo, double hi)
{
    T roots[4] = {T(theUntouched), T(theUntouched), T(theUntouched), T(theUntouched)};
    const int n = UTsolveQuarticInRange(T(a), T(b), T(c), T(d), T(e), T(lo), T(hi), roots);
    return std::vector<double>(roots, roots + std::max(n, 0));
}

TYPED_TEST(UT_RootFindersTyped, IntervalCasesInTheOrderFound)
{
    using T = TypeParam;
    // Polishing stops once a step is below 1e-5, which a bisection step may be.
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-9;
    struct Case
    {
        double c[5]; // cubic: a, b, c, d
        double lo, hi;
        std::vector<double> roots;
    };
    // x³ - 6x² + 11x - 6 has its critical points at 2 ± 1/√3, about 1.42 and 2.58, and their
    // position relative to each interval matters. With a leading 1e-10 the case is treated as x² -
    // 3x + 2, which yields 2 before 1. With a trailing 1e-10 the root 0 comes first, then those of
    // the quadratic.
    const Case cubics[] = {
        {{1, -6, 11, -6}, 0, 10, {1, 2, 3}},    // both critical points inside: the scan
        {{1, -6, 11, -6}, 1.5, 2.5, {2}},       // one critical point inside
        {{1, 0, -3, 1}, 0.5, 3, {1.5320888862379560}}, // [lo, m] keeps its sign, [m, hi] is polished
        {{1, -6, 11, -6}, 3.5, 10, {}},         // monotone, no sign change
        {{1, -6, 11, -6}, 2.7, 3.5, {3}},       // monotone, polished
        {{1, -6, 11, -6}, 3, 10, {3}},          // monotone, root at lo
        {{1, -6, 11, -6}, 0, 1, {1}},           // root at hi
        {{1, -6, 11, -6}, 1, 3, {1, 2, 3}},     // both ends and a middle piece
        {{1e-10, 1, -3, 2}, 0, 10, {2, 1}},     // the quadratic, in its order
        {{1e-10, 1, -3, 2}, 1.5, 10, {2}},
        {{1, -3, 2, 1e-10}, 0.5, 10, {2, 1}},   // the root 0 split off and left out
        {{1, -3, 2, 1e-10}, -1, 10, {0, 2, 1}},
    };
    for (const Case& k : cubics)
        EXPECT_TRUE(rootlist::same(cubicRoots<T>(k.c[0], k.c[1], k.c[2], k.c[3], k.lo, k.hi), k.roots, tol))
            << k.c[0] << " " << k.c[1] << " " << k.c[2] << " " << k.c[3] << " on [" << k.lo << ", " << k.hi << "]";

    // x⁴ - 5x² + 4 has its critical points at 0 and ±√2.5, about ±1.58. That is why moving the
    // lower end from 1.5 to 1.7 leaves a monotone piece.
    const Case quartics[] = {
        {{1, 0, -5, 0, 4}, -3, 3, {-2, -1, 1, 2}},     // three critical points, sorted and scanned
        {{1, 0, -5, 0, 4}, 0, 3, {1, 2}},               // a critical point on an end
        {{1, 0, -5, 0, 4}, 1.5, 3, {2}},                // one critical point inside
        {{1, 0, -5, 0, 4}, 1.7, 3, {2}},                // monotone
        {{1, -6, 11, -6, 1e-10}, 0.5, 10, {1, 2, 3}},   // the root 0 left out
        {{1, -6, 11, -6, 1e-10}, -0.5, 10, {0, 1, 2, 3}},
        {{1e-10, 1, -6, 11, -6}, 0, 10, {1, 2, 3}},     // the cubic
    };
    for (const Case& k : quartics)
        EXPECT_TRUE(rootlist::same(quarticRoots<T>(k.c[0], k.c[1], k.c[2], k.c[3], k.c[4], k.lo, k.hi), k.roots, tol))
            << k.c[0] << " " << k.c[1] << " " << k.c[2] << " " << k.c[3] << " " << k.c[4] << " on [" << k.lo
            << ", " << k.hi << "]";
}

// Coefficients arrive leading first, as numpy.roots expects, so nothing is reversed. Roots are
// filtered with both ends included, and a polynomial with none in range prints an empty line,
// which keeps the lines matched to the input.
const char* const thePolynomialOracle = R"(
import sys
import numpy as np
for line in sys.stdin:
    words = line.split()
    lo, hi = float(words[0]), float(words[1])
    r = np.roots([float(w) for w in words[2:]])
    real = sorted(x.real for x in r if abs(x.imag) < 1e-7 and lo <= x.real <= hi)
    print(' '.join(repr(x) for x in real))
)";

/// Sorted, for comparing sets of roots.
std::vector<double> sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(UT_RootFindersTest, IntervalRootsAgreeWithNumpy)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3 with numpy is not installed";
    // Polynomials from real roots at least 0.05 apart (some clustered within 0.06) and a complex
    // pair, over random intervals.
    std::mt19937 random(68);
    std::uniform_real_distribution<double> uniform(-3, 3);
    struct Polynomial
    {
        std::vector<double> c; // leading first
        double lo, hi;
    };
    std::vector<Polynomial> polynomials;
    for (int i = 0; i < 60; ++i)
    {
        const int degree = i % 2 ? 4 : 3;
        std::vector<double> roots;
        while (int(roots.size()) < degree)
        {
            // Every fifth polynomial draws only its first root; the next ones follow at steps of
            // 0.06, 0.07 and 0.08. These steps must stay above the 0.05 minimum: a rejected step
            // would be computed again unchanged and the loop would never end.
            const double r = i % 5 == 0 && !roots.empty() ? roots.back() + 0.05 + 0.01 * roots.size() : uniform(random);
            if (std::all_of(roots.begin(), roots.end(), [r](double s) { return std::abs(r - s) >= 0.05; }))
                roots.push_back(r);
        }
        std::vector<double> c{uniform(random) > 0 ? 1.5 : -0.75};
        const bool complexPair = i % 3 == 0;
        // A complex pair takes the place of the last two real roots, so the degree stays as
        // chosen.
        for (int k = 0; k < degree - (complexPair ? 2 : 0); ++k)
        {
            c.push_back(0);
            // Multiplies by (x - root) in place. Going from the back keeps c[j - 1] at its old
            // value until it is used: {1, -1} with root 2 becomes {1, -1, 0}, then {1, -1, 2},
            // then {1, -3, 2}.
            for (size_t j = c.size() - 1; j > 0; --j)
                c[j] -= roots[k] * c[j - 1];
        }
        if (complexPair)
        {
            // x² - 2·re·x + re² + im².
            const double re = uniform(random), im = 0.5 + std::abs(uniform(random));
            const double q[3] = {1, -2 * re, re * re + im * im};
            std::vector<double> product(c.size() + 2, 0);
            for (size_t j = 0; j < c.size(); ++j)
                for (int k = 0; k < 3; ++k)
                    product[j + k] += c[j] * q[k];
            c = product;
        }
        const double a = uniform(random), b = uniform(random);
        polynomials.push_back({c, std::min(a, b) - 0.5, std::max(a, b) + 0.5});
    }
    std::string input;
    for (const Polynomial& p : polynomials)
    {
        char word[64];
        std::snprintf(word, sizeof(word), "%.17g %.17g", p.lo, p.hi);
        input += word;
        for (double v : p.c)
        {
            std::snprintf(word, sizeof(word), " %.17g", v);
            input += word;
        }
        input += "\n";
    }
    const oracle::Result result = oracle::runPython(thePolynomialOracle, input);
    ASSERT_TRUE(result.exited(0));
    std::istringstream lines(result.output);
    for (const Polynomial& p : polynomials)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream words(line);
        std::vector<double> want;
        for (double r; words >> r;)
            want.push_back(r);
        // The coefficient count tells the degree: four for a cubic, five for a quartic.
        const std::vector<double> got = p.c.size() == 4
                                            ? cubicRoots<double>(p.c[0], p.c[1], p.c[2], p.c[3], p.lo, p.hi)
                                            : quarticRoots<double>(p.c[0], p.c[1], p.c[2], p.c[3], p.c[4], p.lo, p.hi);
        EXPECT_TRUE(rootlist::same(sorted(got), want, 1e-8)) << "degree " << p.c.size() - 1 << " on [" << p.lo << ", "
                                                        << p.hi << "]";
    }
}

TEST(UT_RootFindersTest, ValueAndSlopeCallbacks)
{
    double cubic[4] = {2, -3, 0.5, 7}, quartic[5] = {1, 2, -3, 0.5, 7};
    double v, d;
    UTcubicValueAndSlope(1.5, &v, &d, cubic);
    // With the leading coefficient first this is 2x³ - 3x² + 0.5x + 7 at 1.5, giving 7.75, and its
    // slope 6x² - 6x + 0.5, giving 5.
    EXPECT_DOUBLE_EQ(v, 2 * 3.375 - 3 * 2.25 + 0.75 + 7);
    EXPECT_DOUBLE_EQ(d, 6 * 2.25 - 6 * 1.5 + 0.5);
    UTquarticValueAndSlope(-2.0, &v, &d, quartic);
    EXPECT_DOUBLE_EQ(v, 16 - 16 - 12 - 1 + 7);
    EXPECT_DOUBLE_EQ(d, -32 + 24 + 12 + 0.5);
    float cubicF[4] = {2, -3, 0.5f, 7};
    float vf, df;
    UTcubicValueAndSlope(1.5f, &vf, &df, cubicF);
    EXPECT_FLOAT_EQ(vf, float(2 * 3.375 - 3 * 2.25 + 0.75 + 7));
    EXPECT_FLOAT_EQ(df, float(6 * 2.25 - 6 * 1.5 + 0.5));
}
} // namespace
