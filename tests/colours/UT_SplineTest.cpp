// Tests of the keyed spline: names, fitting and segment starts, filling and its memory
// accounting, the end rules and examples of each basis, colour-space blending, the monotone
// cubic and the linear solve, every shared basis against scipy.interpolate, and findParameter
// as the inverse of evaluation.
#include <UT/UT_Color.h>
#include <UT/UT_MemoryCategory.h>
#include <UT/UT_Spline.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/// A spline of vector size vs whose keys have the given rows and codes.
void fill(UT_Spline& s, int vs, const std::vector<std::vector<double>>& rows,
          const std::vector<int>& codes)
{
    s.setSize(int(rows.size()), vs);
    for (size_t k = 0; k < rows.size(); ++k)
    {
        s.setValue(int(k), rows[k].data(), int(rows[k].size()));
        s.setBasis(int(k), codes.size() == 1 ? codes[0] : codes[k]);
    }
}

/// A spline of scalar keys, all of one code (which is also the spline's basis).
void fillScalars(UT_Spline& s, const std::vector<double>& ys, int code)
{
    s.setSize(int(ys.size()), 1);
    for (size_t k = 0; k < ys.size(); ++k)
    {
        s.setValue(int(k), &ys[k], 1);
        s.setBasis(int(k), code);
    }
}

double whole(const UT_Spline& s, double x, int derivative = 0)
{
    double v = -12345;
    EXPECT_TRUE(s.evaluate(x, &v, 1, UT_ColorType::RGB, derivative));
    return v;
}

double keyed(const UT_Spline& s, double x, int derivative = 0, int key = -1)
{
    double v = -12345;
    EXPECT_TRUE(s.evaluateKeyBases(x, &v, 1, UT_ColorType::RGB, key, derivative));
    return v;
}
} // namespace

TEST(UT_Spline, BasisNamesAndCodes)
{
    const char* names[] = {"constant", "linear",  "catmull-rom", "monotonecubic",
                           "linearsolve", "bezier", "bspline",    "hermite"};
    for (int code = 0; code < 8; ++code)
    {
        EXPECT_STREQ(UTsplineBasisName(code), names[code]);
        EXPECT_EQ(UTsplineBasisFromName(names[code]), code);
    }
    EXPECT_STREQ(UTsplineBasisName(8), "");
    EXPECT_STREQ(UTsplineBasisName(-1), "");
    for (const char* other : {"Bezier", "BSPLINE", "bezier ", "", "spline"})
        EXPECT_EQ(UTsplineBasisFromName(other), UT_SPLINE_LINEAR) << other;
    EXPECT_EQ(UTsplineBasisFromName(nullptr), UT_SPLINE_LINEAR);
}

TEST(UT_Spline, FitMapsAndClamps)
{
    struct Case
    {
        double x, a, b, c, d, want;
    };
    const Case cases[] = {
        {-5, 2, 2, 0, 1, 0.5},    {7, 2, 2, 0, 1, 0.5},   {2, 2, 2 + 1e-19, 4, 6, 5},
        {0.5, 0, 1, 10, 20, 15},  {-1, 0, 1, 10, 20, 10}, {2, 0, 1, 10, 20, 20},
        {0.25, 1, 0, 10, 20, 17.5}, // reversed span: the formula inside it
        {-1, 1, 0, 10, 20, 20},   {2, 1, 0, 10, 20, 10},  {0, 0, 1, 0.2, 0.4, 0.2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(UTsplineFit(c.x, c.a, c.b, c.c, c.d), c.want)
            << c.x << " in [" << c.a << ", " << c.b << "]";
}

TEST(UT_Spline, SegmentStartsCountFromTheRun)
{
    // Runs: linear 0-1, bezier 2-8, hermite 9-13, bspline 14-15.
    const int32_t codes[] = {1, 1, 5, 5, 5, 5, 5, 5, 5, 7, 7, 7, 7, 7, 6, 6};
    const int n = 16;
    struct Case
    {
        int key, want;
    };
    const Case cases[] = {{-3, 0}, {0, 0}, {1, 0},  {2, 2},   {4, 2},   {5, 5},
                          {7, 5},  {8, 8}, {9, 9},  {10, 9},  {11, 11}, {13, 13},
                          {14, 14}, {15, 14}, {99, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(UTsplineSegmentStart(c.key, codes, n), c.want) << c.key;
}

TEST(UT_Spline, FillingAndMemoryAccounting)
{
    UT_MemoryCategory& category = UTmemoryCategoryTable[UT_MEMORY_SPLINE];
    const int64_t before = category.current();
    {
        UT_Spline s;
        EXPECT_EQ(s.getKeyCount(), 0);
        EXPECT_EQ(s.getBasis(), UT_SPLINE_LINEAR);
        EXPECT_EQ(s.getTension(), 0.5);
        s.setBasis(0, UT_SPLINE_BSPLINE); // no key 0: only the basis changes
        s.setSize(5, 3);
        EXPECT_EQ(category.current() - before, 5 * 3 * 8 + 5 * 4);
        EXPECT_GE(category.peak(), category.current());
        EXPECT_EQ(s.getMemoryUsage(false), 5 * 3 * 8 + 5 * 4);
        EXPECT_EQ(s.getMemoryUsage(true), 5 * 3 * 8 + 5 * 4 + int64_t(sizeof(UT_Spline)));
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(s.getKeyBasis(k), UT_SPLINE_BSPLINE);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(s.getValue(k)[c], 0);
        }

        // A short row is completed with its last value; a long one is cut.
        const float shortRow[] = {0.25f};
        s.setValue(1, shortRow, 1);
        const double longRow[] = {1, 2, 3, 4, 5};
        s.setValue(2, longRow, 5);
        s.setValue(7, longRow, 5); // outside: nothing
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(s.getValue(1)[c], 0.25);
            EXPECT_EQ(s.getValue(2)[c], c + 1);
        }

        s.setTension(3);
        EXPECT_EQ(s.getTension(), 1);
        s.setTension(-1);
        EXPECT_EQ(s.getTension(), 0);

        s.setBasis(4, UT_SPLINE_HERMITE);
        s.setKeyCount(2); // values discarded, codes reset to the basis
        EXPECT_EQ(category.current() - before, 2 * 3 * 8 + 2 * 4);
        EXPECT_EQ(s.getValue(1)[0], 0);
        EXPECT_EQ(s.getKeyBasis(0), UT_SPLINE_HERMITE);

        s.clear();
        EXPECT_EQ(s.getKeyCount(), 0);
        EXPECT_EQ(s.getVectorSize(), 3);
        EXPECT_EQ(category.current(), before);
        s.setSize(4, 4);
    }
    EXPECT_EQ(category.current(), before);
}

TEST(UT_Spline, NothingToEvaluate)
{
    UT_Spline empty;
    float out[2] = {7, 7};
    EXPECT_FALSE(empty.evaluate(0.5, out, 2, UT_ColorType::RGB, 0));
    EXPECT_FALSE(empty.evaluateKeyBases(0.5, out, 2, UT_ColorType::RGB, -1, 0));
    EXPECT_EQ(empty.findParameter(0.5, UT_Array<double>(), nullptr, 0), 0);

    // A code outside 0-7, as the whole-curve basis or as a key's code.
    UT_Spline s;
    fill(s, 2, {{1, 2}, {3, 4}, {5, 6}}, {UT_SPLINE_LINEAR, 9, -1});
    for (int bad : {8, -1, 1000})
    {
        s.setBasis(1, bad);
        EXPECT_FALSE(s.evaluate(0.5, out, 2, UT_ColorType::RGB, 0)) << bad;
        EXPECT_FALSE(s.evaluateKeyBases(0.6, out, 2, UT_ColorType::RGB, 1, 0)) << bad;
    }
    s.setBasis(1, UT_SPLINE_LINEAR_SOLVE);
    EXPECT_FALSE(s.evaluateKeyBases(0.6, out, 2, UT_ColorType::RGB, 1, 0));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7);
}

TEST(UT_Spline, OneKeyGivesItsVectorInEveryBasis)
{
    for (int code = 0; code < 8; ++code)
    {
        UT_Spline s;
        fill(s, 3, {{0.25, 0.5, 0.75}}, {code});
        for (double x : {0.0, 0.3, 1.0, -2.0, std::nan("")})
        {
            double w[3] = {-1, -1, -1}, k[3] = {-1, -1, -1};
            ASSERT_TRUE(s.evaluate(x, w, 3, UT_ColorType::RGB, 0));
            const bool keyed = s.evaluateKeyBases(x, k, 3, UT_ColorType::RGB, -1, 0);
            for (int c = 0; c < 3; ++c)
            {
                if (code == UT_SPLINE_LINEAR_SOLVE)
                {
                    EXPECT_EQ(w[c], 0);
                    EXPECT_FALSE(keyed);
                    EXPECT_EQ(k[c], -1);
                    continue;
                }
                EXPECT_EQ(w[c], 0.25 * (c + 1)) << UTsplineBasisName(code) << " at " << x;
                EXPECT_TRUE(keyed);
                EXPECT_EQ(k[c], 0.25 * (c + 1)) << UTsplineBasisName(code) << " at " << x;
            }
        }
    }
}

TEST(UT_Spline, EndRulesAndExamples)
{
    UT_Spline s;
    fillScalars(s, {10, 20, 40, 80}, UT_SPLINE_CATMULL_ROM);
    // Whole curve: keys 0 and 3 are control keys only.
    EXPECT_EQ(whole(s, 0), 20);
    EXPECT_EQ(whole(s, -1), 20);
    EXPECT_EQ(whole(s, 1), 40);
    EXPECT_DOUBLE_EQ(whole(s, 0.5), -0.0625 * 10 + 0.5625 * 20 + 0.5625 * 40 - 0.0625 * 80);
    // Key bases: the curve runs through every key.
    EXPECT_EQ(keyed(s, 0), 10);
    EXPECT_EQ(keyed(s, 1), 80);
    EXPECT_DOUBLE_EQ(keyed(s, 1.0 / 3), 20);
    // Tension scales every weight.
    s.setTension(1);
    EXPECT_DOUBLE_EQ(whole(s, 0.5), 2 * (-0.0625 * 10 + 0.5625 * 20 + 0.5625 * 40 - 0.0625 * 80));

    // Linear: the derivative at x = 1 is the last segment's slope, past 1 too.
    fillScalars(s, {1, 2, 4, 8}, UT_SPLINE_LINEAR);
    EXPECT_EQ(whole(s, 1, 1), 4);
    EXPECT_EQ(keyed(s, 1, 1), 4);
    EXPECT_EQ(whole(s, 5, 1), 4);
    EXPECT_EQ(whole(s, 0, 1), 1);
    EXPECT_EQ(whole(s, 0.5, 2), 0);
    EXPECT_DOUBLE_EQ(whole(s, 0.5), 3);

    // Constant holds the key on the left.
    fillScalars(s, {1, 2, 4, 8}, UT_SPLINE_CONSTANT);
    EXPECT_EQ(whole(s, 0.34), 2);
    EXPECT_EQ(keyed(s, 0.99), 4);
    EXPECT_EQ(keyed(s, 1), 8);
    EXPECT_EQ(keyed(s, 0.5, 1), 0);

    // Whole-curve bezier steps over the inner keys.
    fillScalars(s, {1, 2, 4, 8, 16}, UT_SPLINE_BEZIER);
    EXPECT_EQ(whole(s, 0), 2);
    EXPECT_EQ(whole(s, 1), 8);
    EXPECT_EQ(whole(s, 0.6), 4);

    // The key-form B-spline starts and ends at the end keys and passes near, not through, the
    // inner keys.
    fillScalars(s, {0, 1, 0, 1, 0}, UT_SPLINE_BSPLINE);
    EXPECT_NEAR(keyed(s, 0), 0, 1e-15);
    EXPECT_NEAR(keyed(s, 1), 0, 1e-15);
    EXPECT_EQ(keyed(s, 1e-300), 0);
    const double inner = keyed(s, 3.5 / 8); // c = 3.5 + 0.5: the middle of key 1's piece
    EXPECT_GT(inner, 0.2);
    EXPECT_LT(inner, 0.9);

    // Hermite: at 1 the last key, whatever the derivative.
    fillScalars(s, {0, 1, 2, 3, 4}, UT_SPLINE_HERMITE);
    EXPECT_EQ(keyed(s, 1), 4);
    EXPECT_EQ(keyed(s, 1, 1), 4);

    // NaN evaluates as 0, in every form.
    for (int code : {1, 2, 5, 6, 7})
    {
        fillScalars(s, {3, 1, 4, 1, 5, 9}, code);
        EXPECT_EQ(whole(s, std::nan("")), whole(s, 0)) << code;
        EXPECT_EQ(keyed(s, std::nan("")), keyed(s, 0)) << code;
        EXPECT_EQ(keyed(s, std::nan(""), 1), keyed(s, 0, 1)) << code;
    }
}

TEST(UT_Spline, DerivativesOutsideTheRangeStayOnTheKeys)
{
    // Derivative paths skip the end rules; far outside [0, 1] they must still read keys.
    for (int code = 0; code < 8; ++code)
    {
        UT_Spline s;
        fillScalars(s, {3, 1, 4, 1, 5, 9, 2}, code);
        for (double x : {-1e300, -3.0, 2.0, 1e300, std::numeric_limits<double>::infinity()})
            for (int d = 1; d <= 3; ++d)
            {
                double w, k;
                s.evaluate(x, &w, 1, UT_ColorType::RGB, d);
                if (s.evaluateKeyBases(x, &k, 1, UT_ColorType::RGB, -1, d))
                {
                    EXPECT_TRUE(std::isfinite(k)) << code << " " << x;
                }
                if (code != UT_SPLINE_LINEAR_SOLVE)
                {
                    EXPECT_TRUE(std::isfinite(w)) << code << " " << x;
                }
            }
    }
}

TEST(UT_Spline, BlendsInTheColourSpace)
{
    // Red to blue through HSV passes green at the middle; alpha blends as it is.
    UT_Spline s;
    fill(s, 4, {{1, 0, 0, 1}, {0, 0, 1, 0}}, {UT_SPLINE_LINEAR});
    float out[4];
    ASSERT_TRUE(s.evaluate(0.5, out, 4, UT_ColorType::HSV, 0));
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[1], 1, 1e-6);
    EXPECT_NEAR(out[2], 0, 1e-6);
    EXPECT_FLOAT_EQ(out[3], 0.5);
    ASSERT_TRUE(s.evaluate(0.5, out, 4, UT_ColorType::RGB, 0));
    EXPECT_FLOAT_EQ(out[0], 0.5);
    EXPECT_FLOAT_EQ(out[1], 0);
    EXPECT_FLOAT_EQ(out[2], 0.5);

    // Three components blend in the space too; two do not.
    float three[3];
    ASSERT_TRUE(s.evaluateKeyBases(0.5, three, 3, UT_ColorType::HSV, -1, 0));
    EXPECT_NEAR(three[1], 1, 1e-6);
    float two[2];
    ASSERT_TRUE(s.evaluateKeyBases(0.5, two, 2, UT_ColorType::HSV, -1, 0));
    EXPECT_FLOAT_EQ(two[0], 0.5);

    // The monotone cubic converts its rows before it blends.
    UT_Spline m;
    fill(m, 4, {{1, 0, 0, 1}, {0, 0, 1, 1}}, {UT_SPLINE_MONOTONECUBIC});
    ASSERT_TRUE(m.evaluateKeyBases(0.5, out, 4, UT_ColorType::HSV, -1, 0));
    EXPECT_NEAR(out[1], 1, 1e-5);
    EXPECT_NEAR(out[0], 0, 1e-5);

    // Extra output components beyond the vector size are zero.
    UT_Spline narrow;
    fill(narrow, 2, {{1, 2}, {3, 4}}, {UT_SPLINE_LINEAR});
    float wide[4] = {9, 9, 9, 9};
    ASSERT_TRUE(narrow.evaluate(0.5, wide, 4, UT_ColorType::RGB, 0));
    EXPECT_EQ(wide[0], 2);
    EXPECT_EQ(wide[1], 3);
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(wide[3], 0);
}

TEST(UT_Spline, MonotoneCubicNeverOvershoots)
{
    UT_Spline s;
    // Increasing data with a steep step: the curve stays between neighbouring keys.
    const std::vector<double> ys = {0, 0.1, 0.2, 5, 5.1, 5.2, 9};
    fillScalars(s, ys, UT_SPLINE_MONOTONECUBIC);
    double previous = -1;
    for (int i = 0; i <= 600; ++i)
    {
        const double x = i / 600.0;
        const double v = keyed(s, x);
        EXPECT_GE(v, previous - 1e-12) << x;
        const int k = std::min(int(x * 6), 5);
        EXPECT_GE(v, ys[k] - 1e-12) << x;
        EXPECT_LE(v, ys[k + 1] + 1e-12) << x;
        previous = v;
    }
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(keyed(s, k / 6.0), ys[k], 1e-6) << k;

    // A peak gets a zero tangent: no value above it, derivative 0 there.
    fillScalars(s, {0, 1, 0}, UT_SPLINE_MONOTONECUBIC);
    for (int i = 0; i <= 100; ++i)
        EXPECT_LE(keyed(s, i / 100.0), 1 + 1e-12);
    EXPECT_NEAR(keyed(s, 0.5, 1), 0, 1e-9);

    // Whole-curve form with four keys or more, linear below.
    fillScalars(s, {0, 1, 2, 3}, UT_SPLINE_MONOTONECUBIC);
    EXPECT_EQ(whole(s, 0), 1);
    EXPECT_EQ(whole(s, 1), 2);
    fillScalars(s, {0, 1, 2}, UT_SPLINE_MONOTONECUBIC);
    EXPECT_DOUBLE_EQ(whole(s, 0.25), 0.5);
}

TEST(UT_Spline, TangentRules)
{
    struct Case
    {
        double y, yl, xl, yr, xr, monotone, harmonic;
    };
    const Case cases[] = {
        {1, 0, -1, 2, 1, 1, 1},          // one straight line: its slope
        {1, 0, -1, 0, 1, 0, 0},          // a peak
        {1, 1, -1, 2, 1, 0, 0},          // flat on the left
        {1, 0, -1e-6, 2, 1, 0, 0},       // a side too narrow
        {1, 0, -1, 1 + 1e-7, 1, 0, 0},   // nearly flat on the right
        {0, -1, -1, 3, 1, 1 + 2 * (1 - 1.0 / 3) / ((2.0 / 4) + 1), 1.5},
        {0, -3, -1, 1, 1, 1 + 2 * (1 - 1.0 / 3) / ((2.0 / 4) + 1), 1.5},
    };
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(UTsplineMonotoneSlope(c.y, c.yl, c.xl, c.yr, c.xr), c.monotone)
            << c.y << " " << c.yl << " " << c.yr;
        EXPECT_DOUBLE_EQ(UTsplineHarmonicSlope(c.y, c.yl, c.xl, c.yr, c.xr), c.harmonic)
            << c.y << " " << c.yl << " " << c.yr;
    }
}

TEST(UT_Spline, LinearSolveInvertsTheFirstComponent)
{
    UT_Spline s;
    fill(s, 2, {{0, 7}, {1, 7}, {4, 7}, {9, 7}}, {UT_SPLINE_LINEAR_SOLVE});
    struct Case
    {
        double x;
        int derivative;
        double want;
    };
    const Case cases[] = {{-1, 0, 0},  {0, 0, 0},  {9, 0, 1},   {20, 0, 1}, {2.5, 0, 0.5},
                          {0.5, 0, 1.0 / 6}, {6.5, 0, 2.0 / 3 + 0.5 / 3}, {2.5, 1, 9},
                          {20, 1, 15}, {2.5, 2, 0}};
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(s.solveLinear(c.x, c.derivative), c.want) << c.x << " d" << c.derivative;
        double out[3];
        ASSERT_TRUE(s.evaluate(c.x, out, 3, UT_ColorType::RGB, c.derivative));
        for (double v : out)
            EXPECT_DOUBLE_EQ(v, c.want);
    }
    UT_Spline one;
    fill(one, 1, {{5}}, {UT_SPLINE_LINEAR_SOLVE});
    EXPECT_EQ(one.solveLinear(5, 0), 0);
}

TEST(UT_Spline, UnitCubicRoot)
{
    struct Case
    {
        double c3, c2, c1, c0, want;
    };
    const Case cases[] = {
        {0, 0, 1, -0.25, 0.25},     // a linear cubic
        {0, 0, 1, -1.001, 1},       // just past 1: clamped
        {0, 0, 1, 0.001, 0},        // just below 0: clamped
        {0, 0, 1, -1.5, 0},         // outside the window
        {1, -1.5, 0.56, -0.06, 0},  // roots 0.2, 0.3, 1: found in the solver's order
        {0, 0, 0, 1, 0},            // no root at all
        {NAN, 1, 1, 0, 0},          // coefficients of keys at NaN or infinite positions
        {2, INFINITY, 0, -0.5, 0},
        {2, 0, 0, -INFINITY, 0},
    };
    for (const Case& c : cases)
    {
        const double r = UTsplineUnitCubicRoot(c.c3, c.c2, c.c1, c.c0);
        if (c.c3 == 1)
        {
            // The three roots: whichever comes first in the solver's order, it is one of them.
            EXPECT_TRUE(std::fabs(r - 0.2) < 1e-9 || std::fabs(r - 0.3) < 1e-9 ||
                        std::fabs(r - 1) < 1e-9)
                << r;
            continue;
        }
        EXPECT_NEAR(r, c.want, 1e-12) << c.c1 << " " << c.c0;
    }
}

namespace
{
/// scipy's reading of each shared basis. Every line: a case name, a derivative order, the
/// key values, "|", the parameters; the answer: one line of values per case.
const char* const theInterpolateOracle = R"(
import sys
import numpy as np
from scipy.interpolate import BPoly, BSpline, CubicHermiteSpline, make_interp_spline

def catmull_rom(y):
    n = len(y)
    m = [(y[min(i + 1, n - 1)] - y[max(i - 1, 0)]) / 2 for i in range(n)]
    return CubicHermiteSpline(np.arange(n), y, m)

def clamped_bspline(y):
    n = len(y)
    q = [y[0]] * 3 + list(y) + [y[-1]] * 3
    return BSpline(np.arange(n + 10, dtype=float) - 3, q, 3)

for line in sys.stdin:
    words = line.split()
    name, d = words[0], int(words[1])
    bar = words.index('|')
    y = np.array([float(w) for w in words[2:bar]])
    x = np.array([float(w) for w in words[bar + 1:]])
    n = len(y)
    if name == 'linear':
        f, u = make_interp_spline(np.arange(n), y, k=1), x * (n - 1)
    elif name == 'catmull-key':
        f, u = catmull_rom(y), x * (n - 1)
    elif name == 'catmull-whole':
        f, u = catmull_rom(y), 1 + x * (n - 3)
    elif name == 'bspline-key':
        f, u = clamped_bspline(y), x * (n + 3)
    elif name == 'bspline-whole':
        f, u = clamped_bspline(y), 1 + x * (n + 1)
    elif name == 'hermite-key':
        f, u = CubicHermiteSpline(np.arange(n // 2), y[0::2], y[1::2]), x * (n - 1) / 2
    elif name == 'bezier-key':
        c = np.array([[y[3 * s + i] for s in range((n - 1) // 3)] for i in range(4)])
        f, u = BPoly(c, np.arange((n - 1) // 3 + 1, dtype=float)), x * (n - 1) / 3
    v = f.derivative(d)(u) if d else f(u)
    print(' '.join(repr(float(t)) for t in v))
)";

struct OracleCase
{
    const char* name;
    int code;
    bool whole;
    int derivative;
    std::vector<double> keys;
    double xMax; ///< parameters run over [0, xMax) (hermite: the full segments)
};
} // namespace

TEST(UT_Spline, SharedBasesAgreeWithScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy.interpolate"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";

    const std::vector<double> seven = {0.3, -1.2, 2.5, 0.7, 4.1, -0.6, 1.9};
    const std::vector<OracleCase> cases = {
        {"linear", UT_SPLINE_LINEAR, false, 0, seven, 1},
        {"linear", UT_SPLINE_LINEAR, true, 1, seven, 1},
        {"catmull-key", UT_SPLINE_CATMULL_ROM, false, 0, seven, 1},
        {"catmull-key", UT_SPLINE_CATMULL_ROM, false, 1, seven, 1},
        {"catmull-whole", UT_SPLINE_CATMULL_ROM, true, 0, seven, 1},
        {"catmull-whole", UT_SPLINE_CATMULL_ROM, true, 1, seven, 1},
        {"bspline-key", UT_SPLINE_BSPLINE, false, 0, seven, 1},
        {"bspline-key", UT_SPLINE_BSPLINE, false, 1, seven, 1},
        {"bspline-whole", UT_SPLINE_BSPLINE, true, 0, seven, 1},
        {"bspline-whole", UT_SPLINE_BSPLINE, true, 1, seven, 1},
        // Values and tangents alternate; the last full segment ends at key 4 of 0-5.
        {"hermite-key", UT_SPLINE_HERMITE, false, 0, {0.3, 2, -1.2, -0.5, 2.5, 1}, 0.8},
        {"hermite-key", UT_SPLINE_HERMITE, false, 1, {0.3, 2, -1.2, -0.5, 2.5, 1}, 0.8},
        {"bezier-key", UT_SPLINE_BEZIER, false, 0, seven, 1},
        {"bezier-key", UT_SPLINE_BEZIER, false, 1, seven, 1},
    };
    constexpr int theSamples = 53;
    std::ostringstream input;
    input.precision(17);
    for (const OracleCase& c : cases)
    {
        input << c.name << " " << c.derivative;
        for (double k : c.keys)
            input << " " << k;
        input << " |";
        for (int i = 0; i < theSamples; ++i)
            input << " " << c.xMax * (i + 0.3183) / theSamples;
        input << "\n";
    }
    const oracle::Result result = oracle::runPython(theInterpolateOracle, input.str());
    ASSERT_TRUE(result.exited(0)) << result.output;

    std::istringstream lines(result.output);
    for (const OracleCase& c : cases)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << c.name;
        std::istringstream values(line);
        UT_Spline s;
        fillScalars(s, c.keys, c.code);
        for (int i = 0; i < theSamples; ++i)
        {
            double want = 0;
            ASSERT_TRUE(values >> want) << c.name;
            const double x = c.xMax * (i + 0.3183) / theSamples;
            const double got = c.whole ? whole(s, x, c.derivative) : keyed(s, x, c.derivative);
            EXPECT_NEAR(got, want, 1e-12 * (1 + std::fabs(want)))
                << c.name << (c.whole ? " whole" : " keys") << " d" << c.derivative << " at " << x;
        }
    }
}

namespace
{
/// The curve of the positions themselves, evaluated at the parameter findParameter gives for
/// a position, comes back to that position.
void expectInverse(const std::vector<double>& positions, const std::vector<int>& codes,
                   const char* what)
{
    UT_Spline s;
    s.setSize(int(positions.size()), 1);
    UT_Array<double> list;
    for (size_t k = 0; k < positions.size(); ++k)
    {
        s.setValue(int(k), &positions[k], 1);
        s.setBasis(int(k), codes.size() == 1 ? codes[0] : codes[k]);
        list.append(positions[k]);
    }
    const double first = positions.front(), last = positions.back();
    for (int i = 0; i <= 400; ++i)
    {
        const double p = first + (last - first) * i / 400.0;
        int key = -1;
        const double u = s.findParameter(p, list, &key, 0);
        ASSERT_GE(u, 0) << what;
        ASSERT_LE(u, 1) << what;
        double back = 0;
        ASSERT_TRUE(s.evaluateKeyBases(u, &back, 1, UT_ColorType::RGB, key, 0)) << what;
        EXPECT_NEAR(back, p, 1e-9) << what << " at " << p << " (u " << u << ", key " << key
                                   << ")";

        // The derivative is the reciprocal of the curve's slope in the segment parameter
        // (at the keys themselves some bases take one-sided differences instead).
        if (std::find(positions.begin(), positions.end(), p) != positions.end())
            continue;
        const double du = s.findParameter(p, list, nullptr, 1);
        double slope = 0;
        ASSERT_TRUE(s.evaluateKeyBases(u, &slope, 1, UT_ColorType::RGB, key, 1)) << what;
        EXPECT_NEAR(du * slope, 1, 1e-6) << what << " slope at " << p;
    }
}
} // namespace

TEST(UT_Spline, FindParameterInvertsEvaluation)
{
    const std::vector<double> uneven = {0, 0.05, 0.2, 0.3, 0.55, 0.6, 0.8, 1};
    expectInverse(uneven, {UT_SPLINE_LINEAR}, "linear");
    expectInverse(uneven, {UT_SPLINE_BSPLINE}, "bspline");
    expectInverse({0, 0.1, 0.3, 0.4, 0.6, 0.7, 1}, {UT_SPLINE_BEZIER}, "bezier");
    // Hermite keys alternate positions and the tangents at them.
    expectInverse({0, 0.5, 0.5, 1, 1}, {UT_SPLINE_HERMITE}, "hermite");
    // A B-spline run after a linear one: the run solve starts at the run.
    expectInverse({0, 0.2, 0.35, 0.5, 0.7, 0.8, 1},
                  {UT_SPLINE_LINEAR, UT_SPLINE_LINEAR, UT_SPLINE_BSPLINE, UT_SPLINE_BSPLINE,
                   UT_SPLINE_BSPLINE, UT_SPLINE_BSPLINE, UT_SPLINE_BSPLINE},
                  "linear then bspline");
}

TEST(UT_Spline, FindParameterEdges)
{
    UT_Spline s;
    fillScalars(s, {0, 0.25, 1}, UT_SPLINE_LINEAR);
    UT_Array<double> positions;
    for (double p : {0.0, 0.25, 1.0})
        positions.append(p);
    int key = -1;
    EXPECT_EQ(s.findParameter(-1, positions, &key, 0), 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(s.findParameter(2, positions, &key, 0), 1);
    EXPECT_EQ(key, 2);
    EXPECT_DOUBLE_EQ(s.findParameter(0.625, positions, &key, 0), 0.75);
    EXPECT_EQ(key, 1);
    // At the end a derivative uses the last segment.
    EXPECT_DOUBLE_EQ(s.findParameter(1, positions, &key, 1), 1 / 0.75);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(s.findParameter(0.5, positions, &key, 2), 0);
    // The segment parameter maps a segment onto its share of [0, 1].
    EXPECT_DOUBLE_EQ(s.segmentParameter(0.5, 0.25, 0.75, 1), 0.75);

    UT_Spline one;
    fillScalars(one, {0.5}, UT_SPLINE_BEZIER);
    UT_Array<double> single;
    single.append(0.5);
    EXPECT_EQ(one.findParameter(0.7, single, &key, 0), 0);
    EXPECT_EQ(one.findParameter(0.7, single, &key, 1), 1);

    // B-spline run ends: the derivative is the end segment's reciprocal width.
    UT_Spline b;
    fillScalars(b, {0, 0.25, 0.75, 1}, UT_SPLINE_BSPLINE);
    UT_Array<double> bp;
    for (double p : {0.0, 0.25, 0.75, 1.0})
        bp.append(p);
    EXPECT_DOUBLE_EQ(b.findParameter(0, bp, nullptr, 1), 4);
}
