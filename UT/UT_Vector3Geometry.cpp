// Lines, segments, triangles, frames and intersections in space, and the geometric members of
// UT_Vector3T. Everything is written once for the five element types: a value "of the element
// type" is stored through the element traits when it is formed (rounded once for half,
// wrapping for integers), and square roots, reciprocals and thresholds go through the Real
// type (float, or double for double and int64_t).
#include "UT_Vector3Geometry.h"

#include "UT_Matrix3T.h"
#include "UT_PlatformUtil.h"
#include "UT_TransformOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
template <typename T>
using Vec = UT_Vector3T<T>;

/// Whether v lies within ±1e-5 (the float constant), compared in the element's Real type: the
/// widened constant for double, the float bounds for half, and only 0 for the integers.
template <typename T>
bool withinTolerance(T v)
{
    using E = UT_ElementTraitsT<T>;
    using R = typename E::Real;
    const R r = E::real(v);
    return -R(1e-5f) <= r && r <= R(1e-5f);
}

/// As `withinTolerance`, except that half compares with the half nearest to 1e-5, the
/// subnormal 1.0013580322265625e-05.
template <typename T>
bool withinElementTolerance(T v)
{
    if constexpr (std::is_same_v<T, half>)
    {
        const float f = float(v);
        return -1.0013580322265625e-05f <= f && f <= 1.0013580322265625e-05f;
    }
    else
        return withinTolerance(v);
}

template <typename T>
bool allWithinElementTolerance(const Vec<T>& v)
{
    return withinElementTolerance(v.x()) && withinElementTolerance(v.y()) &&
           withinElementTolerance(v.z());
}

/// a / b of the element type (rounded once for half; an integer quotient that never traps).
template <typename T>
T quotient(typename UT_ElementTraitsT<T>::Work a, typename UT_ElementTraitsT<T>::Work b)
{
    using E = UT_ElementTraitsT<T>;
    return E::store(E::quotient(a, b));
}

/// u clamped to [0, 1]: 0 at or below 0, 1 above 1.
template <typename T>
T clampUnit(T u)
{
    using E = UT_ElementTraitsT<T>;
    if (E::value(u) <= 0)
        return E::zero();
    if (E::value(u) > 1)
        return E::one();
    return u;
}

/// The point a·(1 - u) + b·u of segment a-b, each term of the element type.
template <typename T>
Vec<T> pointAt(const Vec<T>& a, const Vec<T>& b, T u)
{
    using E = UT_ElementTraitsT<T>;
    const T w = E::store(E::work(E::one()) - E::work(u));
    return a * w + b * u;
}

/// The angle equal to v modulo 2π nearest to ref; half goes through the float form.
template <typename T>
T nearestAngle(T ref, T v)
{
    if constexpr (std::is_same_v<T, half>)
        return UThalfFromFloat(UTnearestEquivalentAngle(float(ref), float(v)));
    else
        return UTnearestEquivalentAngle(ref, v);
}

/// The largest finite value of the element type.
template <typename T>
T largestFinite()
{
    if constexpr (std::is_same_v<T, half>)
        return half(half::FromBits, 0x7BFF); // 65504
    else
        return std::numeric_limits<T>::max();
}
} // namespace

//-------------------------------------------------------------------------------------------
// Closest points of lines and segments

template <typename T>
double UTlineClosestParameters(const Vec<T>& p0, const Vec<T>& d0, const Vec<T>& p1,
                               const Vec<T>& d1, T& s, T& t)
{
    const auto wide = [](T v) { return UTconvertElement<double>(v); };
    const Vec<T> w = p1 - p0;
    const double a = wide(UTdot(d0, w)), b = wide(UTdot(d1, d1)), c = wide(UTdot(d1, w)),
                 e = wide(UTdot(d1, d0)), f = wide(UTdot(d0, d0));
    const double den = b * f - e * e;
    s = UTconvertElement<T>((a * b - c * e) / den);
    t = UTconvertElement<T>((a * e - c * f) / den);
    return den;
}

template <typename T>
bool UTclosestPointsWithinSegments(const Vec<T>& a0, const Vec<T>& a1, const Vec<T>& b0,
                                   const Vec<T>& b1, T& t)
{
    using E = UT_ElementTraitsT<T>;
    T s;
    const double den = UTlineClosestParameters(a0, a1 - a0, b0, b1 - b0, s, t);
    if (-double(1e-5f) <= den && den <= double(1e-5f))
        return false;
    if constexpr (E::isInteger)
        return 0 <= s && s <= 1 && 0 <= t && t <= 1;
    else
    {
        using C = typename E::Calc;
        const C tol = C(1e-5f), cs = E::value(s), ct = E::value(t);
        return !(cs < -tol || ct < -tol || cs - 1 > tol || ct - 1 > tol);
    }
}

template <typename T>
T UTsegmentPointParameter(const Vec<T>& a, const Vec<T>& b, const Vec<T>& p)
{
    using E = UT_ElementTraitsT<T>;
    const Vec<T> e = b - a;
    const T n = UTdot(e, e);
    if (E::value(n) == 0)
        return E::zero();
    return clampUnit(quotient<T>(E::work(UTdot(p - a, e)), E::work(n)));
}

template <typename T>
UT_Vector2T<T> UTsegmentClosestParametersParallel(const Vec<T>& a0, const Vec<T>& a1,
                                                  const Vec<T>& b0, const Vec<T>& b1)
{
    using E = UT_ElementTraitsT<T>;
    using R = typename E::Real;
    const Vec<T> eA = a1 - a0, eB = b1 - b0;
    const T lA = eA.length(), lB = eB.length();
    const auto squared = [](T l) { return E::work(l) * E::work(l); };

    if (withinTolerance(lA))
    {
        // The first segment is a point: project it onto the second.
        T t = E::zero();
        if (!withinTolerance(lB))
            t = clampUnit(quotient<T>(E::work(UTdot(a0 - b0, eB)), squared(lB)));
        return UT_Vector2T<T>(E::zero(), t);
    }
    const T q = UTdot(b0 - a0, eA);
    if (withinTolerance(lB))
        return UT_Vector2T<T>(clampUnit(quotient<T>(E::work(q), squared(lA))),
                              E::zero());

    // Both are segments: shadow the second on the first, as distances from a0, and take the
    // middle of where the shadow overlaps [0, lA], or the nearest ends without an overlap.
    const R length = E::real(lA);
    const R j0 = E::real(q) / length, j1 = E::real(UTdot(b1 - a0, eA)) / length;
    const bool forward = j0 - j1 <= 0;
    const R lo = forward ? j0 : j1, hi = forward ? j1 : j0;
    R m = ((lo < 0 ? R(0) : lo) + (hi < length ? hi : length)) * R(0.5);
    if (m < 0)
        m = 0;
    else if (length - m < 0)
        m = length;
    R k = m;
    if (m - lo < 0)
        k = lo;
    else if (hi - m < 0)
        k = hi;
    const R t = forward ? (k - lo) / (hi - lo) : (hi - k) / (hi - lo);
    return UT_Vector2T<T>(E::fromReal(m / length), E::fromReal(t));
}

template <typename T>
UT_Vector2T<T> UTsegmentClosestParameters(const Vec<T>& a0, const Vec<T>& a1, const Vec<T>& b0,
                                          const Vec<T>& b1)
{
    using E = UT_ElementTraitsT<T>;
    const Vec<T> eA = a1 - a0, eB = b1 - b0, w = b0 - a0;
    Vec<T> dA = eA, dB = eB;
    const T lA = dA.normalize(), lB = dB.normalize();
    const T c = UTdot(dA, dB);
    const T k = E::store(E::work(c) * E::work(c) - E::work(E::one()));
    if (std::fabs(UTconvertElement<double>(k)) < double(0.001f) || withinTolerance(lA) ||
        withinTolerance(lB))
        return UTsegmentClosestParametersParallel(a0, a1, b0, b1);

    // The closest points of the carrying lines, from the unit directions.
    const auto pA = E::work(UTdot(w, dA)), pB = E::work(UTdot(w, dB)), wc = E::work(c);
    const auto r = E::work(quotient<T>(E::work(E::one()), E::work(k)));
    const T s = quotient<T>((pB * wc - pA) * r, E::work(lA));
    const T t = quotient<T>((pB - pA * wc) * r, E::work(lB));
    if (0 <= E::value(s) && E::value(s) <= 1 && 0 <= E::value(t) && E::value(t) <= 1)
        return UT_Vector2T<T>(s, t);

    // Outside either segment: clamp both, then keep the better of the two pairs that hold one
    // clamped end and project it onto the other segment.
    // These are what `UTsegmentClosestParametersParallel` answers for a point and a segment,
    // from the lengths known already (both above 1e-5 here).
    const auto pointParameter = [](const Vec<T>& p, const Vec<T>& start, const Vec<T>& e, T l) {
        return clampUnit(quotient<T>(E::work(UTdot(p - start, e)), E::work(l) * E::work(l)));
    };
    const T sc = clampUnit(s), tc = clampUnit(t);
    const Vec<T> pa = pointAt(a0, a1, sc), pb = pointAt(b0, b1, tc);
    // A point with infinite or NaN components is no point to the parallel case: ask it.
    const T tp = (pa - pa).length2() == 0 ? pointParameter(pa, b0, eB, lB)
                                          : UTsegmentClosestParametersParallel(pa, pa, b0, b1).y();
    const T gA = E::store(typename E::Work((pa - pointAt(b0, b1, tp)).length2()));
    const T sp = (pb - pb).length2() == 0 ? pointParameter(pb, a0, eA, lA)
                                          : UTsegmentClosestParametersParallel(a0, a1, pb, pb).x();
    const T gB = E::store(typename E::Work((pointAt(a0, a1, sp) - pb).length2()));
    if (E::value(gA) > E::value(gB))
        return UT_Vector2T<T>(sp, tc);
    return UT_Vector2T<T>(sc, tp);
}

template <typename T>
void UTperpendicularUnitVector(Vec<T>& r, const Vec<T>& v)
{
    using E = UT_ElementTraitsT<T>;
    Vec<T> e(E::zero());
    e(unsigned(v.findMinAbsAxis())) = E::one();
    Vec<T> p = UTcross(UTcross(v, e), v);
    p.normalize();
    r = p;
}

//-------------------------------------------------------------------------------------------
// Intersections

template <typename T>
int UTlineIntersection(Vec<T>& out, const Vec<T>& p1, const Vec<T>& d1, const Vec<T>& p2,
                       const Vec<T>& d2)
{
    using E = UT_ElementTraitsT<T>;
    const Vec<T> c = UTcross(d1, d2);
    const T n = UTdot(c, c);
    if (withinTolerance(n))
        return UT_INTERSECT_PARALLEL;
    const Vec<T> w = p2 - p1;
    const T t = quotient<T>(E::work(UTdot(UTcross(w, d2), c)), E::work(n));
    // The sign of the parameter along the second line.
    const bool behind = E::value(UTdot(UTcross(w, d1), c)) < 0;
    out = p1 + d1 * t;
    return behind ? UT_INTERSECT_BEHIND : UT_INTERSECT_FOUND;
}

template <typename T>
int UTsegmentLineIntersection(Vec<T>& out, const Vec<T>& a, const Vec<T>& b, const Vec<T>& q,
                              const Vec<T>& d)
{
    using E = UT_ElementTraitsT<T>;
    Vec<T> e = b - a;
    const T length = e.length();
    e.normalize();
    const Vec<T> c = UTcross(e, d);
    const T n = UTdot(c, c);
    if (withinTolerance(n))
        return UT_INTERSECT_PARALLEL;
    const Vec<T> w = q - a;
    // With a unit e, s is the distance of the point from a along the segment.
    const T s = quotient<T>(E::work(UTdot(UTcross(w, d), c)), E::work(n));
    const bool behind = E::value(UTdot(UTcross(w, e), c)) < 0;
    const Vec<T> start = a;
    out = start + e * s;
    if (behind || E::value(s) < 0)
        return UT_INTERSECT_BEHIND;
    if (E::value(s) > E::value(length))
        return UT_INTERSECT_BEYOND_END;
    return UT_INTERSECT_FOUND;
}

//-------------------------------------------------------------------------------------------
// Members: points and lines

template <typename T>
bool UT_Vector3T<T>::isOnLine(const UT_Vector3T& a, const UT_Vector3T& b, T* t, T tol) const
{
    using C = typename E::Calc;
    const C low = E::value(E::negate(tol)), high = E::value(tol);
    const auto within = [low, high](C q) { return low <= q && q <= high; };

    const UT_Vector3T pa = *this - a;
    if (within(pa.length2()))
    {
        if (t)
            *t = E::zero();
        return true;
    }
    if (within((*this - b).length2()))
    {
        if (t)
            *t = E::one();
        return true;
    }
    const UT_Vector3T ba = b - a;
    const C l2 = ba.length2();
    if (within(l2))
    {
        if (t)
            *t = largestFinite<T>();
        return true;
    }
    if (t)
        *t = quotient<T>(E::work(UTdot(pa, ba)), typename E::Work(l2));
    const C tol2 = E::calc(E::work(tol) * E::work(tol));
    const C lowTol2 = E::calc(-(E::work(tol) * E::work(tol)));
    const C x2 = UTcross(pa, ba).length2();
    return lowTol2 <= x2 && x2 <= tol2;
}

template <typename T>
T UT_Vector3T<T>::lineDistance(const UT_Vector3T& p0, const UT_Vector3T& d0,
                               const UT_Vector3T& p1, const UT_Vector3T& d1) const
{
    using R = typename E::Real;
    const UT_Vector3T n = UTcross(d0, d1);
    return E::fromReal(E::real(UTdot(p0 - p1, n)) / std::sqrt(R(n.length2())));
}

template <typename T>
T UT_Vector3T<T>::distanceToLine(const UT_Vector3T& o, const UT_Vector3T& d) const
{
    const T u = quotient<T>(E::work(UTdot(*this - o, d)), E::work(UTdot(d, d)));
    return (*this - (d * u + o)).length();
}

//-------------------------------------------------------------------------------------------
// Members: triangles, frames and projections

template <typename T>
UT_Vector3T<T> UT_Vector3T<T>::barycentric(const UT_Vector3T& a, const UT_Vector3T& b,
                                           const UT_Vector3T& c, bool* degenerate) const
{
    // The differences are of the element type; the rest is float (double for double).
    using C = std::conditional_t<std::is_same_v<T, double>, double, float>;
    using W = UT_Vector3T<C>;
    const auto weights = [](C x, C y, C z) {
        return UT_Vector3T(UTconvertElement<T>(x), UTconvertElement<T>(y), UTconvertElement<T>(z));
    };

    const W ea(a - c), eb(b - c), q(*this - c);
    const C laa = UTdot(ea, ea), lbb = UTdot(eb, eb), lab = UTdot(ea, eb);
    const C qa = UTdot(q, ea), qb = UTdot(q, eb);
    const C det = laa * lbb - lab * lab;
    const C factor = std::is_same_v<T, double> ? C(1e-11) : C(1e-5f);
    const C tol = factor * std::max({lbb * lbb, lab * lab, laa * laa});
    if (!(-tol <= det && det <= tol))
    {
        const C r = C(1) / det;
        const C u = (qa * lbb - lab * qb) * r, v = (qb * laa - lab * qa) * r;
        if (degenerate)
            *degenerate = false;
        return weights(u, v, C(1) - u - v);
    }

    // A flat triangle: measure along its longest edge, unclamped.
    if (degenerate)
        *degenerate = true;
    const W eab(b - a), pa(*this - a);
    const C lab2 = UTdot(eab, eab);
    if (lab2 > std::max(lbb, laa))
    {
        C t = UTdot(pa, eab) / lab2;
        if (!std::isfinite(t))
            t = 0;
        return weights(C(1) - t, t, 0);
    }
    if (lbb > laa)
    {
        C t = qb / lbb;
        if (!std::isfinite(t))
            t = 1;
        return weights(0, t, C(1) - t);
    }
    // Three coincident corners end here with 0/0 and give (1, 0, 0).
    C t = qa / laa;
    if (!std::isfinite(t))
        t = 1;
    return weights(t, 0, C(1) - t);
}

template <typename T>
void UT_Vector3T<T>::getFrameOfReference(UT_Vector3T& X, UT_Vector3T& Y) const
{
    using R = typename E::Real;
    const auto small = [](T c) { return std::fabs(E::real(c)) < R(0.6f); };
    UT_Vector3T h(E::zero());
    if (small(myVec[0]))
        h.myVec[0] = E::one();
    else if (small(myVec[2]))
        h.myVec[1] = E::one();
    else
        h.myVec[2] = E::one();
    UT_Vector3T x = UTcross(h, *this);
    x.normalize();
    const UT_Vector3T y = UTcross(*this, x);
    X = x;
    Y = y;
}

template <typename T>
void UT_Vector3T<T>::makeOrthonormalTo(const UT_Vector3T& n)
{
    const UT_Vector3T c = UTcross(n, *this);
    if (allWithinElementTolerance(c))
    {
        UTperpendicularUnitVector(*this, n);
        return;
    }
    // c × n = v·(n·n) - n·(n·v): the direction of v's part perpendicular to n.
    *this = UTcross(c, n);
    normalize();
}

template <typename T>
UT_Vector3T<T> UT_Vector3T<T>::project(const UT_Vector3T& u) const
{
    const auto t = E::quotient(E::work(UTdot(*this, u)), typename E::Work(length2()));
    return UT_Vector3T(E::store(E::work(myVec[0]) * t), E::store(E::work(myVec[1]) * t),
                       E::store(E::work(myVec[2]) * t));
}

template <typename T>
UT_Vector3T<T> UT_Vector3T<T>::projectOnLine(const UT_Vector3T& origin,
                                             const UT_Vector3T& dir) const
{
    const auto t = E::quotient(E::work(UTdot(*this - origin, dir)), typename E::Work(dir.length2()));
    UT_Vector3T r;
    for (unsigned i = 0; i < 3; ++i)
        r.myVec[i] = E::store(E::work(origin.myVec[i]) + E::work(E::store(E::work(dir.myVec[i]) * t)));
    return r;
}

template <typename T>
UT_Vector3T<T> UT_Vector3T<T>::projectOnSegment(const UT_Vector3T& a, const UT_Vector3T& b,
                                                T* t) const
{
    using R = typename E::Real;
    const UT_Vector3T d = b - a;
    T u;
    if (allWithinElementTolerance(d))
        u = E::fromReal(R(0.5)); // the midpoint; integers truncate to 0, the end a
    else
        u = clampUnit(quotient<T>(E::work(UTdot(*this - a, d)), typename E::Work(d.length2())));
    if (t)
        *t = u;
    return a + d * u;
}

//-------------------------------------------------------------------------------------------
// Members: polygon normals, homogeneous points, angles and half turns

template <typename T>
void UT_Vector3T<T>::addNewellTerm(const UT_Vector3T& a, const UT_Vector3T& b)
{
    const auto ax = E::work(a.myVec[0]), ay = E::work(a.myVec[1]), az = E::work(a.myVec[2]);
    const auto bx = E::work(b.myVec[0]), by = E::work(b.myVec[1]), bz = E::work(b.myVec[2]);
    myVec[0] = E::store(E::work(myVec[0]) + (by - ay) * (az + bz));
    myVec[1] = E::store(E::work(myVec[1]) + (bz - az) * (ax + bx));
    myVec[2] = E::store(E::work(myVec[2]) + (bx - ax) * (ay + by));
}

template <typename T>
void UT_Vector3T<T>::homogenize()
{
    myVec[0] = E::store(E::work(myVec[0]) * E::work(myVec[2]));
    myVec[1] = E::store(E::work(myVec[1]) * E::work(myVec[2]));
}

template <typename T>
void UT_Vector3T<T>::makeNearestEquivalentAngles(const UT_Vector3T& ref)
{
    for (unsigned i = 0; i < 3; ++i)
        myVec[i] = nearestAngle(ref.myVec[i], myVec[i]);
}

template <typename T>
void UT_Vector3T<T>::makeNearestEquivalentEuler(const UT_Vector3T& ref,
                                                const UT_TransformOrder& order)
{
    // The other triple of the same rotation: π minus the angle about the order's middle axis,
    // π plus the other two.
    constexpr double pi = 3.141592653589793;
    const auto plus = [](T v) { return UTconvertElement<T>(UTconvertElement<double>(v) + pi); };
    const auto mirror = [](T v) { return UTconvertElement<T>(pi - UTconvertElement<double>(v)); };
    const T x = myVec[0], y = myVec[1], z = myVec[2];
    UT_Vector3T other;
    switch (order.rotationOrder())
    {
    case UT_TransformOrder::XYZ:
    case UT_TransformOrder::ZYX:
        other.assign(plus(x), mirror(y), plus(z));
        break;
    case UT_TransformOrder::YXZ:
    case UT_TransformOrder::ZXY:
        other.assign(mirror(x), plus(y), plus(z));
        break;
    default: // XZY, YZX
        other.assign(plus(x), plus(y), mirror(z));
        break;
    }
    other.makeNearestEquivalentAngles(ref);
    makeNearestEquivalentAngles(ref);
    if (E::value((*this - ref).length()) > E::value((other - ref).length()))
        *this = other;
}

template <typename T>
UT_Matrix3T<float> UT_Vector3T<T>::halfTurnMatrix(bool normalizeFirst)
{
    if (normalizeFirst)
        normalize();
    UT_Matrix3T<float> m;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
        {
            // v_i·v_j in the element's work type, then float.
            const float p = UTconvertElement<float>(E::calc(E::work(myVec[i]) * E::work(myVec[j])));
            m(i, j) = i == j ? 2 * p - 1 : 2 * p;
        }
    return m;
}

//-------------------------------------------------------------------------------------------
// Instances

#define UT_VECTOR3_GEOMETRY_INSTANCES(T)                                                          \
    template double UTlineClosestParameters(const Vec<T>&, const Vec<T>&, const Vec<T>&,         \
                                            const Vec<T>&, T&, T&);                              \
    template bool UTclosestPointsWithinSegments(const Vec<T>&, const Vec<T>&, const Vec<T>&,     \
                                                const Vec<T>&, T&);                              \
    template T UTsegmentPointParameter(const Vec<T>&, const Vec<T>&, const Vec<T>&);             \
    template UT_Vector2T<T> UTsegmentClosestParameters(const Vec<T>&, const Vec<T>&,             \
                                                       const Vec<T>&, const Vec<T>&);            \
    template UT_Vector2T<T> UTsegmentClosestParametersParallel(const Vec<T>&, const Vec<T>&,     \
                                                               const Vec<T>&, const Vec<T>&);    \
    template void UTperpendicularUnitVector(Vec<T>&, const Vec<T>&);                             \
    template int UTlineIntersection(Vec<T>&, const Vec<T>&, const Vec<T>&, const Vec<T>&,        \
                                    const Vec<T>&);                                              \
    template int UTsegmentLineIntersection(Vec<T>&, const Vec<T>&, const Vec<T>&, const Vec<T>&, \
                                           const Vec<T>&);                                       \
    template bool Vec<T>::isOnLine(const Vec<T>&, const Vec<T>&, T*, T) const;                   \
    template T Vec<T>::lineDistance(const Vec<T>&, const Vec<T>&, const Vec<T>&, const Vec<T>&)  \
        const;                                                                                   \
    template T Vec<T>::distanceToLine(const Vec<T>&, const Vec<T>&) const;                       \
    template Vec<T> Vec<T>::barycentric(const Vec<T>&, const Vec<T>&, const Vec<T>&, bool*)      \
        const;                                                                                   \
    template void Vec<T>::getFrameOfReference(Vec<T>&, Vec<T>&) const;                           \
    template void Vec<T>::makeOrthonormalTo(const Vec<T>&);                                      \
    template Vec<T> Vec<T>::project(const Vec<T>&) const;                                        \
    template Vec<T> Vec<T>::projectOnLine(const Vec<T>&, const Vec<T>&) const;                   \
    template Vec<T> Vec<T>::projectOnSegment(const Vec<T>&, const Vec<T>&, T*) const;            \
    template void Vec<T>::addNewellTerm(const Vec<T>&, const Vec<T>&);                           \
    template void Vec<T>::homogenize();                                                          \
    template void Vec<T>::makeNearestEquivalentAngles(const Vec<T>&);                            \
    template void Vec<T>::makeNearestEquivalentEuler(const Vec<T>&, const UT_TransformOrder&);   \
    template UT_Matrix3T<float> Vec<T>::halfTurnMatrix(bool);

UT_VECTOR3_GEOMETRY_INSTANCES(int32_t)
UT_VECTOR3_GEOMETRY_INSTANCES(float)
UT_VECTOR3_GEOMETRY_INSTANCES(double)
UT_VECTOR3_GEOMETRY_INSTANCES(half)
UT_VECTOR3_GEOMETRY_INSTANCES(int64_t)
