/*
 * Decides whether a loop runs whole in the caller or gets split, and how small its pieces may
 * become.
 */
#include "UT_ParallelLoop.h"

#include <algorithm>

int64_t UT_ParallelLoopDetail::coarseGrain(uint64_t size, int32_t threads, int subscriptionRatio,
                                           int minGrainSize)
{
    const int64_t minimum = minGrainSize;
    if (size <= uint64_t(minimum))
        return -1;
    // From here the minimum grain is 0 or more.
    if (subscriptionRatio < 1)
        return minimum;
    // 10000 indices, ratio 2 and 8 threads give 625.
    const uint64_t perPiece = size / (uint64_t(subscriptionRatio) * uint64_t(threads));
    return std::max<uint64_t>(uint64_t(minimum), perPiece);
}
