/*
 * Runs a child program without and with the companion library on its library path, and compares
 * the child's exit code, output and warnings with exact texts. The library has to be found by the
 * child's own loader, so each case needs a separate process.
 */
#include <UT/UT_TBBProxy.h>

#include "ChildProgram.h"

#include <gtest/gtest.h>

#include <string>

TEST(UT_TBBProxy, WithoutTheCompanionEveryEntryFallsBackWithAWarning)
{
    const ChildOutput child =
        runChildProgram(QUILLON_PROG_TBBPROXY_CHILD, childEnvironment({"LD_LIBRARY_PATH="}, {}));
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "loaded=0 command=4 execute=7 arena=0\n");
    EXPECT_EQ(child.err, "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_CreateTaskArena()\n"
                         "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_DestroyTaskArena()\n"
                         "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_TaskArenaExecute()\n"
                         "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_ScalableAllocationCommand()\n"
                         "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_InitializeTaskArena()\n");
}

TEST(UT_TBBProxy, TheCompanionsEntriesAreUsedAndTheRestFallBack)
{
    // Compared with the run above, command goes from 4 to 40 and execute from 7 to 107, and
    // exactly those two entries drop out of the warnings. The three arena entries still warn
    // although loaded=1, so binding is judged entry by entry.
    const ChildOutput child = runChildProgram(
        QUILLON_PROG_TBBPROXY_CHILD,
        childEnvironment({"LD_LIBRARY_PATH="}, {std::string("LD_LIBRARY_PATH=") + QUILLON_TBBPROXY_DIR}));
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "loaded=1 command=40 execute=107 arena=0\n");
    EXPECT_EQ(child.err, "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_CreateTaskArena()\n"
                         "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_DestroyTaskArena()\n"
                         "UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_InitializeTaskArena()\n");
}
