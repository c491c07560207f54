// Tests of byte-order swapping: every element type in place and copied, the count of 0, and
// the converting copies between big-endian doubles and floats, also over one array.

#include <UT/UT_ByteSwap.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
/// The element with its bytes in the opposite order, done byte by byte.
template <typename T>
T reversed(T v)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    for (size_t k = 0; k < sizeof(T) / 2; ++k)
        std::swap(bytes[k], bytes[sizeof(T) - 1 - k]);
    std::memcpy(&v, bytes, sizeof(T));
    return v;
}

/// Values whose bytes all differ, so that any wrong byte placement shows.
template <typename T>
std::vector<T> samples()
{
    std::vector<T> values;
    for (int i = 0; i < 19; ++i)
    {
        uint64_t bits = 0;
        for (size_t k = 0; k < sizeof(T); ++k)
            bits |= uint64_t((i * 16 + k * 37 + 1) & 0xFF) << (8 * k);
        T v;
        std::memcpy(&v, &bits, sizeof(T));
        values.push_back(v);
    }
    return values;
}

template <typename T>
void checkType()
{
    const std::vector<T> original = samples<T>();
    std::vector<T> expected;
    for (T v : original)
        expected.push_back(reversed(v));
    const auto n = static_cast<uint64_t>(original.size());

    std::vector<T> values = original;
    UTswapBytesInPlace(values.data(), 0);
    EXPECT_EQ(values, original);
    UTswapBytesInPlace(values.data(), n);
    EXPECT_EQ(values, expected);
    UTswapBytesInPlace(values.data(), n);
    EXPECT_EQ(values, original); // twice restores

    std::vector<T> copy(original.size(), T(7));
    UTswapBytesCopy(copy.data(), original.data(), 0);
    EXPECT_EQ(copy, std::vector<T>(original.size(), T(7)));
    UTswapBytesCopy(copy.data(), original.data(), n);
    EXPECT_EQ(copy, expected);
    // Part of an array, and the array onto itself.
    std::vector<T> part(original.size(), T(7));
    UTswapBytesCopy(part.data() + 1, original.data() + 1, 3);
    EXPECT_EQ(part[0], T(7));
    EXPECT_EQ(part[3], expected[3]);
    EXPECT_EQ(part[4], T(7));
    values = original;
    UTswapBytesCopy(values.data(), values.data(), n);
    EXPECT_EQ(values, expected);
}

/// The big-endian bytes of a value as a host value of the same width.
template <typename T>
T bigEndian(T v)
{
    return reversed(v);
}
} // namespace

TEST(UT_ByteSwap, EveryElementType)
{
    checkType<int16_t>();
    checkType<uint16_t>();
    checkType<int32_t>();
    checkType<uint32_t>();
    checkType<int64_t>();
    checkType<uint64_t>();

    uint16_t v16 = 0x1234;
    UTswapBytesInPlace(&v16, 1);
    EXPECT_EQ(v16, 0x3412);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint64_t v64;
    std::memcpy(&v64, bytes, 8);
    UTswapBytesInPlace(&v64, 1);
    unsigned char after[8];
    std::memcpy(after, &v64, 8);
    EXPECT_EQ(std::vector<unsigned char>(after, after + 8),
              (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(UT_ByteSwap, DoublesReadIntoFloats)
{
    const double values[] = {1.0, -2.5, 0.1, 1e300, -1e300, 1e-300, 3.4028235e38, 0.0};
    const float expected[] = {1.0f, -2.5f, 0.1f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f,
                              3.4028234663852886e38f, 0.0f};
    constexpr size_t n = sizeof(values) / sizeof(values[0]);
    double stored[n];
    for (size_t i = 0; i < n; ++i)
        stored[i] = bigEndian(values[i]);
    unsigned char one[8];
    std::memcpy(one, &stored[0], 8);
    EXPECT_EQ(one[0], 0x3F);
    EXPECT_EQ(one[1], 0xF0);

    float floats[n];
    UTswapBytesCopy(floats, stored, n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(floats[i], expected[i]) << i;
    EXPECT_EQ(stored[1], bigEndian(-2.5)); // the source stays

    // Narrowed onto the doubles' own array.
    UTswapBytesCopy(reinterpret_cast<float*>(stored), stored, n);
    const float* inPlace = reinterpret_cast<const float*>(stored);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(inPlace[i], expected[i]) << i;
}

TEST(UT_ByteSwap, FloatsReadIntoDoubles)
{
    const float values[] = {1.5f, -0.1f, 3e38f, 1e-40f, -0.0f};
    constexpr size_t n = sizeof(values) / sizeof(values[0]);
    float stored[n];
    for (size_t i = 0; i < n; ++i)
        stored[i] = bigEndian(values[i]);
    unsigned char first[4];
    std::memcpy(first, &stored[0], 4);
    EXPECT_EQ(std::vector<unsigned char>(first, first + 4),
              (std::vector<unsigned char>{0x3F, 0xC0, 0, 0}));

    double doubles[n];
    UTswapBytesCopy(doubles, stored, n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(doubles[i], double(values[i])) << i;
    EXPECT_TRUE(std::signbit(doubles[4]));

    // The floats read into the front of the double array they are widened into.
    double wide[n];
    std::memcpy(wide, stored, sizeof(stored));
    UTswapBytesCopy(wide, reinterpret_cast<const float*>(wide), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(wide[i], double(values[i])) << i;
}
