/*
 * Checks division, reciprocal and square-root kernels against per-element formulas, in-place
 * calls, error bounds and special values. One table pairs each kernel with its serial form and a
 * lambda for the expected element, and two tests run that whole table through the shared checkers.
 * The lambdas take a flag telling whether the element falls in a four-lane block or is computed
 * singly, because several kernels give different bits in the two places. The remaining tests call
 * kernels directly, on arrays whose alignment decides which elements a block covers.
 */
#include "SimdCheck.h"

#include <simd/UT_SimdDivide.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <xmmintrin.h>

using namespace simdcheck;

namespace
{
// The processor's estimates, one lane at a time: the same instructions' scalar forms.
float rcp(float x)
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}
float rsqrt(float x)
{
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
}
// Both +0.0 and -0.0 compare equal to zero, so either becomes +inf and a finite numerator then
// yields a zero carrying its own sign: -3 gives -0.0. A NaN divisor compares unequal and passes
// through.
float nonZero(float x)
{
    return x == 0.0f ? theInf : x;
}

// Element slot 0 is the result and slots 1 and 2 are the inputs. Where a lambda uses the flag,
// true selects the block's arithmetic and false the plain scalar expression; the operand order
// follows the kernel, since results may be compared bit for bit.
std::vector<KernelCase> divideCases()
{
    return {
        kernelCase("Div", UTsimdDiv, UTsimdDivSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) / e.f(2)); }),
        kernelCase("ScalarDiv", UTsimdScalarDiv, UTsimdScalarDivSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, s.f[0] / e.f(1)); }),
        kernelCase("Sqrt", UTsimdSqrt, UTsimdSqrtSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, std::sqrt(e.f(1))); }),
        kernelCase("DivFast", UTsimdDivFast, UTsimdDivFastSerial,
                   [](Element& e, const Scalars&, bool body)
                   { e.set(0, body ? e.f(1) * rcp(e.f(2)) : e.f(1) / e.f(2)); }),
        kernelCase("ScalarDivFast", UTsimdScalarDivFast, UTsimdScalarDivFastSerial,
                   [](Element& e, const Scalars& s, bool body)
                   { e.set(0, body ? rcp(e.f(1)) * s.f[0] : s.f[0] / e.f(1)); }),
        kernelCase("ReciprocalFast", UTsimdReciprocalFast, UTsimdReciprocalFastSerial,
                   [](Element& e, const Scalars&, bool body)
                   { e.set(0, body ? rcp(e.f(1)) : 1.0f / e.f(1)); }),
        kernelCase("ReciprocalSqrtFast", UTsimdReciprocalSqrtFast, UTsimdReciprocalSqrtFastSerial,
                   [](Element& e, const Scalars&, bool body)
                   { e.set(0, body ? rsqrt(e.f(1)) : 1.0f / std::sqrt(e.f(1))); }),
        kernelCase("SqrtFast", UTsimdSqrtFast, UTsimdSqrtFastSerial,
                   [](Element& e, const Scalars&, bool body)
                   { e.set(0, body ? rcp(rsqrt(e.f(1))) : std::sqrt(e.f(1))); }),
        kernelCase("DivOrZero", UTsimdDivOrZero, UTsimdDivOrZeroSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) / nonZero(e.f(2))); }),
        kernelCase("ScalarDivOrZero", UTsimdScalarDivOrZero, UTsimdScalarDivOrZeroSerial,
                   [](Element& e, const Scalars& s, bool body)
                   {
                       // In a block a zero divisor gives +0.0 whatever s is. Singly, s is divided
                       // by +inf, so s = -1 gives -0.0 and an infinite s gives NaN.
                       if (body)
                           e.set(0, e.f(1) == 0.0f ? 0.0f : s.f[0] / e.f(1));
                       else
                           e.set(0, s.f[0] / nonZero(e.f(1)));
                   }),
    };
}
} // namespace

TEST(UT_SimdDivideTest, EveryKernelFollowsItsFormulaAtEveryPosition)
{
    for (const KernelCase& c : divideCases())
        checkCase(c);
}

TEST(UT_SimdDivideTest, InPlaceCallsEqualCallsOnSeparateArrays)
{
    for (const KernelCase& c : divideCases())
        checkInPlace(c);
}

TEST(UT_SimdDivideTest, EstimatesStayWithinTheirBoundAndAreNotRefined)
{
    // Normal inputs over a wide range of magnitudes, aligned: the body carries the estimate.
    constexpr int64_t n = 4096;
    std::vector<float> a(n), d(n);
    std::mt19937 rng(7);
    // A mantissa in [1, 2) times 2^-100 to 2^99 keeps the inputs, their reciprocals and their
    // roots all normal floats.
    for (float& x : a)
        x = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng),
                       int(rng() % 200) - 100);
    // Phase 0 and a length divisible by four leave no single elements, whose exact results would
    // dilute the count of inexact ones below.
    ASSERT_EQ(UTsimdPhase(a.data()), 0);
    ASSERT_EQ(UTsimdPhase(d.data()), 0);
    // The relative error limit documented for the rcp and rsqrt instructions, about 3.7e-4.
    const double bound = 1.5 * std::ldexp(1.0, -12);
    struct Row
    {
        void (*kernel)(float*, const float*, int64_t) noexcept;
        double (*exact)(double);
        double bound;
        const char* name;
    };
    // The bound for SqrtFast equals (1 + bound)^2 - 1, about 7.3e-4.
    const Row rows[] = {
        {UTsimdReciprocalFast, [](double x) { return 1.0 / x; }, bound, "ReciprocalFast"},
        {UTsimdReciprocalSqrtFast, [](double x) { return 1.0 / std::sqrt(x); }, bound,
         "ReciprocalSqrtFast"},
        // Two estimates in a row.
        {UTsimdSqrtFast, [](double x) { return std::sqrt(x); }, 2 * bound + bound * bound,
         "SqrtFast"},
    };
    for (const Row& r : rows)
    {
        r.kernel(d.data(), a.data(), n);
        int64_t inexact = 0;
        for (int64_t i = 0; i < n; ++i)
        {
            // Computed in double, so the reference's own rounding is negligible beside the bound.
            // It is positive for these inputs, which makes the product below a relative limit.
            const double exact = r.exact(a[i]);
            ASSERT_LE(std::abs(d[i] - exact), r.bound * exact) << r.name << " of " << a[i];
            inexact += d[i] != float(exact);
        }
        // An added Newton step would bring far more results onto the correctly rounded float, so
        // over 2048 misses out of 4096 indicate a raw estimate.
        EXPECT_GT(inexact, n / 2) << r.name << " looks refined";
    }
}

TEST(UT_SimdDivideTest, ZeroDivisorsByPosition)
{
    struct Row
    {
        const char* name;
        float s, oneByOne, body;
    };
    // UTsimdScalarDivOrZero over zeros: s / +inf one by one, the +0.0 constant in the body.
    const Row rows[] = {
        {"s = 1", 1.0f, 0.0f, 0.0f},
        {"s = -1", -1.0f, -0.0f, 0.0f},
        {"s = +inf", theInf, theNaN, 0.0f},
    };
    for (const Row& r : rows)
    {
        EightAtPhase1 room;
        // A negative zero divisor also shows that its sign is dropped: s = 1 must give +0.0 at
        // every position.
        room.fill(1, -0.0f);
        UTsimdScalarDivOrZero(room.at(0), r.s, room.at(1), 8);
        for (int i = 0; i < 8; ++i)
        {
            // With phase 1, element 0 precedes the boundary, elements 1 to 4 form the one block
            // and 5 to 7 are the tail.
            const float want = i >= 1 && i <= 4 ? r.body : r.oneByOne;
            // NaN has many bit patterns, so it is tested by class; the other results are compared
            // as bits because +0.0 == -0.0 would hide a wrong sign.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(room.at(0)[i])) << r.name << " element " << i;
            else
                EXPECT_EQ(bitsOf(room.at(0)[i]), bitsOf(want)) << r.name << " element " << i;
        }
    }

    // UTsimdDivOrZero replaces the divisor in every part.
    EightAtPhase1 room;
    room.fill(1, -3.0f);
    UTsimdDivOrZero(room.at(0), room.at(1), room.at(2), 8);
    expectParts(room.at(0), -0.0f, -0.0f, "DivOrZero of -3 by 0");
    // The divisor becomes +inf, and +inf / +inf is NaN, so "or zero" does not hold for an infinite
    // numerator.
    room.fill(1, theInf);
    UTsimdDivOrZero(room.at(0), room.at(1), room.at(2), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(std::isnan(room.at(0)[i])) << "DivOrZero of +inf by 0, element " << i;

    // The diagonal preconditioner's use, at every phase and in both variants.
    alignas(16) float a[8], d[8];
    // With s = 1 the zero entry gives +0.0 both in a block and singly, so one expected array
    // serves all phases.
    const float in[4] = {2.0f, 0.0f, -4.0f, 0.5f}, out[4] = {0.5f, 0.0f, -0.25f, 2.0f};
    for (int phase = 0; phase < 4; ++phase)
    {
        // Phase 1 starts at offset 3, one element before the next boundary. The largest offset, 3,
        // plus four elements stays within the eight. Only phase 0 leaves room for a full block.
        float* pa = a + (4 - phase) % 4;
        float* pd = d + (4 - phase) % 4;
        std::copy(in, in + 4, pa);
        for (auto kernel : {UTsimdScalarDivOrZero, UTsimdScalarDivOrZeroSerial})
        {
            kernel(pd, 1.0f, pa, 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(bitsOf(pd[i]), bitsOf(out[i])) << "phase " << phase << " element " << i;
        }
    }
}

TEST(UT_SimdDivideTest, EstimatesAreExactAtZeroAndInfinity)
{
    struct Row
    {
        void (*kernel)(float*, const float*, int64_t) noexcept;
        const char* name;
        float in, out;
    };
    // SqrtFast chains two estimates: 0 goes to +inf and back to 0, and +inf goes to 0 and back to
    // +inf, with no 0 * inf product that would give NaN.
    const Row rows[] = {
        {UTsimdReciprocalFast, "ReciprocalFast", 0.0f, theInf},
        {UTsimdReciprocalFast, "ReciprocalFast", theInf, 0.0f},
        {UTsimdSqrtFast, "SqrtFast", 0.0f, 0.0f},
        {UTsimdSqrtFast, "SqrtFast", theInf, theInf},
        {UTsimdReciprocalSqrtFast, "ReciprocalSqrtFast", theInf, 0.0f},
    };
    for (const Row& r : rows)
    {
        EightAtPhase1 room;
        room.fill(1, r.in);
        r.kernel(room.at(0), room.at(1), 8);
        expectParts(room.at(0), r.out, r.out, r.name);
    }
    // Three aligned elements all go through the tail: exact.
    alignas(16) float a[4] = {3.0f, 3.0f, 3.0f}, d[4];
    UTsimdReciprocalFast(d, a, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d[i], 1.0f / 3.0f);
}

TEST(UT_SimdDivideTest, SerialSquareRootReportsTheDomainError)
{
    const float a[2] = {-1.0f, 4.0f};
    float d[2];
    // Library calls never reset errno to zero, so an old value could otherwise satisfy the check.
    errno = 0;
    // Called directly instead of through UTsimdRun, so the result does not depend on the processor
    // flag. The 4 after the -1 shows that the loop carries on past the error.
    UTsimdSqrtSerial(d, a, 2);
    EXPECT_EQ(errno, EDOM);
    EXPECT_TRUE(std::isnan(d[0]));
    EXPECT_EQ(d[1], 2.0f);
}
