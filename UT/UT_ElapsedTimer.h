/// A stopwatch in seconds over the library's clock.
///
/// Lock time-outs, the server's idle limit and many measurements use it. A watch accumulates the
/// durations of its runs until `start` begins a fresh measurement:
///
///     UT_ElapsedTimer watch;
///     watch.start();
///     ...
///     double seconds = watch.stop();   // `resume` continues from here, `start` restarts at 0
#pragma once

#include "UT_Clock.h"

class UT_ElapsedTimer
{
public:
    constexpr UT_ElapsedTimer() = default;

    /// Begins a fresh measurement at 0.
    void start()
    {
        myTotal = 0;
        UTcurrentTimeval(&myStart);
        myRunning = true;
    }

    /// Continues a stopped watch, keeping its total; a running watch restarts from 0.
    void resume()
    {
        if (myRunning)
            myTotal = 0;
        UTcurrentTimeval(&myStart);
        myRunning = true;
    }

    /// Adds the running time to the total and stops; returns the total.
    double stop()
    {
        if (myRunning)
        {
            myTotal += sinceStart();
            myRunning = false;
        }
        return myTotal;
    }

    /// The total, plus the current run while running. 0 for a watch never started.
    double elapsed() const { return myRunning ? myTotal + sinceStart() : myTotal; }

    bool isRunning() const { return myRunning; }

    /// Forgets the accumulated total without touching the running state or the start time.
    void clearTotal() { myTotal = 0; }

    /// The clock reading of the last start or resume.
    UT_TimeVal getStartTime() const { return myStart; }

    /// This watch's start time minus the other's, in seconds.
    double startTimeDifference(const UT_ElapsedTimer &other) const
    {
        return UTtimevalDifference(myStart, other.myStart);
    }

private:
    double sinceStart() const
    {
        UT_TimeVal now;
        UTcurrentTimeval(&now);
        return UTtimevalDifference(now, myStart);
    }

    bool myRunning = false;
    double myTotal = 0;
    UT_TimeVal myStart;
};
