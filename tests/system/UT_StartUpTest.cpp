// Tests of the start-up order: what the library's start-up has made ready before main, seen
// from this process and from a program's own static initialiser.
#include "ChildProgram.h"

#include <UT/UT_Clock.h>
#include <UT/UT_CpuFeatures.h>
#include <UT/UT_StartUp.h>
#include <simd/UT_Simd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UT_StartUp, ReadyBeforeMain)
{
    EXPECT_TRUE(UTstartUpDone());
    int32_t features;
    UTdetectCpuFeatures(nullptr, &features);
    EXPECT_EQ(UTsimdEnabled, (features & UT_CPU_SSE2) != 0);
    EXPECT_GT(UTgetProcessStartTime(), 0.0);
    EXPECT_GT(UTgetProcessStartWallTime(), 0);
}

TEST(UT_StartUp, StepsRunInTheirOrder)
{
    // The thread index first, then the environment control; the clock's base before the start
    // time that shares it; the processor features before the SIMD switch that reads them.
    const std::vector<std::string> expected = {"thread index", "environment control",
                                               "colour-type table", "clock base", "start time",
                                               "log sources", "operation status", "processor features",
                                               "SIMD switch"};
    std::vector<std::string> ran;
    for (int i = 0; i < UT_StartUpTesting::stepCount(); ++i)
        ran.emplace_back(UT_StartUpTesting::stepName(i));
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(UT_StartUpTesting::stepName(-1), nullptr);
    EXPECT_EQ(UT_StartUpTesting::stepName(UT_StartUpTesting::stepCount()), nullptr);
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
