/*
 * Checks the clock functions against each other, against the system clocks and against elapsed
 * time. Each reading taken as a time of day lies between two others or is compared with a second
 * source, because its exact value cannot be known beforehand. The sleep tests measure with
 * utNow(), which goes through the same timeval calls that the earlier tests check. Lower limits on
 * time are strict, while upper limits are wide enough for a busy machine.
 */
#include <UT/UT_Clock.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <cmath>
#include <ctime>
#include <thread>

namespace
{
double utNow()
{
    UT_TimeVal t;
    UTcurrentTimeval(&t);
    return UTtimevalToSeconds(t);
}
} // namespace

TEST(UT_Clock, CurrentTimevalRefusesNullAndFillsARange)
{
    EXPECT_EQ(UTcurrentTimeval(nullptr), -1);

    // Both fields start negative, so a call that returned 0 without writing them would fail the
    // range checks.
    UT_TimeVal t{-7, -7};
    ASSERT_EQ(UTcurrentTimeval(&t), 0);
    EXPECT_GT(t.seconds, 0);
    EXPECT_GE(t.microseconds, 0);
    EXPECT_LE(t.microseconds, 999999);
}

TEST(UT_Clock, SecondsAndTimevalShareOneBase)
{
    UT_TimeVal before, after;
    UTcurrentTimeval(&before);
    const double seconds = UTcurrentTimeSeconds();
    UTcurrentTimeval(&after);
    // The reading in the middle must lie between its neighbours without any tolerance, which holds
    // only if both functions count from the same zero and use the same clock.
    EXPECT_LE(UTtimevalToSeconds(before), seconds);
    EXPECT_LE(seconds, UTtimevalToSeconds(after));

    // Truncated to whole microseconds before the seconds are added.
    const double micro = (seconds - std::floor(seconds)) * 1e6;
    // The narrow tolerance also needs a small base: near 1.7e9 seconds neighbouring doubles are
    // about 2.4e-7 s apart, or 0.24 microseconds, far more than the 1e-3 allowed here.
    EXPECT_NEAR(micro, std::round(micro), 1e-3);
}

TEST(UT_Clock, TimevalArithmetic)
{
    struct Case
    {
        UT_TimeVal a, b;
        double difference;
    };
    // The seconds and microseconds are subtracted separately and may differ in sign: {3, 750000}
    // less {5, 250000} is -2 + 0.5 = -1.5.
    const Case cases[] = {
        {{5, 250000}, {3, 750000}, 1.5},
        {{3, 750000}, {5, 250000}, -1.5},
        {{7, 0}, {7, 0}, 0.0},
        {{10, 999999}, {10, 0}, 0.999999},
        {{0, 1}, {1, 0}, -0.999999},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(UTtimevalDifference(c.a, c.b), c.difference, 1e-12) << c.a.seconds << "." << c.a.microseconds;

    EXPECT_DOUBLE_EQ(UTtimevalToSeconds({2, 500000}), 2.5);
    EXPECT_DOUBLE_EQ(UTtimevalToSeconds({0, 0}), 0.0);
}

TEST(UT_Clock, StartTimeSharesTheClockBase)
{
    ASSERT_GT(UTgetProcessStartTime(), 0.0) << "recorded by the start-up before main";
    const double sinceStart = UTcurrentTimeSeconds() - UTgetProcessStartTime();
    const double wallSinceStart = static_cast<double>(time(nullptr) - UTgetProcessStartWallTime());
    EXPECT_GE(sinceStart, 0.0);
    // The two clocks agree on the time since start up to the calendar clock's whole seconds.
    EXPECT_NEAR(sinceStart, wallSinceStart, 2.0);
}

TEST(UT_Clock, MillisecondsSinceStartFollowTheTick)
{
    const uint32_t before = UTmillisecondsSinceStart();
    UTsleep(20);
    const uint32_t after = UTmillisecondsSinceStart();
    // The cast keeps the difference right when the 32-bit counter wraps: from 4294967290 to 14 is
    // still 20.
    EXPECT_GE(static_cast<uint32_t>(after - before), 20u);

    // The tick is read before the reference. A tick ahead of the reference would make the unsigned
    // difference wrap to a huge number and fail the limit below.
    const uint32_t tick = UTgetTickCount();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint32_t reference = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    EXPECT_LE(static_cast<uint32_t>(reference - tick), 1000u);
}

TEST(UT_Clock, SleepLastsAtLeastItsTime)
{
    struct Case
    {
        int milliseconds;
        double atLeast;
    };
    // Zero and negative times must return promptly; the 5 s limit below would catch -5 being taken
    // as a huge unsigned time.
    const Case cases[] = {{30, 0.030}, {1, 0.001}, {0, 0.0}, {-5, 0.0}};
    for (const Case &c : cases)
    {
        const double before = utNow();
        UTsleep(c.milliseconds);
        const double slept = utNow() - before;
        EXPECT_GE(slept, c.atLeast) << c.milliseconds;
        EXPECT_LT(slept, 5.0) << c.milliseconds;
    }
}

namespace
{
// An empty handler is still needed: the default action of SIGUSR1 ends the process, and an ignored
// signal would not interrupt the sleep.
void utIgnoreSignal(int)
{
}
} // namespace

TEST(UT_Clock, SleepResumesAfterASignal)
{
    struct sigaction action{}, previous{};
    action.sa_handler = utIgnoreSignal; // no SA_RESTART: the sleep sees EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    // Taken here because pthread_self() inside the lambda would name the interrupting thread.
    const pthread_t sleeper = pthread_self();
    std::thread interrupter([sleeper] {
        UTsleep(10);
        pthread_kill(sleeper, SIGUSR1);
    });
    const double before = utNow();
    UTsleep(80);
    const double slept = utNow() - before;
    // The join comes before the old action is restored; a signal arriving after that could meet
    // the default action and end the process.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GE(slept, 0.080);
}

TEST(UT_Clock, ThreadTimesAdvanceInSecondsAndHundredNanoseconds)
{
    // In these results the microseconds field counts units of 100 ns, so 50 ms is 500000 and the
    // factor is 1e-7. Either pointer may be null when only one time is wanted.
    UT_TimeVal user, kernel;
    UTgetThreadTimes(&user, nullptr);
    UTgetThreadTimes(nullptr, &kernel);

    // Burn processor time until the thread has used 50 ms of it.
    auto used = [](const UT_TimeVal &t) { return static_cast<double>(t.seconds) + t.microseconds * 1e-7; };
    const double wallStart = utNow();
    double total = 0;
    // Being volatile, the sum cannot be optimised away, so the loop really uses processor time.
    volatile uint64_t sink = 0;
    // The wall-clock limit ends the loop if the thread times never advance, so the test fails
    // below instead of hanging.
    while (total < 0.050 && utNow() - wallStart < 20.0)
    {
        for (int i = 0; i < 100000; ++i)
            sink = sink + static_cast<uint64_t>(i);
        UTgetThreadTimes(&user, &kernel);
        total = used(user) + used(kernel);
    }
    EXPECT_GE(total, 0.050);
    for (const UT_TimeVal &t : {user, kernel})
    {
        EXPECT_GE(t.seconds, 0);
        EXPECT_GE(t.microseconds, 0);
        EXPECT_LT(t.microseconds, 10000000);
        EXPECT_EQ(t.microseconds % 10000, 0) << "whole milliseconds in 100-nanosecond units";
    }
}
