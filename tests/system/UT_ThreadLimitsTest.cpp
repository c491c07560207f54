/*
 * Checks how the worker count is derived from the processor count and QUILLON_MAXTHREADS, and how
 * the count and stack size reach the TBB scheduler. The fixture clears the variable before each
 * test, and a made-up processor count keeps results independent of the machine. The derived count
 * is cached, so a changed variable takes effect only after a reset or a new setting. Scheduler
 * shutdown is tested in child processes, as it ends the scheduler for the whole process.
 */
#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_ThreadLimits.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace
{
/// Sets QUILLON_MAXTHREADS (null: unset) in the process environment and the environment control.
void utSetMaxThreadsVariable(const char* value)
{
    // The process environment has to change first, since the update that follows makes the
    // environment control read it again.
    UTsetEnv("QUILLON_MAXTHREADS", value);
    UT_EnvControl::updateVariable("QUILLON_MAXTHREADS", nullptr);
}

std::string utMaxThreadsVariable()
{
    const char* value = UTgetEnv("QUILLON_MAXTHREADS");
    return value ? value : "(unset)";
}

size_t utSchedulerLimit(tbb::global_control::parameter parameter)
{
    // TBB reports the value in force over all live global_control objects, so this sees what the
    // scheduler really obeys, not what the library has stored.
    return tbb::global_control::active_value(parameter);
}

/// Every test works on a made-up machine and leaves the variable and the count as it found them.
class UT_ThreadLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* value = UTgetEnv("QUILLON_MAXTHREADS");
        mySaved = value ? value : "";
        utSetMaxThreadsVariable(nullptr);
    }
    void TearDown() override
    {
        utSetMaxThreadsVariable(mySaved.empty() ? nullptr : mySaved.c_str());
        // 0 ends the made-up processor count, so the next test does not inherit it.
        UT_ThreadLimitsTesting::setProcessorCount(0);
    }

private:
    std::string mySaved;
};
} // namespace

TEST_F(UT_ThreadLimits, WorkerCountFollowsTheProcessorsAndTheVariable)
{
    struct Case
    {
        int32_t processors;
        const char* variable;
        int32_t expected;
    };
    // Positive values are capped at the processors (64 on 16 gives 16), and 0 or unset means all
    // of them. Negative values leave that many processors free, with at least one thread kept: -2
    // on 16 gives 14, while -16 and -20 both give 1.
    const Case cases[] = {
        {16, nullptr, 16}, {16, "4", 4},   {16, "64", 16},  {16, "-2", 14},
        {16, "-20", 1},    {16, "0", 16},  {16, "16", 16},  {16, "1", 1},
        {16, "-15", 1},    {16, "-16", 1}, {16, "-128", 1}, {16, "2000", 16},
        {1, nullptr, 1},   {1, "-1", 1},   {8, "-1", 7},    {256, "1024", 256},
    };
    for (const Case& c : cases)
    {
        utSetMaxThreadsVariable(c.variable);
        // Set after the variable: this call also has to drop the cached count, since consecutive
        // cases use the same 16 processors and still expect different results.
        UT_ThreadLimitsTesting::setProcessorCount(c.processors);
        EXPECT_EQ(UTmaxWorkerThreads(), c.expected)
            << c.processors << " processors, QUILLON_MAXTHREADS "
            << (c.variable ? c.variable : "unset");
    }
}

TEST_F(UT_ThreadLimits, CountIsCachedUntilReset)
{
    UT_ThreadLimitsTesting::setProcessorCount(16);
    EXPECT_EQ(UTmaxWorkerThreads(), 16);
    utSetMaxThreadsVariable("3");
    EXPECT_EQ(UTmaxWorkerThreads(), 16) << "cached";
    UTresetMaxThreads();
    EXPECT_EQ(UTmaxWorkerThreads(), 3);
    EXPECT_TRUE(UTschedulerActive());
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::max_allowed_parallelism), 3u);
}

TEST_F(UT_ThreadLimits, SetMaxThreadsWritesTheVariable)
{
    UT_ThreadLimitsTesting::setProcessorCount(8);
    // A negative request is resolved before it is written: 8 processors less 1 stores "7", not
    // "-1".
    UTsetMaxThreads(-1);
    EXPECT_EQ(utMaxThreadsVariable(), "7");
    EXPECT_EQ(UT_EnvControl::getInt(ENV_QUILLON_MAXTHREADS), 7)
        << "the environment control re-read it";
    EXPECT_EQ(UTmaxWorkerThreads(), 7);
    EXPECT_TRUE(UTschedulerActive());
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::max_allowed_parallelism), 7u);

    UTsetMaxThreads(-20);
    EXPECT_EQ(utMaxThreadsVariable(), "1") << "never below one thread";
    EXPECT_EQ(UTmaxWorkerThreads(), 1);

    // Unlike a negative request, a too large one is stored unchanged; the cap of 8 is applied when
    // the count is derived.
    UTsetMaxThreads(64);
    EXPECT_EQ(utMaxThreadsVariable(), "64") << "the variable holds the request";
    EXPECT_EQ(UTmaxWorkerThreads(), 8) << "the count never exceeds the processors";
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::max_allowed_parallelism), 8u);
}

TEST_F(UT_ThreadLimits, TheCountInForceChangesNothing)
{
    UT_ThreadLimitsTesting::setProcessorCount(8);
    UTsetMaxThreads(5);
    ASSERT_EQ(UTmaxWorkerThreads(), 5);
    // Changed behind the library's back: a repeated request must neither rewrite nor re-read it.
    UTsetEnv("QUILLON_MAXTHREADS", "2");
    // The request equals the count in force, so it must return early. Going on would overwrite "2"
    // with "5", and a fresh read would bring the count down to 2.
    UTsetMaxThreads(5);
    EXPECT_EQ(utMaxThreadsVariable(), "2");
    EXPECT_EQ(UTmaxWorkerThreads(), 5);
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::max_allowed_parallelism), 5u);
}

TEST_F(UT_ThreadLimits, DefaultRequestUsesTheVariable)
{
    UT_ThreadLimitsTesting::setProcessorCount(12);
    utSetMaxThreadsVariable("-3");
    // 0 asks for the count that the variable gives: -3 on 12 processors is 9. The resolved number
    // then replaces the relative one in the variable.
    UTsetMaxThreads(0);
    EXPECT_EQ(UTmaxWorkerThreads(), 9);
    EXPECT_EQ(utMaxThreadsVariable(), "9");
    EXPECT_TRUE(UTschedulerActive());
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::max_allowed_parallelism), 9u);
}

TEST_F(UT_ThreadLimits, StackSizeSetting)
{
    UT_ThreadLimitsTesting::setProcessorCount(4);
    EXPECT_EQ(UTgetThreadStackSize(), 0);
    // 0x800000 is 8 MiB. The setting stays 0 while no size is chosen, and the default function
    // turns that into the real size.
    EXPECT_EQ(UTdefaultThreadStackSize(), 0x800000);
    UTsetThreadStackSize(-5);
    EXPECT_EQ(UTgetThreadStackSize(), 0) << "negative sizes are ignored";

    UTsetThreadStackSize(16 << 20);
    EXPECT_EQ(UTgetThreadStackSize(), 16 << 20);
    EXPECT_EQ(UTdefaultThreadStackSize(), 16 << 20);
    EXPECT_TRUE(UTschedulerActive());
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::thread_stack_size), size_t(16 << 20));
    // Changing the stack size must leave the parallelism limit at the 4 processors.
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::max_allowed_parallelism), 4u);

    UTsetThreadStackSize(0);
    EXPECT_EQ(UTgetThreadStackSize(), 0);
    EXPECT_EQ(UTdefaultThreadStackSize(), 0x800000) << "0 selects the default";
    EXPECT_EQ(utSchedulerLimit(tbb::global_control::thread_stack_size), size_t(0x800000));
}

TEST_F(UT_ThreadLimits, ExitTerminationWaitsForTheWorkersOnce)
{
    // In a fresh process: parallel work on a scheduler set up there, then the termination, run
    // directly (and again at exit) or only by the exit callbacks, must end it and let the
    // process exit.
    for (const char* mode : {"direct", "exit"})
    {
        const std::string command = std::string(QUILLON_PROG_SCHEDULER_EXIT_CHILD) + " " + mode;
        // std::system waits for the child, so a termination that hangs would block the test here
        // instead of failing an expectation.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << mode;
        EXPECT_EQ(WEXITSTATUS(status), 0) << mode << ": see the child's message on standard error";
    }
}
