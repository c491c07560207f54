/*
 * Collects log entries in two stages, so that posting threads do little more than append a copy
 * under a short lock. A write goes to the pending list; a merge, run by a reader or by a write
 * that finds too much pending, moves the batch into the stored list, sorts it by time and evicts
 * the oldest entries. The stored lock is taken before the pending lock wherever both are held. The
 * second half builds one process-wide sink and connects it to the sources that an environment
 * variable selects.
 */
#include "UT_UniversalLogInMemorySink.h"

#include "UT_EnvControl.h"
#include "UT_EnvTables.h"
#include "UT_MutableString.h"
#include "UT_PatternMatch.h"
#include "UT_StringArray.h"

#include <algorithm>
#include <mutex>

namespace
{
// Strict comparison: entries with equal times count as equivalent, which lets the stable sort keep
// their writing order.
bool utEarlier(const UT_UniversalLogEntry& a, const UT_UniversalLogEntry& b)
{
    return a.time < b.time;
}

/// The default sink. Published once it is built, never replaced and never released: sources
/// may still post to it while the process exits.
struct ut_DefaultSink
{
    // Guards the creation and copying of the shared pointer; published is read without it.
    std::mutex lock;
    std::shared_ptr<UT_UniversalLogInMemorySink> sink;
    std::atomic<UT_UniversalLogInMemorySink*> published{nullptr};
};

ut_DefaultSink& utDefault()
{
    static ut_DefaultSink* theDefault = new ut_DefaultSink;
    return *theDefault;
}
} // namespace

UT_UniversalLogInMemorySink::~UT_UniversalLogInMemorySink()
{
    disconnectFromAllSources();
}

void UT_UniversalLogInMemorySink::writeEntry(const UT_UniversalLogEntry& entry)
{
    const int64_t size = entry.sizeInBytes();
    const int64_t limit = myByteLimit.load(std::memory_order_relaxed);
    bool merge;
    {
        UT_RecursiveLockScope scope(myPendingLock);
        myPending.append(entry);
        const int64_t pending = myPendingBytes.fetch_add(size, std::memory_order_acq_rel) + size;
        myTotalCount.fetch_add(1, std::memory_order_acq_rel);
        // With a limit of 1000, a merge starts once more than 250 bytes are pending. Without a
        // limit, writes never merge and the list grows until a reader does.
        merge = limit > 0 && pending > limit / 4;
    }
    // The pending lock is released by now. Taking the stored lock while still holding it would
    // reverse the order used in mergePending and could deadlock.
    if (merge)
    {
        UT_RecursiveLockScope scope(myStoredLock);
        mergePending();
    }
}

void UT_UniversalLogInMemorySink::mergePending()
{
    // Each entry counts for at least 112 bytes, so zero here means nothing is pending.
    if (myPendingBytes.load(std::memory_order_acquire) <= 0)
        return;
    UT_Array<UT_UniversalLogEntry> fresh;
    {
        // List, byte count and total are taken under one lock so that they describe the same
        // entries; writers can go on during the sort.
        UT_RecursiveLockScope scope(myPendingLock);
        fresh.swap(myPending);
        myStoredBytes += myPendingBytes.exchange(0, std::memory_order_acq_rel);
        myMergedTotal = myTotalCount.load(std::memory_order_acquire);
    }
    if (fresh.isEmpty())
        return;

    // Only the stored entries later than the earliest new one can move: sort from the first
    // of them on, stably, so that equal times keep the order of writing.
    const int64_t old = myStored.size();
    double earliest = fresh[0].time;
    for (const UT_UniversalLogEntry& entry : fresh)
        earliest = std::min(earliest, entry.time);
    for (UT_UniversalLogEntry& entry : fresh)
        myStored.append(std::move(entry));
    // Stored times 1, 3, 5 and new times 4, 2 give earliest 2: from drops from 3 to 1, and only 3,
    // 5, 4, 2 are sorted.
    int64_t from = old;
    while (from > 0 && !(myStored[from - 1].time < earliest))
        --from;
    UT_UniversalLogEntry* data = myStored.data();
    if (!std::is_sorted(data + from, data + myStored.size(), utEarlier))
        std::stable_sort(data + from, data + myStored.size(), utEarlier);

    const int64_t limit = myByteLimit.load(std::memory_order_relaxed);
    if (limit <= 0 || myStoredBytes <= limit)
        return;
    // Evicting below the limit keeps the next merges from evicting again at once. With limit 1000
    // and eight entries of 130 bytes, 1040 falls to 910, then 780, so two go.
    const int64_t threshold = limit * 9 / 10;
    int64_t evicted = 0;
    while (evicted < myStored.size() && myStoredBytes > threshold)
        myStoredBytes -= myStored[evicted++].sizeInBytes();
    myStored.eraseRange(0, evicted);
}

int64_t UT_UniversalLogInMemorySink::getEntryCount()
{
    UT_RecursiveLockScope scope(myStoredLock);
    mergePending();
    return myStored.size();
}

UT_UniversalLogEntry UT_UniversalLogInMemorySink::getEntry(int64_t index)
{
    // Each call may merge and evict, so an index can name another entry on the next call.
    UT_RecursiveLockScope scope(myStoredLock);
    mergePending();
    if (index < 0 || index >= myStored.size())
        return UT_UniversalLogEntry();
    return myStored[index];
}

UT_UniversalLogEntry UT_UniversalLogInMemorySink::getEntryBySequence(int64_t sequence)
{
    UT_RecursiveLockScope scope(myStoredLock);
    mergePending();
    // Counts back from the end of the list: with 10 entries merged and 4 still stored, sequence 7
    // gives index 1 and sequence 5 gives -1, which is gone.
    const int64_t index = sequence + myStored.size() - myMergedTotal;
    if (index < 0 || index >= myStored.size())
        return UT_UniversalLogEntry();
    return myStored[index];
}

void UT_UniversalLogInMemorySink::takeEntries(UT_Array<UT_UniversalLogEntry>& entries)
{
    UT_RecursiveLockScope scope(myStoredLock);
    mergePending();
    myStored.swap(entries);
    myStoredBytes = 0;
}

int64_t UT_UniversalLogInMemorySink::storedBytes()
{
    UT_RecursiveLockScope scope(myStoredLock);
    return myStoredBytes;
}

std::shared_ptr<UT_UniversalLogInMemorySink>
UT_UniversalLogInMemorySink::defaultSink(bool createIfConfigured, bool create)
{
    ut_DefaultSink& state = utDefault();
    if (state.published.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> scope(state.lock);
        return state.sink;
    }
    if (!create && !(createIfConfigured && ut_hasDefaultLogSources()))
        return nullptr;

    std::shared_ptr<UT_UniversalLogInMemorySink> sink;
    {
        std::lock_guard<std::mutex> scope(state.lock);
        // Another thread may have built the sink since the first check. Its caller can get it here
        // before all the sources are connected.
        if (state.sink)
            return state.sink;
        sink = std::make_shared<UT_UniversalLogInMemorySink>();
        state.sink = sink;
        // Published before connecting, so that a name registered meanwhile is offered to it;
        // connecting twice records the name once.
        state.published.store(sink.get(), std::memory_order_release);
    }
    // Connecting outside the lock: a factory may register names, which offers them here.
    if (ut_hasDefaultLogSources())
    {
        UT_StringArray names;
        UT_UniversalLogSource::getRegisteredSourceNames(names);
        for (const UT_StringHolder& name : names)
            if (ut_isDefaultLogSource(name))
                sink->connectToSource(name);
    }
    return sink;
}

bool ut_hasDefaultLogSources()
{
    const char* value = UT_EnvControl::getString(ENV_QUILLON_DEFAULT_LOG_SOURCES);
    return value && *value;
}

bool ut_isDefaultLogSource(const UT_StringHolder& name)
{
    const char* value = UT_EnvControl::getString(ENV_QUILLON_DEFAULT_LOG_SOURCES);
    if (!value || !*value)
        return false;
    UT_MutableString words;
    words.deepAssign(value);
    UT_StringArray patterns;
    // The value "Node Errors" Standard*, quotes included, gives two patterns; the second matches
    // "standard output".
    words.parseIntoStrings(patterns, 0, "\"'", false);
    for (const UT_StringHolder& pattern : patterns)
        if (pattern.length() > 0 && UTglobMatch(name.c_str(), pattern.c_str(), false, false))
            return true;
    return false;
}

void utOfferToDefaultSink(const UT_StringHolder& name)
{
    UT_UniversalLogInMemorySink* sink = utDefault().published.load(std::memory_order_acquire);
    if (sink && ut_isDefaultLogSource(name))
        sink->connectToSource(name);
}
