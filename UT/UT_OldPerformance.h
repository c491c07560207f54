/// UT_OldPerformance: the older, text-only performance monitor kept beside the recorder.
///
/// It times nested work per thread and frames as a whole, and turns every measurement into a
/// report line. Every line leaves through emitReportLine: to a callback, to standard output,
/// or into a list of collected lines that is sorted and released later. The error manager uses
/// the same path for error texts while the monitor is enabled and its error reporting is on.
///
///     UT_OldPerformance* mon = UToldPerformanceInstance(true);
///     mon->startTimer(0, "", "cook", "/obj/geo1", 7);
///     ...
///     double self = mon->stopTimer(0, true);   // its line, indented by the timer's depth
///     mon->nextFrame(2);                       // end line, average, unaccounted time, start
///
/// Timers belong to their thread: each thread starts and stops its own without a lock. The
/// report and frame operations take the monitor's re-entrant lock, under which the callback
/// runs.
#pragma once

#include "UT_Array.h"
#include "UT_Clock.h"
#include "UT_PerThreadTable.h"
#include "UT_RecursiveSRWLock.h"

#include <cstdint>

class UT_TextBuffer;

/// One running or finished timer of the legacy monitor.
struct ut_OldPerfRecord
{
    /// Copies the text into the fixed block, cut to 127 characters; null gives "".
    void setName(const char* name);
    /// The same for the 511 characters of text.
    void setText(const char* text);
    /// Zeroes the times and the id, depth -1 (not a timer), empty texts.
    void clear();

    const char* prefix = nullptr; ///< printed before the indentation; not copied
    UT_TimeVal startTime;
    double missingTime = 0.0;  ///< ms the timer reports as missing
    double childrenTime = 0.0; ///< ms of the nested timers that stopped
    int32_t id = -1;           ///< printed when at least 0
    int32_t depth = -1;        ///< position in its thread's stack; -1: not a timer
    char name[128] = {};
    char text[512] = {};
};

/// The slot of one thread: its stack of running timers and the time it recorded.
struct ut_OldPerfThreadData
{
    UT_Array<ut_OldPerfRecord> records;
    double threadTime = 0.0;
};

class UT_OldPerformance
{
public:
    /// Flag bits the monitor reads; the others keep their defaults.
    enum Flag : uint32_t
    {
        FLAG_ENABLED = 1u << 0,
        FLAG_COLLECT_LINES = 1u << 3,
        FLAG_SORT_COLLECTED = 1u << 4,
        FLAG_FRAME_TIMING = 1u << 9,
        FLAG_REPORT_ERRORS = 1u << 11,
        DEFAULT_FLAGS = 0x1BA0,
    };
    /// Callback kinds.
    enum Kind : int32_t
    {
        KIND_LINE = 0,
        KIND_FRAME = 1,     ///< a frame boundary: no text, isLast 0
        KIND_THRESHOLD = 2, ///< a line at or above the threshold
    };
    using Callback = void (*)(int32_t kind, void* data, const char* text, int32_t isLast);

    /// Output to the callback, automatic units, frame timing and error reporting on, disabled.
    UT_OldPerformance();
    virtual ~UT_OldPerformance();
    UT_OldPerformance(const UT_OldPerformance&) = delete;
    UT_OldPerformance& operator=(const UT_OldPerformance&) = delete;

    // --- Settings ---------------------------------------------------------------------------------

    /// 0 no output, 1 callback, 2 standard output; discards the collected lines.
    void setOutputMode(int32_t mode);
    int32_t outputMode() const { return myOutputMode; }
    /// 0 automatic, 1 milliseconds, 2 seconds.
    void setUnitMode(int32_t mode) { myUnitMode = mode; }
    /// 0 none, 1 mark lines at or above the threshold, 2 hide lines below it; a value at or
    /// below 0 gives 0.
    void setThreshold(int32_t mode, double value);
    void setCallback(Callback callback, void* data);
    bool flag(uint32_t bit) const { return (myFlags & bit) != 0; }
    void setFlag(uint32_t bit, bool on) { myFlags = on ? (myFlags | bit) : (myFlags & ~bit); }
    bool isEnabled() const { return flag(FLAG_ENABLED); }
    void setEnabled(bool on) { setFlag(FLAG_ENABLED, on); }
    /// Whether the error manager hands error texts to emitReportLine: enabled, an output mode
    /// and error reporting on.
    bool reportsErrors() const { return isEnabled() && myOutputMode != 0 && flag(FLAG_REPORT_ERRORS); }
    /// Switching collecting off releases the collected lines.
    void setCollectLines(bool on);
    void setSortCollected(bool on) { setFlag(FLAG_SORT_COLLECTED, on); }

    // --- Report lines -----------------------------------------------------------------------------

    /// Sends one line out (see the class comment); a value of -1 marks a line without a
    /// measurement. A record with a depth of 0 or more replaces the text by its own line.
    void emitReportLine(const char* text, int32_t isLast, double value,
                        const ut_OldPerfRecord* record);
    /// Stores a line at the next collected position.
    void addCollectedLine(const char* text, double value, const ut_OldPerfRecord* record);
    /// Sorts (when asked) and emits the collected lines, then forgets them.
    void flushCollectedLines();
    /// Frees the collected lines without emitting them.
    void clearCollectedLines();
    int32_t collectedLineCount() const { return myLineCount; }
    int32_t hiddenCount() const { return myHiddenCount; }

    /// ms rounded to two decimals, as " %8.2f ms " or, above 1000 ms (or in seconds mode),
    /// " %8.2f sec", between prefix and suffix.
    static void appendTimeText(UT_TextBuffer& buffer, double ms, const char* prefix,
                               const char* suffix, int32_t unitMode);
    /// The rate of a length of L ms: " %8.2f Hz", or " %8.2f KHz" above 1000 Hz.
    static void appendRateText(UT_TextBuffer& buffer, double ms);
    /// Decimal digits in groups of three separated by ','.
    static void appendGroupedNumber(UT_TextBuffer& buffer, uint64_t n);

    // --- Timers -----------------------------------------------------------------------------------

    /// The slot of a thread; 0 is the calling thread.
    ut_OldPerfThreadData* threadData(int32_t threadIndex) { return myThreadTable.slotFor(threadIndex); }
    /// Pushes a timer started now.
    void startTimer(int32_t threadIndex, const char* prefix, const char* name, const char* text,
                    int32_t id);
    /// Stops the innermost timer: its self time in ms (its length less its nested timers),
    /// with its line when report is set; 0 with a message on an empty stack.
    double stopTimer(int32_t threadIndex, bool report);
    void addThreadTime(int32_t threadIndex, double ms) { threadData(threadIndex)->threadTime += ms; }
    void resetThreadTimes();
    /// The line of a stopped timer.
    static void formatRecordLine(const ut_OldPerfRecord& record, UT_TextBuffer& buffer, double ms,
                                 int32_t unitMode);

    // --- Frames and memory ------------------------------------------------------------------------

    void startFrame(double frame);
    void nextFrame(double frame);
    void stopFrames(double frame);
    void startFrameReport(double frame);
    void endFrameReport(double ms);
    void reportFrameAverage();
    /// Stores the current time in now; the ms since the current frame began.
    double frameElapsed(UT_TimeVal& now) const;
    void markMemoryBaseline();
    /// "<label>: Memory Usage Delta: <growth> (<current>)", bytes grouped.
    void reportMemoryDelta(const char* label);
    /// reportMemoryDelta with a given current use.
    void reportMemoryDeltaOf(const char* label, uint64_t current);
    void setMemoryBaseline(uint64_t bytes) { myMemoryBaseline = int64_t(bytes); }
    int32_t frameCount() const { return myFrameCount; }
    double frameTotal() const { return myFrameTotal; }

private:
    bool frameOutput() const { return isEnabled() && myOutputMode != 0 && flag(FLAG_FRAME_TIMING); }
    void sendFrameBoundary();

    int32_t myOutputMode = 1;
    int32_t myUnitMode = 0;
    int32_t myFrameTimerRunning = 0;
    uint32_t myFlags = DEFAULT_FLAGS;
    UT_Array<char*> myLineTexts;
    UT_Array<ut_OldPerfRecord*> myLineRecords;
    UT_Array<float> myLineValues;
    int32_t myLineCount = 0;
    Callback myCallback = nullptr;
    void* myCallbackData = nullptr;
    int32_t myFrameCount = 0;
    double myFrameTotal = 0.0;
    int64_t myMemoryBaseline = 0;
    UT_PerThreadTable<ut_OldPerfThreadData> myThreadTable;
    double myFrameNumber = 0.0;
    UT_TimeVal myFrameStart;
    bool myFrameReportOpen = false;
    int32_t myThresholdMode = 0;
    double myThreshold = 0.0;
    int32_t myHiddenCount = 0;
    UT_RecursiveSRWLock myLock;
};

/// The process-wide legacy monitor; created on first demand when create is set.
UT_OldPerformance* UToldPerformanceInstance(bool create);
/// Installs monitor as the process-wide one, deleting the one it replaces.
void UTreplaceOldPerformance(UT_OldPerformance* monitor);
