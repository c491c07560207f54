/// UT_Vector3T: the library's fixed three-component vector: a point, a direction, a triple of
/// angles or any other triple of numbers.
///
/// A plain value of three contiguous components x, y, z and nothing else, for int32_t, float,
/// double, half and int64_t; each element type computes by the rules of UT_VectorTypes.h. The
/// components may be read as an array (`data`), as the float and double hashes do.
///
///     UT_Vector3T<float> v(0, 3, 4);
///     float was = v.normalize();   // 5; v is (0, 0.6, 0.8), each component times 1/5
///
/// The default constructor leaves the components uninitialised.
#pragma once

#include "UT_Vector2T.h"
#include "UT_VectorForms.h"
#include "UT_VectorTypes.h"

#include <cmath>

template <typename T>
class UT_Matrix3T;
template <typename T>
class UT_Matrix4T;
class UT_TransformOrder;

template <typename T>
class UT_Vector3T
{
    using E = UT_ElementTraitsT<T>;

public:
    using value_type = T;

    UT_Vector3T() = default;
    /// All three components equal to v.
    explicit constexpr UT_Vector3T(T v) : myVec{v, v, v} {}
    constexpr UT_Vector3T(T x, T y, T z) : myVec{x, y, z} {}
    /// (v.x, v.y, 0).
    explicit constexpr UT_Vector3T(const UT_Vector2T<T>& v) : myVec{v.x(), v.y(), E::zero()} {}
    /// Component-wise conversion from another element type (see `UTconvertElement`).
    template <typename S>
        requires(!std::is_same_v<S, T>)
    explicit constexpr UT_Vector3T(const UT_Vector3T<S>& v)
        : myVec{UTconvertElement<T>(v.x()), UTconvertElement<T>(v.y()),
                UTconvertElement<T>(v.z())}
    {
    }

    void assign(T x, T y, T z)
    {
        myVec[0] = x;
        myVec[1] = y;
        myVec[2] = z;
    }
    void assign(const UT_Vector3T& v) { *this = v; }

    constexpr T x() const { return myVec[0]; }
    constexpr T y() const { return myVec[1]; }
    constexpr T z() const { return myVec[2]; }
    T& x() { return myVec[0]; }
    T& y() { return myVec[1]; }
    T& z() { return myVec[2]; }
    /// Component i, unchecked (0, 1 or 2).
    constexpr T operator()(unsigned i) const { return myVec[i]; }
    T& operator()(unsigned i) { return myVec[i]; }
    T* data() { return myVec; }
    constexpr const T* data() const { return myVec; }
    static constexpr int tupleSize() { return 3; }

    /// Replaces this vector by this × b.
    void cross(const UT_Vector3T& b);

    /// x *= b.x, y *= b.y, z *= b.z (half: each product rounded once).
    void multiplyComponents(const UT_Vector3T& b)
    {
        for (int i = 0; i < 3; ++i)
            myVec[i] = E::store(E::work(myVec[i]) * E::work(b.myVec[i]));
    }

    /// x·x + y·y + z·z: in the integer type for integers, in float and not rounded for half.
    typename E::Calc length2() const
    {
        return E::calc(E::work(myVec[0]) * E::work(myVec[0]) +
                       E::work(myVec[1]) * E::work(myVec[1]) +
                       E::work(myVec[2]) * E::work(myVec[2]));
    }

    /// The square root of `length2` in float (int32_t, float, half) or double (double,
    /// int64_t), brought back to the element type.
    T length() const
    {
        using Real = typename E::Real;
        return E::fromReal(std::sqrt(Real(length2())));
    }

    /// Scales the vector to unit length by multiplying with one reciprocal, and returns its
    /// former length. A squared length at or below the smallest normal value leaves the vector
    /// alone and returns 0; exactly 1 leaves it alone and returns 1. The reciprocal is of the
    /// length as the element type holds it (rounded to half, truncated for integers), so an
    /// integer vector mostly becomes zero: (3, 4, 0) becomes (0, 0, 0) and returns 5.
    T normalize()
    {
        using Real = typename E::Real;
        const Real s = Real(length2());
        if (s <= E::smallestNormal)
            return E::zero();
        if (s == 1)
            return E::one();
        const Real l = std::sqrt(s);
        if (l != 1)
        {
            const Real r = Real(1) / E::real(E::fromReal(l));
            for (int i = 0; i < 3; ++i)
                myVec[i] = E::fromReal(E::real(myVec[i]) * r);
        }
        return E::fromReal(l);
    }

    /// The angle between this vector and b in radians, in [0, π]: atan2(|this × b|, this · b),
    /// the cross and dot products in the element type, the length in double. 0 for a zero
    /// vector.
    double angleTo(const UT_Vector3T& b) const;

    /// Each component times π/180 or 180/π, with the constant of the element type: float and
    /// half use the float constants, double the double ones; int32_t converts through double
    /// for degrees to radians and through float for radians to degrees, int64_t through double
    /// both ways, and the integers truncate the result.
    void degToRad();
    void radToDeg();

    /// When z is not 0: x and y times the reciprocal of z (1.0f / z truncated for integers, so
    /// they become 0 unless z is ±1); z unchanged. Nothing changes when z is 0.
    void dehomogenize();

    /// Sets each component c with -t <= c <= t to +0.
    void zeroSmallComponents(T t);

    /// The index of the component of largest magnitude; a tie between x and y goes to x, a
    /// tie with z goes to z.
    int findMaxAbsAxis() const;
    /// The index of the component of smallest magnitude; a tie between x and y goes to y, a
    /// tie between y and z to y, a tie between x and z (y larger) to x.
    int findMinAbsAxis() const;

    /// The element hash chain over x, y, z.
    constexpr uint32_t hash() const { return UThashElements(myVec, 3); }

    /// Products with float and double matrices in place: v = M·v (column form, `premultiply`)
    /// or v = v·M (row form, `postmultiply`); a 4x4 adds its last column or last row as a
    /// translation, the forms ending in 3 use its upper-left 3x3 block only. Precision as for
    /// `UTmatrixTimesVector`.
    template <UT_RealElement S>
    void premultiply(const UT_Matrix3T<S>& m);
    template <UT_RealElement S>
    void premultiply(const UT_Matrix4T<S>& m);
    template <UT_RealElement S>
    void premultiply3(const UT_Matrix4T<S>& m);
    template <UT_RealElement S>
    void postmultiply(const UT_Matrix3T<S>& m);
    template <UT_RealElement S>
    void postmultiply(const UT_Matrix4T<S>& m);
    template <UT_RealElement S>
    void postmultiply3(const UT_Matrix4T<S>& m);

    /// m = [[0, -z, y], [z, 0, -x], [-y, x, 0]], so that m·w = v × w in the column form and
    /// w·m = w × v in the row form. Entries are negated in the element type, then converted.
    template <UT_RealElement S>
    void crossProductMatrix(UT_Matrix3T<S>& m) const;

    /// m(i, j) = v_i·v_j, each product formed in the element type's work type (half in float,
    /// not rounded) and converted; with `normalizeFirst` this vector is first normalised in
    /// place. Returns m.
    template <UT_RealElement S>
    UT_Matrix3T<S>& outerProductMatrix(UT_Matrix3T<S>& m, bool normalizeFirst);

    //---------------------------------------------------------------------------------------
    // Geometry (UT_Vector3Geometry.cpp; the free functions are in UT_Vector3Geometry.h). Each
    // element type computes as the table of UT_VectorTypes.h says; the integer divisions
    // never trap: a zero divisor gives a quotient of 0.

    /// Whether this point lies on the line through a and b: true when its squared distance
    /// from a or from b is within ±tol (t = 0 or 1), when a and b are within tol of each other
    /// (t = the largest finite value of T), or when |(P - a) × (b - a)|² is within ±tol². The
    /// projection parameter t (not clamped) is written when t is not null.
    bool isOnLine(const UT_Vector3T& a, const UT_Vector3T& b, T* t, T tol) const;

    /// The signed distance between the lines p0 + u·d0 and p1 + u·d1: ((p0 - p1)·n) / |n| with
    /// n = d0 × d1. This vector plays no part; parallel lines give a non-finite quotient.
    T lineDistance(const UT_Vector3T& p0, const UT_Vector3T& d0, const UT_Vector3T& p1,
                   const UT_Vector3T& d1) const;

    /// The distance of this point from the line o + u·d.
    T distanceToLine(const UT_Vector3T& o, const UT_Vector3T& d) const;

    /// The barycentric coordinates (x, y, z) of this point for the triangle a, b, c, so that
    /// P = x·a + y·b + z·c. A flat triangle (its determinant within 1e-5 of the largest squared
    /// edge term squared; 1e-11 for double) is measured along its longest edge instead, and
    /// *degenerate (when given) says which case it was.
    UT_Vector3T barycentric(const UT_Vector3T& a, const UT_Vector3T& b, const UT_Vector3T& c,
                            bool* degenerate = nullptr) const;

    /// Two axes X and Y perpendicular to this direction v: X = h × v normalised and Y = v × X,
    /// where h is the x axis when |v.x| < 0.6, else the y axis when |v.z| < 0.6, else the z
    /// axis. For a unit v, (X, Y, v) is right-handed and orthonormal.
    void getFrameOfReference(UT_Vector3T& X, UT_Vector3T& Y) const;

    /// This vector becomes the unit vector along its part perpendicular to n; parallel to n it
    /// becomes `UTperpendicularUnitVector`(n).
    void makeOrthonormalTo(const UT_Vector3T& n);

    /// The projection of u onto the direction of this vector, v·(v·u)/(v·v).
    UT_Vector3T project(const UT_Vector3T& u) const;

    /// The foot of the perpendicular from this point onto the line origin + t·dir.
    UT_Vector3T projectOnLine(const UT_Vector3T& origin, const UT_Vector3T& dir) const;

    /// The point of segment a-b closest to this point, with its parameter in [0, 1] written to
    /// *t when given; a segment within 1e-5 of a point gives its midpoint (t = 0.5).
    UT_Vector3T projectOnSegment(const UT_Vector3T& a, const UT_Vector3T& b,
                                 T* t = nullptr) const;

    /// Adds the term of the polygon edge a -> b to a Newell normal: summed over the edges, the
    /// normal with twice the polygon's area as its length.
    void addNewellTerm(const UT_Vector3T& a, const UT_Vector3T& b);

    /// x and y times z; z unchanged.
    void homogenize();

    /// Each component replaced by the angle equal to it modulo 2π nearest to ref's component.
    void makeNearestEquivalentAngles(const UT_Vector3T& ref);

    /// This triple of Euler angles (applied in the order's rotation order) replaced by the
    /// other triple of the same rotation when that one lies nearer to ref; a tie keeps it.
    void makeNearestEquivalentEuler(const UT_Vector3T& ref, const UT_TransformOrder& order);

    /// 2·v·vᵀ - I as a float matrix: the half turn about v when v has unit length. With
    /// `normalizeFirst` this vector is normalised in place first.
    UT_Matrix3T<float> halfTurnMatrix(bool normalizeFirst);


    // Stream and JSON forms (UT_VectorForms.h): the bare components in storage order.

    /// Binary: the components big-endian; ASCII: the components with one space between them.
    std::ostream& save(std::ostream& os, bool binary) const
    {
        return UT_VectorForms::save(os, myVec, 3, binary);
    }
    /// Reads the record in the stream's mode; true when all 3 components were read.
    bool load(UT_IStream& is) { return UT_VectorForms::load(is, myVec, 3); }
    bool save(UT_JSONWriter& w) const { return UT_VectorForms::save(w, myVec, 3); }
    bool save(UT_JSONNode& node) const { return UT_VectorForms::save(node, myVec, 3); }
    bool load(UT_JSONParser& p) { return UT_VectorForms::load(p, myVec, 3, "vector[3]"); }

private:
    T myVec[3];
};

/// Each component negated; half flips the sign bits (exact, also for zero and NaN).
template <typename T>
constexpr UT_Vector3T<T> operator-(const UT_Vector3T<T>& v)
{
    using E = UT_ElementTraitsT<T>;
    return UT_Vector3T<T>(E::negate(v.x()), E::negate(v.y()), E::negate(v.z()));
}

/// Component-wise sum; half rounds each sum once.
template <typename T>
inline UT_Vector3T<T> operator+(const UT_Vector3T<T>& a, const UT_Vector3T<T>& b)
{
    using E = UT_ElementTraitsT<T>;
    return UT_Vector3T<T>(E::store(E::work(a.x()) + E::work(b.x())),
                          E::store(E::work(a.y()) + E::work(b.y())),
                          E::store(E::work(a.z()) + E::work(b.z())));
}

/// Component-wise difference; half rounds each difference once.
template <typename T>
inline UT_Vector3T<T> operator-(const UT_Vector3T<T>& a, const UT_Vector3T<T>& b)
{
    using E = UT_ElementTraitsT<T>;
    return UT_Vector3T<T>(E::store(E::work(a.x()) - E::work(b.x())),
                          E::store(E::work(a.y()) - E::work(b.y())),
                          E::store(E::work(a.z()) - E::work(b.z())));
}

/// Each component times s. A half vector takes a float or a half factor; each product is
/// formed in float and rounded once.
template <typename T>
inline UT_Vector3T<T> operator*(typename UT_ElementTraitsT<T>::Scalar s, const UT_Vector3T<T>& v)
{
    using E = UT_ElementTraitsT<T>;
    const typename E::Work f = s;
    return UT_Vector3T<T>(E::store(f * E::work(v.x())), E::store(f * E::work(v.y())),
                          E::store(f * E::work(v.z())));
}

template <typename T>
inline UT_Vector3T<T> operator*(const UT_Vector3T<T>& v, typename UT_ElementTraitsT<T>::Scalar s)
{
    return s * v;
}

/// x1·x2 + y1·y2 + z1·z2, summed in this order in the element type (half: in float, rounded
/// once).
template <typename T>
inline T UTdot(const UT_Vector3T<T>& a, const UT_Vector3T<T>& b)
{
    using E = UT_ElementTraitsT<T>;
    return E::store(E::work(a.x()) * E::work(b.x()) + E::work(a.y()) * E::work(b.y()) +
                    E::work(a.z()) * E::work(b.z()));
}

/// (a.y·b.z − a.z·b.y, a.z·b.x − a.x·b.z, a.x·b.y − a.y·b.x); half rounds each component once.
template <typename T>
inline UT_Vector3T<T> UTcross(const UT_Vector3T<T>& a, const UT_Vector3T<T>& b)
{
    using E = UT_ElementTraitsT<T>;
    const auto ax = E::work(a.x()), ay = E::work(a.y()), az = E::work(a.z());
    const auto bx = E::work(b.x()), by = E::work(b.y()), bz = E::work(b.z());
    return UT_Vector3T<T>(E::store(ay * bz - az * by), E::store(az * bx - ax * bz),
                          E::store(ax * by - ay * bx));
}

template <typename T>
inline void UT_Vector3T<T>::cross(const UT_Vector3T& b)
{
    *this = UTcross(*this, b);
}

//-------------------------------------------------------------------------------------------
// Products with matrices. Each result component is summed as ((x-term + y-term) + z-term), a
// translation added last, in `UT_MixedElement<T, S>` of the vector's type T and the matrix's
// S: integers convert to the matrix type and truncate back, a float vector with a double
// matrix sums in double and rounds to float, a double vector widens a float matrix, and a
// half vector sums in float (or double, then float) and rounds once to half.

namespace UT_Vector3Impl
{
/// The column form M·v over rows 0-2 and columns 0-2, plus column 3 when `Translate` is set.
template <bool Translate, typename S, typename M, typename T>
inline UT_Vector3T<T> columnProduct(const M& m, const UT_Vector3T<T>& v)
{
    using C = UT_MixedElement<T, S>;
    const C x = UTconvertElement<C>(v.x()), y = UTconvertElement<C>(v.y()),
            z = UTconvertElement<C>(v.z());
    C r[3];
    for (unsigned i = 0; i < 3; ++i)
    {
        r[i] = C(m(i, 0)) * x + C(m(i, 1)) * y + C(m(i, 2)) * z;
        if constexpr (Translate)
            r[i] = r[i] + C(m(i, 3));
    }
    return UT_Vector3T<T>(UTconvertElement<T>(r[0]), UTconvertElement<T>(r[1]),
                          UTconvertElement<T>(r[2]));
}

/// The row form v·M over rows 0-2 and columns 0-2, plus row 3 when `Translate` is set.
template <bool Translate, typename S, typename M, typename T>
inline UT_Vector3T<T> rowProduct(const UT_Vector3T<T>& v, const M& m)
{
    using C = UT_MixedElement<T, S>;
    const C x = UTconvertElement<C>(v.x()), y = UTconvertElement<C>(v.y()),
            z = UTconvertElement<C>(v.z());
    C r[3];
    for (unsigned j = 0; j < 3; ++j)
    {
        r[j] = x * C(m(0, j)) + y * C(m(1, j)) + z * C(m(2, j));
        if constexpr (Translate)
            r[j] = r[j] + C(m(3, j));
    }
    return UT_Vector3T<T>(UTconvertElement<T>(r[0]), UTconvertElement<T>(r[1]),
                          UTconvertElement<T>(r[2]));
}
} // namespace UT_Vector3Impl

/// M·v: component i is row i of M dotted with v.
template <typename T, UT_RealElement S>
inline UT_Vector3T<T> UTmatrixTimesVector(const UT_Matrix3T<S>& m, const UT_Vector3T<T>& v)
{
    return UT_Vector3Impl::columnProduct<false, S>(m, v);
}

/// M·v with the 4x4's last column added as a translation; its last row is never read.
template <typename T, UT_RealElement S>
inline UT_Vector3T<T> UTmatrixTimesVector(const UT_Matrix4T<S>& m, const UT_Vector3T<T>& v)
{
    return UT_Vector3Impl::columnProduct<true, S>(m, v);
}

/// M·v with the 4x4's upper-left 3x3 block only.
template <typename T, UT_RealElement S>
inline UT_Vector3T<T> UTmatrixTimesVector3(const UT_Matrix4T<S>& m, const UT_Vector3T<T>& v)
{
    return UT_Vector3Impl::columnProduct<false, S>(m, v);
}

/// v·M: component j is v dotted with column j of M.
template <typename T, UT_RealElement S>
inline UT_Vector3T<T> UTvectorTimesMatrix(const UT_Vector3T<T>& v, const UT_Matrix3T<S>& m)
{
    return UT_Vector3Impl::rowProduct<false, S>(v, m);
}

/// v·M with the 4x4's last row added as a translation; its last column is never read.
template <typename T, UT_RealElement S>
inline UT_Vector3T<T> UTvectorTimesMatrix(const UT_Vector3T<T>& v, const UT_Matrix4T<S>& m)
{
    return UT_Vector3Impl::rowProduct<true, S>(v, m);
}

/// v·M with the 4x4's upper-left 3x3 block only.
template <typename T, UT_RealElement S>
inline UT_Vector3T<T> UTvectorTimesMatrix3(const UT_Vector3T<T>& v, const UT_Matrix4T<S>& m)
{
    return UT_Vector3Impl::rowProduct<false, S>(v, m);
}

template <typename T>
template <UT_RealElement S>
inline void UT_Vector3T<T>::premultiply(const UT_Matrix3T<S>& m)
{
    *this = UTmatrixTimesVector(m, *this);
}

template <typename T>
template <UT_RealElement S>
inline void UT_Vector3T<T>::premultiply(const UT_Matrix4T<S>& m)
{
    *this = UTmatrixTimesVector(m, *this);
}

template <typename T>
template <UT_RealElement S>
inline void UT_Vector3T<T>::premultiply3(const UT_Matrix4T<S>& m)
{
    *this = UTmatrixTimesVector3(m, *this);
}

template <typename T>
template <UT_RealElement S>
inline void UT_Vector3T<T>::postmultiply(const UT_Matrix3T<S>& m)
{
    *this = UTvectorTimesMatrix(*this, m);
}

template <typename T>
template <UT_RealElement S>
inline void UT_Vector3T<T>::postmultiply(const UT_Matrix4T<S>& m)
{
    *this = UTvectorTimesMatrix(*this, m);
}

template <typename T>
template <UT_RealElement S>
inline void UT_Vector3T<T>::postmultiply3(const UT_Matrix4T<S>& m)
{
    *this = UTvectorTimesMatrix3(*this, m);
}

template <typename T>
template <UT_RealElement S>
void UT_Vector3T<T>::crossProductMatrix(UT_Matrix3T<S>& m) const
{
    const auto to = [](T c) { return UTconvertElement<S>(c); };
    for (unsigned k = 0; k < 9; ++k)
        m.data()[k] = 0;
    m(0, 1) = to(E::negate(myVec[2]));
    m(0, 2) = to(myVec[1]);
    m(1, 0) = to(myVec[2]);
    m(1, 2) = to(E::negate(myVec[0]));
    m(2, 0) = to(E::negate(myVec[1]));
    m(2, 1) = to(myVec[0]);
}

template <typename T>
template <UT_RealElement S>
UT_Matrix3T<S>& UT_Vector3T<T>::outerProductMatrix(UT_Matrix3T<S>& m, bool normalizeFirst)
{
    if (normalizeFirst)
        normalize();
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            m(i, j) = UTconvertElement<S>(E::calc(E::work(myVec[i]) * E::work(myVec[j])));
    return m;
}

/// The "{}" text "[{0}, {1}, {2}]" of the components, each formatted as
/// its element kind with an empty spec; at most size characters, the length produced returned.
template <typename T>
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Vector3T<T>& v)
{
    return UT_VectorForms::format(buffer, size, v.data(), 3);
}

extern template class UT_Vector3T<int32_t>;
extern template class UT_Vector3T<float>;
extern template class UT_Vector3T<double>;
extern template class UT_Vector3T<half>;
extern template class UT_Vector3T<int64_t>;
