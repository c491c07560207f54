// The statistics node: values per thread and frame, the carry-up of finishStats, averages,
// child maxima, the frame and thread queries, and the comparison of two nodes.
#include <UT/UT_PerfMonStatDefinition.h>
#include <UT/UT_PerfMonStatNames.h>
#include <UT/UT_PerfMonStats.h>
#include <UT/UT_PerfMonTypes.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Copies the names in the order statNames() yields them, so a comparison with a vector checks
// order and spelling together.
std::vector<std::string> names(const UT_PerfMonStats& node)
{
    std::vector<std::string> out;
    for (const UT_StringHolder& n : node.statNames())
        out.emplace_back(n.c_str());
    return out;
}

/// The value at (thread, frame), NaN when the entry does not exist.
double at(const UT_PerfMonStats& node, const char* name, int32_t thread, int32_t frame)
{
    // The lookup goes down three maps, from thread to frame to statistic name, and a miss at any
    // level gives NaN. A stored 0 thus stays distinct from a missing entry. NaN equals nothing, so
    // absence has to be tested with std::isnan and not with EXPECT_EQ.
    const auto t = node.threadStats().find(thread);
    if (t == node.threadStats().end())
        return NAN;
    const auto f = t->second.find(frame);
    if (f == t->second.end())
        return NAN;
    const auto v = f->second.find(name);
    return v == f->second.end() ? NAN : v->value();
}

// Looks in the global map alone. statValue() answers from globals as well as from frame values, so
// it can't tell where a number is kept.
bool isGlobal(const UT_PerfMonStats& node, const char* name)
{
    return node.globalStats().find(name) != node.globalStats().end();
}

// The tests pass these definitions to addStatValue by address. At namespace scope they outlive the
// nodes that the tests create on the stack.
const UT_PerfMonStatDefinition theCook("Cook", UT_PERFMON_CATEGORY_COOK, UT_PERFMON_CUMULATIVE_TIME,
                                       false);
const UT_PerfMonStatDefinition theCookSelf("Cook (Self)", UT_PERFMON_CATEGORY_COOK,
                                           UT_PERFMON_SELF_TIME, false);
const UT_PerfMonStatDefinition theCookCount("Cook Count", UT_PERFMON_CATEGORY_COOK,
                                            UT_PERFMON_EVENT_COUNT, false);
const UT_PerfMonStatDefinition theTime("Time", UT_PERFMON_CATEGORY_GENERAL,
                                       UT_PERFMON_CUMULATIVE_TIME, false);
const UT_PerfMonStatDefinition theGrowth("Memory Growth", UT_PERFMON_CATEGORY_GENERAL,
                                         UT_PERFMON_CUMULATIVE_MEMORY, false);
} // namespace

TEST(UT_PerfMonStatDefinitionTest, BaseNamesAndEquality)
{
    struct Case
    {
        const char* name;
        int32_t type;
        const char* base;
    } cases[] = {
        {"Cook (Self)", UT_PERFMON_SELF_TIME, "Cook"},   {"Cook Count", UT_PERFMON_EVENT_COUNT, "Cook"},
        {"Cook (Avg)", UT_PERFMON_AVG_TIME, "Cook"},     {"Cook (Min)", UT_PERFMON_MIN_TIME, "Cook"},
        {"Cook (Max)", UT_PERFMON_MAX_TIME, "Cook"},     {"Cook", UT_PERFMON_CUMULATIVE_TIME, "Cook"},
        {"Mem (Self)", UT_PERFMON_SELF_MEMORY, "Mem (Self)"}, // memory keeps its whole name
        {"Cook Total", UT_PERFMON_MIN_TIME, "Cook"},     // cut by length only
    };
    UT_TextBuffer base;
    for (const Case& c : cases)
    {
        // The statistic type decides how many characters are cut from the end, and the text itself
        // isn't compared. The minimum type cuts the six characters of " (Min)", so the ten of
        // "Cook Total" become the four of "Cook". The buffer is shared by all rows, so each call
        // has to replace the text before it.
        UT_PerfMonStatDefinition(c.name, 0, c.type, false).baseName(base);
        EXPECT_STREQ(base.c_str(), c.base) << c.name;
    }
    // The last constructor argument takes part in equality: with name, category and type alike, it
    // alone makes two definitions differ.
    EXPECT_NE(UT_PerfMonStatDefinition("a", 1, 0, false), UT_PerfMonStatDefinition("a", 1, 0, true));
    EXPECT_EQ(UT_PerfMonStatDefinition("a", 1, 0, true), UT_PerfMonStatDefinition("a", 1, 0, true));
    const UT_PerfMonStatDefinition empty;
    EXPECT_EQ(empty.name().length(), 0);
    EXPECT_EQ(empty.type(), -1);
}

TEST(UT_PerfMonStatNamesTest, SuffixesAndPaths)
{
    UT_TextBuffer b;
    UTperfMonSelfName("Cook", b);
    EXPECT_STREQ(b.c_str(), "Cook (Self)");
    UTperfMonDifferenceName("Cook (Self)", b);
    EXPECT_STREQ(b.c_str(), "Cook (Self) Difference");
    // A null base name counts as empty text, which leaves the suffix with its leading space.
    UTperfMonCountName(nullptr, b);
    EXPECT_STREQ(b.c_str(), " Count");
    UTperfMonStripSuffix(" (Min)", " (Min)", b);
    EXPECT_STREQ(b.c_str(), "");

    // A braced part needs at least one character between an opening brace and a later closing one.
    // "a{}" fails because the pair is empty, and "}{x" because nothing closes the brace after it
    // opens.
    for (auto [text, braced] : std::vector<std::pair<const char*, bool>>{
             {"{x}", true}, {"a{b}", true}, {"{}x", false}, {"a{}", false}, {"}{x", false}})
        EXPECT_EQ(UTperfMonHasBracedPart(text), braced) << text;

    struct Split
    {
        const char* path;
        const char* parent; // null: none
        const char* leaf;
    } splits[] = {
        {"/scene/group/{Sub Data}", "/scene/group", "{Sub Data}"},
        {"/scene/group", "/scene", "group"},
        {"/scene", "/", "scene"},
        {"ab{c}", nullptr, "{c}"},
        {"{Sub Data}", nullptr, "{Sub Data}"},
        {"abc}", nullptr, "abc}"},
        {"a/{b}", nullptr, "{b}"},
        {"plain", nullptr, "plain"},
        {"", nullptr, ""},
    };
    // Both strings are reused from row to row. After "/scene" has left "/" in the parent, "ab{c}"
    // must set it back to null, so a split that only wrote the parent when it found one would fail
    // here.
    UT_MutableString parent, leaf;
    for (const Split& s : splits)
    {
        UTperfMonSplitPath(s.path, parent, leaf);
        // A missing parent is a null buffer, not an empty string, so the two cases need different
        // checks.
        if (s.parent)
            EXPECT_STREQ(parent.buffer(), s.parent) << s.path;
        else
            EXPECT_EQ(parent.buffer(), nullptr) << s.path;
        EXPECT_STREQ(leaf.c_str(), s.leaf) << s.path;
    }
}

TEST(UT_PerfMonStatsTest, AdditionsLeaveSamplesOfTheCarriedTypes)
{
    UT_PerfMonStats node;
    EXPECT_EQ(node.statValue("Cook"), 0.0); // a default node has no thread 0
    node.addStatValue(&theCook, 0, 1, 2.0);
    node.addStatValue(&theCook, 0, 1, 3.0);
    EXPECT_EQ(at(node, "Cook", 0, 1), 5.0);
    EXPECT_EQ(names(node), std::vector<std::string>{"Cook"});
    // The two additions merge into one value, 2 + 3 = 5, but each leaves its own sample for the
    // next finishStats to carry to the parent. The event count added next leaves none, because
    // counts aren't carried.
    EXPECT_EQ(node.pendingSampleCount(), 2);
    node.addStatValue(&theCookCount, 0, 1, 1.0);
    EXPECT_EQ(node.pendingSampleCount(), 2);

    // Globals win over frame values; a reversed frame range sums nothing.
    node.setStatValue("Cook (Min)", 0, 1, 9.0);
    // The name now has a frame value of 9 and a global of 1.5. The global answers even for the
    // reversed range below, so it is found before the frames are considered.
    node.setGlobalStat("Cook (Min)", 1.5);
    EXPECT_EQ(node.statValue("Cook (Min)"), 1.5);
    EXPECT_EQ(node.statValueInFrames("Cook", 3, 2, 0), 0.0);
    EXPECT_EQ(node.statValueInFrames("Cook (Min)", 3, 2, 0), 1.5);
    // Both ends of the range are included, so 1 to 1 reads frame 1. The last argument is the
    // thread, and thread 4 has no values, which gives 0.
    EXPECT_EQ(node.statValueInFrames("Cook", 1, 1, 0), 5.0);
    EXPECT_EQ(node.statValueInFrames("Cook", 1, 1, 4), 0.0);

    // setParent keeps the first parent; addChild leaves the child's parent alone.
    UT_PerfMonStats p1, p2, child;
    child.setParent(&p1);
    child.setParent(&p2);
    EXPECT_EQ(child.parent(), &p1);
    p2.addChild(&child);
    EXPECT_EQ(child.parent(), &p1);
    // The two links are independent: p2 lists the child although the child still names p1 as its
    // parent.
    EXPECT_EQ(p2.children().size(), 1);
    // Setting a null icon still counts as setting one, so hasIcon() has to be asked separately
    // from icon().
    child.setIcon(nullptr);
    EXPECT_TRUE(child.hasIcon());
    EXPECT_EQ(child.icon(), nullptr);
}

TEST(UT_PerfMonStatsTest, FinishingCarriesValuesUpTheTree)
{
    // Passing a parent to the constructor links the nodes in both directions. No addChild call
    // follows, yet finishing the root below reaches the child.
    UT_PerfMonStats root("Total Statistics", nullptr, nullptr, UT_PERFMON_OBJECT_OTHER, nullptr);
    UT_PerfMonStats parent("group", "/group", nullptr, UT_PERFMON_OBJECT_NODES, &root);
    UT_PerfMonStats child("item", "/group/item", "icon", UT_PERFMON_OBJECT_NODES, &parent);
    child.addStatValue(&theCook, 0, 1, 2.0);
    child.addStatValue(&theCook, 0, 1, 3.0);
    child.addStatValue(&theCookSelf, 0, 1, 4.0);
    child.addStatValue(&theCookCount, 0, 1, 2.0);
    child.addStatValue(&theGrowth, 0, 1, 100.0);

    // Finishing derives "Time" from the cumulative times, 2 + 3 = 5, and "Time (Self)" from the
    // self times, 4. The average is the self time over the count, 4 / 2 = 2, and not 5 / 2. It is
    // stored as a global, while the two time values stay per thread and frame.
    child.finishStats();
    EXPECT_EQ(at(child, "Time", 0, 1), 5.0);
    EXPECT_EQ(at(child, "Time (Self)", 0, 1), 4.0);
    EXPECT_EQ(child.statValue("Cook (Avg)"), 2.0);
    EXPECT_TRUE(isGlobal(child, "Cook (Avg)"));
    EXPECT_EQ(names(child), (std::vector<std::string>{"Cook", "Cook (Self)", "Cook Count",
                                                      "Memory Growth", "Time", "Time (Self)",
                                                      "Cook (Avg)"}));
    EXPECT_EQ(at(parent, "Cook", 0, 1), 5.0);
    EXPECT_EQ(at(parent, "Memory Growth", 0, 1), 100.0);
    EXPECT_TRUE(std::isnan(at(parent, "Cook (Self)", 0, 1))); // self values stay where they are
    // The parent receives the two Cook samples and the one memory sample. "Time" isn't among them,
    // since the parent derives its own when it is finished.
    EXPECT_EQ(parent.pendingSampleCount(), 3);
    // The ratio is the given value over the largest value seen among the children, here 2.5 / 5. A
    // statistic with no such maximum, as the self time below, gives 0.
    EXPECT_EQ(parent.childMaxRatio("Cook", 2.5), 0.5); // child of type Nodes: maxima raised
    EXPECT_EQ(parent.childMaxRatio("Time", 5.0), 1.0);
    EXPECT_EQ(parent.childMaxRatio("Memory Growth", 50.0), 0.5);
    EXPECT_EQ(parent.childMaxRatio("Cook (Self)", 1.0), 0.0);

    // Finishing the root carries on; a second finish changes nothing; memory stays out of Time.
    root.finishStats();
    EXPECT_EQ(at(parent, "Time", 0, 1), 5.0);
    EXPECT_EQ(root.statValue("Cook"), 5.0);
    EXPECT_EQ(root.statValue("Memory Growth"), 100.0);
    EXPECT_EQ(root.statValue("Time"), 5.0);
    root.finishStats();
    EXPECT_EQ(root.statValue("Cook"), 5.0);
    // A finish uses up the pending samples, which is why repeating it can't count a value twice.
    EXPECT_EQ(parent.pendingSampleCount(), 0);

    // Later additions are carried by the next finish; a "Time" sample climbs but adds nothing.
    child.addStatValue(&theTime, 0, 2, 7.0);
    root.finishStats();
    EXPECT_EQ(at(child, "Time", 0, 2), 7.0);
    EXPECT_EQ(at(parent, "Time", 0, 2), 7.0);
    // Without a frame, statValue sums the frames: 5 from frame 1 and 7 from frame 2. Had the
    // sample also been added to the derived "Time" as Cook is, frame 2 would hold 14.
    EXPECT_EQ(root.statValue("Time"), 12.0);
}

TEST(UT_PerfMonStatsTest, AveragesOfAZeroCountAreStoredAsTheQuotient)
{
    UT_PerfMonStats node;
    node.addStatValue(&theCookSelf, 0, 1, 4.0);
    node.finishStats();
    // No count was added, so the quotient is 4 / 0 and the node keeps the infinity. Code that
    // displays averages has to expect it.
    EXPECT_TRUE(std::isinf(node.statValue("Cook (Avg)")));
}

TEST(UT_PerfMonStatsTest, ThreadQueries)
{
    UT_PerfMonStats node;
    // Frames 1, 2, 3 of thread 2 hold 5, -8, 2: the running sum is raised to 0 before each term.
    node.setStatValue("d", 2, 1, 5.0);
    node.setStatValue("d", 2, 2, -8.0);
    node.setStatValue("d", 2, 3, 2.0);
    // The sum runs 5, then 5 - 8 = -3, then 0 + 2 = 2, where a plain sum would give -1.
    EXPECT_EQ(node.threadStatTotal("d", 2), 2.0);
    node.setStatValue("d", 0, 1, 0.0);
    node.setStatValue("d", 3, 1, 0.0);
    node.setStatValue("d", 4, 2, 1.0);

    // The caller owns the returned array, hence the unique_ptr. A first frame of -1 asks for the
    // thread totals, so thread 2 shows the raised sum 2 rather than -1.
    std::unique_ptr<UT_Array<UT_PerfMonThreadValue>> all(node.threadStatValues("d", -1, 5));
    ASSERT_EQ(all->size(), 3); // thread 0 always, thread 3 (0) left out
    EXPECT_EQ((*all)[0].thread, 0);
    EXPECT_EQ((*all)[1].thread, 2);
    EXPECT_EQ((*all)[1].value, 2.0);
    EXPECT_EQ((*all)[2].thread, 4);

    std::unique_ptr<UT_Array<UT_PerfMonThreadValue>> range(node.threadStatValues("d", 1, 2));
    // Thread 2 sums to 5 - 8 = -3 and stays in the list, since only a value of exactly 0 drops a
    // thread. Thread 4 enters through frame 2.
    ASSERT_EQ(range->size(), 3);
    EXPECT_EQ((*range)[1].value, -3.0); // a plain sum over the range
    std::unique_ptr<UT_Array<UT_PerfMonThreadValue>> none(node.threadStatValues("d", 3, 2));
    // A reversed range sums nothing, but thread 0 keeps its entry, with the value 0.
    ASSERT_EQ(none->size(), 1);
    EXPECT_EQ((*none)[0].value, 0.0);
}

TEST(UT_PerfMonStatsTest, ComparisonNodes)
{
    UT_PerfMonStats a("item", "/item", "ia", UT_PERFMON_OBJECT_NODES, nullptr);
    UT_PerfMonStats b("item", "/item", "ib", UT_PERFMON_OBJECT_NODES, nullptr);
    a.setStatValue("Cook", 0, 1, 3.0);
    b.setStatValue("Cook", 0, 1, 5.0);
    a.setGlobalStat("Cook (Min)", 1.0);
    b.setGlobalStat("Cook (Min)", 4.0);
    a.setGlobalStat("OnlyA", 2.0);
    b.setStatValue("Cook", 0, 2, 6.0);

    // The first node supplies name, icon and type, and the result has no parent. Differences are
    // the second node minus the first.
    const UT_PerfMonStats c(&a, &b, "P1", "P2");
    EXPECT_STREQ(c.name(), "item");
    EXPECT_STREQ(c.icon(), "ia");
    EXPECT_EQ(c.objectType(), UT_PERFMON_OBJECT_NODES);
    EXPECT_EQ(c.parent(), nullptr);
    // Names in the order the steps meet them (globals in the map's own order among themselves).
    const std::vector<std::string> n = names(c);
    // Cook and "Cook (Min)" give three names each and "OnlyA" two. The size is asserted because
    // the checks below index into the vector.
    ASSERT_EQ(n.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 3),
              (std::vector<std::string>{"Cook : P1", "Cook Difference", "Cook : P2"}));
    // Only names of the same global are compared by position, because the map decides which global
    // comes first. For globals the difference precedes the first label, while for frame values it
    // follows it.
    auto pos = [&](const char* name) { return std::find(n.begin(), n.end(), name) - n.begin(); };
    EXPECT_LT(pos("Cook (Min) Difference"), pos("Cook (Min) : P1"));
    EXPECT_LT(pos("OnlyA Difference"), pos("OnlyA : P1"));
    EXPECT_EQ(n.back(), "Cook (Min) : P2"); // b's globals come last
    EXPECT_EQ(at(c, "Cook : P1", 0, 1), 3.0);
    EXPECT_EQ(at(c, "Cook : P2", 0, 1), 5.0);
    EXPECT_EQ(at(c, "Cook Difference", 0, 1), 2.0);
    EXPECT_TRUE(std::isnan(at(c, "Cook : P1", 0, 2)));
    // Only b has frame 2. The difference counts a as 0 there, 6 - 0, but no zero is stored under
    // a's label.
    EXPECT_EQ(at(c, "Cook Difference", 0, 2), 6.0);
    EXPECT_EQ(c.statValue("Cook (Min) Difference"), 3.0);
    EXPECT_EQ(c.statValue("OnlyA Difference"), -2.0);
    EXPECT_FALSE(c.hasStatName("OnlyA : P2")); // a global only in a leaves b's name absent

    // B lacks a value where its names hold the statistic: labelled 0 per thread and frame.
    UT_PerfMonStats b2;
    b2.setStatValue("Cook", 0, 2, 5.0);
    const UT_PerfMonStats c2(&a, &b2, "P1", "P2");
    EXPECT_EQ(at(c2, "Cook : P2", 0, 1), 0.0);
    // The missing side counts as 0 in both directions: 0 - 3 = -3 in frame 1 and 5 - 0 = 5 in
    // frame 2.
    EXPECT_EQ(at(c2, "Cook Difference", 0, 1), -3.0);
    EXPECT_EQ(at(c2, "Cook Difference", 0, 2), 5.0);

    // Without a: b's identity, b-labelled values and differences equal to b's; empty labels.
    const UT_PerfMonStats onlyB(nullptr, &b, "P1", "");
    EXPECT_STREQ(onlyB.icon(), "ib");
    // An empty label still leaves the separator, so the name ends in a colon and a space.
    EXPECT_EQ(at(onlyB, "Cook : ", 0, 1), 5.0);
    EXPECT_EQ(at(onlyB, "Cook Difference", 0, 1), 5.0);
    EXPECT_FALSE(onlyB.hasStatName("Cook : P1"));

    // Equal labels share one name: b's value wins where b has one.
    const UT_PerfMonStats same(&a, &b, "P", "P");
    // Both nodes write to "Cook : P", and b's 5 replaces a's 3. "OnlyA" has no value in b, so a's
    // 2 remains.
    EXPECT_EQ(at(same, "Cook : P", 0, 1), 5.0);
    EXPECT_EQ(same.statValue("OnlyA : P"), 2.0);
}
