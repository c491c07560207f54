// The four environment variable tables against the listed rows: order, slot indexes, defaults,
// bounds and aliases, and the index spaces they cover.
#include "UT_EnvTestRows.h"

#include <UT/UT_EnvTables.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
/// A table's name column has the listed names in the listed order, then the end row.
template <typename T>
void expectRowOrder(const T* table, int32_t rowCount, const std::vector<ut_EnvTestRow>& rows)
{
    // The loop reads the table and the list with the same row number, so the counts have to agree
    // first. A longer list would take the loop past the end row of the table.
    ASSERT_EQ(rows.size(), size_t(rowCount));
    for (int32_t row = 0; row < rowCount; ++row)
    {
        SCOPED_TRACE(rows[row].name);
        // A null name marks the end row, so finding one here means the table ends early. The
        // assertion leaves the helper at once, before entries behind that end are compared.
        ASSERT_NE(table[row].name, nullptr) << "row " << row;
        EXPECT_STREQ(table[row].name, rows[row].name.c_str()) << "row " << row;
        EXPECT_EQ(table[row].index, rows[row].index);
        // EXPECT_STREQ treats null and "" as different. A row listed with "-" therefore needs a
        // null alias in the table, and an empty string would fail.
        EXPECT_STREQ(table[row].alias, rows[row].aliasOrNull());
    }
    // The row count leaves out the end row, so this entry exists although it lies at rowCount. The
    // loops in IndexSpacesAreCovered have no other stop than this null name.
    EXPECT_EQ(table[rowCount].name, nullptr) << "end row";
}
} // namespace

TEST(UT_EnvTables, BoolRowsMatchTheList)
{
    const std::vector<ut_EnvTestRow> rows = utEnvTestRows("bool");
    expectRowOrder(UTenvBoolTable, UT_ENV_BOOL_ROWS, rows);
    for (size_t row = 0; row < rows.size(); ++row)
        EXPECT_EQ(UTenvBoolTable[row].defaultValue, std::stoi(rows[row].defaultText))
            << rows[row].name;
}

TEST(UT_EnvTables, IntRowsMatchTheList)
{
    const std::vector<ut_EnvTestRow> rows = utEnvTestRows("int");
    expectRowOrder(UTenvIntTable, UT_ENV_INT_ROWS, rows);
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const UT_EnvIntEntry& entry = UTenvIntTable[row];
        SCOPED_TRACE(rows[row].name);
        // A "?" in the list means that no exact value is given, and std::stoi would throw on it.
        // Such rows get range checks only, and the continue keeps them away from the exact
        // comparisons.
        if (!rows[row].hasDefault())
        {
            // Rows whose values only follow the table's conventions: a sane range that holds
            // the default.
            EXPECT_LT(entry.minValue, entry.maxValue);
            EXPECT_LE(entry.minValue, entry.defaultValue);
            EXPECT_LE(entry.defaultValue, entry.maxValue);
            // The cap is 2^30, so twice a maximum is at most 2^31.
            EXPECT_LE(entry.maxValue, 1073741824);
            continue;
        }
        EXPECT_EQ(entry.defaultValue, std::stoi(rows[row].defaultText));
        EXPECT_EQ(entry.minValue, std::stoi(rows[row].minText));
        EXPECT_EQ(entry.maxValue, std::stoi(rows[row].maxText));
    }
}

TEST(UT_EnvTables, FloatRowsMatchTheList)
{
    const std::vector<ut_EnvTestRow> rows = utEnvTestRows("float");
    expectRowOrder(UTenvFloatTable, UT_ENV_FLOAT_ROWS, rows);
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const UT_EnvFloatEntry& entry = UTenvFloatTable[row];
        SCOPED_TRACE(rows[row].name);
        // Row number and index must be the same here, which is what allows the gamma checks below
        // to subscript the table directly with ENV_QUILLON_WF_GAMMA.
        EXPECT_EQ(entry.index, int32_t(row)) << "row number = index";
        // The comparison is exact, without tolerance. It works because utEnvTestNumber rounds a
        // text with a trailing f to float before widening it, just as a float literal would be.
        EXPECT_EQ(entry.defaultValue, utEnvTestNumber(rows[row].defaultText));
        EXPECT_EQ(entry.minValue, utEnvTestNumber(rows[row].minText));
        EXPECT_EQ(entry.maxValue, utEnvTestNumber(rows[row].maxText));
    }
    // Single-precision bounds are held exactly as their float, not as the decimal.
    EXPECT_EQ(UTenvFloatTable[ENV_QUILLON_WF_GAMMA].minValue, double(1e-17f));
    // Widening 1e-17f gives a slightly different double from 1e-17. Together with the line above,
    // this fails if the table is ever given the plain decimal.
    EXPECT_NE(UTenvFloatTable[ENV_QUILLON_WF_GAMMA].minValue, 1e-17);
}

TEST(UT_EnvTables, StringRowsMatchTheList)
{
    const std::vector<ut_EnvTestRow> rows = utEnvTestRows("string");
    expectRowOrder(UTenvStringTable, UT_ENV_STRING_ROWS, rows);
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const UT_EnvStringEntry& entry = UTenvStringTable[row];
        SCOPED_TRACE(rows[row].name);
        if (row > 0)
        {
            // Strictly rising indexes rule out duplicates as well as misplaced rows, while gaps
            // such as the unused index 31 are still allowed.
            EXPECT_LT(UTenvStringTable[row - 1].index, entry.index) << "rows in index order";
        }
        if (!rows[row].hasDefault())
            continue;
        // Two kinds of nothing are kept apart: "-" yields nullopt and needs a null default, while
        // a pair of quotes with no text between them yields an empty string and needs a non-null
        // "".
        std::optional<std::string> expected = utEnvTestString(rows[row].defaultText);
        if (!expected)
            EXPECT_EQ(entry.defaultValue, nullptr);
        else
            EXPECT_STREQ(entry.defaultValue, expected->c_str());
    }
    // The end row is not counted, so this is the last row but one.
    EXPECT_STREQ(UTenvStringTable[UT_ENV_STRING_ROWS - 2].name, "QUILLON_HTTP_NOPROXY");
    EXPECT_STREQ(UTenvStringTable[UT_ENV_STRING_ROWS - 2].defaultValue, "localhost,127.0.0.1");
}

// Every used index belongs to exactly one row, except the listed indexes without a variable.
TEST(UT_EnvTables, IndexSpacesAreCovered)
{
    // Bool and int rows share one index space, so both go into intIndexes. A multiset keeps
    // duplicates: an index used by two rows counts 2 below and fails, where a set would hide it.
    std::multiset<int32_t> intIndexes, stringIndexes;
    for (const UT_EnvBoolEntry* e = UTenvBoolTable; e->name; ++e)
        intIndexes.insert(e->index);
    for (const UT_EnvIntEntry* e = UTenvIntTable; e->name; ++e)
        intIndexes.insert(e->index);
    for (const UT_EnvStringEntry* e = UTenvStringTable; e->name; ++e)
        stringIndexes.insert(e->index);

    const std::set<int32_t> intFree{9, 157, 158, 159, 160, 161, 165, 174, 196, 197, 198, 199, 251};
    for (int32_t i = 0; i < UT_ENV_INT_SLOTS; ++i)
    {
        const bool free = intFree.count(i) != 0;
        EXPECT_EQ(intIndexes.count(i), free ? 0u : 1u) << "int index " << i;
        EXPECT_EQ(UTenvIntIndexHasVariable(i), !free) << "int index " << i;
    }
    for (int32_t i = 0; i < UT_ENV_STRING_SLOTS; ++i)
    {
        // Index 31 and the fifteen from 145 to 159 have no variable, 16 in all.
        const bool free = i == 31 || (i >= 145 && i <= 159);
        EXPECT_EQ(stringIndexes.count(i), free ? 0u : 1u) << "string index " << i;
        EXPECT_EQ(UTenvStringIndexHasVariable(i), !free) << "string index " << i;
    }
    // The loop above only visits indexes below UT_ENV_INT_SLOTS. A row with a negative or too
    // large index would escape it, but makes this sum too big.
    EXPECT_EQ(intIndexes.size() + intFree.size(), size_t(UT_ENV_INT_SLOTS));
    for (int32_t outside : {-1, UT_ENV_INT_SLOTS, 511})
        EXPECT_FALSE(UTenvIntIndexHasVariable(outside));
    for (int32_t outside : {-1, UT_ENV_STRING_SLOTS})
        EXPECT_FALSE(UTenvStringIndexHasVariable(outside));
}
