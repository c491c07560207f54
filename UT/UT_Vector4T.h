/// UT_Vector4T: the library's fixed four-component vector, a homogeneous 3D point or
/// direction (x, y, z, w) or any quadruple of numbers.
///
/// A plain value of four contiguous components and nothing else, for int32_t, float, double,
/// half and int64_t; each element type computes by the rules of UT_VectorTypes.h. Besides the
/// operations on all four components it treats itself as a homogeneous point: the operations
/// whose names end in 3 (and `homogenize`, `dehomogenize`, `UTcross`) touch only x, y, z and
/// leave w alone.
///
///     UT_Vector4T<float> p(UT_Vector3T<float>(2, 4, 6));   // (2, 4, 6, 1)
///     p.w() = 2;
///     p.dehomogenize();                                    // (1, 2, 3, 2)
///
/// The default constructor leaves the components uninitialised.
#pragma once

#include "UT_Vector2T.h"
#include "UT_Vector3T.h"
#include "UT_VectorForms.h"
#include "UT_VectorTypes.h"

template <typename T>
class UT_Matrix4T;

template <typename T>
class UT_Vector4T
{
    using E = UT_ElementTraitsT<T>;

public:
    using value_type = T;

    UT_Vector4T() = default;
    constexpr UT_Vector4T(T x, T y, T z, T w) : myVec{x, y, z, w} {}
    /// (v.x, v.y, 0, 1).
    explicit constexpr UT_Vector4T(const UT_Vector2T<T>& v)
        : myVec{v.x(), v.y(), E::zero(), E::one()}
    {
    }
    /// (v.x, v.y, v.z, 1).
    explicit constexpr UT_Vector4T(const UT_Vector3T<T>& v) : myVec{v.x(), v.y(), v.z(), E::one()}
    {
    }
    /// (v.x, v.y, v.z, w).
    constexpr UT_Vector4T(const UT_Vector3T<T>& v, T w) : myVec{v.x(), v.y(), v.z(), w} {}
    /// Component-wise conversion from another element type (see `UTconvertElement`); a half
    /// 4-vector converts to no other type.
    template <typename S>
        requires(!std::is_same_v<S, T> && !std::is_same_v<S, half>)
    explicit constexpr UT_Vector4T(const UT_Vector4T<S>& v)
        : myVec{UTconvertElement<T>(v.x()), UTconvertElement<T>(v.y()),
                UTconvertElement<T>(v.z()), UTconvertElement<T>(v.w())}
    {
    }

    void assign(T x, T y, T z, T w)
    {
        myVec[0] = x;
        myVec[1] = y;
        myVec[2] = z;
        myVec[3] = w;
    }
    /// Copies x, y and z from the first three of the count elements at p, and w from the
    /// fourth only when the count is 4. A count below 3 copies only that many leading
    /// components and reads nothing beyond them.
    void assign(const T* p, int count)
    {
        const int n = count < 3 ? count : 3;
        for (int i = 0; i < n; ++i)
            myVec[i] = p[i];
        if (count == 4)
            myVec[3] = p[3];
    }

    constexpr T x() const { return myVec[0]; }
    constexpr T y() const { return myVec[1]; }
    constexpr T z() const { return myVec[2]; }
    constexpr T w() const { return myVec[3]; }
    T& x() { return myVec[0]; }
    T& y() { return myVec[1]; }
    T& z() { return myVec[2]; }
    T& w() { return myVec[3]; }
    /// Component i, unchecked (0-3).
    constexpr T operator()(unsigned i) const { return myVec[i]; }
    T& operator()(unsigned i) { return myVec[i]; }
    T* data() { return myVec; }
    constexpr const T* data() const { return myVec; }
    static constexpr int tupleSize() { return 4; }

    /// x *= b.x, ..., w *= b.w (half: each product rounded once).
    void multiplyComponents(const UT_Vector4T& b)
    {
        for (int i = 0; i < 4; ++i)
            myVec[i] = E::store(E::work(myVec[i]) * E::work(b.myVec[i]));
    }

    /// Sets each of the four components c with -t <= c <= t to +0.
    void zeroSmallComponents(T t);
    /// Sets each of x, y, z with -t <= c <= t to +0; w stays.
    void zeroSmallComponents3(T t);
    /// Whether -t <= c <= t for each of x, y, z.
    bool isZero3(T t) const;
    /// Whether b.c - t <= c <= b.c + t for each of x, y, z.
    bool isEqual3(const UT_Vector4T& b, T t) const;

    /// The index of the component of largest magnitude: of x and y the leader is x unless y is
    /// larger; z and then w replace the leader when not smaller. A NaN comparison counts as
    /// false.
    int findMaxAbsAxis() const;
    /// The index of the component of smallest magnitude: of x and y the leader is y unless x is
    /// smaller; z and then w replace it only when strictly smaller.
    int findMinAbsAxis() const;

    /// The element hash chain over x, y, z, w.
    constexpr uint32_t hash() const { return UThashElements(myVec, 4); }

    /// x, y, z negated; w stays.
    void negate3()
    {
        for (int i = 0; i < 3; ++i)
            myVec[i] = E::negate(myVec[i]);
    }

    /// x, y, z times w (half: each product rounded once; integers wrap); w stays.
    void homogenize()
    {
        for (int i = 0; i < 3; ++i)
            myVec[i] = E::store(E::work(myVec[i]) * E::work(myVec[3]));
    }

    /// When w is not 0: x, y, z times the reciprocal of w (1.0f / w truncated for integers,
    /// so they become 0 unless w is ±1); w unchanged. Nothing changes when w is 0; a NaN w
    /// counts as non-zero.
    void dehomogenize();


    // Stream and JSON forms (UT_VectorForms.h): the bare components in storage order.

    /// Binary: the components big-endian; ASCII: the components with one space between them.
    std::ostream& save(std::ostream& os, bool binary) const
    {
        return UT_VectorForms::save(os, myVec, 4, binary);
    }
    /// Reads the record in the stream's mode; true when all 4 components were read.
    bool load(UT_IStream& is) { return UT_VectorForms::load(is, myVec, 4); }
    bool save(UT_JSONWriter& w) const { return UT_VectorForms::save(w, myVec, 4); }
    bool save(UT_JSONNode& node) const { return UT_VectorForms::save(node, myVec, 4); }
    bool load(UT_JSONParser& p) { return UT_VectorForms::load(p, myVec, 4, "vector[4]"); }

private:
    T myVec[4];
};

/// (-x, -y, -z, -w); floating and half instances flip the sign bits.
template <typename T>
constexpr UT_Vector4T<T> operator-(const UT_Vector4T<T>& v)
{
    using E = UT_ElementTraitsT<T>;
    return UT_Vector4T<T>(E::negate(v.x()), E::negate(v.y()), E::negate(v.z()), E::negate(v.w()));
}

/// The cross product of the x, y, z parts as a 3-vector; w is never read.
template <typename T>
inline UT_Vector3T<T> UTcross(const UT_Vector4T<T>& a, const UT_Vector4T<T>& b)
{
    return UTcross(UT_Vector3T<T>(a.x(), a.y(), a.z()), UT_Vector3T<T>(b.x(), b.y(), b.z()));
}
template <typename T>
inline UT_Vector3T<T> UTcross(const UT_Vector4T<T>& a, const UT_Vector3T<T>& b)
{
    return UTcross(UT_Vector3T<T>(a.x(), a.y(), a.z()), b);
}
template <typename T>
inline UT_Vector3T<T> UTcross(const UT_Vector3T<T>& a, const UT_Vector4T<T>& b)
{
    return UTcross(a, UT_Vector3T<T>(b.x(), b.y(), b.z()));
}

//-------------------------------------------------------------------------------------------
// Products with a 4x4 matrix, in the precision of the 3-vector products: summed in component
// order in `UT_MixedElement<T, S>` and brought back to the vector's type. Nothing divides by w.

namespace UT_Vector4Impl
{
/// Column form when `Columns` is set (component i is row i dotted with v), else the row form
/// (component j is v dotted with column j); over four components, or over x, y, z with the
/// upper-left 3x3 block and w copied when `Block3` is set.
template <bool Columns, bool Block3, typename T, typename S>
inline UT_Vector4T<T> product(const UT_Matrix4T<S>& m, const UT_Vector4T<T>& v)
{
    using C = UT_MixedElement<T, S>;
    constexpr unsigned n = Block3 ? 3 : 4;
    C c[4];
    for (unsigned k = 0; k < n; ++k)
        c[k] = UTconvertElement<C>(v(k));
    T r[4];
    for (unsigned i = 0; i < n; ++i)
    {
        C s = c[0] * C(Columns ? m(i, 0) : m(0, i));
        for (unsigned k = 1; k < n; ++k)
            s = s + c[k] * C(Columns ? m(i, k) : m(k, i));
        r[i] = UTconvertElement<T>(s);
    }
    if constexpr (Block3)
        r[3] = v.w();
    return UT_Vector4T<T>(r[0], r[1], r[2], r[3]);
}
} // namespace UT_Vector4Impl

/// M·v: component i is row i of M dotted with (x, y, z, w).
template <typename T, UT_RealElement S>
inline UT_Vector4T<T> UTmatrixTimesVector(const UT_Matrix4T<S>& m, const UT_Vector4T<T>& v)
{
    return UT_Vector4Impl::product<true, false>(m, v);
}

/// M·v with the upper-left 3x3 block over x, y, z; w is copied.
template <typename T, UT_RealElement S>
inline UT_Vector4T<T> UTmatrixTimesVector3(const UT_Matrix4T<S>& m, const UT_Vector4T<T>& v)
{
    return UT_Vector4Impl::product<true, true>(m, v);
}

/// v·M: component j is (x, y, z, w) dotted with column j of M.
template <typename T, UT_RealElement S>
inline UT_Vector4T<T> UTvectorTimesMatrix(const UT_Vector4T<T>& v, const UT_Matrix4T<S>& m)
{
    return UT_Vector4Impl::product<false, false>(m, v);
}

/// v·M with the upper-left 3x3 block over x, y, z; w is copied.
template <typename T, UT_RealElement S>
inline UT_Vector4T<T> UTvectorTimesMatrix3(const UT_Vector4T<T>& v, const UT_Matrix4T<S>& m)
{
    return UT_Vector4Impl::product<false, true>(m, v);
}

/// The "{}" text "[{0}, {1}, {2}, {3}]" of the components, each formatted as
/// its element kind with an empty spec; at most size characters, the length produced returned.
template <typename T>
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Vector4T<T>& v)
{
    return UT_VectorForms::format(buffer, size, v.data(), 4);
}

extern template class UT_Vector4T<int32_t>;
extern template class UT_Vector4T<float>;
extern template class UT_Vector4T<double>;
extern template class UT_Vector4T<half>;
extern template class UT_Vector4T<int64_t>;
