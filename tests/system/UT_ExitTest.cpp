// The exit path, each case in a child process: callbacks run once, newest first between the first
// and the last, also when two threads exit together or when main returns; duplicates refused.
#include "ChildRun.h"

#include <gtest/gtest.h>

namespace
{
const char* const theChild = QUILLON_PROG_SIGNAL_CHILD;
} // namespace

TEST(UTexitProcess, CallbacksRunOnceWhenTwoThreadsExit)
{
    const ChildResult r = runChild(theChild, {"exit-twice"});
    EXPECT_TRUE(r.exited(7) || r.exited(8)) << r.describe();
    EXPECT_EQ(r.output, "exit callback first\nexit callback listed 2\nexit callback listed 1\nexit callback last\n");
}

TEST(UTexitProcess, RuntimeExitRunsTheCallbacks)
{
    const ChildResult r = runChild(theChild, {"exit-atexit"});
    EXPECT_TRUE(r.exited(5)) << r.describe();
    EXPECT_EQ(r.output, "exiting no\nexit callback from main's return in static teardown\n");
}

TEST(UTexitProcess, Registry)
{
    const ChildResult r = runChild(theChild, {"exit-registry"});
    EXPECT_TRUE(r.exited(3)) << r.describe();
    EXPECT_EQ(r.output,
              "add yes no yes no\n"
              "remove yes no\n"
              "run 1\n"
              "exit callback first\n"
              "exit callback b\n"
              "exit callback a\n"
              "exit callback last\n"
              "run 2, exiting yes\n");
}
