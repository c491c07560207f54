// Planar geometry of UT_Vector2T: barycentric coordinates, bilinear patch parameters,
// projections and the side of a line, for the five element types (the patch query for float
// and double). Values of the element type are stored through the element traits when formed.
#include "UT_Vector2Geometry.h"

#include "UT_ClosedFormRoots.h"
#include "UT_Matrix2T.h"

#include <cmath>
#include <type_traits>

namespace
{
template <typename T>
using Vec = UT_Vector2T<T>;

/// The 2x2 system of an integer barycentric solved as the floating solve does, in wrapping
/// integers: only a zero determinant is singular, and the reciprocal of the determinant is
/// formed in float and truncated (so it is 0 unless the determinant is ±1).
template <typename T>
bool solveIntegerSystem(T m00, T m01, T m11, T b0, T b1, T& u, T& v)
{
    using E = UT_ElementTraitsT<T>;
    const auto a = E::work(m00), b = E::work(m01), d = E::work(m11);
    const auto det = a * d - b * b;
    if (E::calc(det) == 0)
        return false;
    const auto r = E::work(UTtruncateToInteger<T>(1.0f / float(E::calc(det))));
    u = E::store((E::work(b0) * d - E::work(b1) * b) * r);
    v = E::store((E::work(b1) * a - E::work(b0) * b) * r);
    return true;
}

template <typename T>
int inverseBilinear(const Vec<T>& p, const Vec<T>& origin, const Vec<T>& du, const Vec<T>& dv,
                    const Vec<T>& duv, Vec<T> uv[2])
{
    const T eps = T(1e-5f);
    const auto inRange = [eps](T t) { return t >= -eps && t - 1 <= eps; };

    if (duv.x() == 0 && duv.y() == 0)
    {
        const UT_Matrix2T<T> m(du.x(), dv.x(), du.y(), dv.y());
        if (m.solve(p - origin, uv[0]) != 0)
            return 0;
        return inRange(uv[0].x()) && inRange(uv[0].y()) ? 1 : 0;
    }

    // v solves a·v² + b·v + c = 0; u then follows from either coordinate.
    const Vec<T> d = origin - p;
    const T a = dv.y() * duv.x() - dv.x() * duv.y();
    const T b = (du.x() * dv.y() - du.y() * dv.x()) + (d.y() * duv.x() - duv.y() * d.x());
    const T c = du.x() * d.y() - du.y() * d.x();
    T roots[2];
    const int n = UTsolveQuadratic(a, b, c, roots[0], roots[1]);
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const T v = roots[i];
        if (!inRange(v))
            continue;
        const T sx = duv.x() * v + du.x(), sy = duv.y() * v + du.y();
        const T u = std::abs(sx) > std::abs(sy) ? -(v * dv.x() + d.x()) / sx
                                                : -(v * dv.y() + d.y()) / sy;
        if (inRange(u))
            uv[count++] = Vec<T>(u, v);
    }
    return count;
}
} // namespace

template <typename T>
UT_Vector3T<T> UT_Vector2T<T>::barycentric(const UT_Vector2T& a, const UT_Vector2T& b,
                                           const UT_Vector2T& c, bool* degenerate) const
{
    const Vec<T> e1 = a - c, e2 = b - c, q = *this - c;
    const T l1 = UTdot(e1, e1), l2 = UTdot(e2, e2), e12 = UTdot(e1, e2);
    const T e1q = UTdot(e1, q), e2q = UTdot(e2, q);

    // Every entry of the system carries s = 1/√(l1·l2), which only the singularity test sees.
    // An infinite s (a or b on c, or a product too small for the type) makes the triangle
    // degenerate instead of filling the system with NaN.
    bool solved = false;
    T u, v;
    if constexpr (E::isInteger)
    {
        // The reciprocal root is truncated: 1 for a product of 1, else 0 (a degenerate system).
        const double inverseRoot = 1.0 / std::sqrt(double(E::calc(E::work(l1) * E::work(l2))));
        if (!std::isinf(inverseRoot))
        {
            const auto s = E::work(UTtruncateToInteger<T>(inverseRoot));
            const auto scaled = [s](T x) { return E::store(E::work(x) * s); };
            solved = solveIntegerSystem(scaled(l1), scaled(e12), scaled(l2), scaled(e1q),
                                        scaled(e2q), u, v);
        }
    }
    else
    {
        // In T (float for half, where s and the right-hand side are rounded to half and the
        // matrix entries are not).
        using M = std::conditional_t<std::is_same_v<T, double>, double, float>;
        const M inverseRoot = M(1) / std::sqrt(M(E::real(l1)) * M(E::real(l2)));
        const T s = E::fromReal(inverseRoot);
        if (!std::isinf(E::real(s)))
        {
            const M ms = E::real(s);
            const UT_Matrix2T<M> m(E::real(l1) * ms, E::real(e12) * ms, E::real(e12) * ms,
                                   E::real(l2) * ms);
            const Vec<T> rhs(E::store(E::work(e1q) * E::work(s)),
                             E::store(E::work(e2q) * E::work(s)));
            Vec<T> x;
            solved = m.solve(rhs, x) == 0;
            u = x.x();
            v = x.y();
        }
    }
    if (degenerate)
        *degenerate = !solved;
    if (!solved)
        return UT_Vector3T<T>(E::one(), E::zero(), E::zero());
    return UT_Vector3T<T>(u, v, E::store(E::work(E::one()) - E::work(u) - E::work(v)));
}

template <typename T>
UT_Vector2T<T> UT_Vector2T<T>::project(const UT_Vector2T& u) const
{
    const auto t = E::quotient(E::work(UTdot(*this, u)),
                               E::work(myVec[0]) * E::work(myVec[0]) +
                                   E::work(myVec[1]) * E::work(myVec[1]));
    return UT_Vector2T(E::store(E::work(myVec[0]) * t), E::store(E::work(myVec[1]) * t));
}

template <typename T>
UT_Vector2T<T> UT_Vector2T<T>::projectOnLine(const UT_Vector2T& origin,
                                             const UT_Vector2T& dir) const
{
    const auto dx = E::work(dir.myVec[0]), dy = E::work(dir.myVec[1]);
    const auto t = E::quotient(E::work(UTdot(*this - origin, dir)), dx * dx + dy * dy);
    return UT_Vector2T(E::store(E::work(origin.myVec[0]) + E::work(E::store(dx * t))),
                       E::store(E::work(origin.myVec[1]) + E::work(E::store(dy * t))));
}

template <typename T>
T UT_Vector2T<T>::whichSide(const UT_Vector2T& b, const UT_Vector2T& c) const
{
    const auto bx = E::work(b.myVec[0]), by = E::work(b.myVec[1]);
    return E::store((E::work(myVec[0]) - bx) * (E::work(c.myVec[1]) - by) -
                    (E::work(myVec[1]) - by) * (E::work(c.myVec[0]) - bx));
}

template <typename T>
UT_Vector3T<T> UTbarycentric(const Vec<T>& p, const Vec<T>& a, const Vec<T>& b, const Vec<T>& c,
                             bool* degenerate)
{
    return p.barycentric(a, b, c, degenerate);
}

int UTinverseBilinear(const Vec<float>& p, const Vec<float>& origin, const Vec<float>& du,
                      const Vec<float>& dv, const Vec<float>& duv, Vec<float> uv[2])
{
    return inverseBilinear(p, origin, du, dv, duv, uv);
}

int UTinverseBilinear(const Vec<double>& p, const Vec<double>& origin, const Vec<double>& du,
                      const Vec<double>& dv, const Vec<double>& duv, Vec<double> uv[2])
{
    return inverseBilinear(p, origin, du, dv, duv, uv);
}

#define UT_VECTOR2_GEOMETRY_INSTANCES(T)                                                          \
    template UT_Vector3T<T> Vec<T>::barycentric(const Vec<T>&, const Vec<T>&, const Vec<T>&,     \
                                                bool*) const;                                    \
    template Vec<T> Vec<T>::project(const Vec<T>&) const;                                        \
    template Vec<T> Vec<T>::projectOnLine(const Vec<T>&, const Vec<T>&) const;                   \
    template T Vec<T>::whichSide(const Vec<T>&, const Vec<T>&) const;                            \
    template UT_Vector3T<T> UTbarycentric(const Vec<T>&, const Vec<T>&, const Vec<T>&,           \
                                          const Vec<T>&, bool*);

UT_VECTOR2_GEOMETRY_INSTANCES(int32_t)
UT_VECTOR2_GEOMETRY_INSTANCES(float)
UT_VECTOR2_GEOMETRY_INSTANCES(double)
UT_VECTOR2_GEOMETRY_INSTANCES(half)
UT_VECTOR2_GEOMETRY_INSTANCES(int64_t)
