#include "SimdCheck.h"

#include <simd/UT_SimdReduce.h>

#include <gtest/gtest.h>

using namespace simdcheck;

namespace
{
/// Element i's float term, and whether it is taken in a block.
using Term = std::function<float(int64_t i, bool body)>;

double serialSum(int64_t begin, int64_t end, const Term& term)
{
    double t = 0.0;
    for (int64_t i = begin; i < end; ++i)
        t += double(term(i, false));
    return t;
}

/// The sum a reduction returns: over arrays of one phase (phase < 0: phases that differ) when
/// the kernel runs, the prologue's and the tail's serial sums and then the 1024-float blocks
/// with four float lanes each; the serial sum otherwise.
double blockRule(int64_t n, int phase, const Term& term)
{
    if (n <= 0)
        return 0.0;
    if (!UTsimdEnabled || phase < 0)
        return serialSum(0, n, term);
    double total = 0.0;
    const int64_t begin = std::min<int64_t>(phase, n);
    const int64_t end = begin + (n - begin) / 4 * 4;
    if (phase != 0)
        total += serialSum(0, begin, term);
    total += serialSum(end, n, term);
    for (int64_t block = begin; block < end; block += 1024)
    {
        float lanes[4] = {0, 0, 0, 0};
        for (int64_t i = block; i < std::min(block + 1024, end); i += 4)
            for (int l = 0; l < 4; ++l)
                lanes[l] += term(i + l, true);
        total += double(((lanes[0] + lanes[1]) + lanes[2]) + lanes[3]);
    }
    return total;
}

float axpyOne(float d, float a, float s)
{
    return float(double(a) * double(s) + double(d));
}
float axpyBody(float d, float a, float s)
{
    return s * a + d;
}

std::vector<KernelCase> reductionCases()
{
    return {
        kernelCase("MulDot", UTsimdMulDot, UTsimdMulDotSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) * e.f(2)); }),
        kernelCase("AxpySumSquares", UTsimdAxpySumSquares, UTsimdAxpySumSquaresSerial,
                   [](Element& e, const Scalars& s, bool body) {
                       e.set(0, body ? axpyBody(e.f(0), e.f(1), s.f[0])
                                     : axpyOne(e.f(0), e.f(1), s.f[0]));
                   }),
    };
}

/// Floats for sums that are compared exactly: finite, with enough spread that float lanes and
/// double sums part in their last bits.
std::vector<float> finiteFloats(int64_t n, int64_t pad, std::mt19937& rng)
{
    std::vector<float> v(size_t(n + pad));
    for (float& x : v)
        x = std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng) *
            (rng() % 8 == 0 ? 4096.0f : 1.0f);
    return v;
}

template <typename F> F* atPhase(std::vector<F>& v, int phase)
{
    return v.data() + (4 - phase) % 4;
}
template <typename F> const F* atPhase(const std::vector<F>& v, int phase)
{
    return v.data() + (4 - phase) % 4;
}
} // namespace

TEST(UT_SimdReduceTest, DestinationsFollowTheirFormulaAtEveryPosition)
{
    for (const KernelCase& c : reductionCases())
    {
        checkCase(c);
        checkInPlace(c);
    }
}

TEST(UT_SimdReduceTest, SumsFollowTheBlockRule)
{
    std::mt19937 rng(3);
    std::vector<int64_t> ns = {-3};
    for (int64_t n = 0; n <= 67; ++n)
        ns.push_back(n);
    for (int64_t n : {1023, 1024, 1025, 2048, 4099, 9000})
        ns.push_back(n);
    // (phase of a, phase of b and d): alike, then apart.
    const std::pair<int, int> layouts[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1}, {3, 2}};
    for (auto [pa, pb] : layouts)
        for (int64_t n : ns)
        {
            SCOPED_TRACE(::testing::Message() << "n " << n << " phases " << pa << " " << pb
                                              << (UTsimdEnabled ? " kernel" : " serial"));
            const int phase = pa == pb ? pa : -1;
            std::vector<float> va = finiteFloats(n, 4, rng), vb = finiteFloats(n, 4, rng),
                               vd = finiteFloats(n, 4, rng);
            float* a = atPhase(va, pa);
            float* b = atPhase(vb, pb);
            float* d = atPhase(vd, pb);

            EXPECT_EQ(UTsimdRun(UTsimdDot, UTsimdDotSerial, a, b, n),
                      blockRule(n, phase, [&](int64_t i, bool) { return a[i] * b[i]; }));

            const std::vector<float> d0 = vd;
            EXPECT_EQ(UTsimdRun(UTsimdMulDot, UTsimdMulDotSerial, d, a, b, n),
                      blockRule(n, phase, [&](int64_t i, bool) { return (a[i] * b[i]) * a[i]; }));

            vd = d0;
            const float s = std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng);
            const float* old = atPhase(d0, pb);
            const double squares = blockRule(n, phase,
                                             [&](int64_t i, bool body)
                                             {
                                                 const float x = body ? axpyBody(old[i], a[i], s)
                                                                      : axpyOne(old[i], a[i], s);
                                                 return x * x;
                                             });
            EXPECT_EQ(UTsimdRun(UTsimdAxpySumSquares, UTsimdAxpySumSquaresSerial, d, a, s, n),
                      squares);
        }
}

TEST(UT_SimdReduceTest, BlockSumsOfKnownArrays)
{
    std::vector<float> ones(1000000, 1.0f);
    ASSERT_EQ(UTsimdPhase(ones.data()), 0);
    EXPECT_EQ(UTsimdRun(UTsimdDot, UTsimdDotSerial, ones.data(), ones.data(), int64_t(1024)),
              1024.0);
    EXPECT_EQ(UTsimdRun(UTsimdDot, UTsimdDotSerial, ones.data(), ones.data(), int64_t(1000000)),
              1000000.0);

    // 2048 aligned floats are two blocks. A first element of 2^24 swallows every 1 that its lane
    // adds in float: the first block sums to 2^24 + 768, the second to 1024. The serial sum in
    // double keeps every 1.
    std::vector<float> a(2048, 1.0f);
    a[0] = 16777216.0f;
    EXPECT_EQ(UTsimdRun(UTsimdDot, UTsimdDotSerial, a.data(), ones.data(), int64_t(2048)),
              UTsimdEnabled ? 16779008.0 : 16779263.0);
    // Arrays with different phases take the serial sum whatever the flag.
    std::vector<float> shifted(2049, 1.0f);
    shifted[1] = 16777216.0f;
    EXPECT_EQ(UTsimdDot(shifted.data() + 1, ones.data(), 2048), 16779263.0);

    // The order of the additions into the double total: the tail first, then the blocks in
    // ascending order. Four blocks summing to 2^53, 1, -2^53 and 1, and a one-element tail of 1:
    // 1 + 2^53 rounds to 2^53, so the total is 1. The serial sum adds the tail last: 2.
    std::vector<float> order(4097, 0.0f);
    order[0] = std::ldexp(1.0f, 53);
    order[1024] = 1.0f;
    order[2048] = -std::ldexp(1.0f, 53);
    order[3072] = 1.0f;
    order[4096] = 1.0f;
    EXPECT_EQ(UTsimdRun(UTsimdDot, UTsimdDotSerial, order.data(), ones.data(), int64_t(4097)),
              UTsimdEnabled ? 1.0 : 2.0);

    // 1025 aligned floats: one block and a one-element tail whose term stays in double.
    std::vector<float> tail(1025, 1.0f);
    tail[1024] = std::ldexp(1.0f, -30);
    EXPECT_EQ(UTsimdRun(UTsimdDot, UTsimdDotSerial, tail.data(), ones.data(), int64_t(1025)),
              1024.0 + std::ldexp(1.0, -30));
}

TEST(UT_SimdReduceTest, SmallExamples)
{
    alignas(16) float a[4] = {1, 2, 3, 4}, b[4] = {2, 2, 2, 2}, d[4];
    EXPECT_EQ(UTsimdRun(UTsimdMulDot, UTsimdMulDotSerial, d, a, b, int64_t(4)), 60.0);
    EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{2, 4, 6, 8}));

    // s = 0 leaves d as it is and returns its sum of squares.
    alignas(16) float e[5] = {1, -2, 3, 0.5f, 2}, f[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(UTsimdRun(UTsimdAxpySumSquares, UTsimdAxpySumSquaresSerial, e, f, 0.0f, int64_t(5)),
              18.25);
    EXPECT_EQ(std::vector<float>(e, e + 5), (std::vector<float>{1, -2, 3, 0.5f, 2}));

    for (int64_t n : {0, -2})
    {
        EXPECT_EQ(UTsimdDot(a, b, n), 0.0);
        EXPECT_EQ(UTsimdMulDot(d, a, b, n), 0.0);
        EXPECT_EQ(UTsimdCountZeros(reinterpret_cast<const int32_t*>(a), n), 0);
    }
}

TEST(UT_SimdReduceTest, CountZerosCountsClearWordsOnly)
{
    alignas(16) const uint32_t words[4] = {0, 0x80000000u, bitsOf(1.0f), 0};
    EXPECT_EQ(UTsimdRun(UTsimdCountZeros, UTsimdCountZerosSerial,
                        reinterpret_cast<const int32_t*>(words), int64_t(4)),
              2);

    std::mt19937 rng(5);
    std::vector<int32_t> v(5000);
    for (int32_t& x : v)
        x = rng() % 3 ? 0 : randomInt(rng);
    for (int phase = 0; phase < 4; ++phase)
        for (int64_t n : {1, 2, 3, 5, 7, 8, 9, 31, 67, 4099})
        {
            const int32_t* p = atPhase(v, phase);
            const int32_t want = int32_t(std::count(p, p + n, 0));
            EXPECT_EQ(UTsimdRun(UTsimdCountZeros, UTsimdCountZerosSerial, p, n), want)
                << "phase " << phase << " n " << n;
        }
}
