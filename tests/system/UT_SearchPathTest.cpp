/*
 * Checks how a semicolon-separated path list is split and cleaned, then how a child program
 * searches such a list given in its environment. The child gets its own QUILLON_PATH, and its
 * printed folders and lookups are compared as one text, so their order counts too.
 */
#include <UT/UT_SearchPath.h>

#include "ChildRun.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> split(const char* text, const char* defaultText)
{
    UT_StringArray out;
    UTsplitPathList(text, out, defaultText);
    std::vector<std::string> pieces;
    for (const UT_StringHolder& piece : out)
        pieces.emplace_back(piece.c_str());
    return pieces;
}

using Pieces = std::vector<std::string>;
} // namespace

TEST(UT_SearchPath, SplittingALists)
{
    EXPECT_EQ(split(";;a;;b;", nullptr), (Pieces{"a", "b"}));
    // One trailing separator run is cut before blanks are trimmed: "a/" and "a\\" become "a" and
    // "//" becomes "/", but "a/ " ends in a blank, so it keeps its slash.
    EXPECT_EQ(split(" a ;a/;a\\\\;/;//;a/ ", nullptr), (Pieces{"a", "a", "a", "/", "/", "a/"}));
    EXPECT_EQ(split("x;&;y", "d1;d2"), (Pieces{"x", "d1", "d2", "y"}));
    EXPECT_EQ(split("x; & ;y", "d1"), (Pieces{"x", "&", "y"})); // the test comes before trimming
    EXPECT_EQ(split("&", "&;z"), (Pieces{"&", "z"}));           // one level deep
    EXPECT_EQ(split(" ; ", nullptr), (Pieces{"", ""})); // blank pieces stay, emptied
    EXPECT_EQ(split(nullptr, nullptr), (Pieces{}));
    EXPECT_EQ(split("", "d"), (Pieces{}));
}

TEST(UT_SearchPath, TheMainPathFindsTheFirstFile)
{
    TestFolder folder;
    folder.makeFolder("one");
    folder.makeFolder("two");
    folder.makeFolder("three");
    folder.writeFile("two/tool", "2");
    folder.writeFile("three/tool", "3");
    // A folder bearing the requested name must not count as a find.
    folder.makeFolder("one/only-a-folder");
    folder.writeFile("here", "h");
    const std::string list = folder.path("missing") + ";" + folder.path("one") + "/;" + folder.path("two") +
                             "^;" + folder.path("three");
    // Names starting with "./" are looked up from the current folder, while plain "here" is sought
    // on the path alone and missed.
    ScopedCurrentDirectory cwd(folder.root());
    const ChildResult child =
        runChild(QUILLON_PROG_SEARCHPATH_CHILD, {"tool", "only-a-folder", "", "./here", "./gone", "here"},
                 {"QUILLON_PATH=" + list}, 0, {"QUILLON_PATH"});
    ASSERT_TRUE(child.exited(0)) << child.describe();
    // Missing folders are left out; the first '^' of a piece is dropped; trailing '/' are cut.
    EXPECT_EQ(child.output, "dir=" + folder.path("one") + "\n" + "dir=" + folder.path("two") + "\n" + "dir=" +
                                folder.path("three") + "\n" + "tool -> " + folder.path("two") + "/tool\n" +
                                "only-a-folder -> (miss)\n" + " -> (miss)\n" + "./here -> ./here\n" +
                                "./gone -> (miss)\n" + "here -> (miss)\n");
}
