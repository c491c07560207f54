// Tests of the recorder: its creation and replacement, the thread-task hooks with and without
// recording, nesting along task records and jobs, the entry points and their switches,
// stopping and filing, and the colour ramps.
#include <UT/UT_Performance.h>

#include "../support/DecimalCommaLocale.h"

#include <UT/UT_Color.h>
#include <UT/UT_JobRunner.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PerfMonEvent.h>
#include <UT/UT_PerfMonMemoryEvent.h>
#include <UT/UT_PerfMonProfile.h>
#include <UT/UT_PerfMonStats.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_ThreadTaskRecord.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using O = UT_PerfMonRecordOptions;

O allOff()
{
    return O(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Switches that are not listed stay at 0, so an event created under only({O::COOK}) exists because
// of COOK or because a recorder is registered at all.
O only(std::initializer_list<int32_t> switches)
{
    O o = allOff();
    for (int32_t k : switches)
        o.setValue(k, 1);
    return o;
}

/// What an event listener saw of a stopped event.
struct Seen
{
    // The fields are copies and not a pointer to the event, because the tests read them after the
    // event was stopped and may be gone.
    int32_t id;
    std::string label, path, icon, detail;
    int32_t category, statType, objectType, frame, parents;
};

// Collects stopped events in the order the recorder hands them over. The lock covers the callback
// alone; the tests read and clear the list without it, so they do that when no other thread is
// stopping events.
struct Listener
{
    std::mutex lock;
    std::vector<Seen> events;

    static void take(void* data, UT_PerfMonEvent* e)
    {
        auto* self = static_cast<Listener*>(data);
        std::lock_guard<std::mutex> hold(self->lock);
        // Icon and detail may be null and are stored as empty text, since a std::string cannot be
        // made from a null pointer.
        self->events.push_back({e->getId(), e->getLabel(), e->getObjectPath(),
                                e->getIcon() ? e->getIcon() : "",
                                e->getDetail() ? e->getDetail() : "", e->getCategory(),
                                e->getStatType(), e->getObjectType(), e->getFrame(),
                                e->numParents()});
    }
};

/// A host that knows cook objects 1 and 2 (object 2 is not recorded) and solve handles.
class Host : public UT_Performance
{
public:
    bool isObjectRecordable(void* object) override { return object != &myObjects[2]; }
    // A fixed frame, so the 12 expected in the entry point table shows that the event asked the
    // host; events given a frame of their own show that one instead.
    int32_t currentFrame() override { return 12; }
    void* findCookObject(int32_t id, int32_t) override
    {
        // Id 0 and ids above 2 are unknown, and myGone makes every id unknown, as if the objects
        // had been deleted while an event was running.
        return id >= 1 && id <= 2 && !myGone ? &myObjects[id] : nullptr;
    }
    // The handle serves as its own object, so a null handle stands for an object that cannot be
    // found.
    void* findSolveObject(void* handle, int32_t) override { return handle; }
    void cookObjectName(void*, int32_t subId, UT_TextBuffer& name) override
    {
        // The name depends on the sub id alone: sub id 4 gives "/obj/node4" whichever object is
        // asked for. This lets a test read back from an event's path which sub id the recorder
        // passed.
        name.clear();
        name.appendPrintf("/obj/node%d", subId);
    }
    void solveObjectName(void*, void*, int32_t, UT_TextBuffer& name) override
    {
        name.clear();
        name.appendPrintf("/obj/solver");
    }
    void cookObjectDetail(void*, UT_TextBuffer& detail) override
    {
        detail.clear();
        detail.appendPrintf("detail");
    }

    // Just the addresses matter; they identify the objects in findCookObject and
    // isObjectRecordable.
    int myObjects[3] = {};
    bool myGone = false;
};

/// Each test gets a recorder of its own, installed for the test and removed after it.
class UT_PerformanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myHost = new Host();
        // The recorder slot takes ownership of the host, so TearDown replaces it with null instead
        // of deleting it, and a test must not delete myHost itself.
        UTreplacePerformance(myHost);
    }
    void TearDown() override { UTreplacePerformance(nullptr); }

    Host* myHost = nullptr;
};
} // namespace

TEST(UT_PerformanceInstance, CreatedOnceAndReplaced)
{
    // Begins from an empty slot whatever ran before in this process, since the instance is global.
    UTreplacePerformance(nullptr);
    EXPECT_EQ(UTperformanceInstance(false), nullptr);
    EXPECT_EQ(UTperformanceInstance(false), nullptr); // asking creates nothing

    // Eight threads ask at once and must all get the same instance. Each writes its own element of
    // a vector that is not resized meanwhile, so no lock is needed, and the joins come before the
    // reads.
    std::vector<UT_Performance*> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&got, t] { got[t] = UTperformanceInstance(true); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(got[0], nullptr);
    for (UT_Performance* p : got)
        EXPECT_EQ(p, got[0]);

    // Counts its own destruction, which shows when the recorder slot deletes what it holds. The
    // counter lives outside the object because it is read after the object is gone.
    struct Counted : UT_Performance
    {
        explicit Counted(int* gone) : myGone(gone) {}
        ~Counted() override { ++*myGone; }
        int* myGone;
    };
    int gone = 0;
    auto* mine = new Counted(&gone);
    UTreplacePerformance(mine);
    EXPECT_EQ(UTperformanceInstance(true), mine);
    // Replacing an instance by itself must not delete it; otherwise gone would be 1 here and the
    // slot would keep a dangling pointer.
    UTreplacePerformance(mine); // the same again: kept
    EXPECT_EQ(gone, 0);
    UTreplacePerformance(nullptr);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(UTperformanceInstance(false), nullptr);
    UT_Performance* fresh = UTperformanceInstance(true);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->recorderCount(), 0);
    UTreplacePerformance(nullptr);
}

TEST_F(UT_PerformanceTest, NothingRecordsWithoutARecorder)
{
    UT_ThreadTaskRecord outer, inner;
    UTperfPushThreadTask(&outer, nullptr, 0);
    // Pushes form a chain, so the records are popped in reverse order, inner before outer. Each
    // record lives on this test's stack and has to be popped before it goes out of scope.
    UTperfPushThreadTask(&inner, &outer, 0);
    // Even without a recorder a push fills in the record: the thread's index, and -1 for an event
    // to inherit.
    EXPECT_EQ(inner.threadIndex, UTgetThreadIndex());
    EXPECT_EQ(inner.eventId, -1);
    EXPECT_EQ(UTperfStartThreadTask(&inner), -1);
    EXPECT_FALSE(UTperfRecordingThreadTasks());
    EXPECT_EQ(myHost->findTaskStack(&inner, false), nullptr);
    UTpopThreadTaskRecord(&inner);
    UTpopThreadTaskRecord(&outer);

    // Every entry point answers -1 and creates nothing.
    Host& h = *myHost;
    const int32_t ids[] = {
        h.startCookEvent(1, 0), h.startCookMemoryEvent(1, 0), h.startSolveEvent(&h, 0),
        h.startTovikCookEvent("/a", nullptr), h.startDrawEvent("/a", nullptr, false),
        h.startViewerDrawEvent("/v", nullptr, true, false), h.startDrawMemoryEvent("/a", nullptr),
        h.startNodeMemoryEvent("/a", nullptr), h.startUnnamedMemoryEvent(),
        h.startGeneralMemoryEvent("g", true), h.startGeneralEvent("L", "g", true),
        h.startTimeEvent(), h.startPaneTimeEvent("/p", nullptr), h.startScriptEvent("s", 1, true),
        h.startRenderEvent("r", "t", true, 3, nullptr), h.startFrameEvent(2),
        h.startFrameMemoryEvent(2), h.startTovikCookEventOfType(UT_PERFMON_STAT_TIMED, "/a", ""),
    };
    for (int32_t id : ids)
        EXPECT_EQ(id, -1);
    h.recordCookTime(1, 5, 0);
    EXPECT_EQ(h.eventCount(), 0);

    // Forced recording creates cook and time events; their self value comes back.
    h.setForcedRecording(true);
    const int32_t time = h.startTimeEvent();
    // Started on the same thread while the time event runs, so it becomes that event's child.
    // Stopping the time event therefore stops the cook too, and ending the cook at the close of
    // this test returns 0.0.
    const int32_t cook = h.startCookEvent(1, 0);
    EXPECT_GE(time, 0);
    EXPECT_GE(cook, 0);
    // Forcing does not reach draw events; without a recorder they are still refused.
    EXPECT_EQ(h.startDrawEvent("/a", nullptr, false), -1);
    EXPECT_GE(h.endEvent(time, true), 0.0);
    EXPECT_EQ(h.endEvent(time, true), 0.0); // already stopped
    EXPECT_EQ(h.eventCount(), 0);          // the cook was a child of the time event
    EXPECT_EQ(h.endEvent(cook, false), 0.0);
}

TEST_F(UT_PerformanceTest, EntryPointsAndTheirSwitches)
{
    Host& h = *myHost;
    Listener seen;
    // One row: the switches to listen with, the call to make, whether it creates an event, and
    // what the listener must then see. Rows that create nothing leave the remaining fields at
    // their defaults, which are not checked.
    struct Case
    {
        O options;
        std::function<int32_t()> start;
        bool created;
        const char* label = "";
        int32_t category = 0, statType = 0, objectType = 0;
        const char* path = "";
        const char* icon = "";
        int32_t frame = 0;
    };
    const int32_t G = UT_PERFMON_CATEGORY_GENERAL, T = UT_PERFMON_STAT_TIMED,
                  M = UT_PERFMON_STAT_MEMORY;
    // Paths show how names are joined: "/t:c" with "s" gives "/t/{Sub Data}/c/{s}", and render
    // "r", "t" for "x" gives "r/{t for x}". Rows with all switches off still create general
    // events, because the registered listener alone counts as a recorder. Render and frame rows
    // carry the frame passed in and not the host's 12; -5.7 becomes -5, cut towards zero and not
    // rounded down to -6.
    const Case cases[] = {
        {only({O::COOK}), [&] { return h.startCookEvent(1, 4); }, true, "Cook",
         UT_PERFMON_CATEGORY_COOK, T, UT_PERFMON_OBJECT_NODES, "/obj/node4", "", 12},
        {only({O::COOK}), [&] { return h.startCookEvent(2, 0); }, false}, // not recordable
        {only({O::COOK}), [&] { return h.startCookEvent(9, 0); }, false}, // unknown object
        {only({O::MEMORY}), [&] { return h.startCookMemoryEvent(1, 0); }, true, "Memory Growth",
         G, M, UT_PERFMON_OBJECT_NODES, "/obj/node0", "", 12},
        {only({O::SOLVE}), [&] { return h.startSolveEvent(&h, 0); }, true, "Solve",
         UT_PERFMON_CATEGORY_SOLVE, T, UT_PERFMON_OBJECT_NODES, "/obj/solver", "", 12},
        {only({O::SOLVE}), [&] { return h.startSolveEvent(nullptr, 0); }, false},
        // tovikCook alone creates nothing: the Tovik entry points test cook.
        {only({O::TOVIK_COOK}), [&] { return h.startTovikCookEvent("/t", "s"); }, false},
        {only({O::COOK, O::TOVIK_COOK}), [&] { return h.startTovikCookEvent("/t:c", "s"); }, true,
         "Tovik Cook",
         UT_PERFMON_CATEGORY_TOVIK_COOK, T, UT_PERFMON_OBJECT_NODES, "/t/{Sub Data}/c/{s}", "", 12},
        {only({O::DRAW}), [&] { return h.startDrawEvent("/d", nullptr, false); }, true, "Draw",
         UT_PERFMON_CATEGORY_DRAW, T, UT_PERFMON_OBJECT_NODES, "/d", "", 12},
        {only({O::DRAW}), [&] { return h.startDrawEvent("/d", nullptr, true); }, false},
        {only({O::GPU_DRAW}), [&] { return h.startDrawEvent("/d", nullptr, true); }, true,
         "GPU Draw", UT_PERFMON_CATEGORY_GPU_DRAW, T, UT_PERFMON_OBJECT_NODES, "/d", "", 12},
        // An empty path tests viewport, even with the GPU flag, yet keeps category GPU Draw.
        {only({O::GPU_DRAW}), [&] { return h.startDrawEvent("", nullptr, true); }, false},
        {only({O::VIEWPORT}), [&] { return h.startDrawEvent("", nullptr, true); }, true,
         "GPU Draw", UT_PERFMON_CATEGORY_GPU_DRAW, T, UT_PERFMON_OBJECT_VIEWPORTS, "", "", 12},
        {only({O::VIEWPORT}), [&] { return h.startViewerDrawEvent("/v", "x", true, false); },
         true, "Draw", UT_PERFMON_CATEGORY_DRAW, T, UT_PERFMON_OBJECT_VIEWPORTS, "/v/{x}",
         "PANETYPES_viewer_2D", 12},
        {only({O::MEMORY}), [&] { return h.startDrawMemoryEvent("", "x"); }, true,
         "Memory Growth", G, M, UT_PERFMON_OBJECT_VIEWPORTS, "{x}", "", 12},
        {only({O::MEMORY}), [&] { return h.startViewerDrawMemoryEvent("/v", "", false); }, true,
         "Memory Growth", G, M, UT_PERFMON_OBJECT_VIEWPORTS, "/v", "PANETYPES_viewer_3D", 12},
        {only({O::MEMORY}), [&] { return h.startPaneDrawMemoryEvent("/p", nullptr); }, true,
         "Memory Growth", G, M, UT_PERFMON_OBJECT_PANES, "/p", "", 12},
        {only({O::MEMORY}), [&] { return h.startUnnamedMemoryEvent(); }, true, "Memory Growth",
         G, M, UT_PERFMON_OBJECT_NODES, "", "", 12},
        {allOff(), [&] { return h.startGeneralMemoryEvent("g", true); }, true, "Memory Growth", G,
         M, UT_PERFMON_OBJECT_OTHER, "g", "", 12},
        {allOff(), [&] { return h.startGeneralEvent("Mine", "g", true); }, true, "Mine", G, T,
         UT_PERFMON_OBJECT_OTHER, "g", "", 12},
        {only({O::COOK}), [&] { return h.startPaneTimeEvent("/p", "s"); }, true, "Time", G, T,
         UT_PERFMON_OBJECT_PANES, "/p/{s}", "", 12},
        {only({O::SCRIPT}), [&] { return h.startScriptEvent("s", 1, true); }, true, "Script",
         UT_PERFMON_CATEGORY_SCRIPT, T, UT_PERFMON_OBJECT_SCRIPTS, "s", "MISC_python", 12},
        {only({O::MEMORY}), [&] { return h.startScriptMemoryEvent("s", 0, false); }, true,
         "Memory Growth", G, M, UT_PERFMON_OBJECT_SCRIPTS, "s", "BUTTONS_dorvask", 12},
        {only({O::RENDER}), [&] { return h.startRenderEvent("r", "t", false, 3, "x"); }, true,
         "Render", UT_PERFMON_CATEGORY_RENDER, T, UT_PERFMON_OBJECT_RENDERER, "r/{t for x}", "", 3},
        {only({O::RENDER}), [&] { return h.startRenderEvent("r", "", true, 4, "x"); }, true,
         "Render", UT_PERFMON_CATEGORY_RENDER, T, UT_PERFMON_OBJECT_NODES, "r/{ for x}", "", 4},
        {only({O::FRAMES}), [&] { return h.startFrameMemoryEvent(5); }, false},
        {only({O::FRAMES, O::MEMORY}), [&] { return h.startFrameMemoryEvent(-5.7); }, true,
         "Memory Growth", G, M, UT_PERFMON_OBJECT_FRAMES, "", "", -5},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        const std::string what = "case " + std::to_string(i++);
        // The listener is registered anew for each row, so that no switches but that row's are on
        // while its event is started.
        h.addEventListener(&seen, &Listener::take, c.options);
        seen.events.clear();
        const int32_t id = c.start();
        if (!c.created)
        {
            EXPECT_EQ(id, -1) << what;
            // Needed on this path too: a listener left behind would keep this row's switches on,
            // and adding the same pair again would not replace them.
            h.removeEventListener(&seen, &Listener::take);
            continue;
        }
        ASSERT_GE(id, 0) << what;
        h.endEvent(id, false);
        // Removed before the checks, so that the recorder count of 0 at the end of the loop body
        // shows that each row gave its share back.
        h.removeEventListener(&seen, &Listener::take);
        ASSERT_EQ(seen.events.size(), 1u) << what;
        const Seen& e = seen.events[0];
        EXPECT_EQ(e.id, id) << what;
        EXPECT_EQ(e.label, c.label) << what;
        EXPECT_EQ(e.category, c.category) << what;
        EXPECT_EQ(e.statType, c.statType) << what;
        EXPECT_EQ(e.objectType, c.objectType) << what;
        EXPECT_EQ(e.path, c.path) << what;
        EXPECT_EQ(e.icon, c.icon) << what;
        EXPECT_EQ(e.frame, c.frame) << what;
        EXPECT_EQ(h.recorderCount(), 0) << what;
    }
    EXPECT_EQ(h.eventCount(), 0);

    // cook alone makes the Tovik entry points create events that it then does not take.
    h.addEventListener(&seen, &Listener::take, only({O::COOK}));
    // Creation and delivery test different switches: cook lets the event start, but the listener
    // has tovikCook off, so the stopped event is not handed to it.
    seen.events.clear();
    const int32_t tovik = h.startTovikCookEvent("/t", nullptr);
    EXPECT_GE(tovik, 0);
    h.endEvent(tovik, false);
    EXPECT_TRUE(seen.events.empty());
    h.removeEventListener(&seen, &Listener::take);
}

TEST_F(UT_PerformanceTest, FrameEventsPostTheirStart)
{
    Host& h = *myHost;
    Listener seen;
    h.addEventListener(&seen, &Listener::take, only({O::FRAMES}));
    // The frame is cut to a whole number, 41.9 to 41, both in the start message and in the event
    // that is stopped later.
    const int32_t id = h.startFrameEvent(41.9);
    ASSERT_GE(id, 0);
    // One event has arrived before endEvent is called: the start message, a general event with
    // frame -1. Stopping then delivers the second, which carries frame 41 and enters the frame
    // totals.
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].detail, "   Start Frame   41:");
    EXPECT_EQ(seen.events[0].statType, UT_PERFMON_STAT_GENERAL);
    EXPECT_EQ(seen.events[0].frame, -1);
    h.endEvent(id, false);
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[1].frame, 41);
    EXPECT_EQ(h.frameTimeCount(), 1);

    // Messages reach the listeners only, never an event table.
    h.addErrorEvent("oops");
    EXPECT_EQ(seen.events.back().detail, "oops");
    EXPECT_EQ(h.eventCount(), 0);

    // clear keeps the frame totals.
    h.clear();
    EXPECT_EQ(h.frameTimeCount(), 1);
    // The listener was not removed by hand, so the 0 shows that clear drops listeners along with
    // their counts.
    EXPECT_EQ(h.recorderCount(), 0);
    h.resetFrameValues();
    EXPECT_EQ(h.frameTimeCount(), 0);
}

TEST_F(UT_PerformanceTest, StoppingFilesChildrenFirst)
{
    Host& h = *myHost;
    const int32_t profile = h.startProfile("p", only({O::COOK}));
    EXPECT_EQ(h.switchCount(O::COOK), 1);
    // A listener with the profile's switches sees the events in the order they are filed.
    Listener filed;
    // Registered after the profile, with the same switches, so its list can stand in for the order
    // in which events are filed.
    h.addEventListener(&filed, &Listener::take, only({O::COOK}));
    auto filedIds = [&]
    {
        std::vector<int32_t> ids;
        for (const Seen& e : filed.events)
            ids.push_back(e.id);
        return ids;
    };
    // Three running children that take no children of their own: each is filed before the
    // parent, in the order they were linked.
    const int32_t parent = h.startTimeEvent();
    // The last argument is false, so none of these takes children. With true, b would nest under a
    // and c under b, and the parent check below would fail.
    const int32_t children[3] = {h.startGeneralEvent("L", "a", false),
                                 h.startGeneralEvent("L", "b", false),
                                 h.startGeneralEvent("L", "c", false)};
    for (int32_t child : children)
        EXPECT_EQ(h.findEvent(child)->getParent(0), h.findEvent(parent));
    h.endEvent(parent, false);
    // Ending the parent alone ended its running children too; none of them is stopped by the test.
    EXPECT_EQ(h.eventCount(), 0);
    EXPECT_EQ(filedIds(), (std::vector<int32_t>{children[0], children[1], children[2], parent}));
    UT_PerfMonProfile* p = h.findProfile(profile);
    ASSERT_NE(p, nullptr);

    // Events that accept children nest: the newest one on the stack takes the new event.
    const int32_t cookParent = h.startCookEvent(1, 1);
    const int32_t inner = h.startTimeEvent();
    const int32_t innermost = h.startTimeEvent();
    EXPECT_EQ(h.findEvent(inner)->getParent(0), h.findEvent(cookParent));
    EXPECT_EQ(h.findEvent(innermost)->getParent(0), h.findEvent(inner));
    h.endEvent(cookParent, false);
    // Four events from the first part and three from this one. Index 4 is innermost, 5 is inner
    // and 6 is cookParent, so a chain is filed from the deepest event upwards.
    ASSERT_EQ(filed.events.size(), 7u);
    EXPECT_EQ(filed.events[4].id, innermost);
    EXPECT_EQ(filed.events[6].id, cookParent);
    EXPECT_EQ(filed.events[6].path, "/obj/node1");
    // The profile filed the cook under its object's path.
    const UT_PerfMonStats* node1 = p->findNodeStats("/obj/node1");
    ASSERT_NE(node1, nullptr);
    // Of the three nested events just the cook adds to this count; the time events inside it leave
    // it at 1.
    EXPECT_EQ(node1->statValue("Cook Count"), 1.0);

    // A cancelled event reaches no profile; a stopped cook event takes its refreshed name.
    const int32_t cancelled = h.startTimeEvent();
    h.cancelEvent(cancelled);
    const int32_t cook = h.startCookEvent(1, 3);
    // The event started with sub id 3, as "/obj/node3". Stopping asks the host for the name again,
    // and the "/obj/node0" found below shows that this second request used sub id 0.
    h.stopCookEvent(cook, 1, 3);
    EXPECT_EQ(filed.events.back().path, "/obj/node0");
    h.myGone = true;
    const int32_t lost = h.startTimeEvent();
    h.stopCookEvent(lost, 1, 3); // the host no longer knows the object: cancelled
    // Seven events before plus the stopped cook make eight; the two cancelled events reached no
    // listener and still left the event table.
    EXPECT_EQ(filed.events.size(), 8u);
    EXPECT_EQ(h.eventCount(), 0);
    h.removeEventListener(&filed, &Listener::take);

    h.stopProfile(profile);
    EXPECT_EQ(h.recorderCount(), 0);
    EXPECT_EQ(h.startTimeEvent(), -1);
}

TEST_F(UT_PerformanceTest, AFixedMemoryValueReachesItsParentOnce)
{
    Host& h = *myHost;
    h.startProfile("p", only({O::MEMORY, O::RENDER}));
    const int32_t parent = h.startGeneralMemoryEvent("frame", true);
    // Opens and closes an event with a fixed value in a single call. Its 4096 bytes must be added
    // to the running parent once; adding them both when the child is linked and when it stops
    // would give 8192.
    h.recordRenderMemory("r", true, 1, 4096);
    // findEvent returns the base class, and getChildrenMemory belongs to memory events. The cast
    // gives null for any other event, which the next check catches before the pointer is used.
    auto* event = dynamic_cast<UT_PerfMonMemoryEvent*>(h.findEvent(parent));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->getChildrenMemory(), 4096u);
    EXPECT_EQ(event->numChildren(), 0); // the child is gone
    h.recordRenderTime("r", true, 1, 3); // a timed child: memory parents take nothing
    EXPECT_EQ(event->getChildrenMemory(), 4096u);
    h.endEvent(parent, false);
}

TEST_F(UT_PerformanceTest, StacksFollowTheirRecords)
{
    Host& h = *myHost;
    h.startProfile("p", only({O::COOK}));

    // An event left running when its record ends takes the record's stack with it.
    UT_ThreadTaskRecord record;
    UTperfPushThreadTask(&record, UTgetCurrentThreadTaskRecord(), 0);
    const int32_t left = h.startTimeEvent();
    // Starting the event created a stack for this record, which makes the null after the pop below
    // meaningful.
    ASSERT_NE(h.findTaskStack(&record, false), nullptr);
    UTpopThreadTaskRecord(&record);
    EXPECT_EQ(h.findTaskStack(&record, false), nullptr);
    // The event outlives its stack, so ending it has to work although there is no stack left to
    // take it from.
    h.endEvent(left, false);

    // An event stopped on another thread leaves the stack it was pushed on.
    UTperfPushThreadTask(&record, UTgetCurrentThreadTaskRecord(), 0);
    const int32_t moved = h.startTimeEvent();
    // The ending thread has its own tasks, so the event must be taken off the stack it was pushed
    // on and not off the caller's. The join makes sure this is done before the checks.
    std::thread([&] { h.endEvent(moved, false); }).join();
    EXPECT_EQ(h.findTaskStack(&record, false), nullptr);
    EXPECT_EQ(h.findEnclosingEvent(&record, false, false), nullptr);
    // A new event nests under nothing that was stopped.
    const int32_t next = h.startTimeEvent();
    EXPECT_EQ(h.findEvent(next)->numParents(), 0);
    EXPECT_EQ(h.findEnclosingEvent(&record, false, true), h.findEvent(next));
    h.endEvent(next, false);
    UTpopThreadTaskRecord(&record);
}

TEST_F(UT_PerformanceTest, JobsInheritTheInnermostTimedEvent)
{
    Host& h = *myHost;
    h.startProfile("p", only({O::COOK, O::THREAD_TASKS, O::MEMORY}));
    ASSERT_TRUE(UTperfRecordingThreadTasks());

    UT_ThreadTaskRecord caller;
    UTperfPushThreadTask(&caller, nullptr, 0);
    // The memory event is opened first and stays open, so both kinds are running when the jobs
    // start and the jobs have to pick the timed one.
    const int32_t memory = h.startGeneralMemoryEvent("m", true);
    const int32_t outer = h.startTimeEvent();
    constexpr int theJobs = 16;
    std::atomic<int> inherited{0}, nested{0};
    int jobs;
    {
        UT_JobRunner runner(theJobs);
        // The runner may use another number of jobs than asked for, so the counters are compared
        // with what it reports and not with 16.
        jobs = runner.jobCount();
        runner.run(
            [&](const UT_JobInfo&)
            {
                UT_ThreadTaskRecord* mine = UTgetCurrentThreadTaskRecord();
                if (mine->eventId == outer)
                    ++inherited;
                // The new event has no enclosing event on the job's own stack, so its parent is
                // found through the id the record inherited. Exactly one parent, equal to outer,
                // also shows that it did not nest under another job's event.
                const int32_t inner = h.startTimeEvent();
                UT_PerfMonEvent* e = h.findEvent(inner);
                if (e && e->numParents() == 1 && e->getParent(0) == h.findEvent(outer))
                    ++nested;
                // Ended inside the job, while the job's record still exists and before outer is
                // ended on the calling thread.
                h.endEvent(inner, false);
                return 0;
            });
    }
    // The job records lived on the workers' stacks and are gone now, so they cannot be looked
    // up here; that a record's stacks go with it is shown by StacksFollowTheirRecords.
    EXPECT_EQ(inherited.load(), jobs);
    EXPECT_EQ(nested.load(), jobs);
    h.endEvent(outer, false);

    // With only a memory event on the stacks, jobs inherit nothing.
    std::atomic<int> none{0};
    {
        UT_JobRunner runner(theJobs);
        jobs = runner.jobCount();
        runner.run(
            [&](const UT_JobInfo&)
            {
                if (UTgetCurrentThreadTaskRecord()->eventId == -1)
                    ++none;
                return 0;
            });
    }
    EXPECT_EQ(none.load(), jobs);
    h.endEvent(memory, false);
    UTpopThreadTaskRecord(&caller);
    // Nothing is left running: each job ended its own event, and the caller ended outer and
    // memory.
    EXPECT_EQ(h.eventCount(), 0);
}

TEST_F(UT_PerformanceTest, ColourRamps)
{
    Host& h = *myHost;
    UT_MutableString text;
    h.colorRampText(text);
    // Each key is written as six numbers, starting with its position and its red, green and blue,
    // and ending with a code. The eighteen numbers here are three keys, at 0, 0.4 and 0.75.
    EXPECT_STREQ(text.c_str(), "0 0.45 0.82 0.08 1 0 0.4 0.9 0.45 0 1 0 0.75 0.8 0 0 1 0 ");
    UT_Color c;
    // 0.5 lies between the keys at 0.4 and 0.75 and gets the colour of the first one unchanged.
    // Blending would give a red of about 0.87 and a green of about 0.32 instead of 0.9 and 0.45.
    h.colorForValue(0.5, c); // the constant key at 0.4
    float r, g, b;
    c.getRGB(r, g, b);
    EXPECT_FLOAT_EQ(r, 0.9f);
    EXPECT_FLOAT_EQ(g, 0.45f);

    // Fourteen numbers make two whole keys; the last two, "0.5 1", do not fill a third and are
    // dropped, as the text written back shows.
    h.setColorRampFromText("0 1 1 1 1 0 1 0 0 0 1 0 0.5 1");
    ASSERT_EQ(h.colorRampRef().keyCount(), 2);
    h.colorRampText(text);
    EXPECT_STREQ(text.c_str(), "0 1 1 1 1 0 1 0 0 0 1 0 ");
    h.setColorRampFromText("");
    EXPECT_EQ(h.colorRampRef().keyCount(), 2);
    h.setColorRampFromText("0.5 1 0 0 1 9"); // a code without a value still reads back
    h.colorRampText(text);
    EXPECT_STREQ(text.c_str(), "0.5 1 0 0 1 9 ");
    // Text without a single number leaves a ramp with no keys at all, not the previous ramp.
    h.setColorRampFromText("x");
    EXPECT_EQ(h.colorRampRef().keyCount(), 0);

    // clear resets the ramp to the default one.
    h.clear();
    EXPECT_TRUE(h.colorRampRef() == h.defaultColorRampRef());
    // Emptied through the reference so that the two ramps differ; the final comparison then holds
    // because resetDefaultColorRamp has put the keys back.
    h.defaultColorRampRef().removeAllKeys();
    h.resetDefaultColorRamp();
    EXPECT_TRUE(h.colorRampRef() == h.defaultColorRampRef());
}

TEST_F(UT_PerformanceTest, ColourRampTextInADecimalCommaLocale)
{
    // The text is read back: it keeps the C locale's numbers whatever locale the streams of the
    // process are made with.
    support::DecimalCommaLocale comma(support::DecimalCommaLocale::Cxx);
    // A machine may lack such a locale. The test is then skipped with the reason, because passing
    // under another locale would show nothing.
    if (!comma.active())
        GTEST_SKIP() << comma.reason();
    Host& h = *myHost;
    UT_MutableString text;
    h.colorRampText(text);
    EXPECT_STREQ(text.c_str(), "0 0.45 0.82 0.08 1 0 0.4 0.9 0.45 0 1 0 0.75 0.8 0 0 1 0 ");
    // Reading accepts an exponent and a trailing space: 2.5e-1 is stored as 0.25 and written back
    // in that form, with a point and not a comma.
    h.setColorRampFromText("0 0.25 1 1 1 0 1 0.5 2.5e-1 0 1 0 ");
    h.colorRampText(text);
    EXPECT_STREQ(text.c_str(), "0 0.25 1 1 1 0 1 0.5 0.25 0 1 0 ");
}
