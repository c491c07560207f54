// Reading a stream to its end in pieces of one size, and comparing long byte strings; and the
// read plans that every decoding source must answer alike: the same bytes and the same verdict
// at every read size, by every kind of text read, and when read on after a seek.
#pragma once

#include "TestSource.h"

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_TextBuffer.h>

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

/// What text reads delivered, read by read: each piece with its length first, and a mark
/// after it when the stream had failed by then. The results that gave nothing are left out, so
/// that a read that meets damage and one that meets the end of the same bytes read alike.
struct Transcript
{
    std::string text;
    /// Whether the stream has failed after the read just noted.
    std::function<bool()> failedNow;

    void note(const char* bytes, int64_t n)
    {
        text += std::to_string(n) + ":";
        text.append(bytes, static_cast<size_t>(n));
        if (failedNow())
            text += "!";
    }
    void note(const UT_TextBuffer& piece) { note(piece.c_str(), piece.length()); }
};

/// Reads a stream to its end by one kind of text read, as callers loop over them.
using TextReads = void (*)(UT_IStream& in, Transcript& out);

/// One way of reading a stream to its end, as callers do: `while (!in.atEnd())` reads.
struct ReadPlan
{
    const char* name;
    /// Bytes per read; 0 asks for the whole length at once.
    int64_t piece;
    /// Reads of changing sizes, each after a peek, with a few seeks back on the way.
    bool mixed = false;
    /// Text reads in place of binary ones.
    TextReads text = nullptr;
    /// A peek before every read, and reads that stop at the end of the window, as readers that
    /// scan windows in place take them: the peeks meet what stops the data.
    bool peekFirst = false;
};

namespace text
{
/// Where a word read stops without taking anything short of the end (at a punctuation byte),
/// the byte is taken as a binary read, as readers of mixed text do. False at the end.
inline bool takeByte(UT_IStream& in, Transcript& out)
{
    char byte;
    if (in.atEnd() || in.readBytes(&byte, 1) != 1)
        return false;
    out.note(&byte, 1);
    return true;
}

inline void lines(UT_IStream& in, Transcript& out)
{
    UT_TextBuffer line;
    while (!in.atEnd() && in.readUntilChar(line, '\n'))
        out.note(line);
}

/// Reads until read gives nothing.
template <bool (UT_IStream::*read)(UT_TextBuffer&)>
void loop(UT_IStream& in, Transcript& out)
{
    UT_TextBuffer piece;
    while ((in.*read)(piece))
        out.note(piece);
}

/// One read that takes everything: it meets whatever stops the data.
template <bool (UT_IStream::*read)(UT_TextBuffer&)>
void once(UT_IStream& in, Transcript& out)
{
    UT_TextBuffer rest;
    if ((in.*read)(rest))
        out.note(rest);
}

inline void classWords(UT_IStream& in, Transcript& out)
{
    UT_TextBuffer word;
    for (bool isReal;;)
    {
        if (in.readWord(word, isReal))
        {
            out.note(word);
            out.text += isReal ? "r" : "";
        }
        else if (!takeByte(in, out))
            return;
    }
}

/// A word no number token starts with is skipped whole, as readers of number lists that skip
/// what they cannot read do.
inline void numberTokens(UT_IStream& in, Transcript& out)
{
    UT_TextBuffer word;
    for (;;)
    {
        double values[4];
        const int64_t got = in.readTextFloat64(values, 4);
        out.note(reinterpret_cast<const char*>(values), 8 * got);
        if (got == 4)
            continue;
        if (!in.readWhitespaceWord(word))
            return;
        out.note(word);
    }
}

inline void commentedLines(UT_IStream& in, Transcript& out)
{
    UT_TextBuffer line;
    while (in.readLineSkippingComments(line, '#', true) > 0)
        out.note(line);
}

inline void commentedWords(UT_IStream& in, Transcript& out)
{
    UT_TextBuffer word;
    while (in.readWordSkippingComments(word, '#'))
        out.note(word);
}
} // namespace text

inline const std::vector<ReadPlan>& readPlans()
{
    static const std::vector<ReadPlan> plans = {
        {"1-byte reads", 1},
        {"4 KiB reads up to window ends, each after a peek", 4096, false, nullptr, true},
        {"4 KiB reads", 4096},
        {"64 KiB reads", 65536},
        {"1 MiB reads", int64_t(1) << 20},
        {"one read of the whole length", 0},
        {"reads mixed with peeks and seeks back", 0, true},
        {"a line loop", 0, false, text::lines},
        {"a loop of white-space words", 0, false, text::loop<&UT_IStream::readWhitespaceWord>},
        {"a loop of words and the bytes between", 0, false, text::classWords},
        {"a loop of quoted tokens", 0, false, text::loop<&UT_IStream::readToken>},
        {"a loop of number tokens and the words between", 0, false, text::numberTokens},
        {"a loop of lines skipping comments", 0, false, text::commentedLines},
        {"a loop of words skipping comments", 0, false, text::commentedWords},
        {"the rest at once", 0, false, text::once<&UT_IStream::readRemaining>},
        {"the rest as text at once", 0, false, text::once<&UT_IStream::readRemainingText>},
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

/// Reads in to its end by a plan of text reads: the transcript stands for the bytes, and each
/// read is marked when failedNow() says so after it.
inline Outcome readTextToEnd(UT_IStream& in, const ReadPlan& plan,
                             const std::function<bool()>& failedNow)
{
    Transcript transcript{"", failedNow};
    plan.text(in, transcript);
    Outcome out;
    out.bytes = std::move(transcript.text);
    out.failed = in.isFailed();
    if (out.failed)
        out.errorText = in.streamBuffer()->getErrorText();
    // The text reads took everything the stream delivers.
    char byte;
    if (in.readBytes(&byte, 1) != 0)
        out.misstep = "bytes were left after the text reads";
    return out;
}

/// Reads in to its end by plan; whole is the length of the data when intact. Seeks back only
/// when seekable.
inline Outcome readToEnd(UT_IStream& in, const ReadPlan& plan, int64_t whole, bool seekable)
{
    if (plan.text)
        return readTextToEnd(in, plan, [&in] { return in.isFailed(); });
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
        const int next = plan.mixed || plan.peekFirst ? peekNext(in) : -1;
        if (in.tell() != at)
        {
            out.misstep = "a peek moved the stream";
            break;
        }
        int64_t piece = plan.mixed ? theMixedPieces[step % 9] : int64_t(buffer.size());
        if (plan.peekFirst && in.streamBuffer()->windowBytes() > 0)
            piece = std::min(piece, in.streamBuffer()->windowBytes());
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

/// A seek after a stream was read to its end: where it stands, or back to the start.
struct Reseek
{
    const char* name;
    bool (*seek)(UT_IStream& in);
    bool toStart;
};

/// Two ways of staying where the stream stands, then the way back to the start. A seek clears
/// the failed flag, never the damage: reading on must meet it again.
inline constexpr Reseek theReseeks[] = {
    {"seek(tell())", [](UT_IStream& in) { return in.seek(in.tell()); }, false},
    {"seek(0, 1)", [](UT_IStream& in) { return in.seek(0, 1); }, false},
    {"seek(0)", [](UT_IStream& in) { return in.seek(0); }, true},
};

/// What plan must deliver from a stream whose data are bytes, failing behind them when
/// failing: the bytes, or for text reads what the same reads deliver from them in memory,
/// each read marked that asks for more than they hold.
inline std::string expectedBytes(const ReadPlan& plan, const std::string& bytes, bool failing,
                                 const std::string& where)
{
    if (!plan.text)
        return bytes;
    auto* model = new TestSource(bytes, int64_t(bytes.size()) + 1);
    UT_IStream memory(model, true);
    const Outcome reference =
        readTextToEnd(memory, plan, [&] { return failing && model->pastEnd > 0; });
    EXPECT_FALSE(reference.failed) << where << ", from memory";
    EXPECT_EQ(reference.misstep, "") << where << ", from memory";
    return reference.bytes;
}

/// Checks one outcome against the bytes expected and the verdict.
inline void expectOutcome(const Outcome& out, const std::string& expected, const Verdict& verdict,
                          const std::string& where)
{
    EXPECT_TRUE(sameBytes(out.bytes, expected)) << where;
    EXPECT_EQ(out.misstep, "") << where;
    EXPECT_EQ(out.failed, verdict.error != nullptr) << where;
    if (verdict.error && out.failed)
    {
        EXPECT_EQ(out.errorText, verdict.error) << where;
    }
}

/// Opens a fresh stream for every read plan and checks each outcome against the verdict; whole
/// is the length of the data when intact. Text reads must deliver what they deliver from the
/// verdict's bytes in memory. A seekable stream, once read to its end, is read on by the same
/// plan after each of theReseeks: nothing more and the same verdict where it stands, and when
/// it fails, all of it and the failure again from the start.
inline void expectAtEveryReadSize(const Opener& open, const Verdict& verdict, int64_t whole,
                                  bool seekable, const std::string& label)
{
    for (const ReadPlan& plan : readPlans())
    {
        Outcome out;
        std::vector<Outcome> again;
        open(
            [&](UT_IStream& in)
            {
                out = readToEnd(in, plan, whole, seekable);
                for (const Reseek& reseek : theReseeks)
                {
                    // Clean data read again from the start is the mixed plan's own check.
                    if (!seekable || (reseek.toStart && !verdict.error))
                        break;
                    const bool landed = reseek.seek(in);
                    again.push_back(readToEnd(in, plan, whole, false));
                    if (!landed)
                        again.back().misstep = "the seek was refused";
                }
            });
        const std::string where = label + ", " + plan.name;
        const bool failing = verdict.error != nullptr;
        const std::string expected = expectedBytes(plan, verdict.bytes, failing, where);
        expectOutcome(out, expected, verdict, where);
        if (again.empty())
            continue;
        const std::string nothing = expectedBytes(plan, "", failing, where);
        for (size_t i = 0; i < again.size(); ++i)
        {
            const Reseek& reseek = theReseeks[i];
            expectOutcome(again[i], reseek.toStart ? expected : nothing, verdict,
                          where + ", read on after " + reseek.name);
        }
    }
}
} // namespace readback
