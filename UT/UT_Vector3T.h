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
#include "UT_VectorTypes.h"

#include <cmath>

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
            return E::fromReal(1);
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

extern template class UT_Vector3T<int32_t>;
extern template class UT_Vector3T<float>;
extern template class UT_Vector3T<double>;
extern template class UT_Vector3T<half>;
extern template class UT_Vector3T<int64_t>;
