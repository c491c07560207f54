/// UT_Vector2T: the library's fixed two-component vector, a point or direction in the plane, a
/// pair of parameters or a one-dimensional homogeneous point (value x, weight y).
///
/// A plain value of two contiguous components and nothing else, for int32_t, float, double,
/// half and int64_t; each element type computes by the rules of UT_VectorTypes.h (half in
/// float, rounded once; integers wrapping in their own width).
///
///     UT_Vector2T<int32_t> p(7, 2);
///     p.dehomogenize();            // (3, 2): x divided by the weight
///
/// The default constructor leaves the components uninitialised.
#pragma once

#include "UT_VectorForms.h"
#include "UT_VectorTypes.h"

template <typename T>
class UT_Vector3T;

template <typename T>
class UT_Vector2T
{
    using E = UT_ElementTraitsT<T>;

public:
    using value_type = T;

    UT_Vector2T() = default;
    /// Both components equal to v.
    explicit constexpr UT_Vector2T(T v) : myVec{v, v} {}
    constexpr UT_Vector2T(T x, T y) : myVec{x, y} {}
    /// Component-wise conversion from another element type (see `UTconvertElement`).
    template <typename S>
        requires(!std::is_same_v<S, T>)
    explicit constexpr UT_Vector2T(const UT_Vector2T<S>& v)
        : myVec{UTconvertElement<T>(v.x()), UTconvertElement<T>(v.y())}
    {
    }

    void assign(T x, T y)
    {
        myVec[0] = x;
        myVec[1] = y;
    }
    void assign(const UT_Vector2T& v) { *this = v; }

    constexpr T x() const { return myVec[0]; }
    constexpr T y() const { return myVec[1]; }
    T& x() { return myVec[0]; }
    T& y() { return myVec[1]; }
    /// Component i, unchecked (0 or 1).
    constexpr T operator()(unsigned i) const { return myVec[i]; }
    T& operator()(unsigned i) { return myVec[i]; }
    T* data() { return myVec; }
    constexpr const T* data() const { return myVec; }
    static constexpr int tupleSize() { return 2; }

    /// x *= b.x, y *= b.y (half: each product rounded once).
    void multiplyComponents(const UT_Vector2T& b)
    {
        myVec[0] = E::store(E::work(myVec[0]) * E::work(b.myVec[0]));
        myVec[1] = E::store(E::work(myVec[1]) * E::work(b.myVec[1]));
    }

    /// x = x·y; y unchanged.
    void homogenize() { myVec[0] = E::store(E::work(myVec[0]) * E::work(myVec[1])); }

    /// x = x / y, a true division (integers truncate toward zero); nothing changes when y is 0.
    /// A NaN weight counts as non-zero. An integer x at its most negative value divided by -1
    /// wraps to itself instead of trapping.
    void dehomogenize();

    /// 0 when |x| >= |y|, else 1 (a NaN component gives 1).
    int findMaxAbsAxis() const;
    /// 0 when |y| > |x|, else 1 (a NaN component gives 1).
    int findMinAbsAxis() const;

    /// The element hash chain over x then y.
    constexpr uint32_t hash() const { return UThashElements(myVec, 2); }

    //---------------------------------------------------------------------------------------
    // Planar geometry (UT_Vector2Geometry.cpp; `UTbarycentric` and `UTinverseBilinear` are in
    // UT_Vector2Geometry.h). The integer divisions never trap: a zero divisor gives 0.

    /// The barycentric coordinates (x, y, z) of this point for the triangle a, b, c, so that
    /// p = x·a + y·b + z·c. A triangle whose 2x2 system is singular, or whose corner a or b
    /// coincides with c, gives (1, 0, 0); *degenerate (when given) says which case it was.
    UT_Vector3T<T> barycentric(const UT_Vector2T& a, const UT_Vector2T& b, const UT_Vector2T& c,
                               bool* degenerate = nullptr) const;

    /// The projection of u onto the direction of this vector, v·(v·u)/(v·v).
    UT_Vector2T project(const UT_Vector2T& u) const;

    /// The foot of the perpendicular from this point onto the line origin + t·dir.
    UT_Vector2T projectOnLine(const UT_Vector2T& origin, const UT_Vector2T& dir) const;

    /// (this - b) × (c - b), twice the signed area of the triangle (this, b, c): positive when
    /// this point lies to the right of the directed line from b to c, negative to its left,
    /// 0 on it.
    T whichSide(const UT_Vector2T& b, const UT_Vector2T& c) const;


    // Stream and JSON forms (UT_VectorForms.h): the bare components in storage order.

    /// Binary: the components big-endian; ASCII: the components with one space between them.
    std::ostream& save(std::ostream& os, bool binary) const
    {
        return UT_VectorForms::save(os, myVec, 2, binary);
    }
    /// Reads the record in the stream's mode; true when all 2 components were read.
    bool load(UT_IStream& is) { return UT_VectorForms::load(is, myVec, 2); }
    bool save(UT_JSONWriter& w) const { return UT_VectorForms::save(w, myVec, 2); }
    bool save(UT_JSONNode& node) const { return UT_VectorForms::save(node, myVec, 2); }
    bool load(UT_JSONParser& p) { return UT_VectorForms::load(p, myVec, 2, "vector[2]"); }

private:
    T myVec[2];
};

/// (-x, -y); floating and half instances flip the sign bits (zeros and NaN change sign too).
template <typename T>
constexpr UT_Vector2T<T> operator-(const UT_Vector2T<T>& v)
{
    using E = UT_ElementTraitsT<T>;
    return UT_Vector2T<T>(E::negate(v.x()), E::negate(v.y()));
}

/// (a.x - b.x, a.y - b.y); half rounds each difference once.
template <typename T>
inline UT_Vector2T<T> operator-(const UT_Vector2T<T>& a, const UT_Vector2T<T>& b)
{
    using E = UT_ElementTraitsT<T>;
    return UT_Vector2T<T>(E::store(E::work(a.x()) - E::work(b.x())),
                          E::store(E::work(a.y()) - E::work(b.y())));
}

/// a.x·b.x + a.y·b.y in the element type (half: in float, rounded once).
template <typename T>
inline T UTdot(const UT_Vector2T<T>& a, const UT_Vector2T<T>& b)
{
    using E = UT_ElementTraitsT<T>;
    return E::store(E::work(a.x()) * E::work(b.x()) + E::work(a.y()) * E::work(b.y()));
}

/// The "{}" text "[{0}, {1}]" of the components, each formatted as
/// its element kind with an empty spec; at most size characters, the length produced returned.
template <typename T>
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Vector2T<T>& v)
{
    return UT_VectorForms::format(buffer, size, v.data(), 2);
}

extern template class UT_Vector2T<int32_t>;
extern template class UT_Vector2T<float>;
extern template class UT_Vector2T<double>;
extern template class UT_Vector2T<half>;
extern template class UT_Vector2T<int64_t>;
