/// UT_PtrVector: a growable vector of untyped pointers that is always null-terminated.
///
/// The argument parser, the word splitters and the pattern code collect pointers into text
/// they do not own. The vector starts on 256 inline slots and doubles into a heap block when
/// it outgrows them; the slot after the last entry is always null, so items() can be handed
/// out as an argv-style vector.
///
///     UT_PtrVector words;
///     words.setEntry(words.entries(), text);   // appends
///     words.setEntry(0, nullptr);              // empties
///     execv(path, reinterpret_cast<char* const*>(words.items()));
///
/// Readers use items() and entries() directly; setEntry is the one way to change them.
#pragma once

#include <cstdint>

class UT_PtrVector
{
public:
    /// The number of inline slots; the capacity never falls below it.
    static constexpr int32_t INLINE_SLOTS = 256;

    /// An empty vector on its inline slots (capacity 256).
    UT_PtrVector() noexcept;

    /// Copies the other's entries and its null end, with at least its capacity.
    UT_PtrVector(const UT_PtrVector& other);
    UT_PtrVector& operator=(const UT_PtrVector& other);

    /// Frees the heap block, never the inline slots.
    ~UT_PtrVector();

    /// The entries, followed by a null pointer at items()[entries()].
    void** items() noexcept { return myItems; }
    void* const* items() const noexcept { return myItems; }

    /// The number of entries.
    int32_t entries() const noexcept { return myCount; }

    /// The number of slots, the null end included.
    int32_t capacity() const noexcept { return myCapacity; }

    /// The entry at index; index < entries().
    void* operator()(int32_t index) const noexcept { return myItems[index]; }

    /// Doubles the capacity until it is at least n. The first move copies all inline slots
    /// into a heap block; later moves reallocate it.
    void reserve(int32_t n);

    /// Stores p at index. An index at or past the count grows the vector, fills the gap with
    /// null pointers and makes the count index + 1. Storing null cuts the count to index, so
    /// setEntry(0, nullptr) empties the vector and setEntry(entries(), p) appends.
    void setEntry(int32_t index, void* p);

    /// Zeroes every slot and sets the count to 0 (the capacity stays).
    void clear() noexcept;

    /// The heap block's size (0 on the inline slots), plus the object itself when inclusive.
    int64_t memoryBytes(bool inclusive) const noexcept;

private:
    bool isOnHeap() const noexcept { return myItems != myInline; }

    void** myItems;                 ///< the inline slots or a heap block
    int32_t myCount;                ///< entries in use; myItems[myCount] is null
    int32_t myCapacity;             ///< slots available
    void* myInline[INLINE_SLOTS];   ///< the first 256 slots, used until the vector grows
};
