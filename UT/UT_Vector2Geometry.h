/// Planar queries on 2-vector points: the barycentric coordinates of a point in a triangle and
/// the parameters of a point in a bilinear patch. The other planar members of `UT_Vector2T`
/// (projections, the side of a line, the barycentric member) are declared with the class and
/// defined with these.
///
///     UT_Vector2T<float> uv[2];
///     int n = UTinverseBilinear(UT_Vector2T<float>(0.75f, 0.75f), UT_Vector2T<float>(0, 0),
///                               UT_Vector2T<float>(1, 0), UT_Vector2T<float>(0, 1),
///                               UT_Vector2T<float>(1, 1), uv);   // 1: uv[0] = (0.5, 0.5)
#pragma once

#include "UT_Vector2T.h"
#include "UT_Vector3T.h"

/// The barycentric coordinates of p for the triangle a, b, c: the same as p.barycentric(a, b,
/// c, degenerate).
template <typename T>
UT_Vector3T<T> UTbarycentric(const UT_Vector2T<T>& p, const UT_Vector2T<T>& a,
                             const UT_Vector2T<T>& b, const UT_Vector2T<T>& c,
                             bool* degenerate = nullptr);

/// The parameters (u, v) with origin + du·u + dv·v + duv·u·v = p, each within [-1e-5, 1 + 1e-5]
/// (the float constant, widened for double). Pairs that qualify are written to uv[0] and
/// uv[1] in the order of the roots they come from; returns how many (0, 1 or 2).
///
/// Without a twist (duv exactly (0, 0)) the patch is a parallelogram: the 2x2 solve writes its
/// one solution to uv[0] even when it lies out of range (and the result is 0); a singular
/// parallelogram writes nothing. Otherwise v is a root of a quadratic and u follows from the
/// coordinate with the larger |duv·v + du|; rejected roots write nothing.
int UTinverseBilinear(const UT_Vector2T<float>& p, const UT_Vector2T<float>& origin,
                      const UT_Vector2T<float>& du, const UT_Vector2T<float>& dv,
                      const UT_Vector2T<float>& duv, UT_Vector2T<float> uv[2]);
int UTinverseBilinear(const UT_Vector2T<double>& p, const UT_Vector2T<double>& origin,
                      const UT_Vector2T<double>& du, const UT_Vector2T<double>& dv,
                      const UT_Vector2T<double>& duv, UT_Vector2T<double> uv[2]);
