// Tests of the recorder's profile registry and its listeners: the codes each operation sends,
// pausing and resuming against the switch counts, listener pairs, loading and comparing, and a
// comparison that races with removal and filing on other threads.
#include <UT/UT_Performance.h>
#include <UT/UT_PerfMonProfile.h>
#include <UT/UT_StringArray.h>

#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using O = UT_PerfMonRecordOptions;

// Starts with every switch at 0 and raises just the listed ones, so the switch counts a test
// asserts come from the switches it names.
O only(std::initializer_list<int32_t> switches)
{
    O o(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int32_t k : switches)
        o.setValue(k, 1);
    return o;
}

// The recorder is given the Spy's address and the static take; the test drains the list through
// the member take. The function pointer type that the listener call expects picks the right
// overload.
struct Spy
{
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> codes;
    static void take(void* data, int32_t code, int32_t id)
    {
        auto* self = static_cast<Spy*>(data);
        std::lock_guard<std::mutex> hold(self->lock);
        self->codes.emplace_back(code, id);
    }
    std::vector<std::pair<int32_t, int32_t>> take()
    {
        // The exchange leaves the list empty, so each check sees the codes sent since the previous
        // check and not the whole history.
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(codes, {});
    }
};

using Codes = std::vector<std::pair<int32_t, int32_t>>;

// Two distinct functions with the same empty body, so that two pairs can share a data pointer and
// differ by function alone.
void ignoreEvent(void*, UT_PerfMonEvent*) {}
void otherIgnoreEvent(void*, UT_PerfMonEvent*) {}
} // namespace

TEST(UT_PerformanceProfiles, EachOperationSendsItsCode)
{
    UT_Performance perf;
    Spy spy;
    perf.addProfileListener(&spy, Spy::take);
    perf.addProfileListener(&spy, Spy::take); // a pair is registered once
    EXPECT_TRUE(perf.hasProfileListener(&spy, Spy::take));
    EXPECT_EQ(perf.profileListenerIndex(&spy, Spy::take), 0);

    const int32_t a = perf.startProfile("a", only({O::COOK}));
    const int32_t b = perf.startProfile("b", only({O::COOK}));
    perf.renameProfile(a, "renamed");
    perf.setProfileOptions(a, only({O::SOLVE}));
    perf.clearProfile(a);
    perf.setActiveProfile(a);
    perf.setActiveProfile(a); // no change, no code
    perf.stopProfile(a);
    perf.stopProfile(a); // already stopped
    perf.cancelProfile(a); // only while started
    perf.removeProfile(b); // not the active one: code 2 only
    perf.removeProfile(a); // the active one: 2, then 8 with -1
    // Twelve calls give ten codes: the second setActiveProfile, the second stopProfile and the
    // cancel add none, while removing the active profile adds two, its removal first and the
    // change to -1 after it.
    EXPECT_EQ(spy.take(), (Codes{{0, a}, {0, b}, {3, a}, {6, a}, {7, a}, {8, a}, {1, a}, {2, b},
                                 {2, a}, {8, -1}}));
    EXPECT_EQ(perf.findProfile(a), nullptr);

    // A missing id sends nothing anywhere.
    for (auto op : {+[](UT_Performance& p) { p.stopProfile(77); },
                    +[](UT_Performance& p) { p.removeProfile(77); },
                    +[](UT_Performance& p) { p.renameProfile(77, "x"); },
                    +[](UT_Performance& p) { p.clearProfile(77); },
                    +[](UT_Performance& p) { p.setProfileOptions(77, O()); },
                    +[](UT_Performance& p) { p.setActiveProfile(77); }})
        op(perf);
    EXPECT_TRUE(spy.take().empty());
    EXPECT_EQ(perf.compareProfiles(77, 78), -1);

    // An unknown id for the active profile stores -1; code 8 only when that changes it.
    const int32_t c = perf.startProfile("c", O());
    // The active id is -1 at this point, which is why setActiveProfile(77) above sent nothing.
    // Here it goes from -1 to c and back to -1, which makes two codes.
    perf.setActiveProfile(c);
    perf.setActiveProfile(99);
    EXPECT_EQ(perf.activeProfileId(), -1);
    EXPECT_EQ(spy.take(), (Codes{{0, c}, {8, c}, {8, -1}}));

    const int32_t cancelled = perf.startProfile("d", O());
    perf.cancelProfile(cancelled);
    EXPECT_EQ(spy.take(), (Codes{{0, cancelled}, {2, cancelled}}));

    perf.removeProfileListener(&spy, Spy::take);
    EXPECT_FALSE(perf.hasProfileListener(&spy, Spy::take));
    perf.renameProfile(c, "quiet");
    EXPECT_TRUE(spy.take().empty());
}

TEST(UT_PerformanceProfiles, PausingAndResumingFollowTheCounts)
{
    UT_Performance perf;
    const int32_t a = perf.startProfile("a", only({O::THREAD_TASKS}));
    const int32_t b = perf.startProfile("b", only({O::THREAD_TASKS}));
    EXPECT_EQ(perf.recorderCount(), 2);
    // Both profiles hold the switch, so stopping one still leaves it held, and recording stays on
    // until b is paused as well.
    perf.stopProfile(a);
    EXPECT_TRUE(perf.recordingThreadTasks());
    perf.pauseProfile(b);
    perf.pauseProfile(b); // lowers once
    EXPECT_FALSE(perf.recordingThreadTasks());
    EXPECT_EQ(perf.recorderCount(), 0);
    perf.resumeProfile(a); // stopped: left alone
    EXPECT_EQ(perf.recorderCount(), 0);
    perf.resumeProfile(b);
    perf.resumeProfile(b);
    EXPECT_EQ(perf.recorderCount(), 1);
    EXPECT_TRUE(perf.findProfile(b)->isActive());

    // New options of an active profile replace its share of the counts.
    perf.setProfileOptions(b, only({O::SOLVE}));
    EXPECT_FALSE(perf.recordingThreadTasks());
    EXPECT_EQ(perf.switchCount(O::SOLVE), 1);
    EXPECT_EQ(perf.recorderCount(), 1);
    // Those of a paused one wait until it resumes.
    perf.pauseProfile(b);
    // b gave up its SOLVE count when it was paused. The new options are just stored for now; the
    // resume then raises DRAW from 0 to 1 and leaves SOLVE at 0.
    perf.setProfileOptions(b, only({O::DRAW}));
    EXPECT_EQ(perf.switchCount(O::DRAW), 0);
    perf.resumeProfile(b);
    EXPECT_EQ(perf.switchCount(O::DRAW), 1);
    EXPECT_EQ(perf.switchCount(O::SOLVE), 0);

    // Removing a recording profile gives its counts back.
    perf.removeProfile(b);
    EXPECT_EQ(perf.recorderCount(), 0);
    EXPECT_EQ(perf.switchCount(O::DRAW), 0);
    EXPECT_EQ(perf.finishedProfileCount(), 1);
    EXPECT_EQ(perf.finishedProfile(0)->getId(), a);
}

TEST(UT_PerformanceProfiles, EventListenerPairsCountOnce)
{
    UT_Performance perf;
    int data = 0;
    perf.addEventListener(&data, ignoreEvent, only({O::COOK}));
    // The pair is already registered, so this call changes nothing, not even its options: SOLVE
    // ends at 1, from the other pair below, where a second entry or merged options would make it
    // 2.
    perf.addEventListener(&data, ignoreEvent, only({O::COOK, O::SOLVE}));
    perf.addEventListener(&data, otherIgnoreEvent, only({O::SOLVE}));
    EXPECT_EQ(perf.recorderCount(), 2);
    EXPECT_EQ(perf.switchCount(O::COOK), 1);
    EXPECT_EQ(perf.switchCount(O::SOLVE), 1);
    EXPECT_EQ(perf.eventListenerIndex(&data, otherIgnoreEvent), 1);
    EXPECT_EQ(perf.eventListenerIndex(nullptr, otherIgnoreEvent), -1);

    // Swaps this listener's share of the counts: COOK goes from 1 to 0 and DRAW from 0 to 1, while
    // the recorder count stays at 2 because no listener came or went.
    perf.setEventListenerOptions(&data, ignoreEvent, only({O::DRAW}));
    EXPECT_EQ(perf.switchCount(O::COOK), 0);
    EXPECT_EQ(perf.switchCount(O::DRAW), 1);
    EXPECT_EQ(perf.recorderCount(), 2);

    perf.removeEventListener(&data, ignoreEvent);
    perf.removeEventListener(&data, ignoreEvent);
    EXPECT_EQ(perf.recorderCount(), 1);
    EXPECT_EQ(perf.switchCount(O::DRAW), 0);
    EXPECT_FALSE(perf.hasEventListener(&data, ignoreEvent));
    // Indexes follow the remaining pairs, so this one moves from 1 to 0; an index held across a
    // removal may point at another pair.
    EXPECT_EQ(perf.eventListenerIndex(&data, otherIgnoreEvent), 0);
}

TEST(UT_PerformanceProfiles, LoadingAndComparing)
{
    TestFolder folder;
    UT_Performance perf;
    Spy spy;
    perf.addProfileListener(&spy, Spy::take);

    const int32_t a = perf.startProfile("run a", only({O::COOK}));
    perf.recordRenderTime("/obj/a", true, 1, 2.0); // render is off: not filed
    perf.stopProfile(a);
    const std::string path = folder.path("a.json");
    ASSERT_TRUE(perf.findProfile(a)->saveJSON(path.c_str()));

    UT_StringArray errors;
    // Seeded so that the size of 0 after the load shows that a successful loadProfile empties the
    // list it is given.
    errors.append("left over");
    const int32_t loaded = perf.loadProfile(path.c_str(), errors);
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(errors.size(), 0);
    UT_PerfMonProfile* profile = perf.findProfile(loaded);
    EXPECT_STREQ(profile->title(), "run a");
    EXPECT_FALSE(profile->isStarted());
    for (int32_t k = 0; k < O::SWITCH_COUNT; ++k)
        EXPECT_EQ(profile->recordOptions().value(k), 0) << k;
    perf.resumeProfile(loaded); // not started: nothing
    EXPECT_EQ(perf.recorderCount(), 0);
    EXPECT_EQ(perf.finishedProfileCount(), 2);

    const int32_t failed = perf.loadProfile(folder.path("missing.json").c_str(), errors);
    EXPECT_EQ(failed, -1);
    EXPECT_GT(errors.size(), 0);

    // The compared profile counts as a recorder but takes no events; the failed load's id is
    // not drawn again.
    const int32_t diff = perf.compareProfiles(a, loaded);
    EXPECT_EQ(diff, loaded + 2);
    EXPECT_TRUE(perf.findProfile(diff)->isActive());
    EXPECT_EQ(perf.recorderCount(), 1);
    // The load reports code 4 and the comparison code 0, like a started profile; the failed load
    // sends nothing.
    EXPECT_EQ(spy.take(), (Codes{{0, a}, {1, a}, {4, loaded}, {0, diff}}));
}

TEST(UT_PerformanceProfiles, ComparingIsSafeAgainstRemovalAndFiling)
{
    UT_Performance perf;
    std::atomic<bool> stop{false};
    // Holds a registered id before either thread starts, so the comparing loop has something to
    // compare from its first pass.
    std::atomic<int32_t> latest{perf.startProfile("first", only({O::RENDER}))};

    std::thread churn(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                const int32_t old = latest.load();
                // The new id is published before the old profile is removed, so latest names a
                // registered profile whenever it is read. That profile can still be removed
                // between the read and the comparison, which is the race this test wants.
                latest.store(perf.startProfile("next", only({O::RENDER})));
                perf.removeProfile(old);
            }
            stop.store(true);
        });
    std::thread filer(
        [&]
        {
            for (int frame = 0; !stop.load(); ++frame)
                perf.recordRenderTime("/obj/box", true, frame % 50, 1.5);
        });
    int32_t compared = 0;
    // Runs until churn has finished and at least 20 comparisons have succeeded. If too few won the
    // race, the missing ones can succeed afterwards, because the last profile stays registered.
    while (!stop.load() || compared < 20)
    {
        const int32_t id = latest.load();
        const int32_t diff = perf.compareProfiles(id, id);
        // A result of -1 means the profile was removed first. That is an expected outcome, so it
        // is not counted and there is nothing to remove.
        if (diff >= 0)
        {
            ++compared;
            perf.removeProfile(diff);
        }
    }
    // Both threads use perf by reference, so they must end before it goes out of scope.
    churn.join();
    filer.join();
    EXPECT_GT(compared, 0);
}
