/// UT_IndexedHashMap: a concurrent interning table that hands out small integer ids.
///
/// Maps keys to values, counts how often each key was added and, when built to keep ids, gives
/// every entry an id that stays valid until the entry goes away and is then handed out again
/// (freed ids are reused oldest first). Lookups by key go through a concurrent hash map,
/// lookups by id through a concurrent vector of id slots, and freed ids wait in a concurrent
/// queue.
///
/// The base class knows nothing of the key and value types: it reaches them through seven
/// virtual operations, which UT_IndexedHashMapT fills in for a key type, a value type and an
/// allocation policy:
///
///     UT_IndexedHashMapT<UT_StringHolder, UT_Color, ut_IndexedHashMapDeferNullAlloc> names(true);
///     int id;
///     names.add(UT_StringHolder("red"), new UT_Color(1, 0, 0), &id);   // the map owns it
///     const UT_Color* red = names.valueById(id);
///
/// Concurrency: add, find and remove may run on any number of threads at once; each holds the
/// lock of its key's bucket for its whole work (a read lock in find). The id-based operations
/// read the id's slot without a lock and then lock the bucket of the key found there; a slot
/// that another thread frees, reuses or moves meanwhile is not protected, so callers keep the
/// entries whose ids they use alive. New ids are published in order: every id below idCount()
/// has its slot written. clear, the collectors, compactIds, sortByValue, copyFrom,
/// getMemoryUsage and destruction need the map to themselves.
#pragma once

#include "UT_Array.h"

#include <tbb/concurrent_hash_map.h>
#include <tbb/concurrent_queue.h>
#include <tbb/concurrent_vector.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class UT_IndexedHashMap;

/// One entry: its value (may be null), its id (-1 until one is assigned, and always without
/// ids) and its use count.
struct ut_IndexedHashEntry
{
    UT_IndexedHashMap* map;
    void* value;
    int64_t id;
    int32_t useCount;
};

/// The table's key: a key object of the map's key type and whether this handle owns it. A
/// handle made for a lookup borrows the caller's key; copying a handle (which the table does
/// once, for the node of a new key) makes the copy own a copyKey of the key, which goes with
/// deleteKey.
class ut_IndexedHashKey
{
public:
    ut_IndexedHashKey(const UT_IndexedHashMap* map, const void* key) noexcept
        : myMap(map), myKey(key), myOwns(false)
    {
    }
    ut_IndexedHashKey(const ut_IndexedHashKey& other);
    ut_IndexedHashKey(ut_IndexedHashKey&& other) noexcept;
    ut_IndexedHashKey& operator=(const ut_IndexedHashKey&) = delete;
    ~ut_IndexedHashKey();

    const UT_IndexedHashMap* map() const noexcept { return myMap; }
    const void* key() const noexcept { return myKey; }

private:
    const UT_IndexedHashMap* myMap;
    const void* myKey;
    bool myOwns;
};

/// The table's hashing and equality through the map's virtual operations.
struct ut_IndexedHashCompare
{
    static size_t hash(const ut_IndexedHashKey& k);
    static bool equal(const ut_IndexedHashKey& a, const ut_IndexedHashKey& b);
};

class UT_IndexedHashMap
{
public:
    /// An empty map; keepIds: hand out ids and keep the id table.
    explicit UT_IndexedHashMap(bool keepIds);

    // --- The operations on keys and values, in this order ---------------------------------------

    /// The 32-bit hash of a key.
    virtual uint32_t hash(const void* key) const = 0;
    virtual bool keysEqual(const void* a, const void* b) const = 0;
    /// A new heap copy of a key, and its destruction (null is ignored).
    virtual void* copyKey(const void* key) const = 0;
    virtual void deleteKey(void* key) const = 0;
    /// The value of a key added without one (may be null).
    virtual void* createValue(const void* key) const = 0;
    /// Destroys a value the map owns (null is ignored).
    virtual void deleteValue(void* value) const = 0;
    /// A strict order of values, for sortByValue.
    virtual bool valueLess(const void* a, const void* b) const = 0;

    /// Releases the containers. It destroys no values: the typed class clears the map first.
    virtual ~UT_IndexedHashMap();

    UT_IndexedHashMap(const UT_IndexedHashMap&) = delete;
    UT_IndexedHashMap& operator=(const UT_IndexedHashMap&) = delete;

    // --- Keys -----------------------------------------------------------------------------------

    /// Adds one use of the key and returns its entry's value. A new key gets a copy of the key,
    /// the value (createValue when it is null) and, with ids, the oldest freed id or the next
    /// new one. For a present key the offered value is destroyed at once (the map owns what it
    /// is offered) and the present value returned. idOut receives the entry's id (-1 without
    /// ids).
    void* add(const void* key, void* value, int* idOut = nullptr);

    /// The key's value, or null; id receives the entry's id when the key is present.
    void* find(const void* key, int& id) const;

    /// Takes one use of the key away; the use that takes the count from 1 to 0 removes the
    /// entry and answers true.
    bool remove(const void* key);

    /// The number of entries.
    int64_t size() const noexcept { return int64_t(myTable.size()); }
    bool keepsIds() const noexcept { return myKeepIds; }

    // --- Ids ------------------------------------------------------------------------------------
    // A negative id, an id at or above idCount() and a freed id give null, 0 or false.

    /// One more than the largest id handed out.
    int idCount() const noexcept { return myIdCount.load(std::memory_order_acquire); }

    void* valueById(int id) const noexcept;
    const void* keyById(int id) const noexcept;
    /// The entry's use count; 0 also when its key is gone.
    int useCount(int id) const;

    /// The value of the n-th live entry in id order (from 0), its id through idOut. With no
    /// freed id the n-th entry is id n, which goes through idOut even when out of range;
    /// otherwise idOut is left alone past the end.
    void* valueByIndex(int n, int* idOut = nullptr) const;

    /// remove with the id's key.
    bool removeById(int id);

    /// Adds delta to the use count; a count of exactly 0 removes the entry (null is returned).
    void* adjustUseCount(int id, int delta);

    /// Gives the entry of an id a new key (and the value, or createValue for null), keeping the
    /// id and the use count. When the new key is present the two entries merge: the offered
    /// value is destroyed, the counts add up, the id is freed and the present entry's id
    /// returned. -1 for an id out of range or free.
    int rekey(int id, const void* newKey, void* value);

    // --- Whole map (exclusive) ------------------------------------------------------------------

    /// Removes every entry, whatever its use count.
    void clear();

    /// Appends the value of every entry (in id order with ids, else in table order) and returns
    /// the array's length.
    int64_t collectValues(UT_Array<void*>& values) const { return collectInto(nullptr, values); }

    /// Appends ids and values of every entry and returns the values' length. In id order with
    /// ids; without, in table order, and the id array is set to the values' length, all -1.
    int64_t collectIdsAndValues(UT_Array<int>& ids, UT_Array<void*>& values) const
    {
        return collectInto(&ids, values);
    }
    /// The same, with at most limit values (a negative limit counts as 0).
    int64_t collectIdsAndValues(UT_Array<int>& ids, UT_Array<void*>& values, int64_t limit) const
    {
        return collectInto(&ids, values, std::max<int64_t>(limit, 0));
    }

    /// Renumbers the ids densely in their order; remap[old id] is the new id, -1 for a freed
    /// one. False, leaving remap alone, when no id was free.
    bool compactIds(UT_Array<int64_t>& remap);

    /// Renumbers the ids in value order (an unstable order for equal values). False, changing
    /// nothing, while some id is free.
    bool sortByValue();

    /// Replaces this map's contents by other's keys, ids, use counts and freed ids. The values
    /// are not copied: each entry gets createValue of its key. A map without ids has nothing to
    /// copy.
    void copyFrom(const UT_IndexedHashMap& other);

    /// An estimate of the bytes in use (with the map object itself when inclusive), and each
    /// container's share.
    int64_t getMemoryUsage(bool inclusive) const;
    int64_t getTableMemoryUsage(bool inclusive) const;
    int64_t getIdTableMemoryUsage(bool inclusive) const;
    int64_t getFreeIdsMemoryUsage(bool inclusive) const;

protected:
    /// Step 2 of add for a new entry: the oldest freed id or a new slot, filled with the entry
    /// and the key copy. The caller stores the id in the entry.
    int allocateId(ut_IndexedHashEntry* entry, const void* keyCopy);

    /// The collectors, for any array of value pointers (the typed class's typed arrays).
    template <typename P>
    int64_t collectInto(UT_Array<int>* ids, UT_Array<P>& values, int64_t limit = -1) const;

private:
    /// Slot i describes id i; a free id has both pointers null. The key is the table node's copy.
    struct IdSlot
    {
        std::atomic<ut_IndexedHashEntry*> entry{nullptr};
        std::atomic<const void*> key{nullptr};

        IdSlot() noexcept = default;
        IdSlot(ut_IndexedHashEntry* e, const void* k) noexcept : entry(e), key(k) {}
        IdSlot(const IdSlot& other) noexcept
            : entry(other.entry.load(std::memory_order_relaxed)),
              key(other.key.load(std::memory_order_relaxed))
        {
        }
        IdSlot& operator=(const IdSlot& other) noexcept
        {
            set(other.entry.load(std::memory_order_relaxed),
                other.key.load(std::memory_order_relaxed));
            return *this;
        }
        void set(ut_IndexedHashEntry* e, const void* k) noexcept
        {
            key.store(k, std::memory_order_release);
            entry.store(e, std::memory_order_release);
        }
    };

    // The containers take their memory from the ordinary heap, where leak and race checkers
    // see it, rather than from oneTBB's own allocator.
    using Table = tbb::concurrent_hash_map<
        ut_IndexedHashKey, ut_IndexedHashEntry*, ut_IndexedHashCompare,
        std::allocator<std::pair<const ut_IndexedHashKey, ut_IndexedHashEntry*>>>;

    /// The slot of a live id, or null.
    const IdSlot* liveSlot(int id) const noexcept;

    /// Removes the entry under the accessor: frees its id, destroys its value and record and
    /// erases the node (whose key copy goes with deleteKey).
    void removeEntry(Table::accessor& a);

    /// Raises idCount to id + 1 once every lower id has been published.
    void publishId(int id) noexcept;

    Table myTable;
    tbb::concurrent_vector<IdSlot, std::allocator<IdSlot>> myIdTable;
    tbb::concurrent_queue<int, std::allocator<int>> myFreeIds;
    std::atomic<int32_t> myIdCount{0};
    bool myKeepIds;
};

template <typename P>
int64_t UT_IndexedHashMap::collectInto(UT_Array<int>* ids, UT_Array<P>& values, int64_t limit) const
{
    if (myKeepIds)
    {
        const int count = idCount();
        for (int id = 0; id < count; ++id)
        {
            if (limit >= 0 && values.size() >= limit)
                break;
            const ut_IndexedHashEntry* e =
                myIdTable[size_t(id)].entry.load(std::memory_order_acquire);
            if (!e)
                continue;
            if (ids)
                ids->append(id);
            values.append(static_cast<P>(e->value));
        }
        return values.size();
    }
    for (auto it = myTable.begin(); it != myTable.end(); ++it)
        values.append(static_cast<P>(it->second->value));
    if (limit >= 0 && values.size() > limit)
        values.resize(limit);
    if (ids)
    {
        ids->resize(values.size());
        for (int& id : *ids)
            id = -1;
    }
    return values.size();
}

/// The allocation policy that creates nothing: a key added without a value keeps a null value.
struct ut_IndexedHashMapDeferNullAlloc
{
    template <typename KEY, typename VALUE>
    static VALUE* create(const KEY&)
    {
        return nullptr;
    }
};

/// The map for a key type (hashed with std::hash, compared with ==, copied with its copy
/// constructor) and a value type (owned, deleted with delete, ordered by operator<, nulls
/// first), with ALLOC creating the value of a key added without one.
template <typename KEY, typename VALUE, typename ALLOC>
class UT_IndexedHashMapT : public UT_IndexedHashMap
{
public:
    explicit UT_IndexedHashMapT(bool keepIds) : UT_IndexedHashMap(keepIds) {}
    ~UT_IndexedHashMapT() override { clear(); }

    VALUE* add(const KEY& key, VALUE* value = nullptr, int* idOut = nullptr)
    {
        return static_cast<VALUE*>(UT_IndexedHashMap::add(&key, value, idOut));
    }
    VALUE* find(const KEY& key, int& id) const
    {
        return static_cast<VALUE*>(UT_IndexedHashMap::find(&key, id));
    }
    VALUE* find(const KEY& key) const
    {
        int id;
        return find(key, id);
    }
    bool remove(const KEY& key) { return UT_IndexedHashMap::remove(&key); }

    VALUE* valueById(int id) const noexcept
    {
        return static_cast<VALUE*>(UT_IndexedHashMap::valueById(id));
    }
    const KEY* keyById(int id) const noexcept
    {
        return static_cast<const KEY*>(UT_IndexedHashMap::keyById(id));
    }
    VALUE* valueByIndex(int n, int* idOut = nullptr) const
    {
        return static_cast<VALUE*>(UT_IndexedHashMap::valueByIndex(n, idOut));
    }
    VALUE* adjustUseCount(int id, int delta)
    {
        return static_cast<VALUE*>(UT_IndexedHashMap::adjustUseCount(id, delta));
    }
    int rekey(int id, const KEY& newKey, VALUE* value = nullptr)
    {
        return UT_IndexedHashMap::rekey(id, &newKey, value);
    }

    int64_t collectValues(UT_Array<VALUE*>& values) const { return collectInto(nullptr, values); }
    int64_t collectIdsAndValues(UT_Array<int>& ids, UT_Array<VALUE*>& values) const
    {
        return collectInto(&ids, values);
    }
    int64_t collectIdsAndValues(UT_Array<int>& ids, UT_Array<VALUE*>& values, int64_t limit) const
    {
        return collectInto(&ids, values, std::max<int64_t>(limit, 0));
    }

    uint32_t hash(const void* key) const override
    {
        return uint32_t(std::hash<KEY>()(*static_cast<const KEY*>(key)));
    }
    bool keysEqual(const void* a, const void* b) const override
    {
        return *static_cast<const KEY*>(a) == *static_cast<const KEY*>(b);
    }
    void* copyKey(const void* key) const override { return new KEY(*static_cast<const KEY*>(key)); }
    void deleteKey(void* key) const override { delete static_cast<KEY*>(key); }
    void* createValue(const void* key) const override
    {
        return ALLOC::template create<KEY, VALUE>(*static_cast<const KEY*>(key));
    }
    void deleteValue(void* value) const override { delete static_cast<VALUE*>(value); }
    bool valueLess(const void* a, const void* b) const override
    {
        if (!a || !b)
            return !a && b;
        return *static_cast<const VALUE*>(a) < *static_cast<const VALUE*>(b);
    }
};
