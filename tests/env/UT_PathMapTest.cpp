// Tests of the path map: parsing QUILLON_PATHMAP, the order of sources, mapping, the dumps and
// writing the map back to the environment.

#include "../support/ProcessState.h"
#include "../system/TestFolder.h"

#include <UT/UT_ErrorLog.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PathMap.h>
#include <UT/UT_PathUtil.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
/// Puts QUILLON_PATHMAP, the process-wide map and the error log's settings back afterwards.
class PathMapTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        UT_ErrorLog::setVerbosity(-1);
        UT_ErrorLog::clearOnceFilter();
        UTunsetEnv("QUILLON_PATHMAP");
        UT_EnvControl::updateVariable("QUILLON_PATHMAP", nullptr);
        UTreloadPathMap(nullptr);
    }

    static std::string mapped(const char* path)
    {
        UT_StringHolder out("untouched");
        if (!UTmapPath(out, path))
            return std::string("(no) ") + out.c_str();
        return out.c_str();
    }

    static std::string dump(bool pretty)
    {
        UT_TextBuffer out;
        out.append("old", 3);
        UTdumpPathMap(out, pretty);
        return out.c_str();
    }

    static std::vector<std::string> sources()
    {
        std::vector<std::string> result;
        const UT_PathMap* map = UT_PathMap::instance();
        for (int64_t i = 0; i < map->entryCount(); ++i)
            result.push_back(map->entry(i).source.c_str());
        return result;
    }

    support::SavedVariables mySaved{"QUILLON_PATHMAP"};
    TestFolder myFolder;
};
} // namespace

TEST_F(PathMapTest, MapsMissingSourcesToExistingTargets)
{
    myFolder.makeFolder("proj");
    myFolder.makeFolder("here");
    const std::string target = myFolder.path("proj");
    const std::string text = "{'/mnt/S:/proj/':'" + target + "/', \"" + myFolder.path("here") + "\":'" + target +
                             "', '/mnt/gone':'" + myFolder.path("nowhere") + "', '/mnt/back\\slash':'" + target + "'}";
    UTreloadPathMap(text.c_str());

    // The source keeps no trailing '/'; case is ignored; only a whole leading folder matches;
    // the rest of the path, '/' included, follows the target.
    const struct
    {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/mnt/S:/proj/a/b.txt", target + "/a/b.txt"},
        {"/MNT/s:/PROJ/a", target + "/a"},
        {"/mnt/S:/proj", target},
        {"/mnt/S:/projects/a", "(no) untouched"},
        {"/mnt/S:/proj\\a", "(no) untouched"},
        {"/mnt/S:/pro", "(no) untouched"},
        {"/mnt/gone/x", "(no) untouched"},
        {"", "(no) untouched"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapped(c.path), c.expected) << c.path;
    const std::string existing = myFolder.path("here") + "/x";
    EXPECT_EQ(mapped(existing.c_str()), "(no) untouched");

    UT_MutableString inPlace("/mnt/S:/proj/z", true);
    EXPECT_TRUE(UTmapPathInPlace(inPlace));
    EXPECT_EQ(std::string(inPlace.c_str()), target + "/z");

    // Each source counts as a root prefix for the path tests from now on.
    EXPECT_GT(UTpathRootPrefixLength("/mnt/S:/proj/x"), 0);

    // Inactive entries say why in the pretty form only; the compact form has no comments.
    const std::string pretty = dump(true);
    EXPECT_NE(pretty.find("\"/mnt/gone\":\"" + myFolder.path("nowhere") + "\", # Not active. Target path not found.\n"),
              std::string::npos)
        << pretty;
    EXPECT_NE(pretty.find("\"" + myFolder.path("here") + "\":\"" + target + "\", # Not active. Source path exists.\n"),
              std::string::npos)
        << pretty;
    EXPECT_EQ(pretty.substr(0, 4), "{\n  ");
    EXPECT_EQ(pretty.substr(pretty.size() - 2), "\n}");
    const std::string compact = dump(false);
    EXPECT_EQ(compact.find('#'), std::string::npos);
    EXPECT_EQ(compact.find('\n'), std::string::npos);

    // Read back, the compact form gives the same sources and targets, a backslash included.
    EXPECT_NE(compact.find("\"/mnt/back\\\\slash\":"), std::string::npos) << compact;
    UTreloadPathMap(compact.c_str());
    EXPECT_EQ(dump(false), compact);
    EXPECT_EQ(mapped("/mnt/back\\slash/f"), target + "/f");
    EXPECT_EQ(mapped("/mnt/S:/proj/a"), target + "/a");
}

TEST_F(PathMapTest, LongerSourceIsTriedFirstWhateverItsCase)
{
    for (const char* name : {"a", "ab", "lower", "upper"})
        myFolder.makeFolder(name);
    // Byte order alone would try "/s/proj" ('s' above 'S') before "/S/proj/sub".
    const std::string text = "{'/S/a':'" + myFolder.path("a") + "','/S/a/b':'" + myFolder.path("ab") +
                             "','/s/proj':'" + myFolder.path("lower") + "','/S/proj/sub':'" +
                             myFolder.path("upper") + "'}";
    UTreloadPathMap(text.c_str());
    EXPECT_EQ(mapped("/S/a/b/c"), myFolder.path("ab") + "/c");
    EXPECT_EQ(mapped("/S/a/bc"), myFolder.path("a") + "/bc");
    EXPECT_EQ(mapped("/S/proj/sub/f"), myFolder.path("upper") + "/f");
    EXPECT_EQ(mapped("/s/PROJ/other"), myFolder.path("lower") + "/other");
    EXPECT_EQ(sources(), (std::vector<std::string>{"/S/proj/sub", "/s/proj", "/S/a/b", "/S/a"}));
}

TEST_F(PathMapTest, AddRemoveAndStore)
{
    myFolder.makeFolder("t1");
    myFolder.makeFolder("t2");
    UTreloadPathMap("");
    EXPECT_EQ(dump(false), "{}");

    UTaddPathMapping("/far/data/", myFolder.path("t1").c_str(), true);
    const std::string stored = "{\"/far/data\":\"" + myFolder.path("t1") + "\"}";
    ASSERT_NE(UTgetEnv("QUILLON_PATHMAP"), nullptr);
    EXPECT_EQ(std::string(UTgetEnv("QUILLON_PATHMAP")), stored);
    EXPECT_EQ(std::string(UT_EnvControl::getString(ENV_QUILLON_PATHMAP)), stored);
    // Case-sensitive as added.
    EXPECT_EQ(mapped("/FAR/data/x"), "(no) untouched");
    EXPECT_EQ(mapped("/far/data/x"), myFolder.path("t1") + "/x");

    // The same source replaces the target and keeps its flags; a missing target makes it inactive.
    UTaddPathMapping("/far/data", myFolder.path("t2").c_str(), false);
    EXPECT_EQ(UT_PathMap::instance()->entryCount(), 1);
    EXPECT_EQ(UT_PathMap::instance()->entry(0).caseSensitive, 1);
    EXPECT_EQ(mapped("/far/data/x"), myFolder.path("t2") + "/x");
    UTaddPathMapping("/far/data", myFolder.path("gone").c_str(), false);
    EXPECT_EQ(UT_PathMap::instance()->entry(0).active, 0);

    // Removal takes the exact text only.
    EXPECT_FALSE(UTremovePathMapping("/far/data/"));
    EXPECT_EQ(UT_PathMap::instance()->entryCount(), 1);
    EXPECT_TRUE(UTremovePathMapping("/far/data"));
    EXPECT_EQ(dump(false), "{}");
    EXPECT_EQ(UTgetEnv("QUILLON_PATHMAP"), nullptr);
    EXPECT_EQ(UT_EnvControl::getString(ENV_QUILLON_PATHMAP), nullptr);
}

TEST_F(PathMapTest, ReadsTheVariableAndReportsBadText)
{
    myFolder.makeFolder("t");
    const std::string text = "{'/remote/x':'" + myFolder.path("t") + "','/remote/n':3}";
    UTsetEnv("QUILLON_PATHMAP", text.c_str());
    UT_EnvControl::updateVariable("QUILLON_PATHMAP", nullptr);

    UT_ErrorLog::setVerbosity(1);
    testing::internal::CaptureStderr();
    UTreloadPathMap(nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("] QUILLON_PATHMAP: Expected string value for key /remote/n\n"), std::string::npos) << said;
    EXPECT_EQ(sources(), std::vector<std::string>{"/remote/x"});
    EXPECT_EQ(mapped("/remote/x/1"), myFolder.path("t") + "/1");

    testing::internal::CaptureStderr();
    UTreloadPathMap("/not/a/dictionary");
    UTreloadPathMap("/not/a/dictionary"); // the same text is reported once
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("QUILLON_PATHMAP: Error parsing dictionary '/not/a/dictionary'\n"), std::string::npos);
    EXPECT_EQ(said.find("dictionary", said.find("dictionary'") + 12), std::string::npos) << said;
    EXPECT_EQ(UT_PathMap::instance()->entryCount(), 0);
}

TEST_F(PathMapTest, EveryMappingSurvivesItsVariable)
{
    // Quotes of both kinds, backslashes (one ending a source, one before a quote) and blanks,
    // in sources and targets: re-read from QUILLON_PATHMAP, as clearing a search path does,
    // the map holds the same pairs.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"/x/good", myFolder.path("t")},
        {"/x/a\"b", "/y/c\"d"},
        {"/x/it's", "/y/'q'"},
        {"/x/both ' and \"", "/y/both \" and '"},
        {"C:\\", "D:\\"},
        {"/x/back\\\"slash\\\\", "/y/\\\\two\\"},
        {"/x/ lead\ttab ", "/y/ {a:b}, "},
        {"/x/\\n\\x41\\101", "/y/\\t"},
    };
    myFolder.makeFolder("t");
    UTreloadPathMap("");
    for (const auto& [source, target] : pairs)
        UTaddPathMapping(source.c_str(), target.c_str(), false);
    const std::string stored = dump(false);

    UTreloadPathMap(nullptr);
    const UT_PathMap* map = UT_PathMap::instance();
    ASSERT_EQ(map->entryCount(), int64_t(pairs.size())) << stored;
    for (const auto& [source, target] : pairs)
    {
        bool found = false;
        for (int64_t i = 0; i < map->entryCount(); ++i)
            if (map->entry(i).source.c_str() == source)
            {
                found = true;
                EXPECT_EQ(map->entry(i).target.c_str(), target) << source;
            }
        EXPECT_TRUE(found) << source << " in " << stored;
    }
    EXPECT_EQ(dump(false), stored);
    EXPECT_EQ(mapped("/x/good/f"), myFolder.path("t") + "/f");
}

TEST_F(PathMapTest, SourcesAreRegisteredBesideThreadsThatClassifyPaths)
{
    // Every new source grows the registered root prefixes while another thread classifies
    // paths that begin with them: it sees each prefix from some moment on, and never storage
    // that a registration has replaced.
    constexpr int theCount = 300;
    std::vector<std::string> sources;
    std::vector<std::string> paths;
    for (int i = 0; i < theCount; ++i)
    {
        sources.push_back("qrace" + std::to_string(i) + ":");
        paths.push_back(sources.back() + "/f");
    }
    myFolder.makeFolder("t");
    UTreloadPathMap("");

    std::atomic<bool> done{false};
    int lost = 0;
    std::thread classifier(
        [&]
        {
            std::vector<bool> seen(theCount, false);
            while (!done.load())
                for (int i = 0; i < theCount; ++i)
                {
                    const bool absolute = UTisAbsolutePath(paths[i].c_str());
                    lost += seen[i] && !absolute;
                    seen[i] = seen[i] || absolute;
                }
        });
    for (const std::string& source : sources)
        UTaddPathMapping(source.c_str(), myFolder.path("t").c_str(), false);
    done = true;
    classifier.join();

    EXPECT_EQ(lost, 0);
    for (int i = 0; i < theCount; ++i)
    {
        EXPECT_EQ(UTpathRootPrefixLength(paths[i].c_str()), int(sources[i].size())) << paths[i];
        EXPECT_TRUE(UTremovePathPrefix(sources[i].c_str())) << sources[i];
    }
    EXPECT_FALSE(UTisAbsolutePath(paths[0].c_str()));
}

TEST(UT_PathMap, StripTrailingSlashes)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {{"a/b/", "a/b"}, {"a//", "a"}, {"///", "/"}, {"/", "/"}, {"a\\", "a\\"}, {"", ""}, {"a", "a"}};
    for (const auto& c : cases)
    {
        UT_StringHolder text(c.text);
        UT_PathMap::stripTrailingSlashes(text);
        EXPECT_STREQ(text.c_str(), c.expected) << c.text;
    }
}
