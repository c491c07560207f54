#include "UT_UniversalLogErrorManagerSource.h"

#include "UT_Error.h"
#include "UT_ErrorManager.h"
#include "UT_PerThreadTable.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{
/// The live source, guarded by its lock for every send; read first without it.
std::atomic<UT_UniversalLogErrorManagerSource*> theSource{nullptr};

UT_RecursiveSRWLock& utSourceLock()
{
    static auto* theLock = new UT_RecursiveSRWLock;
    return *theLock;
}

std::atomic<int64_t> theBlockCount{0};

/// One thread's entries held by an open block. The lock keeps the flush, which walks every
/// thread's list, apart from a late report of the owning thread.
struct ut_PendingEntries
{
    std::mutex* lock = nullptr;
    UT_Array<UT_UniversalLogEntry>* entries = nullptr;
};

UT_PerThreadTable<ut_PendingEntries>& utPending()
{
    static auto* thePending = new UT_PerThreadTable<ut_PendingEntries>;
    return *thePending;
}

/// Every thread's pending slot, in order of first use, for the flush to walk (the table's
/// own walk may not run while another thread adds a slot).
struct ut_PendingRegistry
{
    std::mutex lock;
    std::vector<ut_PendingEntries*> slots;
};

ut_PendingRegistry& utPendingRegistry()
{
    static auto* theRegistry = new ut_PendingRegistry;
    return *theRegistry;
}

/// The calling thread's list and lock, made on its first use (slots start zeroed).
ut_PendingEntries& utOwnPending()
{
    ut_PendingEntries& slot = *utPending().slotFor(0);
    if (!slot.lock)
    {
        slot.entries = new UT_Array<UT_UniversalLogEntry>;
        slot.lock = new std::mutex;
        ut_PendingRegistry& registry = utPendingRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        registry.slots.push_back(&slot);
    }
    return slot;
}

/// The slot's entries, taken out under its lock; the slot is left empty.
UT_Array<UT_UniversalLogEntry> utTakeEntries(ut_PendingEntries& slot)
{
    std::lock_guard<std::mutex> hold(*slot.lock);
    UT_Array<UT_UniversalLogEntry> taken(std::move(*slot.entries));
    *slot.entries = UT_Array<UT_UniversalLogEntry>();
    return taken;
}

void utSendAll(const UT_Array<UT_UniversalLogEntry>& entries)
{
    UT_RecursiveLockScope hold(utSourceLock());
    if (UT_UniversalLogErrorManagerSource* source = theSource.load(std::memory_order_acquire))
        for (const UT_UniversalLogEntry& entry : entries)
            source->sendToSinks(entry);
}

/// Appends the entry to the calling thread's list. The block seen open may have closed in the
/// meantime, its flush walking past this list before the entry was in it. A close counts down
/// before its flush takes any list's lock, so when the flush passed this list first, the count
/// read after the append shows that close: 0, and the list is sent at once. A count other than
/// 0 then belongs to a block opened later, whose own close takes the entry.
void utHoldEntry(UT_UniversalLogEntry&& entry)
{
    ut_PendingEntries& pending = utOwnPending();
    {
        std::lock_guard<std::mutex> hold(*pending.lock);
        pending.entries->append(std::move(entry));
    }
    if (theBlockCount.load(std::memory_order_acquire) != 0)
        return;
    const UT_Array<UT_UniversalLogEntry> late = utTakeEntries(pending);
    if (!late.isEmpty())
        utSendAll(late);
}

void utFlushPending()
{
    const bool live = theSource.load(std::memory_order_acquire) != nullptr;
    // Every thread's entries, in walk order (fixed slots first, then the others).
    std::vector<UT_Array<UT_UniversalLogEntry>> lists;
    std::vector<ut_PendingEntries*> slots;
    {
        ut_PendingRegistry& registry = utPendingRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        slots = registry.slots;
    }
    for (ut_PendingEntries* slot : slots)
    {
        UT_Array<UT_UniversalLogEntry> entries = utTakeEntries(*slot);
        if (live && !entries.isEmpty())
            lists.emplace_back(std::move(entries));
    }
    if (!live || lists.empty())
        return;
    if (lists.size() == 1)
    {
        utSendAll(lists[0]);
        return;
    }
    UT_Array<UT_UniversalLogEntry> merged;
    for (UT_Array<UT_UniversalLogEntry>& list : lists)
        for (UT_UniversalLogEntry& entry : list)
            merged.append(std::move(entry));
    std::stable_sort(merged.begin(), merged.end(),
                     [](const UT_UniversalLogEntry& a, const UT_UniversalLogEntry& b) {
                         return a.time < b.time;
                     });
    utSendAll(merged);
}
} // namespace

UT_UniversalLogErrorManagerSource::UT_UniversalLogErrorManagerSource() = default;

UT_UniversalLogErrorManagerSource::~UT_UniversalLogErrorManagerSource()
{
    UT_RecursiveLockScope hold(utSourceLock());
    theSource.store(nullptr, std::memory_order_release);
}

const UT_StringHolder& UT_UniversalLogErrorManagerSource::sourceName()
{
    static const UT_StringHolder theName("Node Errors");
    return theName;
}

void UTregisterErrorManagerLogSource()
{
    UT_UniversalLogSource::registerSourceFactory(
        UT_UniversalLogErrorManagerSource::sourceName(), []() -> UT_UniversalLogSource* {
            auto* source = new UT_UniversalLogErrorManagerSource;
            UT_RecursiveLockScope hold(utSourceLock());
            theSource.store(source, std::memory_order_release);
            return source;
        });
}

bool UTerrorManagerSourceExists()
{
    return theSource.load(std::memory_order_relaxed) != nullptr;
}

void UTpostErrorRecord(const UT_ErrorManager& manager, const UT_Error& record)
{
    UT_TextBuffer text;
    record.formattedText(text);
    const UT_StringHolder context = manager.contextProvider() ? manager.contextProvider()()
                                                              : UT_StringHolder();
    UT_UniversalLogEntry entry(UT_UniversalLogErrorManagerSource::sourceName(),
                               UT_StringHolder(text), context, record.getSeverity(), 0,
                               record.getLocation());
    if (theBlockCount.load(std::memory_order_acquire) != 0)
    {
        utHoldEntry(std::move(entry));
        return;
    }
    UT_RecursiveLockScope hold(utSourceLock());
    if (UT_UniversalLogErrorManagerSource* source = theSource.load(std::memory_order_acquire))
        source->sendToSinks(entry);
}

void UTopenErrorLogBlock()
{
    theBlockCount.fetch_add(1, std::memory_order_acq_rel);
}

void UTcloseErrorLogBlock()
{
    if (theBlockCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    utFlushPending();
}
