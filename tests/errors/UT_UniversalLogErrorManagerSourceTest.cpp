// Tests of the "Node Errors" source: entries of stored records, collection blocks, and
// reports racing the flush.

#include <UT/UT_Error.h>
#include <UT/UT_ErrorManager.h>
#include <UT/UT_UniversalLogErrorManagerSource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class EntrySink : public UT_UniversalLogSink
{
public:
    ~EntrySink() override { disconnectFromAllSources(); }
    void writeEntry(const UT_UniversalLogEntry& entry) override
    {
        std::lock_guard<std::mutex> hold(myLock);
        entries.push_back(entry);
    }
    std::mutex myLock;
    std::vector<UT_UniversalLogEntry> entries;
};

/// Counts the entries it is sent, for runs of many reports.
class CountingSink : public UT_UniversalLogSink
{
public:
    ~CountingSink() override { disconnectFromAllSources(); }
    void writeEntry(const UT_UniversalLogEntry&) override { ++count; }
    std::atomic<int64_t> count{0};
};

/// A manager with a context provider, off the log file.
struct ContextManager : UT_ErrorManager
{
    explicit ContextManager(const char* context)
    {
        setNoErrorLog(true);
        setContextProvider([context] { return UT_StringHolder(context); });
    }
};

const UT_StringHolder& nodeErrors()
{
    return UT_UniversalLogErrorManagerSource::sourceName();
}
} // namespace

TEST(UT_UniversalLogErrorManagerSource, StoredRecordsBecomeEntries)
{
    ASSERT_TRUE(UT_UniversalLogSource::isSourceRegistered(nodeErrors()));
    ContextManager manager("/obj/node1");
    manager.reportError("Mod", 1, "before", nullptr); // no sink yet: nothing
    EntrySink sink;
    sink.connectToSource(nodeErrors());
    ASSERT_TRUE(UTerrorManagerSourceExists());

    UT_UniversalLogSourceLocation where;
    where.slsource = UT_StringHolder("scene.txt");
    where.slline = 3;
    manager.reportWarning("Mod", 7, "m", &where);
    UT_ErrorManager plain; // no context provider: no entry
    plain.setNoErrorLog(true);
    plain.reportError("Mod", 8, nullptr, nullptr);

    ASSERT_EQ(sink.entries.size(), 1u);
    const UT_UniversalLogEntry& entry = sink.entries[0];
    EXPECT_STREQ(entry.sourcename.c_str(), "Node Errors");
    EXPECT_STREQ(entry.message.c_str(), "Mod: unknown error: 7");
    EXPECT_STREQ(entry.sourcecontext.c_str(), "/obj/node1");
    EXPECT_EQ(entry.errorseverity, 3);
    EXPECT_EQ(entry.verbosity, 0);
    EXPECT_STREQ(entry.location.slsource.c_str(), "scene.txt");
    EXPECT_EQ(entry.location.slline, 3);

    sink.disconnectFromSource(nodeErrors());
    EXPECT_FALSE(UTerrorManagerSourceExists());
    manager.reportError("Mod", 9, nullptr, nullptr);
    EXPECT_EQ(sink.entries.size(), 1u);
}

TEST(UT_UniversalLogErrorManagerSource, BlocksNestAndSendInTimeOrder)
{
    EntrySink sink;
    sink.connectToSource(nodeErrors());
    ContextManager manager("c");

    UTopenErrorLogBlock();
    UTopenErrorLogBlock();
    for (int code = 1; code <= 3; ++code)
        manager.reportError("Mod", code, nullptr, nullptr);
    UTcloseErrorLogBlock();
    EXPECT_TRUE(sink.entries.empty()); // the inner close sends nothing
    // Another thread reports between these; the flush merges by time.
    std::thread([] {
        ContextManager other("other");
        other.reportError("Other", 1, nullptr, nullptr);
    }).join();
    manager.reportError("Mod", 4, nullptr, nullptr);
    UTcloseErrorLogBlock();

    ASSERT_EQ(sink.entries.size(), 5u);
    const char* expected[] = {"Mod: unknown error: 1", "Mod: unknown error: 2", "Mod: unknown error: 3",
                              "Other: unknown error: 1", "Mod: unknown error: 4"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(sink.entries[i].message.c_str(), expected[i]) << i;
    for (size_t i = 1; i < 5; ++i)
        EXPECT_LE(sink.entries[i - 1].time, sink.entries[i].time);

    // Reports after the flush go straight out again.
    manager.reportError("Mod", 5, nullptr, nullptr);
    EXPECT_EQ(sink.entries.size(), 6u);
}

TEST(UT_UniversalLogErrorManagerSource, SourceGoneDuringABlock)
{
    auto sink = std::make_unique<EntrySink>();
    sink->connectToSource(nodeErrors());
    ContextManager manager("c");
    UTopenErrorLogBlock();
    manager.reportError("Mod", 1, nullptr, nullptr);
    sink->disconnectFromSource(nodeErrors());
    UTcloseErrorLogBlock();
    EXPECT_TRUE(sink->entries.empty());

    // The held entry was dropped, not kept for the next block.
    sink->connectToSource(nodeErrors());
    UTopenErrorLogBlock();
    manager.reportError("Mod", 2, nullptr, nullptr);
    UTcloseErrorLogBlock();
    ASSERT_EQ(sink->entries.size(), 1u);
    EXPECT_STREQ(sink->entries[0].message.c_str(), "Mod: unknown error: 2");
}

TEST(UT_UniversalLogErrorManagerSource, ReportsRaceTheFlush)
{
    // Threads keep reporting while blocks open and close: every entry arrives exactly once,
    // flushed or sent directly, and the lists are never touched by two threads at once.
    EntrySink sink;
    sink.connectToSource(nodeErrors());
    constexpr int theThreads = 6;
    constexpr int theReports = 300;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back([&] {
            ContextManager manager("race");
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < theReports; ++i)
            {
                manager.reportWarning("Race", i, nullptr, nullptr);
                if (manager.recordCount() > 30)
                    manager.clear();
            }
        });
    go = true;
    for (int i = 0; i < 200; ++i)
    {
        UTopenErrorLogBlock();
        std::this_thread::yield();
        UTcloseErrorLogBlock();
    }
    for (std::thread& thread : threads)
        thread.join();
    std::lock_guard<std::mutex> hold(sink.myLock);
    EXPECT_EQ(sink.entries.size(), size_t(theThreads * theReports));
}

TEST(UT_UniversalLogErrorManagerSource, NothingHeldOnceTheLastBlockClosed)
{
    // Three threads start reporting while the last block closes; once they stopped, every
    // report has reached the sink, with no later block to send it. What this looks for is a
    // report that saw the block open and appends after the close's flush passed its list (a
    // thread's first report, which makes its list, gives it the most time), so the close is
    // tried many times.
    CountingSink sink;
    sink.connectToSource(nodeErrors());
    constexpr int theTrials = 1000;
    constexpr int theThreads = 3;
    int64_t reported = 0;
    for (int trial = 0; trial < theTrials; ++trial)
    {
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        std::atomic<int64_t> made{0};
        UTopenErrorLogBlock();
        std::vector<std::thread> threads;
        for (int t = 0; t < theThreads; ++t)
            threads.emplace_back([&] {
                ContextManager manager("close");
                ++started;
                int64_t n = 0;
                do
                {
                    manager.reportWarning("Close", 1, nullptr, nullptr);
                    ++n;
                    if (manager.recordCount() > 30)
                        manager.clear();
                } while (!stop.load());
                made += n;
            });
        while (started.load() < theThreads)
            std::this_thread::yield();
        UTcloseErrorLogBlock();
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
        reported += made.load();
        ASSERT_EQ(sink.count.load(), reported) << "held after the close of trial " << trial;
    }
}
