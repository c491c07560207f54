/*
 * Checks a stopwatch against the clock: real waits are measured around its calls, and its totals
 * must agree with them. The first test drives short scripts of calls, each on a new watch, and
 * compares the reported total with a lower and an upper bound. The others cover a watch never
 * started, a total frozen by stopping, and the difference between two start times.
 */
#include <UT/UT_ElapsedTimer.h>

#include <gtest/gtest.h>


namespace
{
double utNow()
{
    UT_TimeVal t;
    UTcurrentTimeval(&t);
    return UTtimevalToSeconds(t);
}
} // namespace

// Each row drives one stopwatch: 's' start, 'r' resume, 'p' stop, 'c' clearTotal, 'W' a 15 ms wait
// that the final total must contain, 'w' one it must not. Every wait is measured on the clock, so
// the total is bracketed: at least the counted waits, at most the whole run minus the others.
TEST(UT_ElapsedTimer, SequencesAccumulateOnlyTheirRuns)
{
    struct Case
    {
        const char *ops;
        bool running;
        const char *meaning;
    };
    // For example, "swrWp" waits 15 ms, resumes the running watch, waits 15 ms and stops. The
    // total must be about 15 ms; a watch that kept the first wait would report about 30 and break
    // the upper bound.
    const Case cases[] = {
        {"sWp", false, "one run"},
        {"sWpwrWp", false, "resume after stop accumulates"},
        {"swpwsWp", false, "start after stop begins at 0"},
        {"swrWp", false, "resume of a running watch restarts from 0"},
        {"swpwrwrWp", false, "resume of a resumed watch drops its earlier total"},
        {"sWcWp", false, "clearTotal keeps the current run"},
        {"swpcwrWp", false, "clearTotal after stop drops the finished run"},
        {"sWpwp", false, "a second stop changes nothing"},
        {"wpw", false, "a watch never started stays at 0"},
        {"sWW", true, "a running watch reports its run so far"},
    };
    for (const Case &c : cases)
    {
        UT_ElapsedTimer watch;
        double counted = 0, uncounted = 0;
        const double begin = utNow();
        for (const char *op = c.ops; *op; ++op)
        {
            switch (*op)
            {
            case 's': watch.start(); break;
            case 'r': watch.resume(); break;
            case 'p': watch.stop(); break;
            case 'c': watch.clearTotal(); break;
            default:
            {
                // Measured because a sleep may last longer than asked, which would spoil a fixed
                // bound.
                const double before = utNow();
                UTsleep(15);
                (*op == 'W' ? counted : uncounted) += utNow() - before;
            }
            }
        }
        // Read before the end time, so that the run of a watch still going stays inside the
        // bracket.
        const double total = watch.elapsed();
        const double end = utNow();
        EXPECT_GE(total, counted - 1e-9) << c.ops << ": " << c.meaning;
        EXPECT_LE(total, end - begin - uncounted + 1e-9) << c.ops << ": " << c.meaning;
        EXPECT_EQ(watch.isRunning(), c.running) << c.ops;
    }
}

TEST(UT_ElapsedTimer, NeverStartedIsZero)
{
    UT_ElapsedTimer watch;
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(watch.elapsed(), 0.0);
    EXPECT_EQ(watch.stop(), 0.0);
}

TEST(UT_ElapsedTimer, StopFreezesTheTotal)
{
    UT_ElapsedTimer watch;
    watch.start();
    UTsleep(5);
    const double total = watch.stop();
    UTsleep(5);
    // Exact equality is meant: once stopped, the watch must repeat the same value, however long
    // the wait since.
    EXPECT_EQ(watch.elapsed(), total);
    EXPECT_EQ(watch.stop(), total);
}

TEST(UT_ElapsedTimer, StartTimesCompare)
{
    UT_ElapsedTimer first, second;
    first.start();
    UTsleep(20);
    second.start();
    EXPECT_GE(second.startTimeDifference(first), 0.020);
    EXPECT_DOUBLE_EQ(first.startTimeDifference(second), -second.startTimeDifference(first));
    EXPECT_DOUBLE_EQ(second.startTimeDifference(first),
                     UTtimevalDifference(second.getStartTime(), first.getStartTime()));
}
