/*
 * Checks the cached thread id against gettid() in the main thread, a second thread and a forked
 * child.
 */
#include <UT/UT_ThreadId.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <thread>

TEST(UT_ThreadId, IsTheKernelIdOfEachThread)
{
    const int32_t mine = UTgetCurrentThreadId();
    EXPECT_EQ(mine, static_cast<int32_t>(gettid()));
    EXPECT_EQ(UTgetCurrentThreadId(), mine) << "cached";

    int32_t other = 0, otherKernel = 0;
    std::thread([&] {
        other = UTgetCurrentThreadId();
        otherKernel = static_cast<int32_t>(gettid());
    }).join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, mine);
}

TEST(UT_ThreadId, ForkedChildSeesItsOwnId)
{
    // Asking before fork() fills the cache that the child inherits; without this call a stale id
    // could not show up there.
    const int32_t parent = UTgetCurrentThreadId();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status and leaves with _exit, so it runs none of the
    // parent's exit handlers or remaining tests.
    if (child == 0)
        _exit(UTgetCurrentThreadId() == static_cast<int32_t>(gettid()) && UTgetCurrentThreadId() != parent ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
