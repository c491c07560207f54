/// UT_OpenStringMap and UT_OpenStringSet: the library's flat hash tables keyed by shared strings.
///
/// Every entry lives inside one heap block of slots (open addressing), so an insertion allocates
/// nothing but the occasional larger block. Free slots hold the sentinel key. The entries of each
/// run of occupied slots stand in the order of their home slots, which lets an erase close its
/// hole by moving neighbours instead of leaving a tombstone: long-lived tables with many erases
/// keep short probe runs. Capacities come from the prime table (UTprimeAbove).
///
///     UT_OpenStringMap<UT_OptionEntry*> entries;
///     entries.insert(name, entry);                  // {iterator, true}; a present key stays
///     auto it = entries.find("threads");            // borrows the text for the lookup
///     if (it != entries.end())
///         use(it->value());
///     for (auto i = entries.begin(); i != entries.end();)
///         i = stale(i->value()) ? entries.erase(i) : std::next(i);   // visits each entry once
///
/// Layout: {slots, capacity}. The block holds capacity slots {key, value} followed by one 64-bit
/// word, the number of live entries; its top bit marks a block that the table does not own
/// (copyInto), which it never frees: growing moves the entries into a block of its own. A key's home slot is its string hash modulo the capacity;
/// an entry stands at or above its home with every slot in between occupied, or, only when
/// every slot from its home to the last one is occupied, below its home with every slot up to
/// it occupied. Runs never wrap from the last slot to the first.
///
/// Iteration runs in slot order, so it depends on the hashes and on the capacity sequence
/// 1, 5, 11, 23, 47, 107, ... that the growth rule and the prime table fix.
///
/// Values are one machine word in every use (a pointer, an owning pointer, a number). Slots
/// move by their bytes, so a value type must not depend on its own address; the zero value is
/// its default state. A table is used by one thread at a time.
#pragma once

#include "UT_FreeMemory.h"
#include "UT_PrimeTable.h"
#include "UT_StringHolder.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

/// Whether the n bytes at a and at b are the same: short texts in a few word loads instead of
/// a call.
inline bool utSameBytes(const char* a, const char* b, int64_t n) noexcept
{
    if (n > 16)
        return std::memcmp(a, b, size_t(n)) == 0;
    // The first and the last 8 (or 4) bytes, which may overlap, cover the whole text.
    auto word64 = [](const char* p) { uint64_t w; std::memcpy(&w, p, 8); return w; };
    auto word32 = [](const char* p) { uint32_t w; std::memcpy(&w, p, 4); return w; };
    if (n >= 8)
        return ((word64(a) ^ word64(b)) | (word64(a + n - 8) ^ word64(b + n - 8))) == 0;
    if (n >= 4)
        return ((word32(a) ^ word32(b)) | (word32(a + n - 4) ^ word32(b + n - 4))) == 0;
    for (int64_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

/// One slot of a UT_OpenStringMap: the key and its value.
template <typename V>
class ut_OpenStringMapSlot
{
public:
    const UT_StringHolder& key() const { return myKey; }
    V& value() { return myValue; }
    const V& value() const { return myValue; }

private:
    template <typename>
    friend class ut_OpenStringTable;
    template <typename>
    friend class UT_OpenStringMap;

    UT_StringHolder myKey;
    V myValue;
};

/// One slot of a UT_OpenStringSet: the key alone.
class ut_OpenStringSetSlot
{
public:
    const UT_StringHolder& key() const { return myKey; }

private:
    template <typename>
    friend class ut_OpenStringTable;
    friend class UT_OpenStringSet;

    UT_StringHolder myKey;
};

/// What the map and the set share: the block, lookup, placement, erase, growth and iteration.
template <typename SLOT>
class ut_OpenStringTable
{
    static constexpr bool theHasValue = !std::is_same_v<SLOT, ut_OpenStringSetSlot>;

public:
    using Slot = SLOT;

    /// Visits the occupied slots in slot order.
    template <bool CONST>
    class base_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Slot;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<CONST, const Slot*, Slot*>;
        using reference = std::conditional_t<CONST, const Slot&, Slot&>;

        base_iterator() = default;

        /// The const form from the mutable one.
        template <bool C = CONST>
            requires C
        base_iterator(const base_iterator<false>& other)
            : myCurrent(other.myCurrent), myEnd(other.myEnd)
        {
        }

        reference operator*() const { return *myCurrent; }
        pointer operator->() const { return myCurrent; }

        base_iterator& operator++()
        {
            myCurrent = nextOccupied(myCurrent + 1, myEnd);
            return *this;
        }
        base_iterator operator++(int)
        {
            base_iterator old = *this;
            ++*this;
            return old;
        }

        friend bool operator==(const base_iterator& a, const base_iterator& b)
        {
            return a.myCurrent == b.myCurrent;
        }

    private:
        friend class ut_OpenStringTable;
        template <bool>
        friend class base_iterator;

        base_iterator(pointer current, pointer end) : myCurrent(current), myEnd(end) {}

        pointer myCurrent = nullptr;
        pointer myEnd = nullptr;
    };

    using iterator = base_iterator<false>;
    using const_iterator = base_iterator<true>;

    ut_OpenStringTable() noexcept = default;

    ut_OpenStringTable(const ut_OpenStringTable& other) { copyBlockFrom(other); }

    ut_OpenStringTable(ut_OpenStringTable&& other) noexcept
        : mySlots(std::exchange(other.mySlots, nullptr)),
          myCapacity(std::exchange(other.myCapacity, 0))
    {
    }

    ut_OpenStringTable& operator=(const ut_OpenStringTable& other)
    {
        if (this != &other)
        {
            ut_OpenStringTable copy(other);
            swap(copy);
        }
        return *this;
    }

    ut_OpenStringTable& operator=(ut_OpenStringTable&& other) noexcept
    {
        if (this != &other)
        {
            freeBlock();
            mySlots = std::exchange(other.mySlots, nullptr);
            myCapacity = std::exchange(other.myCapacity, 0);
        }
        return *this;
    }

    ~ut_OpenStringTable() { freeBlock(); }

    void swap(ut_OpenStringTable& other) noexcept
    {
        std::swap(mySlots, other.mySlots);
        std::swap(myCapacity, other.myCapacity);
    }

    /// The number of entries; 0 without a block.
    uint64_t size() const noexcept { return mySlots ? countWord() & ~theForeignBlock : 0; }
    bool empty() const noexcept { return size() == 0; }

    /// The number of slots; 0 without a block.
    uint64_t capacity() const noexcept { return myCapacity; }

    /// The slot block (null without one), for readers that need slot positions.
    const Slot* slots() const noexcept { return mySlots; }

    iterator begin() noexcept { return iterator(nextOccupied(mySlots, slotEnd()), slotEnd()); }
    iterator end() noexcept { return iterator(slotEnd(), slotEnd()); }
    const_iterator begin() const noexcept
    {
        return const_iterator(nextOccupied(mySlots, slotEnd()), slotEnd());
    }
    const_iterator end() const noexcept { return const_iterator(slotEnd(), slotEnd()); }

    /// The entry of an equal key, or end (also without a block, which is never touched).
    iterator find(const UT_StringHandle& key) noexcept
    {
        return iterator(findSlot(key), slotEnd());
    }
    const_iterator find(const UT_StringHandle& key) const noexcept
    {
        return const_iterator(const_cast<ut_OpenStringTable*>(this)->findSlot(key), slotEnd());
    }

    /// Removes the entry at position and returns the position that iteration visits next, so
    /// that erasing while iterating visits every other entry exactly once.
    iterator erase(const_iterator position)
    {
        assert(position.myCurrent >= mySlots && position.myCurrent < slotEnd());
        Slot* next = eraseSlot(uint64_t(position.myCurrent - mySlots));
        return iterator(next, slotEnd());
    }

    /// Removes the entry of an equal key; false when there was none.
    bool erase(const UT_StringHandle& key)
    {
        Slot* slot = findSlot(key);
        if (slot == slotEnd())
            return false;
        eraseSlot(uint64_t(slot - mySlots));
        return true;
    }

    /// Releases every entry; the block and the capacity stay.
    void clear() noexcept
    {
        if (size() == 0)
            return;
        for (uint64_t i = 0; i < myCapacity; ++i)
        {
            if (!isFree(i))
            {
                destroySlot(mySlots[i]);
                makeFree(mySlots[i]);
            }
        }
        countWord() &= theForeignBlock;
    }

    /// Grows the block so that n entries fit under the load rule (see growFor).
    void reserve(uint64_t n) { growFor(n); }

    /// Moves every entry into a new block of max(n, size) slots, placed anew in slot order.
    /// n equal to the capacity does nothing; n = 0 releases every entry and frees the block.
    void rehash(uint64_t n);

    /// The bytes of a block of capacity slots, for copyInto.
    static constexpr size_t blockBytes(uint64_t capacity) noexcept
    {
        return static_cast<size_t>(capacity) * sizeof(Slot) + sizeof(uint64_t);
    }

    /// Makes this table, which must have no block, a copy of other in storage that the caller
    /// provides (blockBytes(other.capacity()) bytes, aligned for a slot) and keeps for as long
    /// as the table uses it: the table never frees it.
    void copyInto(void* storage, const ut_OpenStringTable& other)
    {
        assert(!mySlots);
        if (!other.mySlots)
            return;
        mySlots = static_cast<Slot*>(storage);
        myCapacity = other.myCapacity;
        for (uint64_t i = 0; i < myCapacity; ++i)
        {
            if (other.isFree(i))
                makeFree(mySlots[i]);
            else
                new (mySlots + i) Slot(other.mySlots[i]);
        }
        countWord() = other.size() | theForeignBlock;
    }

    /// copyInto for a caller that has taken one reference on each key of other for the copy
    /// already: the slots are copied by their bytes (values too, which must allow it).
    void copyIntoTakingKeys(void* storage, const ut_OpenStringTable& other) noexcept
    {
        assert(!mySlots);
        if (!other.mySlots)
            return;
        // Slot by slot: the tables copied so are mostly small.
        for (uint64_t i = 0; i < other.myCapacity; ++i)
            std::memcpy(static_cast<void*>(static_cast<Slot*>(storage) + i), static_cast<const void*>(other.mySlots + i), sizeof(Slot));
        mySlots = static_cast<Slot*>(storage);
        myCapacity = other.myCapacity;
        countWord() = other.size() | theForeignBlock;
    }

protected:
    /// Adds the key (with its value) unless an equal key is present; returns the entry's slot and
    /// whether it was added. The key is hashed once; the slot's key is built from it only when it
    /// is placed: a copy of a holder (sharing its representation), a holder moved in, or an owned
    /// copy of borrowed text.
    template <typename KEY, typename... VALUE>
    std::pair<Slot*, bool> insertUnique(KEY&& key, VALUE&&... value)
    {
        const uint32_t hash = key.hash();
        if (mySlots)
        {
            Slot* found = findSlot(key, hash);
            if (found != slotEnd())
                return {found, false};
        }
        Slot* slot = slotForNewKey(hash);
        new (&slot->myKey) UT_StringHolder(std::forward<KEY>(key));
        cacheHash(slot->myKey, hash);
        if constexpr (theHasValue)
            new (&slot->myValue) decltype(slot->myValue)(std::forward<VALUE>(value)...);
        ++countWord();
        return {slot, true};
    }

    iterator makeIterator(Slot* slot) noexcept { return iterator(slot, slotEnd()); }

    /// The slot of an equal key, or slotEnd(). Searches up from the home slot to the first free
    /// slot; when the block ends first, down from below the home slot to the first free slot.
    /// Cached hashes are compared before any text.
    Slot* findSlot(const UT_StringHandle& key) noexcept
    {
        if (!mySlots)
            return nullptr;
        return findSlot(key, key.hash());
    }

    Slot* findSlot(const UT_StringHandle& key, uint32_t hash) noexcept
    {
        const uint64_t home = homeSlot(hash);
        // The home slot decides most searches. Its tests are made without branches, so that the
        // branches that end a search go the same way search after search and the processor runs
        // ahead into the next search instead of waiting for this slot's memory.
        const UT_StringHolder& first = mySlots[home].myKey;
        const bool firstFree = (uintptr_t(first.myPointer) == 1) & (first.myLength == 0) &
                               (first.myHash == UT_StringHandle::theSentinelHash);
        const bool firstMatch = (!firstFree) & ((first.myHash == hash) | (first.myLength < 0));
        if (firstMatch && sameText(first, key))
            return mySlots + home;
        if (firstFree)
            return slotEnd();
        for (uint64_t i = home + 1; i < myCapacity; ++i)
        {
            if (isFree(i))
                return slotEnd();
            if (slotHash(mySlots[i].myKey) == hash && sameText(mySlots[i].myKey, key))
                return mySlots + i;
        }
        for (uint64_t i = home; i-- > 0;)
        {
            if (isFree(i))
                return slotEnd();
            if (slotHash(mySlots[i].myKey) == hash && sameText(mySlots[i].myKey, key))
                return mySlots + i;
        }
        return slotEnd();
    }

    Slot* slotEnd() const noexcept { return mySlots + myCapacity; }

    /// The top bit of the count word: the block is not the table's to free.
    static constexpr uint64_t theForeignBlock = uint64_t(1) << 63;

    uint64_t& countWord() const noexcept
    {
        return *reinterpret_cast<uint64_t*>(mySlots + myCapacity);
    }

private:
    /// The required capacity for n entries: n up to 2, else 2n + 1.
    static constexpr uint64_t requiredCapacity(uint64_t n) noexcept
    {
        return n <= 2 ? n : 2 * n + 1;
    }

    /// The slot for an absent key with this hash, made free for the caller to construct in.
    /// The first key of a table without a block gets a block of one slot; a key whose home slot
    /// is free goes there without any check, so a block may fill up completely; otherwise the
    /// load rule runs first (growFor).
    Slot* slotForNewKey(uint32_t hash)
    {
        if (!mySlots)
        {
            allocateBlock(1);
            return mySlots;
        }
        if (!isFree(homeSlot(hash)))
            growFor(size() + 1);
        return mySlots + openSlot(homeSlot(hash));
    }

    // --- Slots --------------------------------------------------------------------------------

    bool isFree(uint64_t i) const noexcept { return mySlots[i].myKey.isSentinel(); }

    /// The hash of a slot's key: the hash word, where insertion cached it, except for a borrowed
    /// text of 2 GiB or more, whose hash word holds part of its length.
    static uint32_t slotHash(const UT_StringHolder& key) noexcept
    {
        return key.myLength >= 0 ? key.myHash : key.hash();
    }

    /// UT_StringHandle equality for a slot key whose hash equals the key's: the hashes need
    /// no second look, and short texts are compared in a few word loads instead of a call.
    static bool sameText(const UT_StringHolder& slotKey, const UT_StringHandle& key) noexcept
    {
        const int64_t n = slotKey.length();
        if (n != key.length())
            return false;
        if (slotKey.myPointer == key.myPointer)
            return true;
        if (n == 0)
            return !key.isSentinel();
        return utSameBytes(slotKey.c_str(), key.c_str(), n);
    }

    static void cacheHash(UT_StringHolder& key, uint32_t hash) noexcept
    {
        if (key.myLength >= 0)
            key.myHash = hash;
    }

    uint64_t homeSlot(uint32_t hash) const noexcept
    {
        // A 32-bit division when it suffices; a larger capacity exceeds every hash.
        if (myCapacity <= UINT32_MAX)
            return uint32_t(hash) % uint32_t(myCapacity);
        return hash;
    }

    uint64_t homeOf(uint64_t i) const noexcept { return homeSlot(slotHash(mySlots[i].myKey)); }

    /// Writes the sentinel key and the zero value over a slot whose contents are gone (destroyed
    /// or moved elsewhere by their bytes).
    static void makeFree(Slot& slot) noexcept
    {
        UT_StringHolder* key = new (&slot.myKey) UT_StringHolder();
        key->myPointer = reinterpret_cast<const void*>(uintptr_t(1));
        key->myLength = 0;
        key->myHash = UT_StringHandle::theSentinelHash;
        if constexpr (theHasValue)
            new (&slot.myValue) decltype(slot.myValue)();
    }

    static void destroySlot(Slot& slot) noexcept
    {
        slot.myKey.~UT_StringHolder();
        if constexpr (theHasValue)
        {
            using V = decltype(slot.myValue);
            slot.myValue.~V();
        }
    }

    /// Moves count slots from one place of the block to another by their bytes; the places may
    /// overlap. The slots left behind hold stale bytes until they are written.
    void moveSlots(uint64_t to, uint64_t from, uint64_t count) noexcept
    {
        if (count)
            std::memmove(static_cast<void*>(mySlots + to), mySlots + from, count * sizeof(Slot));
    }

    static Slot* nextOccupied(Slot* slot, Slot* end) noexcept
    {
        while (slot != end && slot->myKey.isSentinel())
            ++slot;
        return slot;
    }
    static const Slot* nextOccupied(const Slot* slot, const Slot* end) noexcept
    {
        return nextOccupied(const_cast<Slot*>(slot), const_cast<Slot*>(end));
    }

    // --- Block --------------------------------------------------------------------------------

    /// Points the table at a new block of capacity free slots and count 0; the caller has taken
    /// care of the old one. Throws std::bad_alloc, changing nothing, when the heap is exhausted.
    void allocateBlock(uint64_t capacity)
    {
        void* block = std::malloc(capacity * sizeof(Slot) + sizeof(uint64_t));
        if (!block)
            throw std::bad_alloc();
        mySlots = static_cast<Slot*>(block);
        myCapacity = capacity;
        for (uint64_t i = 0; i < capacity; ++i)
            makeFree(mySlots[i]);
        countWord() = 0;
    }

    void freeBlock() noexcept
    {
        if (!mySlots)
            return;
        const uint64_t word = countWord();
        if (word & ~theForeignBlock)
            for (uint64_t i = 0; i < myCapacity; ++i)
                if (!isFree(i))
                    destroySlot(mySlots[i]);
        if (!(word & theForeignBlock))
            UTfreeMemory(mySlots);
        mySlots = nullptr;
        myCapacity = 0;
    }

    void copyBlockFrom(const ut_OpenStringTable& other)
    {
        if (!other.mySlots)
            return;
        allocateBlock(other.myCapacity);
        for (uint64_t i = 0; i < myCapacity; ++i)
        {
            if (other.isFree(i))
                continue;
            destroySlot(mySlots[i]);
            new (mySlots + i) Slot(other.mySlots[i]);
        }
        countWord() = other.size();
    }

    /// The load rule for n entries: a capacity below requiredCapacity(n) is rehashed to the
    /// table prime above the larger of that and twice the capacity.
    void growFor(uint64_t n)
    {
        const uint64_t required = requiredCapacity(n);
        if (myCapacity >= required)
            return;
        rehash(uint64_t(UTprimeAbove(int64_t(std::max(required, 2 * myCapacity)))));
    }

    // --- Placement and erase ------------------------------------------------------------------

    /// Makes room for a new key with home slot h in a block with at least one free slot and
    /// returns the slot it goes to. The new key stands after every entry of its run whose home is
    /// h or below and before every entry whose home is above; free room above is preferred to
    /// free room below. Entries that make room move by their bytes; the returned slot holds
    /// stale bytes (or the sentinel) for the caller to construct over.
    uint64_t openSlot(uint64_t h) noexcept;

    /// Erases the entry in slot e and closes the hole; returns the slot that iteration visits
    /// next (or slotEnd()).
    Slot* eraseSlot(uint64_t e) noexcept;

    Slot* mySlots = nullptr;
    uint64_t myCapacity = 0;
};

/// The hash table from a UT_StringHolder key to a value V.
template <typename V>
class UT_OpenStringMap : public ut_OpenStringTable<ut_OpenStringMapSlot<V>>
{
    using Base = ut_OpenStringTable<ut_OpenStringMapSlot<V>>;

public:
    using typename Base::const_iterator;
    using typename Base::iterator;

    /// Adds the key with the value unless an equal key is present, which then stays unchanged
    /// and is returned with false (the offered value is dropped). The key is stored as a copy of
    /// the holder, sharing its representation, or moved in.
    std::pair<iterator, bool> insert(const UT_StringHolder& key, V value)
    {
        auto [slot, added] = this->insertUnique(key, std::move(value));
        return {this->makeIterator(slot), added};
    }
    std::pair<iterator, bool> insert(UT_StringHolder&& key, V value)
    {
        auto [slot, added] = this->insertUnique(std::move(key), std::move(value));
        return {this->makeIterator(slot), added};
    }

    /// The value of an equal key; when there is none, a new entry with a copy of the key (an
    /// owned copy of borrowed text) and the default value.
    V& operator[](const UT_StringHandle& key) { return this->insertUnique(key).first->myValue; }
};

/// The hash table of UT_StringHolder keys alone.
class UT_OpenStringSet : public ut_OpenStringTable<ut_OpenStringSetSlot>
{
public:
    /// Adds the key unless an equal key is present; returns the entry and whether it was added.
    std::pair<iterator, bool> insert(const UT_StringHolder& key)
    {
        auto [slot, added] = insertUnique(key);
        return {makeIterator(slot), added};
    }
    std::pair<iterator, bool> insert(UT_StringHolder&& key)
    {
        auto [slot, added] = insertUnique(std::move(key));
        return {makeIterator(slot), added};
    }

    /// Adds a copy of the text (in a new representation) unless an equal key is present; the
    /// text is only borrowed for the lookup. A null pointer or "" is the null key.
    std::pair<iterator, bool> insert(const char* text)
    {
        auto [slot, added] = insertUnique(UT_StringHandle(text));
        return {makeIterator(slot), added};
    }
};

// --- Placement, erase and rehash ----------------------------------------------------------------

template <typename SLOT>
uint64_t ut_OpenStringTable<SLOT>::openSlot(uint64_t h) noexcept
{
    if (isFree(h))
        return h;

    // p: the first slot above the entries that the new key must follow.
    uint64_t p = h;
    if (homeOf(h) <= h)
        for (++p; p < myCapacity && !isFree(p) && homeOf(p) <= h; ++p)
            ;

    // Free room above: the entries from p up move up by one.
    uint64_t f = p;
    while (f < myCapacity && !isFree(f))
        ++f;
    if (f < myCapacity)
    {
        moveSlots(p + 1, p, f - p);
        return p;
    }

    // The run reaches the end of the block: the entries below p move down by one instead.
    // Entries below h whose home is above h stay after the new key.
    if (p == h)
        while (p > 0 && !isFree(p - 1) && homeOf(p - 1) > h)
            --p;
    uint64_t e = p - 1;
    while (!isFree(e))
    {
        assert(e > 0 && "a new key needs a free slot");
        --e;
    }
    moveSlots(e, e + 1, p - 1 - e);
    return p - 1;
}

template <typename SLOT>
SLOT* ut_OpenStringTable<SLOT>::eraseSlot(uint64_t e) noexcept
{
    destroySlot(mySlots[e]);
    makeFree(mySlots[e]);
    if ((--countWord() & ~theForeignBlock) == 0)
        return slotEnd();

    const uint64_t last = myCapacity - 1;
    if (e < last && isFree(e + 1))
        return nextOccupied(mySlots + e + 2, slotEnd());

    // When the run above the hole reaches the end of the block, entries below the hole may
    // stand below their homes only because of it: the first of them and those above it move up
    // by one and the hole moves down to it.
    if (e > 0 && !isFree(e - 1))
    {
        uint64_t above = e + 1;
        while (above < myCapacity && !isFree(above))
            ++above;
        if (above == myCapacity)
        {
            uint64_t start = e - 1;
            while (start > 0 && !isFree(start - 1))
                --start;
            for (uint64_t d = start; d < e; ++d)
            {
                if (d < homeOf(d))
                {
                    moveSlots(d + 1, d, e - d);
                    makeFree(mySlots[d]);
                    return mySlots + e + 1;
                }
            }
        }
    }
    if (e == last)
        return slotEnd();

    // Shift back: entries above the hole whose home is at or below it move down into it.
    uint64_t i = e;
    while (i < last && !isFree(i + 1) && homeOf(i + 1) <= i)
    {
        moveSlots(i, i + 1, 1);
        ++i;
    }
    if (i == e)
        return mySlots + e + 1;
    makeFree(mySlots[i]);
    return mySlots + e;
}

template <typename SLOT>
void ut_OpenStringTable<SLOT>::rehash(uint64_t n)
{
    if (n == myCapacity)
        return;
    if (n == 0)
    {
        freeBlock();
        return;
    }
    const uint64_t count = size();
    Slot* oldSlots = mySlots;
    const uint64_t oldCapacity = myCapacity;
    const bool oldForeign = oldSlots && (countWord() & theForeignBlock);
    allocateBlock(std::max(n, count)); // the old block stays when this throws
    for (uint64_t i = 0; i < oldCapacity; ++i)
    {
        Slot& slot = oldSlots[i];
        if (slot.myKey.isSentinel())
            continue;
        const uint64_t to = openSlot(homeSlot(slotHash(slot.myKey)));
        std::memcpy(static_cast<void*>(mySlots + to), &slot, sizeof(Slot));
    }
    countWord() = count;
    if (oldSlots && !oldForeign)
        UTfreeMemory(oldSlots);
}
