/// UT_Matrix2T: the 2x2 matrix over float or double, the linear map of the plane.
///
/// Four elements stored row by row and nothing else: m00, m01, m10, m11, element (i, j) at
/// position 2i + j. Vectors are rows and are mapped as v' = v·M, so in A·B the map A acts
/// first. The rotation by θ (radians) is R(θ) = rows (cos θ, sin θ), (-sin θ, cos θ); v·R(θ)
/// turns v counter-clockwise.
///
///     UT_Matrix2T<double> m(1, 2, 3, 4);
///     UT_Vector2T<double> x;
///     m.solve(UT_Vector2T<double>(5, 6), x);   // 0: m00·x + m01·y = 5, m10·x + m11·y = 6
///     m.invert();                              // 0: rows (-2, 1), (1.5, -0.5)
///
/// A float matrix combined with a double scalar or a double vector computes each element in
/// double and rounds it to float once (the 3x3 rounds such a vector to float first); a double
/// matrix widens float operands. Only the inversion and the solve report a singular matrix,
/// through a status of 1; nothing else checks its arguments. The default constructor leaves
/// the elements uninitialised.
#pragma once

#include "UT_Vector2T.h"
#include "UT_MatrixForms.h"
#include "UT_VectorForms.h"
#include "UT_VectorTypes.h"

#include <algorithm>
#include <type_traits>

template <typename T>
class UT_Matrix3T;

template <typename T>
class UT_Matrix2T
{
    static_assert(UT_RealElement<T>, "2x2 matrices exist for float and double");

public:
    using value_type = T;

    UT_Matrix2T() = default;
    /// s on the diagonal, 0 elsewhere.
    explicit constexpr UT_Matrix2T(T s) : myM{s, 0, 0, s} {}
    /// The four elements in row-major order.
    constexpr UT_Matrix2T(T m00, T m01, T m10, T m11) : myM{m00, m01, m10, m11} {}
    /// Element-wise conversion from the other element type.
    template <UT_RealElement S>
        requires(!std::is_same_v<S, T>)
    explicit constexpr UT_Matrix2T(const UT_Matrix2T<S>& m)
        : myM{T(m(0, 0)), T(m(0, 1)), T(m(1, 0)), T(m(1, 1))}
    {
    }
    /// The upper-left 2x2 block of a 3x3 matrix of either element type.
    template <UT_RealElement S>
    explicit constexpr UT_Matrix2T(const UT_Matrix3T<S>& m)
        : myM{T(m(0, 0)), T(m(0, 1)), T(m(1, 0)), T(m(1, 1))}
    {
    }

    /// s·I.
    UT_Matrix2T& operator=(T s) { return *this = UT_Matrix2T(s); }
    void identity() { *this = UT_Matrix2T(T(1)); }
    void zero() { *this = UT_Matrix2T(T(0)); }

    /// Element (i, j); unchecked (0 or 1).
    T& operator()(unsigned i, unsigned j) { return myM[2 * i + j]; }
    constexpr T operator()(unsigned i, unsigned j) const { return myM[2 * i + j]; }
    /// Row i as two contiguous, writable elements; unchecked.
    T* operator[](unsigned i) { return myM + 2 * i; }
    constexpr const T* operator[](unsigned i) const { return myM + 2 * i; }
    /// Element (0, 0); the four elements follow contiguously.
    T* data() { return myM; }
    constexpr const T* data() const { return myM; }
    static constexpr int entries() { return 4; }

    //---------------------------------------------------------------------------------------
    // Arithmetic in place. Scalars of another type compute in `UT_MixedElement<T, S>`.

    UT_Matrix2T& operator+=(const UT_Matrix2T& b)
    {
        for (int k = 0; k < 4; ++k)
            myM[k] += b.myM[k];
        return *this;
    }
    UT_Matrix2T& operator-=(const UT_Matrix2T& b)
    {
        for (int k = 0; k < 4; ++k)
            myM[k] -= b.myM[k];
        return *this;
    }
    /// M = M·B from the values both hold before the call, so B may be M itself.
    UT_Matrix2T& operator*=(const UT_Matrix2T& b);
    template <typename S>
        requires std::is_arithmetic_v<S>
    UT_Matrix2T& operator*=(S s)
    {
        return apply([s](auto m) { return m * s; }, s);
    }
    template <typename S>
        requires std::is_arithmetic_v<S>
    UT_Matrix2T& operator+=(S s)
    {
        return apply([s](auto m) { return m + s; }, s);
    }
    template <typename S>
        requires std::is_arithmetic_v<S>
    UT_Matrix2T& operator-=(S s)
    {
        return apply([s](auto m) { return m - s; }, s);
    }
    /// Every element times 1/s, the reciprocal formed once.
    template <typename S>
        requires std::is_arithmetic_v<S>
    UT_Matrix2T& operator/=(S s)
    {
        using C = UT_MixedElement<T, S>;
        const C r = C(1) / C(s);
        return apply([r](auto m) { return m * r; }, s);
    }

    //---------------------------------------------------------------------------------------
    // Queries

    /// m00·m11 - m10·m01.
    constexpr T determinant() const { return myM[0] * myM[3] - myM[2] * myM[1]; }
    constexpr T trace() const { return myM[0] + myM[3]; }
    /// The sum of the four products a_ij·b_ij.
    T innerProduct(const UT_Matrix2T& b) const
    {
        return myM[0] * b.myM[0] + myM[1] * b.myM[1] + myM[2] * b.myM[2] + myM[3] * b.myM[3];
    }
    T frobeniusNorm2() const { return innerProduct(*this); }
    T frobeniusNorm() const;
    /// The largest absolute row sum.
    T normInfinity() const;
    /// The largest absolute column sum.
    T normOne() const;
    /// The largest absolute element.
    T normMax() const;
    /// The element hash chain over the four elements in row-major order.
    constexpr uint32_t hash() const { return UThashElements(myM, 4); }

    /// True for the same object without reading it; otherwise when all four pairs compare
    /// equal as floating-point values (+0 equals -0, NaN equals nothing).
    bool operator==(const UT_Matrix2T& b) const
    {
        if (this == &b)
            return true;
        for (int k = 0; k < 4; ++k)
            if (!(myM[k] == b.myM[k]))
                return false;
        return true;
    }
    bool operator!=(const UT_Matrix2T& b) const { return !(*this == b); }
    /// True for the same object; otherwise when every |a_ij - b_ij| <= tol (NaN fails).
    bool isEqual(const UT_Matrix2T& b, T tol) const;
    bool isIdentity() const { return myM[0] == 1 && myM[1] == 0 && myM[2] == 0 && myM[3] == 1; }
    bool isZero() const { return myM[0] == 0 && myM[1] == 0 && myM[2] == 0 && myM[3] == 0; }

    //---------------------------------------------------------------------------------------
    // Transformations

    /// The relative singularity tolerance of `invert` and `solve`: 1e-5 (the float constant)
    /// for float, 1e-11 for double.
    static constexpr T invertTolerance()
    {
        if constexpr (std::is_same_v<T, float>)
            return 1e-5f;
        else
            return 1e-11;
    }

    /// Inverts in place. A determinant within ±tol, tol being the largest squared element
    /// times `invertTolerance`, returns 1 and changes nothing; a NaN determinant is inverted.
    /// Returns 0 on success.
    int invert() { return invert(*this); }
    /// Writes the inverse into dst (which may be this matrix), with the rule of `invert`; on
    /// 1 dst is left alone.
    int invert(UT_Matrix2T& dst) const;

    void transpose() { std::swap(myM[1], myM[2]); }
    UT_Matrix2T transposed() const { return UT_Matrix2T(myM[0], myM[2], myM[1], myM[3]); }

    /// M = M·R(θ).
    void rotate(T theta);
    /// R(θ) = rows (cos θ, sin θ), (-sin θ, cos θ).
    static UT_Matrix2T rotation(T theta);
    /// M = M·diag(sx, sy): column 0 times sx, column 1 times sy.
    void scale(T sx, T sy)
    {
        myM[0] *= sx;
        myM[1] *= sy;
        myM[2] *= sx;
        myM[3] *= sy;
    }
    void scale(const UT_Vector2T<T>& s) { scale(s.x(), s.y()); }

    /// The roots of x² - trace·x + det, the coefficients formed in T and converted to R:
    /// their real parts into re and imaginary parts into im. Returns the number of real roots
    /// (2, 1, or 0 for a complex pair).
    template <UT_RealElement R>
    int eigenvalues(UT_Vector2T<R>& re, UT_Vector2T<R>& im) const;

    /// x with m00·x + m01·y = b.x and m10·x + m11·y = b.y (the column form M·x = b), by
    /// Cramer's rule in `UT_MixedElement<T, V>`: a half b is widened and the solution rounded
    /// to half. A singular matrix (the rule of `invert`) returns 1 and leaves x alone; else 0.
    template <typename V>
    int solve(const UT_Vector2T<V>& b, UT_Vector2T<V>& x) const;


    //---------------------------------------------------------------------------------------
    // Stream and JSON forms (UT_MatrixForms.h, UT_VectorForms.h)

    /// The tag at the head of every stream record.
    static constexpr const char* typeTag()
    {
        return std::is_same_v<T, float> ? "UT_Matrix2" : "UT_Matrix2D";
    }
    /// The tag and one space.
    std::ostream& writeTypeTag(std::ostream& os) const
    {
        return UT_MatrixForms::writeTypeTag(os, typeTag());
    }
    /// The 4 elements at precision 17, one space between them, no tag and no line feed.
    void writeTextValues(std::ostream& os) const { UT_MatrixForms::writeTextValues(os, myM, 4); }
    /// One tagged record, binary when binary is non-zero; 0, or -1 once the stream has failed.
    int save(std::ostream& os, int binary) const
    {
        return UT_MatrixForms::save(os, myM, 4, typeTag(), binary != 0);
    }
    /// One record in the stream's mode; in text mode the tag as a whole word.
    bool load(UT_IStream& is) { return UT_MatrixForms::load(is, myM, 4, typeTag(), true); }
    /// A uniform array of the 4 elements in row-major order.
    bool save(UT_JSONWriter& w) const { return UT_VectorForms::save(w, myM, 4); }
    bool save(UT_JSONNode& node) const { return UT_VectorForms::save(node, myM, 4); }
    /// Reads a flat array; a short or long one draws a non-fatal message and answers true.
    bool load(UT_JSONParser& p) { return UT_VectorForms::load(p, myM, 4, "2x2 matrix"); }

private:
    /// m_k = f(m_k) in the mixed type of T and S, rounded back to T.
    template <typename F, typename S>
    UT_Matrix2T& apply(F f, S)
    {
        using C = UT_MixedElement<T, S>;
        for (int k = 0; k < 4; ++k)
            myM[k] = T(f(C(myM[k])));
        return *this;
    }

    T myM[4];
};

//-------------------------------------------------------------------------------------------
// Free operators: each returns a new matrix of the matrix operand's element type.

template <typename T>
inline UT_Matrix2T<T> operator*(const UT_Matrix2T<T>& a, const UT_Matrix2T<T>& b)
{
    return UT_Matrix2T<T>(a(0, 0) * b(0, 0) + a(0, 1) * b(1, 0), a(0, 0) * b(0, 1) + a(0, 1) * b(1, 1),
                          a(1, 0) * b(0, 0) + a(1, 1) * b(1, 0), a(1, 0) * b(0, 1) + a(1, 1) * b(1, 1));
}

template <typename T>
inline UT_Matrix2T<T>& UT_Matrix2T<T>::operator*=(const UT_Matrix2T& b)
{
    return *this = *this * b;
}

template <typename T>
inline UT_Matrix2T<T> operator+(UT_Matrix2T<T> a, const UT_Matrix2T<T>& b)
{
    return a += b;
}

template <typename T>
inline UT_Matrix2T<T> operator-(UT_Matrix2T<T> a, const UT_Matrix2T<T>& b)
{
    return a -= b;
}

/// Every element negated, its sign bit flipped (zeros and NaN change sign too).
template <typename T>
inline UT_Matrix2T<T> operator-(const UT_Matrix2T<T>& m)
{
    return UT_Matrix2T<T>(-m(0, 0), -m(0, 1), -m(1, 0), -m(1, 1));
}

template <typename T, typename S>
    requires std::is_arithmetic_v<S>
inline UT_Matrix2T<T> operator*(UT_Matrix2T<T> m, S s)
{
    return m *= s;
}

template <typename T, typename S>
    requires std::is_arithmetic_v<S>
inline UT_Matrix2T<T> operator+(UT_Matrix2T<T> m, S s)
{
    return m += s;
}

namespace UT_Matrix2Impl
{
/// r(i, j) = f(m(i, j), v_i) in the mixed type of T and V, rounded back to T.
template <typename C, typename T, typename V, typename F>
UT_Matrix2T<T> byRows(const UT_Matrix2T<T>& m, const V* v, F f)
{
    UT_Matrix2T<T> r;
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned j = 0; j < 2; ++j)
            r(i, j) = T(f(C(m(i, j)), C(v[i])));
    return r;
}
} // namespace UT_Matrix2Impl

/// s - m_ij.
template <typename T, typename S>
    requires std::is_arithmetic_v<S>
inline UT_Matrix2T<T> operator-(S s, const UT_Matrix2T<T>& m)
{
    using C = UT_MixedElement<T, S>;
    const S both[2] = {s, s};
    return UT_Matrix2Impl::byRows<C>(m, both, [](C e, C x) { return x - e; });
}

/// s / m_ij: a zero element gives an infinity of the sign of s, or NaN when s is 0 too.
template <typename T, typename S>
    requires std::is_arithmetic_v<S>
inline UT_Matrix2T<T> operator/(S s, const UT_Matrix2T<T>& m)
{
    using C = UT_MixedElement<T, S>;
    const S both[2] = {s, s};
    return UT_Matrix2Impl::byRows<C>(m, both, [](C e, C x) { return x / e; });
}

/// m_ij + v_i: component i of the vector goes to both elements of row i.
template <typename T, UT_RealElement V>
inline UT_Matrix2T<T> operator+(const UT_Matrix2T<T>& m, const UT_Vector2T<V>& v)
{
    using C = UT_MixedElement<T, V>;
    return UT_Matrix2Impl::byRows<C>(m, v.data(), [](C e, C x) { return e + x; });
}

/// m_ij - v_i.
template <typename T, UT_RealElement V>
inline UT_Matrix2T<T> operator-(const UT_Matrix2T<T>& m, const UT_Vector2T<V>& v)
{
    using C = UT_MixedElement<T, V>;
    return UT_Matrix2Impl::byRows<C>(m, v.data(), [](C e, C x) { return e - x; });
}

/// v_i - m_ij.
template <typename T, UT_RealElement V>
inline UT_Matrix2T<T> operator-(const UT_Vector2T<V>& v, const UT_Matrix2T<T>& m)
{
    using C = UT_MixedElement<T, V>;
    return UT_Matrix2Impl::byRows<C>(m, v.data(), [](C e, C x) { return x - e; });
}

template <typename T>
template <typename V>
inline int UT_Matrix2T<T>::solve(const UT_Vector2T<V>& b, UT_Vector2T<V>& x) const
{
    using C = UT_MixedElement<T, V>;
    const C m00 = myM[0], m01 = myM[1], m10 = myM[2], m11 = myM[3];
    const C det = m00 * m11 - m01 * m10;
    const C tol = std::max({m00 * m00, m01 * m01, m10 * m10, m11 * m11}) * C(invertTolerance());
    if (-tol <= det && det <= tol)
        return 1;
    const C r = C(1) / det;
    const C bx = UTconvertElement<C>(b.x()), by = UTconvertElement<C>(b.y());
    x.assign(UTconvertElement<V>((bx * m11 - by * m01) * r),
             UTconvertElement<V>((by * m00 - bx * m10) * r));
    return 0;
}

/// The "{}" text "[m00, m01, ...]" of the 4 elements in row-major order, formatted as floats
/// (float matrices) or doubles; at most size characters, the length produced returned.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix2T<float>& m);
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix2T<double>& m);

extern template class UT_Matrix2T<float>;
extern template class UT_Matrix2T<double>;
