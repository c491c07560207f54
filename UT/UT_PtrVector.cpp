/*
 * Stores untyped pointers in a growable array that keeps a null slot behind its last entry,
 * starting in an inline buffer and moving to a malloc block once that is full. Capacity counts the
 * null slot too, so count stays below capacity. The pointed-to objects are not freed here, and
 * copies share them.
 */
#include "UT_PtrVector.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

UT_PtrVector::UT_PtrVector() noexcept
    : myItems(myInline), myCount(0), myCapacity(INLINE_SLOTS)
{
    // Only the null end needs a value: slots behind it are written before they are read.
    myInline[0] = nullptr;
}

UT_PtrVector::UT_PtrVector(const UT_PtrVector& other) : UT_PtrVector()
{
    *this = other;
}

UT_PtrVector& UT_PtrVector::operator=(const UT_PtrVector& other)
{
    if (this == &other)
        return *this;
    reserve(other.myCapacity);
    // The extra slot carries the null end across.
    std::memcpy(myItems, other.myItems, size_t(other.myCount + 1) * sizeof(void*));
    myCount = other.myCount;
    return *this;
}

UT_PtrVector::~UT_PtrVector()
{
    if (isOnHeap())
        std::free(myItems);
}

void UT_PtrVector::reserve(int32_t n)
{
    if (myCapacity >= n)
        return;
    // 64 bits let the doubling pass INT32_MAX without overflowing, so the check below can catch
    // it.
    int64_t capacity = myCapacity;
    while (capacity < n)
        capacity *= 2;
    if (capacity > INT32_MAX)
        throw std::length_error("UT_PtrVector: too many entries");
    size_t bytes = size_t(capacity) * sizeof(void*);
    void** items;
    if (isOnHeap())
        items = static_cast<void**>(std::realloc(myItems, bytes));
    else
    {
        items = static_cast<void**>(std::malloc(bytes));
        if (items)
            std::memcpy(items, myInline, sizeof(myInline));
    }
    // Members are still unchanged here, and a failed realloc keeps the old block, so the vector
    // survives the throw.
    if (!items)
        throw std::bad_alloc();
    myItems = items;
    myCapacity = int32_t(capacity);
}

// Storing null truncates: with five entries, setEntry(2, nullptr) leaves a count of 2.
void UT_PtrVector::setEntry(int32_t index, void* p)
{
    assert(index >= 0);
    if (index >= myCount)
    {
        if (index + 1 >= myCapacity)
            reserve(index + 2);
        // Skipped slots may hold stale or unset values.
        for (int32_t i = myCount; i < index; ++i)
            myItems[i] = nullptr;
        myCount = index + 1;
        myItems[index + 1] = nullptr;
    }
    myItems[index] = p;
    if (!p)
        myCount = index;
}

void UT_PtrVector::clear() noexcept
{
    std::memset(myItems, 0, size_t(myCapacity) * sizeof(void*));
    myCount = 0;
}

int64_t UT_PtrVector::memoryBytes(bool inclusive) const noexcept
{
    int64_t bytes = inclusive ? int64_t(sizeof(*this)) : 0;
    if (isOnHeap())
        bytes += int64_t(myCapacity) * int64_t(sizeof(void*));
    return bytes;
}
