/// UT_Array: the growable array of the whole library.
///
/// A contiguous block of elements with a capacity and a size, grown by a fixed rule, and able to
/// start in storage that lies inside the object itself (UT_InlineArray). Every subsystem keeps its
/// lists in it: worker pointers, option values, search-path entries, text spans, shared strings.
///
///     UT_Array<int> ids;
///     ids.append(7);               // capacity 4, size 1
///     for (int id : ids) ...
///
/// Layout: {data, capacity, size}, nothing else. An array uses inline storage exactly when its data
/// pointer equals the address directly behind these three fields; a plain UT_Array has nothing
/// there, so a heap block is never allowed to sit at that address.
///
/// Elements are relocated by their bytes (realloc, memcpy, memmove), never by copy or move
/// constructors: an element type must not depend on its own address. This holds for numbers,
/// pointers, UT_StringHolder, UT_TextSpan and UT_Array itself (but not for UT_InlineArray).
///
/// Zero elements: new slots that an operation creates (resize, insert past the end, appendZero...)
/// are value-initialised: numbers 0, pointers null, shared strings null.
///
/// Heap storage comes from malloc or realloc and goes back through UTfreeMemory. An array is used
/// by one thread at a time.
#pragma once

#include "UT_FreeMemory.h"

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

/// The growth rule: the capacity an array of capacity c takes when an element is added while it
/// is full. 4 below 4, 8 below 8, then (c + 16) rounded down to a multiple of 16 below 128,
/// (c + 128) rounded down to a multiple of 128 below 1024, and c + c / 8 from 1024 on:
/// 4, 8, 16, 32, 48, ... 128, 256, ... 1024, 1152, 1296, ...
int64_t UTarrayNextCapacity(int64_t capacity);

// Heap blocks of the arrays. These take and return blocks only, never an array: an array whose
// address does not escape keeps its header in registers through a loop of appends. Each throws
// std::bad_alloc when the heap is exhausted, leaving the old block unchanged.

/// A malloc block of bytes (> 0).
[[gnu::returns_nonnull]] void* UTarrayAllocate(size_t bytes);

/// realloc of block (malloc when it is null) to bytes (> 0).
[[gnu::returns_nonnull]] void* UTarrayReallocate(void* block, size_t bytes);

/// For a block that came back at its array's inline address, where it would be taken for inline
/// storage: a fresh block of bytes holding the first keep bytes; the first block is freed.
[[gnu::returns_nonnull]] void* UTarrayMoveAside(void* block, size_t bytes, size_t keep);

/// The storage of a full array grown by the growth rule.
struct UT_ArrayBlock
{
    void* data;
    int64_t capacity;
};

/// Grows the full storage of an array of capacity elements of elementSize bytes, size of them
/// live, to the next step of the growth rule: inline storage (fromInline) is copied into a
/// fresh block; a heap block (or none) is reallocated, unless it already has the room (small
/// blocks are allocated with room to spare). The caller checks the new block against its inline
/// address.
UT_ArrayBlock UTarrayGrow(void* data, int64_t capacity, int64_t size, size_t elementSize,
                          bool fromInline);

template <typename T>
class UT_Array
{
public:
    /// Iterator over the elements in either direction: {current position, the other end}.
    /// The reverse form steps by -1 and dereferences the element before its position, so that
    /// rbegin() sits at data + size and reads the last element.
    template <typename E, bool FORWARD>
    class base_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::remove_const_t<E>;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;

        base_iterator() = default;
        base_iterator(E* current, E* end) : myCurrent(current), myEnd(end) {}
        /// An iterator converts to its const form.
        template <typename E2>
            requires(!std::is_same_v<E2, E> && std::is_convertible_v<E2*, E*>)
        base_iterator(const base_iterator<E2, FORWARD>& other)
            : myCurrent(other.myCurrent), myEnd(other.myEnd)
        {
        }

        reference operator*() const { return FORWARD ? *myCurrent : myCurrent[-1]; }
        pointer operator->() const { return &**this; }
        /// The element i steps further on in this iterator's direction.
        reference operator[](difference_type i) const
        {
            return FORWARD ? myCurrent[i] : myCurrent[-1 - i];
        }

        base_iterator& operator++()
        {
            myCurrent += step;
            return *this;
        }
        base_iterator operator++(int)
        {
            base_iterator old = *this;
            myCurrent += step;
            return old;
        }
        base_iterator& operator--()
        {
            myCurrent -= step;
            return *this;
        }
        base_iterator operator--(int)
        {
            base_iterator old = *this;
            myCurrent -= step;
            return old;
        }
        base_iterator& operator+=(difference_type n)
        {
            myCurrent += step * n;
            return *this;
        }
        base_iterator& operator-=(difference_type n)
        {
            myCurrent -= step * n;
            return *this;
        }
        friend base_iterator operator+(base_iterator it, difference_type n) { return it += n; }
        friend base_iterator operator+(difference_type n, base_iterator it) { return it += n; }
        friend base_iterator operator-(base_iterator it, difference_type n) { return it -= n; }
        /// The number of steps from b to a; it - array.begin() is the distance from the start.
        friend difference_type operator-(const base_iterator& a, const base_iterator& b)
        {
            return FORWARD ? a.myCurrent - b.myCurrent : b.myCurrent - a.myCurrent;
        }

        friend bool operator==(const base_iterator& a, const base_iterator& b)
        {
            return a.myCurrent == b.myCurrent;
        }
        friend auto operator<=>(const base_iterator& a, const base_iterator& b)
        {
            return FORWARD ? a.myCurrent <=> b.myCurrent : b.myCurrent <=> a.myCurrent;
        }

        /// True when the iterator has reached the end it was made with.
        bool atEnd() const { return myCurrent == myEnd; }

    private:
        template <typename, bool>
        friend class base_iterator;
        friend class UT_Array;

        static constexpr difference_type step = FORWARD ? 1 : -1;

        E* myCurrent = nullptr;
        E* myEnd = nullptr;
    };

    using value_type = T;
    using iterator = base_iterator<T, true>;
    using const_iterator = base_iterator<const T, true>;
    using reverse_iterator = base_iterator<T, false>;
    using const_reverse_iterator = base_iterator<const T, false>;

    // ---- Construction and assignment --------------------------------------------------------

    /// An empty array: data null, capacity 0, size 0.
    UT_Array() noexcept : myData(nullptr), myCapacity(0), mySize(0) {}

    /// Room for capacity elements (no block for 0), size 0.
    explicit UT_Array(int64_t capacity) : UT_Array(capacity, 0) {}

    /// Room for capacity elements and min(capacity, size) zero elements.
    UT_Array(int64_t capacity, int64_t size) : UT_Array()
    {
        if (capacity <= 0)
            return;
        myData = allocateStorage(capacity);
        myCapacity = capacity;
        mySize = std::clamp<int64_t>(size, 0, capacity);
        zeroConstruct(myData, mySize);
    }

    /// Copies of the elements [begin, end): capacity = size = end - begin.
    template <typename U>
        requires std::is_convertible_v<U*, const T*>
    UT_Array(U* begin, U* end) : UT_Array()
    {
        const int64_t n = end - begin;
        if (n <= 0)
            return;
        myData = allocateStorage(n);
        myCapacity = n;
        std::uninitialized_copy_n(static_cast<const T*>(begin), n, myData);
        mySize = n;
    }

    /// Capacity = size = the source's size, each element copied; an empty source gives no block.
    UT_Array(const UT_Array& src) : UT_Array(src.myData, src.myData + src.mySize) {}

    /// Takes the source's block; a source in inline storage has its elements moved out one by
    /// one into a block of exactly its size, since its storage cannot change hands.
    UT_Array(UT_Array&& src) : UT_Array()
    {
        if (!src.usesInlineStorage())
        {
            takeHeader(src);
            return;
        }
        if (src.mySize == 0)
            return;
        myData = allocateStorage(src.mySize);
        myCapacity = src.mySize;
        moveElementsFrom(src);
    }

    /// Heap storage is freed; inline storage is only emptied.
    ~UT_Array()
    {
        // changeCapacity(0), written out so that the array's address does not escape.
        destroy(myData, mySize);
        if (isHeapBuffer())
            freeBlock(myData);
    }

    /// Nothing for self-assignment; otherwise the capacity is raised exactly to the source's
    /// size when smaller and the elements are replaced by copies of the source's.
    UT_Array& operator=(const UT_Array& src)
    {
        if (this != &src)
            assign(src.myData, src.myData + src.mySize);
        return *this;
    }

    /// Takes the source's block (freeing this array's heap block; an inline block is kept); a
    /// source in inline storage has its elements moved over one by one. The source ends with
    /// size 0.
    UT_Array& operator=(UT_Array&& src)
    {
        if (this == &src)
            return *this;
        if (src.usesInlineStorage())
        {
            clear();
            raiseCapacity(src.mySize);
            moveElementsFrom(src);
            return *this;
        }
        clear();
        if (isHeapBuffer())
            freeBlock(myData);
        takeHeader(src);
        return *this;
    }

    /// As copy assignment, from the elements [begin, end). The range must not lie inside this
    /// array (there is no self test).
    void assign(const T* begin, const T* end)
    {
        assert(begin == end || indexOf(begin) < 0);
        const int64_t n = end - begin;
        clear();
        raiseCapacity(n);
        if (n > 0)
            std::uninitialized_copy_n(begin, n, myData);
        mySize = std::max<int64_t>(n, 0);
    }

    /// Points the header at a block that the caller owns; nothing is copied or freed. The
    /// caller decides who frees the block afterwards.
    void useExternalStorage(T* data, int64_t size, int64_t capacity)
    {
        myData = data;
        mySize = size;
        myCapacity = capacity;
    }
    void useExternalStorage(T* data, int64_t count) { useExternalStorage(data, count, count); }

    /// Clears the header to empty without destroying or freeing anything.
    void forgetStorage()
    {
        myData = nullptr;
        myCapacity = 0;
        mySize = 0;
    }

    // ---- Size and capacity ------------------------------------------------------------------

    /// Sets the capacity to exactly n. Inline storage never shrinks and is never freed: below the
    /// size the dropped elements are destroyed, and it is left only for a heap block of more
    /// than its room. On heap storage 0 frees the block and empties the header; a smaller n
    /// first destroys the elements from n on. No element is constructed here.
    void changeCapacity(int64_t n);

    /// Raises the capacity with the growth rule: nothing when it already holds n, otherwise
    /// changeCapacity(max(n, next step of the rule)).
    void ensureCapacity(int64_t n)
    {
        if (myCapacity < n)
            changeCapacity(std::max(n, UTarrayNextCapacity(myCapacity)));
    }

    /// changeCapacity(n) only when the capacity is below n.
    void raiseCapacity(int64_t n)
    {
        if (myCapacity < n)
            changeCapacity(n);
    }

    /// Sets the size to n (below 0 counts as 0). The capacity is raised to exactly n when too
    /// small (not by the growth rule); new elements are zero, dropped ones are destroyed.
    void resize(int64_t n)
    {
        n = std::max<int64_t>(n, 0);
        if (n == mySize)
            return;
        raiseCapacity(n);
        setSizeInPlace(n);
    }

    /// resize(n) with the capacity raised by the growth rule.
    void resizeWithGrowth(int64_t n)
    {
        ensureCapacity(n);
        resize(n);
    }

    /// resize(n) only when the size is below n.
    void growTo(int64_t n)
    {
        if (mySize < n)
            resize(n);
    }

    /// resize(n) only when 0 <= n < size.
    void shrinkTo(int64_t n)
    {
        if (n >= 0 && n < mySize)
            resize(n);
    }

    /// Destroys every element; the capacity and the storage stay.
    void clear()
    {
        destroy(myData, mySize);
        mySize = 0;
    }

    // ---- Accessors --------------------------------------------------------------------------

    int64_t size() const { return mySize; }
    int64_t capacity() const { return myCapacity; }
    bool isEmpty() const { return mySize == 0; }
    T* data() { return myData; }
    const T* data() const { return myData; }

    /// The element at i, unchecked.
    T& operator[](int64_t i)
    {
        assert(indexInRange(i));
        return myData[i];
    }
    const T& operator[](int64_t i) const
    {
        assert(indexInRange(i));
        return myData[i];
    }
    T& last()
    {
        assert(mySize > 0);
        return myData[mySize - 1];
    }
    const T& last() const
    {
        assert(mySize > 0);
        return myData[mySize - 1];
    }

    /// True when 0 <= i < size.
    bool indexInRange(int64_t i) const { return i >= 0 && i < mySize; }

    /// True unless the data pointer is the inline address (an empty array counts as heap).
    bool isHeapBuffer() const { return myData != inlineAddress(); }

    /// The index of the element at address p, or -1 when p is not one of the live elements.
    int64_t indexOf(const T* p) const
    {
        const uintptr_t offset =
            reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(myData);
        if (offset >= static_cast<uintptr_t>(mySize) * sizeof(T) || offset % sizeof(T) != 0)
            return -1;
        return static_cast<int64_t>(offset / sizeof(T));
    }

    /// Bytes of element storage (capacity times the element size), plus the array object itself
    /// when inclusive is set.
    int64_t getMemoryUsage(bool inclusive = false) const
    {
        return myCapacity * int64_t(sizeof(T)) + (inclusive ? int64_t(sizeof(*this)) : 0);
    }

    /// Element i, first growing the array (by the growth rule, with zero elements) to i + 1 when
    /// i is at or past the size.
    T& elementAutoGrow(int64_t i)
    {
        assert(i >= 0);
        if (i >= mySize)
            resizeWithGrowth(i + 1);
        return myData[i];
    }

    // ---- Adding -----------------------------------------------------------------------------

    /// Appends a copy of t and returns its index. t may be an element of this array.
    int64_t append(const T& t)
    {
        if constexpr (theAppendByValue)
            return appendValue(t);
        else
            return appendReference<const T&>(t);
    }

    /// Appends t by moving it (t is left as a moved-from, zero element) and returns its index.
    int64_t append(T&& t)
    {
        if constexpr (theAppendByValue)
            return appendValue(t);
        else
            return appendReference<T&&>(std::move(t));
    }

    /// Appends copies of count elements of a plain sequence, raising the capacity by the growth
    /// rule. The sequence may lie inside this array.
    void appendElements(const T* elements, int64_t count)
    {
        assert(count >= 0);
        if (count <= 0)
            return;
        const int64_t own = indexOf(elements);
        ensureCapacity(mySize + count);
        const T* src = own >= 0 ? myData + own : elements;
        std::uninitialized_copy_n(src, count, myData + mySize);
        mySize += count;
    }

    /// Appends count copies of t (nothing for count <= 0). t may be an element of this array.
    void appendCopies(const T& t, int64_t count)
    {
        if (count <= 0)
            return;
        const int64_t own = indexOf(&t);
        ensureCapacity(mySize + count);
        const T& src = own >= 0 ? myData[own] : t;
        std::uninitialized_fill_n(myData + mySize, count, src);
        mySize += count;
    }

    /// Appends copies of every element of other (which may be this array); returns the new size.
    int64_t appendAll(const UT_Array& other)
    {
        const int64_t n = other.mySize;
        if (n == 0)
            return mySize;
        ensureCapacity(mySize + n);
        std::uninitialized_copy_n(other.myData, n, myData + mySize);
        mySize += n;
        return mySize;
    }

    /// Moves every element of other to the end of this array; other ends with size 0 and keeps
    /// its storage. Returns the new size.
    int64_t absorb(UT_Array& other)
    {
        assert(&other != this);
        if (&other == this || other.mySize == 0)
            return mySize;
        ensureCapacity(mySize + other.mySize);
        relocate(myData + mySize, other.myData, other.mySize);
        mySize += other.mySize;
        other.mySize = 0;
        return mySize;
    }

    /// Appends one zero element and returns its index.
    int64_t appendZero()
    {
        ensureCapacity(mySize + 1);
        zeroConstruct(myData + mySize, 1);
        return mySize++;
    }

    /// Inserts a copy of t at index and returns index. index = size appends; an index past the
    /// size first fills the gap with zero elements; otherwise the elements from index on move up
    /// one place. t may be an element of this array.
    int64_t insert(const T& t, int64_t index) { return insertAt<const T&>(t, index); }
    /// As insert by copy, moving from t.
    int64_t insert(T&& t, int64_t index) { return insertAt<T&&>(std::move(t), index); }

    /// Inserts one zero element at index (as insert) and returns index.
    int64_t insertZero(int64_t index) { return insertZeros(index, 1); }

    /// Inserts count zero elements at index: the tail moves up by count, or, when index is at or
    /// past the size, the array is extended with zeros up to index + count. Returns index.
    int64_t insertZeros(int64_t index, int64_t count)
    {
        assert(index >= 0 && count >= 0);
        if (count <= 0)
            return index;
        if (index >= mySize)
        {
            resizeWithGrowth(index + count);
            return index;
        }
        ensureCapacity(mySize + count);
        relocate(myData + index + count, myData + index, mySize - index);
        zeroConstruct(myData + index, count);
        mySize += count;
        return index;
    }

    // ---- Removing and rearranging -----------------------------------------------------------

    /// Destroys element i and moves the later elements down one place; returns i, or -1 (doing
    /// nothing) for an index outside 0 .. size-1.
    int64_t removeAt(int64_t i)
    {
        if (!indexInRange(i))
            return -1;
        std::destroy_at(myData + i);
        relocate(myData + i, myData + i + 1, mySize - i - 1);
        --mySize;
        return i;
    }
    /// removeAt for the element an iterator stands on.
    int64_t removeAt(const_iterator it) { return removeAt(it.myCurrent - myData); }

    /// Destroys the last element; nothing on an empty array.
    void popBack()
    {
        if (mySize == 0)
            return;
        --mySize;
        std::destroy_at(myData + mySize);
    }

    /// Destroys the elements [begin, end) and moves the later ones down.
    /// 0 <= begin <= end <= size is the caller's duty.
    void eraseRange(int64_t begin, int64_t end)
    {
        assert(0 <= begin && begin <= end && end <= mySize);
        if (begin >= end)
            return;
        destroy(myData + begin, end - begin);
        relocate(myData + begin, myData + end, mySize - end);
        mySize -= end - begin;
    }

    /// Moves the elements [begin, end) by their bytes into dest, which ends holding exactly
    /// them (elements it held before are destroyed; its capacity is raised exactly when too
    /// small). This array keeps its other elements in order, without destroying the moved ones.
    void moveRangeOut(int64_t begin, int64_t end, UT_Array& dest)
    {
        assert(0 <= begin && begin <= end && end <= mySize);
        const int64_t n = end - begin;
        if (&dest == this)
        {
            destroy(myData + end, mySize - end);
            destroy(myData, begin);
            relocate(myData, myData + begin, n);
            mySize = n;
            return;
        }
        dest.clear();
        dest.raiseCapacity(n);
        relocate(dest.myData, myData + begin, n);
        dest.mySize = n;
        relocate(myData + begin, myData + end, mySize - end);
        mySize -= n;
    }

    /// Moves count elements starting at from as one block to position to; the elements in
    /// between shift to make room. from and to below 0 count as 0, count is cut to size - from
    /// and to is lowered so that to + count <= size. Nothing when from = to or count <= 0.
    void relocateRange(int64_t from, int64_t to, int64_t count);

    /// Rotates the elements n places towards the end (the last n come first); n is taken modulo
    /// the size, a negative n rotates the other way. [a, b, c]: rotate(1) -> [c, a, b],
    /// rotate(-1) -> [b, c, a].
    void rotate(int64_t n)
    {
        if (mySize == 0)
            return;
        n %= mySize;
        if (n < 0)
            n += mySize;
        if (n == 0)
            return;
        // Either move the last n elements to the front or the others behind them, whichever
        // leaves fewer elements for the temporary block.
        if (n <= mySize - n)
            relocateRange(0, n, mySize - n);
        else
            relocateRange(mySize - n, 0, n);
    }

    /// Reverses the order of the elements.
    void reverse()
    {
        for (int64_t i = 0, j = mySize - 1; i < j; ++i, --j)
            swapBytes(myData + i, myData + j);
    }

    /// Every element becomes a copy of value (which may be an element of this array).
    void assignAll(const T& value)
    {
        for (int64_t i = 0; i < mySize; ++i)
            myData[i] = value;
    }

    /// Exchanges the contents of two arrays: the three header fields when neither uses inline
    /// storage, and element moves otherwise, since inline storage cannot change hands.
    void swap(UT_Array& other)
    {
        if (this == &other)
            return;
        if (!usesInlineStorage() && !other.usesInlineStorage())
        {
            std::swap(myData, other.myData);
            std::swap(myCapacity, other.myCapacity);
            std::swap(mySize, other.mySize);
            return;
        }
        UT_Array held(std::move(*this));
        *this = std::move(other);
        other = std::move(held);
    }

    // ---- Searching, sorting and set operations ----------------------------------------------
    //
    // Comparison callbacks take two element pointers (or an element pointer and a key pointer)
    // and return an int whose sign alone counts: negative when the first sorts before the
    // second, 0 when the two are equivalent. Predicates take an element pointer and the
    // caller's value and answer non-zero for a match. "Sorted" means ordered by the callback
    // that the operation is given; nothing checks it.
    //
    //     auto byValue = [](const int* a, const int* b) { return (*a > *b) - (*a < *b); };
    //     ids.sort(byValue);
    //     ids.insertSortedUnique(7, byValue);   // the index of 7, inserted or found
    //     ids.findSorted(7, byValue);           // the first 7, or -1

    /// The first index at or after start whose element equals t (by T's ==), or -1; also -1
    /// when start is at or past the size. A negative start counts as 0.
    int64_t find(const T& t, int64_t start = 0) const
    {
        for (int64_t i = std::max<int64_t>(start, 0); i < mySize; ++i)
        {
            if (myData[i] == t)
                return i;
        }
        return -1;
    }

    /// The first index whose element satisfies predicate(element, value), or the size (not -1)
    /// when none does.
    template <typename Predicate, typename V>
    int64_t findMatch(Predicate predicate, const V& value) const
    {
        for (int64_t i = 0; i < mySize; ++i)
        {
            if (predicate(myData + i, value))
                return i;
        }
        return mySize;
    }

    /// With checkFirst, the index of an element equal to t when there is one; otherwise t is
    /// appended and its index returned.
    int64_t appendIfNew(const T& t, bool checkFirst)
    {
        if (checkFirst)
        {
            const int64_t found = find(t);
            if (found >= 0)
                return found;
        }
        return append(t);
    }

    /// Removes the first element equal to t and returns its index, or -1 when there is none.
    int64_t removeFirstEqual(const T& t)
    {
        const int64_t found = find(t);
        return found >= 0 ? removeAt(found) : -1;
    }

    /// True for the same array; false for different sizes; otherwise true when
    /// compare(element i, a copy of the other's element i) is 0 for every i.
    template <typename Compare>
    bool equalsBy(const UT_Array& other, Compare compare) const
    {
        if (this == &other)
            return true;
        if (mySize != other.mySize)
            return false;
        for (int64_t i = 0; i < mySize; ++i)
        {
            const T copy(other.myData[i]);
            if (compare(myData + i, &copy) != 0)
                return false;
        }
        return true;
    }

    /// Orders the elements so that a comes before b when compare(a, b) < 0: an unstable
    /// introspective sort (quicksort partitions with a depth budget, heap sort once the budget
    /// is spent, insertion sort for short runs). Elements are exchanged by their bytes; none is
    /// copied or destroyed. The order of equivalent elements is not defined.
    template <typename Compare>
    void sort(Compare compare)
    {
        if (mySize < 2)
            return;
        auto less = [&compare](const T* a, const T* b) { return compare(a, b) < 0; };
        int64_t depth = 0;
        for (int64_t n = mySize; n > 1; n >>= 1)
            depth += 2;
        introSort(myData, myData + mySize, depth, less);
        finalInsertionSort(myData, myData + mySize, less);
    }

    /// A binary search by compare(key, element), as the C library's bsearch: the index of an
    /// equivalent element, or -1 (also for an empty array). Which of several equivalent
    /// elements is found is not defined.
    template <typename K, typename Compare>
    int64_t searchSorted(const K& key, Compare compare) const
    {
        int64_t lo = 0, hi = mySize;
        while (lo < hi)
        {
            const int64_t mid = lo + (hi - lo) / 2;
            const int c = compare(&key, myData + mid);
            if (c < 0)
                hi = mid;
            else if (c > 0)
                lo = mid + 1;
            else
                return mid;
        }
        return -1;
    }

    /// The first element equivalent to key by compare(element, key): the lower bound of
    /// compare(element, key) < 0, or -1 when the element there is not equivalent (or there is
    /// none).
    template <typename K, typename Compare>
    int64_t findSorted(const K& key, Compare compare) const
    {
        int64_t lo = 0, count = mySize;
        while (count > 0)
        {
            const int64_t half = count / 2;
            if (compare(myData + lo + half, &key) < 0)
            {
                lo += half + 1;
                count -= half + 1;
            }
            else
                count = half;
        }
        return lo < mySize && compare(myData + lo, &key) == 0 ? lo : -1;
    }

    /// Inserts t at its sorted place unless an equivalent element is there; returns the index
    /// of the inserted element or of the equivalent one found.
    template <typename Compare>
    int64_t insertSortedUnique(const T& t, Compare compare)
    {
        return insertSortedAt<const T&>(t, compare, true);
    }
    template <typename Compare>
    int64_t insertSortedUnique(T&& t, Compare compare)
    {
        return insertSortedAt<T&&>(std::move(t), compare, true);
    }

    /// Inserts t at its sorted place and returns its index; an equivalent element met by the
    /// binary search gets t in front of it, so duplicates are kept.
    template <typename Compare>
    int64_t insertSorted(const T& t, Compare compare)
    {
        return insertSortedAt<const T&>(t, compare, false);
    }
    template <typename Compare>
    int64_t insertSorted(T&& t, Compare compare)
    {
        return insertSortedAt<T&&>(std::move(t), compare, false);
    }

    /// Keeps the first element of every run of equal neighbours (T's ==) and returns how many
    /// were removed; a sorted array is left with each value once.
    int64_t removeAdjacentDuplicates()
    {
        if (mySize < 2)
            return 0;
        int64_t kept = 1;
        for (int64_t i = 1; i < mySize; ++i)
        {
            if (myData[i] == myData[kept - 1])
                continue;
            if (i != kept)
                myData[kept] = std::move(myData[i]);
            ++kept;
        }
        const int64_t removed = mySize - kept;
        setSizeInPlace(kept);
        return removed;
    }

    // Set operations on sorted arrays, this array being the first range and other the second.
    // They follow the standard algorithms on sorted ranges (set_intersection, set_difference,
    // set_union, includes), with a before b when compare(a, b) < 0: where both ranges hold
    // equivalent elements the element is taken from this array, and runs of equivalent
    // elements pair off one to one. The forms that change this array build the result in a
    // new array and take over its storage; the others append it to dest.

    /// The elements of this array that have an equivalent in other.
    template <typename Compare>
    void intersectSorted(const UT_Array& other, Compare compare)
    {
        replaceBySetResult(other, compare, &UT_Array::appendIntersection<Compare>);
    }
    template <typename Compare>
    void intersectSorted(const UT_Array& other, UT_Array& dest, Compare compare) const
    {
        appendSetResult(other, dest, compare, &UT_Array::appendIntersection<Compare>);
    }

    /// The elements of this array that have no equivalent in other.
    template <typename Compare>
    void subtractSorted(const UT_Array& other, Compare compare)
    {
        replaceBySetResult(other, compare, &UT_Array::appendDifference<Compare>);
    }
    template <typename Compare>
    void subtractSorted(const UT_Array& other, UT_Array& dest, Compare compare) const
    {
        appendSetResult(other, dest, compare, &UT_Array::appendDifference<Compare>);
    }

    /// The merge of both arrays, keeping the relative order of each.
    template <typename Compare>
    void uniteSorted(const UT_Array& other, Compare compare)
    {
        replaceBySetResult(other, compare, &UT_Array::appendUnion<Compare>);
    }
    template <typename Compare>
    void uniteSorted(const UT_Array& other, UT_Array& dest, Compare compare) const
    {
        appendSetResult(other, dest, compare, &UT_Array::appendUnion<Compare>);
    }

    /// True when every element of other has an equivalent in this array (runs pair off one
    /// to one); an empty other is contained in anything.
    template <typename Compare>
    bool containsSorted(const UT_Array& other, Compare compare) const
    {
        const T* a = myData;
        const T* aEnd = myData + mySize;
        const T* b = other.myData;
        const T* bEnd = other.myData + other.mySize;
        for (; b != bEnd; ++a)
        {
            if (a == aEnd || compare(b, a) < 0)
                return false;
            if (compare(a, b) >= 0)
                ++b;
        }
        return true;
    }

    // A binary max-heap: every parent p and child c satisfy compare(p, c) >= 0.

    /// Appends t and lets it rise while its parent sorts before it; returns the index where it
    /// came to rest.
    template <typename Compare>
    int64_t heapPush(const T& t, Compare compare)
    {
        int64_t i = append(t);
        T value(std::move(myData[i]));
        while (i > 0)
        {
            const int64_t parent = (i - 1) / 2;
            if (compare(myData + parent, &value) >= 0)
                break;
            myData[i] = std::move(myData[parent]);
            i = parent;
        }
        myData[i] = std::move(value);
        return i;
    }

    /// Removes and returns the top element: the last element takes its place and sinks,
    /// exchanged by bytes with its larger child, until neither child sorts after it. The array
    /// must not be empty.
    template <typename Compare>
    T heapPop(Compare compare)
    {
        assert(mySize > 0);
        T result(std::move(myData[0]));
        if (mySize > 1)
            myData[0] = std::move(myData[mySize - 1]);
        popBack();
        siftDown(myData, 0, mySize, [&compare](const T* a, const T* b)
                 { return compare(a, b) < 0; });
        return result;
    }

    // ---- Storage ----------------------------------------------------------------------------

    /// A fresh malloc block for n elements (null for n <= 0) that is never this array's inline
    /// address.
    T* allocateStorage(int64_t n)
    {
        if (n <= 0)
            return nullptr;
        return avoidInline(UTarrayAllocate(bytesFor(n)), n, 0);
    }

    // ---- Iteration --------------------------------------------------------------------------

    iterator begin() { return {myData, myData + mySize}; }
    iterator end() { return {myData + mySize, myData + mySize}; }
    const_iterator begin() const { return {myData, myData + mySize}; }
    const_iterator end() const { return {myData + mySize, myData + mySize}; }
    reverse_iterator rbegin() { return {myData + mySize, myData}; }
    reverse_iterator rend() { return {myData, myData}; }
    const_reverse_iterator rbegin() const { return {myData + mySize, myData}; }
    const_reverse_iterator rend() const { return {myData, myData}; }

protected:
    /// The address directly behind the header: where inline storage lives.
    T* inlineAddress() const
    {
        return reinterpret_cast<T*>(
            reinterpret_cast<char*>(const_cast<UT_Array*>(this)) + sizeof(UT_Array));
    }
    bool usesInlineStorage() const { return myData == inlineAddress(); }

private:
    static size_t bytesFor(int64_t n) { return static_cast<size_t>(n) * sizeof(T); }

    /// Every heap block of an array goes back to the heap here.
    static void freeBlock(void* block) { UTfreeMemory(block); }

    /// Moves n elements by their bytes; the ranges may overlap.
    static void relocate(T* dst, const T* src, int64_t n)
    {
        if (n > 0)
            std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), bytesFor(n));
    }

    static void swapBytes(T* a, T* b)
    {
        alignas(T) unsigned char held[sizeof(T)];
        std::memcpy(held, static_cast<const void*>(a), sizeof(T));
        std::memcpy(static_cast<void*>(a), static_cast<const void*>(b), sizeof(T));
        std::memcpy(static_cast<void*>(b), held, sizeof(T));
    }

    static void destroy(T* first, int64_t n)
    {
        if (n > 0)
            std::destroy_n(first, n);
    }

    static void zeroConstruct(T* first, int64_t n)
    {
        if (n > 0)
            std::uninitialized_value_construct_n(first, n);
    }

    /// Sets the size to n within the present capacity: zero elements added or elements destroyed.
    void setSizeInPlace(int64_t n)
    {
        assert(n <= myCapacity);
        if (n > mySize)
            zeroConstruct(myData + mySize, n - mySize);
        else
            destroy(myData + n, mySize - n);
        mySize = n;
    }

    void takeHeader(UT_Array& src)
    {
        myData = src.myData;
        myCapacity = src.myCapacity;
        mySize = src.mySize;
        src.forgetStorage();
    }

    /// Moves src's elements one by one behind this array's elements (the room is there) and
    /// empties src, whose storage stays.
    void moveElementsFrom(UT_Array& src)
    {
        assert(mySize + src.mySize <= myCapacity);
        for (int64_t i = 0; i < src.mySize; ++i)
            new (myData + mySize + i) T(std::move(src.myData[i]));
        mySize += src.mySize;
        src.clear();
    }

    /// A block at the inline address would be taken for inline storage: move it aside.
    T* avoidInline(void* block, int64_t capacity, int64_t keep)
    {
        if (block == inlineAddress()) [[unlikely]]
            block = UTarrayMoveAside(block, bytesFor(capacity), bytesFor(keep));
        return static_cast<T*>(block);
    }

    /// The growth of a full array by the growth rule: the work is out of line (UTarrayGrow) and
    /// sees only the block, so that an append loop keeps the header in registers.
    void growFull()
    {
        const UT_ArrayBlock grown = UTarrayGrow(static_cast<void*>(myData), myCapacity, mySize,
                                                sizeof(T), usesInlineStorage());
        myData = avoidInline(grown.data, grown.capacity, mySize);
        myCapacity = grown.capacity;
    }

    /// Small plain elements are copied before the storage can move, which settles the case of
    /// an element of the array itself without looking at its address, and lets the copy stay
    /// in registers.
    static constexpr bool theAppendByValue =
        std::is_trivially_copyable_v<T> && sizeof(T) <= 2 * sizeof(void*);

    int64_t appendValue(const T value)
    {
        const int64_t size = mySize;
        if (size == myCapacity) [[unlikely]]
            growFull();
        new (myData + size) T(value);
        mySize = size + 1;
        return size;
    }

    /// Any other element is copied or moved from its place; an element of this array is found
    /// again by its index once the storage has moved.
    template <typename Ref>
    int64_t appendReference(Ref&& t)
    {
        const int64_t size = mySize;
        T* src = const_cast<T*>(&t);
        if (size == myCapacity) [[unlikely]]
        {
            const int64_t own = indexOf(src);
            growFull();
            if (own >= 0)
                src = myData + own;
        }
        new (myData + size) T(static_cast<Ref&&>(*src));
        mySize = size + 1;
        return size;
    }

    // ---- Sorting and set-operation helpers ---------------------------------------------------

    /// Runs of at most this many elements are left to the insertion sort.
    static constexpr int64_t theInsertionRun = 16;

    /// The element bytes held aside while a run shifts: not a live object, only read through
    /// the comparison and copied back.
    struct HeldBytes
    {
        alignas(T) unsigned char bytes[sizeof(T)];
        const T* get() const { return reinterpret_cast<const T*>(bytes); }
    };

    static void copyBytes(T* dst, const void* src)
    {
        std::memcpy(static_cast<void*>(dst), src, sizeof(T));
    }

    /// Quicksort partitions down to runs of theInsertionRun, heap sort once depth reaches 0.
    template <typename Less>
    static void introSort(T* first, T* last, int64_t depth, Less& less)
    {
        while (last - first > theInsertionRun)
        {
            if (depth == 0)
            {
                heapSortRange(first, last, less);
                return;
            }
            --depth;
            T* cut = partitionAroundMedian(first, last, less);
            introSort(cut, last, depth, less);
            last = cut;
        }
    }

    /// Moves the median of the second, middle and last elements to first and partitions the
    /// rest around it; returns where the upper part starts.
    template <typename Less>
    static T* partitionAroundMedian(T* first, T* last, Less& less)
    {
        T* a = first + 1;
        T* b = first + (last - first) / 2;
        T* c = last - 1;
        if (less(a, b))
        {
            if (less(b, c))
                swapBytes(first, b);
            else if (less(a, c))
                swapBytes(first, c);
            else
                swapBytes(first, a);
        }
        else if (less(a, c))
            swapBytes(first, a);
        else if (less(b, c))
            swapBytes(first, c);
        else
            swapBytes(first, b);

        // Both scans stop at an element equivalent to the pivot, which bounds them without
        // range checks: the pivot stays at first, and the median rule put an element no
        // smaller than it in the range.
        const T* pivot = first;
        T* lo = first + 1;
        T* hi = last;
        while (true)
        {
            while (less(lo, pivot))
                ++lo;
            --hi;
            while (less(pivot, hi))
                --hi;
            if (!(lo < hi))
                return lo;
            swapBytes(lo, hi);
            ++lo;
        }
    }

    /// Insertion sort over the whole array once the partitions are done: guarded over the
    /// first run, unguarded behind it, where an element no larger already stands in front.
    template <typename Less>
    static void finalInsertionSort(T* first, T* last, Less& less)
    {
        if (last - first <= theInsertionRun)
        {
            insertionSort(first, last, less);
            return;
        }
        insertionSort(first, first + theInsertionRun, less);
        for (T* i = first + theInsertionRun; i != last; ++i)
            unguardedInsert(i, less);
    }

    template <typename Less>
    static void insertionSort(T* first, T* last, Less& less)
    {
        for (T* i = first + 1; i < last; ++i)
        {
            if (less(i, first))
            {
                HeldBytes held;
                std::memcpy(held.bytes, static_cast<const void*>(i), sizeof(T));
                relocate(first + 1, first, i - first);
                copyBytes(first, held.bytes);
            }
            else
                unguardedInsert(i, less);
        }
    }

    /// Shifts the element at i down past the larger elements before it.
    template <typename Less>
    static void unguardedInsert(T* i, Less& less)
    {
        HeldBytes held;
        std::memcpy(held.bytes, static_cast<const void*>(i), sizeof(T));
        T* before = i - 1;
        while (less(held.get(), before))
        {
            copyBytes(i, before);
            i = before;
            --before;
        }
        copyBytes(i, held.bytes);
    }

    /// Lets the element at a sink in the heap [first, first + n) until no child sorts after
    /// it, exchanging it by bytes with its larger child.
    template <typename Less>
    static void siftDown(T* first, int64_t a, int64_t n, Less less)
    {
        while (true)
        {
            int64_t c = a;
            if (2 * a + 1 < n && less(first + a, first + 2 * a + 1))
                c = 2 * a + 1;
            if (2 * a + 2 < n && less(first + c, first + 2 * a + 2))
                c = 2 * a + 2;
            if (c == a)
                return;
            swapBytes(first + a, first + c);
            a = c;
        }
    }

    template <typename Less>
    static void heapSortRange(T* first, T* last, Less& less)
    {
        const int64_t n = last - first;
        for (int64_t i = n / 2; i-- > 0;)
            siftDown(first, i, n, less);
        for (int64_t end = n - 1; end > 0; --end)
        {
            swapBytes(first, first + end);
            siftDown(first, 0, end, less);
        }
    }

    template <typename Ref, typename Compare>
    int64_t insertSortedAt(Ref&& t, Compare& compare, bool unique)
    {
        int64_t lo = 0, hi = mySize - 1;
        while (lo <= hi)
        {
            const int64_t mid = lo + (hi - lo) / 2;
            const int c = compare(&t, myData + mid);
            if (c < 0)
                hi = mid - 1;
            else if (c > 0)
                lo = mid + 1;
            else if (unique)
                return mid;
            else
            {
                lo = mid;
                break;
            }
        }
        return insertAt<Ref>(static_cast<Ref&&>(t), lo);
    }

    /// The set operations: each appends its result for the ranges [a, aEnd) and [b, bEnd) to
    /// out.
    template <typename Compare>
    static void appendIntersection(const T* a, const T* aEnd, const T* b, const T* bEnd,
                                   UT_Array& out, Compare& compare)
    {
        while (a != aEnd && b != bEnd)
        {
            if (compare(a, b) < 0)
                ++a;
            else if (compare(b, a) < 0)
                ++b;
            else
            {
                out.append(*a++);
                ++b;
            }
        }
    }

    template <typename Compare>
    static void appendDifference(const T* a, const T* aEnd, const T* b, const T* bEnd,
                                 UT_Array& out, Compare& compare)
    {
        while (a != aEnd)
        {
            if (b == bEnd)
            {
                out.appendElements(a, aEnd - a);
                return;
            }
            if (compare(a, b) < 0)
                out.append(*a++);
            else if (compare(b, a) < 0)
                ++b;
            else
            {
                ++a;
                ++b;
            }
        }
    }

    template <typename Compare>
    static void appendUnion(const T* a, const T* aEnd, const T* b, const T* bEnd, UT_Array& out,
                            Compare& compare)
    {
        while (a != aEnd && b != bEnd)
        {
            if (compare(a, b) < 0)
                out.append(*a++);
            else if (compare(b, a) < 0)
                out.append(*b++);
            else
            {
                out.append(*a++);
                ++b;
            }
        }
        if (a != aEnd)
            out.appendElements(a, aEnd - a);
        if (b != bEnd)
            out.appendElements(b, bEnd - b);
    }

    template <typename Compare>
    using SetOperation = void (*)(const T*, const T*, const T*, const T*, UT_Array&, Compare&);

    template <typename Compare>
    void replaceBySetResult(const UT_Array& other, Compare& compare,
                            SetOperation<Compare> operation)
    {
        UT_Array result;
        operation(myData, myData + mySize, other.myData, other.myData + other.mySize, result,
                  compare);
        *this = std::move(result);
    }

    template <typename Compare>
    void appendSetResult(const UT_Array& other, UT_Array& dest, Compare& compare,
                         SetOperation<Compare> operation) const
    {
        // A destination that is one of the ranges would move under the reading.
        if (&dest == this || &dest == &other)
        {
            UT_Array result;
            operation(myData, myData + mySize, other.myData, other.myData + other.mySize,
                      result, compare);
            dest.absorb(result);
            return;
        }
        operation(myData, myData + mySize, other.myData, other.myData + other.mySize, dest,
                  compare);
    }

    template <typename Ref>
    int64_t insertAt(Ref&& t, int64_t index)
    {
        assert(index >= 0);
        const int64_t own = indexOf(&t);
        if (index >= mySize)
        {
            ensureCapacity(index + 1);
            zeroConstruct(myData + mySize, index - mySize);
            T* src = own >= 0 ? myData + own : const_cast<T*>(&t);
            new (myData + index) T(static_cast<Ref&&>(*src));
            mySize = index + 1;
            return index;
        }
        ensureCapacity(mySize + 1);
        relocate(myData + index + 1, myData + index, mySize - index);
        // The slot at index now holds stale bytes of the element that moved up: raw storage.
        T* src = own < 0 ? const_cast<T*>(&t) : myData + own + (own >= index ? 1 : 0);
        new (myData + index) T(static_cast<Ref&&>(*src));
        ++mySize;
        return index;
    }

protected:
    T* myData;
    int64_t myCapacity;
    int64_t mySize;
};

template <typename T>
void UT_Array<T>::changeCapacity(int64_t n)
{
    assert(n >= 0);
    if (n == myCapacity)
        return;
    if (usesInlineStorage())
    {
        if (n < mySize)
        {
            setSizeInPlace(n);
            return;
        }
        if (n <= myCapacity)
            return;
        T* block = avoidInline(UTarrayAllocate(bytesFor(n)), n, 0);
        relocate(block, myData, mySize);
        myData = block;
        myCapacity = n;
        return;
    }
    if (n == 0)
    {
        destroy(myData, mySize);
        freeBlock(myData);
        forgetStorage();
        return;
    }
    if (n < mySize)
        setSizeInPlace(n);
    myData = avoidInline(UTarrayReallocate(static_cast<void*>(myData), bytesFor(n)), n, mySize);
    myCapacity = n;
}

template <typename T>
void UT_Array<T>::relocateRange(int64_t from, int64_t to, int64_t count)
{
    from = std::max<int64_t>(from, 0);
    to = std::max<int64_t>(to, 0);
    count = std::min(count, mySize - from);
    to = std::min(to, mySize - count);
    if (from == to || count <= 0)
        return;

    // The elements between the block's old and new place go through a temporary block while
    // the block itself moves; all by bytes.
    const int64_t between = from > to ? from - to : to - from;
    unsigned char inlineRoom[256];
    const size_t bytes = bytesFor(between);
    void* held = bytes <= sizeof(inlineRoom) ? inlineRoom : UTarrayAllocate(bytes);
    if (from > to)
    {
        std::memcpy(held, static_cast<const void*>(myData + to), bytes);
        relocate(myData + to, myData + from, count);
        std::memcpy(static_cast<void*>(myData + to + count), held, bytes);
    }
    else
    {
        std::memcpy(held, static_cast<const void*>(myData + from + count), bytes);
        relocate(myData + to, myData + from, count);
        std::memcpy(static_cast<void*>(myData + from), held, bytes);
    }
    if (held != inlineRoom)
        freeBlock(held);
}
