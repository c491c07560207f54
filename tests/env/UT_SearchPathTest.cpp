// Tests of the search paths: list splitting, the main path from QUILLON_PATH and its default
// list, and the absolute form of relative paths.

#include "../system/TestFolder.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_SearchPath.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> texts(const UT_StringArray& array)
{
    std::vector<std::string> result;
    for (const UT_StringHolder& s : array)
        result.push_back(s.c_str());
    return result;
}

/// Sets (or with null unsets) a variable both in the environment and in the environment control.
void setVariable(const char* name, const char* value)
{
    UTsetEnv(name, value);
    UT_EnvControl::updateVariable(name, nullptr);
}

/// The variables the main path reads, set for one test and unset again afterwards.
class MainPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : theNames)
            setVariable(name, nullptr);
    }
    void TearDown() override { SetUp(); }

    /// The main path rebuilt from the current settings.
    static const UT_SearchPath& rebuilt()
    {
        UT_SearchPath::get(0);
        UT_SearchPath::rebuildKind(0);
        return *UT_SearchPath::get(0);
    }

    static constexpr const char* theNames[] = {"QUILLON_PATH", "VELM", "QUILLON_USER_PREF_DIR",
                                                 "QSITE", "QROOT", "QUILLON_SEARCH_TEST"};
};
} // namespace

TEST(UT_SearchPath, SplitPathList)
{
    const struct
    {
        const char* text;
        const char* defaultText;
        std::vector<std::string> pieces;
    } cases[] = {
        {";;a;;b;", nullptr, {"a", "b"}},
        {" a ", nullptr, {"a"}},
        {"a/;a\\;/;//;a/ ", nullptr, {"a", "a", "/", "/", "a/"}},
        {" ;b", nullptr, {"", "b"}},
        {"x;&;y", "p;&;q", {"x", "p", "&", "q", "y"}},
        {"x; & ", "p", {"x", "&"}},
        {"&", nullptr, {"&"}},
        {"", "p", {}},
        {nullptr, "p", {}},
    };
    for (const auto& c : cases)
    {
        UT_StringArray out;
        out.append(UT_StringHolder("kept"));
        UTsplitPathList(c.text, out, c.defaultText);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(texts(out), expected) << (c.text ? c.text : "(null)");
    }
}

TEST_F(MainPathTest, FromTheVariable)
{
    TestFolder folder;
    folder.makeFolder("a");
    folder.makeFolder("velm");
    folder.makeFolder("velm/sub");
    const std::string root = folder.root();
    setVariable("VELM", folder.path("velm").c_str());
    setVariable("QUILLON_SEARCH_TEST", root.c_str());
    const std::string value = " $QUILLON_SEARCH_TEST/a/;${QUILLON_SEARCH_TEST}\\missing;=/sub;x^y=z;" +
                              folder.path("a") + ";@/x";
    setVariable("QUILLON_PATH", value.c_str());

    const UT_SearchPath& path = rebuilt();
    const std::vector<std::string> entries = {root + "/a", root + "/missing",
                                              folder.path("velm") + "/sub", "xy" + folder.path("velm") + "z",
                                              folder.path("a"), "@/x"};
    EXPECT_EQ(texts(path.entries()), entries);
    EXPECT_EQ(texts(path.directories()),
              (std::vector<std::string>{root + "/a", folder.path("velm") + "/sub", folder.path("a")}));
    size_t longest = 0;
    for (const std::string& e : entries)
        longest = std::max(longest, e.size());
    EXPECT_EQ(path.maxEntryLength(), static_cast<int32_t>(longest));
    EXPECT_EQ(UT_SearchPath::get(0), &path);
    EXPECT_EQ(UT_SearchPath::get(5), nullptr);

    // A change reaches the built path only through a rebuild.
    setVariable("QUILLON_PATH", folder.path("velm").c_str());
    EXPECT_EQ(UT_SearchPath::get(0)->entries().size(), 6);
    EXPECT_EQ(texts(rebuilt().directories()), std::vector<std::string>{folder.path("velm")});
}

TEST_F(MainPathTest, DefaultList)
{
    TestFolder folder;
    folder.makeFolder("velm");
    folder.makeFolder("site");
    folder.makeFolder("site/quillon19.0");
    folder.makeFolder("root");
    folder.makeFolder("root/bin");
    EXPECT_TRUE(rebuilt().entries().isEmpty());

    setVariable("VELM", folder.path("velm").c_str());
    setVariable("QUILLON_USER_PREF_DIR", folder.path("prefs").c_str());
    setVariable("QSITE", folder.path("site").c_str());
    setVariable("QROOT", folder.path("root").c_str());
    const std::vector<std::string> defaults = {folder.path("velm"), folder.path("prefs"),
                                               folder.path("site/quillon19.0"),
                                               folder.path("root/quillon"), folder.path("root/bin")};
    EXPECT_EQ(texts(rebuilt().entries()), defaults);
    EXPECT_EQ(texts(rebuilt().directories()),
              (std::vector<std::string>{folder.path("velm"), folder.path("site/quillon19.0"),
                                        folder.path("root/bin")}));

    // "&" stands for the default list, also trimmed; the pieces around it stay in place.
    const std::string value = "/first; & ;/last";
    setVariable("QUILLON_PATH", value.c_str());
    std::vector<std::string> expected = {"/first"};
    expected.insert(expected.end(), defaults.begin(), defaults.end());
    expected.push_back("/last");
    EXPECT_EQ(texts(rebuilt().entries()), expected);
}

TEST_F(MainPathTest, FindFile)
{
    TestFolder folder;
    for (const char* name : {"one", "two", "three", "one/only-a-folder"})
        folder.makeFolder(name);
    folder.writeFile("two/tool", "2");
    folder.writeFile("three/tool", "3");
    folder.writeFile("here", "h");
    setVariable("QUILLON_PATH", (folder.path("missing") + ";" + folder.path("one") + ";" + folder.path("two") +
                                 ";" + folder.path("three"))
                                    .c_str());
    const UT_SearchPath& path = rebuilt();
    ScopedCurrentDirectory inside(folder.root());
    const std::string absolute = folder.path("three/tool");

    // The first folder that holds a regular file of the name wins; explicit paths are tested as
    // they stand and never looked for in the folders.
    const struct
    {
        const char* name;
        std::string found; ///< empty: a miss
    } cases[] = {
        {"tool", folder.path("two") + "/tool"},
        {"only-a-folder", ""},
        {"", ""},
        {nullptr, ""},
        {"./here", "./here"},
        {"./gone", ""},
        {"here", ""},
        {absolute.c_str(), absolute},
    };
    for (const auto& c : cases)
    {
        UT_MutableString out("stale", true);
        EXPECT_EQ(path.findFile(c.name, out), !c.found.empty()) << (c.name ? c.name : "(null)");
        if (c.found.empty())
            EXPECT_EQ(out.buffer(), nullptr) << c.name;
        else
            EXPECT_EQ(std::string(out.c_str()), c.found);
    }

    // Asked about its own text, the string is only tested, never changed.
    UT_MutableString self("./here", true);
    EXPECT_TRUE(path.findFile(self.buffer(), self));
    EXPECT_STREQ(self.c_str(), "./here");
    UT_MutableString bare("tool", true);
    EXPECT_FALSE(path.findFile(bare.buffer(), bare));
    EXPECT_STREQ(bare.c_str(), "tool");
}

TEST(UT_SearchPath, ResolveRelativePath)
{
    TestFolder folder;
    folder.makeFolder("sub");
    folder.makeFolder("sub/deeper");
    folder.makeLink(folder.path("sub/deeper"), "link");
    char* real = realpath(folder.root().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root = real;
    std::free(real);

    ScopedCurrentDirectory inside(folder.root());
    const struct
    {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/abs/x.txt", "/abs/x.txt"},
        {"sub/f.txt", root + "/sub/f.txt"},
        {"sub/deeper/../f.txt", root + "/sub/f.txt"},
        {"./link/f.txt", root + "/sub/deeper/f.txt"},
        {"f.txt", root + "/f.txt"},
        {"sub/", root + "/sub/"},
    };
    for (const auto& c : cases)
    {
        UT_MutableString out;
        EXPECT_TRUE(UTresolveRelativePath(c.path, out)) << c.path;
        EXPECT_EQ(std::string(out.c_str()), c.expected) << c.path;
    }

    UT_MutableString kept("kept", true);
    EXPECT_FALSE(UTresolveRelativePath("missing/f.txt", kept));
    EXPECT_STREQ(kept.c_str(), "kept");
    char current[PATH_MAX];
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    EXPECT_EQ(std::string(current), root);

    ScopedCurrentDirectory atRoot("/");
    UT_MutableString top;
    EXPECT_TRUE(UTresolveRelativePath("f.txt", top));
    EXPECT_STREQ(top.c_str(), "/f.txt");
    EXPECT_TRUE(UTresolveRelativePath("tmp/f.txt", top));
    EXPECT_STREQ(top.c_str(), "/tmp/f.txt");
}
