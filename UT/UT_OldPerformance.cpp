/*
 * Keeps per-thread stacks of running timers and a shared frame clock, and turns what they measure
 * into text lines. A stopped timer's record travels with its self time to emitReportLine, which
 * either formats and sends it at once or has addCollectedLine store a copy; flushCollectedLines
 * later feeds the stored lines through emitReportLine again. Frame reports draw on the thread
 * times that stopTimer adds up, so endFrameReport has to run before resetThreadTimes clears them.
 * The output mode, the callback, the collected lines and the frame state are shared between
 * threads and are used under myLock, which public methods take again when they call one another.
 */
#include "UT_OldPerformance.h"

#include "UT_MemoryUsage.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
std::atomic<UT_OldPerformance*> theInstance{nullptr};
// Set by the first UTreplaceOldPerformance and not cleared again. From then on the installed
// pointer is answered as it is, even when it is null and the caller asks for creation.
std::atomic<bool> theInstalled{false};
UT_RecursiveSRWLock theInstanceLock;

// Each stored text gets a block of this one size, so a slot can take a later text of another
// length without reallocating. Longer texts are cut to 1023 characters.
constexpr int64_t theLineBlock = 1024;

// The size has to be at least 1, since one byte is kept for the NUL: a block of 512 takes up to
// 511 characters. A null text counts as length 0 and leaves an empty string.
void copyCut(char* block, size_t size, const char* text)
{
    const size_t n = text ? std::min(std::strlen(text), size - 1) : 0;
    if (n)
        std::memcpy(block, text, n);
    block[n] = '\0';
}

/// Milliseconds between two times, computed in single precision as the monitor always has.
double elapsedMs(const UT_TimeVal& from, const UT_TimeVal& to)
{
    // The microsecond difference may be negative and is made up by the seconds: from 10 s 900000
    // us to 11 s 100000 us gives 1000 - 800 = 200 ms.
    const float ms = float(to.seconds - from.seconds) * 1000.0f +
                     float(to.microseconds - from.microseconds) / 1000.0f;
    return double(ms);
}
} // namespace

void ut_OldPerfRecord::setName(const char* text)
{
    copyCut(name, sizeof(name), text);
}

void ut_OldPerfRecord::setText(const char* value)
{
    copyCut(text, sizeof(text), value);
}

void ut_OldPerfRecord::clear()
{
    prefix = nullptr;
    startTime = UT_TimeVal();
    missingTime = 0.0;
    childrenTime = 0.0;
    id = 0;
    depth = -1;
    name[0] = '\0';
    text[0] = '\0';
}

// --- The instance ----------------------------------------------------------------------------------

UT_OldPerformance* UToldPerformanceInstance(bool create)
{
    // The flag is read before the pointer, the reverse of the order in which
    // UTreplaceOldPerformance stores them, so a thread that sees the flag set also sees the
    // installed monitor.
    if (theInstalled.load(std::memory_order_acquire))
        return theInstance.load(std::memory_order_acquire);
    UT_OldPerformance* result = theInstance.load(std::memory_order_acquire);
    if (result || !create)
        return result;
    UT_RecursiveLockScope scope(theInstanceLock);
    // Another thread may have created the monitor while this one waited for the lock; without the
    // second look both would create one.
    result = theInstance.load(std::memory_order_acquire);
    if (!result)
    {
        result = new UT_OldPerformance();
        theInstance.store(result, std::memory_order_release);
    }
    return result;
}

// Pointers to the previous monitor that callers still keep are dead after this call, unless the
// same monitor is installed again. Ownership of the new one passes to this module, which deletes
// it at the next replacement.
void UTreplaceOldPerformance(UT_OldPerformance* monitor)
{
    UT_RecursiveLockScope scope(theInstanceLock);
    UT_OldPerformance* current = theInstance.load(std::memory_order_acquire);
    theInstance.store(monitor, std::memory_order_release);
    theInstalled.store(true, std::memory_order_release);
    if (current && current != monitor)
        delete current;
}

UT_OldPerformance::UT_OldPerformance() = default;

// Lines still collected are dropped here; a caller that wants them has to flush first.
UT_OldPerformance::~UT_OldPerformance()
{
    clearCollectedLines();
}

// --- Settings --------------------------------------------------------------------------------------

void UT_OldPerformance::setOutputMode(int32_t mode)
{
    UT_RecursiveLockScope hold(myLock);
    myOutputMode = mode;
    clearCollectedLines();
}

void UT_OldPerformance::setThreshold(int32_t mode, double value)
{
    myThresholdMode = mode;
    // A NaN fails the comparison as well and gives 0, so the stored threshold is at least 0 and a
    // line value of -1 stays below it.
    myThreshold = value > 0.0 ? value : 0.0;
}

void UT_OldPerformance::setCallback(Callback callback, void* data)
{
    UT_RecursiveLockScope hold(myLock);
    myCallback = callback;
    myCallbackData = data;
}

void UT_OldPerformance::setCollectLines(bool on)
{
    UT_RecursiveLockScope hold(myLock);
    setFlag(FLAG_COLLECT_LINES, on);
    if (!on)
        flushCollectedLines();
}

// --- Report lines ----------------------------------------------------------------------------------

void UT_OldPerformance::emitReportLine(const char* text, int32_t isLast, double x,
                                       const ut_OldPerfRecord* record)
{
    // The lock is held through the callback, so lines from several threads arrive one at a time.
    // It has to be re-entrant, because the callback may call back into the monitor.
    UT_RecursiveLockScope hold(myLock);
    if (myOutputMode == 0)
        return;
    // Stored before any formatting or threshold test: both happen when the line is flushed, with
    // the unit and threshold settings of that moment. With output mode 0 the return above means
    // that nothing is collected.
    if (flag(FLAG_COLLECT_LINES))
    {
        addCollectedLine(text, x, record);
        return;
    }
    // Declared outside the branch because text may point into it until the function ends.
    UT_TextBuffer line;
    if (record && record->depth >= 0)
    {
        formatRecordLine(*record, line, x, myUnitMode);
        text = line.c_str();
    }
    if (!text)
        text = "";
    if (myOutputMode == 1)
    {
        if (!myCallback)
            return;
        // Mode 2 hides only values above 0 here, so headings sent with -1 still reach the
        // callback. When the hidden line was the last of its group, an empty line carries the
        // isLast mark in its place.
        if (myThresholdMode == 1)
            myCallback(x >= myThreshold ? KIND_THRESHOLD : KIND_LINE, myCallbackData, text, isLast);
        else if (myThresholdMode == 2 && x > 0.0 && x < myThreshold)
        {
            ++myHiddenCount;
            if (isLast)
                myCallback(KIND_LINE, myCallbackData, "", 1);
        }
        else
            myCallback(KIND_LINE, myCallbackData, text, isLast);
        return;
    }
    if (myOutputMode != 2)
        return;
    if (myThresholdMode == 2 && x < myThreshold)
    {
        ++myHiddenCount;
        return;
    }
    if (myThresholdMode == 1)
        std::printf("%s", x >= myThreshold ? "*** " : "    ");
    // The text goes through "%s" so that percent signs in it are printed and not read as format
    // codes.
    std::printf("%s\n\r", text);
}

void UT_OldPerformance::addCollectedLine(const char* text, double x,
                                         const ut_OldPerfRecord* record)
{
    UT_RecursiveLockScope hold(myLock);
    // The three arrays run in parallel and may be longer than myLineCount, as a flush resets the
    // count but keeps the storage. A position below their size is therefore an old slot to
    // overwrite, and only beyond it are the arrays appended to.
    const int64_t p = myLineCount;
    if (p < myLineValues.size())
    {
        myLineValues[p] = float(x);
        if (record)
        {
            // A reused slot may have held a plain line before and have no record yet. In the
            // opposite case the old record stays allocated, and its depth of -1 makes
            // emitReportLine use the text.
            if (!myLineRecords[p])
                myLineRecords[p] = new ut_OldPerfRecord();
            *myLineRecords[p] = *record;
        }
        else if (myLineRecords[p])
            myLineRecords[p]->depth = -1;
        if (text)
        {
            if (!myLineTexts[p])
                myLineTexts[p] = static_cast<char*>(std::malloc(theLineBlock));
            copyCut(myLineTexts[p], theLineBlock, text);
        }
        else if (myLineTexts[p])
            myLineTexts[p][0] = '\0';
    }
    else
    {
        myLineValues.append(float(x));
        char* block = nullptr;
        if (text)
        {
            block = static_cast<char*>(std::malloc(theLineBlock));
            copyCut(block, theLineBlock, text);
        }
        myLineTexts.append(block);
        myLineRecords.append(record ? new ut_OldPerfRecord(*record) : nullptr);
    }
    ++myLineCount;
}

void UT_OldPerformance::flushCollectedLines()
{
    UT_RecursiveLockScope hold(myLock);
    const int32_t n = myLineCount;
    if (flag(FLAG_SORT_COLLECTED))
    {
        // Runs of non-negative values sort by value, largest first, equal values keeping their
        // order; a negative value stays where it is and separates the runs.
        bool swapped = true;
        while (swapped)
        {
            swapped = false;
            for (int32_t i = n - 1; i > 0; --i)
            {
                const float v = myLineValues[i], before = myLineValues[i - 1];
                // The comparison must be strict: swapping equal values would reorder them and keep
                // the outer loop running forever. The values 1, 3, -1, 2, 5 end as 3, 1, -1, 5, 2.
                if (v >= 0.0f && before >= 0.0f && v > before)
                {
                    std::swap(myLineValues[i], myLineValues[i - 1]);
                    std::swap(myLineTexts[i], myLineTexts[i - 1]);
                    std::swap(myLineRecords[i], myLineRecords[i - 1]);
                    swapped = true;
                }
            }
        }
    }
    // Emitted lines must leave the monitor, not come back into the list they are read from.
    const bool collecting = flag(FLAG_COLLECT_LINES);
    setFlag(FLAG_COLLECT_LINES, false);
    // The isLast given when a line was collected is not stored; the final line of the whole batch
    // gets 1 and the others 0.
    for (int32_t i = 0; i < n; ++i)
        emitReportLine(myLineTexts[i], i == n - 1 ? 1 : 0, myLineValues[i], myLineRecords[i]);
    setFlag(FLAG_COLLECT_LINES, collecting);
    myLineCount = 0;
}

void UT_OldPerformance::clearCollectedLines()
{
    UT_RecursiveLockScope hold(myLock);
    // Walks the whole arrays and not just the first myLineCount entries, because slots left from
    // an earlier, longer batch still own their blocks. Null entries are harmless to free and
    // delete.
    for (char* block : myLineTexts)
        std::free(block);
    for (ut_OldPerfRecord* record : myLineRecords)
        delete record;
    myLineTexts.changeCapacity(0);
    myLineRecords.changeCapacity(0);
    myLineValues.changeCapacity(0);
    myLineCount = 0;
}

void UT_OldPerformance::appendTimeText(UT_TextBuffer& buffer, double ms, const char* prefix,
                                       const char* suffix, int32_t unitMode)
{
    // The unit is chosen after rounding: in automatic mode 1234.567 becomes 1234.57 and prints as
    // 1.23 sec, while exactly 1000 stays in ms.
    const double r = std::floor(ms * 100.0 + 0.5) / 100.0;
    if (unitMode == 2 || (unitMode == 0 && r > 1000.0))
        buffer.appendPrintf("%s %8.2f sec%s", prefix, r / 1000.0, suffix);
    else
        buffer.appendPrintf("%s %8.2f ms%s ", prefix, r, suffix);
}

void UT_OldPerformance::appendRateText(UT_TextBuffer& buffer, double ms)
{
    // A length of 40 ms gives 25.00 Hz; 0.5 ms gives 2000 and prints as 2.00 KHz.
    const double h = std::floor(1000.0 / ms * 100.0 + 0.5) / 100.0;
    if (h > 1000.0)
        buffer.appendPrintf("%s %8.2f KHz%s", "", h / 1000.0, "");
    else
        buffer.appendPrintf("%s %8.2f Hz%s", "", h, "");
}

void UT_OldPerformance::appendGroupedNumber(UT_TextBuffer& buffer, uint64_t n)
{
    // Every group of three is separated, also above 10^12.
    uint64_t scale = 1;
    // Finds the scale of the leading group; dividing n rather than multiplying further keeps the
    // test from overflowing. For 1234567 the scale stops at 1000000, and the groups 1, 234 and 567
    // print as "1,234,567"; the later groups are padded with zeros. For 0 the scale stays 1 and a
    // single "0" is printed.
    while (n / scale >= 1000)
        scale *= 1000;
    buffer.appendPrintf("%d", int(n / scale));
    for (scale /= 1000; scale > 0; scale /= 1000)
        buffer.appendPrintf(",%03d", int((n / scale) % 1000));
}

// --- Timers ----------------------------------------------------------------------------------------

void UT_OldPerformance::startTimer(int32_t threadIndex, const char* prefix, const char* name,
                                   const char* text, int32_t id)
{
    ut_OldPerfThreadData* slot = threadData(threadIndex);
    ut_OldPerfRecord record;
    // Only the pointer is kept, so the prefix must stay valid until the timer's line is formatted,
    // which for a collected line is at the flush.
    record.prefix = prefix;
    record.setName(name);
    record.setText(text);
    record.id = id;
    record.depth = int32_t(slot->records.size());
    // Read after the texts are copied, so that the copying does not count towards the timer.
    UTcurrentTimeval(&record.startTime);
    slot->records.append(record);
}

double UT_OldPerformance::stopTimer(int32_t threadIndex, bool report)
{
    ut_OldPerfThreadData* slot = threadData(threadIndex);
    if (slot->records.size() == 0)
    {
        std::fputs("performance monitor underflow\n", stderr);
        return 0.0;
    }
    // A copy: the stack's storage may go when the record is removed.
    const ut_OldPerfRecord record = slot->records.last();
    UT_TimeVal now;
    UTcurrentTimeval(&now);
    const double e = elapsedMs(record.startTime, now);
    // An outer timer of 100 ms around an inner one of 30 ms: the inner has 30 ms of self time and
    // adds 30 to the outer's childrenTime, which leaves the outer 70. The thread time grows by 30
    // + 70 = 100, so nested work is counted once.
    const double self = e - record.childrenTime;
    slot->threadTime += self + record.missingTime;
    const int64_t n = slot->records.size();
    // Self plus children is the timer's full length again, so the parent is charged for deeper
    // levels too, without looking further than its direct child.
    if (n >= 2)
        slot->records[n - 2].childrenTime += self + record.childrenTime;
    slot->records.removeAt(n - 1);
    if (report)
        emitReportLine(nullptr, 1, self, &record);
    return self;
}

void UT_OldPerformance::resetThreadTimes()
{
    // Running timers are untouched: one that spans the reset adds its whole self time when it
    // stops.
    myThreadTable.forEachSlot([](int32_t, ut_OldPerfThreadData& slot) { slot.threadTime = 0.0; });
}

void UT_OldPerformance::formatRecordLine(const ut_OldPerfRecord& r, UT_TextBuffer& buffer,
                                         double ms, int32_t unitMode)
{
    appendTimeText(buffer, ms, "", "", unitMode);
    buffer.append(' ');
    if (r.id >= 0)
        buffer.appendPrintf("%4d", r.id);
    buffer.append(' ');
    // The width pads a single space to depth + 1 columns: one at depth 0, four at depth 3 and
    // eleven from depth 10 on, which keeps deep nesting from pushing the text away.
    buffer.appendPrintf("%s%-*s %s", r.prefix ? r.prefix : "", std::min(r.depth, 10) + 1, " ",
                        r.text);
    if (r.name[0])
        buffer.appendPrintf(" (%s)", r.name);
    if (r.missingTime != 0.0)
        appendTimeText(buffer, r.missingTime, " (missing ", ")", unitMode);
}

// --- Frames ----------------------------------------------------------------------------------------

double UT_OldPerformance::frameElapsed(UT_TimeVal& now) const
{
    UTcurrentTimeval(&now);
    return elapsedMs(myFrameStart, now);
}

void UT_OldPerformance::sendFrameBoundary()
{
    if (myCallback)
        myCallback(KIND_FRAME, myCallbackData, nullptr, 0);
}

void UT_OldPerformance::startFrame(double frame)
{
    UT_RecursiveLockScope hold(myLock);
    if (!frameOutput() || myFrameReportOpen)
        return;
    UTcurrentTimeval(&myFrameStart);
    startFrameReport(frame);
}

void UT_OldPerformance::nextFrame(double frame)
{
    UT_RecursiveLockScope hold(myLock);
    if (frameOutput())
    {
        UT_TimeVal now;
        const double e = frameElapsed(now);
        // One reading ends the old frame and begins the new one, so no time falls between them;
        // the time spent on writing the reports counts in the new frame.
        myFrameStart = now;
        // The first call, or the first after stopFrames, has no frame to end and only starts one.
        if (myFrameTimerRunning == 1)
        {
            endFrameReport(e);
            reportFrameAverage();
        }
        myFrameTimerRunning = 1;
        startFrameReport(frame);
    }
    sendFrameBoundary();
}

void UT_OldPerformance::stopFrames(double frame)
{
    UT_RecursiveLockScope hold(myLock);
    if (frameOutput() && myFrameReportOpen)
    {
        UT_TimeVal now;
        endFrameReport(frameElapsed(now));
        reportFrameAverage();
    }
    // Has to follow endFrameReport, which still reads the thread times for its unaccounted time.
    resetThreadTimes();
    myFrameNumber = frame;
    myFrameTimerRunning = 0;
    sendFrameBoundary();
}

void UT_OldPerformance::startFrameReport(double frame)
{
    UT_RecursiveLockScope hold(myLock);
    resetThreadTimes();
    myFrameNumber = frame;
    UT_TextBuffer line;
    line.appendPrintf(" Start Frame  %4g:", frame);
    // The value -1 marks a heading: the threshold mark passes it by, and in a sorted flush it
    // stays in place and separates the lines of one frame from those of the next.
    emitReportLine(line.c_str(), 1, -1.0, nullptr);
    myFrameReportOpen = true;
    myHiddenCount = 0;
}

void UT_OldPerformance::endFrameReport(double e)
{
    UT_RecursiveLockScope hold(myLock);
    myFrameReportOpen = false;
    UT_TextBuffer line;
    if (myThresholdMode == 2 && myHiddenCount > 0)
    {
        line.appendPrintf("    (%d hidden events)", myHiddenCount);
        // Goes straight to the callback, past the threshold test and the collected lines.
        if (myCallback)
            myCallback(KIND_LINE, myCallbackData, line.c_str(), 0);
        myHiddenCount = 0;
    }
    // Neither the count nor the total is reset by stopFrames, so the average covers the frames of
    // the monitor's whole life.
    ++myFrameCount;
    myFrameTotal += e;

    line.clear();
    line.appendPrintf("   End Frame  %4g: ", myFrameNumber);
    const bool timing = frameOutput();
    if (timing)
        appendTimeText(line, e, "", "", myUnitMode);
    line.append(' ');
    if (timing)
        appendRateText(line, e);
    emitReportLine(line.c_str(), 1, -1.0, nullptr);

    UT_Array<float> times;
    myThreadTable.forEachSlot(
        [&times](int32_t, ut_OldPerfThreadData& slot)
        {
            const float t = float(slot.threadTime);
            // Slots that recorded practically nothing are left out, so idle threads add no figure.
            if (std::fabs(t) > 1e-5f)
                times.append(t);
        });
    line.clear();
    line.appendPrintf("  Unaccounted Time: ");
    for (int64_t i = 0; i < times.size(); ++i)
    {
        if (i > 0)
            line.append(',');
        // For a frame of 40 ms and threads with 30 and 38.5 ms of timed work the line lists 10.00
        // ms and 1.50 ms. Without timed threads the label stands alone.
        appendTimeText(line, e - times[i], "", "", myUnitMode);
    }
    emitReportLine(line.c_str(), 1, -1.0, nullptr);
}

void UT_OldPerformance::reportFrameAverage()
{
    UT_RecursiveLockScope hold(myLock);
    // An average appears from the third frame on: 40, 50 and 60 ms give 50.00 ms and 20.00 Hz.
    if (myFrameCount <= 2 || !frameOutput())
        return;
    const double a = myFrameTotal / myFrameCount;
    UT_TextBuffer line;
    line.appendPrintf("   Average of %4d: ", myFrameCount);
    appendTimeText(line, a, "", "", myUnitMode);
    line.append(' ');
    appendRateText(line, a);
    emitReportLine(line.c_str(), 1, -1.0, nullptr);
}

// --- Memory ----------------------------------------------------------------------------------------

void UT_OldPerformance::markMemoryBaseline()
{
    // Until a baseline is set it is 0, and the reported delta is the whole current use.
    myMemoryBaseline = int64_t(UTgetMemoryUsage());
}

void UT_OldPerformance::reportMemoryDelta(const char* label)
{
    reportMemoryDeltaOf(label, UTgetMemoryUsage());
}

void UT_OldPerformance::reportMemoryDeltaOf(const char* label, uint64_t current)
{
    UT_TextBuffer line;
    if (label && *label)
        line.append(label, int64_t(std::strlen(label)));
    line.appendPrintf(": Memory Usage Delta: ");
    // A fall in memory use prints as a negative number.
    const int64_t delta = int64_t(current) - myMemoryBaseline;
    if (delta < 0)
        line.append('-');
    // Negating in unsigned arithmetic is defined for the smallest int64_t too. With a baseline of
    // 5000000 and a current use of 4500000 the line reads "-500,000 (4,500,000)" after its label.
    appendGroupedNumber(line, delta < 0 ? uint64_t(0) - uint64_t(delta) : uint64_t(delta));
    line.appendPrintf(" (");
    appendGroupedNumber(line, current);
    line.append(')');
    emitReportLine(line.c_str(), 1, -1.0, nullptr);
}
