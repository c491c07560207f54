/*
 * Keeps an interned key in parts that have to agree: the table node owning the key copy, the heap
 * entry with value, id and use count, and, when ids are kept, the id slot pointing at both. Calls
 * by key lock the node and work on the entry under that lock. Calls by id that touch the count
 * fetch the key from the slot and then take the same lock. Removal clears the slot first and
 * erases the node last, and freed ids queue up for later new keys. Compacting and sorting move
 * slots, not entries, and write changed ids back into the entries.
 */
#include "UT_IndexedHashMap.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <vector>

// --- Key handles ----------------------------------------------------------------------------

ut_IndexedHashKey::ut_IndexedHashKey(const ut_IndexedHashKey& other)
    : myMap(other.myMap), myKey(other.myMap->copyKey(other.myKey)), myOwns(true)
{
}

ut_IndexedHashKey::ut_IndexedHashKey(ut_IndexedHashKey&& other) noexcept
    : myMap(other.myMap), myKey(other.myKey), myOwns(other.myOwns)
{
    // The source gives up ownership, so that the key copy is deleted once, by the new handle.
    other.myOwns = false;
}

ut_IndexedHashKey::~ut_IndexedHashKey()
{
    if (myOwns)
        myMap->deleteKey(const_cast<void*>(myKey));
}

size_t ut_IndexedHashCompare::hash(const ut_IndexedHashKey& k)
{
    return k.map()->hash(k.key());
}

bool ut_IndexedHashCompare::equal(const ut_IndexedHashKey& a, const ut_IndexedHashKey& b)
{
    return a.map()->keysEqual(a.key(), b.key());
}

// --- Construction ---------------------------------------------------------------------------

UT_IndexedHashMap::UT_IndexedHashMap(bool keepIds) : myKeepIds(keepIds) {}

// The table has to be empty by now: a node's key handle would call deleteKey, which is pure
// virtual once the typed part is destroyed.
UT_IndexedHashMap::~UT_IndexedHashMap() = default;

// --- Keys -----------------------------------------------------------------------------------

void* UT_IndexedHashMap::add(const void* key, void* value, int* idOut)
{
    // The accessor is a write lock on the key's node whether insert made the node or found it, so
    // the count below changes under it in both cases.
    Table::accessor a;
    if (myTable.insert(a, ut_IndexedHashKey(this, key)))
    {
        // A new node: its entry is made under the bucket's lock. Should that fail, the node
        // goes again, so that no node is left without an entry.
        try
        {
            const void* keyCopy = a->first.key();
            if (!value)
                value = createValue(keyCopy);
            a->second = new ut_IndexedHashEntry{this, value, -1, 0};
            if (myKeepIds)
                a->second->id = allocateId(a->second, keyCopy);
        }
        catch (...)
        {
            // Once the entry exists it holds the value; before that the local pointer does, and it
            // is still null when createValue threw. An offered value is therefore destroyed on
            // failure too.
            deleteValue(a->second ? a->second->value : value);
            delete a->second;
            myTable.erase(a);
            throw;
        }
    }
    else if (value && value != a->second->value)
        deleteValue(value);

    ut_IndexedHashEntry* entry = a->second;
    if (idOut)
        *idOut = int(entry->id);
    // A new entry starts at 0, so its first add makes the count 1. Two adds of a key give 2 and
    // take two removes to undo.
    ++entry->useCount;
    return entry->value;
}

void* UT_IndexedHashMap::find(const void* key, int& id) const
{
    Table::const_accessor a;
    if (!myTable.find(a, ut_IndexedHashKey(this, key)))
        return nullptr;
    id = int(a->second->id);
    return a->second->value;
}

bool UT_IndexedHashMap::remove(const void* key)
{
    Table::accessor a;
    if (!myTable.find(a, ut_IndexedHashKey(this, key)))
        return false;
    // The test sees the count before the decrement: 2 becomes 1 and the entry stays, 1 becomes 0
    // and it goes.
    if (a->second->useCount-- != 1)
        return false;
    removeEntry(a);
    return true;
}

void UT_IndexedHashMap::removeEntry(Table::accessor& a)
{
    ut_IndexedHashEntry* entry = a->second;
    if (myKeepIds)
    {
        // The slot is cleared before the id can be handed out again.
        myIdTable[size_t(entry->id)].set(nullptr, nullptr);
        myFreeIds.push(int(entry->id));
    }
    deleteValue(entry->value);
    delete entry;
    // The erase comes last because it destroys the node's key copy, and removeById and
    // adjustUseCount look the entry up with that very copy.
    myTable.erase(a);
}

// --- Ids ------------------------------------------------------------------------------------

int UT_IndexedHashMap::allocateId(ut_IndexedHashEntry* entry, const void* keyCopy)
{
    int id = -1;
    if (myFreeIds.try_pop(id))
    {
        // A reused id already lies below idCount, so filling its slot is enough and publishId is
        // not needed.
        myIdTable[size_t(id)].set(entry, keyCopy);
        return id;
    }
    const auto slot = myIdTable.push_back(IdSlot(entry, keyCopy));
    id = int(slot - myIdTable.begin());
    publishId(id);
    return id;
}

void UT_IndexedHashMap::publishId(int id) noexcept
{
    // Appends on other threads may have taken lower ids and not written their slots yet:
    // idCount passes id only after them, so that every id below it has its slot.
    int expected = id;
    // With idCount at 5 and ids 5 and 6 just appended, the thread with 6 fails here until the one
    // with 5 has raised the count to 6, and then raises it to 7.
    for (int spins = 0; !myIdCount.compare_exchange_weak(
             expected, id + 1, std::memory_order_acq_rel, std::memory_order_acquire);
         ++spins)
    {
        if (expected > id)
            return;
        // A failed exchange puts the current count into expected. Without this reset the next try
        // could raise the count from that lower value, past slots not yet written.
        expected = id;
        if (spins > 64)
            std::this_thread::yield();
    }
}

const UT_IndexedHashMap::IdSlot* UT_IndexedHashMap::liveSlot(int id) const noexcept
{
    // Without ids idCount stays 0, so every id is turned away here and the id calls need no check
    // of myKeepIds.
    if (id < 0 || id >= idCount())
        return nullptr;
    const IdSlot& slot = myIdTable[size_t(id)];
    return slot.entry.load(std::memory_order_acquire) ? &slot : nullptr;
}

void* UT_IndexedHashMap::valueById(int id) const noexcept
{
    const IdSlot* slot = liveSlot(id);
    if (!slot)
        return nullptr;
    // The entry is loaded a second time after liveSlot, and the slot may have been cleared in
    // between, hence the second null test.
    const ut_IndexedHashEntry* entry = slot->entry.load(std::memory_order_acquire);
    return entry ? entry->value : nullptr;
}

const void* UT_IndexedHashMap::keyById(int id) const noexcept
{
    const IdSlot* slot = liveSlot(id);
    return slot ? slot->key.load(std::memory_order_acquire) : nullptr;
}

int UT_IndexedHashMap::useCount(int id) const
{
    const void* key = keyById(id);
    if (!key)
        return 0;
    // The count changes under the node's write lock, so it is read under a read lock rather than
    // through the slot's entry pointer.
    Table::const_accessor a;
    if (!myTable.find(a, ut_IndexedHashKey(this, key)))
        return 0;
    return a->second->useCount;
}

void* UT_IndexedHashMap::valueByIndex(int n, int* idOut) const
{
    // With no freed id the live entries are dense and n is itself the id; otherwise the slots are
    // scanned from 0, in time linear in idCount.
    if (myFreeIds.empty())
    {
        if (idOut)
            *idOut = n;
        return valueById(n);
    }
    const int count = idCount();
    for (int id = 0, live = 0; id < count; ++id)
    {
        const ut_IndexedHashEntry* entry =
            myIdTable[size_t(id)].entry.load(std::memory_order_acquire);
        // The counter advances at live slots only. With ids 0 and 2 live and 1 freed, n = 1 passes
        // id 0 (live becomes 1), skips id 1 and stops at id 2.
        if (!entry || live++ != n)
            continue;
        if (idOut)
            *idOut = int(entry->id);
        return entry->value;
    }
    return nullptr;
}

bool UT_IndexedHashMap::removeById(int id)
{
    const void* key = keyById(id);
    return key && remove(key);
}

void* UT_IndexedHashMap::adjustUseCount(int id, int delta)
{
    const void* key = keyById(id);
    if (!key)
        return nullptr;
    Table::accessor a;
    if (!myTable.find(a, ut_IndexedHashKey(this, key)))
        return nullptr;
    // Only an exact 0 removes: a count of 2 with delta -2 ends the entry, while delta -3 leaves it
    // in place with -1.
    a->second->useCount += delta;
    if (a->second->useCount != 0)
        return a->second->value;
    removeEntry(a);
    return nullptr;
}

int UT_IndexedHashMap::rekey(int id, const void* newKey, void* value)
{
    const void* oldKey = keyById(id);
    if (!oldKey)
        return -1;
    // The old node is erased, and its lock released, before the new key is locked, so two node
    // locks are never held together. The old key copy and value are destroyed here, so newKey and
    // value must be objects other than those.
    int32_t oldCount;
    {
        Table::accessor a;
        if (!myTable.find(a, ut_IndexedHashKey(this, oldKey)))
            return -1;
        ut_IndexedHashEntry* entry = a->second;
        oldCount = entry->useCount;
        // The slot is emptied but the id is not queued as free, so no concurrent add can take it
        // before it is filled again below.
        myIdTable[size_t(id)].set(nullptr, nullptr);
        deleteValue(entry->value);
        delete entry;
        myTable.erase(a);
    }

    Table::accessor a;
    if (myTable.insert(a, ut_IndexedHashKey(this, newKey)))
    {
        const void* keyCopy = a->first.key();
        if (!value)
            value = createValue(keyCopy);
        a->second = new ut_IndexedHashEntry{this, value, id, oldCount};
        myIdTable[size_t(id)].set(a->second, keyCopy);
        return id;
    }
    // The new key is present: the entries merge and the id goes free.
    if (value && value != a->second->value)
        deleteValue(value);
    myFreeIds.push(id);
    // The present entry keeps its value and id and takes over the uses: 3 of its own and 2 from
    // the old key make 5.
    a->second->useCount += oldCount;
    return int(a->second->id);
}

// --- Whole map ------------------------------------------------------------------------------

void UT_IndexedHashMap::clear()
{
    for (auto it = myTable.begin(); it != myTable.end(); ++it)
    {
        // Values and entries go first, while the nodes still lead to them; the key copies go when
        // the table is cleared.
        deleteValue(it->second->value);
        delete it->second;
    }
    myIdTable.clear();
    myFreeIds.clear();
    myTable.clear();
    myIdCount.store(0);
}

bool UT_IndexedHashMap::compactIds(UT_Array<int64_t>& remap)
{
    if (myFreeIds.empty())
        return false;
    const int count = idCount();
    remap.resize(count);
    int next = 0;
    for (int j = 0; j < count; ++j)
    {
        remap[j] = -1;
        ut_IndexedHashEntry* entry = myIdTable[size_t(j)].entry.load(std::memory_order_relaxed);
        if (!entry)
            continue;
        remap[j] = next;
        if (j != next)
        {
            // next never exceeds j, so a move overwrites only slots already read. Slots A, free, C
            // give remap 0, -1, 1, and C lands in slot 1.
            myIdTable[size_t(next)] = myIdTable[size_t(j)];
            entry->id = next;
        }
        ++next;
    }
    myIdTable.resize(size_t(next));
    myIdCount.store(int32_t(myIdTable.size()));
    // The queued ids now name live slots or lie past the end; handing one out would overwrite
    // another entry's slot.
    myFreeIds.clear();
    return true;
}

bool UT_IndexedHashMap::sortByValue()
{
    // The comparison dereferences the entry of every slot, so an empty slot cannot take part.
    if (!myFreeIds.empty())
        return false;
    const int count = idCount();
    std::vector<IdSlot> slots(myIdTable.begin(), myIdTable.begin() + count);
    // A stable sort is one of the unstable orders, and it stays in bounds even when valueLess
    // is not a strict order (values with NaN components).
    std::stable_sort(slots.begin(), slots.end(),
                     [this](const IdSlot& a, const IdSlot& b)
                     {
                         return valueLess(a.entry.load(std::memory_order_relaxed)->value,
                                          b.entry.load(std::memory_order_relaxed)->value);
                     });
    for (int i = 0; i < count; ++i)
    {
        myIdTable[size_t(i)] = slots[size_t(i)];
        // Values 30, 10, 20 at ids 0, 1, 2 end with 10 at id 0, 20 at 1 and 30 at 2. The table is
        // untouched, since its nodes point at entries, which do not move.
        slots[size_t(i)].entry.load(std::memory_order_relaxed)->id = i;
    }
    return true;
}

void UT_IndexedHashMap::copyFrom(const UT_IndexedHashMap& other)
{
    // Copying a map onto itself would otherwise clear the source before it is read.
    if (&other == this)
        return;
    clear();
    myKeepIds = other.myKeepIds;
    // The new slots start out null, so other's freed ids stay as gaps and live entries land at
    // their old ids.
    myIdTable.resize(other.myIdTable.size());
    myIdCount.store(int32_t(myIdTable.size()));
    for (size_t j = 0; j < other.myIdTable.size(); ++j)
    {
        const ut_IndexedHashEntry* from = other.myIdTable[j].entry.load(std::memory_order_relaxed);
        if (!from)
            continue;
        Table::accessor a;
        myTable.insert(a, ut_IndexedHashKey(this, other.myIdTable[j].key.load()));
        const void* keyCopy = a->first.key();
        a->second = new ut_IndexedHashEntry{this, createValue(keyCopy), -1, from->useCount};
        if (myKeepIds)
        {
            a->second->id = int64_t(j);
            myIdTable[j].set(a->second, keyCopy);
        }
    }
    // Pushing in queue order makes both maps reuse freed ids in the same sequence.
    for (auto it = other.myFreeIds.unsafe_begin(); it != other.myFreeIds.unsafe_end(); ++it)
        myFreeIds.push(*it);
}

namespace
{
/// Estimated sizes of the table's parts: a bucket is a lock word and a node pointer, a node a
/// next pointer, a lock word and its key and entry pointer.
constexpr int64_t theBucketBytes = 2 * sizeof(void*);
constexpr int64_t theNodeBytes = 2 * sizeof(void*) + sizeof(ut_IndexedHashKey) + sizeof(void*);
} // namespace

int64_t UT_IndexedHashMap::getTableMemoryUsage(bool inclusive) const
{
    // The heap copies of the keys and the value objects are not counted, since their sizes are
    // unknown here.
    return (inclusive ? int64_t(sizeof(myTable)) : 0) +
           int64_t(myTable.bucket_count()) * theBucketBytes +
           size() * (theNodeBytes + int64_t(sizeof(ut_IndexedHashEntry)));
}

int64_t UT_IndexedHashMap::getIdTableMemoryUsage(bool inclusive) const
{
    const int64_t capacity = int64_t(myIdTable.capacity());
    int64_t bytes = capacity * int64_t(sizeof(IdSlot));
    // The vector's segments double in size, so the pointers to them grow with the logarithm of the
    // capacity: 16 slots add bit_width(15) = 4 pointers, 8 or fewer add none.
    if (capacity > 8)
        bytes += int64_t(std::bit_width(uint64_t(capacity - 1))) * int64_t(sizeof(void*));
    return bytes + (inclusive ? int64_t(sizeof(myIdTable)) : 0);
}

int64_t UT_IndexedHashMap::getFreeIdsMemoryUsage(bool inclusive) const
{
    return int64_t(myFreeIds.unsafe_size()) * int64_t(sizeof(int)) +
           (inclusive ? int64_t(sizeof(myFreeIds)) : 0);
}

int64_t UT_IndexedHashMap::getMemoryUsage(bool inclusive) const
{
    // sizeof(*this) already covers the container objects, so each share is asked for without its
    // own.
    return (inclusive ? int64_t(sizeof(*this)) : 0) + getTableMemoryUsage(false) +
           getFreeIdsMemoryUsage(false) + getIdTableMemoryUsage(false);
}
