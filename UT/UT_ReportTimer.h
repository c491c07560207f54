/// A nesting stopwatch that prints its durations, indented by nesting level, on standard error.
///
/// Each started report timer becomes the process's current timer until it stops, and every line
/// begins with 4 spaces per running report timer. Marks show the current timer's running time:
///
///     UT_ReportTimer load("load scene");   // "  0.000012: load scene \n", then starts
///     ...
///     load.stop();                          // "    0.250000 duration\n"
///
/// A report timer that is destroyed while started stops first. `UTreportTimerAt` keeps a
/// process-wide set of numbered timers that are stopped at process end.
#pragma once

#include "UT_ElapsedTimer.h"

class UT_ReportTimer
{
public:
    /// A silent timer, not started.
    UT_ReportTimer() = default;
    /// A printing timer; with a label it prints the label as a mark and starts.
    explicit UT_ReportTimer(const char *label);
    ~UT_ReportTimer();

    UT_ReportTimer(const UT_ReportTimer &) = delete;
    UT_ReportTimer &operator=(const UT_ReportTimer &) = delete;

    /// Starts a run and makes this the current timer (nothing when started). A printing timer
    /// prints the label, when given, as a mark first.
    void start(const char *label = nullptr);
    /// Ends the run, prints its duration when printing, counts it as a lap and restores the
    /// previous current timer (nothing unless started).
    void stop();

    double elapsed() const { return myTimer.elapsed(); }
    /// The mean duration of the finished runs, 0 without any.
    double average() const { return myLapCount ? myLapTotal / myLapCount : 0; }
    double lapTotal() const { return myLapTotal; }
    void clearLaps();

    /// "[label] elapsed duration" (without the brackets when label is null).
    void printDuration(const char *label = nullptr) const;
    /// "[label] average average duration".
    void printAverage(const char *label = nullptr) const;
    /// "[label] total total duration (N laps)"; the laps text only for 2 laps or more.
    void printTotal(const char *label = nullptr) const;

private:
    bool myStarted = false;
    bool myPrint = false;
    UT_ElapsedTimer myTimer;
    UT_ElapsedTimer mySavedCurrent;
    double myLapTotal = 0;
    int32_t myLapCount = 0;
};

/// Prints 4 spaces per running report timer.
void UTreportTimerIndent();

/// Prints the indentation and "time: label detail" with the current timer's running time;
/// a null label prints "<not specified>", a null detail nothing.
void UTreportTimerMark(const char *label, const char *detail = nullptr);

/// The process-wide report timer of that index, created (silent, not started) on first use.
/// References stay valid for the life of the process.
UT_ReportTimer &UTreportTimerAt(int index);
