// Tests of the keyword table and of the process-wide colour-type table: ids and names by
// entry, the first name of an id, rebuilding, and the table that start-up builds.
#include <UT/UT_ColorTypeTable.h>
#include <UT/UT_KeywordTable.h>

#include <gtest/gtest.h>

TEST(UT_KeywordTable, ColorTypeTable)
{
    UT_KeywordTable& table = UTcolorTypeTable();
    EXPECT_FALSE(table.isDirty()); // built by the start-up, before main
    EXPECT_EQ(&table, &UTcolorTypeTable());
    ASSERT_EQ(table.entryCount(), 6);

    // Entry indexes 0-5 carry the codes 2, 1, 0, 3, 4, 5.
    const char* const names[] = {"RGB", "HSV", "HSL", "XYZ", "LAB", "TMI"};
    const int32_t codes[] = {2, 1, 0, 3, 4, 5};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(table.entryName(i), names[i]);
        EXPECT_EQ(table.entryId(i), codes[i]);
        EXPECT_EQ(table.findEntry(names[i]), i);
        EXPECT_EQ(table.findId(names[i]), codes[i]);
        EXPECT_STREQ(table.findName(codes[i]), names[i]);
    }
    for (const char* text : {"rgb", "RG", "RGBA", "", "CMYK"})
        EXPECT_EQ(table.findId(text), -1) << text;
    EXPECT_EQ(table.findId(nullptr), -1);
    EXPECT_EQ(table.findName(-1), nullptr);
    EXPECT_EQ(table.findName(6), nullptr);

    // The automaton maps names to entry indexes.
    EXPECT_EQ(table.automaton().lookup("HSL"), 2);
    EXPECT_EQ(table.automaton().getMemoryUsage(false), 1536);
}

TEST(UT_KeywordTable, NamesAndIds)
{
    UT_KeywordTable table{{3, "three"}, {1, "one"},   {3, "drei"},         {-5, "minus"},
                          {1, "eins"},  {0, nullptr}, {9, "after the end"}};
    ASSERT_EQ(table.entryCount(), 5);
    EXPECT_FALSE(table.isDirty());

    EXPECT_EQ(table.findId("three"), 3);
    EXPECT_EQ(table.findId("drei"), 3);
    EXPECT_EQ(table.findId("eins"), 1);
    EXPECT_EQ(table.findEntry("minus"), 3);
    EXPECT_EQ(table.findId("minus"), -5);
    EXPECT_EQ(table.findId("after the end"), -1);

    // The first name given for an id is its name; the gaps have none.
    EXPECT_STREQ(table.findName(3), "three");
    EXPECT_STREQ(table.findName(1), "one");
    EXPECT_EQ(table.findName(0), nullptr);
    EXPECT_EQ(table.findName(2), nullptr);
    EXPECT_EQ(table.findName(9), nullptr);

    UT_KeywordTable empty{};
    EXPECT_EQ(empty.entryCount(), 0);
    EXPECT_EQ(empty.findId(""), -1);
    EXPECT_EQ(empty.findName(0), nullptr);
}
