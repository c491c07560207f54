#include <UT/UT_ConvertArray.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace
{
using Half = Imath::half;

// --- Every ordered pair of element types ---------------------------------------------------

using Types = std::tuple<int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, double, Half,
                         int64_t, uint64_t>;
constexpr size_t theTypeCount = std::tuple_size_v<Types>;

template <typename F, size_t... I>
void forEachType(F&& f, std::index_sequence<I...>)
{
    (f.template operator()<std::tuple_element_t<I, Types>>(), ...);
}

template <typename F>
void forEachType(F&& f)
{
    forEachType(f, std::make_index_sequence<theTypeCount>{});
}

/// f<D, S>() for the 110 pairs, destination-major in the family's order.
template <typename F>
void forEachPair(F&& f)
{
    forEachType([&]<typename D>() {
        forEachType([&]<typename S>() {
            if constexpr (!std::is_same_v<D, S>)
                f.template operator()<D, S>();
        });
    });
}

template <typename T>
std::string typeName()
{
    if constexpr (std::is_same_v<T, Half>)
        return "float16";
    else if constexpr (std::is_same_v<T, float>)
        return "float32";
    else if constexpr (std::is_same_v<T, double>)
        return "float64";
    else
        return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
}

template <typename D, typename S>
std::string pairName()
{
    return typeName<S>() + " -> " + typeName<D>();
}

template <typename T>
T fromBits(uint64_t bits)
{
    T v;
    std::memcpy(static_cast<void*>(&v), &bits, sizeof(T));
    return v;
}

template <typename T>
uint64_t bitsOf(const T& v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof(T));
    return bits;
}

// --- Source arrays -------------------------------------------------------------------------

/// n values of T from a fixed seed: random bit patterns for the integers and halves; for the
/// floating types a mix of small values with fractions, values around the int32 and uint32
/// ranges, wide magnitudes and arbitrary bit patterns (NaNs, infinities, subnormals). Values
/// that the rules treat specially stand at the front.
template <typename T>
std::vector<T> sourceValues(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<T> v;
    if constexpr (std::is_floating_point_v<T>)
    {
        const T special[] = {T(0.0), T(-0.0), T(0.5), T(-0.5), T(-3.9), T(300.0), T(0x1p31),
                             T(-0x1p31), T(0x1p32), T(0x1p63), T(-0x1p63), T(0x1p64),
                             T(1e30), T(-1e30), std::numeric_limits<T>::infinity(),
                             -std::numeric_limits<T>::infinity(),
                             std::numeric_limits<T>::quiet_NaN(), T(65520.0), T(0x1p-14),
                             T(0x1p-25), T(-1e-40)};
        v.assign(std::begin(special), std::end(special));
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        while (v.size() < n)
        {
            switch (rng() % 4)
            {
            case 0: v.push_back(T(300.0 * unit(rng))); break;
            case 1: v.push_back(T(5e9 * unit(rng))); break;
            case 2: v.push_back(T(std::ldexp(unit(rng), int(rng() % 100) - 30))); break;
            default: v.push_back(fromBits<T>(rng())); break;
            }
        }
    }
    else
    {
        const uint64_t special[] = {0, 1, ~uint64_t(0), uint64_t(1) << (8 * sizeof(T) - 1),
                                    (uint64_t(1) << (8 * sizeof(T) - 1)) - 1,
                                    0x7C00, 0xFC00, 0x7C01, 0x7E00, 0x8000, 0x3C00};
        for (uint64_t bits : special)
            v.push_back(fromBits<T>(bits));
        while (v.size() < n)
            v.push_back(fromBits<T>(rng()));
    }
    v.resize(n);
    return v;
}

// --- Single conversions through both paths --------------------------------------------------

/// in converted to D, one element alone (the element rule) and among a run of copies long
/// enough for the vector blocks; the two must agree.
template <typename D, typename S>
D convertOne(S in)
{
    D single;
    UTconvertArray(&single, &in, 1);
    const std::vector<S> run(200, in);
    std::vector<D> out(run.size());
    UTconvertArray(out.data(), run.data(), run.size());
    for (const D& d : out)
        EXPECT_EQ(bitsOf(d), bitsOf(single)) << pairName<D, S>() << " block and element disagree";
    return single;
}

template <typename D, typename S>
void expectConverted(S in, D want)
{
    const D got = convertOne<D>(in);
    EXPECT_EQ(bitsOf(got), bitsOf(want)) << pairName<D, S>() << " of " << double(in);
}

Half halfOf(uint16_t bits)
{
    Half h;
    h.setBits(bits);
    return h;
}

TEST(UT_ConvertArray, RulesByExample)
{
    // Integers: low bits, sign and zero extension, copies.
    expectConverted<uint8_t>(int16_t(-1), uint8_t(255));
    expectConverted<int8_t>(uint16_t(65535), int8_t(-1));
    expectConverted<int32_t>(int64_t(0x100000001), int32_t(1));
    expectConverted<uint16_t>(int8_t(-1), uint16_t(0xFFFF));
    expectConverted<uint32_t>(int8_t(-1), uint32_t(0xFFFFFFFF));
    expectConverted<int16_t>(uint8_t(255), int16_t(255));
    expectConverted<uint64_t>(int32_t(-2), uint64_t(0xFFFFFFFFFFFFFFFE));
    expectConverted<int32_t>(uint32_t(0x80000000), int32_t(INT32_MIN));

    // Floating point to integers: truncation through int32, int64 or the uint64 rule.
    expectConverted<int16_t>(-3.9f, int16_t(-3));
    expectConverted<int32_t>(2.5, int32_t(2));
    expectConverted<int8_t>(300.0f, int8_t(44));
    expectConverted<uint32_t>(3.0e9f, uint32_t(3000000000u));
    expectConverted<uint32_t>(-1.0f, uint32_t(0xFFFFFFFF));
    expectConverted<uint32_t>(5.0e9, uint32_t(5000000000 & 0xFFFFFFFF));
    expectConverted<uint64_t>(1.0e19, uint64_t(10000000000000000000u));
    expectConverted<uint64_t>(0x1p63, uint64_t(1) << 63);
    expectConverted<uint64_t>(-2.0f, uint64_t(0xFFFFFFFFFFFFFFFE));
    expectConverted<int64_t>(-0x1p62f, int64_t(-(int64_t(1) << 62)));

    // To floating point.
    expectConverted<float>(uint64_t(0xFFFFFFFFFFFFFFFF), 0x1p64f);
    expectConverted<float>(int32_t(16777217), 16777216.0f);
    expectConverted<float>(int64_t(-9007199791611905), -9007200328482816.0f); // once rounded
    expectConverted<double>(uint64_t(0xFFFFFFFFFFFFFFFF), 0x1p64);
    expectConverted<float>(1e300, std::numeric_limits<float>::infinity());

    // Halves.
    expectConverted<int32_t>(halfOf(0x3C00), int32_t(1));
    expectConverted<double>(halfOf(0x3C00), 1.0);
    expectConverted<int16_t>(halfOf(0xC0F0), int16_t(-2)); // -2.46875
    expectConverted<Half>(1.0f, halfOf(0x3C00));
    expectConverted<Half>(-2.5f, halfOf(0xC100));
    expectConverted<Half>(1.00048828125f, halfOf(0x3C01)); // a tie: away from zero
    expectConverted<Half>(-1.00048828125f, halfOf(0xBC01));
    expectConverted<Half>(-0.0f, halfOf(0x0000));
    expectConverted<Half>(0.1, halfOf(0x2E66)); // through float32
    expectConverted<Half>(65504.0f, halfOf(0x7BFF));
    expectConverted<Half>(65520.0f, halfOf(0x7C00)); // Imath: rounds to infinity
    expectConverted<Half>(32767.0f, halfOf(0x7800));   // the carry into exponent 30
    expectConverted<Half>(int32_t(2049), halfOf(0x6801)); // a tie of 2048 and 2050
    expectConverted<Half>(-1e-40f, halfOf(0x8000));       // Imath keeps this sign
}

TEST(UT_ConvertArray, OutOfRangeSaturatesAndNaNGivesZero)
{
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    expectConverted<int32_t>(1e10f, INT32_MAX);
    expectConverted<int32_t>(-1e10f, INT32_MIN);
    expectConverted<int32_t>(-0x1p31f, INT32_MIN);
    expectConverted<int32_t>(nanF, int32_t(0));
    expectConverted<int8_t>(1e10f, int8_t(-1)); // the low bits of 0x7FFFFFFF
    expectConverted<int16_t>(-inf, int16_t(0)); // the low bits of 0x80000000
    expectConverted<uint32_t>(float(inf), uint32_t(0xFFFFFFFF));
    expectConverted<int64_t>(1e30, INT64_MAX);
    expectConverted<int64_t>(-1e30f, INT64_MIN);
    expectConverted<int64_t>(double(nanF), int64_t(0));
    expectConverted<uint64_t>(1e30, UINT64_MAX);
    expectConverted<uint64_t>(-1e30, uint64_t(1) << 63);
    expectConverted<uint64_t>(nanF, uint64_t(0));
    expectConverted<int16_t>(halfOf(0x7C00), int16_t(-1));
    expectConverted<uint8_t>(halfOf(0x7E00), uint8_t(0));
}

TEST(UT_ConvertArray, ZeroCountWritesNothing)
{
    const double src[2] = {1.5, 2.5};
    float dst[2] = {7.0f, 8.0f};
    UTconvertArray(dst, src, 0);
    EXPECT_EQ(dst[0], 7.0f);
    EXPECT_EQ(dst[1], 8.0f);
}

// --- Every pair: blocks, the element rule and overlapping arrays agree ----------------------

/// Converts count elements from byte offset from to byte offset to of a buffer that holds
/// source at from, and returns the count results' bytes.
template <typename D, typename S>
std::vector<unsigned char> convertInBuffer(const std::vector<S>& source, size_t from, size_t to,
                                           bool oneByOne)
{
    const size_t n = source.size();
    std::vector<uint64_t> storage((n * 16 + 64) / 8);
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(storage.data());
    std::memcpy(bytes + from, source.data(), n * sizeof(S));
    D* const dst = reinterpret_cast<D*>(bytes + to);
    const S* const src = reinterpret_cast<const S*>(bytes + from);
    if (oneByOne)
        for (size_t i = 0; i < n; ++i)
            UTconvertArray(dst + i, src + i, 1);
    else
        UTconvertArray(dst, src, n);
    return {bytes + to, bytes + to + n * sizeof(D)};
}

TEST(UT_ConvertArray, BlocksElementsAndOverlapsAgree)
{
    // 300 elements: four whole blocks and a tail.
    constexpr size_t n = 300;
    forEachPair([&]<typename D, typename S>() {
        SCOPED_TRACE((pairName<D, S>()));
        const std::vector<S> source = sourceValues<S>(n, 17 * sizeof(D) + sizeof(S));
        const std::vector<unsigned char> apart = convertInBuffer<D>(source, 0, n * 8 + 32, false);
        ASSERT_EQ(apart, convertInBuffer<D>(source, 0, n * 8 + 32, true));

        // In place, and shifted by 8 bytes either way.
        EXPECT_EQ(apart, convertInBuffer<D>(source, 16, 16, false));
        if constexpr (sizeof(D) <= sizeof(S))
        {
            EXPECT_EQ(apart, convertInBuffer<D>(source, 16, 8, false));
            // Towards higher addresses the ascending loop reads its own results.
            EXPECT_EQ(convertInBuffer<D>(source, 16, 24, true),
                      convertInBuffer<D>(source, 16, 24, false));
        }
        else
        {
            EXPECT_EQ(apart, convertInBuffer<D>(source, 16, 24, false));
            EXPECT_EQ(apart, convertInBuffer<D>(source, 16, 8, false));
        }
    });
}

// --- numpy as the oracle ----------------------------------------------------------------------

// Reads the eleven source arrays and writes, for each pair in the family's order, numpy's
// result and a byte per element saying whether numpy's answer counts: float-to-integer
// conversions only where the truncated value fits the destination, and to float16 (through
// float32, as the rules go) except zeros, NaNs and the ties of the fast path, which numpy
// rounds to even. NaN halves are left out as sources too: numpy may quiet them.
const char* const theNumpyOracle = R"(
import sys, numpy as np
data = sys.stdin.buffer.read()
n = int.from_bytes(data[:8], 'little')
types = [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32,
         np.float32, np.float64, np.float16, np.int64, np.uint64]
floats = (np.float32, np.float64, np.float16)
arrays, off = [], 8
for t in types:
    arrays.append(np.frombuffer(data, dtype=t, count=n, offset=off))
    off += n * np.dtype(t).itemsize
out = bytearray()
np.seterr(all='ignore')
for D in types:
    for S in types:
        if D is S:
            continue
        a = arrays[types.index(S)]
        valid = np.ones(n, dtype=bool)
        if S is np.float16:
            valid &= ~np.isnan(a)
        if D is np.float16:
            f = a.astype(np.float32)
            bits = f.view(np.uint32)
            mag = bits & 0x7fffffff
            fast = (mag >= (113 << 23)) & (mag < (142 << 23))
            valid &= (mag != 0) & ~np.isnan(f) & ~(fast & ((bits & 0x1fff) == 0x1000))
            r = f.astype(np.float16)
        elif np.issubdtype(D, np.integer) and S in floats:
            t = np.trunc(a.astype(np.float64))
            info = np.iinfo(D)
            valid &= np.isfinite(t) & (t >= float(info.min)) & (t < float(info.max) + 1.0)
            r = np.where(valid, a, S(0)).astype(D)
        else:
            r = a.astype(D)
        out += r.tobytes() + valid.astype(np.uint8).tobytes()
sys.stdout.buffer.write(out)
)";

TEST(UT_ConvertArray, AgreesWithNumpy)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";

    constexpr size_t n = 2000;
    std::string input(8, '\0');
    const uint64_t count = n;
    std::memcpy(input.data(), &count, 8);
    forEachType([&]<typename T>() {
        const std::vector<T> v = sourceValues<T>(n, 1000 + sizeof(T));
        input.append(reinterpret_cast<const char*>(v.data()), n * sizeof(T));
    });
    const oracle::Result r = oracle::runPython(theNumpyOracle, input);
    ASSERT_TRUE(r.exited(0));

    size_t at = 0;
    forEachPair([&]<typename D, typename S>() {
        SCOPED_TRACE((pairName<D, S>()));
        const std::vector<S> source = sourceValues<S>(n, 1000 + sizeof(S));
        std::vector<D> got(n);
        UTconvertArray(got.data(), source.data(), n);

        ASSERT_LE(at + n * sizeof(D) + n, r.output.size());
        const char* const want = r.output.data() + at;
        const char* const valid = want + n * sizeof(D);
        at += n * sizeof(D) + n;
        size_t compared = 0;
        for (size_t i = 0; i < n; ++i)
        {
            if (!valid[i])
                continue;
            ++compared;
            D expected;
            std::memcpy(static_cast<void*>(&expected), want + i * sizeof(D), sizeof(D));
            ASSERT_EQ(bitsOf(got[i]), bitsOf(expected))
                << "element " << i << " (" << double(source[i]) << ")";
        }
        // Every pair has a good share of values numpy answers for.
        EXPECT_GT(compared, n / 20);
    });
    EXPECT_EQ(at, r.output.size());
}

// --- Halves ---------------------------------------------------------------------------------

TEST(UT_ConvertArray, HalvesWidenAsImathTableSays)
{
    // Every pattern, signalling NaNs included (the table keeps them signalling).
    std::vector<Half> halves(65536);
    for (uint32_t b = 0; b < 65536; ++b)
        halves[b].setBits(uint16_t(b));
    std::vector<float> floats(65536);
    std::vector<double> doubles(65536);
    UTconvertArray(floats.data(), halves.data(), halves.size());
    UTconvertArray(doubles.data(), halves.data(), halves.size());
    for (uint32_t b = 0; b < 65536; ++b)
    {
        const float table = imath_half_to_float_table[b].f;
        ASSERT_EQ(std::bit_cast<uint32_t>(floats[b]), std::bit_cast<uint32_t>(table)) << b;
        if (!std::isnan(table))
            ASSERT_EQ(doubles[b], double(table)) << b;
        else
            ASSERT_TRUE(std::isnan(doubles[b])) << b;
    }
}

/// The half rule from the value rather than its bits: in the fast range the magnitude is scaled
/// to 11 significant bits and rounded half away from zero in exact double arithmetic; outside
/// it Imath decides; zeros lose their sign.
uint16_t modelHalf(float f)
{
    if (f == 0.0f)
        return 0;
    const double magnitude = std::fabs(double(f));
    if (!(magnitude >= 0x1p-14 && magnitude < 0x1p15))
        return Half(f).bits();
    int e;
    std::frexp(magnitude, &e);
    int exponent = e - 1 + 15;
    double significand = std::floor(std::ldexp(magnitude, 10 - (e - 1)) + 0.5);
    if (significand == 2048.0)
    {
        significand = 1024.0;
        ++exponent;
    }
    const uint16_t bits = uint16_t((exponent << 10) | (int(significand) - 1024));
    return std::signbit(f) ? uint16_t(bits | 0x8000) : bits;
}

TEST(UT_ConvertArray, FloatsNarrowToHalvesByTheirOwnRule)
{
    // Every exponent and sign, with every value of the 14 low fraction bits (those that decide
    // the rounding) under random high bits.
    std::mt19937 rng(5);
    std::vector<float> floats(1 << 14);
    std::vector<Half> halves(floats.size());
    size_t ties = 0;
    for (uint32_t top = 0; top < 512; ++top)
    {
        const uint32_t high = (rng() & 0x1FF) << 14;
        for (uint32_t low = 0; low < floats.size(); ++low)
            floats[low] = std::bit_cast<float>((top << 23) | high | low);
        UTconvertArray(halves.data(), floats.data(), floats.size());
        for (size_t i = 0; i < floats.size(); ++i)
        {
            ASSERT_EQ(halves[i].bits(), modelHalf(floats[i]))
                << std::hex << std::bit_cast<uint32_t>(floats[i]);

            // Away from the ties of the fast path and from zeros, Imath agrees.
            const uint32_t bits = std::bit_cast<uint32_t>(floats[i]);
            const uint32_t magnitude = bits & 0x7FFFFFFF;
            const bool fast = magnitude >= (113u << 23) && magnitude < (142u << 23);
            if (fast && (bits & 0x1FFF) == 0x1000)
            {
                ++ties;
                continue;
            }
            if (magnitude != 0)
            {
                ASSERT_EQ(halves[i].bits(), Half(floats[i]).bits())
                    << std::hex << std::bit_cast<uint32_t>(floats[i]);
            }
        }
    }
    // Two tie patterns per sign and fast exponent.
    EXPECT_EQ(ties, 2u * 2u * 29u);
}
// The tests above run on this processor's best paths (AVX2 and F16C where it has them). The
// same tests again in a child with AVX withheld cover the SSE2 and table paths.
TEST(UT_ConvertArray, PathsWithoutAvxAgreeToo)
{
    if (std::getenv("QUILLON_DISABLE_AVX"))
        GTEST_SKIP() << "this run is the one without AVX";
    setenv("QUILLON_DISABLE_AVX", "1", 1);
    const oracle::Result r = oracle::run(
        {"/proc/self/exe", "--gtest_filter=UT_ConvertArray.*-*AgreesWithNumpy:*WithoutAvx*"});
    unsetenv("QUILLON_DISABLE_AVX");
    EXPECT_TRUE(r.exited(0)) << r.output;
}
} // namespace
