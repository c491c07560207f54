// Reading a stream to its end in pieces of one size, and comparing long byte strings; and the
// read plans that every decoding source must answer alike: the same bytes and the same verdict
// at every read size.
#pragma once

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace readback
{
/// Everything the stream still delivers, read in pieces of the given size.
inline std::string readAll(UT_IStream& in, int64_t piece)
{
    std::string out;
    std::string buffer(static_cast<size_t>(piece), '\0');
    for (;;)
    {
        const int64_t got = in.readBytes(buffer.data(), piece);
        if (got <= 0)
            return out;
        out.append(buffer.data(), static_cast<size_t>(got));
    }
}

/// Compares long byte strings, reporting their sizes and the first difference only.
inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at " << at;
}

/// One way of reading a stream to its end, as callers do: `while (!in.atEnd())` reads.
struct ReadPlan
{
    const char* name;
    /// Bytes per read; 0 asks for the whole length at once.
    int64_t piece;
    /// Reads of changing sizes, each after a peek, with a few seeks back on the way.
    bool mixed = false;
};

inline const std::vector<ReadPlan>& readPlans()
{
    static const std::vector<ReadPlan> plans = {
        {"1-byte reads", 1},
        {"4 KiB reads", 4096},
        {"64 KiB reads", 65536},
        {"1 MiB reads", int64_t(1) << 20},
        {"one read of the whole length", 0},
        {"reads mixed with peeks and seeks back", 0, true},
    };
    return plans;
}

/// What a stream gave, read to its end by one plan.
struct Outcome
{
    std::string bytes;
    bool failed = false;
    /// The source's error text, when the stream failed.
    std::string errorText;
    /// What went wrong on the way: a read that gave nothing short of the end, a peek that
    /// answered another byte than the read after it, a seek back that did not land, another
    /// outcome when read again from the start.
    std::string misstep;
};

/// The next byte without taking it: the window's, else the source's own peek.
inline int peekNext(UT_IStream& in)
{
    UT_IStreamBuf& source = *in.streamBuffer();
    if (source.windowBytes() > 0)
        return static_cast<unsigned char>(*source.windowCur());
    return source.peek();
}

/// Reads in to its end by plan; whole is the length of the data when intact. Seeks back only
/// when seekable.
inline Outcome readToEnd(UT_IStream& in, const ReadPlan& plan, int64_t whole, bool seekable)
{
    // The mixed plan: small, middling and bypassing reads, and seeks back a few bytes (inside
    // the window), across windows, and to the start.
    static constexpr int64_t theMixedPieces[] = {1, 7, 300, 4096, 3, 70000, 13, 65536, 100000};
    static constexpr int64_t theSeeksBack[] = {3, 5000, 70000, INT64_MAX};
    Outcome out;
    const int64_t size = plan.mixed   ? 1 << 20
                         : plan.piece ? plan.piece
                                      : std::max<int64_t>(whole, 1);
    std::string buffer(static_cast<size_t>(size), '\0');
    size_t seeks = 0;
    for (int step = 0; !in.atEnd(); ++step)
    {
        const int64_t at = in.tell();
        const int next = plan.mixed ? peekNext(in) : -1;
        if (in.tell() != at)
        {
            out.misstep = "a peek moved the stream";
            break;
        }
        const int64_t piece = plan.mixed ? theMixedPieces[step % 9] : int64_t(buffer.size());
        const int64_t got = in.readBytes(buffer.data(), piece);
        if (got <= 0)
        {
            if (!in.atEnd())
                out.misstep = "a read gave nothing short of the end";
            break;
        }
        if (next >= 0 && next != static_cast<unsigned char>(buffer[0]))
            out.misstep = "a peek answered another byte than the read after it";
        out.bytes.append(buffer.data(), static_cast<size_t>(got));
        if (plan.mixed && seekable && step % 4 == 3 && seeks < std::size(theSeeksBack) &&
            !in.isFailed())
        {
            const int64_t have = static_cast<int64_t>(out.bytes.size());
            const int64_t target = have - std::min(have, theSeeksBack[seeks++]);
            if (!in.seek(target) || in.tell() != target)
            {
                out.misstep = "a seek back did not land";
                break;
            }
            out.bytes.resize(static_cast<size_t>(target));
        }
    }
    out.failed = in.isFailed();
    if (out.failed)
        out.errorText = in.streamBuffer()->getErrorText();
    // A seek clears a failure: back at the start, the same bytes and the same verdict again.
    if (plan.mixed && seekable && out.misstep.empty() &&
        (!in.seek(0) || readAll(in, 65536) != out.bytes || in.isFailed() != out.failed))
        out.misstep = "reading again from the start gave another outcome";
    return out;
}

/// What a stream must give at every read size: its bytes, and the error text it fails with
/// (null: it ends cleanly).
struct Verdict
{
    std::string bytes;
    const char* error = nullptr;
};

/// Hands a fresh stream to read.
using Opener = std::function<void(const std::function<void(UT_IStream&)>& read)>;

/// Opens a fresh stream for every read plan and checks each outcome against the verdict; whole
/// is the length of the data when intact.
inline void expectAtEveryReadSize(const Opener& open, const Verdict& verdict, int64_t whole,
                                  bool seekable, const std::string& label)
{
    for (const ReadPlan& plan : readPlans())
    {
        Outcome out;
        open([&](UT_IStream& in) { out = readToEnd(in, plan, whole, seekable); });
        const std::string where = label + ", " + plan.name;
        EXPECT_TRUE(sameBytes(out.bytes, verdict.bytes)) << where;
        EXPECT_EQ(out.misstep, "") << where;
        EXPECT_EQ(out.failed, verdict.error != nullptr) << where;
        if (verdict.error && out.failed)
        {
            EXPECT_EQ(out.errorText, verdict.error) << where;
        }
    }
}
} // namespace readback
