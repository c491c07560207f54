/// UT_QuickSort: in-place ascending sorts of floats, doubles and 32-bit integers, optionally with
/// the permutation they applied, and of fixed-size records by a key at the start of each record.
///
///     UT_QuickSort sorter;
///     sorter.sort(roots, n, 0);                  // roots ascending
///     sorter.sort(weights, n, 1);                // weights ascending, and:
///     weights[k] == before[sorter.permutation()[k]]
///
/// Behind it stands one sorting family, one instance per key type (double, float, int32_t,
/// uint32_t): a quick sort that takes the median of three as its pivot, recurses into one part
/// and loops over the other, and hands ranges of fewer than 20 elements to an insertion sort.
/// Elements equal to the pivot join the front part, and a range whose elements all equal the
/// pivot costs one pass and no exchange. The sort is not stable from 20 elements on; the
/// insertion sort alone is.
///
/// Floating-point keys: every comparison is an ordered one (false when a NaN takes part), and a
/// range whose pivot comes out as a NaN is left as it then stands, so arrays holding NaNs come
/// out only partly sorted. Infinities sort like any other value.
///
/// Counts are 32-bit (at most INT32_MAX elements). No step allocates; the sorter's permutation
/// array is its only state, so a sorter is used by one thread at a time, while the family
/// functions touch only the arrays they are given.
#pragma once

#include "UT_Array.h"

#include <concepts>
#include <cstddef>
#include <cstdint>

/// The key types of the sorting family.
template <typename K>
concept UT_QuickSortKey = std::same_as<K, double> || std::same_as<K, float> ||
                          std::same_as<K, int32_t> || std::same_as<K, uint32_t>;

/// Sorts count values ascending.
template <UT_QuickSortKey K> void UTquickSort(K* values, int count);

/// Sorts count values ascending; every move of a value moves index's entry beside it.
template <UT_QuickSortKey K> void UTquickSortWithIndex(K* values, int32_t* index, int count);

/// Sorts count records of recordSize bytes (at least sizeof(K)) by the key of type K stored at
/// the start of each record (any alignment). Whole records move, exchanged through scratch, a
/// record of recordSize bytes that the caller supplies.
template <UT_QuickSortKey K>
void UTquickSortRecords(void* records, int recordSize, int count, void* scratch);

/// The insertion sort of the family on its own (stable): each value moves down past the
/// larger values before it.
template <UT_QuickSortKey K> void UTinsertionSort(K* values, int count);
template <UT_QuickSortKey K> void UTinsertionSortWithIndex(K* values, int32_t* index, int count);
template <UT_QuickSortKey K>
void UTinsertionSortRecords(void* records, int recordSize, int count, void* scratch);

class UT_QuickSort
{
public:
    /// Key types of sortRecords.
    enum RecordKey : int
    {
        KEY_INT32 = 0,
        KEY_UINT32 = 1,
        KEY_FLOAT = 2,
    };

    UT_QuickSort() = default;
    virtual ~UT_QuickSort();

    UT_QuickSort(const UT_QuickSort&) = delete;
    UT_QuickSort& operator=(const UT_QuickSort&) = delete;

    /// Sorts count values ascending in place. With withIndex non-zero the permutation is made
    /// anew (capacity and size exactly count) and afterwards entry k holds the position,
    /// before the sort, of the value now at k; otherwise the permutation stays as it was.
    UT_QuickSort& sort(float* values, unsigned count, int withIndex);
    UT_QuickSort& sort(double* values, unsigned count, int withIndex);

    /// The same for 32-bit integers, compared as signed values when isSigned is set and as
    /// unsigned ones otherwise (-1 then sorts last).
    UT_QuickSort& sort(int32_t* values, unsigned count, int withIndex, bool isSigned);

    /// Sorts count records of recordSize bytes by the key at their start: a KEY_INT32,
    /// KEY_UINT32 or KEY_FLOAT. Any other key type leaves the records as they are. The scratch
    /// record comes from the heap for the call (std::bad_alloc when there is none); the
    /// permutation is not touched.
    UT_QuickSort& sortRecords(void* records, size_t recordSize, int count, int keyType);

    /// The permutation of the last sort that asked for it (empty before).
    const UT_Array<int32_t>& permutation() const { return myPermutation; }

private:
    template <typename K>
    UT_QuickSort& sortWithPermutation(K* values, unsigned count, int withIndex);

    UT_Array<int32_t> myPermutation;
};
