#include "UT_ErrorManager.h"

#include "UT_Error.h"
#include "UT_ErrorLogFile.h"
#include "UT_MutableString.h"
#include "UT_OldPerformance.h"
#include "UT_PerThreadTable.h"
#include "UT_PerfMonTypes.h"
#include "UT_Performance.h"
#include "UT_TextBuffer.h"
#include "UT_ThreadIndex.h"
#include "UT_UniversalLogErrorManagerSource.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_set>

namespace
{
/// The error event count, kept in pieces so that threads reporting at once do not fight over
/// one cache line: threads 1 to 32 count in slots of their own, later threads share one. The
/// count is the sum of the pieces.
struct alignas(64) ut_EventCountSlot
{
    std::atomic<int32_t> count{0};
};
ut_EventCountSlot theEventCounts[33];

void utCountErrorEvent()
{
    const int32_t index = UTgetThreadIndex();
    ut_EventCountSlot& slot = theEventCounts[index >= 1 && index <= 32 ? index : 0];
    slot.count.fetch_add(1, std::memory_order_relaxed);
}

/// The managers' stacks, one per thread. Never destroyed: a thread may still report while
/// the process ends.
UT_PerThreadTable<UT_Array<UT_ErrorManager*>>& utStacks()
{
    static auto* theStacks = new UT_PerThreadTable<UT_Array<UT_ErrorManager*>>;
    return *theStacks;
}

bool utSameType(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}
} // namespace

UT_ErrorManager::UT_ErrorManager() = default;

UT_ErrorManager::~UT_ErrorManager()
{
    clear();
}

// --- Adding -----------------------------------------------------------------------------------------

int32_t UT_ErrorManager::raiseSeverityOnly(int32_t severity)
{
    if (severity > myHighestSeverity)
        myHighestSeverity = severity;
    return myHighestSeverity;
}

void UT_ErrorManager::tellMonitors(const UT_Error& record)
{
    // The text is built only when a monitor takes it.
    UT_OldPerformance* old = UToldPerformanceInstance(true);
    const bool toOld = old && old->reportsErrors();
    UT_Performance* perf = UTperformanceInstance(true);
    const bool toPerf = perf && perf->switchCount(UT_PerfMonRecordOptions::ERRORS) > 0;
    if (!toOld && !toPerf)
        return;
    UT_MutableString text;
    record.messageText(text, 0, true);
    if (toOld)
        old->emitReportLine(text.c_str(), 1, -1.0, nullptr);
    if (toPerf)
        perf->addErrorEvent(text.c_str());
}

int32_t UT_ErrorManager::add(UT_Error* record)
{
    if (hasFlag(FLAG_SEVERITY_ONLY))
    {
        const int32_t severity = record->getSeverity();
        delete record;
        return raiseSeverityOnly(severity);
    }
    if (record->getSeverity() == 4)
    {
        utCountErrorEvent();
        tellMonitors(*record);
    }
    return store(record, theListLimit, true);
}

void UT_ErrorManager::placeRecord(UT_Error* record, int64_t listLimit)
{
    const int32_t severity = record->getSeverity();
    if (severity > myHighestSeverity)
    {
        myHighestSeverity = severity;
        myRecords.append(record);
        setFlag(FLAG_ALL_READ | FLAG_SEVERITY_STALE, false);
        return;
    }
    if (myRecords.size() < listLimit)
    {
        myRecords.append(record);
        setFlag(FLAG_ALL_READ, false);
        return;
    }
    delete record;
    // One overflow record stands in for every record dropped after the 40th.
    if (myRecords.size() == theListLimit)
        myRecords.append(new UT_Error("Common", 23, nullptr, myHighestSeverity, nullptr));
}

int32_t UT_ErrorManager::store(UT_Error* record, int64_t listLimit, bool writeErrorLog)
{
    if (hasFlag(FLAG_SEVERITY_ONLY))
    {
        const int32_t severity = record->getSeverity();
        delete record;
        return raiseSeverityOnly(severity);
    }
    if (writeErrorLog && !hasFlag(FLAG_NO_ERROR_LOG))
        UT_ErrorLogFile::instance()->logError(record);
    if (myContextProvider && UTerrorManagerSourceExists())
        UTpostErrorRecord(*this, *record);
    placeRecord(record, listLimit);
    ++myChangeCount;
    return highestSeverity();
}

// --- Report forms -----------------------------------------------------------------------------------

int32_t UT_ErrorManager::report(const char* type, int32_t code, const char* message,
                                int32_t severity, const UT_UniversalLogSourceLocation* location)
{
    if (hasFlag(FLAG_SEVERITY_ONLY))
        return raiseSeverityOnly(severity);
    return add(new UT_Error(type, code, message, severity, location));
}

int32_t UT_ErrorManager::reportSeverity1(const char* type, int32_t code, const char* message,
                                         const UT_UniversalLogSourceLocation* location)
{
    return report(type, code, message, 1, location);
}

int32_t UT_ErrorManager::reportSeverity2(const char* type, int32_t code, const char* message,
                                         const UT_UniversalLogSourceLocation* location)
{
    return report(type, code, message, 2, location);
}

int32_t UT_ErrorManager::reportWarning(const char* type, int32_t code, const char* message,
                                       const UT_UniversalLogSourceLocation* location)
{
    return report(type, code, message, 3, location);
}

int32_t UT_ErrorManager::reportError(const char* type, int32_t code, const char* message,
                                     const UT_UniversalLogSourceLocation* location)
{
    return report(type, code, message, 4, location);
}

int32_t UT_ErrorManager::reportFatal(const char* type, int32_t code, const char* message,
                                     const UT_UniversalLogSourceLocation* location)
{
    return report(type, code, message, 5, location);
}

int32_t UT_ErrorManager::reportCommonSeverity1(int32_t code, const char* message)
{
    if (code == 22)
        setFlag(FLAG_COMMON_CODE_22, true);
    return report("Common", code, message, 1, nullptr);
}

int32_t UT_ErrorManager::reportCommonWarning(int32_t code, const char* message)
{
    return report("Common", code, message, 3, nullptr);
}

int32_t UT_ErrorManager::reportCommonError(int32_t code, const char* message)
{
    if (code == 22)
        setFlag(FLAG_COMMON_CODE_22, true);
    return report("Common", code, message, 4, nullptr);
}

int32_t UT_ErrorManager::reportCommon22()
{
    setFlag(FLAG_COMMON_CODE_22, true);
    return report("Common", 22, nullptr, 4, nullptr);
}

int32_t UT_ErrorManager::reportSystemError(const char* message)
{
    const int code = errno;
    return report("System", code, message, 4, nullptr);
}

int32_t UT_ErrorManager::reportSystemWarning(const char* message)
{
    const int code = errno;
    return report("System", code, message, 3, nullptr);
}

// --- Severity -----------------------------------------------------------------------------------------

void UT_ErrorManager::clear()
{
    if (myHighestSeverity >= 4)
        utCountErrorEvent();
    if (!myRecords.isEmpty())
    {
        for (UT_Error* record : myRecords)
            delete record;
        ++myChangeCount;
    }
    myRecords.clear();
    myRecords = UT_Array<UT_Error*>();
    myHighestSeverity = 0;
    setFlag(FLAG_COMMON_CODE_22 | FLAG_SEVERITY_STALE, false);
    setFlag(FLAG_ALL_READ, true);
}

int32_t UT_ErrorManager::highestSeverity()
{
    if (hasFlag(FLAG_SEVERITY_STALE))
        recomputeSeverity();
    return myHighestSeverity;
}

void UT_ErrorManager::recomputeSeverity()
{
    int32_t highest = 0;
    for (const UT_Error* record : myRecords)
        if (record->getSeverity() > highest)
            highest = record->getSeverity();
    myHighestSeverity = highest;
    setFlag(FLAG_SEVERITY_STALE, false);
}

void UT_ErrorManager::capSeverities(int32_t limit)
{
    for (UT_Error* record : myRecords)
        if (record->getSeverity() > limit)
            record->setSeverity(limit);
    recomputeSeverity();
}

// --- Records ------------------------------------------------------------------------------------------

int32_t UT_ErrorManager::findRecord(const char* type, int32_t code) const
{
    for (int64_t i = 0; i < myRecords.size(); ++i)
        if (myRecords[i]->getCode() == code && utSameType(myRecords[i]->getType(), type))
            return static_cast<int32_t>(i);
    return -1;
}

int32_t UT_ErrorManager::messagesText(UT_MutableString& out, int32_t severityFilter, bool labels)
{
    UT_TextBuffer all;
    UT_MutableString text;
    int32_t previous = 0;
    int32_t count = 0;
    for (const UT_Error* record : myRecords)
    {
        record->messageText(text, previous, labels);
        previous = record->getSeverity();
        if ((severityFilter != 0 && severityFilter != record->getSeverity()) || text.isEmpty())
            continue;
        if (count > 0)
            all.append('\n');
        all.append(text.c_str(), text.length());
        ++count;
    }
    all.copyToMutableString(out);
    setFlag(FLAG_ALL_READ, true);
    return count;
}

void UT_ErrorManager::removeDuplicateTexts()
{
    std::unordered_set<std::string> seen;
    UT_MutableString text;
    for (int64_t i = myRecords.size() - 1; i >= 0; --i)
    {
        myRecords[i]->messageText(text, 0, false);
        if (text.isEmpty())
            continue;
        if (seen.insert(text.toStdString()).second)
            continue;
        delete myRecords[i];
        myRecords.removeAt(i);
    }
}

int32_t UT_ErrorManager::removeRecord(int32_t index)
{
    if (index < 0 || index >= myRecords.size())
        return -1;
    myRecords.removeAt(index);
    setFlag(FLAG_SEVERITY_STALE, true);
    ++myChangeCount;
    return index;
}

int32_t UT_ErrorManager::takeRecords(UT_ErrorManager& source, int32_t first, int32_t last,
                                     int32_t severityFilter, bool copy)
{
    const int64_t n = source.myRecords.size();
    if (n == 0)
    {
        if (source.hasFlag(FLAG_SEVERITY_ONLY) &&
            (severityFilter == 0 || severityFilter == source.highestSeverity()))
        {
            raiseSeverityOnly(source.highestSeverity());
            if (source.hasFlag(FLAG_COMMON_CODE_22))
                setFlag(FLAG_COMMON_CODE_22, true);
            if (!copy)
                source.clear();
            setFlag(FLAG_ALL_READ, false);
        }
        return 0;
    }
    if (first > n)
        return 0;
    int64_t from = first < 0 ? 0 : first;
    // A last index past the end is clamped to the last record.
    int64_t to = last < 0 || last >= n ? n - 1 : last;
    int32_t taken = 0;
    for (int64_t i = from; i <= to && from < n; ++i)
    {
        UT_Error* record = source.myRecords[i];
        if (severityFilter != 0 && record->getSeverity() != severityFilter)
            continue;
        if (copy)
            store(new UT_Error(record->getType(), record->getCode(), record->getMessage(),
                               record->getSeverity(), nullptr),
                  theTakeLimit, false);
        else
        {
            store(record, theTakeLimit, false);
            source.myRecords[i] = nullptr;
        }
        ++taken;
    }
    if (!copy && taken > 0)
    {
        int64_t kept = 0;
        for (int64_t i = 0; i < n; ++i)
            if (source.myRecords[i])
                source.myRecords[kept++] = source.myRecords[i];
        source.myRecords.resize(kept);
        source.setFlag(FLAG_ALL_READ | FLAG_SEVERITY_STALE, true);
    }
    setFlag(FLAG_ALL_READ, false);
    if (source.hasFlag(FLAG_COMMON_CODE_22))
        setFlag(FLAG_COMMON_CODE_22, true);
    return taken;
}

// --- Stacks -------------------------------------------------------------------------------------------

UT_Array<UT_ErrorManager*>& UT_ErrorManager::stackOf(int32_t threadIndex)
{
    return *utStacks().slotFor(threadIndex < 0 ? 0 : threadIndex);
}

UT_ErrorManager* UT_ErrorManager::currentOf(int32_t threadIndex)
{
    UT_Array<UT_ErrorManager*>& stack = stackOf(threadIndex);
    if (stack.isEmpty())
        stack.append(new UT_ErrorManager);
    return stack[stack.size() - 1];
}

UT_ErrorManager* UT_ErrorManager::current()
{
    return currentOf(0);
}

int64_t UT_ErrorManager::pushNew(int32_t threadIndex)
{
    return stackOf(threadIndex).append(new UT_ErrorManager);
}

void UT_ErrorManager::popAndDelete(int32_t threadIndex)
{
    UT_Array<UT_ErrorManager*>& stack = stackOf(threadIndex);
    if (stack.isEmpty())
        return;
    UT_ErrorManager* last = stack[stack.size() - 1];
    stack.resize(stack.size() - 1);
    try
    {
        delete last;
    }
    catch (...)
    {
        std::terminate();
    }
}

int64_t UT_ErrorManager::stackDepth(int32_t threadIndex)
{
    return stackOf(threadIndex).size();
}

// --- Scoped managers ------------------------------------------------------------------------------------

UT_ScopedErrorManager::UT_ScopedErrorManager()
{
    activate(0);
}

UT_ScopedErrorManager::UT_ScopedErrorManager(int32_t threadIndex)
{
    activate(threadIndex);
}

UT_ScopedErrorManager::UT_ScopedErrorManager(UT_ErrorManager* lent)
    : myThreadIndex(UTgetThreadIndex())
{
    stackOf(myThreadIndex).append(lent);
}

UT_ScopedErrorManager::~UT_ScopedErrorManager()
{
    deactivate();
}

void UT_ScopedErrorManager::activate(int32_t threadIndex)
{
    if (myThreadIndex > 0)
        return;
    myThreadIndex = threadIndex > 0 ? threadIndex : UTgetThreadIndex();
    stackOf(myThreadIndex).append(this);
}

void UT_ScopedErrorManager::deactivate()
{
    if (myThreadIndex <= 0)
        return;
    UT_Array<UT_ErrorManager*>& stack = stackOf(myThreadIndex);
    if (!stack.isEmpty())
        stack.resize(stack.size() - 1);
    myThreadIndex = -1;
}

// --- Functions on the current manager ---------------------------------------------------------------

int32_t UTaddErrorRecord(UT_Error* record)
{
    return UT_ErrorManager::current()->add(record);
}

int32_t UTreport(int32_t severity, const char* type, int32_t code, const char* message,
                 const UT_UniversalLogSourceLocation* location)
{
    return UT_ErrorManager::current()->report(type, code, message, severity, location);
}

int32_t UTreportSeverity1(const char* type, int32_t code, const char* message,
                          const UT_UniversalLogSourceLocation* location)
{
    return UT_ErrorManager::current()->reportSeverity1(type, code, message, location);
}

int32_t UTreportSeverity2(const char* type, int32_t code, const char* message,
                          const UT_UniversalLogSourceLocation* location)
{
    return UT_ErrorManager::current()->reportSeverity2(type, code, message, location);
}

int32_t UTreportWarning(const char* type, int32_t code, const char* message,
                        const UT_UniversalLogSourceLocation* location)
{
    return UT_ErrorManager::current()->reportWarning(type, code, message, location);
}

int32_t UTreportError(const char* type, int32_t code, const char* message,
                      const UT_UniversalLogSourceLocation* location)
{
    return UT_ErrorManager::current()->reportError(type, code, message, location);
}

int32_t UTreportFatal(const char* type, int32_t code, const char* message,
                      const UT_UniversalLogSourceLocation* location)
{
    return UT_ErrorManager::current()->reportFatal(type, code, message, location);
}

int32_t UTreportCommonError(int32_t code, const char* message)
{
    return UT_ErrorManager::current()->reportCommonError(code, message);
}

int32_t UTreportCommonWarning(int32_t code, const char* message)
{
    return UT_ErrorManager::current()->reportCommonWarning(code, message);
}

int32_t UTreportCommon22()
{
    return UT_ErrorManager::current()->reportCommon22();
}

int32_t UTreportSystemError(const char* message)
{
    const int code = errno; // before finding the manager can change it
    UT_ErrorManager* manager = UT_ErrorManager::current();
    errno = code;
    return manager->reportSystemError(message);
}

int32_t UTfindErrorRecord(const char* type, int32_t code)
{
    return UT_ErrorManager::current()->findRecord(type, code);
}

int32_t UTerrorSeverity()
{
    return UT_ErrorManager::current()->highestSeverity();
}

int32_t UTerrorEventCount()
{
    uint32_t sum = 0; // wraps as the one int32 count would
    for (const ut_EventCountSlot& slot : theEventCounts)
        sum += static_cast<uint32_t>(slot.count.load(std::memory_order_relaxed));
    return static_cast<int32_t>(sum);
}
