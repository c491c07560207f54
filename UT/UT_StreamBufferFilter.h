/// UT_StreamBufferFilter: the base of output filters that transform whole buffers before they
/// are written.
///
/// A writer that copies data through a filter (UTcopyStream, UTwriteFiltered,
/// UT_IStream::copyToStream) asks it for a header first, then hands it the data in pieces of
/// at most alignedSize(capacity) bytes, each in a scratch buffer of capacity bytes that the
/// filter changes in place, and writes the count that process answers; after the last piece it
/// asks for a trailer:
///
///     int64_t n = filter.writeHeader(scratch, capacity, totalBytes);   // write n bytes
///     ... fill scratch with up to filter.alignedSize(capacity) bytes ...
///     n = filter.process(scratch, count, capacity);                     // write n bytes
///     n = filter.writeTrailer(scratch, capacity);                       // write n bytes
///
/// Only the last piece may be shorter than the aligned size. A filter is used by one thread at
/// a time.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>

class UT_StreamBufferFilter : UT_NonCopyableNS::UT_NonCopyable
{
public:
    virtual ~UT_StreamBufferFilter();

    /// The largest count not above n that the filter processes whole (here: n).
    virtual int64_t alignedSize(int64_t n) const { return n; }
    /// Writes the header for a stream of plainLength bytes into buffer and answers its size
    /// (here: none).
    virtual int64_t writeHeader(char* buffer, int64_t capacity, int64_t plainLength);
    /// Transforms the count bytes at buffer, which has room for capacity, and answers how many
    /// bytes of it to write: 0 for none, below 0 when the filter could not process the piece.
    virtual int64_t process(char* buffer, int64_t count, int64_t capacity) = 0;
    /// Writes what follows the last piece into buffer and answers its size (here: none).
    virtual int64_t writeTrailer(char* buffer, int64_t capacity);

protected:
    UT_StreamBufferFilter() = default;
};
