#include <UT/UT_StringArray.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_UniversalLog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
int theLiveSources = 0;

class CountedSource : public UT_UniversalLogSource
{
public:
    CountedSource() { ++theLiveSources; }
    ~CountedSource() override { --theLiveSources; }
};

class ListSink : public UT_UniversalLogSink
{
public:
    void writeEntry(const UT_UniversalLogEntry& entry) override { messages.emplace_back(entry.message.c_str()); }
    std::vector<std::string> messages;
};

UT_UniversalLogEntry entryWith(const char* message)
{
    UT_UniversalLogEntry entry;
    entry.message = message;
    return entry;
}
} // namespace

TEST(UT_UniversalLog, SourcesLiveWhileSinksAreAttached)
{
    const UT_StringHolder name("UniversalLog Test Source");
    ListSink first, second;
    EXPECT_FALSE(UT_UniversalLogSource::attachSink(name, &first)) << "no factory yet";
    UT_UniversalLogSource::registerSourceFactory(name, [] { return new CountedSource; });
    UT_UniversalLogSource::registerSourceFactory(name, [] { return nullptr; }); // the first one wins
    EXPECT_TRUE(UT_UniversalLogSource::isSourceRegistered(name));
    EXPECT_EQ(UT_UniversalLogSource::findSource(name), nullptr);

    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &first));
    EXPECT_FALSE(UT_UniversalLogSource::attachSink(name, &first)) << "attached already";
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &second));
    EXPECT_EQ(theLiveSources, 1);
    UT_UniversalLogSource* source = UT_UniversalLogSource::findSource(name);
    ASSERT_NE(source, nullptr);

    second.filter = [](const UT_UniversalLogEntry& entry) { return entry.message != "hidden"; };
    source->sendToSinks(entryWith("shown"));
    source->sendToSinks(entryWith("hidden"));
    EXPECT_EQ(first.messages, (std::vector<std::string>{"shown", "hidden"}));
    EXPECT_EQ(second.messages, (std::vector<std::string>{"shown"}));

    EXPECT_TRUE(UT_UniversalLogSource::detachSink(name, &first));
    EXPECT_FALSE(UT_UniversalLogSource::detachSink(name, &first));
    EXPECT_EQ(theLiveSources, 1);
    EXPECT_TRUE(UT_UniversalLogSource::detachSink(name, &second));
    EXPECT_EQ(theLiveSources, 0) << "the last detach destroys the source";
    EXPECT_EQ(UT_UniversalLogSource::findSource(name), nullptr);
    EXPECT_FALSE(UT_UniversalLogSource::detachSink(name, &second));
}

TEST(UT_UniversalLog, EntriesShareTheirExternalInformation)
{
    UT_UniversalLogExtInfoRef info = UT_UniversalLogExtInfoRef::create();
    info->extpid = 7;
    UT_UniversalLogEntry entry("Source", "text", UT_StringHolder(), 3, 1, UT_UniversalLogSourceLocation(), info);
    EXPECT_EQ(entry.threadid, UTgetThreadIndex());
    EXPECT_GT(entry.time, 1.6e9) << "seconds since 1970";
    EXPECT_EQ(info->refCount(), 2);

    UT_UniversalLogEntry copy = entry;
    EXPECT_EQ(info->refCount(), 3);
    EXPECT_EQ(copy.extinfo.get(), info.get());
    EXPECT_EQ(copy.time, entry.time);

    UT_UniversalLogEntry moved = std::move(copy);
    EXPECT_EQ(info->refCount(), 3);
    EXPECT_FALSE(copy.extinfo);
    EXPECT_EQ(copy.message.length(), 0);
    moved = UT_UniversalLogEntry();
    EXPECT_EQ(info->refCount(), 2) << "a move assignment releases what it replaces";
}

namespace
{
std::vector<std::string> sorted(const UT_StringArray& names)
{
    std::vector<std::string> out;
    for (const UT_StringHolder& name : names)
        out.emplace_back(name.c_str());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> connectedSources(UT_UniversalLogSink& sink)
{
    UT_StringArray names;
    sink.getConnectedSources(names);
    return sorted(names);
}
} // namespace

TEST(UT_UniversalLog, TheStartUpRegistersTheSourceNames)
{
    UT_StringArray names;
    UT_UniversalLogSource::getRegisteredSourceNames(names);
    const std::vector<std::string> all = sorted(names);
    for (const char* name :
         {"Standard Output", "Standard Error", "External Render Processes", "Generic Logging", "Python Logging"})
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
}

TEST(UT_UniversalLog, SinksRecordTheSourcesTheyConnectTo)
{
    const UT_StringHolder one("UniversalLog Connect One"), two("UniversalLog Connect Two");
    UT_UniversalLogSource::registerSourceFactory(one, [] { return new CountedSource; });
    UT_UniversalLogSource::registerSourceFactory(two, [] { return new CountedSource; });
    const int before = theLiveSources;
    {
        ListSink sink;
        sink.connectToSource(one);
        sink.connectToSource(one);
        sink.connectToSource(two);
        sink.connectToSource("UniversalLog Connect Unknown");
        EXPECT_EQ(connectedSources(sink),
                  (std::vector<std::string>{"UniversalLog Connect One", "UniversalLog Connect Two"}));
        EXPECT_EQ(theLiveSources, before + 2);
        EXPECT_EQ(UT_UniversalLogSource::findSource(one)->sinkCount(), 1);

        sink.disconnectFromSource(one);
        EXPECT_EQ(UT_UniversalLogSource::findSource(one), nullptr);
        EXPECT_EQ(connectedSources(sink), (std::vector<std::string>{"UniversalLog Connect Two"}));
        sink.disconnectFromAllSources();
        EXPECT_TRUE(connectedSources(sink).empty());
        EXPECT_EQ(theLiveSources, before);

        // A former name attaches again; the destructor detaches what is left.
        sink.connectToSource(two);
        EXPECT_EQ(connectedSources(sink), (std::vector<std::string>{"UniversalLog Connect Two"}));
        EXPECT_NE(UT_UniversalLogSource::findSource(two), nullptr);
    }
    EXPECT_EQ(UT_UniversalLogSource::findSource(two), nullptr) << "a destroyed sink leaves no source behind";
    EXPECT_EQ(theLiveSources, before);
}

TEST(UT_UniversalLog, ADeliveryWalksTheListItBeganWith)
{
    const UT_StringHolder name("UniversalLog Reentrant Source");
    UT_UniversalLogSource::registerSourceFactory(name, [] { return new CountedSource; });
    ListSink keeper, late, removed;
    // The first sink, on receiving "go", detaches the third and attaches a fourth.
    class ChangingSink : public ListSink
    {
    public:
        void writeEntry(const UT_UniversalLogEntry& entry) override
        {
            ListSink::writeEntry(entry);
            if (entry.message == "go")
            {
                UT_UniversalLogSource::detachSink(name, removed);
                UT_UniversalLogSource::attachSink(name, late);
            }
        }
        UT_StringHolder name;
        ListSink* removed = nullptr;
        ListSink* late = nullptr;
    } changer;
    changer.name = name;
    changer.removed = &removed;
    changer.late = &late;
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &changer));
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &keeper));
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &removed));
    UT_UniversalLogSource* source = UT_UniversalLogSource::findSource(name);
    source->sendToSinks(entryWith("go"));
    source->sendToSinks(entryWith("next"));
    EXPECT_EQ(keeper.messages, (std::vector<std::string>{"go", "next"}));
    EXPECT_EQ(removed.messages, (std::vector<std::string>{"go"}));
    EXPECT_EQ(late.messages, (std::vector<std::string>{"next"}));
    for (UT_UniversalLogSink* sink : std::initializer_list<UT_UniversalLogSink*>{&changer, &keeper, &late})
        EXPECT_TRUE(UT_UniversalLogSource::detachSink(name, sink));
}

TEST(UT_UniversalLog, SinksComeAndGoWhilePostsRun)
{
    // Posts on some threads while others attach, detach and destroy sinks: no sink is called
    // once its detach returned (a sink destroyed too early would be touched after its end).
    const UT_StringHolder name("UniversalLog Busy Source");
    UT_UniversalLogSource::registerSourceFactory(name, [] { return new CountedSource; });
    class CountingSink : public UT_UniversalLogSink
    {
    public:
        void writeEntry(const UT_UniversalLogEntry&) override { count.fetch_add(1, std::memory_order_relaxed); }
        std::atomic<int64_t> count{0};
    };
    CountingSink keeper; // keeps the source alive throughout
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &keeper));
    UT_UniversalLogSource* source = UT_UniversalLogSource::findSource(name);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            const UT_UniversalLogEntry entry = entryWith("busy");
            while (!stop.load())
                source->sendToSinks(entry);
        });
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            for (int round = 0; round < 300; ++round)
            {
                auto sink = std::make_unique<CountingSink>();
                sink->connectToSource(name);
                sink->disconnectFromSource(name);
                sink.reset();
            }
        });
    for (int i = 3; i < 6; ++i)
        threads[i].join();
    stop = true;
    for (int i = 0; i < 3; ++i)
        threads[i].join();
    EXPECT_GT(keeper.count.load(), 0);
    EXPECT_EQ(source->sinkCount(), 1);
    EXPECT_TRUE(UT_UniversalLogSource::detachSink(name, &keeper));
}
