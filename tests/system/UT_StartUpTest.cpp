// Tests of the start-up order: what the library's start-up has made ready before main, seen
// from this process and from a program's own static initialiser.
#include "ChildProgram.h"

#include <UT/UT_Clock.h>
#include <UT/UT_CpuFeatures.h>
#include <UT/UT_StartUp.h>
#include <simd/UT_Simd.h>

#include <gtest/gtest.h>

TEST(UT_StartUp, ReadyBeforeMain)
{
    EXPECT_TRUE(UTstartUpDone());
    int32_t features;
    UTdetectCpuFeatures(nullptr, &features);
    EXPECT_EQ(UTsimdEnabled, (features & UT_CPU_SSE2) != 0);
    EXPECT_GT(UTgetProcessStartTime(), 0.0);
    EXPECT_GT(UTgetProcessStartWallTime(), 0);
}

TEST(UT_StartUp, ProgramInitialisersRunAfterIt)
{
    // The version variable is written by the environment control's load, so the child must not
    // inherit it from this process.
    const ChildOutput child = runChildProgram(
        QUILLON_PROG_STARTUP_ORDER,
        childEnvironment({"QUILLON_VERSION=", "QUILLON_DISABLE_", "QUILLON_VERBOSE_ERROR"}, {}));
    ASSERT_EQ(child.exitCode, 0) << child.err;
    auto values = child.values();
    EXPECT_EQ(values["startup"], "1");
    EXPECT_EQ(values["environment"], "1");
    EXPECT_EQ(values["simd"], "1");
    EXPECT_EQ(values["start_time_recorded"], "1");
    EXPECT_EQ(values["main_thread_first"], "1");
}
