/// UT_PerfMonTimedEvent: an event that measures wall-clock time in milliseconds.
///
/// Beside its own start and end it learns from its stopped timed children which stretches of
/// its time they covered (merged, so that overlapping children count once), and, while thread
/// tasks are recorded, it keeps per thread the intervals during which jobs ran for it:
///
///     event.startTaskInterval(&record);   // on the worker, when the job starts
///     event.stopTaskInterval(&record);    // when it ends: a closed interval of that thread
///     event.threadValue(3);               // the time thread 3 spent on the event
///
/// The self value is the value minus the time the children covered.
#pragma once

#include "UT_Clock.h"
#include "UT_PerThreadTable.h"
#include "UT_PerfMonEvent.h"
#include "UT_TimeBlock.h"

#include <atomic>
#include <unordered_map>

struct UT_ThreadTaskRecord;

class UT_PerfMonTimedEvent : public UT_PerfMonEvent
{
public:
    UT_PerfMonTimedEvent(int32_t id, const UT_StringHolder& label,
                         const UT_StringHolder& objectPath, bool acceptsChildren,
                         int32_t category, int32_t objectType, const UT_StringHolder& icon,
                         const UT_StringHolder& detail, int32_t frame);
    ~UT_PerfMonTimedEvent() override;

    bool isTimedEvent() const override { return true; }

    /// One line " <self time>    <category word>     <object> (<sub data>)", or for an event
    /// on Frames the lines "     End Frame <frame>: <time> <rate>", "   Unaccounted Time:
    /// <self time>" and, from the third timed frame the recorder filed on, "    Average of
    /// <count>: <time> <rate>" of the frames' mean self time.
    void formatLogText(int32_t unitMode, UT_MutableString& text) override;

    /// "%8.2f sec" of the seconds in mode 2, or in mode 0 above 1000 ms; otherwise "%8.2f ms "
    /// of the milliseconds.
    static void timeText(double milliseconds, int32_t unitMode, UT_MutableString& text);
    /// The rate of one period of that many milliseconds: "%8.2f KHz" above 1000 Hz, otherwise
    /// "%8.2f Hz" (0 Hz for a period that is not positive).
    static void rateText(double milliseconds, UT_MutableString& text);

    /// The readings, or null before they were taken, after they were released and for a value
    /// given from outside.
    const UT_TimeVal* getStartTime() const;
    const UT_TimeVal* getEndTime() const;
    /// The index of the thread that created the event.
    int32_t getThreadIndex() const { return myThreadIndex; }

    /// Opens an interval for the task record on the record's thread (once per record).
    void startTaskInterval(const UT_ThreadTaskRecord* record);
    /// Closes the record's open interval into the block list of the record's thread; nothing
    /// when none is open.
    void stopTaskInterval(const UT_ThreadTaskRecord* record);
    /// The event's value for thread 0 or the creating thread; for any other thread the sum of
    /// its closed task intervals.
    double threadValue(int32_t threadIndex);
    /// The indexes of the threads with closed task intervals, ascending.
    void threadsWithTime(UT_Array<int32_t>& threads);

protected:
    void start() override;
    void stop() override;
    void releaseMeasurements() override;
    /// The value minus the covered child time; empties the child blocks.
    double selfValue() override;
    /// A stopped timed child with both readings adds its interval to the child blocks.
    void addChild(UT_PerfMonEvent* child) override;

private:
    using Blocks = UT_PerThreadTable<UT_Array<UT_TimeBlock>>;
    using Open = UT_PerThreadTable<std::unordered_map<const UT_ThreadTaskRecord*, UT_TimeVal>>;

    Blocks& threadBlocks();
    Open& openIntervals();

    UT_TimeVal myStartTime;
    UT_TimeVal myEndTime;
    bool myHasStart = false;
    bool myHasEnd = false;
    int32_t myThreadIndex;
    std::atomic<Blocks*> myThreadBlocks{nullptr};
    std::atomic<Open*> myOpenIntervals{nullptr};
    UT_Array<UT_TimeBlock> myChildBlocks;
};
