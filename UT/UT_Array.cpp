#include "UT_Array.h"

#include "UT_FreeMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

int64_t UTarrayNextCapacity(int64_t capacity)
{
    if (capacity < 4)
        return 4;
    if (capacity < 8)
        return 8;
    if (capacity < 128)
        return (capacity + 16) & ~int64_t(15);
    if (capacity < 1024)
        return (capacity + 128) & ~int64_t(127);
    return capacity + capacity / 8;
}

namespace
{
void* checked(void* block)
{
    if (!block)
        throw std::bad_alloc();
    return block;
}
} // namespace

void* UTarrayAllocate(size_t bytes)
{
    return checked(std::malloc(bytes));
}

void* UTarrayReallocate(void* block, size_t bytes)
{
    return checked(std::realloc(block, bytes));
}

void* UTarrayMoveAside(void* block, size_t bytes, size_t keep)
{
    // The inline address is still taken by the first block, so the second cannot be there.
    void* second = UTarrayAllocate(bytes);
    std::memcpy(second, block, keep);
    UTfreeMemory(block);
    return second;
}

UT_ArrayBlock UTarrayGrow(void* data, int64_t capacity, size_t keep, size_t elementSize,
                          bool fromInline)
{
    const int64_t grown = UTarrayNextCapacity(capacity);
    const size_t bytes = size_t(grown) * elementSize;
    if (!fromInline)
        return {UTarrayReallocate(data, bytes), grown};
    void* block = UTarrayAllocate(bytes);
    if (keep > 0)
        std::memcpy(block, data, keep);
    return {block, grown};
}
