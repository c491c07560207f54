/*
 * Computes the quaternion operations too large for the header: exponential and logarithm,
 * conversions to and from other rotation forms, interpolation, averaging and angular motion. They
 * combine the header's inline product, invert and normalize; averaging rests on log and exp, and
 * exact integration on the angle-axis form. Expressions run in the work type, and the recurring
 * Q::work(Q::store(...)) rounds an intermediate to the element type, so dropping one changes
 * results for half. The explicit instantiations at the end provide the code for the three element
 * types.
 */
#include "UT_QuaternionT.h"

#include "UT_TempBuffer.h"
#include "UT_TransformOrder.h"
#include "UT_Vector3Geometry.h"

#include <algorithm>

namespace
{
constexpr double thePi = 3.141592653589793;
constexpr double theTwoPi = 6.283185307179586;

// Rounding can push a cosine just past 1 or -1, where acos would return NaN; the callers clamp
// before taking it.
template <typename W> W clampUnit(W v)
{
    return std::clamp(v, W(-1), W(1));
}
} // namespace

template <UT_QuaternionElement T>
bool UT_QuaternionT<T>::isEqual(const UT_QuaternionT& b, T tol) const
{
    const Work t = Q::work(tol);
    // Both signs are tested in one pass. For (0, 0, 0, 1) against (0, 0, 0, -1), same fails at w
    // while opposite holds throughout, so the result is true.
    bool same = true, opposite = true;
    for (int i = 0; i < 4; ++i)
    {
        const Work c = Q::work(myQ[i]), o = Q::work(b.myQ[i]);
        same = same && std::abs(c - o) <= t;
        opposite = opposite && std::abs(Q::work(E::negate(myQ[i])) - o) <= t;
    }
    return same || opposite;
}

template <UT_QuaternionElement T>
UT_QuaternionT<T> UT_QuaternionT<T>::exp() const
{
    const Work x = Q::work(myQ[0]), y = Q::work(myQ[1]), z = Q::work(myQ[2]);
    const Work theta = Q::work(Q::store(std::sqrt(x * x + y * y + z * z)));
    // The threshold avoids 0/0 at a zero vector part, where sin θ/θ tends to 1. For (0, 0, π/4,
    // 0), k is about 0.9003 and the result (0, 0, 0.7071, 0.7071), a quarter turn about z.
    const Work k = theta > Q::epsilon ? Q::work(Q::store(std::sin(theta) / theta)) : Work(1);
    const Work e = Q::work(Q::store(std::exp(Q::work(myQ[3]))));
    const Work c = Q::work(Q::store(std::cos(theta)));
    const Work ke = Q::work(Q::store(k * e));
    return UT_QuaternionT(Q::store(x * ke), Q::store(y * ke), Q::store(z * ke), Q::store(e * c));
}

template <UT_QuaternionElement T>
UT_QuaternionT<T> UT_QuaternionT<T>::log() const
{
    const Work x = Q::work(myQ[0]), y = Q::work(myQ[1]), z = Q::work(myQ[2]), w = Q::work(myQ[3]);
    const Work s = x * x + y * y + z * z;
    const Work n = Q::work(Q::store(std::sqrt(s + w * w)));
    // A thetaV above ε implies n > 0, so the division w / n below needs no guard of its own. The
    // acos covers [0, π] without folding: q and -q have different logarithms, which is why
    // setWeightedAverage aligns signs before calling this.
    const Work thetaV = Q::work(Q::store(std::sqrt(s)));
    Work k = 1;
    if (thetaV > Q::epsilon)
        k = Q::work(Q::store(std::acos(clampUnit(w / n)) / thetaV));
    // log 0 would be -∞: the zero quaternion's logarithm is zero.
    const T real = n <= 0 ? E::zero() : Q::store(std::log(n));
    return UT_QuaternionT(Q::store(x * k), Q::store(y * k), Q::store(z * k), real);
}

//-------------------------------------------------------------------------------------------
// Rotations

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::setFromAngleAxis(T angle, const UT_Vector3T<T>& axis, int normalize)
{
    const Work h = Q::work(Q::store(Q::work(angle) * Work(0.5)));
    const Work s = Q::work(Q::store(std::sin(h)));
    UT_Vector3T<T> a = axis;
    if (normalize)
        a.normalize();
    assign(Q::store(Q::work(a.x()) * s), Q::store(Q::work(a.y()) * s), Q::store(Q::work(a.z()) * s),
           Q::store(std::cos(h)));
}

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::toAngleAxis(T& angle, UT_Vector3T<T>& axis) const
{
    axis = vectorPart();
    const T length = axis.normalize();
    if (Q::work(length) == 0)
    {
        angle = E::zero();
        axis.assign(E::zero(), E::zero(), E::one());
        return;
    }
    // Using atan2 on both parts makes the length of q cancel: (0, 0, 1, 1) gives 2·atan2(1, 1) =
    // π/2, just as its unit form does. A negative w gives an angle above π.
    angle = Q::store(2 * std::atan2(Q::work(length), Q::work(myQ[3])));
}

template <UT_QuaternionElement T>
UT_Vector3T<T> UT_QuaternionT<T>::toRotationVector() const
{
    T angle;
    UT_Vector3T<T> axis;
    toAngleAxis(angle, axis);
    return axis * Q::work(angle);
}

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::setFromRotationVector(const UT_Vector3T<T>& r)
{
    // The fourth root of the single-precision 1e-5 (of its half value for half), below which
    // sin(L/2)/L is taken from its series.
    static const Work theSeriesBound =
        Q::work(Q::store(std::sqrt(std::sqrt(Q::work(Q::store(Work(1e-5f)))))));
    const T length = r.length();
    const Work l = Q::work(length);
    Work k;
    // The series drops the term l⁴/3840, which at the bound (l about 0.056) is roughly 2.6e-9. It
    // also avoids the 0/0 of a zero vector, for which k is 0.5 and the result the identity.
    if (l > theSeriesBound)
        k = Q::work(Q::store(std::sin(l / 2) / l));
    else
    {
        const double ld = l;
        k = Q::work(UTconvertElement<T>(0.5 - ld * ld / 48));
    }
    assign(Q::store(Q::work(r.x()) * k), Q::store(Q::work(r.y()) * k), Q::store(Q::work(r.z()) * k),
           Q::store(std::cos(l / 2)));
}

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::setFromEulerAngles(const UT_Vector3T<T>& angles,
                                           const UT_TransformOrder& order)
{
    // The rotation about one axis: (sin(a/2) on that axis, cos(a/2)), zeros elsewhere.
    const auto aboutAxis = [](T angle, int axis)
    {
        const Work h = Q::work(Q::store(Q::work(angle) * Work(0.5)));
        UT_QuaternionT r(E::zero(), E::zero(), E::zero(), Q::store(std::cos(h)));
        // The axis number doubles as the storage index of the matching vector component.
        r.myQ[axis] = Q::store(std::sin(h));
        return r;
    };
    const UT_QuaternionT qx = aboutAxis(angles.x(), 0), qy = aboutAxis(angles.y(), 1),
                         qz = aboutAxis(angles.z(), 2);
    UT_QuaternionT q;
    q.identity();
    // Five slots are walked because the order also holds translate and scale; these leave q alone,
    // so only the relative order of the three rotations matters.
    for (int slot = 4; slot >= 0; --slot)
    {
        switch (order(slot))
        {
        case UT_TransformOrder::ROTATE_X:
            q = product(q, qx);
            break;
        case UT_TransformOrder::ROTATE_Y:
            q = product(q, qy);
            break;
        case UT_TransformOrder::ROTATE_Z:
            q = product(q, qz);
            break;
        default: // translate and scale
            break;
        }
    }
    *this = q;
}

template <UT_QuaternionElement T>
UT_Vector3T<T> UT_QuaternionT<T>::toEulerAngles(const UT_TransformOrder& order) const
{
    // The matrix form divides by |q|², so q need not be unit. Its entries are still computed in
    // the work type; double only keeps the extraction from adding coarser rounding.
    UT_Matrix3T<double> m;
    rotationMatrix3(m);
    UT_Vector3T<double> angles(0, 0, 0);
    (void)m.extractEulerRotation(angles, order);
    if constexpr (std::is_same_v<T, double>)
        return angles;
    else
        return UT_Vector3T<T>(angles);
}

template <UT_QuaternionElement T>
template <UT_RealElement S>
void UT_QuaternionT<T>::setFromMatrix3(const UT_Matrix3T<S>& m)
{
    // The iteration changes a copy, and on failure the identity replaces whatever it left there.
    // The polar step must come first because setFromRotationMatrix3 reads the trace and
    // off-diagonal differences without checking that they belong to a rotation.
    UT_Matrix3T<S> rotation = m;
    if (!rotation.toClosestRotation(nullptr, true, 64, S(0x1p-23)))
        rotation = UT_Matrix3T<S>(1.0);
    setFromRotationMatrix3(rotation);
}

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::setRotationBetween(const UT_Vector3T<T>& a, const UT_Vector3T<T>& b)
{
    // For unit vectors at angle θ, (a × b, 1 + a·b) is the wanted quaternion times 2·cos(θ/2), and
    // normalize removes that factor without any trigonometry. For a = x and b = y it is (0, 0, 1,
    // 1), which becomes (0, 0, 0.7071, 0.7071).
    const T w = Q::store(Q::work(UTdot(a, b)) + 1);
    UT_Vector3T<T> axis;
    if (std::abs(Q::work(w)) <= Q::tolerance)
        UTperpendicularUnitVector(axis, a); // opposite directions: a × b vanishes
    else
        axis = UTcross(a, b);
    assign(axis.x(), axis.y(), axis.z(), w);
    normalize();
}

//-------------------------------------------------------------------------------------------
// Interpolation, averaging and angular motion

template <UT_QuaternionElement T>
UT_QuaternionT<T> UT_QuaternionT<T>::slerp(const UT_QuaternionT& q1, T t, T bias) const
{
    UT_QuaternionT other = q1;
    const Work x = Q::work(myQ[0]), y = Q::work(myQ[1]), z = Q::work(myQ[2]), w = Q::work(myQ[3]);
    double d = Q::work(Q::store(x * Q::work(other.myQ[0]) + y * Q::work(other.myQ[1]) +
                                z * Q::work(other.myQ[2]) + w * Q::work(other.myQ[3])));
    // q and -q are the same rotation, so flipping the copy of q1 picks the shorter arc and keeps
    // d, the cosine of the angle, non-negative.
    if (d < 0)
    {
        other.negate();
        d = -d;
    }
    const double td = Q::work(t);
    // The weight of this quaternion follows s, which is 1 - t for bias 0.
    const double s = Q::work(UTconvertElement<T>(1 - (1 - double(Q::work(bias))) * td));
    // The linear weights stand when d is close to 1, where sin θ would approach zero as a divisor,
    // and also when non-unit inputs push d above 1. For perpendicular quaternions at t = 0.5 and
    // bias 0, the branch below gives both weights 0.7071 instead of 0.5.
    double w0 = s, w1 = td;
    if (d - 1 < -double(1e-5f))
    {
        const double theta = std::acos(clampUnit(d));
        const double sinTheta = std::sin(theta);
        w0 = std::sin(s * theta) / sinTheta;
        w1 = std::sin(td * theta) / sinTheta;
    }
    UT_QuaternionT r;
    for (int i = 0; i < 4; ++i)
        r.myQ[i] =
            UTconvertElement<T>(double(Q::work(myQ[i])) * w0 + double(Q::work(other.myQ[i])) * w1);
    return r;
}

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::power(T p)
{
    // θ must be read before w is overwritten. The vector part is u·sin θ, so dividing by sin θ and
    // multiplying by sin pθ gives u·sin pθ. A quarter turn about z with p = 2 has θ = π/4: w
    // becomes 0 and z becomes 1, a half turn.
    const Work theta = Q::work(Q::store(std::acos(clampUnit(Q::work(myQ[3])))));
    const Work pTheta = Q::work(p) * theta;
    myQ[3] = Q::store(std::cos(pTheta));
    const Work s = Q::work(Q::store(std::sin(theta)));
    // At the identity or its negative the axis is undefined: the vector part stays.
    if (-Q::tolerance <= s && s <= Q::tolerance)
        return;
    const Work r = Q::work(Q::store(1 / s));
    const Work f = Q::work(Q::store(std::sin(pTheta)));
    for (int i = 0; i < 3; ++i)
        myQ[i] = Q::store(Q::work(Q::store(Q::work(myQ[i]) * r)) * f);
}

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::setWeightedAverage(const UT_QuaternionT* quaternions, const T* weights,
                                           int64_t n, T tol)
{
    if (n <= 0)
    {
        identity();
        return;
    }
    if (n == 1)
    {
        *this = quaternions[0];
        // Only the sign of a single weight counts; its size would vanish in the normalisation
        // anyway.
        if (Q::work(weights[0]) < 0)
            negate();
        normalize();
        return;
    }

    // Sign-consistent chain: each input is flipped when it points away from its (possibly
    // flipped) predecessor; a zero dot product never flips.
    UT_TempBuffer<bool, 64> flip(n);
    flip[0] = false;
    for (int64_t i = 1; i < n; ++i)
    {
        const UT_QuaternionT& a = quaternions[i - 1];
        const UT_QuaternionT& b = quaternions[i];
        Work d = 0;
        for (int c = 0; c < 4; ++c)
            d = d + Q::work(a.myQ[c]) * Q::work(b.myQ[c]);
        d = Q::work(Q::store(d));
        // The dot product uses the unflipped inputs, so the predecessor's flip is applied to its
        // sign. With dots -0.9 and then 0.8, the second input flips, and the third flips too
        // because -0.8 < 0.
        flip[i] = (flip[i - 1] ? -d : d) < 0;
    }

    // The first estimate: the sign-aligned weighted sum, normalised.
    UT_QuaternionT e = quaternions[0];
    e *= weights[0];
    for (int64_t i = 1; i < n; ++i)
    {
        UT_QuaternionT term = quaternions[i];
        // Negating the weight flips the term, leaving the caller's array untouched.
        term *= flip[i] ? E::negate(weights[i]) : weights[i];
        e += term;
    }
    const T length = e.length();
    // Written as a negated comparison so that a NaN length also falls back to the first input.
    if (!(Q::work(length) > Q::epsilon))
        e = quaternions[0];
    else if (Q::work(length) != 1)
        e /= length;

    // Move the estimate by the weighted mean of the inputs' logarithms relative to it until
    // that step is small; the step is applied before it is tested.
    const Work tol2 = Q::work(Q::store(Q::work(tol) * Q::work(tol)));
    Work step2;
    int updates = 0;
    do
    {
        // Each log(e⁻¹ ⊗ qj) is the half-angle vector from the estimate to an input, and exp of
        // their weighted sum moves e on the right. For the identity and a quarter turn about z at
        // weights 0.5, e starts at 45° and the terms ±π/16 cancel, so one step ends the loop.
        // Non-unit inputs add the log of their length to the real part, which counts in step2 and
        // scales e.
        UT_QuaternionT u = e;
        u.invert();
        UT_QuaternionT a(E::zero(), E::zero(), E::zero(), E::zero());
        for (int64_t j = 0; j < n; ++j)
        {
            UT_QuaternionT qj = quaternions[j];
            if (flip[j])
                qj.negate();
            UT_QuaternionT l = product(u, qj).log();
            l *= weights[j];
            a += l;
        }
        step2 = Q::work(a.length2());
        e = product(e, a.exp());
        ++updates;
    } while (step2 > tol2 && updates <= 100);
    *this = e;
}

template <UT_QuaternionElement T>
UT_Vector3T<T> UT_QuaternionT<T>::angularVelocity(const UT_QuaternionT& q1, T dt) const
{
    UT_QuaternionT inverse = *this;
    inverse.invert();
    const UT_QuaternionT r = product(q1, inverse);
    // The doubled acos lies in [0, 2π]. A w of -0.7071 gives 3π/2, which the wrap turns into -π/2:
    // the same axis, turned backwards by a quarter turn.
    T alpha = Q::store(2 * std::acos(clampUnit(Q::work(r.myQ[3]))));
    // Into (-π, π], so that q1 and -q1 give the same velocity.
    if (double(Q::work(alpha)) > thePi)
        alpha = UTconvertElement<T>(double(Q::work(alpha)) - theTwoPi);
    UT_Vector3T<T> axis = r.vectorPart();
    axis.normalize();
    return axis * Q::work(Q::store(Q::work(alpha) / Q::work(dt)));
}

template <UT_QuaternionElement T>
UT_QuaternionT<T>& UT_QuaternionT<T>::derivative(const UT_Vector3T<T>& omega,
                                                 UT_QuaternionT& out) const
{
    // This local named half hides the element type half for the rest of the function. The product
    // is returned by value, so out may be this quaternion itself.
    const UT_QuaternionT half(Q::store(Q::work(omega.x()) * Work(0.5)),
                              Q::store(Q::work(omega.y()) * Work(0.5)),
                              Q::store(Q::work(omega.z()) * Work(0.5)), E::zero());
    out = product(half, *this);
    return out;
}

template <UT_QuaternionElement T>
void UT_QuaternionT<T>::integrateAngularVelocity(const UT_Vector3T<T>& omega, T dt, bool exact)
{
    if (exact)
    {
        UT_Vector3T<T> axis = omega;
        // normalize returns the former length, here the speed, and leaves a unit axis, so 0 is
        // passed below to skip a second normalisation. At zero speed the angle is 0 and d is the
        // identity.
        const T speed = axis.normalize();
        UT_QuaternionT d;
        d.setFromAngleAxis(Q::store(Q::work(speed) * Q::work(dt)), axis, 0);
        *this = product(d, *this);
        return;
    }
    UT_QuaternionT d;
    derivative(omega, d);
    // The step lengthens a unit quaternion, hence the normalize that follows. With ω = (0, 0, 1)
    // and dt = 0.1 the length becomes √1.0025, and the turn comes out as 2·atan(0.05), about
    // 0.09992 instead of 0.1.
    for (int i = 0; i < 4; ++i)
        myQ[i] = Q::store(Q::work(d.myQ[i]) * Q::work(dt) + Q::work(myQ[i]));
    normalize();
}

// The header declares these instantiations extern and holds no bodies for the members defined
// here, so another element type needs a line in both places.
template class UT_QuaternionT<float>;
template class UT_QuaternionT<double>;
template class UT_QuaternionT<half>;

// Instantiating the class does not instantiate its member templates, so setFromMatrix3 needs a
// line for each pairing of element and matrix type; a pairing left out fails at link time.
#define UT_QUATERNION_FROM_MATRIX(T, S)                                                            \
    template void UT_QuaternionT<T>::setFromMatrix3(const UT_Matrix3T<S>&);
UT_QUATERNION_FROM_MATRIX(float, float)
UT_QUATERNION_FROM_MATRIX(float, double)
UT_QUATERNION_FROM_MATRIX(double, float)
UT_QUATERNION_FROM_MATRIX(double, double)
UT_QUATERNION_FROM_MATRIX(half, float)
UT_QUATERNION_FROM_MATRIX(half, double)
#undef UT_QUATERNION_FROM_MATRIX
