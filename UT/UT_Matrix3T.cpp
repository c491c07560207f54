/*
 * Implements 3x3 matrix algebra for float and double elements: it builds and appends rotations,
 * scales and shears, factors and inverts matrices, and reads angles back. Elements lie row by row
 * in myM and vectors multiply from the left as rows, so rotateX appends on the right of M while
 * prerotateX puts the same turn on the left. The factorings share helpers that turn pairs of rows
 * or columns, and several overwrite *this with the rotation found, handing scales and shears out
 * through parameters. Status conventions differ: the inversions return 0 for success, the
 * makeFrame pair returns 1. Explicit instantiations at the end compile the templates.
 */
#include "UT_Matrix3T.h"

#include "UT_ClosedFormRoots.h"
#include "UT_DenseSolverT.h"
#include "UT_EnvControl.h"
#include "UT_QuaternionT.h"
#include "UT_TransformOrder.h"
#include "UT_Vector3Geometry.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

// Averages M with its transpose. The symmetric type takes the lower triangle row by row (00, 10,
// 11, 20, 21, 22), so each off-diagonal pair is averaged once: m01 = 2 and m10 = 4 are both
// represented by 3.
template <typename T>
UT_SymmetricMatrix3T<T> UT_Matrix3T<T>::symmetricPart() const
{
    const UT_Matrix3T& m = *this;
    return UT_SymmetricMatrix3T<T>(m(0, 0), (m(1, 0) + m(0, 1)) * T(0.5), m(1, 1),
                                   (m(2, 0) + m(0, 2)) * T(0.5), (m(2, 1) + m(1, 2)) * T(0.5),
                                   m(2, 2));
}

// Writes diag(-1, 1, -1). Several of the zeros are negative zeros; they compare equal to 0 but
// differ from it in their bits, which matters to anything that looks at the raw elements.
template <typename T>
void UT_Matrix3T<T>::setHalfTurnY()
{
    *this = UT_Matrix3T(-1, +T(0), -T(0), -T(0), 1, -T(0), -T(0), +T(0), -1);
}

// Returns 1 when M differs from an orthonormal matrix by more than 0.001 in its determinant, a
// squared row length or a dot product of two rows. Reflections pass, because the determinant is
// compared by magnitude.
template <typename T>
int UT_Matrix3T<T>::isNotOrthonormal() const
{
    const T t = T(0.001f);
    // Both comparisons are false for NaN, so a NaN quantity is not reported as outside the band.
    const auto outside = [t](T q) { return q < -t || q > t; };
    const auto rowDot = [this](unsigned i, unsigned j) {
        return myM[3 * i] * myM[3 * j] + myM[3 * i + 1] * myM[3 * j + 1] +
               myM[3 * i + 2] * myM[3 * j + 2];
    };
    // The determinant alone is not enough: diag(2, 0.5, 1) has determinant 1 and is caught by the
    // row lengths below, where row 0 gives 4 - 1 = 3.
    if (outside(std::abs(cofactors().det) - 1))
        return 1;
    for (unsigned i = 0; i < 3; ++i)
        if (outside(rowDot(i, i) - 1))
            return 1;
    if (outside(rowDot(0, 1)) || outside(rowDot(1, 2)) || outside(rowDot(0, 2)))
        return 1;
    return 0;
}

// Inverse transpose as cofactors over the determinant; no transposition is needed because the
// cofactor matrix is already the transposed adjugate. Returns 1 with dst untouched when |det| <=
// tol, so a tol of 0 rejects just an exactly zero determinant. polarDecompose relies on that.
template <typename T>
int UT_Matrix3T<T>::invertTransposeCofactors(UT_Matrix3T& dst, const UT_Matrix3T& src, T tol)
    requires std::is_same_v<T, double>
{
    const Cofactors f = src.cofactors();
    if (tol >= std::abs(f.det))
        return 1;
    const T r = 1 / f.det;
    // d(i, j) = r·C(i, j)
    for (unsigned k = 0; k < 9; ++k)
        dst.myM[k] = r * f.c[k / 3][k % 3];
    return 0;
}

// M = M·S in place. S is symmetric, so its lower six elements are enough. qlScaleShear uses this
// for double, and a full product with the expanded matrix for float.
template <typename T>
void UT_Matrix3T<T>::rightMultSymmetric(const UT_SymmetricMatrix3T<T>& s)
    requires std::is_same_v<T, double>
{
    const T s00 = s(0, 0), s10 = s(1, 0), s11 = s(1, 1), s20 = s(2, 0), s21 = s(2, 1),
            s22 = s(2, 2);
    for (unsigned i = 0; i < 3; ++i)
    {
        T* row = myM + 3 * i;
        // The old row is read completely before row[0] is overwritten, since all three results
        // depend on all three old values.
        const T x = row[0], y = row[1], z = row[2];
        row[0] = x * s00 + y * s10 + z * s20;
        row[1] = x * s10 + y * s11 + z * s21;
        row[2] = x * s20 + y * s21 + z * s22;
    }
}

// Renames the axes of src: the element at (i, j) lands at (p[i], p[j]). With p = (2, 0, 1), src(0,
// 1) goes to dst(2, 0). The indices must be a permutation of 0, 1, 2, or some elements of dst stay
// unwritten, and dst must not be src, because elements are written while others are still to be
// read.
template <typename T>
UT_Matrix3T<T>& UTpermuteMatrix3(UT_Matrix3T<T>& dst, const UT_Matrix3T<T>& src, int p0, int p1,
                                 int p2)
{
    const int p[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            dst(p[i], p[j]) = src(i, j);
    return dst;
}

namespace
{
// Tries the cheap absolute tests first and then counts representable steps between a and b. The
// order matters: close values on both sides of zero have very different bit patterns and must be
// accepted before the sign test refuses them.
template <typename T, typename Bits>
bool almostEqualUlps(T a, T b, int32_t maxUlps, T tolerance, double nearZero)
{
    if (tolerance >= std::abs(a - b))
        return true;
    if (double(std::abs(a)) < nearZero && double(std::abs(b)) < nearZero)
        return true;
    // Values of opposite sign that were not close enough above are unequal; their bit patterns
    // cannot be compared as distances.
    if ((a < 0) != (b < 0))
        return false;
    // For equal signs the patterns, read as unsigned integers, grow with the magnitude, so their
    // difference counts steps: 1.0f and the next float above it differ by 1. Two equal infinities
    // also end here, as their subtraction gave NaN, and have difference 0.
    const Bits ia = std::bit_cast<Bits>(a), ib = std::bit_cast<Bits>(b);
    const Bits difference = ia > ib ? ia - ib : ib - ia;
    // The count converts as a signed value would for the comparison: -1 allows everything.
    return difference <= Bits(maxUlps);
}
} // namespace

// The near-zero limit for float is 1e-6: two values both smaller than that are equal whatever
// their signs or the tolerance.
bool UTalmostEqualUlps(float a, float b, int32_t maxUlps, float tolerance)
{
    return almostEqualUlps<float, uint32_t>(a, b, maxUlps, tolerance, 1e-6);
}

// As the float overload, with 64-bit patterns and a near-zero limit of 1e-15.
bool UTalmostEqualUlps(double a, double b, int32_t maxUlps, double tolerance)
{
    return almostEqualUlps<double, uint64_t>(a, b, maxUlps, tolerance, 1e-15);
}

//-------------------------------------------------------------------------------------------
// Rotations and updates

namespace
{
/// π in the element type (3.1415927f for float).
template <typename T>
constexpr T thePi = T(3.141592653589793);

/// v limited to [-1, 1] for asin; NaN passes through.
template <typename T>
T clampUnit(T v)
{
    return v < -1 ? T(-1) : v > 1 ? T(1) : v;
}

/// Columns j and k become c·col_j - s·col_k and s·col_j + c·col_k.
template <typename T>
void turnColumns(UT_Matrix3T<T>& m, unsigned j, unsigned k, T c, T s)
{
    for (unsigned i = 0; i < 3; ++i)
    {
        // Both old elements are saved, because the second assignment still needs the a that the
        // first one overwrites.
        const T a = m(i, j), b = m(i, k);
        m(i, j) = c * a - s * b;
        m(i, k) = s * a + c * b;
    }
}

/// Rows j and k become c·row_j + s·row_k and c·row_k - s·row_j.
template <typename T>
void turnRows(UT_Matrix3T<T>& m, unsigned j, unsigned k, T c, T s)
{
    for (unsigned i = 0; i < 3; ++i)
    {
        // Old values are saved first, as in turnColumns.
        const T a = m(j, i), b = m(k, i);
        m(j, i) = c * a + s * b;
        m(k, i) = c * b - s * a;
    }
}

// Writes the symmetric matrix out as nine elements, so that it can take part in full products.
template <typename T>
UT_Matrix3T<T> expanded(const UT_SymmetricMatrix3T<T>& s)
{
    return UT_Matrix3T<T>(s(0, 0), s(0, 1), s(0, 2), s(1, 0), s(1, 1), s(1, 2), s(2, 0), s(2, 1),
                          s(2, 2));
}

template <typename T>
UT_SymmetricMatrix3T<T> symmetricIdentity()
{
    // The arguments follow the lower triangle row by row, so the ones sit in places 0, 2 and 5.
    return UT_SymmetricMatrix3T<T>(1, 0, 1, 0, 0, 1);
}

template <typename T>
UT_Vector3T<T> row(const UT_Matrix3T<T>& m, unsigned i)
{
    return UT_Vector3T<T>(m(i, 0), m(i, 1), m(i, 2));
}

template <typename T>
void setRow(UT_Matrix3T<T>& m, unsigned i, const UT_Vector3T<T>& v)
{
    m(i, 0) = v.x();
    m(i, 1) = v.y();
    m(i, 2) = v.z();
}
} // namespace

// M = M·Rx(a), with a in radians and Rx having rows (1, 0, 0), (0, c, s), (0, -s, c). Just columns
// 1 and 2 change.
template <typename T>
void UT_Matrix3T<T>::rotateX(T a)
{
    turnColumns(*this, 1, 2, std::cos(a), std::sin(a));
}

// Y turns z toward x, so its pair is (2, 0).
template <typename T>
void UT_Matrix3T<T>::rotateY(T a)
{
    turnColumns(*this, 2, 0, std::cos(a), std::sin(a));
}

// Turns x toward y: the row vector (1, 0, 0) becomes (cos a, sin a, 0).
template <typename T>
void UT_Matrix3T<T>::rotateZ(T a)
{
    turnColumns(*this, 0, 1, std::cos(a), std::sin(a));
}

// M = Rx(a)·M. turnRows combines whole rows with the signs of the same Rx that rotateX appends, so
// on an identity matrix both methods give the same result.
template <typename T>
void UT_Matrix3T<T>::prerotateX(T a)
{
    turnRows(*this, 1, 2, std::cos(a), std::sin(a));
}

// The pair (2, 0) is in the same order as in rotateY; exchanging the two would reverse the sense
// of the turn.
template <typename T>
void UT_Matrix3T<T>::prerotateY(T a)
{
    turnRows(*this, 2, 0, std::cos(a), std::sin(a));
}

template <typename T>
void UT_Matrix3T<T>::prerotateZ(T a)
{
    turnRows(*this, 0, 1, std::cos(a), std::sin(a));
}

// Axis-angle rotation for row vectors, angle in radians. For the axis (0, 0, 1) row 0 is (cos a,
// sin a, 0), in agreement with rotateZ.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::setFromAngleAxis(UT_Vector3T<V>& axis, T a, bool normalize)
{
    // Normalises the caller's vector in place. Without this step the axis must already have unit
    // length, or the result is not a rotation.
    if (normalize)
        axis.normalize();
    // The axis is converted to T after any normalisation, so the length is computed in V and the
    // matrix in T.
    const T x = T(axis.x()), y = T(axis.y()), z = T(axis.z());
    const T c = std::cos(a), s = std::sin(a), t = 1 - c;
    *this = UT_Matrix3T(x * t * x + c, x * t * y + z * s, x * t * z - y * s, //
                        y * t * x - z * s, y * t * y + c, y * t * z + x * s, //
                        z * t * x + y * s, z * t * y - x * s, z * t * z + c);
}

// Appends a turn about an arbitrary axis: M = M·R. With normalize set, the caller's axis comes
// back at unit length.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::rotate(UT_Vector3T<V>& axis, T a, bool normalize)
{
    UT_Matrix3T r;
    r.setFromAngleAxis(axis, a, normalize);
    *this *= r;
}

// Puts the same rotation on the left: M = R·M.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::prerotate(UT_Vector3T<V>& axis, T a, bool normalize)
{
    UT_Matrix3T r;
    r.setFromAngleAxis(axis, a, normalize);
    *this = r * *this;
}

// M(i, j) += s·u_i·v_j. The sums are formed in the mixed type C and rounded back to T.
// pseudoInvert uses this both to fill up missing directions and, with s = -1, to build
// projections.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::addOuterProduct(T s, const UT_Vector3T<V>& u, const UT_Vector3T<V>& v)
{
    using C = UT_MixedElement<T, V>;
    for (unsigned i = 0; i < 3; ++i)
    {
        // s·u_i is common to the row, so it is formed once; it is rounded to T before it meets v.
        const T f = T(C(s) * C(u(i)));
        for (unsigned j = 0; j < 3; ++j)
            myM[3 * i + j] = T(C(f) * C(v(j)) + C(myM[3 * i + j]));
    }
}

// Appends K = I + (s - 1)·d·dᵀ, which stretches by s along a unit d and leaves directions
// perpendicular to it alone. For d = (1, 0, 0) and s = 3, K is diag(3, 1, 1); s = 1 gives the
// identity.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::scaleAlong(UT_Vector3T<V>& d, T s, bool normalize)
{
    UT_Matrix3T k;
    // Fills k with the products of the components of d. d is passed non-const along with
    // normalize, so it may come back changed.
    d.outerProductMatrix(k, normalize);
    const T f = s - 1;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            k(i, j) = i == j ? f * k(i, j) + 1 : f * k(i, j);
    *this *= k;
}

// M = S·M in place, one column at a time, each column being read before it is written. This is how
// the QL extraction applies its reflections.
template <typename T>
void UT_Matrix3T<T>::leftMultSymmetric(const UT_SymmetricMatrix3T<T>& s)
{
    const T s00 = s(0, 0), s10 = s(1, 0), s11 = s(1, 1), s20 = s(2, 0), s21 = s(2, 1),
            s22 = s(2, 2);
    for (unsigned j = 0; j < 3; ++j)
    {
        const T a = myM[j], b = myM[3 + j], c = myM[6 + j];
        myM[j] = s00 * a + s10 * b + s20 * c;
        myM[3 + j] = s10 * a + s11 * b + s21 * c;
        myM[6 + j] = s20 * a + s21 * b + s22 * c;
    }
}

//-------------------------------------------------------------------------------------------
// Reflections and the QL extraction

template <typename T>
UT_SymmetricMatrix3T<T> UThouseholderColumn1(const UT_Matrix3T<T>& m)
{
    // Builds a reflection H of rows 0 and 1 for which H·M has 0 at (0, 1) and the length n at (1,
    // 1). With m01 = 3 and m11 = 4: n = 5, w1 = -9/9 = -1, f = 0.2, q = -3, and H has rows (-0.8,
    // 0.6) and (0.6, 0.8), which take (3, 4) to (0, 5).
    const T m01 = m(0, 1), m11 = m(1, 1);
    // Nothing to clear when m01 is 0; the identity is returned and m11 keeps its sign, even a
    // negative one.
    const T p = m01 * m01;
    if (p == 0)
        return symmetricIdentity<T>();
    // w = (m01, w1, 0); the positive branch avoids cancelling m11 against n.
    const T n = std::sqrt(m11 * m11 + p);
    // Both branches equal m11 - n. With p above 0 the value is negative, so the divisions by w1
    // that follow have a non-zero divisor.
    const T w1 = m11 <= 0 ? m11 - n : -p / (n + m11);
    const T f = 2 * w1 * w1 / (w1 * w1 + p);
    const T q = m01 / w1;
    return UT_SymmetricMatrix3T<T>(1 - q * f * q, -f * q, 1 - f, 0, 0, 1);
}

template <typename T>
UT_SymmetricMatrix3T<T> UThouseholderColumn2(const UT_Matrix3T<T>& m)
{
    // The same construction over all three rows: column 2 becomes (0, 0, n). If m02 and m12 are
    // both 0 the identity comes back and m22 may stay negative.
    const T m02 = m(0, 2), m12 = m(1, 2), m22 = m(2, 2);
    const T p = m02 * m02 + m12 * m12;
    if (p == 0)
        return symmetricIdentity<T>();
    // w = (m02, m12, w2).
    const T n = std::sqrt(m22 * m22 + p);
    // As in UThouseholderColumn1, the second form avoids subtracting two nearly equal numbers when
    // m22 is positive.
    const T w2 = m22 <= 0 ? m22 - n : -p / (n + m22);
    const T g = 2 * w2 * w2 / (w2 * w2 + p);
    const T q0 = m02 / w2, q1 = m12 / w2;
    return UT_SymmetricMatrix3T<T>(1 - q0 * g * q0, -g * q0 * q1, 1 - q1 * g * q1, -g * q0,
                                   -g * q1, 1 - g);
}

// Splits M into Q·diag(scales)·H, with H unit lower triangular holding the shears, and leaves Q in
// *this. The shears may be null.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::qlScaleShear(UT_Vector3T<V>& scales,
                                  std::type_identity_t<UT_Vector3T<V>>* shears)
{
    // M = Q·L with L lower triangular: clear column 2 above the diagonal, then m01.
    UT_Matrix3T l = *this;
    // Column 2 goes first. The second reflection mixes just rows 0 and 1, which both already have
    // a zero in column 2, so it cannot undo the first.
    const UT_SymmetricMatrix3T<T> h1 = UThouseholderColumn2(l);
    l.leftMultSymmetric(h1);
    UT_Matrix3T q = expanded(h1);
    const UT_SymmetricMatrix3T<T> h2 = UThouseholderColumn1(l);
    l.leftMultSymmetric(h2);
    // A reflection is its own inverse, so Q is H1·H2. rightMultSymmetric is constrained to double,
    // hence the branch at compile time.
    if constexpr (std::is_same_v<T, double>)
        q.rightMultSymmetric(h2);
    else
        q *= expanded(h2);

    // Flip pairs of (row of L, column of Q) to make the scales non-negative when that leaves
    // Q a rotation.
    bool mirrored = q.cofactors().det < 0;
    const int negative = (l(0, 0) < 0) + (l(1, 1) < 0) + (l(2, 2) < 0);
    // Flipping an odd number of columns changes the sign of det Q. The flips are therefore made
    // for an odd count with a mirrored Q, or an even count with a Q that is already a rotation;
    // both end with a rotation. In the other cases flipping would produce a mirror.
    if ((negative % 2 == 1) == mirrored)
    {
        for (unsigned i = 0; i < 3; ++i)
        {
            if (l(i, i) >= 0)
                continue;
            // Elements right of the diagonal are taken as zero, so negating up to j = i is enough.
            // Column i of Q changes sign with row i of L, which leaves Q·L as it was.
            for (unsigned j = 0; j <= i; ++j)
                l(i, j) = -l(i, j);
            for (unsigned r = 0; r < 3; ++r)
                q(r, i) = -q(r, i);
        }
        mirrored = false;
    }

    scales.assign(V(l(0, 0)), V(l(1, 1)), V(l(2, 2)));
    // Row i of L is scale i times row i of H, so dividing by that scale gives the shears. They are
    // taken before the final change of sign, while the scales still match L, and need non-zero y
    // and z scales.
    if (shears)
        shears->assign(V(l(1, 0) / scales.y()), V(l(2, 0) / scales.z()),
                       V(l(2, 1) / scales.z()));
    // M mirrors and Q holds the mirror: hand it to the scales (-Q·diag(-s) = Q·diag(s)).
    if (mirrored)
    {
        scales = -scales;
        q = -q;
    }
    *this = q;
}

// The QL split for the upper left 2x2 block: one reflection clears m01. *this is replaced by Q,
// whose last row and column are those of the identity, so a translation held in row 2 is not kept.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::qlScaleShear2D(UT_Vector2T<V>& scales, std::type_identity_t<V>* shear)
{
    UT_Matrix3T l = *this;
    const UT_SymmetricMatrix3T<T> h = UThouseholderColumn1(l);
    l.leftMultSymmetric(h);
    UT_Matrix3T q = expanded(h);

    bool mirrored = q.cofactors().det < 0;
    const int negative = (l(0, 0) < 0) + (l(1, 1) < 0);
    // The same parity rule as in qlScaleShear, over two diagonal elements.
    if ((negative % 2 == 1) == mirrored)
    {
        for (unsigned i = 0; i < 2; ++i)
        {
            if (l(i, i) >= 0)
                continue;
            for (unsigned j = 0; j <= i; ++j)
                l(i, j) = -l(i, j);
            // Columns 0 and 1 of Q have a zero in row 2, so two elements per column are enough.
            q(0, i) = -q(0, i);
            q(1, i) = -q(1, i);
        }
        mirrored = false;
    }

    scales.assign(V(l(0, 0)), V(l(1, 1)));
    if (shear)
        *shear = V(l(1, 0) / scales.y());
    // Here just one axis is turned over: negating all of a 2x2 block would not change its
    // determinant. Column 0 of Q and row 0 of L change sign together, and the shear, which comes
    // from row 1, stays valid.
    if (mirrored)
    {
        scales.x() = -scales.x();
        q(0, 0) = -q(0, 0);
        q(1, 0) = -q(1, 0);
    }
    *this = q;
}

//-------------------------------------------------------------------------------------------
// Frames, orthonormalisation and the LQ extraction

template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::alignFrames(UT_Vector3T<V>& a, UT_Vector3T<V>& b, UT_Vector3T<V>& c,
                                 UT_Vector3T<V>& d, int normalizeFirst)
{
    // Changes the caller's vectors. When the flag is 0 they must have unit length already, and in
    // either case a must be perpendicular to b and c to d: from and to are orthonormal just then.
    if (normalizeFirst)
    {
        a.normalize();
        b.normalize();
        c.normalize();
        d.normalize();
    }
    UT_Vector3T<V> p = UTcross(a, b), q = UTcross(c, d);
    p.normalize();
    q.normalize();
    // a, b and p are the columns, so a row vector times this matrix gives its coordinates in the
    // first frame: a becomes (1, 0, 0).
    const UT_Matrix3T from(T(a.x()), T(b.x()), T(p.x()), //
                           T(a.y()), T(b.y()), T(p.y()), //
                           T(a.z()), T(b.z()), T(p.z()));
    // c, d and q are the rows, so those coordinates are rebuilt in the second frame: (1, 0, 0)
    // becomes c.
    const UT_Matrix3T to(T(c.x()), T(c.y()), T(c.z()), //
                         T(d.x()), T(d.y()), T(d.z()), //
                         T(q.x()), T(q.y()), T(q.z()));
    *this *= from;
    *this *= to;
}

// Moves M to the nearby orthonormal matrix in at most ten rounds of a truncated series. A mirrored
// M stays mirrored. The scale output is written just when the first length test passes, and then
// receives squared lengths.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::orthonormalize(UT_Vector3T<V>* scale)
{
    UT_Matrix3T& m = *this;
    const auto rowDot = [&m](unsigned i, unsigned j) {
        return m(i, 0) * m(j, 0) + m(i, 1) * m(j, 1) + m(i, 2) * m(j, 2);
    };
    const auto columnDot = [&m](unsigned j) {
        return m(0, j) * m(0, j) + m(1, j) * m(1, j) + m(2, j) * m(2, j);
    };

    // Close to orthonormal already: divide out the squared lengths of the rows or the
    // columns, whichever are further from unit length.
    const T r[3] = {rowDot(0, 0), rowDot(1, 1), rowDot(2, 2)};
    // Squared column lengths; dr and dc sum how far the three row and the three column values are
    // from 1.
    const T c[3] = {columnDot(0), columnDot(1), columnDot(2)};
    const T dr = std::abs(r[0] - 1) + std::abs(r[1] - 1) + std::abs(r[2] - 1);
    const T dc = std::abs(c[0] - 1) + std::abs(c[1] - 1) + std::abs(c[2] - 1);
    if (dr < T(3e-4f))
    {
        const T* lengths = dr < dc ? r : c;
        if (scale)
            scale->assign(V(lengths[0]), V(lengths[1]), V(lengths[2]));
        for (unsigned i = 0; i < 3; ++i)
        {
            const T k = 1 / lengths[i];
            for (unsigned j = 0; j < 3; ++j)
                (dr < dc ? m(i, j) : m(j, i)) *= k;
        }
    }

    // M = (M·Mᵀ)^(-1/2)·M through the binomial series of (I + X)^(-1/2), X = M·Mᵀ - I.
    for (int round = 0; round < 10; ++round)
    {
        UT_Matrix3T x;
        // M·Mᵀ is symmetric, so each off-diagonal dot product is computed once and stored twice.
        // The series needs X to be small: it converges while the squared singular values of M stay
        // below 2.
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = i; j < 3; ++j)
                x(i, j) = x(j, i) = i == j ? rowDot(i, i) - 1 : rowDot(i, j);
        const UT_Matrix3T x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
        UT_Matrix3T p;
        // The coefficients are 1, -1/2, 3/8, -5/16, 35/128 and -63/256. Elements 0, 4 and 8 are
        // the diagonal, where the identity term adds 1.
        for (unsigned k = 0; k < 9; ++k)
            p.myM[k] = (k % 4 == 0 ? T(1) : T(0)) - T(0.5) * x.myM[k] + T(0.375) * x2.myM[k] -
                       T(0.3125) * x3.myM[k] + T(0.2734375) * x4.myM[k] -
                       T(0.24609375) * x5.myM[k];
        m = p * m;
        // The test covers the angles between rows but not their lengths, which the round just made
        // has already corrected. Written with a negation, it also leaves the loop when e is NaN.
        const T e = std::abs(rowDot(0, 1)) + std::abs(rowDot(1, 2)) + std::abs(rowDot(0, 2));
        if (!(e > T(1e-4f)))
            break;
    }
}

// A bare nullptr gives the compiler nothing to deduce V from; this overload picks V = T for that
// call.
template <typename T>
void UT_Matrix3T<T>::orthonormalize(std::nullptr_t)
{
    orthonormalize(static_cast<UT_Vector3T<T>*>(nullptr));
}

namespace
{
/// Modified Gram-Schmidt over rows 0, 1, 2 of m in place: scale[i] is the length row i had
/// when it was normalised (a zero row stays zero), shear (h·k1, a·k2, b·k2) the projections
/// taken out of rows 1 and 2, each over the length of its row.
template <typename T>
void orthogonalizeRows(UT_Matrix3T<T>& m, T scale[3], T shear[3])
{
    // Returns the reciprocal of the length, or 0 for a zero vector. The shears are multiplied by
    // this value, so a vanished row gives zero shears instead of a division by zero.
    const auto unit = [](UT_Vector3T<T>& v, T& length) {
        length = v.length();
        const T k = length == 0 ? T(0) : 1 / length;
        v = k * v;
        return k;
    };
    UT_Vector3T<T> r0 = row(m, 0), r1 = row(m, 1), r2 = row(m, 2);
    unit(r0, scale[0]);
    // For rows (2, 0, 0) and (2, 1, 0): scale 0 is 2, h is 2, the rest of row 1 is (0, 1, 0) with
    // length 1, and the first shear is 2·1 = 2. Rebuilding gives 1·(2·row 0 + row 1) = (2, 1, 0).
    const T h = UTdot(r0, r1);
    r1 = r1 - h * r0;
    const T k1 = unit(r1, scale[1]);
    const T a = UTdot(r0, r2);
    r2 = r2 - a * r0;
    // Taken from r2 after its part along r0 is gone, which loses less accuracy than projecting the
    // original row.
    const T b = UTdot(r1, r2);
    r2 = r2 - b * r1;
    const T k2 = unit(r2, scale[2]);
    setRow(m, 0, r0);
    setRow(m, 1, r1);
    setRow(m, 2, r2);
    shear[0] = h * k1;
    shear[1] = a * k2;
    shear[2] = b * k2;
}
} // namespace

// Splits M into diag(scale)·H·R with the shears in the unit lower triangular H, the mirror image
// of qlScaleShear, and leaves R in *this. V may be half here.
template <typename T>
template <typename V>
    requires(UT_RealElement<V> || std::is_same_v<V, half>)
void UT_Matrix3T<T>::lqScaleShear(UT_Vector3T<V>& scale,
                                  std::type_identity_t<UT_Vector3T<V>>* shear)
{
    // The factors are found in T and converted at the end, so a narrow V does not affect R.
    T s[3], h[3];
    orthogonalizeRows(*this, s, h);
    // Mirrored rows: negating R and every scale keeps diag(s)·H·R, with the same shears.
    if (cofactors().det < 0)
    {
        for (T& e : s)
            e = -e;
        *this = -*this;
    }
    const auto out = [](T v) { return UTconvertElement<V>(v); };
    scale.assign(out(s[0]), out(s[1]), out(s[2]));
    if (shear)
        shear->assign(out(h[0]), out(h[1]), out(h[2]));
}

// Orthogonalises all three rows but reports just the two scales and the shear of rows 0 and 1.
// *this keeps the resulting R.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::lqScaleShear2D(UT_Vector2T<V>& scale, std::type_identity_t<V>* shear)
{
    T s[3], h[3];
    orthogonalizeRows(*this, s, h);
    // Mirrored: negate the x scale with row 0, and the shear with them, since row 1 is
    // s1·(shear·row 0 + row 1) and must stay so.
    if (cofactors().det < 0)
    {
        // Negating row 0 alone is enough to change the sign of the determinant, and leaves rows 1
        // and 2 of R as they are.
        s[0] = -s[0];
        h[0] = -h[0];
        for (unsigned j = 0; j < 3; ++j)
            myM[j] = -myM[j];
    }
    scale.assign(V(s[0]), V(s[1]));
    if (shear)
        *shear = V(h[0]);
}

//-------------------------------------------------------------------------------------------
// Angle extraction

template <typename T>
template <UT_RealElement V>
int UT_Matrix3T<T>::extractEulerRotation(UT_Vector3T<V>& angles,
                                         const UT_TransformOrder& order) const
{
    // Each order is reduced to "zyx" on a permuted copy: N(p_i, p_j) = M(i, j).
    static constexpr int thePermutations[6][3] = {{2, 1, 0}, {2, 0, 1}, {1, 2, 0},
                                                  {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    const int code = order.rotationOrder();
    if (code < 0 || code > 5)
    {
        angles.assign(0, 0, 0);
        return 2;
    }
    const int* p = thePermutations[code];
    // All the work is done on this renamed copy, so one set of formulas serves six orders. Scales
    // and shears are stripped from the copy and dropped.
    UT_Matrix3T n;
    UTpermuteMatrix3(n, *this, p[0], p[1], p[2]);
    if (n.isNotOrthonormal())
    {
        UT_Vector3T<T> scale;
        n.lqScaleShear(scale, nullptr);
        if (n.isNotOrthonormal())
            return 1;
    }

    // N = Rx(alpha)·Ry(beta)·Rz(gamma) read as "zyx": row 2 gives beta and alpha, row 1 gamma.
    const T c = std::sqrt(n(2, 1) * n(2, 1) + n(2, 2) * n(2, 2));
    const T s = clampUnit(n(2, 0));
    T beta = std::asin(s);
    // cos beta gets the sign of n(2, 2). That keeps cos alpha from being negative and lets beta
    // pass a quarter turn instead, by the reflection pi - beta.
    const T sigma = n(2, 2) > 0 ? c : -c;
    if (sigma < 0)
        beta = thePi<T> - beta;
    T alpha, gamma;
    // With cos beta close to zero, the divisions by c below would be meaningless.
    if (c < T(0x1p-23))
    {
        // Gimbal: alpha and gamma turn about the same axis; gamma takes none of it.
        if (std::abs(n(1, 0)) > T(0.01f))
        {
            angles.assign(0, 0, 0);
            return 3;
        }
        // With gamma set to 0, row 1 reduces to (0, cos alpha, sin alpha). The arc sine covers
        // half a turn, and a negative cosine selects the other half.
        alpha = std::asin(clampUnit(n(1, 2)));
        if (n(1, 1) < 0)
            alpha = thePi<T> - alpha;
        gamma = 0;
    }
    else
    {
        // Undoes the factor cos beta in row 2; the sign of sigma is carried by the choice of
        // expression, so c can stay positive.
        const T sa = sigma >= 0 ? -n(2, 1) / c : n(2, 1) / c;
        const T ca = sigma >= 0 ? n(2, 2) / c : -n(2, 2) / c;
        const T t = clampUnit(sa);
        alpha = std::asin(t);
        if (ca < 0)
            alpha = thePi<T> - alpha;
        // Rotating row 1 back by alpha isolates gamma: cg is cos gamma and e is sin gamma·sin
        // beta.
        const T cg = n(1, 2) * t + n(1, 1) * ca;
        const T e = n(1, 2) * ca - n(1, 1) * t;
        // Row 1 must agree with the angles found from row 2.
        if (std::abs(n(1, 0) * s + e * sigma) > T(0.01f))
        {
            angles.assign(0, 0, 0);
            return 3;
        }
        // e·sin beta plus sin gamma·cos² beta is sin gamma, without dividing by either function of
        // beta.
        gamma = std::asin(clampUnit(e * s - n(1, 0) * sigma));
        if (cg < 0)
            gamma = thePi<T> - gamma;
    }

    // Gives the angles back to the original axes. Renamings that exchange two axes reverse the
    // sense of rotation, so XYZ, YZX and ZXY come back negated; the cyclic ones and the default
    // keep their signs.
    T rx, ry, rz;
    switch (code)
    {
    case UT_TransformOrder::XYZ: rx = -gamma, ry = -beta, rz = -alpha; break;
    case UT_TransformOrder::XZY: rx = gamma, ry = alpha, rz = beta; break;
    case UT_TransformOrder::YXZ: rx = beta, ry = gamma, rz = alpha; break;
    case UT_TransformOrder::YZX: rx = -alpha, ry = -gamma, rz = -beta; break;
    case UT_TransformOrder::ZXY: rx = -beta, ry = -alpha, rz = -gamma; break;
    default: rx = alpha, ry = beta, rz = gamma; break;
    }
    angles.assign(V(rx), V(ry), V(rz));
    return 0;
}

// Reads the turn about z from row 0, which is (cos, sin, 0). Returns 1 and leaves angle alone when
// the matrix is not orthonormal.
template <typename T>
template <UT_RealElement V>
int UT_Matrix3T<T>::extractRotation2D(V& angle) const
{
    if (isNotOrthonormal())
        return 1;
    // The arc sine covers -90° to 90°, and a negative cosine means the other half. For 135°, the
    // sine 0.707 gives 45° and the cosine -0.707 turns it into 180° - 45° = 135°.
    T a = std::asin(clampUnit(myM[1]));
    if (myM[0] < 0)
        a = thePi<T> - a;
    angle = V(a);
    return 0;
}

//-------------------------------------------------------------------------------------------
// Eigen-decomposition of symmetric matrices

namespace
{
/// The largest magnitude in the lower triangle of m, diagonal included, and at least 1e-8.
template <typename T>
T largestLowerMagnitude(const UT_Matrix3T<T>& m)
{
    // The floor keeps the threshold derived from this value above zero for a zero matrix when the
    // tolerance is positive.
    T big = T(1e-8);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j <= i; ++j)
            big = std::max(big, std::abs(m(i, j)));
    return big;
}

/// m = R·m for the rotation R that is the identity except R(i, i) = R(j, j) = c, R(i, j) = s
/// and R(j, i) = -s, for j < i: only rows i and j change. The sums run in the order of the
/// full product, the lower index first.
template <typename T>
inline void rotateRowsPair(UT_Matrix3T<T>& m, unsigned i, unsigned j, T c, T s)
{
    for (unsigned k = 0; k < 3; ++k)
    {
        // Saved before writing, since each new row needs both old ones.
        const T a = m(j, k), b = m(i, k);
        m(j, k) = c * a + -s * b;
        m(i, k) = s * a + c * b;
    }
}

/// m = m·Rᵀ for the R of `rotateRowsPair`: only columns i and j change.
template <typename T>
inline void rotateColumnsPair(UT_Matrix3T<T>& m, unsigned i, unsigned j, T c, T s)
{
    for (unsigned k = 0; k < 3; ++k)
    {
        const T a = m(k, j), b = m(k, i);
        m(k, j) = a * c + b * -s;
        m(k, i) = a * s + b * c;
    }
}
} // namespace

namespace
{
/// One step of the cyclic Jacobi sweep on the pair (i, j), j < i: clears D(i, j) and D(j, i)
/// when within the threshold, else rotates them away and counts the rotation. The pair is a
/// constant, so that the rotation works on registers.
template <unsigned i, unsigned j, typename T>
bool jacobiStep(UT_Matrix3T<T>& d, UT_Matrix3T<T>& v, T threshold)
{
    // Small elements are set to exactly zero without being counted, so a sweep that returns false
    // three times leaves a truly diagonal matrix.
    if (-threshold <= d(i, j) && d(i, j) <= threshold)
    {
        d(i, j) = 0;
        d(j, i) = 0;
        return false;
    }
    // Equal diagonal elements make the quotient a signed zero and its reciprocal an infinity,
    // whose arc tangent gives the quarter turn of the right sign.
    const T theta = T(0.5) * std::atan(1 / ((d(i, i) - d(j, j)) / (d(i, j) + d(j, i))));
    const T c = std::cos(theta), s = std::sin(theta);
    // D = (R·D)·Rᵀ and V = R·V, touching only rows and columns i and j.
    rotateRowsPair(d, i, j, c, s);
    rotateColumnsPair(d, i, j, c, s);
    // V collects the rotations on the left, so its rows, not its columns, become the eigenvectors.
    rotateRowsPair(v, i, j, c, s);
    return true;
}
} // namespace

// Diagonalises a symmetric M so that V·M·Vᵀ = D, with the eigenvectors in the rows of V in no
// sorted order. Both outputs are written even when the rotation budget runs out and the result is
// false. With a budget of 0 they are the identity and M.
template <typename T>
bool UT_Matrix3T<T>::jacobiDiagonalize(UT_Matrix3T& eigenvectors, UT_Matrix3T& diagonal,
                                       T tolerance, int maxRotations) const
{
    // Working copies, so an output may be *this.
    UT_Matrix3T d = *this, v(1.0);
    // Wider than the budget, which a last sweep may overrun by two.
    int64_t rotations = 0;
    bool converged = false;
    while (!converged && rotations < maxRotations)
    {
        // Each test sees the rotations made before it in the same sweep.
        const T threshold = largestLowerMagnitude(d) * tolerance;
        const int64_t before = rotations;
        rotations += jacobiStep<1, 0>(d, v, threshold);
        rotations += jacobiStep<2, 0>(d, v, threshold);
        rotations += jacobiStep<2, 1>(d, v, threshold);
        // Converged means that a whole sweep made no rotation, not just that the last pair was
        // small.
        converged = rotations == before;
    }
    eigenvectors = v;
    diagonal = d;
    return converged;
}

// Replaces a symmetric M by a matrix whose columns are its eigenvectors, unlike jacobiDiagonalize,
// which returns them as rows. The diagonal and upper triangle are read; the lower one is ignored.
// The eigenvalues are not returned.
template <typename T>
void UT_Matrix3T<T>::toEigenvectors()
{
    // The float instance evaluates the expressions with constants in double, rounding each
    // result once; W is that wider type.
    using W = double;
    static constexpr unsigned thePairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // Upper off-diagonal elements by pair: a[0] = a01, a[1] = a02, a[2] = a12, and for each
    // pair the other two (x, y) that its rotation mixes.
    T a[3] = {myM[1], myM[2], myM[5]};
    static constexpr unsigned theOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    // b holds the diagonal at the start of a sweep, d its current value and z the changes made
    // during the sweep.
    T b[3] = {myM[0], myM[4], myM[8]};
    T d[3] = {b[0], b[1], b[2]};
    T z[3] = {0, 0, 0};
    UT_Matrix3T v(1.0);

    for (int sweep = 0; sweep < 30; ++sweep)
    {
        const T sm = std::abs(a[0]) + std::abs(a[1]) + std::abs(a[2]);
        // Exact zero is the goal. It is reached because the test further down sets negligible
        // elements to 0 in later sweeps.
        if (sm == 0)
        {
            *this = v;
            return;
        }
        // The first three sweeps skip small elements and spend their work on large ones; after
        // that the threshold is 0.
        const T threshold = sweep < 3 ? T(0.2 * W(sm) / 9) : T(0);
        for (unsigned n = 0; n < 3; ++n)
        {
            const unsigned p = thePairs[n][0], q = thePairs[n][1];
            T& apq = a[n];
            const T g = T(100 * W(std::abs(apq)));
            // From the fifth sweep on, an element so small that even a hundred times its size does
            // not change either diagonal value is dropped without a rotation.
            if (sweep >= 4 && std::abs(d[p]) + g == std::abs(d[p]) &&
                std::abs(d[q]) + g == std::abs(d[q]))
            {
                apq = 0;
                continue;
            }
            // Also keeps a zero element, or NaN, from reaching the division by apq below.
            if (!(std::abs(apq) > threshold))
                continue;

            T h = d[q] - d[p];
            T t;
            // When apq is negligible beside the difference h, the tangent is simply apq / h; this
            // avoids squaring a huge theta.
            if (std::abs(h) + g == std::abs(h))
                t = apq / h;
            else
            {
                // Solves for the smaller of the two possible tangents, so the turn is at most 45°.
                // With equal diagonal values theta is 0 and t is 1: for (2, 2) and apq = 1 the
                // diagonal becomes 1 and 3.
                const T theta = T(0.5 * W(h) / W(apq));
                t = T(1 / (W(std::abs(theta)) + std::sqrt(1 + W(theta * theta))));
                if (theta < 0)
                    t = -t;
            }
            const T c = T(1 / W(std::sqrt(1 + t * t)));
            const T s = t * c;
            // Since 1 - s·tau equals c, the updates below are c·x - s·y and c·y + s·x written as
            // small corrections to the old values.
            const T tau = T(W(s) / (1 + W(c)));
            h = t * apq;
            z[p] -= h;
            z[q] += h;
            d[p] -= h;
            d[q] += h;
            apq = 0;

            // The other two elements are mixed by the rotation and may become non-zero again,
            // which is why several sweeps are needed.
            T& x = a[theOthers[n][0]];
            T& y = a[theOthers[n][1]];
            const T x0 = x, y0 = y;
            x = x0 - s * (y0 + x0 * tau);
            y = y0 + s * (x0 - y0 * tau);
            for (unsigned k = 0; k < 3; ++k)
            {
                const T v0 = v(k, p), w0 = v(k, q);
                v(k, p) = v0 - s * (w0 + v0 * tau);
                v(k, q) = w0 + s * (v0 - w0 * tau);
            }
        }
        for (unsigned k = 0; k < 3; ++k)
        {
            // The diagonal is rebuilt from the summed changes of the sweep, which limits the
            // rounding built up in d.
            b[k] += z[k];
            d[k] = b[k];
            z[k] = 0;
        }
    }
    // Still not diagonal at the start of the last sweep.
    identity();
}

//-------------------------------------------------------------------------------------------
// Polar decomposition and singular values

namespace
{
template <typename T>
UT_Matrix3T<T> transposeOf(const UT_Matrix3T<T>& m)
{
    return UT_Matrix3T<T>(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2),
                          m(2, 2));
}

// Element by element conversion between precisions; polarDecompose uses it to iterate in double
// whatever T is.
template <typename To, typename From>
UT_Matrix3T<To> converted(const UT_Matrix3T<From>& m)
{
    UT_Matrix3T<To> r;
    for (int k = 0; k < 9; ++k)
        r.data()[k] = To(m.data()[k]);
    return r;
}

/// Columns j and k of m exchanged.
template <typename T>
void swapColumns(UT_Matrix3T<T>& m, unsigned j, unsigned k)
{
    for (unsigned i = 0; i < 3; ++i)
        std::swap(m(i, j), m(i, k));
}
} // namespace

// Finds the orthogonal factor of M by averaging a matrix with its inverse transpose until it stops
// moving. On a diagonal element 2 the steps are 1.25, 1.025 and on toward 1. On failure, whether
// singular, out of iterations or given no iterations, *this and stretch are untouched.
template <typename T>
bool UT_Matrix3T<T>::polarDecompose(UT_Matrix3T* stretch, bool stretchFirst, int maxIterations,
                                    T tolerance)
{
    if (maxIterations <= 0)
        return false;
    UT_Matrix3T<double> r = converted<double>(*this);
    bool converged = false;
    for (int k = 0; k < maxIterations && !converged; ++k)
    {
        UT_Matrix3T<double> inverseTranspose;
        // With tolerance 0 this fails for an exactly zero determinant, where no inverse exists.
        if (UT_Matrix3T<double>::invertTransposeCofactors(inverseTranspose, r, 0))
            return false;
        UT_Matrix3T<double> next;
        double delta = 0;
        for (int e = 0; e < 9; ++e)
        {
            next.data()[e] = (r.data()[e] + inverseTranspose.data()[e]) * 0.5;
            // delta is the squared size of the step, so it is compared with the squared tolerance.
            const double step = next.data()[e] - r.data()[e];
            delta += step * step;
        }
        // The float instance compares in float.
        converged = tolerance * tolerance >= T(delta);
        if (!converged)
            r = next;
    }
    if (!converged)
        return false;

    // The iterate before the converging step.
    const UT_Matrix3T rotation = converted<T>(r);
    if (stretch)
    {
        // Uses the original M, so it must come before *this is overwritten. With stretchFirst M =
        // S·R, otherwise M = R·S.
        UT_Matrix3T s = stretchFirst ? *this * transposeOf(rotation)
                                     : transposeOf(rotation) * *this;
        // Rounding leaves the product slightly asymmetric; averaging makes it exactly symmetric.
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < i; ++j)
                s(i, j) = s(j, i) = (s(j, i) + s(i, j)) * T(0.5);
        *stretch = s;
    }
    *this = rotation;
    return true;
}

// polarDecompose keeps the sign of the determinant, so its factor may be a mirror. Negating both
// factors gives a rotation with the same product; the stretch then carries the negative sign.
template <typename T>
bool UT_Matrix3T<T>::toClosestRotation(UT_Matrix3T* stretch, bool stretchFirst,
                                       int maxIterations, T tolerance)
{
    if (!polarDecompose(stretch, stretchFirst, maxIterations, tolerance))
        return false;
    if (determinant() < 0)
    {
        negate();
        if (stretch)
            stretch->negate();
    }
    return true;
}

// Finds the factors of M⁻¹ = inverseStretch·rotationTransposed, where inverseStretch is
// (Mᵀ·M)^(-1/2). A mirrored M gives a mirrored rotationTransposed. There is no status result.
template <typename T>
void UT_Matrix3T<T>::inversePolarFactors(UT_Matrix3T& rotationTransposed,
                                         UT_Matrix3T& inverseStretch, T tolerance) const
{
    const UT_Matrix3T& m = *this;
    UT_Matrix3T v, d;
    (transposeOf(m) * m).jacobiDiagonalize(v, d, T(1e-6f), 100);
    for (unsigned k = 0; k < 3; ++k)
    {
        // The eigenvalues of Mᵀ·M are squared singular values. Rounding can make one slightly
        // negative, hence the absolute value.
        T sigma = std::sqrt(std::abs(d(k, k)));
        // A singular value within the tolerance counts as 1e-5, which limits its reciprocal to 1e5
        // instead of letting it become infinite.
        if (-tolerance <= sigma && sigma <= tolerance)
            sigma = T(1e-5f);
        d(k, k) = T(1.0 / double(sigma));
    }
    // The eigenvectors are the rows of v, so the transpose stands on the left.
    const UT_Matrix3T s = transposeOf(v) * d * v;
    rotationTransposed = transposeOf(m * s);
    inverseStretch = s;
}

// Factors M = U·S·Vᵀ: V comes from the eigenvectors of Mᵀ·M, and U from triangularising M·V. The
// diagonal of S is made non-negative and follows the decreasing column lengths of M·V. Exchanges
// and sign flips mean that U and V may be mirrors.
template <typename T>
void UT_Matrix3T<T>::svd(UT_Matrix3T& u, UT_Matrix3T& s, UT_Matrix3T& v, T tolerance) const
{
    const UT_Matrix3T& m = *this;
    UT_Matrix3T rows, unused;
    (transposeOf(m) * m).jacobiDiagonalize(rows, unused, T(1e-6f), 100);
    // Transposed because jacobiDiagonalize delivers eigenvectors as rows. The columns of M·V are
    // then nearly perpendicular, with the singular values as lengths.
    UT_Matrix3T right = transposeOf(rows);
    UT_Matrix3T tri = m * right;

    // Columns by decreasing length, equal lengths keeping their order.
    T n[3];
    for (unsigned j = 0; j < 3; ++j)
        n[j] = tri(0, j) * tri(0, j) + tri(1, j) * tri(1, j) + tri(2, j) * tri(2, j);
    static constexpr unsigned theSwaps[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& swap : theSwaps)
    {
        const unsigned j = swap[0], k = swap[1];
        // Both matrices swap the same columns, so tri stays M·right, and the squared lengths
        // follow them for the next comparison.
        if (!(n[k] > n[j]))
            continue;
        swapColumns(tri, j, k);
        swapColumns(right, j, k);
        std::swap(n[j], n[k]);
    }

    // Givens QR: G·S clears S(k, p) below the diagonal, U collects the rotations.
    UT_Matrix3T left(1.0);
    T big = T(1e-8);
    for (int e = 0; e < 9; ++e)
        big = std::max(big, std::abs(tri.myM[e]));
    const T threshold = big * tolerance;
    // Clears (1, 0), (2, 0), then (2, 1). The last turn mixes rows 1 and 2, whose elements in
    // column 0 are already zero, so the earlier work survives.
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned k = p + 1; k < 3; ++k)
        {
            if (-threshold <= tri(k, p) && tri(k, p) <= threshold)
            {
                tri(k, p) = 0;
                continue;
            }
            T c, sn;
            UT_DenseSolverT<T>::computeGivens(tri(p, p), tri(k, p), c, sn, threshold);
            // G(p, p) = G(k, k) = c, G(k, p) = s, G(p, k) = -s, as R(i = k, j = p).
            rotateRowsPair(tri, k, p, c, sn);
            // left gathers the same rotations, so left·(M·V) = S. U is therefore its transpose,
            // taken after the loop.
            rotateRowsPair(left, k, p, c, sn);
        }
    left.transpose();
    // A negative diagonal element moves its sign into U. The whole row of S goes with it, so
    // that U·S stays M·V: the elements beside the diagonal are small but not zero when the
    // eigenvectors are only as good as the Jacobi threshold.
    for (unsigned i = 0; i < 3; ++i)
    {
        if (!(tri(i, i) < 0))
            continue;
        for (unsigned k = 0; k < 3; ++k)
        {
            tri(i, k) = -tri(i, k);
            left(k, i) = -left(k, i);
        }
    }
    u = left;
    s = tri;
    v = right;
}

//-------------------------------------------------------------------------------------------
// Rotations between directions

namespace
{
/// Whether every component of a + b lies within 1e-5 (the float constant in every type).
template <typename V>
bool nearlyOpposite(const UT_Vector3T<V>& sum)
{
    // A sum this small has no usable direction, so the bisector of the two vectors cannot be
    // formed.
    const V t = V(1e-5f);
    return -t <= sum.x() && sum.x() <= t && -t <= sum.y() && sum.y() <= t && -t <= sum.z() &&
           sum.z() <= t;
}

/// The half turn about a, then the one about the unit bisector h, formed in float.
template <typename T, typename V>
UT_Matrix3T<T> halfTurnPair(UT_Vector3T<V>& a, UT_Vector3T<V>& h)
{
    // The first half turn leaves a in place and the second, about the bisector, carries it to b.
    // Two half turns about axes at an angle make a turn of twice that angle, so this one is about
    // the normal of a and b. Both vectors must have unit length.
    return converted<T>(a.halfTurnMatrix(false) * h.halfTurnMatrix(false));
}

/// The half turn about the perpendicular of v, the axis taken as it is.
template <typename T, typename V>
UT_Matrix3T<T> perpendicularHalfTurn(const UT_Vector3T<V>& v)
{
    UT_Vector3T<V> axis;
    UTperpendicularUnitVector(axis, v);
    UT_Matrix3T<T> m;
    m.setFromAngleAxis(axis, thePi<T>, false);
    return m;
}
} // namespace

// Sets the rotation that takes direction a to b. Returns 1 for opposite directions and then leaves
// the matrix as it was; instanceOrientation depends on that result to choose an axis itself.
template <typename T>
template <UT_RealElement V>
int UT_Matrix3T<T>::setRotationBetween(UT_Vector3T<V>& a, UT_Vector3T<V>& b, int normalizeFirst)
{
    // Normalises the caller's vectors, even when the call goes on to return 1. If the flag is 0
    // they must be unit vectors already.
    if (normalizeFirst)
    {
        a.normalize();
        b.normalize();
    }
    UT_Vector3T<V> h = a + b;
    if (nearlyOpposite(h))
        return 1;
    h.normalize();
    *this = halfTurnPair<T>(a, h);
    return 0;
}

template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::setHalfTurnPerpendicular(const UT_Vector3T<V>& v)
{
    *this = perpendicularHalfTurn<T>(v);
}

// Like setRotationBetween, but opposite directions give a half turn about an axis perpendicular to
// a. The bisector is returned through halfway: normalised in the ordinary case, the nearly zero
// sum in the opposite one.
template <UT_RealElement T, UT_RealElement V>
UT_Matrix3T<T> UTrotationBetween(UT_Vector3T<V>& a, UT_Vector3T<V>& b, UT_Vector3T<V>& halfway,
                                 int normalizeFirst)
{
    if (normalizeFirst)
    {
        a.normalize();
        b.normalize();
    }
    halfway = a + b;
    if (nearlyOpposite(halfway))
        return perpendicularHalfTurn<T>(a);
    halfway.normalize();
    return halfTurnPair<T>(a, halfway);
}

//-------------------------------------------------------------------------------------------
// Eigenvalues of a general matrix

template <typename T>
template <UT_RealElement V>
int UT_Matrix3T<T>::eigenvalues(UT_Vector3T<V>& re, UT_Vector3T<V>& im) const
{
    // Sets up det(M - x·I) = -x³ + t·x² - minors·x + d and hands its coefficients to the cubic
    // solver, whose result is returned. For diag(1, 2, 3): t = 6, minors = 11 and d = 6, and x = 1
    // gives -1 + 6 - 11 + 6 = 0.
    const UT_Matrix3T& m = *this;
    const T t = m(0, 0) + m(1, 1) + m(2, 2);
    // The sum of the principal 2x2 minors.
    const T minors = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) +
                     (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) +
                     (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0));
    const T d = determinant();
    return UTsolveCubicComplex(V(-1), V(t), V(-minors), V(d), re.data(), im.data());
}

//-------------------------------------------------------------------------------------------
// Measures and predicates

template <typename T>
T UT_Matrix3T<T>::determinant() const
{
    const T m00 = myM[0], m01 = myM[1], m02 = myM[2];
    const T m10 = myM[3], m11 = myM[4], m12 = myM[5];
    const T m20 = myM[6], m21 = myM[7], m22 = myM[8];
    // Expansion along row 0. The minus of the middle term is absorbed by exchanging the products
    // inside its bracket.
    return m00 * (m11 * m22 - m12 * m21) + m01 * (m12 * m20 - m10 * m22) +
           m02 * (m10 * m21 - m11 * m20);
}

// The two indices other than k, in ascending order, so that the 2x2 minor keeps its sign. For a k
// outside 0 to 2 the outputs are not written; cofactor checks the range beforehand.
template <typename T>
void UT_Matrix3T<T>::complementIndices(int k, int& first, int& second)
{
    switch (k)
    {
    case 0: first = 1, second = 2; break;
    case 1: first = 0, second = 2; break;
    case 2: first = 0, second = 1; break;
    default: break;
    }
}

// Signed minor; indices out of range give 0. cofactor(0, 1) takes rows 1, 2 and columns 0, 2 and
// negates: -(m10·m22 - m12·m20).
template <typename T>
T UT_Matrix3T<T>::cofactor(int row, int col) const
{
    if (row < 0 || row > 2 || col < 0 || col > 2)
        return 0;
    int r0, r1, c0, c1;
    complementIndices(row, r0, r1);
    complementIndices(col, c0, c1);
    const T minor = (*this)(r0, c0) * (*this)(r1, c1) - (*this)(r0, c1) * (*this)(r1, c0);
    return (row + col) % 2 ? -minor : minor;
}

// The sum of squares, without the root.
template <typename T>
T UT_Matrix3T<T>::frobeniusNorm2() const
{
    T sum = 0;
    for (T e : myM)
        sum += e * e;
    return sum;
}

// The largest sum of magnitudes over the rows.
template <typename T>
T UT_Matrix3T<T>::normInfinity() const
{
    T big = 0;
    for (unsigned i = 0; i < 3; ++i)
        big = std::max(big, std::abs(myM[3 * i]) + std::abs(myM[3 * i + 1]) +
                                std::abs(myM[3 * i + 2]));
    return big;
}

// The largest sum of magnitudes over the columns.
template <typename T>
T UT_Matrix3T<T>::normOne() const
{
    T big = 0;
    for (unsigned j = 0; j < 3; ++j)
        big = std::max(big, std::abs(myM[j]) + std::abs(myM[3 + j]) + std::abs(myM[6 + j]));
    return big;
}

// The largest magnitude. std::max keeps its first argument when the comparison fails, so a NaN
// element is passed over.
template <typename T>
T UT_Matrix3T<T>::normMax() const
{
    T big = 0;
    for (T e : myM)
        big = std::max(big, std::abs(e));
    return big;
}

// The squared distance, taking both matrices as vectors of nine elements.
template <typename T>
T UT_Matrix3T<T>::distance2(const UT_Matrix3T& b) const
{
    T sum = 0;
    for (int k = 0; k < 9; ++k)
    {
        const T d = b.myM[k] - myM[k];
        sum += d * d;
    }
    return sum;
}

template <typename T>
T UT_Matrix3T<T>::innerProduct(const UT_Matrix3T& b) const
{
    T sum = 0;
    for (int k = 0; k < 9; ++k)
        sum += myM[k] * b.myM[k];
    return sum;
}

// Dot product of two rows, 0 for an index above 2. isNotOrthonormal and orthonormalize define
// unchecked lambdas of the same name that hide this method.
template <typename T>
T UT_Matrix3T<T>::rowDot(unsigned i, unsigned j) const
{
    if (i > 2 || j > 2)
        return 0;
    return myM[3 * i] * myM[3 * j] + myM[3 * i + 1] * myM[3 * j + 1] +
           myM[3 * i + 2] * myM[3 * j + 2];
}

template <typename T>
uint32_t UT_Matrix3T<T>::hash() const
{
    if constexpr (std::is_same_v<T, float>)
        return UThashFloatArray(myM, 9);
    else
        return UThashDoubleArray(myM, 9);
}

template <typename T>
bool UT_Matrix3T<T>::isIdentity() const
{
    return *this == identityMatrix();
}

template <typename T>
bool UT_Matrix3T<T>::isZero() const
{
    // Negative zero counts as zero; NaN does not.
    for (T e : myM)
        if (!(e == 0))
            return false;
    return true;
}

template <typename T>
bool UT_Matrix3T<T>::isEqual(const UT_Matrix3T& b, T tolerance) const
{
    if (this == &b)
        return true;
    // The negated test makes a NaN element unequal, except when a matrix is compared with itself,
    // which returns before this loop.
    for (int k = 0; k < 9; ++k)
        if (!(std::abs(myM[k] - b.myM[k]) <= tolerance))
            return false;
    return true;
}

// Compares by representable steps, with a small absolute tolerance by type so that values around
// zero do not fail on their sign.
template <typename T>
bool UT_Matrix3T<T>::isEqualUlps(const UT_Matrix3T& b, int ulps) const
{
    if (this == &b)
        return true;
    const T tolerance = std::is_same_v<T, float> ? T(1e-6f) : T(1e-15);
    for (int k = 0; k < 9; ++k)
        if (!UTalmostEqualUlps(myM[k], b.myM[k], ulps, tolerance))
            return false;
    return true;
}

template <typename T>
bool UT_Matrix3T<T>::isSymmetric(T tolerance) const
{
    const UT_Matrix3T& m = *this;
    return std::abs(m(0, 1) - m(1, 0)) <= tolerance && std::abs(m(0, 2) - m(2, 0)) <= tolerance &&
           std::abs(m(1, 2) - m(2, 1)) <= tolerance;
}

template <typename T>
bool UT_Matrix3T<T>::isLowerTriangular(T tolerance) const
{
    // Elements 1, 2 and 5 are those above the diagonal; NaN is not small.
    const auto small = [tolerance](T e) { return -tolerance <= e && e <= tolerance; };
    return small(myM[1]) && small(myM[2]) && small(myM[5]);
}

// Checks that squared row and column lengths are within 1e-5 of 1, but not that the rows are
// perpendicular: a block with rows (0.6, 0.8) and (0.8, 0.6) passes although its rows have dot
// product 0.96.
template <typename T>
bool UT_Matrix3T<T>::hasUnitRowsAndColumns() const
{
    const T band = T(1e-5f);
    const auto unit = [band](T a, T b, T c) {
        const T d = a * a + b * b + c * c - 1;
        return -band <= d && d <= band;
    };
    for (unsigned i = 0; i < 3; ++i)
        if (!unit(myM[3 * i], myM[3 * i + 1], myM[3 * i + 2]))
            return false;
    for (unsigned j = 0; j < 3; ++j)
        if (!unit(myM[j], myM[3 + j], myM[6 + j]))
            return false;
    return true;
}

//-------------------------------------------------------------------------------------------
// Constructions and in-place transforms

template <typename T>
UT_Matrix3T<T> UT_Matrix3T<T>::rotationMatrix(int axis, T angle)
{
    const T c = std::cos(angle), s = std::sin(angle);
    if (axis == 2)
        return UT_Matrix3T(c, 0, -s, 0, 1, 0, s, 0, c);
    if (axis == 4)
        return UT_Matrix3T(c, s, 0, -s, c, 0, 0, 0, 1);
    return UT_Matrix3T(1, 0, 0, 0, c, s, 0, -s, c);
}

template <typename T>
UT_SymmetricMatrix3T<T>& UT_Matrix3T<T>::lowerTriangle(UT_SymmetricMatrix3T<T>& out) const
{
    out = UT_SymmetricMatrix3T<T>(myM[0], myM[3], myM[4], myM[6], myM[7], myM[8]);
    return out;
}

template <typename T>
UT_SymmetricMatrix3T<T>& UT_Matrix3T<T>::upperTriangle(UT_SymmetricMatrix3T<T>& out) const
{
    // The symmetric type wants 00, 10, 11, 20, 21, 22, and each upper element takes the place of
    // its mirror image.
    out = UT_SymmetricMatrix3T<T>(myM[0], myM[1], myM[4], myM[2], myM[5], myM[8]);
    return out;
}

template <typename T>
UT_Matrix3T<T>& UT_Matrix3T<T>::transposed(UT_Matrix3T& out) const
{
    // The transpose is complete in a temporary before out is assigned, so out may be *this.
    out = transposeOf(*this);
    return out;
}

template <typename T>
void UT_Matrix3T<T>::transpose()
{
    std::swap(myM[1], myM[3]);
    std::swap(myM[2], myM[6]);
    std::swap(myM[5], myM[7]);
}

// Multiplies by the upper left 3x3 block of k; its fourth row and column are not read.
template <typename T>
template <UT_RealElement S>
UT_Matrix3T<T>& UT_Matrix3T<T>::operator*=(const UT_Matrix4T<S>& k)
{
    using C = UT_MixedElement<T, S>;
    for (unsigned i = 0; i < 3; ++i)
    {
        // The old row is held in the wider type C while its elements are overwritten.
        const C a0 = myM[3 * i], a1 = myM[3 * i + 1], a2 = myM[3 * i + 2];
        for (unsigned j = 0; j < 3; ++j)
            myM[3 * i + j] = T(a0 * C(k(0, j)) + a1 * C(k(1, j)) + a2 * C(k(2, j)));
    }
    return *this;
}

// M·diag(x, y, z): the factors go to the columns, whereas prescale applies them to the rows.
template <typename T>
void UT_Matrix3T<T>::scale(T x, T y, T z)
{
    for (unsigned i = 0; i < 3; ++i)
    {
        myM[3 * i] *= x;
        myM[3 * i + 1] *= y;
        myM[3 * i + 2] *= z;
    }
}

template <typename T>
void UT_Matrix3T<T>::prescale(T x, T y, T z)
{
    const T f[3] = {x, y, z};
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            myM[3 * i + j] *= f[i];
}

// Appends a unit lower triangular matrix with xy at (1, 0), xz at (2, 0) and yz at (2, 1).
template <typename T>
void UT_Matrix3T<T>::shear(T xy, T xz, T yz)
{
    for (unsigned i = 0; i < 3; ++i)
    {
        T* r = myM + 3 * i;
        // Column 0 must be done first, as it needs the old column 1. For the row (0, 0, 1) with xy
        // = 2, xz = 0 and yz = 3 the result is (0, 3, 1); in the other order r[0] would become 6.
        r[0] = r[0] + r[1] * xy + r[2] * xz;
        r[1] = r[1] + r[2] * yz;
    }
}

template <typename T>
void UT_Matrix3T<T>::shearXY(T s)
{
    for (unsigned i = 0; i < 3; ++i)
        myM[3 * i] += myM[3 * i + 1] * s;
}

template <typename T>
void UT_Matrix3T<T>::shearXZ(T s)
{
    for (unsigned i = 0; i < 3; ++i)
        myM[3 * i] += myM[3 * i + 2] * s;
}

template <typename T>
void UT_Matrix3T<T>::shearYZ(T s)
{
    for (unsigned i = 0; i < 3; ++i)
        myM[3 * i + 1] += myM[3 * i + 2] * s;
}

// Appends a 2D translation, with M taken as a homogeneous transform whose offset is in row 2. A
// row whose last element is 0 does not move.
template <typename T>
void UT_Matrix3T<T>::translate(T x, T y)
{
    for (unsigned i = 0; i < 3; ++i)
    {
        myM[3 * i] += myM[3 * i + 2] * x;
        myM[3 * i + 1] += myM[3 * i + 2] * y;
    }
}

// Puts the translation on the left, so x and y are measured along rows 0 and 1 of M. Row 2 is the
// only one written, so no copy is needed.
template <typename T>
void UT_Matrix3T<T>::pretranslate(T x, T y)
{
    for (unsigned j = 0; j < 3; ++j)
        myM[6 + j] = x * myM[j] + y * myM[3 + j] + myM[6 + j];
}

template <typename T>
void UT_Matrix3T<T>::rotate(int axis, T angle)
{
    switch (axis)
    {
    case 1: rotateX(angle); break;
    case 2: rotateY(angle); break;
    case 4: rotateZ(angle); break;
    default: break;
    }
}

template <typename T>
void UT_Matrix3T<T>::prerotate(int axis, T angle)
{
    switch (axis)
    {
    case 1: prerotateX(angle); break;
    case 2: prerotateY(angle); break;
    case 4: prerotateZ(angle); break;
    default: break;
    }
}

// Appends the turns in the order in which the letters of the order's name appear. The code is
// checked first because it indexes the table of names; an unknown one leaves M unchanged. Angles
// are in radians, and a zero angle is skipped.
template <typename T>
void UT_Matrix3T<T>::rotate(T rx, T ry, T rz, const UT_TransformOrder& order)
{
    const int code = order.rotationOrder();
    if (code < 0 || code > 5)
        return;
    for (const char* axis = UT_TransformOrder::theRotationParseNames[code]; *axis; ++axis)
    {
        if (*axis == 'x' && rx != 0)
            rotateX(rx);
        else if (*axis == 'y' && ry != 0)
            rotateY(ry);
        else if (*axis == 'z' && rz != 0)
            rotateZ(rz);
    }
}

template <typename T>
void UT_Matrix3T<T>::prerotate(T rx, T ry, T rz, const UT_TransformOrder& order)
{
    // Runs from the last slot to the first, as each turn goes on the left of the earlier ones. For
    // the order x, y, z the result is Rx·Ry·Rz·M, the same product that rotate appends on the
    // right.
    for (int slot = 4; slot >= 0; --slot)
    {
        switch (order(slot))
        {
        case UT_TransformOrder::ROTATE_X:
            if (rx != 0)
                prerotateX(rx);
            break;
        case UT_TransformOrder::ROTATE_Y:
            if (ry != 0)
                prerotateY(ry);
            break;
        case UT_TransformOrder::ROTATE_Z:
            if (rz != 0)
                prerotateZ(rz);
            break;
        default: break;
        }
    }
}

//-------------------------------------------------------------------------------------------
// Inverses

template <typename T>
int UT_Matrix3T<T>::invert(T tolerance)
{
    // The source is copied so that it stays intact while the result is written over it.
    const UT_Matrix3T copy = *this;
    return invertCofactors(*this, copy, tolerance);
}

template <typename T>
int UT_Matrix3T<T>::invert(UT_Matrix3T& out, T tolerance) const
{
    // out may be *this, so the copy is needed here too.
    const UT_Matrix3T copy = *this;
    return invertCofactors(out, copy, tolerance);
}

// In-place inversion with full pivoting. Returns 1 when no non-zero pivot is left, and by then M
// may be partly reduced. There is no tolerance: a tiny pivot is accepted.
template <typename T>
int UT_Matrix3T<T>::invertGaussJordan()
{
    UT_Matrix3T& a = *this;
    bool pivoted[3] = {false, false, false};
    unsigned pivotRow[3], pivotColumn[3];
    for (unsigned i = 0; i < 3; ++i)
    {
        // The first largest magnitude among the rows and columns not pivoted yet.
        T big = 0;
        unsigned row = 3, col = 3;
        for (unsigned j = 0; j < 3; ++j)
        {
            if (pivoted[j])
                continue;
            // One flag per index serves rows and columns alike, because each pivot is moved onto
            // the diagonal.
            for (unsigned k = 0; k < 3; ++k)
                if (!pivoted[k] && std::abs(a(j, k)) > big)
                {
                    big = std::abs(a(j, k));
                    row = j;
                    col = k;
                }
        }
        // No element was larger than 0, so the remaining block is zero, or its elements are NaN.
        if (row == 3)
            return 1;

        // The pivot moves onto the diagonal at (col, col).
        pivoted[col] = true;
        if (row != col)
            for (unsigned k = 0; k < 3; ++k)
                std::swap(a(row, k), a(col, k));
        pivotRow[i] = row;
        pivotColumn[i] = col;

        const T r = 1 / a(col, col);
        // The column that elimination would turn into a unit vector stores the matching column of
        // the inverse instead, starting with the reciprocal of the pivot. No second matrix is
        // needed.
        a(col, col) = r;
        for (unsigned k = 0; k < 3; ++k)
            if (k != col)
                a(col, k) *= r;
        for (unsigned other = 0; other < 3; ++other)
        {
            if (other == col)
                continue;
            // Read before the column is replaced. The inner loop leaves column col out, and it
            // receives -f·r afterwards.
            const T f = a(other, col);
            for (unsigned k = 0; k < 3; ++k)
                if (k != col)
                    a(other, k) -= f * a(col, k);
            a(other, col) = -f * r;
        }
    }
    // The row exchanges come back as column exchanges, last first.
    for (int i = 2; i >= 0; --i)
        if (pivotRow[i] != pivotColumn[i])
            swapColumns(a, pivotRow[i], pivotColumn[i]);
    return 0;
}

// Works in out, which may hold a partly reduced matrix when the result is 1.
template <typename T>
int UT_Matrix3T<T>::invertGaussJordan(UT_Matrix3T& out) const
{
    out = *this;
    return out.invertGaussJordan();
}

// Replaces M by its pseudo-inverse. Directions whose pivot is smaller than tolerance times the
// largest pivot count as missing and map to zero.
template <typename T>
int UT_Matrix3T<T>::pseudoInvert(T tolerance)
{
    UT_Matrix3T& m = *this;
    // The rank by full-pivot elimination on a copy, keeping each pivot's row of the copy and
    // its column of M, both scaled to a largest magnitude of 1.
    UT_Matrix3T x = m;
    UT_Vector3T<T> rows[3], columns[3];
    T largest = 0;
    int rank = 0;
    for (; rank < 3; ++rank)
    {
        // Looks for the largest remaining element; its row e and column f are recovered from the
        // flat index, so 5 is row 1, column 2.
        int pivot = 0;
        T g = std::abs(x.myM[0]);
        for (int k = 1; k < 9; ++k)
            if (std::abs(x.myM[k]) > g)
            {
                g = std::abs(x.myM[k]);
                pivot = k;
            }
        const unsigned e = unsigned(pivot) / 3, f = unsigned(pivot) % 3;
        const T h = x(e, f);
        if (rank == 0)
            largest = g;
        if (g == 0 || g < largest * tolerance)
            break;

        rows[rank] = UT_Vector3T<T>(x(e, 0) / g, x(e, 1) / g, x(e, 2) / g);
        // The column is taken from the original M, since the elimination combines rows and changes
        // the column space of x.
        const T columnMax = std::max(std::max(std::abs(m(0, f)), std::abs(m(1, f))),
                                     std::abs(m(2, f)));
        columns[rank] =
            UT_Vector3T<T>(m(0, f) / columnMax, m(1, f) / columnMax, m(2, f) / columnMax);

        for (unsigned k = 0; k < 3; ++k)
        {
            if (k == e || x(k, f) == 0)
                continue;
            const T q = x(k, f) / h;
            for (unsigned j = 0; j < 3; ++j)
                x(k, j) -= q * x(e, j);
        }
        // A used pivot row is cleared so that it cannot be chosen again.
        x(e, 0) = x(e, 1) = x(e, 2) = 0;
    }

    // The pseudo-inverse of a zero matrix is zero, and that counts as success.
    if (rank == 0)
    {
        m = UT_Matrix3T(0.0);
        return 0;
    }
    if (rank == 3)
        return invertGaussJordan();

    // Complete M along the missing row and column directions, so that it can be inverted,
    // and project the completion out of the inverse again: P removes the added row
    // directions, Q the added column directions.
    UT_Matrix3T p(1.0), q(1.0);
    UT_Vector3T<T> second = rows[1], secondColumn = columns[1];
    // With rank 1, two directions are missing on each side, and the first is chosen freely. For
    // diag(4, 0, 0) the added parts fill M up to 4·I, its inverse is 0.25·I, and the projections
    // leave diag(0.25, 0, 0).
    if (rank == 1)
    {
        UTperpendicularUnitVector(second, rows[0]);
        UTperpendicularUnitVector(secondColumn, columns[0]);
        second.normalize();
        secondColumn.normalize();
        m.addOuterProduct(largest, secondColumn, second);
        p.addOuterProduct(T(-1), second, second);
        q.addOuterProduct(T(-1), secondColumn, secondColumn);
    }
    // The last missing directions are perpendicular to the two known ones. They are added with the
    // size of the largest pivot, so that the completed matrix is not made nearly singular.
    UT_Vector3T<T> n = UTcross(rows[0], second), u = UTcross(columns[0], secondColumn);
    n.normalize();
    u.normalize();
    m.addOuterProduct(largest, u, n);
    p.addOuterProduct(T(-1), n, n);
    q.addOuterProduct(T(-1), u, u);

    const int status = invertGaussJordan();
    // The inverse takes column directions to row directions, so P for the rows stands on the left
    // and Q for the columns on the right.
    m = p * m * q;
    return status;
}

//-------------------------------------------------------------------------------------------
// Quarter turns

namespace
{
/// The float angle is widened; the quotient is formed in double either way.
template <typename F>
int extractQuarterTurns(F& degrees)
{
    // Takes whole quarter turns out of an angle in degrees: 270 returns 3 and sets the angle to 0,
    // while 100 returns 0 and keeps it. Callers test the angle afterwards, since ±360 also returns
    // 0 but clears it.
    const double x = degrees;
    if (std::abs(x) < 450)
    {
        // Negative angles count as the equivalent positive turn, so -90 gives 3.
        static constexpr double theMultiples[8] = {90, 180, 270, 360, -90, -180, -270, -360};
        static constexpr int theTurns[8] = {1, 2, 3, 0, 3, 2, 1, 0};
        for (int k = 0; k < 8; ++k)
            if (x == theMultiples[k])
            {
                degrees = 0;
                return theTurns[k];
            }
        return 0;
    }
    // An infinity, NaN or a quotient beyond the 64-bit range counts no quarter turns (and
    // converting it would be undefined).
    const double quotient = x / 90;
    if (!(std::abs(quotient) < 0x1p63))
        return 0;
    // The quotient is cut to an integer and multiplied back to see whether x was an exact
    // multiple. For 450 that is 5, which gives 1.
    const int64_t q = int64_t(quotient);
    if (double(q) * 90 != x)
        return 0;
    degrees = 0;
    // The low two bits, which wrap negative counts: -5 gives 3.
    return int(q & 3);
}
} // namespace

int UTextractQuarterTurns(float& degrees)
{
    return extractQuarterTurns(degrees);
}

int UTextractQuarterTurns(double& degrees)
{
    return extractQuarterTurns(degrees);
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix3T<float>& m)
{
    return UT_MatrixForms::format(buffer, size, m.data(), 9);
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix3T<double>& m)
{
    return UT_MatrixForms::format(buffer, size, m.data(), 9);
}

//-------------------------------------------------------------------------------------------
// Look-at, frames and instance orientation

namespace
{
/// π/180 as the instance's constant: single precision for float matrices.
template <typename T>
constexpr T theDegreesToRadians = std::is_same_v<T, float> ? T(0.017453292f)
                                                           : T(0.017453292519943295);

/// Every component within [-e, e] (NaN is not).
template <typename V>
bool withinBound(const UT_Vector3T<V>& v, V e)
{
    for (int i = 0; i < 3; ++i)
        if (!(v(i) >= -e && v(i) <= e))
            return false;
    return true;
}

template <typename T, typename V>
void setRows(UT_Matrix3T<T>& m, const UT_Vector3T<V>& r0, const UT_Vector3T<V>& r1,
             const UT_Vector3T<V>& r2)
{
    m = UT_Matrix3T<T>(T(r0.x()), T(r0.y()), T(r0.z()), T(r1.x()), T(r1.y()), T(r1.z()),
                       T(r2.x()), T(r2.y()), T(r2.z()));
}

/// M = M·Rz(q·90°) for q = 1, 2, 3 by element moves: a half turn negates columns 0 and 1, a
/// quarter turn maps each row (a, b, c) to (-b, a, c).
template <typename T>
void appendQuarterTurnsZ(UT_Matrix3T<T>& m, int q)
{
    // Moving elements keeps quarter turns exact, where the cosine of a rounded 90° would leave a
    // small residue.
    for (int r = 0; r < 3; ++r)
    {
        T a = m(r, 0), b = m(r, 1);
        if (q & 2)
        {
            a = -a;
            b = -b;
        }
        if (q & 1)
        {
            const T t = a;
            a = -b;
            b = t;
        }
        m(r, 0) = a;
        m(r, 1) = b;
    }
}
} // namespace

// Sets an orientation whose negative z axis points from `from` to `to`: row 2 is the normalised
// from - to, row 1 is up made perpendicular to it, and row 0 completes the right-handed frame.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::lookat(const UT_Vector3T<V>& from, const UT_Vector3T<V>& to,
                            const UT_Vector3T<V>& up)
{
    constexpr V tiny = std::numeric_limits<V>::min();
    UT_Vector3T<V> z = from - to;
    // The two points coincide, so there is no direction to look in.
    if (z.length2() <= tiny)
    {
        identity();
        return;
    }
    z.normalize();
    const T k = T(UTdot(up, z));
    UT_Vector3T<V> y = up - V(k) * z;
    // Up is zero or parallel to the view direction. The environment setting selects between the
    // identity and some vector perpendicular to z.
    if (y.length2() <= tiny)
    {
        if (UT_EnvControl::getInt(ENV_QUILLON55_COMPATIBILITY))
        {
            identity();
            return;
        }
        UTperpendicularUnitVector(y, z);
    }
    else
        y.normalize();
    setRows(*this, UTcross(y, z), y, z);
}

// Builds Rz(roll)·Rx(pitch)·Ry(yaw), which turns the negative z axis toward to - from. Roll is in
// degrees. Coinciding points give the roll alone.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::lookat(const UT_Vector3T<V>& from, const UT_Vector3T<V>& to, T roll)
{
    identity();
    const UT_Vector3T<V> d = to - from;
    if (roll != 0)
    {
        // Exact multiples of 90 clear roll and are applied by moving elements; other angles go
        // through sine and cosine.
        const int q = UTextractQuarterTurns(roll);
        if (roll != 0)
            rotateZ(roll * theDegreesToRadians<T>);
        else
            appendQuarterTurnsZ(*this, q);
    }
    const V l2 = UTdot(d, d);
    if (!(l2 > 0))
        return;
    // After the pitch, the negative z axis has the y component sin(pitch), so d's share of y gives
    // the angle.
    const T pitch = T(std::asin(clampUnit(d.y() / std::sqrt(l2))));
    if (pitch != 0)
        rotateX(pitch);
    const V h2 = d.x() * d.x() + d.z() * d.z();
    // Looking straight up or down leaves no horizontal direction, and so no yaw.
    if (!(h2 > 0))
        return;
    // The arc sine covers the half where d.z is not positive. For d = (1, 0, 1) it gives -45°, and
    // the correction makes it -180° + 45° = -135°, which keeps yaw within half a turn.
    T yaw = T(std::asin(clampUnit(-d.x() / std::sqrt(h2))));
    if (d.z() > 0)
        yaw = yaw > 0 ? thePi<T> - yaw : -thePi<T> - yaw;
    if (yaw != 0)
        rotateY(yaw);
}

namespace
{
/// The frame's up vector: dir and up normalised first when asked, then up made perpendicular
/// to dir and normalised; with replaceZero a zero up already perpendicular becomes
/// `UTperpendicularUnitVector`(dir). False when up lies within 0.9999 of ±dir (the float
/// constant, widened for double matrices).
template <typename T, typename V>
bool frameUp(UT_Vector3T<V>& dir, UT_Vector3T<V>& up, bool normalize, bool replaceZero)
{
    if (normalize)
    {
        dir.normalize();
        up.normalize();
    }
    // The limit 0.9999 is a cosine, about 0.8° from parallel, and has that meaning just for unit
    // vectors; without normalize the caller must supply them.
    const T a = T(UTdot(up, dir));
    if (a < -T(0.9999f) || a > T(0.9999f))
        return false;
    if (a != 0)
    {
        up = up - V(a) * dir;
        up.normalize();
    }
    else if (replaceZero && up.length2() <= std::numeric_limits<V>::min())
        UTperpendicularUnitVector(up, UT_Vector3T<V>(dir));
    return true;
}
} // namespace

template <typename T>
template <UT_RealElement V>
int UT_Matrix3T<T>::makeFrame(UT_Vector3T<V>& dir, UT_Vector3T<V>& up, bool normalize)
{
    // The zero test comes first, so a zero dir returns before either vector is changed. Otherwise
    // dir and up may be rewritten, and up ends as the y axis of the frame.
    if (dir.length2() <= std::numeric_limits<V>::min() || !frameUp<T>(dir, up, normalize, true))
    {
        identity();
        return 0;
    }
    setRows(*this, UTcross(up, dir), up, dir);
    return 1;
}

// The transposed frame, which is the inverse when the rows are orthonormal. Unlike makeFrame, it
// neither tests dir for zero nor replaces a zero up.
template <typename T>
template <UT_RealElement V>
int UT_Matrix3T<T>::makeFrameTransposed(UT_Vector3T<V>& dir, UT_Vector3T<V>& up,
                                        bool normalize)
{
    if (!frameUp<T>(dir, up, normalize, false))
    {
        identity();
        return 0;
    }
    setRows(*this, UTcross(up, dir), up, dir);
    transpose();
    return 1;
}

// Orientation that carries the positive z axis to dir, followed by q when given. A dir near zero
// means no turn, and a usable up fixes the roll around dir; otherwise the shortest turn from z is
// taken.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::instanceOrientation(const UT_Vector3T<V>& dir, const std::type_identity_t<UT_Vector3T<V>>* up,
                                         const std::type_identity_t<UT_QuaternionT<V>>* q)
{
    const V e = V(1e-5f);
    if (withinBound(dir, e))
        identity();
    else if (up && !withinBound(*up, e))
        lookat(dir, UT_Vector3T<V>(V(0)), *up);
    else
    {
        UT_Vector3T<V> n = dir;
        n.normalize();
        UT_Vector3T<V> z(V(0), V(0), V(1));
        // Returns 1 without writing the matrix when dir points along negative z, so the half turn
        // about y is set here.
        if (setRotationBetween(z, n, 0) == 1)
        {
            UT_Vector3T<V> axis(V(0), V(1), V(0));
            setFromAngleAxis(axis, thePi<T>, false);
        }
    }
    if (q)
    {
        UT_Matrix3T r;
        q->rotationMatrix3(r);
        *this *= r;
    }
}

// The scales multiply the rows, so they act along the instance's own axes before the orientation
// is applied.
template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::instance(const UT_Vector3T<V>& dir, T s, const std::type_identity_t<UT_Vector3T<V>>* scale,
                              const std::type_identity_t<UT_Vector3T<V>>* up, const std::type_identity_t<UT_QuaternionT<V>>* q)
{
    instanceOrientation(dir, up, q);
    if (!scale)
    {
        *this *= s;
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        const T k = s * T((*scale)(i));
        for (int j = 0; j < 3; ++j)
            myM[3 * i + j] *= k;
    }
}

template <typename T>
template <UT_RealElement V>
void UT_Matrix3T<T>::instanceInverse(const UT_Vector3T<V>& dir, T s,
                                     const std::type_identity_t<UT_Vector3T<V>>* scale, const std::type_identity_t<UT_Vector3T<V>>* up,
                                     const std::type_identity_t<UT_QuaternionT<V>>* q)
{
    // Inverts what instance builds: the transpose undoes the orientation, and reciprocal factors
    // on the columns undo the row scales. Each combined scale must be non-zero.
    instanceOrientation(dir, up, q);
    transpose();
    for (int j = 0; j < 3; ++j)
    {
        const T k = scale ? s * T((*scale)(j)) : s;
        const T r = T(1.0 / double(k));
        for (int i = 0; i < 3; ++i)
            myM[3 * i + j] *= r;
    }
}

//-------------------------------------------------------------------------------------------
// 2D transforms

namespace
{
/// 1/s, or ±1e8 for a scale within 1e-8 of zero (0, -0 and NaN give -1e8).
template <typename T>
T guardedReciprocal(T s)
{
    const double w = s;
    if (w > 1e-8 || w < -1e-8)
        return T(1) / s;
    return s > 0 ? T(1e8) : T(-1e8);
}
} // namespace

// The version without shear passes a flag rather than just a zero shear; the two paths differ in
// how they treat the scale step.
template <typename T>
void UT_Matrix3T<T>::appendTransform2D(const UT_TransformOrder& order, T tx, T ty, T angle,
                                       T sx, T sy, T px, T py, int inverse)
{
    appendTransform2D(order, tx, ty, angle, sx, sy, false, T(0), px, py, inverse);
}

template <typename T>
void UT_Matrix3T<T>::appendTransform2D(const UT_TransformOrder& order, T tx, T ty, T angle,
                                       T sx, T sy, T shear, T px, T py, int inverse)
{
    appendTransform2D(order, tx, ty, angle, sx, sy, true, shear, px, py, inverse);
}

// Appends translate, scale with optional shear, and rotate in the order of the slots, around the
// pivot (px, py). Angles are in degrees. The inverse uses opposite parameters and runs the slots
// backwards.
template <typename T>
void UT_Matrix3T<T>::appendTransform2D(const UT_TransformOrder& order, T tx, T ty, T angle,
                                       T sx, T sy, bool hasShear, T shear, T px, T py,
                                       int inverse)
{
    if (inverse)
    {
        tx = -tx;
        ty = -ty;
        angle = -angle;
        sx = guardedReciprocal(sx);
        sy = guardedReciprocal(sy);
    }
    // Exact multiples of 90 clear angle, so theta is 0 and the turn is made by moving elements.
    const int quarters = UTextractQuarterTurns(angle);
    const T theta = angle * theDegreesToRadians<T>;
    // The pivot is moved to the origin and back. For the pivot (1, 0) and 90°, the point (2, 0)
    // goes to (1, 0), (0, 1) and finally (1, 1). The inverse needs the same two moves, so px and
    // py are not negated.
    const bool pivot = px != 0 || py != 0;
    if (pivot)
        translate(-px, -py);
    auto appendScale = [this](T x, T y)
    {
        for (int r = 0; r < 3; ++r)
        {
            myM[3 * r] *= x;
            myM[3 * r + 1] *= y;
        }
    };
    auto appendShear = [this](T h) // column 0 += h·column 1
    {
        for (int r = 0; r < 3; ++r)
            myM[3 * r] += h * myM[3 * r + 1];
    };
    for (int k = 0; k < 5; ++k)
    {
        // Slots holding operations other than the three below are ignored.
        switch (order(inverse ? 4 - k : k))
        {
        case UT_TransformOrder::TRANSLATE:
            if (tx != 0 || ty != 0)
                translate(tx, ty);
            break;
        case UT_TransformOrder::SCALE:
            if (!hasShear)
            {
                // Two zero scales leave this step out, while a single zero is applied.
                if (sx != 0 || sy != 0)
                    appendScale(sx, sy);
            }
            else if (sx != 0 || sy != 0 || shear != 0)
            {
                // Forward is scale, then shear, so the inverse takes the shear off first. The
                // scales were already replaced by their reciprocals, but shear was not negated
                // yet.
                if (inverse)
                {
                    appendShear(-shear);
                    appendScale(sx, sy);
                }
                else
                {
                    appendScale(sx, sy);
                    appendShear(shear);
                }
            }
            break;
        case UT_TransformOrder::ROTATE_Z:
            if (theta != 0)
                rotateZ(theta);
            else if (quarters)
                appendQuarterTurnsZ(*this, quarters);
            break;
        default:
            break;
        }
    }
    if (pivot)
        translate(px, py);
}

// Instantiates the ordinary members. It must come after their definitions, because members without
// a body at this point would not be generated; those constrained to double are left out for float.
template class UT_Matrix3T<float>;
template class UT_Matrix3T<double>;
template UT_Matrix3T<float>& UTpermuteMatrix3(UT_Matrix3T<float>&, const UT_Matrix3T<float>&, int,
                                              int, int);
template UT_Matrix3T<double>& UTpermuteMatrix3(UT_Matrix3T<double>&, const UT_Matrix3T<double>&,
                                               int, int, int);

template UT_SymmetricMatrix3T<float> UThouseholderColumn1(const UT_Matrix3T<float>&);
template UT_SymmetricMatrix3T<double> UThouseholderColumn1(const UT_Matrix3T<double>&);
template UT_SymmetricMatrix3T<float> UThouseholderColumn2(const UT_Matrix3T<float>&);
template UT_SymmetricMatrix3T<double> UThouseholderColumn2(const UT_Matrix3T<double>&);

// The operations taking vectors or outputs of either element type.
#define UT_MATRIX3_WITH_VECTORS(T, V)                                                             \
    template void UT_Matrix3T<T>::setFromAngleAxis(UT_Vector3T<V>&, T, bool);                    \
    template void UT_Matrix3T<T>::rotate(UT_Vector3T<V>&, T, bool);                              \
    template void UT_Matrix3T<T>::prerotate(UT_Vector3T<V>&, T, bool);                           \
    template void UT_Matrix3T<T>::addOuterProduct(T, const UT_Vector3T<V>&,                      \
                                                  const UT_Vector3T<V>&);                        \
    template void UT_Matrix3T<T>::scaleAlong(UT_Vector3T<V>&, T, bool);                          \
    template void UT_Matrix3T<T>::alignFrames(UT_Vector3T<V>&, UT_Vector3T<V>&, UT_Vector3T<V>&, \
                                              UT_Vector3T<V>&, int);                             \
    template void UT_Matrix3T<T>::orthonormalize(UT_Vector3T<V>*);                               \
    template void UT_Matrix3T<T>::lqScaleShear2D(UT_Vector2T<V>&, V*);                           \
    template void UT_Matrix3T<T>::qlScaleShear(UT_Vector3T<V>&, UT_Vector3T<V>*);                \
    template void UT_Matrix3T<T>::qlScaleShear2D(UT_Vector2T<V>&, V*);                           \
    template int UT_Matrix3T<T>::extractEulerRotation(UT_Vector3T<V>&, const UT_TransformOrder&) \
        const;                                                                                   \
    template int UT_Matrix3T<T>::extractRotation2D(V&) const;                                   \
    template int UT_Matrix3T<T>::eigenvalues(UT_Vector3T<V>&, UT_Vector3T<V>&) const;            \
    template UT_Matrix3T<T>& UT_Matrix3T<T>::operator*=(const UT_Matrix4T<V>&);                  \
    template int UT_Matrix3T<T>::setRotationBetween(UT_Vector3T<V>&, UT_Vector3T<V>&, int);      \
    template void UT_Matrix3T<T>::setHalfTurnPerpendicular(const UT_Vector3T<V>&);               \
    template UT_Matrix3T<T> UTrotationBetween<T, V>(UT_Vector3T<V>&, UT_Vector3T<V>&,            \
                                                    UT_Vector3T<V>&, int);                       \
    template void UT_Matrix3T<T>::lookat(const UT_Vector3T<V>&, const UT_Vector3T<V>&,          \
                                         const UT_Vector3T<V>&);                                 \
    template void UT_Matrix3T<T>::lookat(const UT_Vector3T<V>&, const UT_Vector3T<V>&, T);      \
    template int UT_Matrix3T<T>::makeFrame(UT_Vector3T<V>&, UT_Vector3T<V>&, bool);              \
    template int UT_Matrix3T<T>::makeFrameTransposed(UT_Vector3T<V>&, UT_Vector3T<V>&, bool);    \
    template void UT_Matrix3T<T>::instance(const UT_Vector3T<V>&, T, const UT_Vector3T<V>*,      \
                                           const UT_Vector3T<V>*, const UT_QuaternionT<V>*);     \
    template void UT_Matrix3T<T>::instanceInverse(const UT_Vector3T<V>&, T,                      \
                                                  const UT_Vector3T<V>*, const UT_Vector3T<V>*,  \
                                                  const UT_QuaternionT<V>*);
// Member templates are not covered by the class instantiation, so each pairing of matrix and
// vector type is listed. A new templated method needs an entry in the macro to be usable from
// other source files.
UT_MATRIX3_WITH_VECTORS(float, float)
UT_MATRIX3_WITH_VECTORS(float, double)
UT_MATRIX3_WITH_VECTORS(double, float)
UT_MATRIX3_WITH_VECTORS(double, double)
#undef UT_MATRIX3_WITH_VECTORS

template void UT_Matrix3T<float>::lqScaleShear(UT_Vector3T<float>&, UT_Vector3T<float>*);
// Listed apart from the macro because this extraction also supports half outputs.
template void UT_Matrix3T<float>::lqScaleShear(UT_Vector3T<double>&, UT_Vector3T<double>*);
template void UT_Matrix3T<float>::lqScaleShear(UT_Vector3T<half>&, UT_Vector3T<half>*);
template void UT_Matrix3T<double>::lqScaleShear(UT_Vector3T<float>&, UT_Vector3T<float>*);
template void UT_Matrix3T<double>::lqScaleShear(UT_Vector3T<double>&, UT_Vector3T<double>*);
template void UT_Matrix3T<double>::lqScaleShear(UT_Vector3T<half>&, UT_Vector3T<half>*);
