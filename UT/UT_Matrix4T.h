/// UT_Matrix4T: the library's 4x4 matrix over float or double, for affine and projective
/// transforms of 3D points.
///
/// Sixteen elements stored row by row and nothing else: element (r, c) is element 4r + c.
/// Points are row vectors (p' = p·M), so an affine matrix keeps its translation in row 3 and
/// column 3 is (0, 0, 0, 1). Steps are named by the side their factor goes on: `translate`,
/// `scale`, `shear` and `operator*=` set M := M·X (X acts after M), while `pretranslate`,
/// `prescale`, `prerotate` and `leftMult` set M := X·M (X acts before M). Whole transforms are
/// built from their components in a `UT_TransformOrder`, about a pivot, by `xform`, and taken
/// apart into the same components by `explode`.
///
///     UT_Matrix4T<double> m(1.0);   // the identity
///     m.scale(2);                   // then scale by 2
///     m.translate(10, 0, 0);        // then move x by 10: (1, 1, 1) goes to (12, 2, 2)
///     UT_Matrix4T<double> inverse;
///     if (m.invert(inverse) == 0) ...
///
/// Nothing allocates, reports or locks; the inversions and solves report a singular matrix
/// through a status of 1 (0 is success). Element accessors do not check their indices. The
/// default constructor leaves the elements uninitialised.
#pragma once

#include "UT_MatrixForms.h"
#include "UT_Vector3T.h"
#include "UT_VectorForms.h"
#include "UT_Vector4T.h"
#include "UT_VectorTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

class UT_TransformOrder;
template <UT_QuaternionElement T>
class UT_QuaternionT;
template <typename T>
class UT_Matrix3T;
template <typename T>
struct UT_PivotFrame;
template <typename T>
struct UT_TransformComponents;

/// Whole rows of four elements in vector registers: one of four floats, or two of two doubles.
/// Each lane computes exactly what the element-by-element formula would.
namespace UT_Matrix4Lanes
{
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));

template <typename T>
struct Row;

template <>
struct Row<float>
{
    Float4 v;

    static Row load(const float* p)
    {
        Row r;
        __builtin_memcpy(&r.v, p, sizeof r.v);
        return r;
    }
    void store(float* p) const { __builtin_memcpy(p, &v, sizeof v); }
    static Row set(float a, float b, float c, float d) { return {Float4{a, b, c, d}}; }
    static Row splat(float s) { return {Float4{s, s, s, s}}; }
    /// Lanes (lane I0, lane I1, lane I2, lane I3).
    template <int I0, int I1, int I2, int I3>
    Row shuffle() const
    {
        return {__builtin_shufflevector(v, v, I0, I1, I2, I3)};
    }
    float lane(int i) const { return v[i]; }
    /// Lane k from b where Bk is set, else from a.
    template <bool B0, bool B1, bool B2, bool B3>
    static Row blend(Row a, Row b)
    {
        return {__builtin_shufflevector(a.v, b.v, B0 ? 4 : 0, B1 ? 5 : 1, B2 ? 6 : 2, B3 ? 7 : 3)};
    }
    friend Row operator+(Row a, Row b) { return {a.v + b.v}; }
    friend Row operator-(Row a, Row b) { return {a.v - b.v}; }
    friend Row operator*(Row a, Row b) { return {a.v * b.v}; }
};

template <>
struct Row<double>
{
    Double2 lo, hi;

    static Row load(const double* p)
    {
        Row r;
        __builtin_memcpy(&r.lo, p, sizeof r.lo);
        __builtin_memcpy(&r.hi, p + 2, sizeof r.hi);
        return r;
    }
    void store(double* p) const
    {
        __builtin_memcpy(p, &lo, sizeof lo);
        __builtin_memcpy(p + 2, &hi, sizeof hi);
    }
    static Row set(double a, double b, double c, double d)
    {
        return {Double2{a, b}, Double2{c, d}};
    }
    static Row splat(double s) { return {Double2{s, s}, Double2{s, s}}; }
    template <int I0, int I1, int I2, int I3>
    Row shuffle() const
    {
        return {__builtin_shufflevector(lo, hi, I0, I1), __builtin_shufflevector(lo, hi, I2, I3)};
    }
    double lane(int i) const { return i < 2 ? lo[i] : hi[i - 2]; }
    template <bool B0, bool B1, bool B2, bool B3>
    static Row blend(Row a, Row b)
    {
        return {__builtin_shufflevector(a.lo, b.lo, B0 ? 2 : 0, B1 ? 3 : 1),
                __builtin_shufflevector(a.hi, b.hi, B2 ? 2 : 0, B3 ? 3 : 1)};
    }
    friend Row operator+(Row a, Row b) { return {a.lo + b.lo, a.hi + b.hi}; }
    friend Row operator-(Row a, Row b) { return {a.lo - b.lo, a.hi - b.hi}; }
    friend Row operator*(Row a, Row b) { return {a.lo * b.lo, a.hi * b.hi}; }
};

/// out = a·b, row r being ((a_r0·b_0 + a_r1·b_1) + a_r2·b_2) + a_r3·b_3 over the rows b_k of
/// b. Both are read whole before out is written, so out may be a or b.
template <typename T>
inline void multiply(T* out, const T* a, const T* b)
{
    using R = Row<T>;
    const R b0 = R::load(b), b1 = R::load(b + 4), b2 = R::load(b + 8), b3 = R::load(b + 12);
    R rows[4] = {R::load(a), R::load(a + 4), R::load(a + 8), R::load(a + 12)};
    for (R& r : rows)
        r = r.template shuffle<0, 0, 0, 0>() * b0 + r.template shuffle<1, 1, 1, 1>() * b1 +
            r.template shuffle<2, 2, 2, 2>() * b2 + r.template shuffle<3, 3, 3, 3>() * b3;
    for (int k = 0; k < 4; ++k)
        rows[k].store(out + 4 * k);
}
} // namespace UT_Matrix4Lanes

template <typename T>
class UT_Matrix4T
{
    static_assert(UT_RealElement<T>, "4x4 matrices exist for float and double");

public:
    using value_type = T;

    //---------------------------------------------------------------------------------------
    // Construction and access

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
    /// The rotation by angle (radians) about one coordinate axis, coded 1 (X), 2 (Y) or 4 (Z):
    /// the matrix the appended axis rotations multiply by, with sine and cosine in T. Any
    /// other code gives a zero upper-left 3x3 block; row and column 3 are always those of the
    /// identity.
    UT_Matrix4T(int axis, T angle);
    /// s on the diagonal, 0 elsewhere.
    UT_Matrix4T& operator=(double s) { return *this = UT_Matrix4T(s); }

    void zero() { *this = UT_Matrix4T(0.0); }
    void identity() { *this = UT_Matrix4T(1.0); }
    /// The process's one constant identity of this element type.
    static const UT_Matrix4T& getIdentityMatrix() { return theIdentity; }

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

    //---------------------------------------------------------------------------------------
    // Arithmetic and products, in place unless stated

    /// A new matrix with the sign bit of every element flipped (0 becomes -0).
    UT_Matrix4T operator-() const
    {
        UT_Matrix4T r;
        for (int k = 0; k < 16; ++k)
            r.myM[k] = -myM[k];
        return r;
    }
    UT_Matrix4T& operator+=(const UT_Matrix4T& b)
    {
        for (int k = 0; k < 16; ++k)
            myM[k] += b.myM[k];
        return *this;
    }
    UT_Matrix4T& operator-=(const UT_Matrix4T& b)
    {
        for (int k = 0; k < 16; ++k)
            myM[k] -= b.myM[k];
        return *this;
    }
    UT_Matrix4T& operator*=(T s)
    {
        for (int k = 0; k < 16; ++k)
            myM[k] *= s;
        return *this;
    }
    /// Every element times 1/s, the reciprocal formed once: s = 0 gives infinities, and NaN
    /// for the zero elements.
    UT_Matrix4T& operator/=(T s) { return *this *= T(1) / s; }

    /// M := M·B; B may be M itself.
    UT_Matrix4T& operator*=(const UT_Matrix4T& b)
    {
        UT_Matrix4Lanes::multiply(myM, myM, b.myM);
        return *this;
    }
    /// M := B·M; B may be M itself.
    UT_Matrix4T& leftMult(const UT_Matrix4T& b)
    {
        UT_Matrix4Lanes::multiply(myM, b.myM, myM);
        return *this;
    }

    /// M := a + (b - a)·t element by element. The double instance copies a exactly for t = 0
    /// and b for t = 1; the float instance always takes the formula (so a = 1e20, b = 1 at
    /// t = 1 gives 0). a or b may be M itself.
    void lerp(const UT_Matrix4T& a, const UT_Matrix4T& b, T t);

    /// Swaps (r, c) with (c, r).
    void transpose();

    //---------------------------------------------------------------------------------------
    // Elementary transform steps (angles in radians)

    /// M := M·T with T the translation by (tx, ty, tz): m[r][c] += m[r][3]·t_c for c = 0-2.
    void translate(T tx, T ty, T tz)
    {
        for (int r = 0; r < 4; ++r)
        {
            T* row = myM + 4 * r;
            const T w = row[3];
            row[0] += w * tx;
            row[1] += w * ty;
            row[2] += w * tz;
        }
    }
    void translate(const UT_Vector3T<T>& t) { translate(t.x(), t.y(), t.z()); }

    /// M := T·M: row 3 += tx·row 0 + ty·row 1 + tz·row 2.
    void pretranslate(T tx, T ty, T tz)
    {
        using R = UT_Matrix4Lanes::Row<T>;
        const R sum =
            R::load(myM + 12) + (R::splat(tx) * R::load(myM) + R::splat(ty) * R::load(myM + 4) +
                                 R::splat(tz) * R::load(myM + 8));
        sum.store(myM + 12);
    }
    void pretranslate(const UT_Vector3T<T>& t) { pretranslate(t.x(), t.y(), t.z()); }

    /// M := M·diag(sx, sy, sz, sw): column c times s_c.
    void scale(T sx, T sy, T sz, T sw = T(1))
    {
        using R = UT_Matrix4Lanes::Row<T>;
        const R s = R::set(sx, sy, sz, sw);
        for (int r = 0; r < 4; ++r)
            (R::load(myM + 4 * r) * s).store(myM + 4 * r);
    }
    void scale(const UT_Vector3T<T>& s) { scale(s.x(), s.y(), s.z(), T(1)); }
    /// Uniform: (s, s, s, 1).
    void scale(T s) { scale(s, s, s, T(1)); }

    /// M := diag(sx, sy, sz, sw)·M: row r times s_r.
    void prescale(T sx, T sy, T sz, T sw)
    {
        prescaleRows(sx, sy, sz);
        scaleRow(3, sw);
    }
    /// Rows 0-2 times x, y, z; row 3 stays.
    void prescale(const UT_Vector3T<T>& s) { prescaleRows(s.x(), s.y(), s.z()); }
    /// Rows 0-2 times s; row 3 stays.
    void prescale(T s) { prescaleRows(s, s, s); }

    /// M := M·H with H[1][0] = sxy, H[2][0] = sxz, H[2][1] = syz, so that the appended step
    /// takes (x, y, z) to (x + sxy·y + sxz·z, y + syz·z, z). Per row, m[r][0] is updated from
    /// the old m[r][1] first, then m[r][1].
    void shear(T sxy, T sxz, T syz)
    {
        for (int r = 0; r < 4; ++r)
        {
            T* row = myM + 4 * r;
            row[0] += sxy * row[1] + sxz * row[2];
            row[1] += syz * row[2];
        }
    }
    void shear(const UT_Vector3T<T>& s) { shear(s.x(), s.y(), s.z()); }

    /// M := R·M for the rotation about one axis, coded 1 (X), 2 (Y) or 4 (Z); any other code
    /// changes nothing. The row vector (0, 1, 0) turned about X becomes (0, cos, sin),
    /// (1, 0, 0) about Y (cos, 0, -sin) and about Z (cos, sin, 0).
    void prerotate(int axis, T angle);
    /// M := R·M for the three rotations in the order's sequence: the first-named acts first on
    /// a point, all three before M. A rotation whose angle compares equal to 0 is skipped.
    void prerotate(T rx, T ry, T rz, const UT_TransformOrder& order);
    void prerotate(const UT_Vector3T<T>& angles, const UT_TransformOrder& order)
    {
        prerotate(angles.x(), angles.y(), angles.z(), order);
    }

    //---------------------------------------------------------------------------------------
    // Rotations appended after M (M := M·R), angles in radians, sines and cosines in T

    /// M := M·Rx(a), M·Ry(a), M·Rz(a), R being the matrix `prerotate` multiplies by. Only the two
    /// columns the axis mixes change, both formed from their old values: for X column 1 becomes
    /// c·col1 - s·col2 and column 2 c·col2 + s·col1; Y mixes columns 0 and 2
    /// (c·col0 + s·col2, c·col2 - s·col0), Z columns 0 and 1 (c·col0 - s·col1, c·col1 + s·col0).
    /// A zero angle is applied too (it leaves a finite M as it was).
    void rotateX(T a);
    void rotateY(T a);
    void rotateZ(T a);
    /// The same by axis code: 1 (X), 2 (Y) or 4 (Z); any other code changes nothing.
    void rotate(int axis, T angle);
    /// M := M·R1·R2·R3 with the axes in the sequence of the order's rotation order ("zxy": Z
    /// by rz, then X by rx, then Y by ry), so that the first-named axis acts first. An angle
    /// that compares equal to 0 is skipped, a NaN one applied. The Euler extraction of
    /// `UT_Matrix3T::extractEulerRotation` gives the angles back.
    void rotate(T rx, T ry, T rz, const UT_TransformOrder& order);
    void rotate(const UT_Vector3T<T>& angles, const UT_TransformOrder& order)
    {
        rotate(angles.x(), angles.y(), angles.z(), order);
    }
    /// Part of that sequence: walking the axis letters of the rotation order ("XYZ" ...
    /// "ZYX"), those before the letter equal to `anchor` apply when mask has bit value 1, the
    /// anchor's own axis with bit value 2 and those after it with bit value 4. An anchor that
    /// is none of the three upper-case letters puts all three before it. Zero angles are
    /// skipped.
    void rotatePartial(const UT_TransformOrder& order, int mask, char anchor, T rx, T ry, T rz);

    /// X, Y, then Z (`rotateXYZ`) or Z, Y, then X (`rotateZYX`), each axis either by its angle
    /// or, when the angle is exactly 0, by the quarter turns of its count q (0-3, 3 standing
    /// for -90 degrees) without rounding: bit value 2 negates both columns the axis mixes, bit
    /// value 1 then turns by +90 degrees by moving columns (X: column 1 := -column 2, column 2
    /// := old column 1). A zero angle with q = 0 does nothing. `rotateZYX` with the negated
    /// angles and the counts (4 - q) mod 4 undoes `rotateXYZ`: these put a pivot orientation
    /// on and take it off again.
    void rotateXYZ(T rx, T ry, T rz, int qx, int qy, int qz);
    void rotateZYX(T rx, T ry, T rz, int qx, int qy, int qz);

    /// The rotation by angle about the axis (x, y, z), counter-clockwise seen from its tip,
    /// with t = 1 - cos: rows (x·x·t + c, x·y·t + z·s, x·z·t - y·s), (y·x·t - z·s, y·y·t + c,
    /// y·z·t + x·s), (z·x·t + y·s, z·y·t - x·s, z·z·t + c) and row and column 3 of the
    /// identity. With `normalize` non-zero the caller's axis is first made unit length in
    /// place, in its own element type (a zero axis stays zero and gives cos·I); otherwise it is
    /// taken as it is. The matrix is built in T from the converted components.
    template <UT_RealElement V>
    static UT_Matrix4T rotationMatrix(UT_Vector3T<V>& axis, T angle, int normalize);
    /// M := M·R and M := R·M for that rotation.
    template <UT_RealElement V>
    void rotate(UT_Vector3T<V>& axis, T angle, int normalize);
    template <UT_RealElement V>
    void prerotate(UT_Vector3T<V>& axis, T angle, int normalize);

    /// M := M·F1·F2, F1 having the columns a1, b1 and unit(a1 × b1), F2 the rows a2, b2 and
    /// unit(a2 × b2): for orthonormal pairs the rotation that carries a1 to a2 and b1 to b2.
    /// With `normalize` non-zero the four vectors are first normalised in place; the pairs are
    /// never orthogonalised. Cross products and normalisation are in V, the products in T.
    template <UT_RealElement V>
    void orient(UT_Vector3T<V>& a1, UT_Vector3T<V>& b1, UT_Vector3T<V>& a2, UT_Vector3T<V>& b2,
                int normalize);

    //---------------------------------------------------------------------------------------
    // Transforms built from components, appended after M (so on the identity they give the
    // transform itself). Angles are degrees, except in `xformPartial`. An exact multiple of 90
    // degrees turns by exact quarter turns, so right angles give exact zeros and ones; other
    // angles are converted with the π/180 of T. Components whose values are all 0 are
    // skipped.

    /// The transform of the record, wrapped in its pivot frame (`pivot`, `pivotRotate`): the
    /// five components in the record's order, where
    /// - translate moves by `translate`;
    /// - the scale step scales by `scale` (each factor of magnitude below minScale raised to
    ///   ±minScale, +minScale for 0; a minScale of 0 bounds nothing), then shears by `shear`,
    ///   both about `scalePivot`, then moves by `scaleOffset`; a `scale` of (0, 0, 0) is not
    ///   applied at all;
    /// - the rotation step, at the first rotation met, turns about `rotatePivot` by
    ///   `preRotate` (X, Y, Z), by `rotate` in the order's rotation order and by `postRotate`
    ///   (X, Y, Z), then moves by `rotateOffset`.
    /// The rotation step applies the rotations in the three slots from the first one and
    /// nothing else there, which is the whole rotation block for every order built from a
    /// translate/rotate/scale code and a rotation code.
    void xform(const UT_TransformComponents<T>& components, T minScale);

    /// Translate by t, rotate by r (X by rx, Y by ry, Z by rz), scale by s and, in the forms
    /// with shear, shear by (sxy, sxz, syz) after the scale, composed in the order and wrapped
    /// in the pivot frame or about the pivot point. The scale step is skipped when the scales
    /// and shears are all 0.
    ///
    /// With invert non-zero, the exact inverse of the same transform inside the same pivot:
    /// the components in reverse with -t, -r, the reciprocal scales and the inverse shear
    /// (which goes before the scale). A scale within ±1e-8 (0 and NaN included) inverts to
    /// +1e8 when positive and to -1e8 otherwise, so the product of a transform and its
    /// inverse is the identity only for scales outside that band.
    void xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz, T sx, T sy,
               T sz, const UT_PivotFrame<T>& pivot, int invert);
    void xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz, T sx, T sy,
               T sz, T sxy, T sxz, T syz, const UT_PivotFrame<T>& pivot, int invert);
    void xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz, T sx, T sy,
               T sz, T px, T py, T pz, int invert);
    void xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz, T sx, T sy,
               T sz, T sxy, T sxz, T syz, T px, T py, T pz, int invert);

    /// Part of the transform about the pivot point p, angles in radians: of the five steps
    /// move by -p, the three of the order's translate/rotate/scale code and move by +p
    /// ("pTRSP" for "trs", "pSRTP" for "srt"), those before the first step lettered `anchor`
    /// ('p', 'T', 'R', 'S' or 'P') apply when mask has bit value 1, that step with bit value 2
    /// and those after it with bit value 4; an anchor that is none of the letters puts all
    /// five before it. 'R' is `rotate` in the order's rotation order (zero angles skipped);
    /// the other steps are applied even when their values are 0, so a zero scale collapses M.
    void xformPartial(const UT_TransformOrder& order, int mask, char anchor, T tx, T ty, T tz,
                      T rx, T ry, T rz, T sx, T sy, T sz, T px, T py, T pz);

    //---------------------------------------------------------------------------------------
    // Decomposition into the components `xform` builds from. Nothing here changes M except
    // `toClosestRotation` and `polarDecompose`. Angles come out in radians; the results are
    // computed in T and converted to V (float or double).

    /// The rotation angles (for the order's rotation order), scales, translation and, when
    /// shears is not null, the shears (xy, xz, yz) of M read in the order's arrangement, so
    /// that `xform` in the same order builds M again. The upper-left block is factored scale
    /// first (S·H·R) when the order puts the scale before the X rotation and rotation first
    /// (R·S·H) otherwise; a reflection comes out as negative scales. The translation is what
    /// the order leaves in row 3: t·R·S·H for "trs", t·S·H·R for "tsr" and t·R for "str" are
    /// solved for t, "rts" (t·S·H) is back-substituted, and in "rst" and "srt" row 3 is t.
    ///
    /// Returns 0, or 1 when the rotation left by the factoring is not a rotation the Euler
    /// extraction accepts, or when the system for t is singular (its rows dependent even
    /// after scaling them to unit size, so that small but valid scales are still solved). In
    /// "trs", "tsr" and "str" the translation is then (0, 0, 0); in the other orders it is
    /// computed as usual. The scales and shears are written in every case.
    template <UT_RealElement V>
    int explode(const UT_TransformOrder& order, UT_Vector3T<V>& rotates, UT_Vector3T<V>& scales,
                UT_Vector3T<V>& translates, UT_Vector3T<V>* shears = nullptr) const;
    /// The components about the pivot point p: `explode` of T(p)·M·T(-p), so that a transform
    /// built about p gives back its components without the pivot.
    template <UT_RealElement V>
    int explode(const UT_TransformOrder& order, UT_Vector3T<V>& rotates, UT_Vector3T<V>& scales,
                UT_Vector3T<V>& translates, const UT_Vector3T<V>& pivot,
                UT_Vector3T<V>* shears = nullptr) const;
    /// The components inside the pivot frame: `explode` of P·T(p)·M·T(-p)·P⁻¹, P being the
    /// frame's rotation (X, Y, Z, degrees prepared in T as `xform` prepares them), which takes
    /// off exactly the frame that `xform` puts on.
    template <UT_RealElement V>
    int explode(const UT_TransformOrder& order, UT_Vector3T<V>& rotates, UT_Vector3T<V>& scales,
                UT_Vector3T<V>& translates, const UT_PivotFrame<V>& pivot,
                UT_Vector3T<V>* shears = nullptr) const;

    /// The same for a transform of the XY plane: the angle of the rotation, the x and y scales,
    /// the x and y translation and the one shear. Returns 1 without writing the angle or the
    /// translation when the rotation left is not orthonormal within 0.001, or when the
    /// translation's system is singular; the scales and the shear are written in every case.
    template <UT_RealElement V>
    int explode2D(const UT_TransformOrder& order, V& rotate, UT_Vector2T<V>& scales,
                  UT_Vector2T<V>& translates, V* shear = nullptr) const;
    /// About the pivot point (px, py, 0).
    template <UT_RealElement V>
    int explode2D(const UT_TransformOrder& order, V& rotate, UT_Vector2T<V>& scales,
                  UT_Vector2T<V>& translates, const UT_Vector2T<V>& pivot,
                  V* shear = nullptr) const;

    /// The rotation of M: the images of the three axes (M applied to the unit points, minus
    /// the image of the origin) made unit length, the second made orthogonal to the first,
    /// and the third their cross product, so a reflection is dropped. A zero first or second
    /// axis is rebuilt from the other two; with two or more zero axes out is the identity.
    template <UT_RealElement V>
    void extractRotationMatrix3(UT_Matrix3T<V>& out) const;

    /// The upper-left 3x3 block replaced by its closest rotation, or by its orthogonal polar
    /// factor (`UT_Matrix3T::toClosestRotation`, `UT_Matrix3T::polarDecompose`, with the same
    /// arguments); row 3 and column 3 are left alone. False, with M unchanged, when the
    /// iteration fails.
    bool toClosestRotation(UT_Matrix3T<T>* stretch, bool stretchFirst, int maxIterations,
                           T tolerance);
    bool polarDecompose(UT_Matrix3T<T>* stretch, bool stretchFirst, int maxIterations,
                        T tolerance);

    //---------------------------------------------------------------------------------------
    // Comparisons

    /// True for the same object without reading it; otherwise when every pair compares equal
    /// (+0 equals -0, NaN equals nothing).
    bool operator==(const UT_Matrix4T& b) const
    {
        if (this == &b)
            return true;
        for (int k = 0; k < 16; ++k)
            if (!(myM[k] == b.myM[k]))
                return false;
        return true;
    }
    bool operator!=(const UT_Matrix4T& b) const { return !(*this == b); }
    /// True for the same object; otherwise when |a - b| <= tol for all sixteen pairs (so a NaN
    /// or two equal infinities make it false).
    bool isEqual(const UT_Matrix4T& b, T tol) const;
    /// Every element equal to the identity's.
    bool isIdentity() const;
    bool isZero() const;

    //---------------------------------------------------------------------------------------
    // Scalar measures

    T trace() const { return myM[0] + myM[5] + myM[10] + myM[15]; }
    /// The sum of the sixteen products of corresponding elements, in storage order.
    T dot(const UT_Matrix4T& b) const;
    /// Row i dotted with row j; 0 when i or j is above 3.
    T rowDot(unsigned i, unsigned j) const;
    /// The sum of the squares of the elements, in storage order.
    T frobeniusNorm2() const;
    T frobeniusNorm() const { return std::sqrt(frobeniusNorm2()); }
    /// The largest column sum of absolute values.
    T norm1() const;
    /// The largest row sum of absolute values.
    T normInf() const;
    /// The largest absolute element.
    T normMax() const;

    /// By cofactors along row 0, the 3x3 minors along row 1 over the six 2x2 minors of rows
    /// 2 and 3.
    T determinant() const;
    /// The determinant of the upper-left 3x3 block, along its row 0.
    T determinant3() const;
    /// (-1)^(r+c) times the determinant of the 3x3 left without row r and column c, expanded
    /// along its first row; 0 when r or c is outside 0-3.
    T cofactor(int r, int c) const;
    /// The three indices other than i (0-3) in ascending order; any other i writes nothing.
    static void complementIndices(int i, int out[3]);

    //---------------------------------------------------------------------------------------
    // Inversion and linear solves: 0 for success, 1 for a matrix judged singular

    /// M := M⁻¹, the adjugate over the determinant d. 1 when |d| < 2^-23 (an absolute bound,
    /// for both element types; a NaN d passes), M then unchanged.
    int invert();
    /// target := M⁻¹ as `invert`; on 1 target is not written. target may be M.
    int invert(UT_Matrix4T& target) const;
    /// M := M⁻¹ by Gauss-Jordan elimination with full pivoting, refused (1) when the largest
    /// free element of a pass is not above tol; M is then left partly transformed. An affine
    /// M gets column 3 exactly (0, 0, 0, 1) back.
    int invertPivoted(T tol);
    /// target := M, then `invertPivoted` (0) on target.
    int invertPivoted(UT_Matrix4T& target) const;
    /// `invertPivoted` (0) in double precision, the result (partly transformed on 1) written
    /// back either way.
    int invertPivotedDouble();
    /// target := M, then `invertPivotedDouble` on target.
    int invertPivotedDouble(UT_Matrix4T& target) const;

    /// The row vector x with x·M = b, by Cramer's rule in T; b is converted to T and each
    /// result to V. 1, with x untouched, when the determinant is 0 or |det| < normMax⁴·2^-23,
    /// a bound that scales with the matrix. x must not be b.
    template <typename U, typename V>
    int solve(const UT_Vector4T<U>& b, UT_Vector4T<V>& x) const;
    /// The column vector x with M·x = b (x·Mᵀ = b); otherwise as `solve`.
    template <typename U, typename V>
    int solveTransposed(const UT_Vector4T<U>& b, UT_Vector4T<V>& x) const;

    //---------------------------------------------------------------------------------------
    // Projections and the rank-one update (projections compute in double)

    /// The orthographic projection of a camera with the zoom, the view width, the image and
    /// pixel aspect ratios, the near and far distances and the window (x0, x1, y0, y1; the
    /// full view is 0, 1, 0, 1). Overwrites every element.
    void orthographic(double zoom, double width, double aspect, double pixelAspect, double near,
                      double far, double windowX0, double windowX1, double windowY0,
                      double windowY1);
    /// The same with aspect·pixelAspect given as one ratio.
    void orthographic(double zoom, double width, double aspectRatio, double near, double far,
                      double windowX0, double windowX1, double windowY0,
                      double windowY1) requires std::is_same_v<T, float>;
    /// The perspective projection (row 2 carries -1 into column 3, m33 is 0).
    void perspective(double zoom, double aspect, double pixelAspect, double near, double far,
                     double windowX0, double windowX1, double windowY0, double windowY1);

    /// M[i][j] += s·a[i]·b[j]: s·a[i] is rounded to T, then times b[j] and added in the wider
    /// of T and V, the sum rounded to T.
    template <typename V>
    void outerProductUpdate(T s, const UT_Vector4T<V>& a, const UT_Vector4T<V>& b);

    //---------------------------------------------------------------------------------------
    // Hash, type tag and text

    /// The element hash chain over the sixteen elements in storage order; the lowest four bits
    /// of every pattern are ignored.
    uint32_t hash() const { return UThashElements(myM, 16); }
    /// The tag of the stream forms.
    static constexpr const char* typeTag()
    {
        return std::is_same_v<T, float> ? "UT_Matrix4" : "UT_DMatrix4";
    }
    /// The sixteen elements with the stream's precision set to 17 (restored afterwards), one
    /// blank between them, no tag and no newline.
    void writeValues(std::ostream& os) const;
    /// Prints "name " (when the name is not empty), then the rows in "%g" to standard error:
    /// the identity prints "[1,0,0,0 ,0,1,0,0 ,0,0,1,0 ,0,0,0,1]" and a newline.
    void dump(const char* name = nullptr) const;


    //---------------------------------------------------------------------------------------
    // Instance transforms (the arguments' element type V is free of T; products in T)

    /// M := the transform that places an instanced copy: p ↦ (p - pivot)·A + P + trans. A is
    /// orient's rotation (then rot's), its rows scaled by u·scale, when orient is given and
    /// its squared length lies outside ±1e-5; otherwise the 3x3 instance orientation of N,
    /// u, scale, up and rot (`UT_Matrix3T::instance`). Every pointer may be null.
    template <UT_RealElement V>
    void instance(const UT_Vector3T<V>& P, const UT_Vector3T<V>& N, T u,
                  const std::type_identity_t<UT_Vector3T<V>>* scale,
                  const std::type_identity_t<UT_Vector3T<V>>* up,
                  const std::type_identity_t<UT_QuaternionT<V>>* rot,
                  const std::type_identity_t<UT_Vector3T<V>>* trans,
                  const std::type_identity_t<UT_QuaternionT<V>>* orient,
                  const std::type_identity_t<UT_Vector3T<V>>* pivot = nullptr);
    /// M := the inverse of what `instance` builds for the same arguments, without inverting
    /// a matrix: q ↦ (q - P - trans)·B + pivot. A zero scale gives infinities.
    template <UT_RealElement V>
    void instanceInverse(const UT_Vector3T<V>& P, const UT_Vector3T<V>& N, T u,
                         const std::type_identity_t<UT_Vector3T<V>>* scale,
                         const std::type_identity_t<UT_Vector3T<V>>* up,
                         const std::type_identity_t<UT_QuaternionT<V>>* rot,
                         const std::type_identity_t<UT_Vector3T<V>>* trans,
                         const std::type_identity_t<UT_QuaternionT<V>>* orient,
                         const std::type_identity_t<UT_Vector3T<V>>* pivot = nullptr);
    /// M := M·S with S the scale by s along d (I + (s - 1)·d·dᵀ in the upper-left 3x3). With
    /// normalize d is made unit length in place first.
    template <UT_RealElement V>
    void scaleAlong(UT_Vector3T<V>& d, T s, bool normalize);

    //---------------------------------------------------------------------------------------
    // Matrix functions. log and sqrt throw the text theConvergenceFailure (a const char*)
    // and leave M unchanged when they fail.

    static constexpr const char* theConvergenceFailure =
        "Matrix square root failed to converge; matrix may be poorly conditioned.";
    /// M := exp(M) by scaling and squaring with the diagonal Padé approximant of degree q
    /// (q = 0 gives the identity).
    UT_Matrix4T& exp(int q);
    /// M := the principal logarithm: square roots until ‖Z - I‖ ≤ 0.5, then the series of
    /// log(I - W) up to the first term whose norm is at most tolerance, times 2^roots.
    UT_Matrix4T& log(T tolerance, int maxIterations);
    /// M := the principal square root by the Denman-Beavers iteration, returned once
    /// ‖Y·Y - M‖ ≤ tolerance.
    UT_Matrix4T& sqrt(T tolerance, int maxIterations);

    //---------------------------------------------------------------------------------------
    // Stream and JSON forms (UT_MatrixForms.h, UT_VectorForms.h)

    /// The tag and one space.
    std::ostream& writeTag(std::ostream& os) const
    {
        return UT_MatrixForms::writeTypeTag(os, typeTag());
    }
    /// One tagged record, binary when binary is non-zero; 0, or -1 once the stream has failed.
    int save(std::ostream& os, int binary) const
    {
        return UT_MatrixForms::save(os, myM, 16, typeTag(), binary != 0);
    }
    /// One record in the stream's mode; in text mode any first token stands for the tag.
    bool load(UT_IStream& is) { return UT_MatrixForms::load(is, myM, 16, typeTag(), false); }
    /// A uniform array of the sixteen elements in storage order.
    bool saveJSON(UT_JSONWriter& w) const { return UT_VectorForms::save(w, myM, 16); }
    bool saveJSON(UT_JSONNode& node) const { return UT_VectorForms::save(node, myM, 16); }
    /// Reads a flat array; a short or long one draws a non-fatal message and answers true.
    bool loadJSON(UT_JSONParser& p) { return UT_VectorForms::load(p, myM, 16, "4x4 matrix"); }

private:
    /// The upper-left 3x3 block := a.
    void setBlock3(const UT_Matrix3T<T>& a);
    void prescaleRows(T sx, T sy, T sz)
    {
        scaleRow(0, sx);
        scaleRow(1, sy);
        scaleRow(2, sz);
    }
    void scaleRow(int r, T s)
    {
        using R = UT_Matrix4Lanes::Row<T>;
        (R::load(myM + 4 * r) * R::splat(s)).store(myM + 4 * r);
    }

    static const UT_Matrix4T theIdentity;

    T myM[16];
};

/// The "{}" text "[m00, m01, ..., m33]", the elements in storage order formatted as floats
/// (float matrices) or doubles. Writes at most size characters and returns the number
/// written; a null buffer only counts them.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix4T<float>& m);
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix4T<double>& m);

/// s·A for a 64-bit s: for float matrices each element is widened, multiplied and rounded.
template <typename T>
UT_Matrix4T<T> operator*(double s, const UT_Matrix4T<T>& a)
{
    UT_Matrix4T<T> r;
    for (int k = 0; k < 16; ++k)
        r.data()[k] = T(s * double(a.data()[k]));
    return r;
}
/// A·B, each element summed left to right.
template <typename T>
UT_Matrix4T<T> operator*(const UT_Matrix4T<T>& a, const UT_Matrix4T<T>& b)
{
    UT_Matrix4T<T> r = a;
    r *= b;
    return r;
}
/// A - B element by element.
template <typename T>
UT_Matrix4T<T> operator-(const UT_Matrix4T<T>& a, const UT_Matrix4T<T>& b)
{
    UT_Matrix4T<T> r = a;
    r -= b;
    return r;
}

extern template class UT_Matrix4T<float>;
extern template class UT_Matrix4T<double>;
