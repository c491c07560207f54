#include "UT_StdioLimit.h"

#include <atomic>

namespace
{
/// The conventional cap of runtimes that have one, until the start-up sets another.
std::atomic<int> theMaxOpenStreams{512};
} // namespace

int UTsetMaxOpenStreams(int limit)
{
    if (limit < 1)
        return -1;
    theMaxOpenStreams.store(limit, std::memory_order_relaxed);
    return limit;
}

int UTmaxOpenStreams()
{
    return theMaxOpenStreams.load(std::memory_order_relaxed);
}
