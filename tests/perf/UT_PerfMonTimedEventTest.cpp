// Tests of the timed event's log lines (byte for byte, from its formats), its time and rate
// texts, and its per-thread task tables under concurrent first use (run under TSan).
#include <UT/UT_MutableString.h>
#include <UT/UT_PerfMonTimedEvent.h>
#include <UT/UT_PerfMonTypes.h>
#include <UT/UT_Performance.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_ThreadTaskRecord.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Builds an event with the category's own name as its title. The frame default of -1 stands for
// the events below that print no frame line; the frame test passes 41, which its log text shows.
UT_PerfMonTimedEvent timedEvent(int32_t category, int32_t objectType, const char* path,
                                const char* detail, int32_t frame = -1)
{
    return UT_PerfMonTimedEvent(1, UTperfMonCategoryName(category), path, true, category,
                                objectType, UT_StringHolder(), detail, frame);
}

std::string timeText(double ms, int32_t mode)
{
    UT_MutableString text;
    UT_PerfMonTimedEvent::timeText(ms, mode, text);
    return text.toStdString();
}

std::string rateText(double ms)
{
    UT_MutableString text;
    UT_PerfMonTimedEvent::rateText(ms, text);
    return text.toStdString();
}
} // namespace

TEST(UT_PerfMonTimedEvent, TimeAndRateTexts)
{
    // Mode 0 picks the unit by size, mode 1 keeps milliseconds and mode 2 keeps seconds. The
    // number is padded to eight characters, and " ms " ends in a space so that it is as wide as "
    // sec" and the columns line up.
    EXPECT_EQ(timeText(1500, 0), "    1.50 sec");
    EXPECT_EQ(timeText(1500, 2), "    1.50 sec");
    EXPECT_EQ(timeText(1500, 1), " 1500.00 ms ");
    EXPECT_EQ(timeText(1000, 0), " 1000.00 ms "); // seconds only above 1000 ms
    EXPECT_EQ(timeText(250, 2), "    0.25 sec");
    EXPECT_EQ(timeText(2500, 7), " 2500.00 ms "); // any other mode: milliseconds
    // The rate is 1000 over the milliseconds: 1000 / 20 = 50 Hz, and 1000 / 0.5 = 2000 Hz, shown
    // as 2.00 KHz. Zero and negative times skip the division and read 0.
    EXPECT_EQ(rateText(20), "   50.00 Hz");
    EXPECT_EQ(rateText(0.5), "    2.00 KHz");
    EXPECT_EQ(rateText(1), " 1000.00 Hz"); // kilohertz only above 1000 Hz
    EXPECT_EQ(rateText(0), "    0.00 Hz");
    EXPECT_EQ(rateText(-3), "    0.00 Hz");
}

TEST(UT_PerfMonTimedEvent, LogLines)
{
    struct Case
    {
        int32_t category, objectType;
        const char* path;
        const char* detail;
        double value;
        int32_t mode;
        const char* expected;
    };
    // The word after the time depends on category and object type together: a draw of a viewport
    // reads "viewport", a draw of a node "draw", and a pair without a word of its own "general". A
    // braced last part of the path is set in round brackets after a space, as the detail text is.
    // A null path leaves the padded word at the end of the line.
    const Case cases[] = {
        {UT_PERFMON_CATEGORY_COOK, UT_PERFMON_OBJECT_NODES, "/obj/geo/{Sub Data}", nullptr, 1500,
         0, "     1.50 sec    cook         /obj/geo (Sub Data)"},
        {UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_OBJECT_VIEWPORTS, "persp1", nullptr, 12.5, 1,
         "    12.50 ms     viewport     persp1"},
        {UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_OBJECT_NODES, "/obj/a", nullptr, 3, 0,
         "     3.00 ms     draw         /obj/a"},
        {UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_OBJECT_SCRIPTS, "/obj/a", nullptr, 3, 0,
         "     3.00 ms     general      /obj/a"},
        {UT_PERFMON_CATEGORY_GPU_DRAW, UT_PERFMON_OBJECT_NODES, "/g", nullptr, 2, 0,
         "     2.00 ms     gpu_draw     /g"},
        {UT_PERFMON_CATEGORY_GPU_DRAW, UT_PERFMON_OBJECT_VIEWPORTS, "/g", nullptr, 2, 0,
         "     2.00 ms     general      /g"},
        {UT_PERFMON_CATEGORY_TOVIK_COOK, UT_PERFMON_OBJECT_OTHER, "/x", "extra", 1000, 0,
         "  1000.00 ms     tovik         /x (extra)"},
        {UT_PERFMON_CATEGORY_SCRIPT, UT_PERFMON_OBJECT_SCRIPTS, "/s", nullptr, 250, 2,
         "     0.25 sec    script       /s"},
        {UT_PERFMON_CATEGORY_RENDER, UT_PERFMON_OBJECT_RENDERER, "{mantra}", nullptr, 7, 0,
         "     7.00 ms     render       (mantra)"},
        {UT_PERFMON_CATEGORY_SOLVE, UT_PERFMON_OBJECT_NODES, "/d", nullptr, 2, 0,
         "     2.00 ms     solve        /d"},
        {UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_OBJECT_OTHER, nullptr, nullptr, 0, 0,
         "     0.00 ms     general      "},
    };
    for (const Case& c : cases)
    {
        UT_PerfMonTimedEvent event = timedEvent(c.category, c.objectType, c.path, c.detail);
        event.stopWithValue(c.value);
        event.computeSelfValue();
        // The buffer starts with old text to show that formatLogText replaces the content and
        // doesn't append to it.
        UT_MutableString text("stale", true);
        event.formatLogText(c.mode, text);
        EXPECT_EQ(text.toStdString(), c.expected);
    }

    // The line shows the self value, which is 0 until it was computed.
    UT_PerfMonTimedEvent event = timedEvent(UT_PERFMON_CATEGORY_COOK, UT_PERFMON_OBJECT_NODES,
                                            "/obj/a", nullptr);
    event.stopWithValue(30);
    UT_MutableString text;
    event.formatLogText(0, text);
    EXPECT_EQ(text.toStdString(), "     0.00 ms     cook         /obj/a");
}

TEST(UT_PerfMonTimedEvent, FrameLinesAndTheRunningAverage)
{
    // The running average is kept in the shared recorder and not in the event, so it is cleared
    // before this test and again at its end. Values left by another test would change the count
    // and the average.
    UT_Performance* perf = UTperformanceInstance(true);
    perf->resetFrameValues();
    UT_PerfMonTimedEvent frame = timedEvent(UT_PERFMON_CATEGORY_GENERAL,
                                            UT_PERFMON_OBJECT_FRAMES, "Frame 41", nullptr, 41);
    // The first line shows the full value, 20 ms or 1000 / 20 = 50 Hz, and the second shows the
    // self value.
    frame.stopWithValue(20);
    UT_MutableString text;
    const std::string twoLines = "     End Frame   41:    20.00 ms     50.00 Hz\n"
                                 "   Unaccounted Time:     0.00 ms ";
    frame.formatLogText(0, text);
    EXPECT_EQ(text.toStdString(), twoLines); // self value not computed yet

    // The average line from the third timed frame filed on; memory frames do not count.
    perf->addFrameValue(10, false);
    perf->addFrameValue(10, false);
    // The flag marks this as a memory frame. If it counted, it would be the third value and the
    // average line would already appear.
    perf->addFrameValue(5e6, true);
    frame.formatLogText(0, text);
    EXPECT_EQ(text.toStdString(), twoLines);
    // The average is (10 + 10 + 40) / 3 = 20 ms. The event's own 20 ms isn't part of it, since
    // stopping an event doesn't file a frame value. The mode changes the unit of the times but not
    // of the rates.
    perf->addFrameValue(40, false);
    frame.computeSelfValue();
    frame.formatLogText(2, text);
    EXPECT_EQ(text.toStdString(), "     End Frame   41:     0.02 sec    50.00 Hz\n"
                                  "   Unaccounted Time:     0.02 sec\n"
                                  "    Average of    3:     0.02 sec    50.00 Hz");
    // Now 60.4 / 4 = 15.10 ms, and 1000 / 15.1 = 66.23 Hz.
    perf->addFrameValue(0.4, false);
    frame.formatLogText(1, text);
    EXPECT_EQ(text.toStdString(), "     End Frame   41:    20.00 ms     50.00 Hz\n"
                                  "   Unaccounted Time:    20.00 ms \n"
                                  "    Average of    4:    15.10 ms     66.23 Hz");
    perf->resetFrameValues();
}

// Worker threads open and close their first intervals on one event at the same moment: each
// table is created once and every thread's interval lands in its own slot.
TEST(UT_PerfMonTimedEvent, TaskTablesUnderConcurrentFirstUse)
{
    // Only the first interval on an event creates its tables, so each round needs a new event to
    // have another chance at the race.
    for (int round = 0; round < 20; ++round)
    {
        UT_PerfMonTimedEvent event = timedEvent(UT_PERFMON_CATEGORY_COOK,
                                                UT_PERFMON_OBJECT_NODES, "/obj/a", nullptr);
        event.startEvent();
        std::atomic<int> ready{0};
        // Sized before the threads start, so each thread writes its own element and no lock is
        // needed.
        std::vector<int32_t> indexes(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back(
                [&, t]
                {
                    UT_ThreadTaskRecord record;
                    record.threadIndex = UTgetThreadIndex();
                    indexes[t] = record.threadIndex;
                    // Each worker waits until all eight have arrived, which brings their first
                    // startTaskInterval calls close together. It also keeps all eight alive at
                    // once, so their thread indexes differ.
                    ++ready;
                    while (ready.load() < 8)
                        std::this_thread::yield();
                    event.startTaskInterval(&record);
                    event.stopTaskInterval(&record);
                });
        // Joining first makes the workers' writes visible here and ensures that all intervals are
        // closed before the event is stopped.
        for (std::thread& t : threads)
            t.join();
        event.stopEvent();

        // The workers get their indexes in no fixed order, while threadsWithTime lists them
        // ascending. The calling thread started and stopped the event but opened no interval, so
        // it must not appear.
        std::sort(indexes.begin(), indexes.end());
        UT_Array<int32_t> withTime;
        event.threadsWithTime(withTime);
        EXPECT_EQ(std::vector<int32_t>(withTime.begin(), withTime.end()), indexes);
        // An interval this short has no predictable length, so only its sign is checked.
        for (int32_t index : indexes)
            EXPECT_GE(event.threadValue(index), 0.0);
    }
}
