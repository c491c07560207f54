/*
 * Checks the comparison kernels, which write 1 or 0 per element. The UT_RELATION macro builds one
 * Relation for each of six operators, and comparisonCases turns each into four kernel cases:
 * integer or float, against an array or a scalar. The tests run these cases through the shared
 * checks, compare the Cmp and Test names on the same random data, and pin signed limits, NaN and
 * signed zeros with literal arrays.
 */
#include "SimdCheck.h"

#include <simd/UT_SimdCompare.h>

#include <gtest/gtest.h>

using namespace simdcheck;

namespace
{
using IntArrays = void (*)(int32_t*, const int32_t*, const int32_t*, int64_t) noexcept;
using IntScalar = void (*)(int32_t*, const int32_t*, int32_t, int64_t) noexcept;
using FloatArrays = void (*)(int32_t*, const float*, const float*, int64_t) noexcept;
using FloatScalar = void (*)(int32_t*, const float*, float, int64_t) noexcept;

/// One relation in its four forms, under both names, with its serial forms.
struct Relation
{
    // UT_RELATION fills the fields by position. Neighbours such as cmpInt, testInt and serialInt
    // share one type, so a changed order would still compile and test the wrong kernel.
    const char* name;
    bool (*holdsInt)(int32_t, int32_t);
    bool (*holdsFloat)(float, float);
    IntArrays cmpInt, testInt, serialInt;
    IntScalar cmpIntScalar, testIntScalar, serialIntScalar;
    FloatArrays cmpFloat, testFloat, serialFloat;
    FloatScalar cmpFloatScalar, testFloatScalar, serialFloatScalar;
};

// clang-format off
#define UT_RELATION(R, op)                                                                  \
    Relation{#R, [](int32_t a, int32_t b) { return a op b; },                               \
             [](float a, float b) { return a op b; },                                       \
             UTsimdCmp##R##Int, UTsimdTest##R##Int, UTsimdCmp##R##IntSerial,                \
             UTsimdCmp##R##IntScalar, UTsimdTest##R##IntScalar, UTsimdCmp##R##IntScalarSerial, \
             UTsimdCmp##R##Float, UTsimdTest##R##Float, UTsimdCmp##R##FloatSerial,          \
             UTsimdCmp##R##FloatScalar, UTsimdTest##R##FloatScalar,                         \
             UTsimdCmp##R##FloatScalarSerial}
// clang-format on

const std::vector<Relation>& relations()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<Relation> all = {
        UT_RELATION(Equal, ==),     UT_RELATION(GreaterEqual, >=), UT_RELATION(Greater, >),
        UT_RELATION(LessEqual, <=), UT_RELATION(Less, <),          UT_RELATION(NotEqual, !=),
    };
    return all;
}
#undef UT_RELATION

std::vector<KernelCase> comparisonCases()
{
    std::vector<KernelCase> cases;
    for (const Relation& r : relations())
    {
        const std::string name = r.name;
        // The lambdas live on in the returned cases after the loop has ended, so they capture
        // these pointers by value.
        const auto holdsInt = r.holdsInt;
        const auto holdsFloat = r.holdsFloat;
        // The cast from bool gives exactly 1 or 0, so a kernel that left the all-ones mask of an
        // SSE comparison, -1 as an integer, would fail.
        cases.push_back(kernelCase(name + "Int", r.cmpInt, r.serialInt,
                                   [holdsInt](Element& e, const Scalars&, bool)
                                   { e.set(0, int32_t(holdsInt(e.i(1), e.i(2)))); }));
        cases.push_back(kernelCase(name + "IntScalar", r.cmpIntScalar, r.serialIntScalar,
                                   [holdsInt](Element& e, const Scalars& s, bool)
                                   { e.set(0, int32_t(holdsInt(e.i(1), s.i[0]))); }));
        cases.push_back(kernelCase(name + "Float", r.cmpFloat, r.serialFloat,
                                   [holdsFloat](Element& e, const Scalars&, bool)
                                   { e.set(0, int32_t(holdsFloat(e.f(1), e.f(2)))); }));
        cases.push_back(kernelCase(name + "FloatScalar", r.cmpFloatScalar, r.serialFloatScalar,
                                   [holdsFloat](Element& e, const Scalars& s, bool)
                                   { e.set(0, int32_t(holdsFloat(e.f(1), s.f[0]))); }));
    }
    return cases;
}
} // namespace

TEST(UT_SimdCompareTest, EveryKernelGivesOneOrZeroByItsRelationAtEveryPosition)
{
    for (const KernelCase& c : comparisonCases())
        checkCase(c);
}

TEST(UT_SimdCompareTest, IntegerFormsWorkInPlace)
{
    for (const KernelCase& c : comparisonCases())
        checkInPlace(c);
}

TEST(UT_SimdCompareTest, BothNamesGiveIdenticalArrays)
{
    // The fixed seed gives the same data on every run.
    std::mt19937 rng(11);
    alignas(16) int32_t ia[40], ib[40], d1[40], d2[40];
    alignas(16) float fa[40], fb[40];
    for (int i = 0; i < 40; ++i)
    {
        ia[i] = randomInt(rng);
        // About one element in four is copied from ia, since independent random values would
        // seldom be equal and the equality relations would hardly see a match.
        ib[i] = rng() % 4 ? randomInt(rng) : ia[i];
        fa[i] = randomFloat(rng);
        fb[i] = rng() % 4 ? randomFloat(rng) : fa[i];
    }
    for (const Relation& r : relations())
        for (int start : {0, 1, 2, 3})
        {
            // The end stays at element 37 while the start moves, so the four starts cover every
            // offset from a 16-byte boundary, with inputs and outputs shifted alike.
            const int64_t n = 37 - start;
            // Reads d1 and d2 as they stand, so it must run after each pair of calls and before
            // the next pair overwrites them.
            const auto same = [&](const char* form)
            {
                EXPECT_EQ(std::vector<int32_t>(d1 + start, d1 + start + n),
                          std::vector<int32_t>(d2 + start, d2 + start + n))
                    << r.name << form << " from " << start;
            };
            r.cmpInt(d1 + start, ia + start, ib + start, n);
            r.testInt(d2 + start, ia + start, ib + start, n);
            same("Int");
            r.cmpIntScalar(d1 + start, ia + start, 2, n);
            r.testIntScalar(d2 + start, ia + start, 2, n);
            same("IntScalar");
            r.cmpFloat(d1 + start, fa + start, fb + start, n);
            r.testFloat(d2 + start, fa + start, fb + start, n);
            same("Float");
            r.cmpFloatScalar(d1 + start, fa + start, 0.5f, n);
            r.testFloatScalar(d2 + start, fa + start, 0.5f, n);
            same("FloatScalar");
        }
}

TEST(UT_SimdCompareTest, SignedIntegersAndUnorderedFloats)
{
    alignas(16) int32_t a[8], b[8], d[8];
    for (int i = 0; i < 8; ++i)
    {
        // -1 > 0 is false and the largest value > the smallest is true, giving 0, 1. An unsigned
        // comparison would give the reverse, and subtracting the operands would overflow.
        a[i] = i % 2 ? std::numeric_limits<int32_t>::max() : -1;
        b[i] = i % 2 ? std::numeric_limits<int32_t>::min() : 0;
    }
    UTsimdRun(UTsimdCmpGreaterInt, UTsimdCmpGreaterIntSerial, d, a, b, int64_t(8));
    EXPECT_EQ(std::vector<int32_t>(d, d + 8), (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1}));
    UTsimdRun(UTsimdCmpEqualInt, UTsimdCmpEqualIntSerial, d, a, a, int64_t(8));
    EXPECT_EQ(std::vector<int32_t>(d, d + 8), std::vector<int32_t>(8, 1));

    // Each group of four holds NaN with NaN, 0.0 with -0.0, NaN with 1, and the zeros again. The
    // zeros are equal although their bits differ, and a NaN equals nothing, itself included.
    alignas(16) float x[8] = {theNaN, 0.0f, theNaN, 0.0f, theNaN, 0.0f, theNaN, 0.0f};
    alignas(16) float y[8] = {theNaN, -0.0f, 1.0f, -0.0f, theNaN, -0.0f, 1.0f, -0.0f};
    UTsimdRun(UTsimdCmpEqualFloat, UTsimdCmpEqualFloatSerial, d, x, y, int64_t(8));
    EXPECT_EQ(std::vector<int32_t>(d, d + 8), (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1}));
    // NotEqual is the one relation of the six that holds when an operand is NaN.
    UTsimdRun(UTsimdCmpNotEqualFloat, UTsimdCmpNotEqualFloatSerial, d, x, y, int64_t(8));
    EXPECT_EQ(std::vector<int32_t>(d, d + 8), (std::vector<int32_t>{1, 0, 1, 0, 1, 0, 1, 0}));
    // GreaterEqual cannot be computed as the negation of Less: NaN < 1 is false, so the negation
    // would give 1 where 0 is expected.
    UTsimdRun(UTsimdCmpGreaterEqualFloat, UTsimdCmpGreaterEqualFloatSerial, d, x, y, int64_t(8));
    EXPECT_EQ(std::vector<int32_t>(d, d + 8), (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1}));
}
