#include "UT_QuickSort.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <type_traits>
#include <utility>

namespace
{
/// Ranges shorter than this go to the insertion sort.
constexpr int theInsertionLimit = 20;

// The sort works on a range through one of three views, each of which knows how to read the
// key at a position, exchange two positions, move one element up by one place, and start a
// view further on. A view is two or three pointers, passed by value.

/// Plain values.
template <typename K>
struct ut_Values
{
    K* v;

    K key(int i) const { return v[i]; }
    void exchange(int a, int b) const { std::swap(v[a], v[b]); }
    ut_Values from(int i) const { return {v + i}; }

    void insertionSort(int count) const
    {
        for (int i = 1; i < count; ++i)
        {
            const K x = v[i];
            if (!(v[i - 1] > x))
                continue;
            int j = i;
            do
            {
                v[j] = v[j - 1];
                --j;
            } while (j > 0 && v[j - 1] > x);
            v[j] = x;
        }
    }
};

/// Values with an index array that follows every move.
template <typename K>
struct ut_IndexedValues
{
    K* v;
    int32_t* index;

    K key(int i) const { return v[i]; }
    void exchange(int a, int b) const
    {
        std::swap(v[a], v[b]);
        std::swap(index[a], index[b]);
    }
    ut_IndexedValues from(int i) const { return {v + i, index + i}; }

    void insertionSort(int count) const
    {
        for (int i = 1; i < count; ++i)
        {
            const K x = v[i];
            if (!(v[i - 1] > x))
                continue;
            const int32_t xi = index[i];
            int j = i;
            do
            {
                v[j] = v[j - 1];
                index[j] = index[j - 1];
                --j;
            } while (j > 0 && v[j - 1] > x);
            v[j] = x;
            index[j] = xi;
        }
    }
};

/// Records of SIZE bytes (or of the size given at run time when SIZE is 0), keyed by the K at
/// their start. A size known at compile time turns every record copy into a few moves.
template <typename K, int SIZE>
struct ut_Records
{
    char* base;
    char* scratch;
    int runtimeSize;

    size_t size() const { return SIZE ? size_t(SIZE) : size_t(runtimeSize); }
    char* at(int i) const { return base + ptrdiff_t(i) * ptrdiff_t(size()); }

    K key(int i) const
    {
        K k;
        std::memcpy(&k, at(i), sizeof(K));
        return k;
    }
    void exchange(int a, int b) const
    {
        char* const ra = at(a);
        char* const rb = at(b);
        std::memcpy(scratch, ra, size());
        std::memcpy(ra, rb, size());
        std::memcpy(rb, scratch, size());
    }
    ut_Records from(int i) const { return {at(i), scratch, runtimeSize}; }

    void insertionSort(int count) const
    {
        for (int i = 1; i < count; ++i)
        {
            const K x = key(i);
            if (!(key(i - 1) > x))
                continue;
            int j = i - 1;
            while (j > 0 && key(j - 1) > x)
                --j;
            // Records j .. i-1 are larger than x: they move up by one as a block.
            std::memcpy(scratch, at(i), size());
            std::memmove(at(j + 1), at(j), size_t(i - j) * size());
            std::memcpy(at(j), scratch, size());
        }
    }
};

/// Moves the median of the first, middle and last keys to the front.
template <typename K, typename R>
void ut_medianToFront(const R& r, int m, int n)
{
    const K first = r.key(0);
    const K middle = r.key(m);
    const K last = r.key(n);
    if (first < middle)
    {
        if (first < last)
            r.exchange(0, last > middle ? m : n);
        return;
    }
    if (last < middle)
        r.exchange(0, m);
    else if (first > last)
        r.exchange(0, n);
}

template <typename K, typename R>
void ut_quickSortRange(R r, int count)
{
    while (count >= theInsertionLimit)
    {
        const int n = count - 1;
        ut_medianToFront<K>(r, n / 2, n);
        const K p = r.key(0);

        // A NaN pivot orders nothing: the range stays as it now stands.
        if constexpr (std::is_floating_point_v<K>)
        {
            if (std::isnan(p))
                return;
        }

        int i = 1;
        while (i < n && p >= r.key(i))
            ++i;

        if (i == n)
        {
            // Everything between the ends is <= p. Find the last key below p from the right:
            // none means the range is in order; otherwise the pivot goes there, the keys behind
            // it all equal p (but the last, which is >= p), and only the front part is left.
            int k = n;
            while (k >= 0 && r.key(k) >= p)
                --k;
            if (k < 0)
                return;
            r.exchange(0, k);
            count = k;
            continue;
        }

        // Partition 1..n around p: keys <= p to the front. After each exchange the key now
        // at j is > p (or NaN), so the scan from i stops there at the latest.
        for (int j = n; j > i; --j)
        {
            if (!(p >= r.key(j)))
                continue;
            r.exchange(i, j);
            ++i;
            while (p >= r.key(i))
                ++i;
            if (i >= j)
                break;
        }

        // i is the first position of the back part. The pivot takes its final place in
        // front of it; the parts are independent, so the smaller one recurses (the stack
        // stays logarithmic) and the loop goes on with the larger.
        r.exchange(0, i - 1);
        const int front = i - 1;
        const int back = count - i;
        if (front <= back)
        {
            ut_quickSortRange<K>(r, front);
            r = r.from(i);
            count = back;
        }
        else
        {
            ut_quickSortRange<K>(r.from(i), back);
            count = front;
        }
    }
    r.insertionSort(count);
}

/// Runs f with a records view whose size is a compile-time constant for the usual sizes.
template <typename K, typename F>
void ut_withRecords(void* records, int recordSize, void* scratch, F&& f)
{
    char* const base = static_cast<char*>(records);
    char* const s = static_cast<char*>(scratch);
    switch (recordSize)
    {
    case 4: return f(ut_Records<K, 4>{base, s, 4});
    case 8: return f(ut_Records<K, 8>{base, s, 8});
    case 12: return f(ut_Records<K, 12>{base, s, 12});
    case 16: return f(ut_Records<K, 16>{base, s, 16});
    case 24: return f(ut_Records<K, 24>{base, s, 24});
    case 32: return f(ut_Records<K, 32>{base, s, 32});
    default: return f(ut_Records<K, 0>{base, s, recordSize});
    }
}
} // namespace

template <UT_QuickSortKey K>
void UTquickSort(K* values, int count)
{
    ut_quickSortRange<K>(ut_Values<K>{values}, count);
}

template <UT_QuickSortKey K>
void UTquickSortWithIndex(K* values, int32_t* index, int count)
{
    ut_quickSortRange<K>(ut_IndexedValues<K>{values, index}, count);
}

template <UT_QuickSortKey K>
void UTquickSortRecords(void* records, int recordSize, int count, void* scratch)
{
    assert(recordSize >= int(sizeof(K)));
    ut_withRecords<K>(records, recordSize, scratch,
                      [count](const auto& r) { ut_quickSortRange<K>(r, count); });
}

template <UT_QuickSortKey K>
void UTinsertionSort(K* values, int count)
{
    ut_Values<K>{values}.insertionSort(count);
}

template <UT_QuickSortKey K>
void UTinsertionSortWithIndex(K* values, int32_t* index, int count)
{
    ut_IndexedValues<K>{values, index}.insertionSort(count);
}

template <UT_QuickSortKey K>
void UTinsertionSortRecords(void* records, int recordSize, int count, void* scratch)
{
    assert(recordSize >= int(sizeof(K)));
    ut_withRecords<K>(records, recordSize, scratch,
                      [count](const auto& r) { r.insertionSort(count); });
}

#define UT_QUICKSORT_INSTANTIATE(K)                                                          \
    template void UTquickSort<K>(K*, int);                                                   \
    template void UTquickSortWithIndex<K>(K*, int32_t*, int);                                \
    template void UTquickSortRecords<K>(void*, int, int, void*);                             \
    template void UTinsertionSort<K>(K*, int);                                               \
    template void UTinsertionSortWithIndex<K>(K*, int32_t*, int);                            \
    template void UTinsertionSortRecords<K>(void*, int, int, void*);
UT_QUICKSORT_INSTANTIATE(double)
UT_QUICKSORT_INSTANTIATE(float)
UT_QUICKSORT_INSTANTIATE(int32_t)
UT_QUICKSORT_INSTANTIATE(uint32_t)
#undef UT_QUICKSORT_INSTANTIATE

UT_QuickSort::~UT_QuickSort() = default;

template <typename K>
UT_QuickSort& UT_QuickSort::sortWithPermutation(K* values, unsigned count, int withIndex)
{
    assert(count <= unsigned(INT32_MAX));
    if (!withIndex)
    {
        if (count)
            UTquickSort(values, int(count));
        return *this;
    }
    myPermutation.changeCapacity(count);
    myPermutation.resize(count);
    if (count)
    {
        std::iota(myPermutation.begin(), myPermutation.end(), 0);
        UTquickSortWithIndex(values, myPermutation.data(), int(count));
    }
    return *this;
}

UT_QuickSort& UT_QuickSort::sort(float* values, unsigned count, int withIndex)
{
    return sortWithPermutation(values, count, withIndex);
}

UT_QuickSort& UT_QuickSort::sort(double* values, unsigned count, int withIndex)
{
    return sortWithPermutation(values, count, withIndex);
}

UT_QuickSort& UT_QuickSort::sort(int32_t* values, unsigned count, int withIndex, bool isSigned)
{
    if (isSigned)
        return sortWithPermutation(values, count, withIndex);
    // The same 32 bits read as unsigned values.
    return sortWithPermutation(reinterpret_cast<uint32_t*>(values), count, withIndex);
}

UT_QuickSort& UT_QuickSort::sortRecords(void* records, size_t recordSize, int count, int keyType)
{
    if (keyType != KEY_INT32 && keyType != KEY_UINT32 && keyType != KEY_FLOAT)
        return *this;
    assert(recordSize <= size_t(INT32_MAX));
    const std::unique_ptr<char[]> scratch(new char[recordSize]);
    const int size = int(recordSize);
    if (keyType == KEY_INT32)
        UTquickSortRecords<int32_t>(records, size, count, scratch.get());
    else if (keyType == KEY_UINT32)
        UTquickSortRecords<uint32_t>(records, size, count, scratch.get());
    else
        UTquickSortRecords<float>(records, size, count, scratch.get());
    return *this;
}
