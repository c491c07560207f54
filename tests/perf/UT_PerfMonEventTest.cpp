// Tests of the events themselves: values given from outside, the cached self value, links,
// memory events that never go negative, and the merge of time blocks behind the timed self
// value.
#include <UT/UT_MutableString.h>
#include <UT/UT_PerfMonEvent.h>
#include <UT/UT_PerfMonMemoryEvent.h>
#include <UT/UT_PerfMonTimedEvent.h>
#include <UT/UT_PerfMonTypes.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_ThreadTaskRecord.h>
#include <UT/UT_TimeBlock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Builds a memory event that has neither icon nor detail text and carries -1 as its frame. The
// caller owns the event. Links made from it take raw pointers, so both ends must stay alive while
// a link is in use.
std::unique_ptr<UT_PerfMonMemoryEvent> memoryEvent(int32_t id)
{
    return std::make_unique<UT_PerfMonMemoryEvent>(id, "Memory Growth", "/x", true,
                                                   UT_PERFMON_CATEGORY_GENERAL,
                                                   UT_PERFMON_OBJECT_NODES, UT_StringHolder(),
                                                   UT_StringHolder(), -1);
}

// The timed counterpart of memoryEvent(), with the Cook category and frame 7, which LinksAndTexts
// reads back through getFrame().
std::unique_ptr<UT_PerfMonTimedEvent> timedEvent(int32_t id)
{
    return std::make_unique<UT_PerfMonTimedEvent>(id, "Cook", "/x", true,
                                                  UT_PERFMON_CATEGORY_COOK,
                                                  UT_PERFMON_OBJECT_NODES, UT_StringHolder(),
                                                  UT_StringHolder(), 7);
}

// Splits milliseconds into whole seconds and leftover microseconds, so at(1999) gives {1, 999000}.
// The tests pass no negative times.
UT_TimeVal at(int64_t ms)
{
    return {ms / 1000, (ms % 1000) * 1000};
}
} // namespace

TEST(UT_PerfMonEvent, ValuesAndSelfValues)
{
    // A value given to an event that never started: no parent is told.
    auto parent = memoryEvent(1);
    auto child = memoryEvent(2);
    child->addParentLink(parent.get());
    // Without startEvent() the value is still stored and marked as fixed, but the link to the
    // parent carries nothing: the parent's sum stays at 0 bytes.
    child->stopWithValue(5.0);
    EXPECT_EQ(child->getValue(), 5.0);
    EXPECT_TRUE(child->hasFixedValue());
    EXPECT_EQ(parent->getChildrenMemory(), 0u);

    // Running children tell their parents once each; the self value never goes below 0.
    parent->startEvent();
    // 4 MB and 8 MB make 4194304 + 8388608 = 12582912 bytes. Each child is destroyed at the end of
    // its pass, so the parent has to hold the sum itself and not read it back from its children
    // later.
    for (double mb : {4.0, 8.0})
    {
        auto c = memoryEvent(3);
        c->addParentLink(parent.get());
        c->startEvent();
        c->stopWithValue(mb * 1048576);
        EXPECT_FALSE(c->isRunning());
    }
    EXPECT_EQ(parent->getChildrenMemory(), uint64_t(12 * 1048576));
    parent->stopWithValue(10.0 * 1048576);
    // The self value is a cached result: stopping the event does not fill it, only
    // computeSelfValue() does.
    EXPECT_EQ(parent->getSelfValue(), 0.0); // not computed yet
    parent->computeSelfValue();
    EXPECT_EQ(parent->getSelfValue(), 0.0); // 10 MB - 12 MB, clamped
    // A timed child changes nothing; a later computation keeps the first result.
    auto timed = timedEvent(4);
    // Memory sums count bytes, so the time measured by a timed child must not be added to them
    // even though the link is the same kind.
    timed->addParentLink(parent.get());
    timed->startEvent();
    timed->stopEvent();
    EXPECT_EQ(parent->getChildrenMemory(), uint64_t(12 * 1048576));

    // The first computation caches 3000. The late child then reports 1000 bytes, and a fresh
    // computation would give 2000, so the 3000 at the end shows that the second call leaves the
    // cached result alone.
    auto grows = memoryEvent(5);
    grows->startEvent();
    grows->stopWithValue(3000);
    grows->computeSelfValue();
    auto late = memoryEvent(6);
    late->addParentLink(grows.get());
    late->startEvent();
    late->stopWithValue(1000);
    grows->computeSelfValue();
    EXPECT_EQ(grows->getSelfValue(), 3000.0);
}

TEST(UT_PerfMonEvent, LinksAndTexts)
{
    auto a = timedEvent(1);
    auto b = timedEvent(2);
    auto c = timedEvent(3);
    a->addChildLink(b.get());
    a->addChildLink(c.get());
    // Links are not made unique: the children are now b, c, b. Removing b takes the first match
    // and keeps the order of the rest, which leaves c, b.
    a->addChildLink(b.get());
    a->removeChild(b.get()); // only the first link goes
    ASSERT_EQ(a->numChildren(), 2);
    EXPECT_EQ(a->getChild(0), c.get());
    EXPECT_EQ(a->getChild(1), b.get());
    a->removeChild(a.get()); // absent: nothing
    EXPECT_EQ(a->numChildren(), 2);

    EXPECT_STREQ(a->getLabel(), "Cook");
    // An empty icon or detail is reported as a null pointer, so callers must test for it before
    // using the text. An empty object path, checked further down, comes back as "" instead.
    EXPECT_EQ(a->getIcon(), nullptr);
    EXPECT_EQ(a->getDetail(), nullptr);
    a->setDetail("more");
    EXPECT_STREQ(a->getDetail(), "more");
    EXPECT_EQ(a->getFrame(), 7);
    EXPECT_EQ(a->getStatType(), UT_PERFMON_STAT_TIMED);
    EXPECT_TRUE(a->isTimedEvent());
    // The base class takes its stat type as an argument, while the timed event above reports the
    // timed type without being given one.
    UT_PerfMonEvent plain(9, "General", UT_StringHolder(), false, UT_PERFMON_CATEGORY_GENERAL,
                          UT_PERFMON_STAT_GENERAL, UT_PERFMON_OBJECT_OTHER, UT_StringHolder(),
                          "message", -1);
    EXPECT_STREQ(plain.getObjectPath(), "");
    EXPECT_STREQ(plain.getDetail(), "message");
    EXPECT_FALSE(plain.isTimedEvent());
}

TEST(UT_PerfMonEvent, TimedEventsMeasureAndKeepTaskIntervals)
{
    auto parent = timedEvent(1);
    // The parent must start before the child and stop after it, so that the child's time block
    // lies inside the parent's and can be taken off the parent's value.
    parent->startEvent();
    ASSERT_NE(parent->getStartTime(), nullptr);
    auto child = timedEvent(2);
    child->addParentLink(parent.get());
    child->startEvent();
    child->stopEvent();
    const double childValue = child->getValue();
    EXPECT_GE(childValue, 0.0);
    parent->stopEvent();
    parent->computeSelfValue();
    // The two sides are computed by different routes, so they are compared with a small tolerance
    // and not for exact equality.
    EXPECT_NEAR(parent->getSelfValue(), parent->getValue() - childValue, 1e-9);

    // A child given its value from outside covers nothing of its parent's time.
    auto other = timedEvent(3);
    other->startEvent();
    auto fixed = timedEvent(4);
    fixed->addParentLink(other.get());
    fixed->startEvent();
    fixed->stopWithValue(50);
    // A value from outside drops the start time. With no time block left, the child's 50 is not
    // subtracted and the parent's self value stays at the full 80.
    EXPECT_EQ(fixed->getStartTime(), nullptr);
    other->stopWithValue(80);
    other->computeSelfValue();
    EXPECT_EQ(other->getSelfValue(), 80.0);

    // Task intervals per thread; the event's own thread reports the event's value.
    UT_ThreadTaskRecord r3, r1, mine;
    r3.threadIndex = 3;
    r1.threadIndex = 1;
    mine.threadIndex = UTgetThreadIndex();
    // Thread 3 is recorded before thread 1, to show that the list of threads comes back in
    // ascending order. The second start finds an interval already open and is ignored, so one stop
    // is enough to close it.
    for (UT_ThreadTaskRecord* r : {&r3, &r1, &mine})
    {
        other->startTaskInterval(r);
        other->startTaskInterval(r); // once per record
        other->stopTaskInterval(r);
    }
    other->stopTaskInterval(&r1); // nothing open: nothing
    UT_Array<int32_t> threads;
    other->threadsWithTime(threads);
    std::vector<int32_t> expected = {1, 3, UTgetThreadIndex()};
    std::sort(expected.begin(), expected.end());
    // The test's own thread may itself have index 1 or 3. The duplicate is removed here because
    // the event lists a thread once.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(std::vector<int32_t>(threads.begin(), threads.end()), expected);
    EXPECT_EQ(other->threadValue(0), 80.0);
    EXPECT_EQ(other->threadValue(UTgetThreadIndex()), 80.0);
    // If this thread has index 3, the check above already covers it. Otherwise the value is a
    // measured interval whose length is not known beforehand, so only its sign can be checked.
    if (UTgetThreadIndex() != 3)
    {
        EXPECT_GE(other->threadValue(3), 0.0);
    }
}

TEST(UT_TimeBlock, MergeKeepsTheCoveredTime)
{
    struct Case
    {
        std::vector<std::pair<int64_t, int64_t>> blocks; ///< milliseconds, in arrival order
        // In milliseconds, with time covered by several blocks counted once.
        double covered;
        int64_t count;
    };
    const Case cases[] = {
        {{{0, 10}, {5, 15}}, 15, 1},
        {{{0, 10}, {10, 12}}, 12, 1},          // touching blocks merge
        {{{0, 10}, {20, 30}}, 20, 2},
        {{{20, 30}, {0, 10}, {5, 25}}, 30, 1}, // a late block joins two
        {{{0, 100}, {10, 20}, {30, 40}}, 100, 1},
        {{{30, 40}, {10, 20}, {0, 5}, {50, 60}}, 35, 4},
        {{{1999, 2001}, {500, 1999}}, 1501, 1}, // across a second
    };
    for (const Case& c : cases)
    {
        UT_Array<UT_TimeBlock> set;
        // Blocks go in one at a time, and the set must be merged after each. For 20-30, 0-10, 5-25
        // the set holds two separate blocks until the third bridges the gap and leaves a single
        // 0-30.
        for (auto [s, e] : c.blocks)
            UT_TimeBlock(at(s), at(e)).mergeInto(set);
        EXPECT_DOUBLE_EQ(UTtimeBlocksLength(set), c.covered);
        EXPECT_EQ(set.size(), c.count);
        // Neighbours left in the set must be apart. A set of one block skips this loop.
        for (int64_t i = 1; i < set.size(); ++i)
            EXPECT_FALSE(set[i - 1].overlaps(set[i]));
    }
    EXPECT_DOUBLE_EQ(UT_TimeBlock(at(0), at(1500)).length(), 1500.0);
}

TEST(UT_PerfMonEvent, NamePartsAndBaseText)
{
    struct Case
    {
        const char* path;
        const char* detail;
        // The first string holds the object path and the second the detail, whichever is shown
        // first. The part shown first ends in a space and the other stands in parentheses; a path
        // or detail shown first has no space when nothing follows it.
        const char* detailFirst[2]; ///< first, second
        const char* objectFirst[2];
        const char* text;
    };
    // A last path component in braces counts as the detail when none is given: "/obj/geo/{Sub
    // Data}" splits into "/obj/geo" and "Sub Data". If the whole path is in braces, the object
    // part is empty.
    const Case cases[] = {
        {"/obj/geo/{Sub Data}", nullptr, {"(/obj/geo)", "Sub Data "}, {"/obj/geo ", "(Sub Data)"},
         "Sub Data (/obj/geo)"},
        {"/obj/geo", nullptr, {"/obj/geo", ""}, {"/obj/geo", ""}, "/obj/geo"},
        {"/obj/geo", "slow", {"(/obj/geo)", "slow "}, {"/obj/geo ", "(slow)"}, "slow (/obj/geo)"},
        {nullptr, "disk full", {"", "disk full"}, {"", "(disk full)"}, "disk full"},
        {"{render}", nullptr, {"", "render"}, {"", "(render)"}, "render"},
        {nullptr, nullptr, {"", ""}, {"", ""}, ""},
    };
    for (const Case& c : cases)
    {
        UT_PerfMonEvent event(1, "General", c.path, false, UT_PERFMON_CATEGORY_GENERAL,
                              UT_PERFMON_STAT_GENERAL, UT_PERFMON_OBJECT_OTHER, UT_StringHolder(),
                              c.detail, -1);
        // Both strings start with old text, so a part that should be empty fails the check unless
        // nameParts() clears it.
        UT_MutableString first("x", true), second("y", true);
        event.nameParts(true, first, second);
        EXPECT_STREQ(first.c_str(), c.detailFirst[0]);
        EXPECT_STREQ(second.c_str(), c.detailFirst[1]);
        event.nameParts(false, first, second);
        EXPECT_STREQ(first.c_str(), c.objectFirst[0]);
        EXPECT_STREQ(second.c_str(), c.objectFirst[1]);
        UT_MutableString text("stale", true);
        // The log text equals the detail-first parts joined as second then first: "slow " and
        // "(/obj/geo)" give "slow (/obj/geo)". The old content must be replaced, not appended to.
        event.formatLogText(1, text);
        EXPECT_STREQ(text.c_str(), c.text);
    }
}
