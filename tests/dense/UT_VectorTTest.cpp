/*
 * Checks the vector class for storage, job shares, reductions, element-wise operations, text
 * output and sub-range views. Reductions are compared bit for bit with reference versions written
 * here, which sum in blocks of 1024 elements, so a result that depends on the number of threads
 * shows up. withWorkers sets the thread count for a piece of work and SimdSwitch selects the plain
 * or SIMD path. The reference functions read the same UTsimdEnabled flag, so they have to run
 * while the switch of the tested call is still in scope.
 */
#include "DenseTestSupport.h"

#include <UT/UT_TextBuffer.h>
#include <UT/UT_ThreadLimits.h>
#include <UT/UT_VectorT.h>

#include <simd/UT_Simd.h>
#include <simd/UT_SimdReduce.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using dense::SimdSwitch;
using dense::vectorOf;

namespace
{
template <typename T>
class UT_VectorTTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_VectorTTyped, Reals);

constexpr double theNaN = std::numeric_limits<double>::quiet_NaN();

/// Runs f with the library working with n worker threads, in an arena where n threads exist
/// whatever the machine has, so that the job runner really splits the work n ways.
void withWorkers(int n, const std::function<void()>& f)
{
    // The library's own count and TBB's limits are set separately: the first decides how many jobs
    // the work is cut into, the others let that many threads take part.
    UT_ThreadLimitsTesting::setProcessorCount(n);
    {
        tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, size_t(n));
        tbb::task_arena arena(n);
        arena.execute(
            [&]
            {
                // A failed ASSERT returns from this lambda only, so f is skipped and withWorkers
                // still carries on to its last line. Callers notice because they check how many
                // results f stored.
                ASSERT_EQ(UT_JobRunner(-1).jobCount(), n);
                f();
            });
    }
    // Ends the override once the arena and the TBB limit are gone, so later tests don't run with
    // n.
    UT_ThreadLimitsTesting::setProcessorCount(0);
}

/// Values of mixed signs and magnitudes from a fixed sequence, so that any change in the order
/// of a sum shows in its last bits.
template <typename T>
UT_VectorT<T> randomVector(int64_t nl, int64_t n, uint64_t seed)
{
    UT_VectorT<T> v(nl, nl + n - 1);
    for (int64_t i = nl; i < nl + n; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^64, so a given seed yields the same values on each
        // run.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The upper 53 bits fit a double exactly; times 2^-52 they lie in [0, 2). The next line
        // scales by a power of ten from 10^-3 to 10^3, so neighbouring terms differ enough in size
        // for the order of additions to matter.
        const double unit = double(seed >> 11) * 0x1p-52 - 1; // [-1, 1)
        v(i) = T(unit * std::pow(10.0, double((seed >> 5) % 7) - 3));
    }
    return v;
}

// Tells -0 from +0 and accepts a NaN with the same bits, neither of which == does.
template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The bounds are compared first, so both blocks are known to have the same length when memcmp
// reads them.
template <typename T>
bool sameElements(const UT_VectorT<T>& a, const UT_VectorT<T>& b)
{
    return a.nl() == b.nl() && a.nh() == b.nh() &&
           std::memcmp(a.data(), b.data(), size_t(a.length()) * sizeof(T)) == 0;
}

// --- What the reductions must give: one partial per 1024-element block, summed in block order

template <typename T, typename Block>
double blockReduction(const UT_VectorT<T>& x, Block block)
{
    // Rounds the length up to whole blocks: 1025 elements give 2048 / 1024 = 2, 5001 give 6024 /
    // 1024 = 5, and an empty vector gives 1023 / 1024 = 0, so block is never called with no
    // elements.
    const int64_t blocks = (x.nh() - x.nl() + 1024) / 1024;
    double total = 0;
    for (int64_t k = 0; k < blocks; ++k)
    {
        const int64_t start = k * 1024;
        const double partial = block(start, std::min<int64_t>(x.length(), start + 1024) - start);
        // The first partial is taken as it is. Adding it to 0 would turn a partial of -0 into +0,
        // which a bit comparison sees.
        total = k == 0 ? partial : total + partial;
    }
    return total;
}

template <typename T>
T expectedDot(const UT_VectorT<T>& x, const UT_VectorT<T>& y)
{
    return T(blockReduction(x,
                            [&](int64_t start, int64_t m)
                            {
                                const T* a = x.data() + start;
                                // Pairs elements by index, not by position. If x starts at 1 and y
                                // at 0, x(1) belongs to y(1), which lies one place further into
                                // y's block.
                                const T* b = y.data() + start + (x.nl() - y.nl());
                                if constexpr (std::is_same_v<T, float>)
                                {
                                    // Calls the library's own kernel, so on this path the test
                                    // pins down the blocks and the order of their sum, not the
                                    // kernel's arithmetic.
                                    if (UTsimdEnabled)
                                        return UTsimdDot(a, b, m);
                                    // The product is rounded to float before it is widened;
                                    // multiplying in double would give other last bits.
                                    double s = 0;
                                    for (int64_t i = 0; i < m; ++i)
                                        s += double(a[i] * b[i]);
                                    return s;
                                }
                                else
                                {
                                    // Starts from the first product, so a block of -0 products
                                    // stays -0. This needs m >= 1, which blockReduction ensures.
                                    double s = a[0] * b[0];
                                    for (int64_t i = 1; i < m; ++i)
                                        s += a[i] * b[i];
                                    return s;
                                }
                            }));
}

template <typename T>
T expectedNorm(const UT_VectorT<T>& x, int type)
{
    // A maximum involves no rounding, so the blocks don't matter here. std::max(most, NaN) would
    // return most, so this reference fits finite input such as randomVector's, not a vector
    // holding NaN.
    if (type == 0)
    {
        T most = 0;
        for (int64_t i = x.nl(); i <= x.nh(); ++i)
            most = std::max(most, std::fabs(x(i)));
        return most;
    }
    // Type 1 sums absolute values, and types 2 and 3 sum squares, of which type 2 takes the root.
    // Only the float squares have a SIMD path; type 1 uses the plain loop under both settings.
    // Starting from 0 is harmless because no term is -0.
    const double total = blockReduction(x,
                                        [&](int64_t start, int64_t m)
                                        {
                                            const T* a = x.data() + start;
                                            if constexpr (std::is_same_v<T, float>)
                                                if (type != 1 && UTsimdEnabled)
                                                    return UTsimdDot(a, a, m);
                                            double s = 0;
                                            for (int64_t i = 0; i < m; ++i)
                                                s += type == 1 ? double(std::fabs(a[i])) : double(a[i] * a[i]);
                                            return s;
                                        });
    // The root is taken in double and the result is rounded to T once, after the blocks are
    // summed.
    return T(type == 2 ? std::sqrt(total) : total);
}

/// x += s v in place, returning the sum of the new squares, by the plain rule: float updates in
/// double rounded once, squares in float.
template <typename T>
double expectedAxpySumSquares(UT_VectorT<T>& x, T s, const UT_VectorT<T>& v)
{
    return blockReduction(x,
                          [&](int64_t start, int64_t m)
                          {
                              T* a = x.data() + start;
                              // Uses the same offset for both vectors, so x and v must have the
                              // same lower bound.
                              const T* b = v.data() + start;
                              if constexpr (std::is_same_v<T, float>)
                              {
                                  if (UTsimdEnabled)
                                      return UTsimdAxpySumSquares(a, b, s, m);
                                  double sum = 0;
                                  for (int64_t i = 0; i < m; ++i)
                                  {
                                      a[i] = float(double(b[i]) * double(s) + double(a[i]));
                                      // Squares the value just stored, in float, so the sum
                                      // belongs to the updated vector and not to the one passed
                                      // in.
                                      sum += double(a[i] * a[i]);
                                  }
                                  return sum;
                              }
                              else
                              {
                                  double sum = 0;
                                  for (int64_t i = 0; i < m; ++i)
                                  {
                                      a[i] = s * b[i] + a[i];
                                      sum += a[i] * a[i];
                                  }
                                  return sum;
                              }
                          });
}
} // namespace

// --- Storage -----------------------------------------------------------------------------------

TYPED_TEST(UT_VectorTTyped, BoundsAndStorage)
{
    using T = TypeParam;
    UT_VectorT<T> v(3, 7);
    EXPECT_EQ(v.length(), 5);
    EXPECT_TRUE(v.owns());
    for (int64_t i = 3; i <= 7; ++i)
        v(i) = T(i * 10);

    // Shorter: the block stays and its values keep their places from the start.
    const T* block = v.data();
    // The values sit in the block by position: v(3), v(4), v(5) = 30, 40, 50 are now read as
    // v(-1), v(0), v(1).
    v.setBounds(-1, 1);
    EXPECT_EQ(v.data(), block);
    EXPECT_EQ(v(-1), T(30));
    EXPECT_EQ(v(1), T(50));

    // Longer: the old values stay at the front.
    v.setBounds(0, 999);
    EXPECT_EQ(v.length(), 1000);
    EXPECT_EQ(v(0), T(30));
    EXPECT_EQ(v(2), T(50));

    // Without storage, re-bounding allocates an owned block.
    UT_VectorT<T> empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_FALSE(empty.owns());
    EXPECT_EQ(empty.data(), nullptr);
    empty.setBounds(1, 4);
    EXPECT_TRUE(empty.owns());
    ASSERT_NE(empty.data(), nullptr);
    empty(4) = 1;

    // Copies own their values; assignment takes the other's bounds.
    UT_VectorT<T> copy(v);
    EXPECT_TRUE(sameElements(copy, v));
    EXPECT_NE(copy.data(), v.data());
    empty = copy;
    EXPECT_EQ(empty.nl(), 0);
    EXPECT_EQ(empty.nh(), 999);
    EXPECT_TRUE(sameElements(empty, v));
    UT_VectorT<T> moved(std::move(empty));
    // Looks at the moved-from vector on purpose: it must have given up its block, or two vectors
    // would own the same one.
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_TRUE(sameElements(moved, v));

    // nh - nl + 1 would be -2 here; the length must be reported as 0.
    const UT_VectorT<T> inverted(5, 2);
    EXPECT_EQ(inverted.length(), 0);
    // These bounds span 2^63 elements, one more than int64_t can hold, so the size has to be
    // refused and not wrap to something small.
    EXPECT_THROW(UT_VectorT<T>(0, std::numeric_limits<int64_t>::max()), std::bad_alloc);

    UT_PivotVector pivots(1, 3);
    pivots(1) = 3;
    pivots(3) = 1;
    EXPECT_EQ(pivots.nl(), 1);
    EXPECT_EQ(pivots(3), 1);
}

TEST(UT_VectorT, JobShares)
{
    struct Case
    {
        int64_t nl, nh;
        int job, jobs;
        int64_t start, end;           // sliceForJob
        int64_t firstBlock, endBlock; // blocksForJob with 1024
    };
    // The rows follow nl + n·job/jobs, rounded down. For -7..1017 there are 1025 elements, so job
    // 2 of 3 starts at -7 + 2050/3 = -7 + 683 = 676. Blocks are shared by the same rule: 2·2/3 =
    // 1. The two shares needn't line up, as block 1 starts at element 1017 and not at 676, so code
    // that works in blocks must not mix them with slices.
    const Case cases[] = {
        {1, 5001, 0, 1, 1, 5002, 0, 5},
        {1, 5001, 0, 2, 1, 2501, 0, 2},
        {1, 5001, 1, 2, 2501, 5002, 2, 5},
        {-7, 1017, 2, 3, 676, 1018, 1, 2}, // 1025 elements: two blocks, the second of one
        {-7, 1017, 1, 3, 334, 676, 0, 1},
        {0, 32768, 15, 16, 30720, 32769, 30, 33},
        {4, 3, 0, 4, 4, 4, 0, 0}, // empty
    };
    for (const Case& k : cases)
    {
        const UT_VectorT<float> v(k.nl, k.nh);
        const UT_JobInfo info(k.job, k.jobs, nullptr, nullptr);
        int64_t start, end, first, last;
        v.sliceForJob(start, end, info);
        v.blocksForJob(first, last, 1024, info);
        EXPECT_EQ(start, k.start) << k.nl << ".." << k.nh << " job " << k.job << "/" << k.jobs;
        EXPECT_EQ(end, k.end) << k.nl << ".." << k.nh << " job " << k.job << "/" << k.jobs;
        EXPECT_EQ(first, k.firstBlock) << k.nl << ".." << k.nh << " job " << k.job << "/" << k.jobs;
        EXPECT_EQ(last, k.endBlock) << k.nl << ".." << k.nh << " job " << k.job << "/" << k.jobs;
    }

    // A job's part touches its own slice only.
    UT_VectorT<double> v = vectorOf<double>(10, {1, 2, 3, 4, 5});
    v.negateRange(UT_JobInfo(1, 2, nullptr, nullptr)); // elements 12..14
    EXPECT_TRUE(sameElements(v, vectorOf<double>(10, {1, 2, -3, -4, -5})));
}

// --- Norms and reductions ----------------------------------------------------------------------

TYPED_TEST(UT_VectorTTyped, Norms)
{
    using T = TypeParam;
    for (bool simd : {false, true})
    {
        const SimdSwitch flag(simd);
        const UT_VectorT<T> v = vectorOf<T>(1, {3, 4});
        EXPECT_EQ(v.computeNorm(3), T(25));
        EXPECT_EQ(v.computeNorm(2), T(5));
        EXPECT_EQ(v.computeNorm(1), T(7));
        EXPECT_EQ(v.computeNorm(0), T(4));
        EXPECT_EQ(v.computeNorm(-1), T(25)); // any other type: the sum of squares
        EXPECT_EQ(vectorOf<T>(0, {-7, 2}).computeNorm(0), T(7));
        // The NaN stands between ordinary values, so a maximum that simply skips failed
        // comparisons would return 5 and be caught.
        EXPECT_TRUE(std::isnan(vectorOf<T>(0, {1, theNaN, 5}).computeNorm(0)));

        const UT_VectorT<T> empty(1, 0);
        for (int type : {0, 1, 2, 3})
            EXPECT_EQ(empty.computeNorm(type), T(0)) << type;
        EXPECT_EQ(empty.dotProduct(empty), T(0));
    }
}

TEST(UT_VectorT, DotProductSignsAndRounding)
{
    // A double block starts from its first product: a sum of -0 products is -0.
    const UT_VectorT<double> x = vectorOf<double>(0, {-1, 1});
    const UT_VectorT<double> y = vectorOf<double>(0, {0, -0.0});
    // Both products, -1·0 and 1·-0, are -0. Starting the sum from 0 would give +0, and the ==
    // below accepts either zero, so the sign bit is tested by itself.
    EXPECT_TRUE(std::signbit(x.dotProduct(y)));
    EXPECT_EQ(x.dotProduct(y), 0.0);

    // Float products are summed in double and rounded once at the end.
    const SimdSwitch flag(false);
    // (Summed in float, each small term would vanish beside 1.)
    const UT_VectorT<float> a = vectorOf<float>(0, {1, 0x1p-24, 0x1p-24});
    const UT_VectorT<float> ones = vectorOf<float>(0, {1, 1, 1});
    // In float, 1 + 2^-24 is a tie that rounds back to 1, twice over. In double the sum is 1 +
    // 2^-23, which is the next float after 1 and survives the final rounding.
    EXPECT_EQ(a.dotProduct(ones), 1 + 0x1p-23f);
}

/// Every reduction gives the same bits with 1, 2 and 16 worker threads, and the bits that its
/// block rule defines, around the serial limit and the stack limit of the partials.
TYPED_TEST(UT_VectorTTyped, ReductionsDoNotDependOnThreads)
{
    using T = TypeParam;
    for (bool simd : {false, true})
    {
        const SimdSwitch flag(simd);
        // 1025 leaves a second block of one element. 32768 is exactly 32 blocks, and 32769 adds a
        // 33rd that holds a single element.
        for (int64_t n : {1025, 5000, 5001, 32768, 32769})
        {
            const UT_VectorT<T> x = randomVector<T>(1, n, uint64_t(n));
            const UT_VectorT<T> y = randomVector<T>(1, n, uint64_t(n) + 7);
            // Exact in binary, so float and double use the same factor.
            const T scale = T(-0.375);

            struct Results
            {
                T dot, norms[4];
                double sumSquares;
                UT_VectorT<T> updated;
            };
            std::vector<Results> runs;
            for (int workers : {1, 2, 16})
                withWorkers(workers,
                            [&]
                            {
                                // x is shared by all runs and must stay as it is, so the update
                                // works on a copy.
                                Results r{x.dotProduct(y), {}, 0, UT_VectorT<T>(x)};
                                for (int type = 0; type < 4; ++type)
                                    r.norms[type] = x.computeNorm(type);
                                r.updated.accumulateScaledSumSquares(scale, y, &r.sumSquares);
                                runs.push_back(std::move(r));
                            });
            // Also catches a run in which withWorkers could not get its thread count and left f
            // out.
            ASSERT_EQ(runs.size(), 3u);

            UT_VectorT<T> updated(x);
            const double sumSquares = expectedAxpySumSquares(updated, scale, y);
            for (const Results& r : runs)
            {
                const char* path = simd ? "simd" : "plain";
                EXPECT_TRUE(sameBits(r.dot, expectedDot(x, y))) << n << " " << path << " " << r.dot;
                for (int type = 0; type < 4; ++type)
                    EXPECT_TRUE(sameBits(r.norms[type], expectedNorm(x, type)))
                        << n << " " << path << " type " << type << " " << r.norms[type];
                EXPECT_TRUE(sameBits(r.sumSquares, sumSquares)) << n << " " << path;
                EXPECT_TRUE(sameElements(r.updated, updated)) << n << " " << path;
            }
        }
    }
}

TYPED_TEST(UT_VectorTTyped, SumOfSquaresEdges)
{
    using T = TypeParam;
    UT_VectorT<T> x = vectorOf<T>(2, {1, 2});
    const UT_VectorT<T> v = vectorOf<T>(2, {3, -1});
    // 1 + 2·3 = 7 and 2 + 2·(-1) = 0. The null pointer asks for no sum.
    x.accumulateScaledSumSquares(T(2), v, nullptr); // only the update
    EXPECT_TRUE(sameElements(x, vectorOf<T>(2, {7, 0})));
    // Preset to a value no sum of squares can have, so a call that leaves it unwritten is noticed.
    // The new elements are 10 and -1, hence 101; the old ones would have given 49.
    double sum = -1;
    x.accumulateScaledSumSquares(T(1), v, &sum);
    EXPECT_TRUE(sameElements(x, vectorOf<T>(2, {10, -1})));
    EXPECT_EQ(sum, 101.0);

    UT_VectorT<T> empty(5, 4);
    sum = -1;
    empty.accumulateScaledSumSquares(T(1), empty, &sum);
    EXPECT_EQ(sum, 0.0);
}

// --- Element-wise operations ------------------------------------------------------------------

/// Every element-wise operation on a table of values that include signed zeros, NaN and
/// infinities, element for element against its formula, on both float paths.
TYPED_TEST(UT_VectorTTyped, ElementWiseOperations)
{
    using T = TypeParam;
    const double inf = std::numeric_limits<double>::infinity();
    const std::initializer_list<double> xs = {1.5, -0.0, 0.0, 4, theNaN, -3, 1e30, 7, 0.25};
    // Paired by position with xs. Nine elements leave at least one over for the scalar tail of a
    // 4-wide kernel. The pair 0.0 and -0.0 makes subtractFrom give -0.0 - 0.0 = -0, a sign that ==
    // would not check.
    const std::initializer_list<double> ys = {2, 5, -0.0, 0.0, 1, theNaN, -inf, -2, 3};
    for (bool simd : {false, true})
    {
        const SimdSwitch flag(simd);
        const UT_VectorT<T> x = vectorOf<T>(-4, xs), y = vectorOf<T>(-4, ys);
        const T s = T(-1.25);
        struct Op
        {
            const char* name;
            std::function<void(UT_VectorT<T>&)> run;
            std::function<T(T, T)> formula; // of this(i) and y(i)
        };
        const Op ops[] = {
            {"accumulateScaled", [&](UT_VectorT<T>& v) { v.accumulateScaled(s, y); },
             [&](T a, T b) { return T(s * b + a); }},
            {"setProduct", [&](UT_VectorT<T>& v) { v.setProduct(v, y); }, [](T a, T b) { return T(a * b); }},
            {"subtractFrom", [&](UT_VectorT<T>& v) { v.subtractFrom(y); }, [](T a, T b) { return T(b - a); }},
            {"scaleThenAdd", [&](UT_VectorT<T>& v) { v.scaleThenAdd(s, y); },
             [&](T a, T b) { return T(a * s + b); }},
            {"copyValues", [&](UT_VectorT<T>& v) { v.copyValues(y); }, [](T, T b) { return b; }},
            {"clearValues", [](UT_VectorT<T>& v) { v.clearValues(); }, [](T, T) { return T(0); }},
        };
        for (const Op& op : ops)
        {
            // Each operation starts from a fresh copy, because the formulas refer to the original
            // x(i).
            UT_VectorT<T> v(x);
            op.run(v);
            for (int64_t i = x.nl(); i <= x.nh(); ++i)
            {
                const T expected = op.formula(x(i), y(i));
                // Results must match to the bit except for NaN, whose sign and payload may differ
                // between the two paths.
                EXPECT_TRUE(sameBits(v(i), expected) || (std::isnan(v(i)) && std::isnan(expected)))
                    << op.name << (simd ? " simd" : " plain") << " at " << i << ": " << v(i) << " for " << expected;
            }
        }

        // The inverse maps both zeros to +0 and keeps NaN.
        UT_VectorT<T> inverse(-4, 1);
        inverse.setInverseOrZero(vectorOf<T>(-4, {0.0, -0.0, 4, theNaN, -0.5, inf}));
        EXPECT_TRUE(sameBits(inverse(-4), T(0)));
        EXPECT_TRUE(sameBits(inverse(-3), T(0)));
        EXPECT_EQ(inverse(-2), T(0.25));
        EXPECT_TRUE(std::isnan(inverse(-1)));
        EXPECT_EQ(inverse(0), T(-2));
        // The reciprocal of infinity is +0, the same value that zeros are mapped to.
        EXPECT_TRUE(sameBits(inverse(1), T(0)));
    }
}

TYPED_TEST(UT_VectorTTyped, NegateSignOfZero)
{
    using T = TypeParam;
    for (bool simd : {false, true})
    {
        const SimdSwitch flag(simd);
        // Eight elements from a 16-byte aligned block: with the SIMD kernel all fall in its
        // 4-wide body, which computes 0 - x.
        UT_VectorT<T> v = vectorOf<T>(1, {0.0, -0.0, 1, -2, 3, 0.0, 5, -6});
        v.negate();
        const bool body = std::is_same_v<T, float> && simd;
        // 0 - 0 is +0 while -(+0) is -0, so the first element tells the two ways apart. For -0
        // both give +0, which is why v(2) has one expected value.
        EXPECT_TRUE(sameBits(v(1), body ? T(0) : T(-0.0))) << simd;
        EXPECT_TRUE(sameBits(v(2), T(0))) << simd;
        EXPECT_EQ(v(4), T(2));
        EXPECT_EQ(v(8), T(6));
    }
}

TEST(UT_VectorT, DoubleOperators)
{
    UT_VectorT<double> v = vectorOf<double>(1, {1, 5, 7, -0.3});
    const UT_VectorT<double> w = vectorOf<double>(1, {0.5, 1, 2, 3});
    v += w;
    // The expected values are spelled out as the same steps, since (-0.3 + 3) - 3 doesn't round
    // back to exactly -0.3.
    EXPECT_TRUE(sameElements(v, vectorOf<double>(1, {1.5, 6, 9, -0.3 + 3})));
    v -= w;
    EXPECT_TRUE(sameElements(v, vectorOf<double>(1, {1, 5, 7, (-0.3 + 3) - 3})));
    v /= 4.0;
    EXPECT_TRUE(sameElements(v, vectorOf<double>(1, {0.25, 1.25, 1.75, ((-0.3 + 3) - 3) * 0.25})));

    // A division multiplies by the reciprocal: 5 * (1/3) is not 5 / 3.
    UT_VectorT<double> thirds = vectorOf<double>(0, {5});
    thirds /= 3.0;
    EXPECT_EQ(thirds(0), 5 * (1 / 3.0));
    EXPECT_NE(thirds(0), 5 / 3.0);
}

TYPED_TEST(UT_VectorTTyped, ClearRange)
{
    using T = TypeParam;
    UT_VectorT<T> v = vectorOf<T>(-2, {1, 2, 3, 4});
    // Both ends are inclusive: (0, 0) clears one element, and 0..-1 is the empty range just before
    // it.
    v.clearRange(0, -1); // end < start: nothing
    EXPECT_TRUE(sameElements(v, vectorOf<T>(-2, {1, 2, 3, 4})));
    v.clearRange(0, 0);
    EXPECT_TRUE(sameElements(v, vectorOf<T>(-2, {1, 2, 0, 4})));
    v.clearRange(-2, -1);
    EXPECT_TRUE(sameElements(v, vectorOf<T>(-2, {0, 0, 0, 4})));
}

/// Element-wise operations over the serial limit and over many jobs give what one job gives,
/// and touch nothing outside their range.
TYPED_TEST(UT_VectorTTyped, ElementWiseOverJobs)
{
    using T = TypeParam;
    for (int64_t n : {5000, 5001, 32769})
    {
        const UT_VectorT<T> x = randomVector<T>(1, n, 11), y = randomVector<T>(1, n, 12);
        std::vector<UT_VectorT<T>> results;
        // The run with one worker is the reference for the run with 16.
        for (int workers : {1, 16})
            withWorkers(workers,
                        [&]
                        {
                            UT_VectorT<T> v(x);
                            v.accumulateScaled(T(0.5), y);
                            // This step and setInverseOrZero below read the vector they write.
                            // With several jobs that works only if each element depends on nothing
                            // but its own index.
                            v.setProduct(v, y);
                            v.scaleThenAdd(T(3), x);
                            v.subtractFrom(y);
                            v.negate();
                            v.setInverseOrZero(v);
                            results.push_back(v);
                            UT_VectorT<T> copy(1, n);
                            copy.copyValues(v);
                            EXPECT_TRUE(sameElements(copy, v)) << n;
                            // Leaves just the two end elements. If a job cleared beyond its range,
                            // one of them would be lost; if one cleared too little, the largest
                            // absolute value would most likely come from the middle.
                            copy.clearRange(2, n - 1);
                            EXPECT_EQ(copy(1), v(1));
                            EXPECT_EQ(copy(n), v(n));
                            EXPECT_EQ(copy.computeNorm(0), std::max(std::fabs(v(1)), std::fabs(v(n))));
                        });
        ASSERT_EQ(results.size(), 2u);
        EXPECT_TRUE(sameElements(results[0], results[1])) << n;
    }
}

TEST(UT_VectorT, TextForm)
{
    UT_TextBuffer text;
    text.appendFormatted("{}", vectorOf<double>(-1, {1, 2.5, -3}));
    EXPECT_STREQ(text.c_str(), "[1, 2.5, -3]");
    text.clear();
    text.appendFormatted("{} {}", vectorOf<float>(7, {0.5}), UT_VectorT<float>(3, 2));
    EXPECT_STREQ(text.c_str(), "[0.5] []");

    // A short buffer takes the first characters; a null one measures.
    const UT_VectorT<double> v = vectorOf<double>(0, {10, 20});
    char small[4];
    // Returns the characters written, 4 of the 8 in [10, 20]. The text is then read with an
    // explicit length, so no terminator is relied on.
    EXPECT_EQ(UTbraceFormatValue(small, sizeof small, v), 4u);
    EXPECT_EQ(std::string(small, 4), "[10,");
    EXPECT_EQ(UTbraceFormatValue(nullptr, 0, v), 8u);
}

// --- The vector's sub-range view -----------------------------------------------------------------

TYPED_TEST(UT_VectorTTyped, SubvectorViews)
{
    using T = TypeParam;
    UT_VectorT<T> src = vectorOf<T>(0, {0, 1, 2, 3, 4, 5});
    UT_VectorT<T> v(1, 3); // owned storage, freed when it becomes a view
    // v(1), v(2), v(3) now stand for src(2), src(3), src(4), so the write to v(3) below shows up
    // in src(4).
    v.initSubvector(src, 2, 4);
    EXPECT_EQ(v.nl(), 1);
    EXPECT_EQ(v.nh(), 3);
    EXPECT_FALSE(v.owns());
    EXPECT_EQ(&v(1), &src(2));
    v(3) = -4;
    EXPECT_EQ(src(4), -4);
    // Re-bounding gives it a block of its own; the source stays.
    v.setBounds(1, 2);
    EXPECT_TRUE(v.owns());
    EXPECT_NE(v.data(), &src(2));
    UT_VectorT<T> empty;
    // 6..5 is an empty range just past the last element of src, and must give length 0.
    empty.initSubvector(src, 6, 5);
    EXPECT_EQ(empty.length(), 0);
}
