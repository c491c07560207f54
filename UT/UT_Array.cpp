#include "UT_Array.h"

#include "UT_FreeMemory.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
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
constexpr size_t theSmallestBlock = 64;
constexpr size_t theSpareRoomLimit = 4096;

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

UT_ArrayBlock UTarrayGrow(void* data, int64_t capacity, int64_t size, size_t elementSize,
                          bool fromInline)
{
    const size_t keep = size_t(size) * elementSize;
    const int64_t grown = UTarrayNextCapacity(capacity);
    const size_t bytes = size_t(grown) * elementSize;
    if (!fromInline)
    {
        // Small blocks are asked for with room to spare (at least 64 bytes, and twice what the
        // block had), and a step that fits in the block's room costs no call at all: the early
        // steps of the rule (4, 8, 16, 32, 48 ... elements) would otherwise each cost a realloc,
        // which is slower than the allocator's cached small blocks. The capacity still follows
        // the rule; from 4 KiB on, blocks are exactly the capacity.
        const size_t room = data ? malloc_usable_size(data) : 0;
        if (bytes <= room)
            return {data, grown};
        const size_t request = bytes < theSpareRoomLimit
                                   ? std::max({bytes, 2 * room, theSmallestBlock})
                                   : bytes;
        return {UTarrayReallocate(data, request), grown};
    }
    void* block = UTarrayAllocate(bytes);
    if (keep > 0)
        std::memcpy(block, data, keep);
    return {block, grown};
}
