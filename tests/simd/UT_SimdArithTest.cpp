#include <simd/UT_Simd.h>
#include <simd/UT_SimdArith.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

TEST(UT_SimdTest, PhaseCountsElementsToTheNext16ByteBoundary)
{
    alignas(16) float room[8];
    const int expected[] = {0, 3, 2, 1, 0, 3, 2, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(UTsimdPhase(room + i), expected[i]) << "element " << i;
}

TEST(UT_SimdArithTest, FillWritesExactlyTheCountAtEveryPhase)
{
    constexpr float guard = 3.25f;
    alignas(16) float room[1040];
    for (int phase = 0; phase < 4; ++phase)
        for (int64_t n : {-4, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1025})
        {
            std::fill(std::begin(room), std::end(room), guard);
            float* d = room + 4 + (4 - phase) % 4;
            ASSERT_EQ(UTsimdPhase(d), phase);
            UTsimdFill(d, -2.5f, n);
            for (int i = 0; i < 1040; ++i)
            {
                const bool inside = room + i >= d && room + i < d + n;
                ASSERT_EQ(room[i], inside ? -2.5f : guard)
                    << "phase " << phase << " n " << n << " at " << i - (d - room);
            }
        }
}

TEST(UT_SimdArithTest, FillStoresTheBitPattern)
{
    // -0.0 stays -0.0 and a NaN keeps its sign and payload, in the one-by-one parts (phase 1,
    // n = 8: three in the prologue, one in the tail) and in the 4-wide body alike.
    const uint32_t patterns[] = {0x80000000u, 0xFFC12345u, 0x7F800001u, 0x00000001u};
    alignas(16) float room[12];
    for (uint32_t bits : patterns)
    {
        std::fill(std::begin(room), std::end(room), 0.0f);
        UTsimdFill(room + 1, std::bit_cast<float>(bits), 8);
        for (int i = 1; i < 9; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(room[i]), bits) << std::hex << bits << " at " << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(room[0]), 0u);
        EXPECT_EQ(std::bit_cast<uint32_t>(room[9]), 0u);
    }
}
