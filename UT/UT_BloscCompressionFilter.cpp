/*
 * Sizes the filter's two stores and compresses the pending block from one into the other, with
 * failure answered as -1 for the callers to throw on.
 */
#include "UT_BloscCompressionFilter.h"

#include <blosc.h>

#include <cstdio>

void UT_BloscCompressionFilter::makeStores()
{
    if (myBlockSize <= 0)
        throw std::ios_base::failure("the block size must be positive");
    myBlockStore.resize(myBlockSize);
    // Data that does not shrink still gains blosc's chunk header, so the output can be larger than
    // the block.
    myCompressedStore.resize(myBlockSize + BLOSC_MAX_OVERHEAD);
}

int64_t UT_BloscCompressionFilter::compressPending()
{
    const int64_t pending = myPending;
    // Reset before compressing, so a block that fails is not tried again at close.
    myPending = 0;
    const int size = blosc_compress_ctx(myLevel, myShuffle ? 1 : 0, static_cast<size_t>(myTypesize),
                                        static_cast<size_t>(pending), myBlockStore.data(),
                                        myCompressedStore.data(),
                                        static_cast<size_t>(myBlockSize + BLOSC_MAX_OVERHEAD),
                                        "lz4", static_cast<size_t>(myBlockSize), 1);
    if (size > 0)
        return size;
    std::fprintf(stderr, "Problem compressing, blosc returned: %d\n", size);
    std::fflush(stderr);
    return -1;
}

void UT_BloscCompressionFilter::fail()
{
    throw std::ios_base::failure("Problem compressing");
}
