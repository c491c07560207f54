/// Roots of quadratics and cubics in closed form, for float and double coefficients.
///
/// The polynomial is a*x^2 + b*x + c, or a*x^3 + b*x^2 + c*x + d. The real forms write only
/// the real roots; the complex forms clear their arrays and write every root as a real and an
/// imaginary part. Every form returns the number of real roots.
///
///     double r1, r2;
///     UTsolveQuadratic(1.0, -3.0, 2.0, r1, r2);            // 2: r1 = 2, r2 = 1
///     double re[3], im[3];
///     UTsolveCubicComplex(1.0, 0.0, 0.0, -8.0, re, im);    // 1: 2, -1 +- 1.732050806i
///
/// A leading coefficient that is (nearly) zero falls back to the lower degree; in the cubics a
/// (nearly) zero constant term splits off the exact root 0, which then comes first. Nothing is
/// reported: non-finite coefficients give non-finite roots.
///
/// The quadratics treat a coefficient as zero at or below eps = max(|a|, |b|, |c|) * f:
///
///     form                  f for scale < 1 or > 1e5    f otherwise
///     real, float           1e-6                         1e-10 (in float)
///     real, double          1e-12                        1e-12
///     complex (both)        1e-6                         1e-12 (in double)
///
/// and otherwise take q = -(b + sign(b) * sqrt(b^2 - 4ac)) / 2, the form that adds numbers of
/// one sign, so that neither root loses digits when 4ac is tiny beside b^2. The first root is
/// q / a (the one of larger magnitude), the second c / q.
#pragma once

/// The real roots of a*x^2 + b*x + c: 0, 1 or 2. With 1 both outputs hold the root; with 0
/// neither is written.
int UTsolveQuadratic(float a, float b, float c, float& root1, float& root2);
int UTsolveQuadratic(double a, double b, double c, double& root1, double& root2);

/// Every root of a*x^2 + b*x + c, after clearing both arrays. Returns 2 or 1 real roots, or 0
/// for a complex pair (im[1] = -im[0]) or for no root at all (a and b both zero).
int UTsolveQuadraticComplex(float a, float b, float c, float re[2], float im[2]);
int UTsolveQuadraticComplex(double a, double b, double c, double re[2], double im[2]);

/// The real roots of a*x^3 + b*x^2 + c*x + d, computed in double: 3 or 1 (the complex pair is
/// not reported), or the counts of the fallbacks: |a| < 5e-9 is the quadratic (b, c, d) into
/// root1 and root2; |d| < 5e-9 gives root1 = 0 and the quadratic (a, b, c) into root2 and root3,
/// and one more root. Outputs past the count are not written.
int UTsolveCubic(float a, float b, float c, float d, float& root1, float& root2, float& root3);
int UTsolveCubic(double a, double b, double c, double d, double& root1, double& root2, double& root3);

/// Every root of a*x^3 + b*x^2 + c*x + d, computed in double, after clearing both arrays: 3
/// real roots, or 1 real root in re[0] and the pair re[1] +- im[1] i (im[2] = -im[1]), or the
/// fallbacks: |a| < 5e-9 puts the quadratic (b, c, d) into entries 0 and 1; |d| < 5e-9 puts 0
/// into entry 0 and the quadratic (a, b, c) into entries 1 and 2.
int UTsolveCubicComplex(float a, float b, float c, float d, float re[3], float im[3]);
int UTsolveCubicComplex(double a, double b, double c, double d, double re[3], double im[3]);
