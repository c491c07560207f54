/// UT_UniversalLogInMemorySink: a universal-log sink that keeps its entries in memory, ordered
/// by time, within an optional byte limit.
///
/// Writers from any thread only append a copy to a pending list under a short lock; the
/// pending entries are merged into the stored list, sorted and evicted in batches, when a
/// reader asks or when the pending bytes pass a quarter of the limit:
///
///     UT_UniversalLogInMemorySink sink;
///     sink.setByteLimit(1 << 20);               // 0, the default, keeps everything
///     sink.connectToSource("Standard Output");
///     ...
///     for (int64_t i = 0; i < sink.getEntryCount(); ++i)
///         show(sink.getEntry(i));               // oldest first
///
/// Entries with equal times keep the order in which they were written. Every entry ever
/// written has a sequence number from 0; getEntryBySequence finds it while it is still
/// stored. The size an entry counts for is UT_UniversalLogEntry::sizeInBytes; when the stored
/// bytes pass the limit, the oldest entries go until at most nine tenths of it are left.
///
/// The process-wide default sink is made on request and connects itself to every registered
/// source whose name matches one of the patterns in QUILLON_DEFAULT_LOG_SOURCES, and to every
/// such source registered later.
#pragma once

#include "UT_UniversalLog.h"

#include <atomic>
#include <cstdint>
#include <memory>

class UT_UniversalLogInMemorySink : public UT_UniversalLogSink
{
public:
    UT_UniversalLogInMemorySink() = default;
    /// Detaches from every source before the lists go.
    ~UT_UniversalLogInMemorySink() override;

    /// Appends a copy of the entry to the pending list; merges when a limit is set and the
    /// pending bytes now exceed a quarter of it.
    void writeEntry(const UT_UniversalLogEntry& entry) override;

    /// The number of stored entries (after merging what is pending).
    int64_t getEntryCount();
    /// A copy of the stored entry at index (0 is the oldest); a default-constructed entry
    /// outside the stored list.
    UT_UniversalLogEntry getEntry(int64_t index);
    /// A copy of the entry with that sequence number (counting every entry ever written from
    /// 0); a default-constructed entry when it was evicted or taken, or is not written yet.
    UT_UniversalLogEntry getEntryBySequence(int64_t sequence);
    /// The number of entries ever written.
    int64_t getTotalEntryCount() const { return myTotalCount.load(std::memory_order_acquire); }
    /// Exchanges the stored list (after merging) with entries and sets the stored bytes to 0.
    void takeEntries(UT_Array<UT_UniversalLogEntry>& entries);

    /// The byte limit; 0 keeps every entry.
    void setByteLimit(int64_t limit) { myByteLimit.store(limit, std::memory_order_relaxed); }
    int64_t byteLimit() const { return myByteLimit.load(std::memory_order_relaxed); }
    /// The bytes of the stored entries, without merging; and the bytes waiting to be merged.
    int64_t storedBytes();
    int64_t pendingBytes() const { return myPendingBytes.load(std::memory_order_acquire); }

    /// The default sink: made (without a limit) when it does not exist and create is true, or
    /// createIfConfigured is true and QUILLON_DEFAULT_LOG_SOURCES is set; then connected to
    /// the registered sources that the variable names. Null when it neither exists nor is
    /// made. Made once, whichever threads ask at the same time; it stays for the life of the
    /// process.
    static std::shared_ptr<UT_UniversalLogInMemorySink> defaultSink(bool createIfConfigured,
                                                                    bool create);

private:
    /// Moves the pending entries into the stored list, restores the order by time and evicts.
    /// The caller holds the stored lock.
    void mergePending();

    UT_RecursiveSRWLock myPendingLock;
    UT_Array<UT_UniversalLogEntry> myPending;
    std::atomic<int64_t> myPendingBytes{0};

    UT_RecursiveSRWLock myStoredLock;
    UT_Array<UT_UniversalLogEntry> myStored;
    int64_t myStoredBytes = 0;
    /// The total entry count at the last merge: the stored list ends with the entry numbered
    /// one below it.
    int64_t myMergedTotal = 0;

    std::atomic<int64_t> myByteLimit{0};
    /// Raised under the pending lock with the append, so a merge sees the two agree.
    std::atomic<int64_t> myTotalCount{0};
};

/// Whether QUILLON_DEFAULT_LOG_SOURCES is set (not empty).
bool ut_hasDefaultLogSources();
/// Whether name matches one of the words of QUILLON_DEFAULT_LOG_SOURCES as a glob, ignoring
/// case. Words are split at white space; '"' and '\'' quote.
bool ut_isDefaultLogSource(const UT_StringHolder& name);

/// Connects the default sink, when it exists, to name when that is a default source. Called
/// by the registration of every source name.
void utOfferToDefaultSink(const UT_StringHolder& name);
