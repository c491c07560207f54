/// UT_Matrix4T: the library's 4x4 matrix over float or double, for affine and projective
/// transforms of 3D points.
///
/// Sixteen elements stored row by row and nothing else: element (r, c) is element 4r + c.
/// Points are row vectors (p' = p·M), so an affine matrix keeps its translation in row 3.
///
///     UT_Matrix4T<double> m(1.0);   // the identity
///     m(3, 0) = 10;                 // translate x by 10
///
/// This is the storage the vectors and the 3x3 matrix read; the arithmetic, transforms,
/// inversion and forms of the 4x4 build on it. The default constructor leaves the elements
/// uninitialised.
#pragma once

#include <type_traits>

template <typename T>
class UT_Matrix4T
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "4x4 matrices exist for float and double");

public:
    using value_type = T;

    UT_Matrix4T() = default;
    /// The scalar s on the diagonal, 0 elsewhere; s is converted to T.
    explicit constexpr UT_Matrix4T(double s)
        : myM{T(s), 0, 0, 0, 0, T(s), 0, 0, 0, 0, T(s), 0, 0, 0, 0, T(s)}
    {
    }
    /// The sixteen elements in row-major order.
    constexpr UT_Matrix4T(T m00, T m01, T m02, T m03, T m10, T m11, T m12, T m13, T m20, T m21,
                          T m22, T m23, T m30, T m31, T m32, T m33)
        : myM{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }

    /// Row i as four contiguous elements; unchecked (0-3).
    T* operator[](unsigned i) { return myM + 4 * i; }
    constexpr const T* operator[](unsigned i) const { return myM + 4 * i; }
    /// Element (r, c); unchecked (0-3).
    T& operator()(unsigned r, unsigned c) { return myM[4 * r + c]; }
    constexpr T operator()(unsigned r, unsigned c) const { return myM[4 * r + c]; }

    /// Element (0, 0); the sixteen elements follow contiguously.
    T* data() { return myM; }
    constexpr const T* data() const { return myM; }
    static constexpr int entries() { return 16; }

private:
    T myM[16];
};
