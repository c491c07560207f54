#include "UT_ClosedFormRoots.h"

#include <boost/math/special_functions/cbrt.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
/// Leading and constant coefficients below this count as zero in the cubics.
constexpr double theCubicCut = 5e-9;
/// S below this in magnitude makes the second term of the one-real-root cubic 0: 1e-5 as a
/// float, 9.999999747378752e-6.
constexpr double theCubicDelta = double(1e-5f);
/// Nine decimals of sqrt(3) / 2, as the pair's imaginary part has always been scaled.
constexpr double theHalfRoot3 = 0.866025403;
constexpr double theTwoPi = 2.0 * std::numbers::pi;

/// The zero threshold of the real quadratic.
float utRealEpsilon(float a, float b, float c)
{
    const float scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    return scale * ((scale < 1.0f || scale > 1e5f) ? 1e-6f : 1e-10f);
}
double utRealEpsilon(double a, double b, double c)
{
    return std::max({std::fabs(a), std::fabs(b), std::fabs(c)}) * 1e-12;
}

/// The zero threshold of the complex quadratic, in double for both element types.
double utComplexEpsilon(double a, double b, double c)
{
    const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    return scale * ((scale < 1.0 || scale > 1e5) ? 1e-6 : 1e-12);
}

/// b^2 - 4ac in double; the complex float form squares and multiplies in float first.
double utDiscriminant(double a, double b, double c)
{
    return b * b - 4.0 * a * c;
}
double utComplexDiscriminant(float a, float b, float c)
{
    return double(b * b) - 4.0 * double(a * c);
}
double utComplexDiscriminant(double a, double b, double c)
{
    return utDiscriminant(a, b, c);
}

/// q = -(b + sign(b) s) / 2 for b != 0, s >= 0: b and sign(b) s have one sign, so the sum
/// cancels nothing and q is as far from 0 as the roots allow (|q| >= |b| / 2). The product
/// of the two roots is c / a = (q / a) (c / q). Float input rounds the sum to float first.
template <typename T>
T utStableQ(T b, double s)
{
    const double sum = b > 0 ? double(b) + s : double(b) - s;
    return T(-0.5) * T(sum);
}

template <typename T>
int utSolveQuadratic(T a, T b, T c, T& root1, T& root2)
{
    const T eps = utRealEpsilon(a, b, c);
    if (std::fabs(a) <= eps)
    {
        if (std::fabs(b) <= eps)
            return 0;
        root1 = root2 = -c / b;
        return 1;
    }
    if (std::fabs(c) <= eps)
    {
        root1 = 0;
        root2 = -b / a;
        return 2;
    }
    if (std::fabs(b) <= eps)
    {
        if (c / a > 0)
            return 0;
        const T r = std::sqrt(-c / a);
        root1 = r;
        root2 = -r;
        return 2;
    }
    const double discriminant = utDiscriminant(a, b, c);
    if (discriminant < 0)
        return 0;
    const T q = utStableQ(b, std::sqrt(discriminant));
    root1 = q / a;
    root2 = c / q;
    return 2;
}

template <typename T>
int utSolveQuadraticComplex(T a, T b, T c, T re[2], T im[2])
{
    re[0] = re[1] = im[0] = im[1] = 0;
    const double eps = utComplexEpsilon(a, b, c);
    const bool aZero = std::fabs(double(a)) <= eps;
    if (aZero && std::fabs(double(b)) <= eps)
        return 0;
    if (aZero)
    {
        re[0] = re[1] = -c / b;
        return 1;
    }
    if (std::fabs(double(c)) <= eps)
    {
        re[1] = -b / a;
        return 2;
    }
    if (std::fabs(double(b)) <= eps)
    {
        const T m = c / a;
        if (m > 0)
        {
            im[0] = std::sqrt(m);
            im[1] = -im[0];
            return 0;
        }
        re[0] = std::sqrt(-m);
        re[1] = -re[0];
        return 2;
    }
    const double discriminant = utComplexDiscriminant(a, b, c);
    if (discriminant >= 0)
    {
        const T q = utStableQ(b, std::sqrt(discriminant));
        re[0] = q / a;
        re[1] = c / q;
        return 2;
    }
    const T twoA = 2 * a;
    re[0] = re[1] = -b / twoA;
    im[0] = T(std::sqrt(-discriminant) / double(twoA));
    im[1] = -im[0];
    return 0;
}

/// The monic form x^3 + a2 x^2 + a1 x + a0 of a cubic with a != 0.
struct ut_Monic
{
    double a2, a1, a0;
};

ut_Monic utMonic(double a, double b, double c, double d)
{
    const double k = 1.0 / a;
    return {b * k, c * k, d * k};
}

/// The real roots of a cubic that has neither a zero leading nor a zero constant term.
int utSolveCubicMonic(const ut_Monic& p, double roots[3])
{
    const double q = (p.a2 * p.a2 - 3.0 * p.a1) / 9.0;
    const double r = (2.0 * p.a2 * p.a2 * p.a2 - 9.0 * p.a2 * p.a1 + 27.0 * p.a0) / 54.0;
    const double q3 = q * q * q;
    const double shift = p.a2 / 3.0;
    if (q3 > r * r)
    {
        const double theta = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
        const double scale = -2.0 * std::sqrt(q);
        roots[0] = scale * std::cos(theta / 3.0) - shift;
        roots[1] = scale * std::cos((theta + theTwoPi) / 3.0) - shift;
        roots[2] = scale * std::cos((theta - theTwoPi) / 3.0) - shift;
        return 3;
    }
    double s = boost::math::cbrt(std::sqrt(r * r - q3) + std::fabs(r));
    if (!(r < 0))
        s = -s;
    const double t = (-theCubicDelta <= s && s <= theCubicDelta) ? 0.0 : q / s;
    roots[0] = s + t - shift;
    return 1;
}

/// Every root of a cubic that has neither a zero leading nor a zero constant term.
int utSolveCubicMonicComplex(const ut_Monic& p, double re[3], double im[3])
{
    const double q = (3.0 * p.a1 - p.a2 * p.a2) / 9.0;
    const double r = (9.0 * p.a2 * p.a1 - 27.0 * p.a0 - 2.0 * p.a2 * p.a2 * p.a2) / 54.0;
    const double q3 = q * q * q;
    const double discriminant = r * r + q3;
    const double shift = p.a2 / 3.0;
    if (discriminant < 0)
    {
        const double theta = std::acos(std::clamp(r / std::sqrt(-q3), -1.0, 1.0));
        const double scale = 2.0 * std::sqrt(-q);
        re[1] = scale * std::cos(theta / 3.0) - shift;
        re[0] = scale * std::cos((theta + theTwoPi) / 3.0) - shift;
        re[2] = scale * std::cos((theta - theTwoPi) / 3.0) - shift;
        return 3;
    }
    double u = boost::math::cbrt(std::sqrt(discriminant) + std::fabs(r));
    if (r < 0)
        u = -u;
    const double v = std::fabs(u) < theCubicCut ? 0.0 : -q / u;
    re[0] = u + v - shift;
    re[1] = re[2] = -(u + v) / 2.0 - shift;
    im[1] = (u - v) * theHalfRoot3;
    im[2] = -im[1];
    return 1;
}

template <typename T>
int utSolveCubic(T a, T b, T c, T d, T& root1, T& root2, T& root3)
{
    if (std::fabs(double(a)) < theCubicCut)
        return UTsolveQuadratic(b, c, d, root1, root2);
    if (std::fabs(double(d)) < theCubicCut)
    {
        root1 = 0;
        return 1 + UTsolveQuadratic(a, b, c, root2, root3);
    }
    double roots[3];
    const int count = utSolveCubicMonic(utMonic(a, b, c, d), roots);
    root1 = T(roots[0]);
    if (count == 3)
    {
        root2 = T(roots[1]);
        root3 = T(roots[2]);
    }
    return count;
}

template <typename T>
int utSolveCubicComplex(T a, T b, T c, T d, T re[3], T im[3])
{
    for (int i = 0; i < 3; ++i)
        re[i] = im[i] = 0;
    if (std::fabs(double(a)) < theCubicCut)
        return UTsolveQuadraticComplex(b, c, d, re, im);
    if (std::fabs(double(d)) < theCubicCut)
        return 1 + UTsolveQuadraticComplex(a, b, c, re + 1, im + 1);
    double wideRe[3] = {}, wideIm[3] = {};
    const int count = utSolveCubicMonicComplex(utMonic(a, b, c, d), wideRe, wideIm);
    for (int i = 0; i < 3; ++i)
    {
        re[i] = T(wideRe[i]);
        im[i] = T(wideIm[i]);
    }
    return count;
}
} // namespace

int UTsolveQuadratic(float a, float b, float c, float& root1, float& root2)
{
    return utSolveQuadratic(a, b, c, root1, root2);
}
int UTsolveQuadratic(double a, double b, double c, double& root1, double& root2)
{
    return utSolveQuadratic(a, b, c, root1, root2);
}

int UTsolveQuadraticComplex(float a, float b, float c, float re[2], float im[2])
{
    return utSolveQuadraticComplex(a, b, c, re, im);
}
int UTsolveQuadraticComplex(double a, double b, double c, double re[2], double im[2])
{
    return utSolveQuadraticComplex(a, b, c, re, im);
}

int UTsolveCubic(float a, float b, float c, float d, float& root1, float& root2, float& root3)
{
    return utSolveCubic(a, b, c, d, root1, root2, root3);
}
int UTsolveCubic(double a, double b, double c, double d, double& root1, double& root2, double& root3)
{
    return utSolveCubic(a, b, c, d, root1, root2, root3);
}

int UTsolveCubicComplex(float a, float b, float c, float d, float re[3], float im[3])
{
    return utSolveCubicComplex(a, b, c, d, re, im);
}
int UTsolveCubicComplex(double a, double b, double c, double d, double re[3], double im[3])
{
    return utSolveCubicComplex(a, b, c, d, re, im);
}
