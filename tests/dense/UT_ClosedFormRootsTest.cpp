#include <UT/UT_ClosedFormRoots.h>

#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
template <typename T>
class UT_ClosedFormRootsTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_ClosedFormRootsTyped, Reals);

/// A value that no solver writes, to see which outputs were left alone.
constexpr double theUntouched = 12345.0;

struct RealCase
{
    double a, b, c, d; // d only for cubics
    int count;
    double roots[3];
};

struct ComplexCase
{
    double a, b, c, d;
    int count;
    double re[3], im[3];
};

/// The edge cases of the quadratics: results that are exact in float and double.
TYPED_TEST(UT_ClosedFormRootsTyped, QuadraticCases)
{
    using T = TypeParam;
    const RealCase real[] = {
        {1, -3, 2, 0, 2, {2, 1}},  // q from b - s, both roots kept in their order
        {1, 3, 2, 0, 2, {-2, -1}}, // the larger root first for either sign of b
        {0, 2, -4, 0, 1, {2, 2}},  // linear: both outputs
        {0, 0, 5, 0, 0, {}},       // constant: none written
        {1, 0, 4, 0, 0, {}},
        {1, 0, -4, 0, 2, {2, -2}},
        {2, 4, 0, 0, 2, {0, -2}},
        {1, 2, 5, 0, 0, {}}, // negative discriminant
        {-1, 0, 9, 0, 2, {3, -3}},
    };
    for (const RealCase& k : real)
    {
        T r1 = T(theUntouched), r2 = T(theUntouched);
        ASSERT_EQ(UTsolveQuadratic(T(k.a), T(k.b), T(k.c), r1, r2), k.count) << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(r1, k.count ? T(k.roots[0]) : T(theUntouched)) << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(r2, k.count ? T(k.roots[1]) : T(theUntouched)) << k.a << " " << k.b << " " << k.c;
    }

    const ComplexCase complex[] = {
        {1, 0, 4, 0, 0, {0, 0}, {2, -2}},
        {1, 2, 5, 0, 0, {-1, -1}, {2, -2}},
        {-1, 2, -5, 0, 0, {1, 1}, {-2, 2}}, // im[0] = sqrt(-D) / 2a keeps the sign of a
        {1, -3, 2, 0, 2, {2, 1}, {0, 0}},
        {0, 2, -4, 0, 1, {2, 2}, {0, 0}},
        {0, 0, 5, 0, 0, {0, 0}, {0, 0}},
        {2, 4, 0, 0, 2, {0, -2}, {0, 0}},
        {1, 0, -4, 0, 2, {2, -2}, {0, 0}},
    };
    for (const ComplexCase& k : complex)
    {
        T re[2] = {T(theUntouched), T(theUntouched)}, im[2] = {T(theUntouched), T(theUntouched)};
        ASSERT_EQ(UTsolveQuadraticComplex(T(k.a), T(k.b), T(k.c), re, im), k.count) << k.a << " " << k.b << " " << k.c;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(re[i], T(k.re[i])) << i << ": " << k.a << " " << k.b << " " << k.c;
            EXPECT_EQ(im[i], T(k.im[i])) << i << ": " << k.a << " " << k.b << " " << k.c;
        }
    }
}

TYPED_TEST(UT_ClosedFormRootsTyped, CubicCases)
{
    using T = TypeParam;
    const double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-14;
    const RealCase real[] = {
        {1, -6, 11, -6, 3, {1, 3, 2}}, // Q = 1/3, R = 0: phi = 0, +2 pi, -2 pi
        {1, 0, 0, -8, 1, {2}},
        {2, 0, 0, 16, 1, {-2}},
        {0, 1, -3, 2, 2, {2, 1}},   // the quadratic
        {1, -3, 2, 0, 3, {0, 2, 1}}, // 0 split off first
        {1, 0, 4, 0, 1, {0}},       // 0, then a quadratic without real roots
        {0, 0, 0, 1, 0, {}},
    };
    for (const RealCase& k : real)
    {
        T r[3] = {T(theUntouched), T(theUntouched), T(theUntouched)};
        ASSERT_EQ(UTsolveCubic(T(k.a), T(k.b), T(k.c), T(k.d), r[0], r[1], r[2]), k.count)
            << k.a << " " << k.b << " " << k.c << " " << k.d;
        for (int i = 0; i < 3; ++i)
        {
            if (i < k.count)
                EXPECT_NEAR(r[i], k.roots[i], tolerance) << i << ": " << k.a << " " << k.b;
            else
                EXPECT_EQ(r[i], T(theUntouched)) << i << ": " << k.a << " " << k.b;
        }
    }

    const ComplexCase complex[] = {
        {1, 0, 0, -8, 1, {2, -1, -1}, {0, 1.732050806, -1.732050806}},
        {1, -6, 11, -6, 3, {1, 3, 2}, {0, 0, 0}}, // re[1] takes theta / 3, re[0] (theta + 2 pi) / 3
        {0, 1, 0, 4, 0, {0, 0, 0}, {2, -2, 0}},   // the quadratic in entries 0 and 1
        {1, -3, 2, 0, 3, {0, 2, 1}, {0, 0, 0}},   // 0, then the quadratic in entries 1 and 2
        {1, 2, 5, 0, 1, {0, -1, -1}, {0, 2, -2}},
        {0, 0, 0, 1, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const ComplexCase& k : complex)
    {
        T re[3], im[3];
        std::fill(re, re + 3, T(theUntouched));
        std::fill(im, im + 3, T(theUntouched));
        ASSERT_EQ(UTsolveCubicComplex(T(k.a), T(k.b), T(k.c), T(k.d), re, im), k.count)
            << k.a << " " << k.b << " " << k.c << " " << k.d;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(re[i], k.re[i], tolerance) << i << ": " << k.a << " " << k.b << " " << k.c << " " << k.d;
            EXPECT_NEAR(im[i], k.im[i], tolerance) << i << ": " << k.a << " " << k.b << " " << k.c << " " << k.d;
        }
    }
}

/// The zero thresholds: a coefficient at or below scale * f counts as zero, with f by form,
/// element type and scale.
TEST(UT_ClosedFormRoots, ZeroThresholds)
{
    struct Case
    {
        const char* form;
        double a, b;
        int count; // of a x^2 + b x - b / 50 (c is never the smallest)
    };
    const Case cases[] = {
        {"real float", 1.5e-8, 200, 1}, // 200 * 1e-10 = 2e-8
        {"real float", 3e-8, 200, 2},
        {"real float", 4e-7, 0.5, 1}, // 0.5 * 1e-6
        {"real float", 6e-7, 0.5, 2},
        {"real float", 5e-3, 2e5, 1}, // 2e5 * 1e-6 = 0.2
        {"real double", 1.5e-10, 200, 1}, // 1e-12 at every scale
        {"real double", 3e-10, 200, 2},
        {"real double", 4e-13, 0.5, 1},
        {"real double", 6e-13, 0.5, 2},
        {"complex float", 1.5e-8, 200, 2}, // 1e-12 in the middle range, also for float
        {"complex float", 1.5e-10, 200, 1},
        {"complex float", 4e-7, 0.5, 1},
        {"complex float", 6e-7, 0.5, 2},
        {"complex double", 4e-7, 0.5, 1},
        {"complex double", 3e-10, 200, 2},
    };
    for (const Case& k : cases)
    {
        const std::string form = k.form;
        const double c = -k.b / 50;
        int count = -1;
        if (form == "real float")
        {
            float r1, r2;
            count = UTsolveQuadratic(float(k.a), float(k.b), float(c), r1, r2);
        }
        else if (form == "real double")
        {
            double r1, r2;
            count = UTsolveQuadratic(k.a, k.b, c, r1, r2);
        }
        else if (form == "complex float")
        {
            float re[2], im[2];
            count = UTsolveQuadraticComplex(float(k.a), float(k.b), float(c), re, im);
        }
        else
        {
            double re[2], im[2];
            count = UTsolveQuadraticComplex(k.a, k.b, c, re, im);
        }
        EXPECT_EQ(count, k.count) << form << " a = " << k.a << " b = " << k.b;
    }

    // The cubics cut absolutely at 5e-9.
    double r[3];
    EXPECT_EQ(UTsolveCubic(4.9e-9, 1.0, -3.0, 2.0, r[0], r[1], r[2]), 2);
    EXPECT_EQ(UTsolveCubic(1.0, -3.0, 2.0, 4.9e-9, r[0], r[1], r[2]), 3);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(UTsolveCubic(1.0, 0.0, 0.0, 5e-9, r[0], r[1], r[2]), 1);
    EXPECT_NEAR(r[0], -std::cbrt(5e-9), 1e-15);
}

/// When 4ac is tiny beside b^2 both roots keep their digits: b and sqrt(b^2 - 4ac) are added
/// with one sign, never subtracted. The order stays: the root of larger magnitude first.
TEST(UT_ClosedFormRoots, NoCancellationWhenBSquaredDominates)
{
    struct Case
    {
        double a, b, c;
        double large, small; // the roots to double precision
        bool complexToo;     // false where the complex form's 1e-6 threshold takes a for 0
    };
    const Case doubles[] = {
        {1, 1e9, 1, -1e9, -1e-9, false},
        {1, -1e9, 1, 1e9, 1e-9, false},
        {2, 6e8, -4, -3e8, 2 / 3e8, false},
        {1e-8, 1, 1e-8, -1e8, -1e-8, true},
        {-1e-9, 1, 3e-9, 1e9, -3e-9, true},
        {1, 1e5, 1e-6, -1e5, -1e-11, true},
        {1, -1e5, 2e-6, 1e5, 2e-11, true},
    };
    for (const Case& k : doubles)
    {
        double r1 = 0, r2 = 0;
        ASSERT_EQ(UTsolveQuadratic(k.a, k.b, k.c, r1, r2), 2) << k.a << " " << k.b << " " << k.c;
        EXPECT_DOUBLE_EQ(r1, k.large) << k.a << " " << k.b << " " << k.c;
        EXPECT_DOUBLE_EQ(r2, k.small) << k.a << " " << k.b << " " << k.c;
        if (!k.complexToo)
            continue;
        double re[2], im[2];
        ASSERT_EQ(UTsolveQuadraticComplex(k.a, k.b, k.c, re, im), 2) << k.a << " " << k.b << " " << k.c;
        EXPECT_DOUBLE_EQ(re[0], k.large) << k.a << " " << k.b << " " << k.c;
        EXPECT_DOUBLE_EQ(re[1], k.small) << k.a << " " << k.b << " " << k.c;
    }

    // Float: the discriminant is formed in double, so it takes b ~ 1e5 to lose digits.
    const Case floats[] = {
        {1, 1e5, 1e-3, -1e5, -1e-8, true},
        {1, -1e5, 1e-3, 1e5, 1e-8, true},
    };
    for (const Case& k : floats)
    {
        float r1 = 0, r2 = 0;
        ASSERT_EQ(UTsolveQuadratic(float(k.a), float(k.b), float(k.c), r1, r2), 2) << k.b;
        EXPECT_FLOAT_EQ(r1, float(k.large)) << k.b;
        EXPECT_FLOAT_EQ(r2, float(k.small)) << k.b;
        float re[2], im[2];
        ASSERT_EQ(UTsolveQuadraticComplex(float(k.a), float(k.b), float(k.c), re, im), 2) << k.b;
        EXPECT_FLOAT_EQ(re[0], float(k.large)) << k.b;
        EXPECT_FLOAT_EQ(re[1], float(k.small)) << k.b;
    }
}

// --- Against high-precision roots --------------------------------------------------------------

/// A root of a polynomial as the oracle computed it, with its absolute condition number
/// sum(|c_i| |r|^i) / |p'(r)|: a change of the coefficients by a relative eps moves the root by
/// about eps times that.
struct OracleRoot
{
    std::complex<double> value;
    double condition;
};

struct OraclePolynomial
{
    std::vector<double> coefficients; // highest degree first
    std::vector<OracleRoot> exact;    // mpmath at 60 digits
    std::vector<std::complex<double>> numpy;
    /// Roots well apart, and each real or clearly complex: the real-root count is not in doubt.
    bool clear = false;
};

const char* const theOracleScript = R"(
import sys, mpmath, numpy
mpmath.mp.dps = 60
def h(x):
    return float(x).hex()
for line in sys.stdin:
    cs = [float.fromhex(w) for w in line.split()]
    m = [mpmath.mpf(c) for c in cs]
    n = len(m) - 1
    der = [m[i] * (n - i) for i in range(n)]
    roots = [mpmath.mpc(r) for r in mpmath.polyroots(m, maxsteps=500, extraprec=300)]
    out = []
    scale = max(abs(r) for r in roots)
    clear = True
    for r in roots:
        size = sum(abs(c) * abs(r) ** (n - i) for i, c in enumerate(m))
        slope = abs(mpmath.polyval(der, r))
        cond = size / slope if slope != 0 else mpmath.inf
        im = r.imag
        if abs(im) < mpmath.mpf(10) ** -40 * max(1, abs(r)):
            im = mpmath.mpf(0)
        elif abs(im) < 1e-4 * abs(r):
            clear = False
        out += [h(r.real), h(im), h(cond)]
    for i in range(n):
        for j in range(i):
            if abs(roots[i] - roots[j]) < 1e-4 * max(1, scale):
                clear = False
    print("M", int(clear), *out)
    print("N", *[h(x) for r in numpy.roots(numpy.array(cs)) for x in (r.real, r.imag)])
)";

/// Runs the oracle over the polynomials (coefficients highest degree first).
std::vector<OraclePolynomial> solveWithOracle(const std::vector<std::vector<double>>& polynomials)
{
    std::string input;
    char word[64];
    for (const std::vector<double>& p : polynomials)
    {
        for (double c : p)
        {
            std::snprintf(word, sizeof word, "%a ", c);
            input += word;
        }
        input += "\n";
    }
    const oracle::Result result = oracle::runPython(theOracleScript, input);
    std::vector<OraclePolynomial> out;
    if (!result.exited(0))
        return out;
    std::istringstream lines(result.output);
    std::string m, n;
    for (const std::vector<double>& p : polynomials)
    {
        if (!std::getline(lines, m) || !std::getline(lines, n))
            return {};
        OraclePolynomial solved;
        solved.coefficients = p;
        std::istringstream mw(m), nw(n);
        std::string tag, re, im, cond;
        int clear = 0;
        mw >> tag >> clear;
        solved.clear = clear != 0;
        while (mw >> re >> im >> cond)
            solved.exact.push_back({{std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr)},
                                    std::strtod(cond.c_str(), nullptr)});
        nw >> tag;
        while (nw >> re >> im)
            solved.numpy.push_back({std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr)});
        out.push_back(solved);
    }
    return out;
}

/// Random polynomials with coefficients of mixed signs and magnitudes 1e-2 .. 1e3 (away from
/// every zero threshold), from a fixed sequence.
std::vector<std::vector<double>> randomPolynomials(int degree, int count, uint64_t seed)
{
    const auto next = [&seed]
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return double(seed >> 11) * 0x1p-53; // [0, 1)
    };
    std::vector<std::vector<double>> out;
    for (int k = 0; k < count; ++k)
    {
        std::vector<double> p;
        for (int i = 0; i <= degree; ++i)
        {
            const double magnitude = std::pow(10.0, -2 + 5 * next());
            p.push_back(next() < 0.5 ? -magnitude : magnitude);
        }
        out.push_back(p);
    }
    return out;
}

/// The monic polynomial with the given roots, rounded to double.
std::vector<double> fromRoots(std::initializer_list<std::complex<double>> roots)
{
    std::vector<std::complex<double>> p{1.0};
    for (std::complex<double> r : roots)
    {
        std::vector<std::complex<double>> next(p.size() + 1, 0.0);
        for (size_t i = 0; i < p.size(); ++i)
        {
            next[i] += p[i];
            next[i + 1] -= p[i] * r;
        }
        p = next;
    }
    std::vector<double> out;
    for (std::complex<double> c : p)
        out.push_back(c.real());
    return out;
}

/// Polynomials on which closed forms go wrong: b^2 far above 4ac (up to 1e22 times), close
/// pairs of roots, and complex pairs close to the real axis. Every coefficient stays above the
/// zero thresholds of both forms.
std::vector<std::vector<double>> illConditionedQuadratics()
{
    std::vector<std::vector<double>> out;
    for (int k = 3; k <= 11; ++k)
    {
        const double t = std::pow(10.0, -k);
        out.push_back({t, 1, t});
        out.push_back({t, -1, 2 * t});
        out.push_back({-3 * t, 1, 5 * t});
    }
    for (int k = 1; k <= 6; ++k)
        out.push_back({1, 1e5, 7 * std::pow(10.0, -k)});
    for (int k = 3; k <= 11; k += 2)
    {
        const double tiny = std::pow(10.0, -k);
        out.push_back({1, -2, 1 - tiny}); // 1 +- sqrt(tiny)
        out.push_back({1, -2, 1 + tiny}); // 1 +- sqrt(tiny) i
    }
    return out;
}

std::vector<std::vector<double>> illConditionedCubics()
{
    return {
        fromRoots({1e-3, 1.0, 1e3}),
        fromRoots({-1e-4, 2.0, 5e3}),
        fromRoots({1.0, 1.0 + 1e-4, -2.0}),
        fromRoots({3.0, 3.0 + 1e-6, 3.0 - 1e-6}),
        fromRoots({1e-3, {-1.0, 100.0}, {-1.0, -100.0}}),
        fromRoots({2.0, {2.0, 1e-5}, {2.0, -1e-5}}),
        fromRoots({-7.0, {0.5, 3.0}, {0.5, -3.0}}),
        {1, 1e6, 1, 1},
        {1e-6, 1, 1, 1e-6},
    };
}

/// How far a computed root may be from the exact one: a small multiple of eps times the
/// root's condition. The closed form of the cubics does worse, as the trigonometric and Cardano
/// forms do: every root is shifted by a2 / 3, so it may be off by eps times the largest root M,
/// and a root in a cluster that is small beside M by that times M over the cluster's width. The
/// imaginary parts of the cubic's complex pair carry the nine-decimal sqrt(3) / 2 (9e-10 off).
double allowedError(const OraclePolynomial& p, const OracleRoot& exact, double eps)
{
    if (p.coefficients.size() == 3)
        return 64 * eps * exact.condition;
    double largest = 0, nearest = std::numeric_limits<double>::infinity();
    for (const OracleRoot& r : p.exact)
    {
        largest = std::max(largest, std::abs(r.value));
        if (&r != &exact)
            nearest = std::min(nearest, std::abs(r.value - exact.value));
    }
    const double spread = largest * std::max(1.0, largest / nearest);
    return 64 * eps * std::max(exact.condition, spread) + 1e-9 * std::abs(exact.value.imag());
}

std::string describe(const OraclePolynomial& p)
{
    std::ostringstream text;
    text.precision(17);
    for (double c : p.coefficients)
        text << c << " ";
    return text.str();
}

/// Checks computed roots against the oracle's: each one matched with the nearest exact root
/// not matched yet.
void expectRoots(const OraclePolynomial& p, const std::vector<std::complex<double>>& computed, double eps,
                 const char* form)
{
    std::vector<bool> used(p.exact.size(), false);
    for (std::complex<double> root : computed)
    {
        size_t best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < p.exact.size(); ++i)
            if (!used[i] && std::abs(root - p.exact[i].value) < bestDistance)
            {
                best = i;
                bestDistance = std::abs(root - p.exact[i].value);
            }
        ASSERT_LT(best, p.exact.size()) << form << ": " << describe(p);
        used[best] = true;
        EXPECT_LE(bestDistance, allowedError(p, p.exact[best], eps))
            << form << ": " << describe(p) << " computed " << root << " exact " << p.exact[best].value
            << " condition " << p.exact[best].condition;
    }
}

int realRootCount(const OraclePolynomial& p)
{
    return int(std::count_if(p.exact.begin(), p.exact.end(), [](const OracleRoot& r) { return r.value.imag() == 0; }));
}

template <typename T>
void checkAgainstOracle(const std::vector<OraclePolynomial>& polynomials)
{
    const double eps = std::numeric_limits<T>::epsilon();
    for (const OraclePolynomial& p : polynomials)
    {
        const std::vector<double>& c = p.coefficients;
        std::vector<std::complex<double>> all, real;
        int complexCount = 0, realCount = 0;
        if (c.size() == 3)
        {
            T re[2], im[2], r[2];
            complexCount = UTsolveQuadraticComplex(T(c[0]), T(c[1]), T(c[2]), re, im);
            realCount = UTsolveQuadratic(T(c[0]), T(c[1]), T(c[2]), r[0], r[1]);
            for (int i = 0; i < 2; ++i)
                all.push_back({double(re[i]), double(im[i])});
            for (int i = 0; i < realCount; ++i)
                real.push_back(r[i]);
        }
        else
        {
            T re[3], im[3], r[3];
            complexCount = UTsolveCubicComplex(T(c[0]), T(c[1]), T(c[2]), T(c[3]), re, im);
            realCount = UTsolveCubic(T(c[0]), T(c[1]), T(c[2]), T(c[3]), r[0], r[1], r[2]);
            for (int i = 0; i < 3; ++i)
                all.push_back({double(re[i]), double(im[i])});
            for (int i = 0; i < realCount; ++i)
                real.push_back(r[i]);
        }
        expectRoots(p, all, eps, "complex form");
        expectRoots(p, real, eps, "real form");
        if (p.clear)
        {
            EXPECT_EQ(complexCount, realRootCount(p)) << describe(p);
            EXPECT_EQ(realCount, realRootCount(p)) << describe(p);
        }
        // numpy's companion-matrix roots are less accurate than ours on small roots beside
        // large ones: agreement to nine digits of the largest root.
        if (p.clear && std::is_same_v<T, double>)
        {
            double largest = 0;
            for (const OracleRoot& r : p.exact)
                largest = std::max(largest, std::abs(r.value));
            ASSERT_EQ(p.numpy.size(), all.size()) << describe(p);
            for (std::complex<double> root : all)
            {
                double nearest = std::numeric_limits<double>::infinity();
                for (std::complex<double> n : p.numpy)
                    nearest = std::min(nearest, std::abs(root - n));
                EXPECT_LE(nearest, 1e-9 * std::max(largest, 1.0))
                    << describe(p) << " computed " << root;
            }
        }
    }
}

/// The same polynomial with coefficients rounded to float: the float forms are checked against
/// the exact roots of what they were given.
std::vector<std::vector<double>> roundedToFloat(std::vector<std::vector<double>> polynomials)
{
    for (std::vector<double>& p : polynomials)
        for (double& c : p)
            c = double(float(c));
    return polynomials;
}

TEST(UT_ClosedFormRoots, AgreeWithHighPrecisionRoots)
{
    if (!oracle::pythonHas({"mpmath", "numpy"}))
        GTEST_SKIP() << "python3-mpmath and python3-numpy are needed";
    std::vector<std::vector<double>> doubles = randomPolynomials(2, 300, 17);
    const std::vector<std::vector<double>> cubics = randomPolynomials(3, 300, 29);
    doubles.insert(doubles.end(), cubics.begin(), cubics.end());
    for (const std::vector<std::vector<double>>& more : {illConditionedQuadratics(), illConditionedCubics()})
        doubles.insert(doubles.end(), more.begin(), more.end());

    const std::vector<OraclePolynomial> exact = solveWithOracle(doubles);
    ASSERT_EQ(exact.size(), doubles.size()) << "the oracle failed";
    checkAgainstOracle<double>(exact);

    // Float: random polynomials only (the ill-conditioned ones sit below float's thresholds).
    std::vector<std::vector<double>> floats = roundedToFloat(randomPolynomials(2, 200, 31));
    const std::vector<std::vector<double>> floatCubics = roundedToFloat(randomPolynomials(3, 200, 37));
    floats.insert(floats.end(), floatCubics.begin(), floatCubics.end());
    const std::vector<OraclePolynomial> exactFloats = solveWithOracle(floats);
    ASSERT_EQ(exactFloats.size(), floats.size()) << "the oracle failed";
    checkAgainstOracle<float>(exactFloats);
}
} // namespace
