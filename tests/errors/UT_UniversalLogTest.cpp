#include <UT/UT_UniversalLog.h>
#include <UT/UT_ThreadIndex.h>

#include <gtest/gtest.h>

#include <string>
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
