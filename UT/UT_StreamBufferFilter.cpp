/*
 * Supplies the defaults for a filter that adds no framing: header and trailer leave the buffer
 * untouched.
 */
#include "UT_StreamBufferFilter.h"

UT_StreamBufferFilter::~UT_StreamBufferFilter() = default;

int64_t UT_StreamBufferFilter::writeHeader(char*, int64_t, int64_t)
{
    return 0;
}

int64_t UT_StreamBufferFilter::writeTrailer(char*, int64_t)
{
    return 0;
}
