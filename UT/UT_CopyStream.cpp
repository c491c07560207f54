#include "UT_CopyStream.h"

#include "UT_StreamBufferFilter.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>

namespace
{
struct utMemorySource
{
    const char* next;
};

int64_t utReadMemory(void* context, char* out, int64_t n, bool&)
{
    utMemorySource& source = *static_cast<utMemorySource*>(context);
    std::memcpy(out, source.next, static_cast<size_t>(n));
    source.next += n;
    return n;
}

int64_t utReadStream(void* context, char* out, int64_t n, bool& ended)
{
    std::istream& source = *static_cast<std::istream*>(context);
    source.read(out, n);
    ended = source.fail();
    return source.gcount();
}

bool utWrite(std::ostream& target, const char* bytes, int64_t n)
{
    if (n > 0)
        target.write(bytes, n);
    return !target.fail();
}

/// The body of UTcopyPieces; the caller flushes.
bool utCopy(std::ostream& target, uint64_t size, UT_StreamBufferFilter* filter,
            UT_CopyPieceReader read, void* context)
{
    std::unique_ptr<char[]> scratch(new (std::nothrow) char[UT_COPY_PIECE_SIZE]);
    if (!scratch)
        return false;
    int64_t piece = UT_COPY_PIECE_SIZE;
    if (filter)
    {
        piece = std::min(filter->alignedSize(UT_COPY_PIECE_SIZE), UT_COPY_PIECE_SIZE);
        if (piece <= 0)
            return false;
        const int64_t header =
            filter->writeHeader(scratch.get(), UT_COPY_PIECE_SIZE, static_cast<int64_t>(size));
        if (!utWrite(target, scratch.get(), header))
            return false;
    }

    uint64_t remaining = size;
    bool ended = false;
    while (remaining > 0 && !ended)
    {
        const int64_t want = static_cast<int64_t>(std::min<uint64_t>(remaining, piece));
        const int64_t got = read(context, scratch.get(), want, ended);
        if (got <= 0)
            return false;
        int64_t out = got;
        if (filter)
        {
            out = filter->process(scratch.get(), got, UT_COPY_PIECE_SIZE);
            if (out < 0)
                return false;
        }
        remaining -= static_cast<uint64_t>(got);
        if (!utWrite(target, scratch.get(), out))
            return false;
    }

    if (!filter)
        return true;
    return utWrite(target, scratch.get(), filter->writeTrailer(scratch.get(), UT_COPY_PIECE_SIZE));
}
} // namespace

bool UTcopyPieces(std::ostream& target, uint64_t size, UT_StreamBufferFilter* filter,
                  UT_CopyPieceReader read, void* context)
{
    const bool ok = utCopy(target, size, filter, read, context);
    target.flush();
    return ok && !target.fail();
}

bool UTcopyStream(std::istream& source, std::ostream& target, uint64_t size,
                  UT_StreamBufferFilter* filter)
{
    if (!target.good() || !source.good())
    {
        target.flush();
        return false;
    }
    return UTcopyPieces(target, size, filter, utReadStream, &source);
}

bool UTwriteFiltered(std::ostream& target, const void* bytes, uint64_t size,
                     UT_StreamBufferFilter* filter)
{
    if (!target.good())
    {
        target.flush();
        return false;
    }
    const char* next = static_cast<const char*>(bytes);
    if (!next && size > 0)
    {
        target.flush();
        return false;
    }
    if (filter)
    {
        utMemorySource source{next};
        return UTcopyPieces(target, size, filter, utReadMemory, &source);
    }
    // Nothing to transform: the pieces go out straight from memory.
    bool ok = true;
    for (uint64_t remaining = size; ok && remaining > 0;)
    {
        const int64_t n = static_cast<int64_t>(std::min<uint64_t>(remaining, UT_COPY_PIECE_SIZE));
        ok = utWrite(target, next, n);
        next += n;
        remaining -= static_cast<uint64_t>(n);
    }
    target.flush();
    return ok && !target.fail();
}
