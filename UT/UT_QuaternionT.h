/// UT_QuaternionT: the library's quaternion, a rotation (or, in its exponential forms, a
/// rotation vector or a logarithm) for the 3-vector and matrix types.
///
/// A plain value of four contiguous components x, y, z, w and nothing else, for float, double
/// and half: (x, y, z) is the vector part, w the real part, and (0, 0, 0, 1) the identity.
/// Nothing keeps it unit length; operations that need a unit quaternion say so. Products are
/// Hamilton products, a quaternion turns a vector as q ⊗ v ⊗ q*, and a rotation q1 followed by
/// q2 is q2 ⊗ q1, whose row-vector matrix is M(q1)·M(q2):
///
///     UT_QuaternionT<double> q(0, 0, std::sqrt(0.5), std::sqrt(0.5));   // 90° about z
///     q.rotate(UT_Vector3T<double>(1, 0, 0));                          // (0, 1, 0)
///     UT_Matrix3T<double> m;
///     q.rotationMatrix3(m);                                            // Rz(π/2)
///
/// The half instance computes each step in float and rounds the values it names to half (see
/// UT_VectorTypes.h for the rounding rule); where it turns a 3-vector to unit length it uses
/// the 3-vector rules. The degenerate-case threshold ε of the quaternion's own routines is
/// the smallest normal value of the element type: 2^-126, 2^-1022 and, for half, 2^-14. The
/// fixed tolerances are the single-precision 1e-5 in every instance.
///
/// Nothing allocates (the weighted mean of more than 64 inputs excepted), reports or checks
/// its arguments. The default constructor leaves the components uninitialised.
#pragma once

#include "UT_Matrix3T.h"
#include "UT_Matrix4T.h"
#include "UT_Vector3T.h"
#include "UT_VectorForms.h"
#include "UT_VectorTypes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

class UT_TransformOrder;

/// How one quaternion element type computes: the work type of an expression (float for
/// half), the threshold ε and the single-precision tolerance 1e-5 as that type compares them.
template <UT_QuaternionElement T>
struct UT_QuaternionTraitsT
{
    using E = UT_ElementTraitsT<T>;
    using Work = typename E::Work;

    static constexpr Work epsilon =
        std::is_same_v<T, half> ? Work(0x1p-14) : std::numeric_limits<Work>::min();
    static constexpr Work tolerance = Work(1e-5f);

    static Work work(T v) { return E::work(v); }
    /// A value of the work type held as the element type: rounded once for half.
    static T store(Work v) { return E::store(v); }
};

/// Float quaternions as one register of four lanes (x, y, z, w).
namespace UT_QuaternionLanes
{
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 load(const float* p)
{
    Float4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

/// a ⊗ b. Each lane forms its own four products and sums them exactly as the scalar formula
/// does: the vector lanes as (p1 + p2) + (p3 - p4), the real lane as p4 - ((p1 + p2) + p3).
inline Float4 product(Float4 a, Float4 b)
{
    const Float4 p1 =
        __builtin_shufflevector(a, a, 3, 3, 3, 0) * __builtin_shufflevector(b, b, 0, 1, 2, 0);
    const Float4 p2 =
        __builtin_shufflevector(a, a, 0, 1, 2, 1) * __builtin_shufflevector(b, b, 3, 3, 3, 1);
    const Float4 p3 =
        __builtin_shufflevector(a, a, 1, 2, 0, 2) * __builtin_shufflevector(b, b, 2, 0, 1, 2);
    const Float4 p4 =
        __builtin_shufflevector(a, a, 2, 0, 1, 3) * __builtin_shufflevector(b, b, 1, 2, 0, 3);
    const Float4 sum = p1 + p2;
    const Float4 vector = sum + (p3 - p4);
    const Float4 real = p4 - (sum + p3);
    // (v0, v1, v2, r3) in two shuffles of two sources each.
    const Float4 high = __builtin_shufflevector(vector, real, 2, 2, 7, 7);
    return __builtin_shufflevector(vector, high, 0, 1, 4, 6);
}

/// (-x, -y, -z, w) by flipping the sign bits.
inline Float4 conjugate(Float4 q)
{
    const Int4 signs = {int32_t(0x80000000u), int32_t(0x80000000u), int32_t(0x80000000u), 0};
    return Float4(Int4(q) ^ signs);
}
} // namespace UT_QuaternionLanes

template <UT_QuaternionElement T>
class UT_QuaternionT
{
    using E = UT_ElementTraitsT<T>;
    using Q = UT_QuaternionTraitsT<T>;
    using Work = typename Q::Work;

public:
    using value_type = T;

    //---------------------------------------------------------------------------------------
    // Construction and access

    UT_QuaternionT() = default;
    constexpr UT_QuaternionT(T x, T y, T z, T w) : myQ{x, y, z, w} {}
    /// Conversion between element types: float and double either way (double rounded to
    /// float), and half from float or from double (through float).
    template <UT_QuaternionElement S>
    requires(!std::is_same_v<S, T> &&
             !std::is_same_v<S, half>) explicit constexpr UT_QuaternionT(const UT_QuaternionT<S>& q)
        : myQ{UTconvertElement<T>(q.x()), UTconvertElement<T>(q.y()), UTconvertElement<T>(q.z()),
              UTconvertElement<T>(q.w())}
    {
    }
    /// The rotation by angle about the axis, as `setFromAngleAxis` builds it.
    UT_QuaternionT(T angle, const UT_Vector3T<T>& axis, int normalize)
    {
        setFromAngleAxis(angle, axis, normalize);
    }
    /// The rotation of the Euler angles in the order's rotation order, as `setFromEulerAngles`
    /// builds it.
    UT_QuaternionT(const UT_Vector3T<T>& angles, const UT_TransformOrder& order)
    {
        setFromEulerAngles(angles, order);
    }

    void assign(T x, T y, T z, T w)
    {
        myQ[0] = x;
        myQ[1] = y;
        myQ[2] = z;
        myQ[3] = w;
    }
    /// (0, 0, 0, 1).
    void identity() { assign(E::zero(), E::zero(), E::zero(), E::one()); }

    constexpr T x() const { return myQ[0]; }
    constexpr T y() const { return myQ[1]; }
    constexpr T z() const { return myQ[2]; }
    constexpr T w() const { return myQ[3]; }
    T& x() { return myQ[0]; }
    T& y() { return myQ[1]; }
    T& z() { return myQ[2]; }
    T& w() { return myQ[3]; }
    /// Component i in storage order (0-3: x, y, z, w), unchecked.
    constexpr T operator()(int32_t i) const { return myQ[i]; }
    T& operator()(int32_t i) { return myQ[i]; }
    T* data() { return myQ; }
    constexpr const T* data() const { return myQ; }
    static constexpr int tupleSize() { return 4; }

    //---------------------------------------------------------------------------------------
    // Comparison

    /// All four components equal as floating-point values: +0 equals -0, NaN equals nothing.
    bool operator==(const UT_QuaternionT& b) const
    {
        for (int i = 0; i < 4; ++i)
            if (!(E::value(myQ[i]) == E::value(b.myQ[i])))
                return false;
        return true;
    }
    bool operator!=(const UT_QuaternionT& b) const { return !(*this == b); }

    /// True when every |q_i - b_i| <= tol, or every |-q_i - b_i| <= tol: q and -q, the same
    /// rotation, compare equal. A NaN component fails its test.
    bool isEqual(const UT_QuaternionT& b, T tol) const;

    //---------------------------------------------------------------------------------------
    // Arithmetic; each compound operator changes this quaternion and returns it

    /// this = this ⊗ b.
    UT_QuaternionT& operator*=(const UT_QuaternionT& b)
    {
        *this = product(*this, b);
        return *this;
    }
    /// Every component times s (half: each product rounded).
    UT_QuaternionT& operator*=(T s)
    {
        const Work f = Q::work(s);
        for (T& c : myQ)
            c = Q::store(Q::work(c) * f);
        return *this;
    }
    /// Component-wise sum.
    UT_QuaternionT& operator+=(const UT_QuaternionT& b)
    {
        for (int i = 0; i < 4; ++i)
            myQ[i] = Q::store(Q::work(myQ[i]) + Q::work(b.myQ[i]));
        return *this;
    }
    /// this = this ⊗ b⁻¹, b inverted by the rule of `invert`.
    UT_QuaternionT& operator/=(const UT_QuaternionT& b)
    {
        UT_QuaternionT inverse = b;
        inverse.invert();
        return *this *= inverse;
    }
    /// Every component times 1/s, the reciprocal formed once as the element type; s = 0
    /// gives infinities or NaN.
    UT_QuaternionT& operator/=(T s) { return *this *= Q::store(Work(1) / Q::work(s)); }

    /// (-x, -y, -z, w), by flipping the sign bits.
    void conjugate()
    {
        for (int i = 0; i < 3; ++i)
            myQ[i] = E::negate(myQ[i]);
    }
    /// Flips the sign bits of all four components: (0, 0, 0, 1) becomes (-0, -0, -0, -1).
    void negate()
    {
        for (T& c : myQ)
            c = E::negate(c);
    }

    /// (-x, -y, -z, w) / |q|², the reciprocal of |q|² formed once (in double for float). A
    /// quaternion whose |q|² is not above ε (or is NaN) is left unchanged.
    void invert();

    /// Scales to unit length by one reciprocal of the length. A quaternion whose |q|² is not
    /// above ε (or is NaN), or exactly 1, is left unchanged.
    void normalize();

    /// x² + y² + z² + w² (half: rounded to half).
    T length2() const
    {
        const Work x = Q::work(myQ[0]), y = Q::work(myQ[1]), z = Q::work(myQ[2]),
                   w = Q::work(myQ[3]);
        return Q::store(x * x + y * y + z * z + w * w);
    }
    /// The square root of `length2`.
    T length() const { return Q::store(std::sqrt(Q::work(length2()))); }

    /// e^q: (v·sin|v|/|v|·e^w, cos|v|·e^w), with the factor sin|v|/|v| taken as 1 when |v|
    /// is not above ε. The zero quaternion gives the identity.
    UT_QuaternionT exp() const;
    /// log q: (v·acos(w/|q|)/|v|, log|q|), with the factor 1 when |v| is not above ε and the
    /// real part 0 when |q| is 0. For a unit q it is (θ·u, 0), u the axis and θ half the
    /// angle; the logarithms of (0, 0, 0, ±1) and of zero are zero.
    UT_QuaternionT log() const;

    /// The vector part of q ⊗ (v, 0) ⊗ q*, as two products in that order: v turned by the
    /// rotation for a unit q, and also scaled by |q|² otherwise.
    UT_Vector3T<T> rotate(const UT_Vector3T<T>& v) const { return turn<false>(v); }
    /// The vector part of q* ⊗ (v, 0) ⊗ q: v turned by the inverse rotation.
    UT_Vector3T<T> rotateInverse(const UT_Vector3T<T>& v) const { return turn<true>(v); }

    /// The element hash chain over x, y, z, w: a quaternion hashes like the 4-vector of its
    /// components.
    constexpr uint32_t hash() const { return UThashElements(myQ, 4); }

    //---------------------------------------------------------------------------------------
    // Rotations: angle and axis, rotation vectors, Euler angles, matrices. Angles are radians.

    /// (axis·sin(angle/2), cos(angle/2)); a non-zero `normalize` first makes a copy of the axis
    /// unit length by the 3-vector rule. A non-unit axis without it gives a non-unit result.
    void setFromAngleAxis(T angle, const UT_Vector3T<T>& axis, int normalize);
    /// The angle in [0, 2π] (2·atan2(|v|, w), not wrapped) and the unit axis; a vector part
    /// that the 3-vector rule cannot normalise gives angle 0 about (0, 0, 1).
    void toAngleAxis(T& angle, UT_Vector3T<T>& axis) const;
    /// The unit axis times the angle of `toAngleAxis`; (0, 0, 0) for the degenerate case.
    UT_Vector3T<T> toRotationVector() const;
    /// The rotation by |r| about r. Below |r| = 1e-5^(1/4) the factor sin(|r|/2)/|r| is its
    /// series 0.5 - |r|²/48, which also covers r = 0.
    void setFromRotationVector(const UT_Vector3T<T>& r);

    /// The rotation of the angles about x, y and z composed in the order's rotation order: the
    /// component codes are walked from the last slot to the first, multiplying on the right,
    /// so that the rotation named first acts first. For "xyz" this is qz ⊗ qy ⊗ qx, whose
    /// matrix is Rx·Ry·Rz.
    void setFromEulerAngles(const UT_Vector3T<T>& angles, const UT_TransformOrder& order);
    /// The Euler angles of the order, extracted from the rotation's double matrix; what the
    /// extraction leaves unwritten is 0.
    UT_Vector3T<T> toEulerAngles(const UT_TransformOrder& order) const;

    /// The rotation as a row-vector matrix (v·M = `rotate`(v)), 2/|q|² scaling it, so that any
    /// non-degenerate q gives a rotation. |q|² within ±1e-5 gives the identity.
    template <UT_RealElement S> void rotationMatrix3(UT_Matrix3T<S>& m) const
    {
        writeRotation<false, false>(m);
    }
    /// The transpose of `rotationMatrix3`: the inverse rotation for row vectors.
    template <UT_RealElement S> void inverseRotationMatrix3(UT_Matrix3T<S>& m) const
    {
        writeRotation<true, false>(m);
    }
    /// `rotationMatrix3` in the upper-left 3x3 block and the identity elsewhere, except that
    /// only |q|² <= 0 gives the identity: a tiny q still gives its rotation.
    template <UT_RealElement S> void rotationMatrix4(UT_Matrix4T<S>& m) const;

    /// The rotation of a row-vector rotation matrix. For a matrix made by `rotationMatrix3`
    /// from a unit q this is q or -q: w >= 0 when the trace is at least -1e-5, else the
    /// component of the largest diagonal element is non-negative.
    template <UT_RealElement S> void setFromRotationMatrix3(const UT_Matrix3T<S>& m);
    /// The rotation closest to any 3x3 matrix: its rotation factor by the closest-rotation
    /// polar iteration (at most 64 steps to a tolerance of 2^-23), which also turns a mirrored
    /// matrix into a rotation. A matrix for which the iteration fails (a singular one) gives
    /// the identity.
    template <UT_RealElement S> void setFromMatrix3(const UT_Matrix3T<S>& m);

    /// The shortest-arc rotation that turns the unit vector a into the unit vector b: about
    /// a × b by the angle between them. For opposite directions (a·b + 1 within ±1e-5) the
    /// axis is `UTperpendicularUnitVector`(a), a half turn.
    void setRotationBetween(const UT_Vector3T<T>& a, const UT_Vector3T<T>& b);

    //---------------------------------------------------------------------------------------
    // Interpolation, averaging and angular motion

    /// Spherical interpolation from this quaternion (t = 0) to q1 (t = 1) along the shorter
    /// arc, with the weight of this quaternion following s = 1 - (1 - bias)·t: with bias 0 the
    /// familiar slerp, and at t = 1 with bias b the sum q1 + q0·sin(bθ)/sin θ. Inputs within
    /// 1e-5 of each other (dot product) are blended linearly. Weights and sums are in double
    /// for float and half; the result is not normalised.
    UT_QuaternionT slerp(const UT_QuaternionT& q1, T t, T bias) const;

    /// this = a + (b - a)·t, component-wise; no sign alignment and no normalisation.
    void lerp(const UT_QuaternionT& a, const UT_QuaternionT& b, T t)
    {
        for (int i = 0; i < 4; ++i)
        {
            const Work ai = Q::work(a.myQ[i]);
            myQ[i] = Q::store(ai + (Q::work(b.myQ[i]) - ai) * Q::work(t));
        }
    }
    /// this = this + (b - this)·t, component-wise.
    void lerp(const UT_QuaternionT& b, T t) { lerp(*this, b, t); }

    /// Raises this unit quaternion to the power p: the rotation about the same axis by p times
    /// the angle. Near the identity or its negative (|sin θ| <= 1e-5) the vector part stays;
    /// (0, 0, 0, -1) gives (0, 0, 0, cos pπ), which need not be unit.
    void power(T p);

    /// The weighted mean rotation of the n quaternions: the fixed point where the weighted
    /// logarithms of the inputs relative to the mean cancel, refined from the normalised,
    /// sign-aligned weighted sum until a step's squared length is at most tol² (at least one
    /// and at most 101 steps). The weights are used as given, so they should sum to 1. No
    /// input gives the identity; one input gives it normalised (negated for a negative weight);
    /// a weighted sum of length at most ε falls back to the first input as it stands.
    void setWeightedAverage(const UT_QuaternionT* quaternions, const T* weights, int64_t n, T tol);

    /// The angular velocity that turns this unit orientation into q1 in time dt: the axis of
    /// q1 ⊗ this⁻¹ times its angle, taken in (-π, π], over dt. dt = 0 gives infinities or NaN.
    UT_Vector3T<T> angularVelocity(const UT_QuaternionT& q1, T dt) const;

    /// out = (ω/2, 0) ⊗ this, the time derivative of this orientation under the angular
    /// velocity ω of the fixed frame. Returns out.
    UT_QuaternionT& derivative(const UT_Vector3T<T>& omega, UT_QuaternionT& out) const;

    /// Advances this orientation by ω over dt: exactly, by the rotation |ω|·dt about ω taken
    /// on the left (the norm is kept); or by a first-order step along `derivative` followed by
    /// `normalize`.
    void integrateAngularVelocity(const UT_Vector3T<T>& omega, T dt, bool exact);


    // Stream and JSON forms (UT_VectorForms.h): the bare components in storage order.

    /// Binary: the components big-endian; ASCII: the components with one space between them.
    std::ostream& save(std::ostream& os, bool binary) const
    {
        return UT_VectorForms::save(os, myQ, 4, binary);
    }
    /// Reads the record in the stream's mode; true when all 4 components were read.
    bool load(UT_IStream& is) { return UT_VectorForms::load(is, myQ, 4); }
    bool save(UT_JSONWriter& w) const { return UT_VectorForms::save(w, myQ, 4); }
    bool save(UT_JSONNode& node) const { return UT_VectorForms::save(node, myQ, 4); }
    bool load(UT_JSONParser& p) { return UT_VectorForms::load(p, myQ, 4, "quaternion"); }

private:
    /// a ⊗ b from the values of both, so the result may be stored into either.
    static UT_QuaternionT product(const UT_QuaternionT& a, const UT_QuaternionT& b);

    /// The vector part of q ⊗ (v, 0) ⊗ q*, or of q* ⊗ (v, 0) ⊗ q when `Inverse` is set.
    template <bool Inverse> UT_Vector3T<T> turn(const UT_Vector3T<T>& v) const;

    /// (v, 0).
    static constexpr UT_QuaternionT pure(const UT_Vector3T<T>& v)
    {
        return UT_QuaternionT(v.x(), v.y(), v.z(), E::zero());
    }
    constexpr UT_Vector3T<T> vectorPart() const { return UT_Vector3T<T>(myQ[0], myQ[1], myQ[2]); }

    /// The row-form rotation with s = 2/|q|² (or its transpose) into the 3x3 block of m; the
    /// 4x4 form scales by 2/|q|² whenever |q|² > 0.
    template <bool Transposed, bool Block4, typename M> void writeRotation(M& m) const;

    T myQ[4];
};

/// Every component of q times s.
template <UT_QuaternionElement T>
inline UT_QuaternionT<T> operator*(T s, const UT_QuaternionT<T>& q)
{
    UT_QuaternionT<T> r = q;
    return r *= s;
}

//-------------------------------------------------------------------------------------------
// Inline members

template <UT_QuaternionElement T>
inline UT_QuaternionT<T> UT_QuaternionT<T>::product(const UT_QuaternionT& a,
                                                    const UT_QuaternionT& b)
{
    if constexpr (std::is_same_v<T, half>)
    {
        // The real part in float, rounded once; the vector part by the half 3-vector
        // operations, (a.w·b.v + b.w·a.v) + a.v × b.v, rounded at each step.
        const float w = float(a.myQ[3]) * float(b.myQ[3]) -
                        (float(a.myQ[0]) * float(b.myQ[0]) + float(a.myQ[1]) * float(b.myQ[1]) +
                         float(a.myQ[2]) * float(b.myQ[2]));
        const UT_Vector3T<half> av = a.vectorPart(), bv = b.vectorPart();
        const UT_Vector3T<half> v = (float(a.myQ[3]) * bv + float(b.myQ[3]) * av) + UTcross(av, bv);
        return UT_QuaternionT(v.x(), v.y(), v.z(), Q::store(w));
    }
    else
    {
        // Written out per component: over arrays, compilers vectorise this across
        // quaternions, which beats the one-register form (see `turn`).
        const T ax = a.myQ[0], ay = a.myQ[1], az = a.myQ[2], aw = a.myQ[3];
        const T bx = b.myQ[0], by = b.myQ[1], bz = b.myQ[2], bw = b.myQ[3];
        return UT_QuaternionT(
            aw * bx + ax * bw + (ay * bz - az * by), aw * by + ay * bw + (az * bx - ax * bz),
            aw * bz + az * bw + (ax * by - ay * bx), aw * bw - (ax * bx + ay * by + az * bz));
    }
}

template <UT_QuaternionElement T>
template <bool Inverse>
inline UT_Vector3T<T> UT_QuaternionT<T>::turn(const UT_Vector3T<T>& v) const
{
    if constexpr (std::is_same_v<T, float>)
    {
        // Both products in registers.
        namespace L = UT_QuaternionLanes;
        const L::Float4 q = L::load(myQ), c = L::conjugate(q);
        const L::Float4 p = {v.x(), v.y(), v.z(), 0.0f};
        const L::Float4 r =
            Inverse ? L::product(L::product(c, p), q) : L::product(L::product(q, p), c);
        return UT_Vector3T<T>(r[0], r[1], r[2]);
    }
    else
    {
        UT_QuaternionT c = *this;
        c.conjugate();
        if constexpr (Inverse)
            return product(product(c, pure(v)), *this).vectorPart();
        else
            return product(product(*this, pure(v)), c).vectorPart();
    }
}

template <UT_QuaternionElement T>
inline void UT_QuaternionT<T>::invert()
{
    const T n = length2();
    if (!(Q::work(n) > Q::epsilon))
        return;
    T r;
    if constexpr (std::is_same_v<T, float>)
        r = float(1.0 / double(n));
    else
        r = Q::store(Work(1) / Q::work(n));
    const Work f = Q::work(r);
    for (int i = 0; i < 3; ++i)
        myQ[i] = Q::store(Q::work(E::negate(myQ[i])) * f);
    myQ[3] = Q::store(Q::work(myQ[3]) * f);
}

template <UT_QuaternionElement T>
inline void UT_QuaternionT<T>::normalize()
{
    const T n = length2();
    if (!(Q::work(n) > Q::epsilon) || Q::work(n) == 1)
        return;
    if constexpr (std::is_same_v<T, half>)
        *this /= Q::store(std::sqrt(Q::work(n))); // the half length, then its half reciprocal
    else
        *this *= T(1) / std::sqrt(n);
}

template <UT_QuaternionElement T>
template <bool Transposed, bool Block4, typename M>
inline void UT_QuaternionT<T>::writeRotation(M& m) const
{
    using S = typename M::value_type;
    const T n = length2();
    const Work nw = Q::work(n);
    // The 3x3 forms treat |q|² within ±1e-5 as no rotation; the 4x4 form only |q|² <= 0.
    const bool identity = Block4 ? !(nw > 0) : std::abs(nw) <= Q::tolerance;
    const auto put = [&m](unsigned i, unsigned j, Work v)
    {
        if constexpr (Transposed)
            m(j, i) = S(v);
        else
            m(i, j) = S(v);
    };
    if constexpr (!Block4)
    {
        if (identity)
        {
            m = UT_Matrix3T<S>(1.0);
            return;
        }
    }
    const auto round = [](Work v) { return Q::work(Q::store(v)); };
    const Work s = identity ? Work(0) : round(Work(2) / nw);
    const Work x = Q::work(myQ[0]), y = Q::work(myQ[1]), z = Q::work(myQ[2]), w = Q::work(myQ[3]);
    const Work xs = round(x * s), ys = round(y * s), zs = round(z * s);
    const Work wx = round(w * xs), wy = round(w * ys), wz = round(w * zs);
    const Work xx = round(x * xs), xy = round(x * ys), xz = round(x * zs);
    const Work yy = round(y * ys), yz = round(y * zs), zz = round(z * zs);
    put(0, 0, 1 - (yy + zz));
    put(0, 1, xy + wz);
    put(0, 2, xz - wy);
    put(1, 0, xy - wz);
    put(1, 1, 1 - (xx + zz));
    put(1, 2, yz + wx);
    put(2, 0, xz + wy);
    put(2, 1, yz - wx);
    put(2, 2, 1 - (xx + yy));
    if constexpr (Block4)
    {
        m(0, 3) = m(1, 3) = m(2, 3) = 0;
        m(3, 0) = m(3, 1) = m(3, 2) = 0;
        m(3, 3) = 1;
    }
}

template <UT_QuaternionElement T>
template <UT_RealElement S>
inline void UT_QuaternionT<T>::rotationMatrix4(UT_Matrix4T<S>& m) const
{
    writeRotation<false, true>(m);
}

template <UT_QuaternionElement T>
template <UT_RealElement S>
inline void UT_QuaternionT<T>::setFromRotationMatrix3(const UT_Matrix3T<S>& m)
{
    // A half quaternion from a float matrix rounds every value it names; from a double matrix,
    // and every other pairing, computes in the matrix's type and rounds only the results.
    constexpr bool halfSteps = std::is_same_v<T, half> && std::is_same_v<S, float>;
    const auto round = [](S v) -> S
    {
        if constexpr (halfSteps)
            return float(UThalfFromFloat(v));
        else
            return v;
    };
    const S tolerance = S(1e-5f);
    const S t = round(m(0, 0) + m(1, 1) + m(2, 2));
    S q[4];
    if (t >= -tolerance)
    {
        const S d = round(std::sqrt(t + 1));
        const S r = round(S(0.5) / d);
        q[3] = round(d / 2);
        q[0] = round((m(1, 2) - m(2, 1)) * r);
        q[1] = round((m(2, 0) - m(0, 2)) * r);
        q[2] = round((m(0, 1) - m(1, 0)) * r);
    }
    else
    {
        // The largest diagonal element; ties keep the lower index.
        unsigned i = m(1, 1) > m(0, 0) ? 1 : 0;
        if (m(2, 2) > m(i, i))
            i = 2;
        const unsigned j = (i + 1) % 3, k = (i + 2) % 3;
        const S d = round(std::sqrt(m(i, i) - (m(j, j) + m(k, k)) + 1));
        const S r = round(S(0.5) / d);
        q[i] = round(d / 2);
        q[3] = round((m(j, k) - m(k, j)) * r);
        q[j] = round((m(i, j) + m(j, i)) * r);
        q[k] = round((m(i, k) + m(k, i)) * r);
    }
    for (int c = 0; c < 4; ++c)
        myQ[c] = UTconvertElement<T>(q[c]);
}

/// The "{}" text "[{0}, {1}, {2}, {3}]" of the components, each formatted as
/// its element kind with an empty spec; at most size characters, the length produced returned.
template <UT_QuaternionElement T>
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_QuaternionT<T>& v)
{
    return UT_VectorForms::format(buffer, size, v.data(), 4);
}

extern template class UT_QuaternionT<float>;
extern template class UT_QuaternionT<double>;
extern template class UT_QuaternionT<half>;
