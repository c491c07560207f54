// Tests of the performance monitor's vocabulary: names and codes, the recording switches and
// the rule by which they admit events.
#include <UT/UT_PerfMonTypes.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Threads looking names up while the tables are first built (run under TSan). It comes
// first, so that the two key tables are built here, by racing lookups.
TEST(UT_PerfMonTypes, ConcurrentFirstLookups)
{
    // Holds the workers back until all of them exist, so that the first lookups overlap and aren't
    // over before the last thread starts.
    std::atomic<bool> go{false};
    // Workers only count mismatches, and the result is checked once after the join.
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                // Half of the threads build the tables explicitly while the others go straight to
                // the lookups, so building and reading overlap.
                if (t % 2 == 0)
                    UTperfMonBuildNameTables();
                for (int i = 0; i < 200; ++i)
                {
                    // The two key tables build themselves on first use, so these lookups must be
                    // right from the first call, whichever thread arrives first.
                    if (UTperfMonNodeKeyFromName("global_stats") != 4 ||
                        UTperfMonStatDefinitionKeyFromName("category") != 1)
                        ++wrong;
                    // A category lookup doesn't build its table. Until some thread has built it,
                    // -1 is a correct answer, and afterwards 7 is. Any other code would mean that
                    // a half-filled table had been read.
                    const int32_t code = UTperfMonCategoryFromName("Render");
                    if (code != -1 && code != 7)
                        ++wrong;
                }
            });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // The joined threads include some that built the tables, so -1 is no longer acceptable here.
    EXPECT_EQ(UTperfMonCategoryFromName("Render"), 7);
}

TEST(UT_PerfMonTypes, NamesAndCodes)
{
    // Category lookups give -1 until the tables exist, and this test may be run on its own, so it
    // can't rely on the one before it. Building them again has no effect on the codes.
    UTperfMonBuildNameTables();
    EXPECT_STREQ(UTperfMonCategoryName(UT_PERFMON_CATEGORY_TOVIK_COOK), "Tovik Cook");
    EXPECT_EQ(UTperfMonCategoryFromName("Tovik Cook"), 2);
    EXPECT_EQ(UTperfMonCategoryFromName("tovik cook"), -1); // case matters
    EXPECT_EQ(UTperfMonCategoryFromName(""), -1);
    EXPECT_EQ(UTperfMonCategoryFromName(nullptr), -1);
    EXPECT_EQ(UTperfMonObjectTypeFromName("Frames"), 4);
    EXPECT_STREQ(UTperfMonStatNameText(7), "self_memory");
    EXPECT_EQ(UTperfMonStatFromName("avg_time"), 3);
    EXPECT_EQ(UTperfMonStatTypeFromName("Memory"), 2);
    // Every name leads back to its code.
    for (int32_t c = 0; c < 8; ++c)
        EXPECT_EQ(UTperfMonCategoryFromName(UTperfMonCategoryName(c)), c);
    for (int32_t o = 0; o < 7; ++o)
        EXPECT_EQ(UTperfMonObjectTypeFromName(UTperfMonObjectTypeName(o)), o);
    for (int32_t s = 0; s < 8; ++s)
        EXPECT_EQ(UTperfMonStatFromName(UTperfMonStatNameText(s)), s);
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(UTperfMonStatTypeFromName(UTperfMonStatTypeName(s)), s);
}

TEST(UT_PerfMonTypes, SavedProfileKeys)
{
    UTperfMonBuildNameTables();
    struct Case
    {
        const char* name;
        int32_t code, kind;
    };
    // Codes and kinds belong to one table each and can't be exchanged: "stats" has code 1 and kind
    // 2 in a profile, but code 5 and kind 3 in a node.
    const Case profileKeys[] = {{"name", 0, 0}, {"stats", 1, 2}, {"stat_definitions", 2, 4}};
    for (const Case& c : profileKeys)
    {
        EXPECT_STREQ(UTperfMonProfileKeyName(c.code), c.name);
        EXPECT_EQ(UTperfMonProfileKeyFromName(c.name), c.code);
        EXPECT_EQ(UTperfMonProfileKeyKind(c.code), c.kind);
    }
    const Case nodeKeys[] = {{"name", 0, 0},         {"path", 1, 0},  {"type", 2, 0},
                             {"icon", 3, 0},         {"global_stats", 4, 2},
                             {"stats", 5, 3},        {"children", 6, 4}};
    for (const Case& c : nodeKeys)
    {
        EXPECT_STREQ(UTperfMonNodeKeyName(c.code), c.name);
        EXPECT_EQ(UTperfMonNodeKeyFromName(c.name), c.code);
        EXPECT_EQ(UTperfMonNodeKeyKind(c.code), c.kind);
    }
    // The position in this array is the expected code, so the order matters.
    const char* definitionKeys[] = {"name", "category", "type", "is_diff"};
    for (int32_t k = 0; k < 4; ++k)
    {
        EXPECT_STREQ(UTperfMonStatDefinitionKeyName(k), definitionKeys[k]);
        EXPECT_EQ(UTperfMonStatDefinitionKeyFromName(definitionKeys[k]), k);
    }
    // Keys match only as a whole and with the same case: a capital, a mere prefix of "stats" and a
    // trailing space are all refused with -1.
    for (const char* wrong : {"", "Name", "stat", "children "})
    {
        EXPECT_EQ(UTperfMonProfileKeyFromName(wrong), -1) << wrong;
        EXPECT_EQ(UTperfMonNodeKeyFromName(wrong), -1) << wrong;
        EXPECT_EQ(UTperfMonStatDefinitionKeyFromName(wrong), -1) << wrong;
    }
    EXPECT_EQ(UTperfMonNodeKeyFromName(nullptr), -1);
    EXPECT_EQ(UTperfMonStatDefinitionKeyFromName(nullptr), -1);
}

// A fresh process: the recorder's construction builds five tables; the reader's two key tables
// build themselves on their first lookup, with or without a recorder.
TEST(UT_PerfMonTypes, TablesExistFromTheRecordersCreation)
{
    // The tables belong to the process, and other tests here may have built them already. Only a
    // new process can show the state before a recorder exists, where the five tables answer -1 and
    // the two key tables already find their codes.
    const oracle::Result child = oracle::run({QUILLON_PROG_NAME_TABLES});
    // Asserted, so that the output of a child that failed isn't compared.
    ASSERT_TRUE(child.exited(0));
    EXPECT_EQ(child.output,
              "before objectType(Frames)=-1 category(Cook)=-1 statType(Memory)=-1 "
              "stat(self_time)=-1 profileKey(stats)=-1 nodeKey(children)=6 "
              "statDefinitionKey(is_diff)=3\n"
              "after objectType(Frames)=4 category(Cook)=1 statType(Memory)=2 stat(self_time)=1 "
              "profileKey(stats)=1 nodeKey(children)=6 statDefinitionKey(is_diff)=3\n");
}

TEST(UT_PerfMonTypes, RecordOptions)
{
    const UT_PerfMonRecordOptions defaults;
    std::string bytes;
    // Writes one digit per switch in index order, so a single comparison covers all of them and a
    // failure shows which position differs. The zeros are at indexes 4, 9 and 11.
    for (int32_t k = 0; k < UT_PerfMonRecordOptions::SWITCH_COUNT; ++k)
        bytes += char('0' + defaults.value(k));
    EXPECT_EQ(bytes, "1111011110101"); // gpuDraw, threadTasks and memory off
    EXPECT_TRUE(defaults.anyEventSwitchOn());

    // The last two arguments are memory and errors. They are the only ones on, so the result rests
    // on them alone.
    UT_PerfMonRecordOptions none(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1);
    EXPECT_FALSE(none.anyEventSwitchOn()); // memory and errors do not count
    // A switch holds a small number and not just on or off: 3 is kept as it is and counts as on.
    none.setFrames(3);
    EXPECT_TRUE(none.anyEventSwitchOn());
    EXPECT_EQ(none.frames(), 3);

    // Copies take all thirteen bytes.
    UT_PerfMonRecordOptions copy;
    // The target starts with the defaults, most of them 1, so the assignment has to overwrite with
    // zeros too. The copy constructor is a separate path and is checked after it.
    copy = none;
    for (int32_t k = 0; k < UT_PerfMonRecordOptions::SWITCH_COUNT; ++k)
        EXPECT_EQ(copy.value(k), none.value(k)) << k;
    const UT_PerfMonRecordOptions constructed(copy);
    EXPECT_EQ(constructed.frames(), 3);
    EXPECT_EQ(constructed.errors(), 1);
    EXPECT_EQ(constructed.cook(), 0);
}

TEST(UT_PerfMonTypes, AdmissionRule)
{
    using O = UT_PerfMonRecordOptions;
    const O allOff(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Turns on one switch in a copy of the empty set. An admitted case then shows that this switch
    // is enough by itself, and a refused one that it isn't.
    auto only = [&](int32_t k)
    {
        O o = allOff;
        o.setValue(k, 1);
        return o;
    };
    struct Case
    {
        O options;
        int32_t category, statType, objectType;
        bool admitted;
    };
    // General events of other objects need no switch. A viewport draw follows the viewport switch
    // and not the draw switch, and the cook switch doesn't cover the category with its own cook
    // switch. Memory statistics follow the memory switch: the draw of a script is refused when
    // timed, even with draw on, but admitted as a memory statistic.
    const Case cases[] = {
        {allOff, UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_STAT_TIMED, UT_PERFMON_OBJECT_OTHER, true},
        {allOff, UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_STAT_TIMED, UT_PERFMON_OBJECT_FRAMES, false},
        {only(O::FRAMES), UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_FRAMES, true},
        {only(O::VIEWPORT), UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_VIEWPORTS, true},
        {only(O::DRAW), UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_VIEWPORTS, false},
        {only(O::DRAW), UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_STAT_TIMED, UT_PERFMON_OBJECT_SCRIPTS,
         false},
        {only(O::DRAW), UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_STAT_TIMED, UT_PERFMON_OBJECT_NODES,
         true},
        {only(O::MEMORY), UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_STAT_MEMORY,
         UT_PERFMON_OBJECT_SCRIPTS, true},
        {only(O::GPU_DRAW), UT_PERFMON_CATEGORY_GPU_DRAW, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_NODES, true},
        {only(O::COOK), UT_PERFMON_CATEGORY_TOVIK_COOK, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_NODES, false},
        {only(O::TOVIK_COOK), UT_PERFMON_CATEGORY_TOVIK_COOK, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_NODES, true},
        {only(O::PANE), UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_STAT_TIMED, UT_PERFMON_OBJECT_PANES,
         true},
        {only(O::THREAD_TASKS), UT_PERFMON_CATEGORY_SCRIPT, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_SCRIPTS, false},
        {only(O::SCRIPT), UT_PERFMON_CATEGORY_SCRIPT, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_SCRIPTS, true},
        {only(O::RENDER), UT_PERFMON_CATEGORY_RENDER, UT_PERFMON_STAT_TIMED,
         UT_PERFMON_OBJECT_RENDERER, true},
        {only(O::SOLVE), UT_PERFMON_CATEGORY_SOLVE, UT_PERFMON_STAT_TIMED, UT_PERFMON_OBJECT_NODES,
         true},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.options.admits(c.category, c.statType, c.objectType), c.admitted) << "case " << i++;
}
