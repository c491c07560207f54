#include "ChildRun.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const theChild = QUILLON_PROG_FORK_COPY_CHILD;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool theAddressSanitizer = true;
#else
constexpr bool theAddressSanitizer = false;
#endif
/// Why the copies cannot run under the address sanitizer.
constexpr const char* theAddressSanitizerLimit =
    "the address sanitizer's allocator does not hold its locks across fork, so a copy that "
    "allocates can hang on one that another thread held; and its leak check in a copy cannot "
    "see what the parent's other threads hold";

/// Runs the program; its unique pipes go to the folder.
ChildResult runCopies(const std::vector<std::string>& args, const TestFolder* folder)
{
    std::vector<std::string> environment = {"TMPDIR=" + folder->root()};
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds every process for a second at its exit, each copy too.
    const char* options = std::getenv("TSAN_OPTIONS");
    environment.push_back(std::string("TSAN_OPTIONS=") + (options ? options : "") +
                          ":atexit_sleep_ms=0");
#endif
    return runChild(theChild, args, environment, 0, {"XDG_RUNTIME_DIR"});
}
} // namespace

TEST(UT_ForkHandlers, CopiesForkedWhileAThreadIsInTheLibraryMakeTheirCallsAndExit)
{
    if (theAddressSanitizer)
        GTEST_SKIP() << theAddressSanitizerLimit;
    // Each program loops in one of the library's calls on a thread while it forks copies that
    // run commands, read a pipe stream, make a unique pipe and exit: none of them may find a
    // lock taken by the looping thread, nor wait at its exit for a thread of its parent (the
    // pipe reader, the scheduler's workers). The programs run side by side.
    const char* const loops[] = {"unique-pipes", "release",  "exit-callbacks", "signal-mask",
                                 "pipe-table",   "captures", "scheduler"};
    TestFolder folders[std::size(loops)];
    std::vector<std::future<ChildResult>> runs;
    for (size_t i = 0; i < std::size(loops); ++i)
        runs.push_back(std::async(std::launch::async, runCopies,
                                  std::vector<std::string>{loops[i], "100"}, &folders[i]));
    for (size_t i = 0; i < std::size(loops); ++i)
    {
        const ChildResult result = runs[i].get();
        EXPECT_TRUE(result.exited(0)) << loops[i] << ": " << result.describe();
        EXPECT_EQ(result.output, "copies=100\nhung=0\nfailed=0\n") << loops[i];
    }
}

TEST(UT_ForkHandlers, ACopyForkedWhileTheExitCallbacksRunMakesItsCallsAndExits)
{
    if (theAddressSanitizer)
        GTEST_SKIP() << theAddressSanitizerLimit;
    // An exit callback waits for the thread that forks: the fork may not wait for the exit
    // lock that the callbacks run under, and the copy gets a lock of its own, counts the
    // callbacks as run, and ends although its parent's main thread has claimed the exit.
    TestFolder folder;
    const ChildResult result = runCopies({"while-exiting"}, &folder);
    EXPECT_TRUE(result.exited(0)) << result.describe();
    EXPECT_EQ(result.output, "copy=ended\n");
}
