// Tests of the performance monitor's vocabulary: names and codes, the recording switches and
// the rule by which they admit events.
#include <UT/UT_PerfMonTypes.h>

#include <gtest/gtest.h>

#include <string>

TEST(UT_PerfMonTypes, NamesAndCodes)
{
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
}

TEST(UT_PerfMonTypes, RecordOptions)
{
    const UT_PerfMonRecordOptions defaults;
    std::string bytes;
    for (int32_t k = 0; k < UT_PerfMonRecordOptions::SWITCH_COUNT; ++k)
        bytes += char('0' + defaults.value(k));
    EXPECT_EQ(bytes, "1111011110101"); // gpuDraw, threadTasks and memory off
    EXPECT_TRUE(defaults.anyEventSwitchOn());

    UT_PerfMonRecordOptions none(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1);
    EXPECT_FALSE(none.anyEventSwitchOn()); // memory and errors do not count
    none.setFrames(3);
    EXPECT_TRUE(none.anyEventSwitchOn());
    EXPECT_EQ(none.frames(), 3);
}

TEST(UT_PerfMonTypes, AdmissionRule)
{
    using O = UT_PerfMonRecordOptions;
    const O allOff(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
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
