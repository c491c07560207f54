/// The real roots of a polynomial of any degree by Laguerre's method, for float and double.
///
///     UT_Array<double> c, roots;
///     for (double v : {-6.0, 11.0, -6.0, 1.0})    // -6 + 11x - 6x² + x³
///         c.append(v);
///     UTsolvePolynomial(c, roots, 100);           // roots: 1, 2, 3
///
/// Roots are found one at a time by Laguerre iterations in complex double from the origin, each
/// divided out of the polynomial before the next is sought; those whose imaginary part is below
/// 0.005 are appended to roots (which is not cleared first), in the order found, as the iteration
/// left them. Leading coefficients below 5e-9 in size are dropped first.
#pragma once

#include "UT_Array.h"

/// coefficients holds c0, c1, ..., cm of c0 + c1·x + ... + cm·x^m. At most maxIter Laguerre steps
/// are taken per root; a root that has not converged by then is still divided out and, when
/// nearly real, reported as it stands. Where the step has no direction (p' and p'' vanish while
/// p does not, as at the origin for x⁵ - 1) the iterate moves by 1 + |x| in a direction that
/// turns with the step count, so every root is still reached.
void UTsolvePolynomial(const UT_Array<float>& coefficients, UT_Array<float>& roots, int maxIter);
void UTsolvePolynomial(const UT_Array<double>& coefficients, UT_Array<double>& roots, int maxIter);
