/// UT_TimeBlock: a closed interval between two clock readings (UT_TimeVal), and the merge that
/// keeps a set of blocks disjoint, so that the sum of their lengths is the time they cover
/// together even when they overlap.
///
///     UT_Array<UT_TimeBlock> covered;
///     UT_TimeBlock(a, b).mergeInto(covered);   // blocks that touch or overlap become one
///     double ms = UTtimeBlocksLength(covered);
#pragma once

#include "UT_Array.h"
#include "UT_Clock.h"

#include <cstdint>

/// Whether a comes before b: by seconds, then by microseconds.
inline bool UTtimevalBefore(const UT_TimeVal& a, const UT_TimeVal& b)
{
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.microseconds < b.microseconds);
}

struct UT_TimeBlock
{
    UT_TimeBlock() = default;
    UT_TimeBlock(const UT_TimeVal& start, const UT_TimeVal& end)
        : startSeconds(start.seconds), startMicroseconds(start.microseconds),
          endSeconds(end.seconds), endMicroseconds(end.microseconds)
    {
    }

    UT_TimeVal start() const { return {startSeconds, startMicroseconds}; }
    UT_TimeVal end() const { return {endSeconds, endMicroseconds}; }

    /// Milliseconds from start to end (negative for a block that ends before it starts).
    double length() const
    {
        return double(endMicroseconds - startMicroseconds) / 1000.0 +
               double(endSeconds - startSeconds) * 1000.0;
    }
    /// True unless one block ends before the other starts; touching blocks overlap.
    bool overlaps(const UT_TimeBlock& other) const
    {
        return !UTtimevalBefore(end(), other.start()) && !UTtimevalBefore(other.end(), start());
    }

    /// Merges a copy of this block into blocks, which are kept disjoint and ordered by start:
    /// every block it overlaps is joined with it into one. A bisection finds the first block
    /// that does not end before this one starts; a block that follows all others is appended
    /// without moving anything.
    void mergeInto(UT_Array<UT_TimeBlock>& blocks) const;

    int64_t startSeconds = 0;
    int64_t startMicroseconds = 0;
    int64_t endSeconds = 0;
    int64_t endMicroseconds = 0;
};

/// Orders blocks by start for a min-heap: true when b starts before a, so that the block with
/// the earliest start comes first. A merged block list, ordered by start, is such a heap.
struct UT_TimeBlockCompare
{
    bool operator()(const UT_TimeBlock& a, const UT_TimeBlock& b) const
    {
        return UTtimevalBefore(b.start(), a.start());
    }
    bool operator()(const UT_TimeBlock* a, const UT_TimeBlock* b) const { return (*this)(*a, *b); }
};

/// The sum of the blocks' lengths in milliseconds.
double UTtimeBlocksLength(const UT_Array<UT_TimeBlock>& blocks);
