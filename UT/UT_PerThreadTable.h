/// One slot of type T for every thread, addressed by the thread's sequential index.
///
/// The first 32 threads (indices 1 to 32) have inline slots, each on its own 64-byte cache line,
/// so finding one is a load of the index and an address computation. Later threads get a
/// separately allocated slot from a concurrent hash map, inserted on their first lookup. Every
/// slot starts zeroed, and its address stays valid for the life of the table, so a thread may
/// keep the address of its own slot; each thread does so for the slots it found last, which
/// spares repeated lookups the map's locks.
///
///     UT_PerThreadTable<uint8_t> theFlags;       // one byte per thread
///     *theFlags.slotFor(0) = 1;                  // 0: the calling thread's own slot
///     uint8_t other = *theFlags.slotFor(7);      // the slot of the thread with index 7
///
/// Inline slots are written only by their own thread; a thread reads another's slot only where
/// the caller arranges the ordering.
#pragma once

#include "UT_ThreadIndex.h"

#include <tbb/concurrent_hash_map.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>

/// A thread's memory of the map slots it found last, in any table: a few entries, chosen by the
/// table's id. Tables get their ids from UTnewPerThreadTableId, which never hands one out twice,
/// so an entry of a table that no longer exists never matches.
struct UT_PerThreadSlotCache
{
    static constexpr int32_t theEntries = 4;

    struct Entry
    {
        uint64_t tableId = 0; ///< 0: empty
        int32_t slot = 0;
        void* address = nullptr;
    };
    Entry entries[theEntries];
};
extern constinit thread_local UT_PerThreadSlotCache theUTperThreadSlotCache
    __attribute__((tls_model("initial-exec")));

/// A table id not handed out before (1 or more).
uint64_t UTnewPerThreadTableId();

template <typename T> class UT_PerThreadTable
{
public:
    /// Threads with an index up to this many use the inline slots.
    static constexpr int32_t theInlineSlots = 32;

    constexpr UT_PerThreadTable() = default;
    UT_PerThreadTable(const UT_PerThreadTable&) = delete;
    UT_PerThreadTable& operator=(const UT_PerThreadTable&) = delete;

    /// Frees the separately allocated slots.
    ~UT_PerThreadTable()
    {
        Overflow* overflow = myOverflow.load(std::memory_order_acquire);
        if (!overflow)
            return;
        for (auto& entry : *overflow)
            delete entry.second;
        delete overflow;
    }

    /// The slot of the thread with that index; 0 means the calling thread, which is given its
    /// index first when it has none yet.
    T* slotFor(int32_t threadIndex)
    {
        assert(threadIndex >= 0 && "thread indices start at 1; 0 is the calling thread");
        if (threadIndex == 0)
            threadIndex = UTgetThreadIndex();
        const uint32_t slot = static_cast<uint32_t>(threadIndex - 1);
        if (slot < static_cast<uint32_t>(theInlineSlots))
            return &myInline[slot].value;
        return overflowSlot(static_cast<int32_t>(slot));
    }

    /// Calls fn(threadIndex, slot) for every inline slot (indices 1 to 32) and then for every
    /// separately allocated one, in no particular order. No thread may add a slot meanwhile.
    template <typename Fn> void forEachSlot(Fn&& fn)
    {
        for (int32_t i = 0; i < theInlineSlots; ++i)
            fn(i + 1, myInline[i].value);
        if (Overflow* overflow = myOverflow.load(std::memory_order_acquire))
            for (auto& entry : *overflow)
                fn(entry.first + 1, entry.second->value);
    }

private:
    /// One slot padded to a cache line, so threads writing their own slots share no line.
    struct alignas(64) Slot
    {
        T value{};
    };
    /// Slot number (thread index minus 1) to its separately allocated slot. The map's nodes
    /// come from the ordinary heap, where leak checkers see the slots they point to.
    using Overflow = tbb::concurrent_hash_map<int32_t, Slot*, tbb::tbb_hash_compare<int32_t>,
                                              std::allocator<std::pair<const int32_t, Slot*>>>;

    /// Finds the slot of a thread beyond the inline ones, inserting a zeroed one on first use.
    T* overflowSlot(int32_t slot)
    {
        Overflow& overflow = overflowMap();
        const uint64_t id = myId.load(std::memory_order_relaxed); // published with the map
        UT_PerThreadSlotCache::Entry& cached =
            theUTperThreadSlotCache.entries[id % UT_PerThreadSlotCache::theEntries];
        if (cached.tableId == id && cached.slot == slot)
            return static_cast<T*>(cached.address);
        T* address = findOrInsert(overflow, slot);
        cached = {id, slot, address};
        return address;
    }

    static T* findOrInsert(Overflow& overflow, int32_t slot)
    {
        {
            typename Overflow::const_accessor found;
            if (overflow.find(found, slot))
                return &found->second->value;
        }
        typename Overflow::accessor entry;
        if (overflow.insert(entry, slot))
            entry->second = new Slot();
        return &entry->second->value;
    }

    /// The map, created by the first thread that needs it together with the table's id.
    Overflow& overflowMap()
    {
        Overflow* overflow = myOverflow.load(std::memory_order_acquire);
        if (overflow)
            return *overflow;
        std::unique_ptr<Overflow> created(new Overflow());
        uint64_t noId = 0;
        myId.compare_exchange_strong(noId, UTnewPerThreadTableId(), std::memory_order_acq_rel,
                                     std::memory_order_acquire);
        if (myOverflow.compare_exchange_strong(overflow, created.get(), std::memory_order_acq_rel))
            return *created.release();
        return *overflow; // another thread won; overflow now holds its map
    }

    Slot myInline[theInlineSlots] = {};
    std::atomic<Overflow*> myOverflow{nullptr};
    /// Names the table in the threads' slot caches; set before the map is published.
    std::atomic<uint64_t> myId{0};
};
