// Shared piece of the stream-source fuzz targets: a source's verdict and the bytes it delivers
// never depend on the size of the reads. Two fresh streams over the same input are read to
// their end as callers do (while (!atEnd())): one with a single read of everything, one in
// small pieces of random sizes (now and then a large one, which bypasses the window), with a
// peek before some of them. Both must give the same bytes, the same failed flag and the same
// error text; a read that gives nothing must leave the stream at its end, and a peek must
// answer the byte the next read delivers.
#pragma once

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace streamfuzz
{
inline void requireAt(bool ok, const char* what, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "StreamFuzzSupport.h:%d: %s\n", line, what);
    std::abort();
}
/// Aborts with the failed condition and its line.
#define STREAMFUZZ_REQUIRE(ok) streamfuzz::requireAt((ok), #ok, __LINE__)

/// What a stream gave, read to its end.
struct Reading
{
    std::string bytes;
    bool failed = false;
    std::string error;
};

/// The next byte without taking it: the window's, else the source's own peek.
inline int peekNext(UT_IStream& in)
{
    UT_IStreamBuf& source = *in.streamBuffer();
    if (source.windowBytes() > 0)
        return static_cast<unsigned char>(*source.windowCur());
    return source.peek();
}

/// Reads in to its end, each read of pieceSize() bytes; peeks first when peekFirst() says so.
template <class PieceSize, class PeekFirst>
Reading readToEnd(UT_IStream& in, PieceSize pieceSize, PeekFirst peekFirst)
{
    // One read of everything the inputs can inflate to at once, taken from one buffer that
    // lives as long as the process.
    static std::vector<char> buffer(size_t(1) << 24);
    Reading out;
    while (!in.atEnd())
    {
        const int next = peekFirst() ? peekNext(in) : -1;
        const int64_t want = std::min<int64_t>(pieceSize(), static_cast<int64_t>(buffer.size()));
        const int64_t got = in.readBytes(buffer.data(), want);
        STREAMFUZZ_REQUIRE(got >= 0 && got <= want);
        if (got == 0)
        {
            STREAMFUZZ_REQUIRE(in.atEnd());
            break;
        }
        STREAMFUZZ_REQUIRE(next < 0 || next == static_cast<unsigned char>(buffer[0]));
        out.bytes.append(buffer.data(), static_cast<size_t>(got));
    }
    out.failed = in.isFailed();
    if (out.failed)
        out.error = in.streamBuffer()->getErrorText();
    return out;
}

/// Reads two fresh streams from open(), a pointer to a holder of the stream and whatever it
/// stands on with stream() to reach it, once whole and once in random pieces drawn from seed,
/// and requires the same outcome. Answers the whole reading, for checks against a model.
template <class Open>
Reading requireSameAtEveryReadSize(Open open, uint64_t seed)
{
    Reading whole;
    {
        auto holder = open();
        whole = readToEnd(holder->stream(), [] { return int64_t(1) << 24; }, [] { return false; });
    }
    uint64_t state = seed | 1;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    Reading pieces;
    {
        auto holder = open();
        pieces = readToEnd(
            holder->stream(),
            [&] { return int64_t(next() % 8 ? 1 + next() % 97 : 1 + next() % 140000); },
            [&] { return next() % 4 == 0; });
    }
    STREAMFUZZ_REQUIRE(pieces.bytes == whole.bytes);
    STREAMFUZZ_REQUIRE(pieces.failed == whole.failed);
    STREAMFUZZ_REQUIRE(pieces.error == whole.error);
    return whole;
}

/// A seed from the input's bytes.
inline uint64_t seedOf(const uint8_t* data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}
} // namespace streamfuzz
