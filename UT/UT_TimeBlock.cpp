#include "UT_TimeBlock.h"

void UT_TimeBlock::mergeInto(UT_Array<UT_TimeBlock>& blocks) const
{
    // The first block that does not end before this one starts; every block from there on that
    // starts no later than this one ends overlaps it.
    int64_t lo = 0, hi = blocks.size();
    while (lo < hi)
    {
        const int64_t mid = (lo + hi) / 2;
        if (UTtimevalBefore(blocks[mid].end(), start()))
            lo = mid + 1;
        else
            hi = mid;
    }
    int64_t last = lo;
    while (last < blocks.size() && overlaps(blocks[last]))
        ++last;
    if (last == lo)
    {
        blocks.insert(*this, lo);
        return;
    }
    UT_TimeBlock joined = *this;
    if (UTtimevalBefore(blocks[lo].start(), joined.start()))
    {
        joined.startSeconds = blocks[lo].startSeconds;
        joined.startMicroseconds = blocks[lo].startMicroseconds;
    }
    if (UTtimevalBefore(joined.end(), blocks[last - 1].end()))
    {
        joined.endSeconds = blocks[last - 1].endSeconds;
        joined.endMicroseconds = blocks[last - 1].endMicroseconds;
    }
    blocks[lo] = joined;
    for (int64_t i = last - 1; i > lo; --i)
        blocks.removeAt(i);
}

double UTtimeBlocksLength(const UT_Array<UT_TimeBlock>& blocks)
{
    double sum = 0;
    for (const UT_TimeBlock& b : blocks)
        sum += b.length();
    return sum;
}
