#include "UT_Array.h"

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

/// A block at the avoided address is replaced by a fresh one holding its first keep bytes. The
/// avoided address is in use while the first block is still held, so the second cannot be it.
void* movedAside(void* block, size_t bytes, size_t keep)
{
    void* second = checked(std::malloc(bytes));
    std::memcpy(second, block, keep);
    std::free(block);
    return second;
}
} // namespace

void* UTarrayAllocate(size_t bytes, const void* avoid)
{
    void* block = checked(std::malloc(bytes));
    return block == avoid ? movedAside(block, bytes, 0) : block;
}

void* UTarrayReallocate(void* block, size_t bytes, size_t keep, const void* avoid)
{
    void* moved = checked(std::realloc(block, bytes));
    return moved == avoid ? movedAside(moved, bytes, keep) : moved;
}
