#include "ChildRun.h"

#include "UT/UT_MemoryErrorHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char* const theChild = QUILLON_PROG_MEMORY_CHILD;
const std::string theWarning = "Quillon: Memory Allocation Error: A memory allocation error "
                               "occurred, probably\ndue to insufficient memory.\n";

/// The child's standard output and standard error on one pipe: the child joins them.
ChildResult runMemoryChild(const char* mode)
{
    return runChild("/bin/sh", {"-c", std::string("exec 2>&1; exec '") + theChild + "' " + mode},
                    {"QUILLON_INTERACTIVE_ASSERTS=0"});
}

/// The sanitizers' own operator new reports a failed allocation and ends the process without
/// calling the new-handler.
bool sanitizersReplaceNew()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}
} // namespace

TEST(UT_MemoryErrorHandler, AFailedAllocationRunsTheReactionOnce)
{
    if (sanitizersReplaceNew())
        GTEST_SKIP() << "the sanitizers' operator new never calls the new-handler";

    // The reaction: callbacks, the warning, then the segmentation-fault signal.
    const ChildResult react = runMemoryChild("react");
    EXPECT_TRUE(react.killedBy(SIGSEGV)) << react.describe();
    EXPECT_EQ(react.output, "callback\n" + theWarning);

    // A failure inside a callback takes the usual path and does not react again.
    const ChildResult inner = runMemoryChild("inner");
    EXPECT_TRUE(inner.killedBy(SIGSEGV)) << inner.describe();
    EXPECT_EQ(inner.output, "inner bad_alloc\n" + theWarning);

    // When the signal does not end the process, the allocation fails instead of retrying.
    const ChildResult ignored = runMemoryChild("ignored");
    EXPECT_TRUE(ignored.exited(0)) << ignored.describe();
    EXPECT_EQ(ignored.output, "callback\n" + theWarning + "bad_alloc\n");

    // Uninstalled: no reaction at all.
    const ChildResult removed = runMemoryChild("removed");
    EXPECT_TRUE(removed.exited(0)) << removed.describe();
    EXPECT_EQ(removed.output, "previous mode 1\nbad_alloc\n");
}

TEST(UT_MemoryErrorHandler, SixteenCallbacksAtMost)
{
    UT_MemoryErrorHandler* handler = UT_MemoryErrorHandler::instance();
    EXPECT_EQ(handler, UT_MemoryErrorHandler::instance());
    EXPECT_FALSE(handler->addCallback(nullptr));
    const int32_t before = handler->callbackCount();
    int added = 0;
    while (handler->addCallback([] {}))
        ++added;
    EXPECT_EQ(before + added, UT_MemoryErrorHandler::theMaxCallbacks);
    EXPECT_EQ(handler->callbackCount(), UT_MemoryErrorHandler::theMaxCallbacks);
    EXPECT_EQ(handler->uninstall(), 1);
    EXPECT_EQ(handler->uninstall(), 0);
    EXPECT_TRUE(handler->isRemoved());
    EXPECT_FALSE(handler->isHandling());
}
