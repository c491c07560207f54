#include <simd/UT_Simd.h>
#include <simd/UT_SimdDivide.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>

TEST(UT_SimdTest, PhaseCountsElementsToTheNext16ByteBoundary)
{
    alignas(16) float room[8];
    const int expected[] = {0, 3, 2, 1, 0, 3, 2, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(UTsimdPhase(room + i), expected[i]) << "element " << i;
}

TEST(UT_SimdTest, FlagFollowsTheProcessorSwitch)
{
    // The suite runs twice in CI, the second time with QUILLON_DISABLE_SSE=1: then every kernel
    // test below checks the serial forms, which the flag selects in place of the kernels.
    const char* off = std::getenv("QUILLON_DISABLE_SSE");
    const bool disabled = off && std::atoi(off) != 0;
    EXPECT_EQ(UTsimdEnabled, !disabled);
}

TEST(UT_SimdTest, RunCallsTheKernelOnlyWhenTheFlagIsSet)
{
    // A zero divisor gives +0.0 in the kernel's body and -0.0 in its serial form for s = -1.
    alignas(16) float a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float d[4];
    UTsimdRun(UTsimdScalarDivOrZero, UTsimdScalarDivOrZeroSerial, d, -1.0f, a, int64_t(4));
    for (float x : d)
        EXPECT_EQ(std::bit_cast<uint32_t>(x), UTsimdEnabled ? 0u : 0x80000000u);
}
