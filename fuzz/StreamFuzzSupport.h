// Shared piece of the stream-source fuzz targets: a source's verdict and the bytes it delivers
// never depend on the size of the reads. Two fresh streams over the same input are read to
// their end as callers do (while (!atEnd())): one with a single read of everything, one in
// small pieces of random sizes (now and then a large one, which bypasses the window), with a
// peek before some of them. Both must give the same bytes, the same failed flag and the same
// error text; a read that gives nothing must leave the stream at its end, and a peek must
// answer the byte the next read delivers. A third fresh stream is read by text reads (lines,
// words, tokens, number tokens, the rest, comment-skipping lines and words, a few bytes now and
// then) in an order drawn from the seed: they must deliver what the same reads deliver from the
// whole reading's bytes in memory, and each read that asks for more than those bytes hold must
// leave a failing stream failed, whatever it returns, with the same error. The streams read in
// pieces and by text reads are then read on after seeks: where they stand (seek(tell()) or
// seek(0, 1)) nothing more comes and the verdict stays, a failure included; from the start
// the whole reading comes again.
#pragma once

#include "../tests/streams/TestSource.h"

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_TextBuffer.h>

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

/// Numbers drawn from a seed (xorshift).
struct Random
{
    uint64_t state;

    explicit Random(uint64_t seed) : state(seed | 1) {}
    uint64_t operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

/// Reads in to its end by text reads drawn from seed, and answers a transcript of what they
/// delivered: each piece with its length first and a mark after it when failedNow() says so.
/// A read that takes nothing short of the end is followed by a one-byte read.
template <class FailedNow>
std::string readByText(UT_IStream& in, uint64_t seed, FailedNow failedNow)
{
    std::string out;
    const auto note = [&](const char* bytes, int64_t n)
    {
        out += std::to_string(n) + ":";
        out.append(bytes, static_cast<size_t>(n));
        if (failedNow())
            out += "!";
    };
    Random next{seed};
    UT_TextBuffer text;
    char bytes[300];
    while (!in.atEnd())
    {
        bool took = false;
        switch (next() % 10)
        {
        case 0:
            took = in.readUntilChar(text, "\n ;\r"[next() % 4]);
            break;
        case 1:
            took = in.readWhitespaceWord(text);
            break;
        case 2:
        {
            bool isReal;
            took = in.readWord(text, isReal);
            break;
        }
        case 3:
            took = in.readToken(text);
            break;
        case 4:
            took = in.readRemaining(text);
            break;
        case 5:
            took = in.readRemainingText(text);
            break;
        case 6:
            took = in.readLineSkippingComments(text, '#', next() % 2 == 0) > 0;
            break;
        case 7:
            took = in.readWordSkippingComments(text, '#');
            break;
        case 8:
        {
            double values[4];
            const int64_t got = in.readTextFloat64(values, int64_t(1 + next() % 4));
            text.clear();
            text.append(reinterpret_cast<const char*>(values), 8 * got);
            took = got > 0;
            break;
        }
        default:
        {
            const int64_t got = in.readBytes(bytes, int64_t(1 + next() % sizeof(bytes)));
            text.clear();
            text.append(bytes, got);
            took = got > 0;
            break;
        }
        }
        if (took)
        {
            note(text.c_str(), text.length());
            continue;
        }
        char byte;
        if (in.atEnd() || in.readBytes(&byte, 1) != 1)
            break;
        note(&byte, 1);
    }
    return out;
}

/// Reads in on after it was read to its end: a seek where it stands (seek(0, 1) when relative,
/// else seek(tell())) clears the failed flag, never the damage, so nothing more comes and the
/// verdict is whole's; after a seek back to the start, whole comes again. A seek the stream
/// refuses (one that cannot seek) is not read on.
template <class PieceSize, class PeekFirst>
void requireSameAfterSeeks(UT_IStream& in, const Reading& whole, bool relative, PieceSize pieceSize,
                           PeekFirst peekFirst)
{
    if (relative ? in.seek(0, 1) : in.seek(in.tell()))
    {
        const Reading on = readToEnd(in, pieceSize, peekFirst);
        STREAMFUZZ_REQUIRE(on.bytes.empty());
        STREAMFUZZ_REQUIRE(on.failed == whole.failed);
        STREAMFUZZ_REQUIRE(on.error == whole.error);
    }
    if (!in.seek(0))
        return;
    const Reading again = readToEnd(in, pieceSize, peekFirst);
    STREAMFUZZ_REQUIRE(again.bytes == whole.bytes);
    STREAMFUZZ_REQUIRE(again.failed == whole.failed);
    STREAMFUZZ_REQUIRE(again.error == whole.error);
}

/// Reads three fresh streams from open(), a pointer to a holder of the stream and whatever it
/// stands on with stream() to reach it, once whole, once in random pieces and once by text
/// reads drawn from seed, and requires the same outcome. Answers the whole reading, for checks
/// against a model.
template <class Open>
Reading requireSameAtEveryReadSize(Open open, uint64_t seed)
{
    Reading whole;
    {
        auto holder = open();
        whole = readToEnd(holder->stream(), [] { return int64_t(1) << 24; }, [] { return false; });
    }
    Random next{seed};
    const auto pieceSize = [&]
    { return int64_t(next() % 8 ? 1 + next() % 97 : 1 + next() % 140000); };
    const auto peekFirst = [&] { return next() % 4 == 0; };
    {
        auto holder = open();
        const Reading pieces = readToEnd(holder->stream(), pieceSize, peekFirst);
        STREAMFUZZ_REQUIRE(pieces.bytes == whole.bytes);
        STREAMFUZZ_REQUIRE(pieces.failed == whole.failed);
        STREAMFUZZ_REQUIRE(pieces.error == whole.error);
        requireSameAfterSeeks(holder->stream(), whole, next() % 2 == 0, pieceSize, peekFirst);
    }

    auto* model = new TestSource(whole.bytes, static_cast<int64_t>(whole.bytes.size()) + 1);
    UT_IStream memory(model, true);
    const std::string expected =
        readByText(memory, seed, [&] { return whole.failed && model->pastEnd > 0; });
    STREAMFUZZ_REQUIRE(!memory.isFailed());
    auto holder = open();
    UT_IStream& in = holder->stream();
    const std::string byText = readByText(in, seed, [&in] { return in.isFailed(); });
    STREAMFUZZ_REQUIRE(byText == expected);
    STREAMFUZZ_REQUIRE(in.isFailed() == whole.failed);
    STREAMFUZZ_REQUIRE(!whole.failed || in.streamBuffer()->getErrorText() == whole.error);
    requireSameAfterSeeks(in, whole, next() % 2 == 0, pieceSize, peekFirst);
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
