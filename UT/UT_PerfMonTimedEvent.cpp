/*
 * Takes the wall-clock readings of a timed event, derives its total and self value, and writes the
 * event's log text. start() and stop() set the value from two clock readings; stopped children
 * hand their intervals to addChild(), and selfValue() later subtracts their merged length.
 * Separately, worker threads open and close task intervals in two per-thread tables that are
 * created on first use, and threadValue() and threadsWithTime() read the closed ones. The log text
 * for frames also draws on the frame totals kept by the global recorder.
 */
#include "UT_PerfMonTimedEvent.h"

#include "UT_MutableString.h"
#include "UT_PerfMonTypes.h"
#include "UT_Performance.h"
#include "UT_ThreadIndex.h"
#include "UT_ThreadTaskRecord.h"

#include <algorithm>

namespace
{
/// The table in slot, created by the first thread that needs it.
template <typename Table> Table& tableIn(std::atomic<Table*>& slot)
{
    Table* table = slot.load(std::memory_order_acquire);
    if (table)
        return *table;
    auto* created = new Table();
    // Several threads may get here at once, but one exchange succeeds. In a thread that loses, the
    // failed exchange writes the winner's pointer into table, so it can delete its own copy and
    // return the shared one.
    if (slot.compare_exchange_strong(table, created, std::memory_order_acq_rel))
        return *created;
    delete created;
    return *table;
}
} // namespace

UT_PerfMonTimedEvent::UT_PerfMonTimedEvent(int32_t id, const UT_StringHolder& label,
                                           const UT_StringHolder& objectPath,
                                           bool acceptsChildren, int32_t category,
                                           int32_t objectType, const UT_StringHolder& icon,
                                           const UT_StringHolder& detail, int32_t frame)
    : UT_PerfMonEvent(id, label, objectPath, acceptsChildren, category, UT_PERFMON_STAT_TIMED,
                      objectType, icon, detail, frame),
      myThreadIndex(UTgetThreadIndex())
{
}

UT_PerfMonTimedEvent::~UT_PerfMonTimedEvent()
{
    delete myThreadBlocks.load(std::memory_order_acquire);
    delete myOpenIntervals.load(std::memory_order_acquire);
}

const UT_TimeVal* UT_PerfMonTimedEvent::getStartTime() const
{
    return myHasStart && !hasFixedValue() ? &myStartTime : nullptr;
}

const UT_TimeVal* UT_PerfMonTimedEvent::getEndTime() const
{
    return myHasEnd && !hasFixedValue() ? &myEndTime : nullptr;
}

void UT_PerfMonTimedEvent::start()
{
    if (hasFixedValue())
        return;
    UTcurrentTimeval(&myStartTime);
    myHasStart = true;
}

void UT_PerfMonTimedEvent::stop()
{
    // Without a start reading the event keeps its value, and a fixed value is not overwritten by
    // the clock.
    if (hasFixedValue() || !myHasStart)
        return;
    UTcurrentTimeval(&myEndTime);
    myHasEnd = true;
    setValue(UT_TimeBlock(myStartTime, myEndTime).length());
}

void UT_PerfMonTimedEvent::releaseMeasurements()
{
    // Dropping the flags is enough: both getters then return null, while the value that stop()
    // computed stays.
    myHasStart = myHasEnd = false;
}

double UT_PerfMonTimedEvent::selfValue()
{
    // Children covering 0 to 4 ms and 2 to 6 ms were merged into one block of 6 ms, so a value of
    // 10 ms gives 4 ms. The blocks are cleared afterwards, so another call with no new children
    // returns the whole value.
    const double self = getValue() - UTtimeBlocksLength(myChildBlocks);
    myChildBlocks.clear();
    return self;
}

void UT_PerfMonTimedEvent::addChild(UT_PerfMonEvent* child)
{
    if (!child->isTimedEvent())
        return;
    auto* timed = static_cast<UT_PerfMonTimedEvent*>(child);
    const UT_TimeVal* start = timed->getStartTime();
    const UT_TimeVal* end = timed->getEndTime();
    // A child with a fixed value has null readings and covers nothing here, so its time stays in
    // this event's self value.
    if (start && end)
        UT_TimeBlock(*start, *end).mergeInto(myChildBlocks);
}

UT_PerfMonTimedEvent::Blocks& UT_PerfMonTimedEvent::threadBlocks()
{
    return tableIn(myThreadBlocks);
}

UT_PerfMonTimedEvent::Open& UT_PerfMonTimedEvent::openIntervals()
{
    return tableIn(myOpenIntervals);
}

void UT_PerfMonTimedEvent::startTaskInterval(const UT_ThreadTaskRecord* record)
{
    auto& open = *openIntervals().slotFor(record->threadIndex);
    if (open.count(record))
        return;
    UT_TimeVal now;
    UTcurrentTimeval(&now);
    open.emplace(record, now);
}

void UT_PerfMonTimedEvent::stopTaskInterval(const UT_ThreadTaskRecord* record)
{
    auto& open = *openIntervals().slotFor(record->threadIndex);
    const auto found = open.find(record);
    if (found == open.end())
        return;
    UT_TimeVal now;
    UTcurrentTimeval(&now);
    threadBlocks().slotFor(record->threadIndex)->append(UT_TimeBlock(found->second, now));
    // Records are keyed by address, so the entry must go: a later record at the same address would
    // otherwise find it, and startTaskInterval() would keep the old start.
    open.erase(found);
}

double UT_PerfMonTimedEvent::threadValue(int32_t threadIndex)
{
    if (threadIndex == 0 || threadIndex == myThreadIndex)
        return getValue();
    double sum = 0;
    for (const UT_TimeBlock& b : *threadBlocks().slotFor(threadIndex))
        sum += b.length();
    return sum;
}

void UT_PerfMonTimedEvent::threadsWithTime(UT_Array<int32_t>& threads)
{
    threads.clear();
    threadBlocks().forEachSlot(
        [&](int32_t index, UT_Array<UT_TimeBlock>& blocks)
        {
            if (!blocks.isEmpty())
                threads.append(index);
        });
    std::sort(threads.begin(), threads.end());
}

// --- Log text ------------------------------------------------------------------------------------

void UT_PerfMonTimedEvent::timeText(double ms, int32_t unitMode, UT_MutableString& text)
{
    // Mode 0 switches strictly above one second: 1500 ms prints as 1.50 sec, 1000 ms stays 1000.00
    // ms. The blank after ms makes both forms equally wide.
    if (unitMode == 2 || (unitMode == 0 && ms > 1000))
        text.printf("%8.2f sec", ms / 1000);
    else
        text.printf("%8.2f ms ", ms);
}

void UT_PerfMonTimedEvent::rateText(double ms, UT_MutableString& text)
{
    // 20 ms gives 50.00 Hz; 0.5 ms gives 2000 Hz, printed as 2.00 KHz.
    const double hz = ms > 0 ? 1000 / ms : 0;
    if (hz > 1000)
        text.printf("%8.2f KHz", hz / 1000);
    else
        text.printf("%8.2f Hz", hz);
}

namespace
{
const char* categoryWord(int32_t category, int32_t objectType)
{
    switch (category)
    {
    case UT_PERFMON_CATEGORY_COOK:
        return "cook    ";
    case UT_PERFMON_CATEGORY_TOVIK_COOK:
        return "tovik    ";
    case UT_PERFMON_CATEGORY_SOLVE:
        return "solve   ";
    case UT_PERFMON_CATEGORY_DRAW:
        if (objectType == UT_PERFMON_OBJECT_NODES)
            return "draw    ";
        if (objectType == UT_PERFMON_OBJECT_VIEWPORTS)
            return "viewport";
        break;
    case UT_PERFMON_CATEGORY_GPU_DRAW:
        if (objectType == UT_PERFMON_OBJECT_NODES)
            return "gpu_draw";
        break;
    case UT_PERFMON_CATEGORY_SCRIPT:
        return "script  ";
    case UT_PERFMON_CATEGORY_RENDER:
        return "render  ";
    }
    return "general ";
}
} // namespace

void UT_PerfMonTimedEvent::formatLogText(int32_t unitMode, UT_MutableString& text)
{
    UT_MutableString time, rate;
    if (getObjectType() != UT_PERFMON_OBJECT_FRAMES)
    {
        UT_MutableString first, second;
        nameParts(false, first, second);
        timeText(getSelfValue(), unitMode, time);
        text.printf(" %s    %s%-*s %s%s", time.c_str(), categoryWord(getCategory(), getObjectType()),
                    4, " ", first.c_str(), second.c_str());
        return;
    }

    timeText(getValue(), unitMode, time);
    rateText(getValue(), rate);
    UT_MutableString line;
    line.printf("     End Frame %4d: %s %s", getFrame(), time.c_str(), rate.c_str());
    text.assign(line.c_str());
    timeText(getSelfValue(), unitMode, time);
    line.printf("   Unaccounted Time: %s", time.c_str());
    text.append('\n');
    text += line.c_str();

    const UT_Performance* perf = UTperformanceInstance(true);
    // The recorder adds a frame's self value to its totals before it calls the event listeners, so
    // in a listener this mean includes the frame being printed. Three frames totalling 60 ms give
    // 20.00 ms and 50.00 Hz.
    const int32_t count = perf->frameTimeCount();
    if (count > 2)
    {
        const double mean = perf->frameTimeTotal() / count;
        timeText(mean, unitMode, time);
        rateText(mean, rate);
        line.printf("    Average of %4d: %s %s", count, time.c_str(), rate.c_str());
        text.append('\n');
        text += line.c_str();
    }
}
