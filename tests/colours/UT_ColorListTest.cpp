// Tests of the named colour list: rgb.txt files written by the tests (comments, blank lines,
// names with spaces and capitals, fractions, bad lines and where they are counted), lookups
// by name and index, a file that does not open, the system's own rgb.txt, and lookups from
// several threads.
#include <UT/UT_ColorList.h>

#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
struct Error
{
    int badLines = -7;
    int line = -7;
    std::string message = "untouched";
};

Error errorOf(const UT_ColorList& list)
{
    Error e;
    UT_MutableString message("untouched");
    list.getError(e.badLines, e.line, message);
    e.message = message.c_str();
    return e;
}

void expectRGB(const UT_Color& c, double r, double g, double b, const std::string& what)
{
    EXPECT_EQ(c.getType(), UT_ColorType::RGB) << what;
    EXPECT_EQ(c.getValue(0), float(r)) << what;
    EXPECT_EQ(c.getValue(1), float(g)) << what;
    EXPECT_EQ(c.getValue(2), float(b)) << what;
}

/// A list loaded from a file holding text.
struct Loaded
{
    explicit Loaded(const std::string& text)
    {
        folder.writeFile("rgb.txt", text);
        list.load(folder.path("rgb.txt").c_str());
    }
    TestFolder folder;
    UT_ColorList list;
};

TEST(UT_ColorList, NamesAreJoinedAndLowerCased)
{
    const Loaded f("! the first line is a comment\n"
                   "255 250 250\t\tsnow\n"
                   "\n"
                   "   248 248 255 ghost white\n"
                   "248 248 255 GhostWhite\n"
                   "47  79  79 Dark Slate Gray\r\n"
                   "127.5 0 0 half  red\n"
                   "0 0 0 SNOW\n"
                   "1 2 3 snow\n");
    const UT_ColorList& list = f.list;
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(errorOf(list).message, "untouched"); // no error, nothing written

    const char* const names[] = {"snow", "ghostwhite", "darkslategray", "halfred"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(list.getName(i).c_str(), names[i]) << i;

    // The values are divided by 255 in double precision, then stored as floats.
    expectRGB(list.getColor("snow"), 1, 250 / 255.0, 250 / 255.0, "snow");
    EXPECT_NEAR(list.getColor("snow").getValue(1), 0.98039216, 1e-8);
    expectRGB(list.getColor("ghostwhite"), 248 / 255.0, 248 / 255.0, 1, "ghostwhite");
    expectRGB(list.getColor("darkslategray"), 47 / 255.0, 79 / 255.0, 79 / 255.0, "CR LF");
    expectRGB(list.getColor("halfred"), 0.5, 0, 0, "fraction");
    // A name read again, not on the next line, keeps its first colour.
    expectRGB(list.getColor(0), 1, 250 / 255.0, 250 / 255.0, "index 0");

    // Lookups are exact: the stored names are lower case without spaces.
    for (const char* name : {"Snow", "ghost white", "GhostWhite", "", "nosuchcolour"})
        expectRGB(list.getColor(name), 0, 0, 0, name);
    expectRGB(list.getColor(static_cast<const char*>(nullptr)), 0, 0, 0, "null");
    for (int index : {-1, 4, 1000})
    {
        expectRGB(list.getColor(index), 0, 0, 0, "index out of range");
        EXPECT_EQ(list.getName(index).length(), 0);
    }
}

TEST(UT_ColorList, BadLinesAreCountedAndTheFirstKept)
{
    const struct
    {
        const char* text;
        int badLines, line;
        const char* message;
        int64_t size;
    } cases[] = {
        {"0 0 0\n", 1, 1, "Too few arguments found", 0},
        {"0 0 x black\n", 1, 1, "Illegal RGB values", 0},
        {"256 0 0 toored\n", 1, 1, "RGB values must be between 0 and 255 inclusive", 0},
        {"0 -1 0 negative\n", 1, 1, "RGB values must be between 0 and 255 inclusive", 0},
        {"255.5 0 0 over\n", 1, 1, "RGB values must be between 0 and 255 inclusive", 0},
        {"1e999 0 0 huge\n", 1, 1, "RGB values must be between 0 and 255 inclusive", 0},
        {"0x10 0 0 hex\n", 1, 1, "Illegal RGB values", 0},
        {"nan 0 0 notanumber\n", 1, 1, "Illegal RGB values", 0},
        {"1_0 0 0 separators\n", 1, 1, "Illegal RGB values", 0},
        {"0 0 0 black 1\n255 0 0 red\n", -7, -7, "untouched", 2}, // "black1"
        // Comments count as lines, blank lines do not; only the first error is kept.
        {"! c\n\n\n10 20 30 a\n!c\n\n0 0 x b\n256 0 0 c\n0 0 0\n5 5 5 d\n", 3, 4,
         "Illegal RGB values", 2},
        // Comments after the last entry come back as one more, empty line.
        {"10 20 30 a\n! c\n! d\n", 1, 3, "Too few arguments found", 1},
        // Blank lines at the end add nothing.
        {"10 20 30 a\n\n  \n\t\n", -7, -7, "untouched", 1},
        {"", -7, -7, "untouched", 0},
    };
    for (const auto& c : cases)
    {
        const Loaded f(c.text);
        const Error e = errorOf(f.list);
        EXPECT_EQ(e.badLines, c.badLines) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.message, c.message) << c.text;
        EXPECT_EQ(f.list.size(), c.size) << c.text;
    }
}

TEST(UT_ColorList, FileThatDoesNotOpen)
{
    TestFolder folder;
    const UT_ColorList missing(folder.path("absent.txt").c_str());
    EXPECT_EQ(missing.size(), 0);
    Error e = errorOf(missing);
    EXPECT_EQ(e.message, "Could not open file");
    EXPECT_EQ(e.badLines, 0);
    EXPECT_EQ(e.line, -1);
    expectRGB(missing.getColor("red"), 0, 0, 0, "empty list");

    for (const char* path : {"", static_cast<const char*>(nullptr)})
    {
        const UT_ColorList none(path);
        EXPECT_EQ(errorOf(none).message, "Could not open file");
    }

    const UT_ColorList folderPath(folder.root().c_str());
    EXPECT_EQ(errorOf(folderPath).message, "Could not open file");

    // A list without a path loads nothing and has no error.
    const UT_ColorList empty;
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(errorOf(empty).message, "untouched");

    // A later failed load keeps the names and the counts, and sets the message.
    Loaded f("0 0 0\n255 0 0 red\n");
    f.list.load(folder.path("absent.txt").c_str());
    e = errorOf(f.list);
    EXPECT_EQ(e.message, "Could not open file");
    EXPECT_EQ(e.badLines, 1);
    EXPECT_EQ(e.line, 1);
    expectRGB(f.list.getColor("red"), 1, 0, 0, "kept");
}

TEST(UT_ColorList, SystemList)
{
    const char* const path = "/usr/share/X11/rgb.txt";
    if (access(path, R_OK) != 0)
        GTEST_SKIP() << path << " is not installed (x11-common)";
    const UT_ColorList list(path);
    EXPECT_EQ(list.size(), 658);
    EXPECT_EQ(errorOf(list).message, "untouched");
    expectRGB(list.getColor("snow"), 1, 250 / 255.0, 250 / 255.0, "snow");
    expectRGB(list.getColor("darkslategray"), 47 / 255.0, 79 / 255.0, 79 / 255.0, "spaced");
    expectRGB(list.getColor("red"), 1, 0, 0, "red");
    EXPECT_STREQ(list.getName(0).c_str(), "snow");
}

// The list's map of names to colours: ids in the order names arrive, renumbered in colour
// order by sortByValue, which must stay sound when NaN colours make the order partial.
TEST(UT_ColorList, NameMapSortsByColour)
{
    UT_IndexedHashMapT<UT_StringHolder, UT_Color, ut_IndexedHashMapDeferNullAlloc> map(true);
    const struct
    {
        const char* name;
        UT_Color color;
    } entries[] = {
        {"white", UT_Color(UT_ColorType::RGB, 1, 1, 1)},
        {"blue", UT_Color(UT_ColorType::HSV, 240, 1, 1)},
        {"grey", UT_Color(UT_ColorType::HSL, 0, 0, 0.5)},
        {"red", UT_Color(UT_ColorType::RGB, 1, 0, 0)},
        {"black", UT_Color(UT_ColorType::LAB, 0, 0, 0)},
    };
    for (const auto& e : entries)
        map.add(UT_StringHolder(e.name), new UT_Color(e.color));
    const UT_StringHolder key("grey");
    EXPECT_EQ(map.find(key)->getType(), UT_ColorType::HSL);
    ASSERT_TRUE(map.sortByValue());
    const char* const sorted[] = {"black", "blue", "grey", "red", "white"};
    for (int id = 0; id < 5; ++id)
        EXPECT_STREQ(map.keyById(id)->c_str(), sorted[id]) << id;

    for (int i = 0; i < 200; ++i)
        map.add(UT_StringHolder(("nan" + std::to_string(i)).c_str()),
                new UT_Color(UT_ColorType::RGB, i % 3 ? NAN : i / 200.0, i % 7 / 7.0, NAN));
    ASSERT_TRUE(map.sortByValue());
    std::vector<int> seen(size_t(map.idCount()), 0);
    for (int id = 0; id < map.idCount(); ++id)
    {
        ASSERT_NE(map.valueById(id), nullptr);
        int found = -1;
        ASSERT_EQ(map.find(*map.keyById(id), found), map.valueById(id));
        ++seen[size_t(found)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), map.idCount());
}

TEST(UT_ColorList, LookupsFromSeveralThreads)
{
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += std::to_string(i % 256) + " 0 " + std::to_string(255 - i % 256) + " Colour " +
                std::to_string(i) + "\n";
    const Loaded f(text);
    ASSERT_EQ(f.list.size(), 500);
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                    for (int i = 0; i < 500; ++i)
                    {
                        const std::string name = "colour" + std::to_string(i);
                        const UT_Color byName = f.list.getColor(name.c_str());
                        const UT_Color byIndex = f.list.getColor(i);
                        wrong[size_t(t)] += byName.getValue(0) != float((i % 256) / 255.0) ||
                                            byIndex.getValue(2) != byName.getValue(2) ||
                                            name != f.list.getName(i).c_str();
                    }
            });
    for (std::thread& t : threads)
        t.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}
} // namespace
