// Runs a suite's memory-sweep program: a child program that reads with each of its allocations
// failing in turn (FailingAllocation.h) and prints what went wrong. The test passes when the
// program printed nothing and exited 0, and is skipped where allocations cannot be made to fail
// (the program exits 77 there, saying why).
//
//     TEST(UT_Thing, ReadsShortOfMemoryFailCleanly)
//     {
//         support::expectMemorySweepClean(QUILLON_PROG_MEMORY_SWEEP, {"group", folder.root()});
//     }
//
// A program that sweeps several groups of reads takes the group's name as its argument, and one
// that needs files is given a folder of the test's (which goes also when the program crashes).
#pragma once

#include "Oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

namespace support
{
inline void expectMemorySweepClean(const char* program, const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const oracle::Result run = oracle::run(argv);
    if (run.exited(77))
        GTEST_SKIP() << run.output;
    std::string how = "status " + std::to_string(run.status);
    if (run.status >= 0 && WIFSIGNALED(run.status))
        how = "ended by signal " + std::to_string(WTERMSIG(run.status));
    EXPECT_TRUE(run.exited(0)) << how;
    EXPECT_EQ(run.output, "");
}
} // namespace support
