/*
 * Tests how log sources, sinks and entries work together. A factory registered under a name builds
 * its source when the first sink attaches, sendToSinks hands each entry to the attached sinks, and
 * the last detach destroys the source, which theLiveSources makes visible. Other tests change the
 * sinks during a delivery or from several threads, and save entries as JSON, read them with Python
 * and load them again. Registrations outlast the test that made them, so the tests use separate
 * source names.
 */
#include <UT/UT_IStream.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_UniversalLog.h>

#include "../support/MemorySweep.h"
#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A plain int, so sources must not be built or destroyed on several threads at once. The threaded
// test keeps to this by leaving one sink attached throughout, so its workers never create or
// destroy the source.
int theLiveSources = 0;

class CountedSource : public UT_UniversalLogSource
{
public:
    CountedSource() { ++theLiveSources; }
    ~CountedSource() override { --theLiveSources; }
};

// Has no lock, so it suits only tests that deliver and read on the same thread.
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
    // Were this factory to replace the first, the attach below would have no source to attach to.
    UT_UniversalLogSource::registerSourceFactory(name, [] { return nullptr; }); // the first one wins
    EXPECT_TRUE(UT_UniversalLogSource::isSourceRegistered(name));
    // Registering a factory builds nothing; the source comes with the first attach.
    EXPECT_EQ(UT_UniversalLogSource::findSource(name), nullptr);

    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &first));
    EXPECT_FALSE(UT_UniversalLogSource::attachSink(name, &first)) << "attached already";
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &second));
    // The second sink joins the source the first one brought to life.
    EXPECT_EQ(theLiveSources, 1);
    UT_UniversalLogSource* source = UT_UniversalLogSource::findSource(name);
    ASSERT_NE(source, nullptr);

    // The filter belongs to one sink: true lets an entry through, and what it refuses still
    // reaches the other sinks.
    second.filter = [](const UT_UniversalLogEntry& entry) { return entry.message != "hidden"; };
    source->sendToSinks(entryWith("shown"));
    source->sendToSinks(entryWith("hidden"));
    EXPECT_EQ(first.messages, (std::vector<std::string>{"shown", "hidden"}));
    EXPECT_EQ(second.messages, (std::vector<std::string>{"shown"}));

    EXPECT_TRUE(UT_UniversalLogSource::detachSink(name, &first));
    EXPECT_FALSE(UT_UniversalLogSource::detachSink(name, &first));
    EXPECT_EQ(theLiveSources, 1);
    // The source pointer dangles from here on, so nothing below may use it.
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
    // 1.6e9 seconds is about fifty years, so a clock that counts from the machine's start would
    // fail this.
    EXPECT_GT(entry.time, 1.6e9) << "seconds since 1970";
    // One reference is held by info and one by the entry.
    EXPECT_EQ(info->refCount(), 2);

    UT_UniversalLogEntry copy = entry;
    EXPECT_EQ(info->refCount(), 3);
    EXPECT_EQ(copy.extinfo.get(), info.get());
    EXPECT_EQ(copy.time, entry.time);

    UT_UniversalLogEntry moved = std::move(copy);
    // The reference passes from copy to moved, so the count stays at 3; a copy in place of the
    // move would make it 4.
    EXPECT_EQ(info->refCount(), 3);
    // Reading the moved-from entry is intended: the move must leave its external information null
    // and its message empty.
    EXPECT_FALSE(copy.extinfo);
    EXPECT_EQ(copy.message.length(), 0);
    moved = UT_UniversalLogEntry();
    // The references left are those of info and entry.
    EXPECT_EQ(info->refCount(), 2) << "a move assignment releases what it replaces";
}

namespace
{
std::vector<std::string> sorted(const UT_StringArray& names)
{
    std::vector<std::string> out;
    for (const UT_StringHolder& name : names)
        out.emplace_back(name.c_str());
    // The order in which names are listed is not relied on. Sorting allows comparison with a fixed
    // list and is required by the binary search below.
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
    // This test registers nothing itself. Other tests may have added names, so it looks for the
    // five expected ones and does not compare the whole list.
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
    // Counts are taken relative to this, so sources alive from elsewhere do not matter.
    const int before = theLiveSources;
    {
        ListSink sink;
        sink.connectToSource(one);
        // A repeated connect must neither attach the sink again nor record the name twice; the
        // sink count of 1 and the list of names below check both.
        sink.connectToSource(one);
        sink.connectToSource(two);
        // A name without a factory leaves no trace in the sink's record.
        sink.connectToSource("UniversalLog Connect Unknown");
        EXPECT_EQ(connectedSources(sink),
                  (std::vector<std::string>{"UniversalLog Connect One", "UniversalLog Connect Two"}));
        EXPECT_EQ(theLiveSources, before + 2);
        EXPECT_EQ(UT_UniversalLogSource::findSource(one)->sinkCount(), 1);

        sink.disconnectFromSource(one);
        // The sink was the only one on this source, so disconnecting also destroys it, while the
        // second source lives on.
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
            // Recorded before the list of sinks changes, so the changer's own messages do not
            // depend on the calls below.
            ListSink::writeEntry(entry);
            if (entry.message == "go")
            {
                // Both calls run inside a delivery on the same thread, so the delivery must not
                // hold a lock they need, and the detach must not wait for the delivery it is part
                // of.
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
    // The changer has to be attached first, so that it alters the list before the turn of the
    // removed sink; attached last, it would prove nothing about that sink.
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &changer));
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &keeper));
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &removed));
    UT_UniversalLogSource* source = UT_UniversalLogSource::findSource(name);
    source->sendToSinks(entryWith("go"));
    source->sendToSinks(entryWith("next"));
    EXPECT_EQ(keeper.messages, (std::vector<std::string>{"go", "next"}));
    // "go" walks changer, keeper and removed, the list as it was at the start; "next" walks
    // changer, keeper and late. A sink detached from within a delivery can thus still be called by
    // it and must outlive it.
    EXPECT_EQ(removed.messages, (std::vector<std::string>{"go"}));
    EXPECT_EQ(late.messages, (std::vector<std::string>{"next"}));
    // The removed sink is left out because it was detached during "go". The list type is spelled
    // out because the pointers are of different types.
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
        // Several posting threads can be in here at once, so the count is atomic. Relaxed order is
        // enough, as no other data is published through it.
        void writeEntry(const UT_UniversalLogEntry&) override { count.fetch_add(1, std::memory_order_relaxed); }
        std::atomic<int64_t> count{0};
    };
    CountingSink keeper; // keeps the source alive throughout
    ASSERT_TRUE(UT_UniversalLogSource::attachSink(name, &keeper));
    // The pointer stays valid for the posting threads only because the keeper remains attached
    // until they are joined.
    UT_UniversalLogSource* source = UT_UniversalLogSource::findSource(name);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Threads 0 to 2 post and threads 3 to 5 attach and detach; the joins below rely on this
    // order.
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
                // A fresh sink on the heap in each round, freed right after its disconnect
                // returns, so a late call would touch freed memory.
                auto sink = std::make_unique<CountingSink>();
                sink->connectToSource(name);
                sink->disconnectFromSource(name);
                sink.reset();
            }
        });
    // The attaching threads are joined first, while the posters still run, so all 3 * 300 = 900
    // rounds compete with posts.
    for (int i = 3; i < 6; ++i)
        threads[i].join();
    // On a busy machine the posters may not have run yet: the keeper hears them before they stop.
    for (int i = 0; i < 5000 && keeper.count.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The posters loop until this is set, so joining them earlier would never return.
    stop = true;
    for (int i = 0; i < 3; ++i)
        threads[i].join();
    EXPECT_GT(keeper.count.load(), 0);
    // Each of the 900 attaches was undone, which leaves the keeper. This must come before its
    // detach, which destroys the source.
    EXPECT_EQ(source->sinkCount(), 1);
    EXPECT_TRUE(UT_UniversalLogSource::detachSink(name, &keeper));
}

namespace
{
std::string savedText(const UT_Array<UT_UniversalLogEntry>& entries)
{
    UT_TextBuffer text;
    {
        // The inner block destroys the writer before the text is read, so nothing it may still
        // hold is missed.
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(text));
        EXPECT_TRUE(UT_UniversalLogEntry::saveJSON(*writer, entries));
    }
    return text.c_str();
}

// Loaded entries are added to the array, so a caller who wants only the new ones must pass it
// empty.
bool loadText(const std::string& text, UT_Array<UT_UniversalLogEntry>& entries)
{
    UT_IStream in(text.data(), static_cast<int64_t>(text.size()), false);
    UT_JSONParser parser;
    parser.setStream(&in);
    return UT_UniversalLogEntry::loadJSON(parser, entries);
}
} // namespace

TEST(UT_UniversalLog, EntriesSaveOnlyWhatDiffersFromTheDefaults)
{
    UT_Array<UT_UniversalLogEntry> entries;
    UT_UniversalLogEntry plain;
    plain.message = "only a message";
    // The fraction .25 is exact in binary, so the time can be compared for equality after the trip
    // through text.
    plain.time = 1767225600.25;
    // A fixed value keeps the expected text independent of the thread that runs the test.
    plain.threadid = 3;
    entries.append(plain);

    UT_UniversalLogEntry located = plain;
    located.location.slsource = "file.c"; // line 0 still writes the location
    located.errorseverity = 4;
    entries.append(located);

    UT_UniversalLogEntry defaultLocation = plain;
    defaultLocation.location.slline = 7; // no file name, a line: the numbers only
    defaultLocation.verbosity = 2;
    defaultLocation.sourcename = "Generic Logging";
    entries.append(defaultLocation);

    UT_UniversalLogEntry external = plain;
    // Its process number stays 0 and is still written, while the empty host name is left out.
    external.extinfo = UT_UniversalLogExtInfoRef::create();
    external.extinfo->extidentifier = "job";
    external.sourcecontext = "ctx";
    entries.append(external);

    const std::string text = savedText(entries);
    // python's json reads it, and gives the keys of each map in order.
    const oracle::Result r = oracle::runPython(
        "import json, sys\n"
        "for m in json.loads(sys.stdin.read(), object_pairs_hook=list):\n"
        "    print(' '.join('%s=%r' % kv for kv in m))\n",
        text);
    ASSERT_TRUE(r.exited(0)) << text;
    // The hook keeps each map as a list of pairs, so the key order is checked and a key written
    // twice would show, which a dict would hide. Time and thread stand in all four maps; the rest
    // appears only where it was set, except that a location or external record brings its numbers
    // along even when they are 0.
    EXPECT_EQ(r.output,
              "message='only a message' time=1767225600.25 threadid=3\n"
              "message='only a message' errorseverity=4 time=1767225600.25 threadid=3 slsource='file.c' slline=0 "
              "slstartcol=0 slendcol=0\n"
              "sourcename='Generic Logging' message='only a message' verbosity=2 time=1767225600.25 threadid=3 "
              "slline=7 slstartcol=0 slendcol=0\n"
              "message='only a message' sourcecontext='ctx' time=1767225600.25 threadid=3 extidentifier='job' "
              "extpid=0\n")
        << text;

    // Read back, every field comes out as it went in.
    UT_Array<UT_UniversalLogEntry> loaded;
    ASSERT_TRUE(loadText(text, loaded));
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[1].location.slsource, "file.c");
    EXPECT_EQ(loaded[1].errorseverity, 4);
    EXPECT_EQ(loaded[2].location.slline, 7);
    EXPECT_EQ(loaded[2].sourcename, "Generic Logging");
    EXPECT_EQ(loaded[2].verbosity, 2);
    // No external key was written for this entry, so loading must not make an empty record.
    EXPECT_FALSE(loaded[2].extinfo);
    ASSERT_TRUE(loaded[3].extinfo);
    EXPECT_EQ(loaded[3].extinfo->extidentifier, "job");
    EXPECT_EQ(loaded[3].sourcecontext, "ctx");
    for (const UT_UniversalLogEntry& entry : loaded)
    {
        EXPECT_EQ(entry.time, 1767225600.25);
        EXPECT_EQ(entry.threadid, 3);
        EXPECT_EQ(entry.message, "only a message");
    }
}

TEST(UT_UniversalLog, LoadingEntriesTakesWhatItCanRead)
{
    UT_Array<UT_UniversalLogEntry> entries;
    entries.append(entryWith("kept"));
    // The number, the string and the inner list are passed over without failing the load, and 4.9
    // is cut to 4.
    ASSERT_TRUE(loadText(R"([1, {"message": "x", "errorseverity": 4.9}, "y", [2]])", entries));
    ASSERT_EQ(entries.size(), 2) << "one map, appended to what was there";
    EXPECT_EQ(entries[0].message, "kept");
    EXPECT_EQ(entries[1].message, "x");
    EXPECT_EQ(entries[1].errorseverity, 4);
    EXPECT_EQ(entries[1].threadid, UTgetThreadIndex()) << "no threadid: the loading thread's";
    // The wide margin of 60 seconds allows for a slow machine and still tells a current time from
    // 0.
    EXPECT_NEAR(entries[1].time, UT_UniversalLogEntry::currentTime(), 60) << "no time: the moment of loading";
    EXPECT_FALSE(entries[1].extinfo);

    entries.clear();
    EXPECT_TRUE(loadText(R"({"message": "x"})", entries)) << "a map alone is read but adds nothing";
    EXPECT_EQ(entries.size(), 0);
    // Text that breaks off and empty text both fail, and the size check below shows that the map
    // just begun leaves no partial entry.
    EXPECT_FALSE(loadText("[{", entries));
    EXPECT_FALSE(loadText("", entries));
    EXPECT_EQ(entries.size(), 0);

    // Numbers saturate to int32; other kinds leave the default; any external key makes the
    // external information, whatever its value.
    ASSERT_TRUE(loadText(R"([{"errorseverity": 1e300, "verbosity": -1e300, "slline": true, "threadid": "7",
                               "message": 5, "sourcename": null, "time": false, "slendcol": -2.9,
                               "slstartcol": 9223372036854775807, "extpid": null},
                              {"exthostname": "host", "extpid": 12.7}])",
                         entries));
    ASSERT_EQ(entries.size(), 2);
    const UT_UniversalLogEntry& odd = entries[0];
    EXPECT_EQ(odd.errorseverity, INT32_MAX);
    EXPECT_EQ(odd.verbosity, INT32_MIN);
    // A boolean counts as a number here, so true becomes 1.
    EXPECT_EQ(odd.location.slline, 1);
    // Cut towards zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(odd.location.slendcol, -2);
    // The largest int64 also saturates; simply keeping its low 32 bits would give -1.
    EXPECT_EQ(odd.location.slstartcol, INT32_MAX);
    // The string "7" is not converted, so the field keeps its default, the loading thread's index.
    EXPECT_EQ(odd.threadid, UTgetThreadIndex());
    EXPECT_EQ(odd.message.length(), 0);
    EXPECT_EQ(odd.sourcename.length(), 0);
    // false is read as the number 0, so the time is not treated as absent and the moment of
    // loading does not apply.
    EXPECT_EQ(odd.time, 0.0);
    // The null value sets nothing, but the key alone creates the record, with its process number
    // at 0.
    ASSERT_TRUE(odd.extinfo);
    EXPECT_EQ(odd.extinfo->extpid, 0);
    ASSERT_TRUE(entries[1].extinfo);
    EXPECT_EQ(entries[1].extinfo->exthostname, "host");
    EXPECT_EQ(entries[1].extinfo->extpid, 12);
}

// Running the sweep in a separate program keeps the failing allocations away from those of the
// test framework itself.
TEST(UT_UniversalLog, LoadingEntriesShortOfMemoryFailsCleanly)
{
    // A child program loads twelve entries with each of its allocations failing in turn (alone,
    // and with every later one): the load answers false or lets std::bad_alloc out, and one
    // answering true holds every entry whole.
    support::expectMemorySweepClean(QUILLON_PROG_MEMORY_SWEEP);
}
