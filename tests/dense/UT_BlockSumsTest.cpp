/*
 * Compares the block sum routines, bit for bit, with a scalar loop that adds the terms in index
 * order. Seeded arrays are fed to the dot, square, magnitude and axpy-square routines, each of
 * which fills one partial per block. The expected partials are then recomputed block by block from
 * the same inputs. Which code path runs is a setting that outlives a single call, so a scope guard
 * holds it for each pass and turns AVX2 back on afterwards.
 */
#include <UT/UT_BlockSums.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Elements per partial; it must equal the block length the routines use, since the expected sums
// are cut by it.
constexpr int64_t theBlock = 1024;

// The same seed gives the same array. Magnitudes are mixed so that adding in another order tends
// to change the rounding.
std::vector<double> randomArray(int64_t n, uint64_t seed)
{
    std::vector<double> out(size_t(n) + 4); // room for the start offsets
    for (double& v : out)
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits scale to [-1, 1), then a power of ten from 1e-4 to 1e4 is applied.
        v = (double(seed >> 11) * 0x1p-52 - 1) * std::pow(10.0, double((seed >> 3) % 9) - 4);
    }
    return out;
}

/// The plain loop over one block that defines each partial.
template <typename Term>
double blockSum(int64_t n, int64_t k, Term term)
{
    const int64_t end = std::min(n, (k + 1) * theBlock);
    // Starts from the first term, not 0.0, because 0.0 + -0.0 would lose the sign of a negative
    // zero. The block must hold at least one element.
    double total = term(k * theBlock);
    for (int64_t i = k * theBlock + 1; i < end; ++i)
        total += term(i);
    return total;
}

// Unlike ==, this tells 0.0 from -0.0 and lets a NaN match itself.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class AllowAvx2
{
public:
    explicit AllowAvx2(bool allowed) { UT_BlockSumsTesting::allowAvx2(allowed); }
    // Sets true rather than the earlier value, so guards do not nest.
    ~AllowAvx2() { UT_BlockSumsTesting::allowAvx2(true); }
};
} // namespace

/// On the four-lane and the two-lane path, for ranges that start and end anywhere, over arrays
/// that start off their alignment, each partial is the bits of its block's plain loop, and the
/// partials outside the range are not written.
TEST(UT_BlockSums, EachPartialIsItsBlocksPlainSum)
{
    struct Case
    {
        int64_t n, first, last;
    };
    // Short last blocks are included: 2049 elements make three blocks, the last with one element.
    const Case cases[] = {
        {1, 0, 1},           {1023, 0, 1},      {1024, 0, 1},     {2049, 0, 3},
        {20 * 1024, 3, 20},  {17 * 1024 + 5, 1, 18}, {64 * 1024, 0, 64}, {300 * 1024 + 77, 0, 301},
        {300 * 1024, 41, 299},
    };
    for (bool avx2 : {true, false})
    {
        const AllowAvx2 path(avx2);
        for (const Case& k : cases)
            for (int64_t offset : {0, 1, 2, 3})
            {
                const std::vector<double> xs = randomArray(k.n, uint64_t(k.n) + 3), ys = randomArray(k.n, 99);
                const double* x = xs.data() + offset;
                const double* y = ys.data() + offset;
                const double s = -0.6875;
                const int64_t blocks = (k.n + theBlock - 1) / theBlock;
                // The -1.0 marks partials that were not written; partial b sits at index b, not b
                // - first.
                std::vector<double> dots(size_t(blocks), -1.0), squares = dots, magnitudes = dots, updates = dots;
                std::vector<double> updated(xs);
                UTblockDotSums(x, y, k.n, k.first, k.last, dots.data());
                UTblockSquareSums(x, k.n, k.first, k.last, squares.data());
                UTblockMagnitudeSums(x, k.n, k.first, k.last, magnitudes.data());
                UTblockAxpySquareSums(updated.data() + offset, y, s, k.n, k.first, k.last, updates.data());

                std::vector<double> expectedUpdate(xs);
                double* e = expectedUpdate.data() + offset;
                for (int64_t b = 0; b < blocks; ++b)
                {
                    const bool in = b >= k.first && b < k.last;
                    const auto expect = [&](const std::vector<double>& got, double want, const char* what)
                    {
                        EXPECT_TRUE(sameBits(got[size_t(b)], in ? want : -1.0))
                            << what << (avx2 ? " avx2" : " sse2") << " n " << k.n << " range " << k.first << ".."
                            << k.last << " offset " << offset << " block " << b;
                    };
                    expect(dots, blockSum(k.n, b, [&](int64_t i) { return x[i] * y[i]; }), "dot");
                    expect(squares, blockSum(k.n, b, [&](int64_t i) { return x[i] * x[i]; }), "square");
                    expect(magnitudes, blockSum(k.n, b, [&](int64_t i) { return std::fabs(x[i]); }), "magnitude");
                    // The lambda below changes e as it sums, so blocks outside the range must not
                    // reach it.
                    if (!in)
                        continue;
                    expect(updates,
                           blockSum(k.n, b,
                                    [&](int64_t i)
                                    {
                                        e[i] = s * y[i] + e[i];
                                        return e[i] * e[i];
                                    }),
                           "axpy square");
                }
                // Compares whole arrays, so a write before the offset or past the range also
                // shows.
                EXPECT_EQ(updated, expectedUpdate) << (avx2 ? "avx2" : "sse2") << " n " << k.n;
            }
    }
}
