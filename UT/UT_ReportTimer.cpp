/*
 * Prints nested timings by keeping one current timer and one depth count for the whole process.
 * Starting a timer saves the current timer inside itself, takes its place and deepens the
 * indentation; stopping puts the saved one back, so nested timers have to stop in the reverse
 * order of their starts. theReportLock guards both shared values and keeps an indentation and its
 * text together on standard error. The numbered timers live in a table with a lock of its own.
 */
#include "UT_ReportTimer.h"

#include "UT_RecursiveSRWLock.h"

#include <cassert>
#include <cstdio>
#include <deque>

namespace
{
/// The process-wide current timer and nesting depth, shared by every report timer.
UT_RecursiveSRWLock theReportLock;
UT_ElapsedTimer theCurrentTimer;
int32_t theReportDepth = 0;

void utPrintIndent()
{
    // The width argument pads an empty text: depth 2 gives 8 spaces, depth 0 none. Callers hold
    // theReportLock.
    std::fprintf(stderr, "%*s", theReportDepth * 4, "");
}

void utPrintMark(const char *label, const char *detail)
{
    utPrintIndent();
    std::fprintf(stderr, "%10.6f: %s %s\n", theCurrentTimer.elapsed(), label, detail);
}

/// The numbered timers. A deque grows without moving its elements, so handed-out references
/// stay valid; at process end the started ones are stopped in index order.
struct ut_ReportTimerTable
{
    ~ut_ReportTimerTable()
    {
        // Each timer's destructor calls stop again afterwards, which returns at once because
        // myStarted is already false.
        for (UT_ReportTimer &timer : myTimers)
            timer.stop();
    }

    UT_RecursiveSRWLock myLock;
    std::deque<UT_ReportTimer> myTimers;
};
} // namespace

UT_ReportTimer::UT_ReportTimer(const char *label) : myPrint(true)
{
    if (label)
    {
        UT_RecursiveLockScope scope(theReportLock);
        utPrintMark(label, "");
    }
    start();
}

UT_ReportTimer::~UT_ReportTimer()
{
    stop();
}

void UT_ReportTimer::start(const char *label)
{
    if (myStarted)
        return;
    UT_RecursiveLockScope scope(theReportLock);
    // Printed before this timer takes over, so the mark shows the enclosing timer's time at the
    // enclosing indentation.
    if (myPrint && label)
        utPrintMark(label, "");
    myTimer.start();
    mySavedCurrent = theCurrentTimer;
    theCurrentTimer = myTimer;
    theReportDepth += 1;
    myStarted = true;
}

void UT_ReportTimer::stop()
{
    if (!myStarted)
        return;
    // Stopped before the lock is taken, so waiting for another thread's output does not count in
    // the duration.
    const double total = myTimer.stop();
    UT_RecursiveLockScope scope(theReportLock);
    if (myPrint)
    {
        // The depth still counts this timer here, so the duration sits 4 spaces deeper than the
        // starting mark.
        utPrintIndent();
        std::fprintf(stderr, "%10.6f duration\n", total);
    }
    myLapTotal += total;
    myLapCount += 1;
    theCurrentTimer = mySavedCurrent;
    theReportDepth -= 1;
    myStarted = false;
}

void UT_ReportTimer::clearLaps()
{
    myTimer.clearTotal();
    myLapTotal = 0;
    myLapCount = 0;
}

void UT_ReportTimer::printDuration(const char *label) const
{
    UT_RecursiveLockScope scope(theReportLock);
    utPrintIndent();
    if (label)
        std::fprintf(stderr, "[%s] %10.6f duration\n", label, elapsed());
    else
        std::fprintf(stderr, "%10.6f duration\n", elapsed());
}

void UT_ReportTimer::printAverage(const char *label) const
{
    UT_RecursiveLockScope scope(theReportLock);
    utPrintIndent();
    if (label)
        std::fprintf(stderr, "[%s] %10.6f average duration\n", label, average());
    else
        std::fprintf(stderr, "%10.6f average duration\n", average());
}

void UT_ReportTimer::printTotal(const char *label) const
{
    char laps[32] = "";
    if (myLapCount >= 2)
        std::snprintf(laps, sizeof(laps), "(%d laps)", myLapCount);
    UT_RecursiveLockScope scope(theReportLock);
    utPrintIndent();
    if (label)
        std::fprintf(stderr, "[%s] %10.6f total duration %s\n", label, myLapTotal, laps);
    else
        std::fprintf(stderr, "%10.6f total duration %s\n", myLapTotal, laps);
}

void UTreportTimerIndent()
{
    UT_RecursiveLockScope scope(theReportLock);
    utPrintIndent();
}

void UTreportTimerMark(const char *label, const char *detail)
{
    UT_RecursiveLockScope scope(theReportLock);
    utPrintMark(label ? label : "<not specified>", detail ? detail : "");
}

UT_ReportTimer &UTreportTimerAt(int index)
{
    assert(index >= 0);
    static ut_ReportTimerTable theTable;
    UT_RecursiveLockScope scope(theTable.myLock);
    // Fills every index up to the wanted one: asking an empty table for 3 creates timers 0 to 3.
    while (theTable.myTimers.size() <= static_cast<size_t>(index))
        theTable.myTimers.emplace_back();
    return theTable.myTimers[static_cast<size_t>(index)];
}
