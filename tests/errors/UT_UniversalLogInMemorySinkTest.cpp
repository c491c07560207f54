/*
 * Checks how a log sink sizes, merges, orders and evicts entries, and how default sources are
 * chosen. Written entries are pending at first; a read, or a write that takes the pending bytes
 * past a quarter of the limit, merges them by time into the stored ones, and the oldest go once
 * the limit is passed. Sequence numbers keep counting across evicted and taken entries, so they
 * differ from indices. Two tests write from other threads, and the last one runs a child process
 * to follow its output up to the exit.
 */
#include <UT/UT_UniversalLogInMemorySink.h>

#include <UT/UT_EnvControl.h>
#include <UT/UT_TextBuffer.h>

#include "../system/ChildRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// An entry that counts exactly bytes in the sink: the message makes up all but the fixed part.
UT_UniversalLogEntry entryOfSize(int64_t bytes, int index)
{
    std::string text = std::to_string(index);
    // bytes must cover 112 plus the digits of index: below 112 the difference is negative and
    // turns into a huge size, and just above it the number is cut. For 500 bytes the text has 388
    // characters.
    text.resize(static_cast<size_t>(bytes - 112), '.');
    UT_UniversalLogEntry entry;
    entry.message = text.c_str();
    return entry;
}

std::string leadingNumber(const UT_UniversalLogEntry& entry)
{
    std::string text = entry.message.c_str();
    return text.substr(0, text.find('.'));
}
} // namespace

TEST(UT_UniversalLogInMemorySink, EntrySizes)
{
    UT_UniversalLogEntry entry("src", "message", "ctx", 0, 0);
    EXPECT_EQ(entry.sizeInBytes(), 112 + 3 + 7 + 3);
    // A shared file name counts its representation: inline text is the holder's usual form.
    entry.location.slsource = UT_StringHolder("file.c");
    ASSERT_NE(entry.location.slsource.rep(), nullptr);
    EXPECT_EQ(entry.location.slsource.rep()->kind(), UT_StringHolderRep::KIND_INLINE);
    EXPECT_EQ(entry.sizeInBytes(), 112 + 13 + 24 + 6 + 1);
    // A text handed over from a buffer's heap block keeps its block beside the representation.
    UT_TextBuffer buffer;
    // A text this long makes the buffer use a heap block, which the holder takes over. The checks
    // of kind() matter because the fixed part of the representation differs: 24 bytes inline, 32
    // here.
    buffer.append(std::string(3000, 'f').c_str(), 3000);
    entry.location.slsource = UT_StringHolder(std::move(buffer));
    ASSERT_NE(entry.location.slsource.rep(), nullptr);
    ASSERT_NE(entry.location.slsource.rep()->kind(), UT_StringHolderRep::KIND_INLINE);
    EXPECT_EQ(entry.sizeInBytes(), 112 + 13 + 32 + 3000 + 1);
    entry.location.slsource = UT_StringHolder();
    EXPECT_EQ(entry.sizeInBytes(), 112 + 13);
}

TEST(UT_UniversalLogInMemorySink, MergesAndEvictsByTheByteLimit)
{
    UT_UniversalLogInMemorySink sink;
    sink.setByteLimit(10000);
    // 500 bytes each: the pending bytes pass a quarter of the limit at every 6th write.
    std::vector<int> mergedAt;
    for (int i = 0; i < 21; ++i)
    {
        sink.writeEntry(entryOfSize(500, i));
        // Nothing pending after a write means that this write merged. Five entries are exactly
        // 2500 bytes, a quarter of the limit, and do not trigger it; the sixth makes 3000.
        if (sink.pendingBytes() == 0)
            mergedAt.push_back(i + 1);
    }
    EXPECT_EQ(mergedAt, (std::vector<int>{6, 12, 18}));
    EXPECT_EQ(sink.storedBytes(), 9000) << "18 entries stored, none evicted";
    EXPECT_EQ(sink.pendingBytes(), 1500);

    // The read merges the last 3: 10500 bytes pass the limit, the 3 oldest go.
    EXPECT_EQ(sink.getEntryCount(), 18);
    // Eviction goes further than the limit demands: dropping one entry would leave 10000 bytes,
    // but three go and 9000 stay.
    EXPECT_EQ(sink.storedBytes(), 9000);
    EXPECT_EQ(leadingNumber(sink.getEntry(0)), "3");
    EXPECT_EQ(leadingNumber(sink.getEntry(17)), "20");
    EXPECT_EQ(sink.getTotalEntryCount(), 21);

    // By sequence: the evicted first entry gives an empty one, the others are found.
    EXPECT_EQ(sink.getEntryBySequence(0).message.length(), 0);
    // Three entries are gone, so sequence 3 is index 0. Sequence 21 has not been written yet and
    // gives an empty entry, not an error.
    EXPECT_EQ(leadingNumber(sink.getEntryBySequence(3)), "3");
    EXPECT_EQ(leadingNumber(sink.getEntryBySequence(20)), "20");
    EXPECT_EQ(sink.getEntryBySequence(21).message.length(), 0);
    EXPECT_EQ(sink.getEntry(-1).message.length(), 0);
    EXPECT_EQ(sink.getEntry(18).message.length(), 0);

    // Taking the entries leaves an empty sink whose limit applies to later writes alone.
    UT_Array<UT_UniversalLogEntry> taken;
    sink.takeEntries(taken);
    EXPECT_EQ(taken.size(), 18);
    EXPECT_EQ(sink.getEntryCount(), 0);
    EXPECT_EQ(sink.storedBytes(), 0);
    for (int i = 0; i < 20; ++i)
        sink.writeEntry(entryOfSize(500, 100 + i));
    EXPECT_EQ(sink.getEntryCount(), 20) << "exactly 10000 bytes: nothing is evicted";
    EXPECT_EQ(sink.storedBytes(), 10000);
    EXPECT_EQ(sink.getTotalEntryCount(), 41);
    // Taking the entries does not restart the numbering: 21 were written before, so the first one
    // since has sequence 21.
    EXPECT_EQ(leadingNumber(sink.getEntryBySequence(21)), "100");
}

TEST(UT_UniversalLogInMemorySink, OrdersByTimeKeepingTheOrderOfEqualTimes)
{
    UT_UniversalLogInMemorySink sink;
    auto write = [&sink](double time, const char* message) {
        UT_UniversalLogEntry entry;
        entry.message = message;
        entry.time = time;
        sink.writeEntry(entry);
    };
    write(5, "c");
    write(1, "a");
    // This read also merges "a" and "c", so the next four writes form a second batch.
    EXPECT_EQ(sink.getEntryCount(), 2);
    // The next batch reaches back into the stored entries and ties with them.
    write(5, "d");
    write(3, "b");
    write(9, "e");
    write(5, "d2");
    std::vector<std::string> order;
    for (int64_t i = 0; i < sink.getEntryCount(); ++i)
        order.emplace_back(sink.getEntry(i).message.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "d2", "e"}));
}

TEST(UT_UniversalLogInMemorySink, WritesFromManyThreadsComeBackInTimeOrder)
{
    UT_UniversalLogInMemorySink sink;
    // The 32000 entries of 112 bytes come to about 3.6 MB, far below even a quarter of the limit,
    // so nothing is evicted and the merges come from the getEntryCount calls below.
    sink.setByteLimit(1 << 30); // merges on the writers' threads too, now and then
    constexpr int theThreads = 16;
    constexpr int thePerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < thePerThread; ++i)
            {
                UT_UniversalLogEntry entry;
                // verbosity and errorseverity merely carry the thread and the index, so the reader
                // can tell whose entry it is. With the integer division below, 100 entries in a
                // row share a time, and 1600 tie across the 16 threads.
                entry.verbosity = t;
                entry.errorseverity = i;
                // Coarse times, so that many entries of different threads tie.
                entry.time = static_cast<double>(i / 100);
                sink.writeEntry(entry);
                if (i % 500 == 0)
                    sink.getEntryCount();
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_EQ(sink.getEntryCount(), theThreads * thePerThread);
    EXPECT_EQ(sink.getTotalEntryCount(), theThreads * thePerThread);
    // Starting at -1 lets index 0 pass the strict comparison, which also catches an entry that
    // appears twice.
    std::vector<int> lastOfThread(theThreads, -1);
    double last = -1;
    for (int64_t i = 0; i < sink.getEntryCount(); ++i)
    {
        const UT_UniversalLogEntry entry = sink.getEntry(i);
        ASSERT_GE(entry.time, last) << "at " << i;
        last = entry.time;
        // Each thread's entries were written in order, so ties keep that order.
        ASSERT_GT(entry.errorseverity, lastOfThread[entry.verbosity]) << "at " << i;
        lastOfThread[entry.verbosity] = entry.errorseverity;
    }
}

TEST(UT_UniversalLogInMemorySink, SequenceNumbersStayRightWhileWritersRun)
{
    // A read between a writer's append and its count would find the wrong entry.
    UT_UniversalLogInMemorySink sink;
    std::atomic<bool> done{false}, reading{false};
    std::thread writer([&] {
        // The writer waits until the reader is about to poll, so that the two overlap.
        while (!reading.load())
            std::this_thread::yield();
        for (int i = 0; i < 20000; ++i)
        {
            UT_UniversalLogEntry entry;
            entry.errorseverity = i;
            // Rising times make time order equal write order, so sequence number n must hold
            // errorseverity n.
            entry.time = i;
            sink.writeEntry(entry);
        }
        done = true;
    });
    reading = true;
    int64_t wrongAt = -1;
    while (!done.load() && wrongAt < 0)
    {
        const int64_t total = sink.getTotalEntryCount();
        if (total > 0 && sink.getEntryBySequence(total - 1).errorseverity != total - 1)
            wrongAt = total - 1;
    }
    writer.join();
    EXPECT_EQ(wrongAt, -1);
    EXPECT_EQ(sink.getEntryBySequence(19999).errorseverity, 19999);
}

TEST(UT_UniversalLogInMemorySink, DefaultSourcePatterns)
{
    const char* const theVariable = "QUILLON_DEFAULT_LOG_SOURCES";
    struct Case
    {
        const char* value;
        const char* name;
        bool matches;
    };
    // Blanks separate the patterns, either kind of quote keeps a blank inside one, and case is
    // ignored. A pattern has to match the whole name, so 'Node Errors' does not match "Node".
    const Case cases[] = {
        {"", "Standard Output", false},
        {"standard*", "Standard Output", true},
        {"standard*", "STANDARD ERROR", true},
        {"standard*", "Rendering", false},
        {"Rendering 'Node Errors'", "Node Errors", true},
        {"Rendering 'Node Errors'", "Node", false},
        {"\"Python Log?ing\" Rend[e]ring", "python logging", true},
        {"\"Python Log?ing\" Rend[e]ring", "Rendering", true},
        {"a/*", "a/b", true},
    };
    for (const Case& c : cases)
    {
        UT_EnvControl::updateVariable(theVariable, c.value);
        EXPECT_EQ(ut_hasDefaultLogSources(), *c.value != '\0') << c.value;
        EXPECT_EQ(ut_isDefaultLogSource(c.name), c.matches) << c.value << " / " << c.name;
    }
    UT_EnvControl::updateVariable(theVariable, "");
    unsetenv(theVariable);
    UT_EnvControl::updateVariable(theVariable, nullptr);
    EXPECT_FALSE(ut_hasDefaultLogSources());
}

TEST(UT_UniversalLogInMemorySink, DefaultSinkConnectsAndOutputSurvivesTheExit)
{
    for (const char* mode : {"exit", "return"})
    {
        SCOPED_TRACE(mode);
        // A child process is needed because what is written during the exit can only be checked
        // from outside, once the process has ended.
        ChildResult result = runChild(QUILLON_PROG_ULOG_CHILD, {mode}, {"QUILLON_DEFAULT_LOG_SOURCES=standard*"});
        ASSERT_TRUE(result.exited(0)) << result.describe().substr(0, 2000);
        const std::string& out = result.output;
        EXPECT_NE(out.find("connected: [STANDARD late] [Standard Error] [Standard Output]\n"), std::string::npos)
            << out.substr(0, 500);
        EXPECT_NE(out.find("probe-out\n"), std::string::npos) << "the bytes still reach the old output";
        EXPECT_NE(out.find("captured\n"), std::string::npos) << out.substr(0, 500);
        EXPECT_EQ(out.find("second default sink"), std::string::npos);
        EXPECT_NE(out.find(std::string(99, 'x') + "\ntail\n"), std::string::npos) << "output written at exit";
        // The count is exact from "captured" on: 9 bytes for that line, 3000 lines of 99 letters
        // and a newline, and 5 for "tail" and its newline, 300014 in all. A lost or repeated line,
        // or anything after the tail, would change it.
        EXPECT_EQ(out.size() - out.find("captured\n"), 9 + 3000 * 100 + 5);
    }
}
