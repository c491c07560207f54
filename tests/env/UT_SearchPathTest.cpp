// Tests of the search paths: list splitting, the main path from QUILLON_PATH and its default
// list, the derived kinds, changing a built path, lookups, the absolute form of relative paths
// and file collection.

#include "../support/ProcessState.h"
#include "../system/TestFolder.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PathMap.h>
#include <UT/UT_Shortcut.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_SearchPath.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Builds search paths over temporary folders and checks their entries, the existing directories
// among them, lookups, changes and file collection. The object of each kind is shared by the whole
// process and follows its variables only on a rebuild, so tests on MainPathTest set the variables
// first and then call rebuilt() or rebuiltKind(). Other tests construct a path of their own from a
// list and leave the shared ones alone. Array results pass through texts(), so that they compare
// and print as plain strings.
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
    // The environment is written before the slot is updated, so that the slot follows the new
    // value and both give the same answer.
    UTsetEnv(name, value);
    UT_EnvControl::updateVariable(name, nullptr);
}

/// The variables the main path reads: unset for each test, and back as they were afterwards.
class MainPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starting from unset keeps settings of the calling shell from adding entries to the
        // expected lists.
        for (const char* name : theNames)
            mySaved.set(name, std::nullopt);
    }

    /// The main path rebuilt from the current settings.
    static const UT_SearchPath& rebuilt()
    {
        // The first get() makes sure the shared object exists, and the rebuild refreshes it even
        // if an earlier test built it. The reference returned is to that same object, so a later
        // rebuild changes what it shows.
        UT_SearchPath::get(0);
        UT_SearchPath::rebuildKind(0);
        return *UT_SearchPath::get(0);
    }

    /// The kind rebuilt after each of its bases, from the main path on.
    static const UT_SearchPath& rebuiltKind(int kind)
    {
        // The chain is collected from the kind down to 0 and then walked backwards: for 14 it is
        // {14, 0}, so 0 is rebuilt first. A derived kind reads its base's entries while it is
        // rebuilt and would otherwise take over old ones.
        std::vector<int> chain = {kind};
        while (chain.back() != 0)
            chain.push_back(UT_SearchPath::get(chain.back())->baseKind());
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            UT_SearchPath::rebuildKind(*it);
        return *UT_SearchPath::get(kind);
    }

    // A test that sets a further variable has to add it here, or the value stays set for the tests
    // after it.
    static constexpr const char* theNames[] = {"QUILLON_PATH", "VELM", "QUILLON_USER_PREF_DIR", "QSITE",
                                                 "QROOT", "QUILLON_SEARCH_TEST", "QUILLON_SCRIPT_PATH",
                                                 "QUILLON_TESK_PATH", "QUILLON_UI_APP_PATH", "JOB",
                                                 "QUILLON_DSO_PATH", "QUILLON_PATHMAP"};
    support::SavedVariables mySaved;
};
} // namespace

TEST(UT_SearchPath, SplitPathList)
{
    // The trailing slash goes before the blanks do: "a/" gives "a", but "a/ " ends in a blank at
    // that moment and gives "a/". Likewise " " is not empty when empty pieces are dropped and ends
    // as an empty entry. A "&" inside the default text is not expanded again, and " & " with
    // blanks is no match for "&" at this level.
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
        // An entry put in beforehand shows that the pieces are appended and the array is not
        // cleared.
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
    // One piece for each rule: blanks and the trailing slash go, both reference forms expand, a
    // backslash becomes '/', '=' gives VELM's value even inside a name, and '^' vanishes. "@/x"
    // stays as written, because the main path has no base whose entries could replace '@'.
    const std::string value = " $QUILLON_SEARCH_TEST/a/;${QUILLON_SEARCH_TEST}\\missing;=/sub;x^y=z;" +
                              folder.path("a") + ";@/x";
    setVariable("QUILLON_PATH", value.c_str());

    const UT_SearchPath& path = rebuilt();
    const std::vector<std::string> entries = {root + "/a", root + "/missing",
                                              folder.path("velm") + "/sub", "xy" + folder.path("velm") + "z",
                                              folder.path("a"), "@/x"};
    EXPECT_EQ(texts(path.entries()), entries);
    // Directories hold the entries that exist, in the same order. The folder a is named twice and
    // listed twice, so duplicates are kept.
    EXPECT_EQ(texts(path.directories()),
              (std::vector<std::string>{root + "/a", folder.path("velm") + "/sub", folder.path("a")}));
    // The longest length is taken over all entries, the missing ones included.
    size_t longest = 0;
    for (const std::string& e : entries)
        longest = std::max(longest, e.size());
    EXPECT_EQ(path.maxEntryLength(), static_cast<int32_t>(longest));
    EXPECT_EQ(UT_SearchPath::get(0), &path);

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
    // With nothing set, only the preference folder that the start-up computed is left.
    const char* preferences = UT_EnvControl::getString(ENV_QUILLON_USER_PREF_DIR);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(texts(rebuilt().entries()), std::vector<std::string>{preferences});

    setVariable("VELM", folder.path("velm").c_str());
    setVariable("QUILLON_USER_PREF_DIR", folder.path("prefs").c_str());
    setVariable("QSITE", folder.path("site").c_str());
    setVariable("QROOT", folder.path("root").c_str());
    // The order is fixed: VELM, the preference folder, the versioned folder below QSITE, then two
    // folders below QROOT. The folders prefs and root/quillon are not created, so they appear
    // among the entries but not among the directories.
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
    // The list starts with a missing folder and one that has no "tool", so the search has to pass
    // over both before it reaches two, which then hides the file in three.
    setVariable("QUILLON_PATH", (folder.path("missing") + ";" + folder.path("one") + ";" + folder.path("two") +
                                 ";" + folder.path("three"))
                                    .c_str());
    const UT_SearchPath& path = rebuilt();
    // With this as the current folder, "./here" is found while plain "here" is not: a bare name is
    // looked for in the listed folders, not in the current one.
    support::CurrentDirectory inside(folder.root());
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
        // The old text shows that a miss resets the string to a null buffer instead of leaving the
        // previous result.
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
    // "tool" exists in two, but a name that is the output's own text is not looked for in the
    // folders, so the answer is false and the text stays.
    EXPECT_FALSE(path.findFile(bare.buffer(), bare));
    EXPECT_STREQ(bare.c_str(), "tool");
}

TEST(UT_SearchPath, ResolveRelativePath)
{
    TestFolder folder;
    folder.makeFolder("sub");
    folder.makeFolder("sub/deeper");
    folder.makeLink(folder.path("sub/deeper"), "link");
    // The folder's own path may run through a link, while the results are fully resolved, so the
    // expected texts start from the resolved root. realpath allocates its result here, and the
    // caller has to free it.
    char* real = realpath(folder.root().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root = real;
    std::free(real);

    support::CurrentDirectory inside(folder.root());
    const struct
    {
        // The folder part has to exist, the last name does not: no f.txt is ever created.
        // "./link/f.txt" comes out below sub/deeper because the link is resolved, and "sub/" keeps
        // its final slash as it has an empty last name.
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
    // A folder that cannot be resolved makes the call fail and leaves the output as it was.
    EXPECT_FALSE(UTresolveRelativePath("missing/f.txt", kept));
    EXPECT_STREQ(kept.c_str(), "kept");
    char current[PATH_MAX];
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    // Neither the calls that worked nor the one that failed may leave the process in another
    // current folder.
    EXPECT_EQ(std::string(current), root);

    // At the top the current folder already ends in '/', and joining must not give "//f.txt". The
    // second call relies on /tmp being a real folder and not a link.
    support::CurrentDirectory atRoot("/");
    UT_MutableString top;
    EXPECT_TRUE(UTresolveRelativePath("f.txt", top));
    EXPECT_STREQ(top.c_str(), "/f.txt");
    EXPECT_TRUE(UTresolveRelativePath("tmp/f.txt", top));
    EXPECT_STREQ(top.c_str(), "/tmp/f.txt");
}

TEST_F(MainPathTest, DerivedKinds)
{
    TestFolder folder;
    // The subfolders are made below a but not below b, so every "@" template gives entries that
    // exist next to ones that do not.
    for (const char* name : {"a", "a/scripts", "a/config", "a/config/Applications", "a/tesk", "a/tesk/Fog",
                             "a/dso_linux_x86_64", "b", "velm", "mine"})
        folder.makeFolder(name);
    const std::string a = folder.path("a");
    const std::string b = folder.path("b");
    const std::string velm = folder.path("velm");
    setVariable("QUILLON_PATH", (a + ";" + b + ";" + folder.path("missing")).c_str());
    setVariable("VELM", velm.c_str());
    setVariable("JOB", folder.root().c_str());
    const std::string m = folder.path("missing");

    // Each kind's variable (unset: its template) against the main path's entries, existing or not.
    const struct
    {
        // "@" gives one entry for each entry of the base, and a template with two pieces lists all
        // of the first piece before the second, as for kind 1. The first '^' is replaced by the
        // kind's own folder name, empty for 14 and "Fog" for 24, and later ones stay: "a^b^c"
        // gives "ab^c" or "aFogb^c". A "&" between blanks is an ordinary entry in a derived kind.
        int kind;
        const char* variable;
        const char* value; ///< null: unset
        std::vector<std::string> entries;
        std::vector<std::string> directories;
    } cases[] = {
        {14, "QUILLON_SCRIPT_PATH", nullptr, {a + "/scripts", b + "/scripts", m + "/scripts"}, {a + "/scripts"}},
        {14, "QUILLON_SCRIPT_PATH", "MINE;&", {folder.path("mine"), a + "/scripts", b + "/scripts", m + "/scripts"},
         {folder.path("mine"), a + "/scripts"}},
        {14, "QUILLON_SCRIPT_PATH", " & ;@;a^b^c;=/x", {"&", a, b, m, "ab^c", velm + "/x"}, {a, b}},
        {24, "QUILLON_TESK_PATH", "a^b^c;@/tesk/^", {"aFogb^c", a + "/tesk/Fog", b + "/tesk/Fog", m + "/tesk/Fog"},
         {a + "/tesk/Fog"}},
        {35, "QUILLON_UI_APP_PATH", nullptr,
         {a + "/config/Applications", b + "/config/Applications", m + "/config/Applications"},
         {a + "/config/Applications"}},
        {1, "QUILLON_DSO_PATH", nullptr,
         {a + "/dso_linux_x86_64", b + "/dso_linux_x86_64", m + "/dso_linux_x86_64", a + "/dso", b + "/dso",
          m + "/dso"},
         {a + "/dso_linux_x86_64"}},
        {0, "QUILLON_PATH", "@/x;a^b", {"@/x", "ab"}, {}},
    };
    for (const auto& c : cases)
    {
        std::string value = c.value ? c.value : "";
        // MINE is a placeholder for the full path of the folder mine.
        if (const size_t at = value.find("MINE"); at != std::string::npos)
            value.replace(at, 4, folder.path("mine"));
        // The row for kind 0 overwrites QUILLON_PATH and then unsets it, so each pass puts the
        // list back for the next row. The variable has to be set here, because a std::string
        // cannot be made from null.
        const std::string saved = UTgetEnv("QUILLON_PATH");
        setVariable(c.variable, c.value ? value.c_str() : nullptr);
        const UT_SearchPath& path = rebuiltKind(c.kind);
        EXPECT_EQ(texts(path.entries()), c.entries) << c.kind << " " << value;
        EXPECT_EQ(texts(path.directories()), c.directories) << c.kind << " " << value;
        setVariable(c.variable, nullptr);
        setVariable("QUILLON_PATH", saved.c_str());
    }

    // The condensed form of each entry; an unset reference leaves the empty entry, which is "/".
    setVariable("QUILLON_PATH", (a + ";$QUILLON_UNSET_FOR_TEST;/elsewhere").c_str());
    const UT_SearchPath& main = rebuiltKind(0);
    EXPECT_EQ(texts(main.condensedEntries()), (std::vector<std::string>{"$JOB/a", "", "/elsewhere"}));
    EXPECT_EQ(texts(main.directories()), (std::vector<std::string>{a, ""}));
    UT_MutableString found;
    // The empty entry is joined as "" + "/" + "etc/passwd", which names the file from the top of
    // the file system.
    EXPECT_TRUE(main.findFile("etc/passwd", found));
    EXPECT_STREQ(found.c_str(), "/etc/passwd");
}

TEST_F(MainPathTest, RebuildAllFollowsTheSettings)
{
    TestFolder folder;
    folder.makeFolder("old");
    folder.makeFolder("new");
    setVariable("QUILLON_PATH", folder.path("old").c_str());
    rebuiltKind(35);
    EXPECT_EQ(texts(UT_SearchPath::get(35)->entries()),
              std::vector<std::string>{folder.path("old") + "/config/Applications"});

    // A built kind keeps its entries until a rebuild; afterwards a derived kind of a derived kind
    // reads its bases' new entries.
    setVariable("QUILLON_PATH", folder.path("new").c_str());
    EXPECT_EQ(UT_SearchPath::get(0)->entries()[0], UT_StringHolder(folder.path("old").c_str()));
    // This call has to reach the bases before the kinds derived from them; in any other order kind
    // 35 would keep the path below old.
    UT_SearchPath::rebuildAll();
    EXPECT_EQ(texts(UT_SearchPath::get(0)->directories()), std::vector<std::string>{folder.path("new")});
    EXPECT_EQ(texts(UT_SearchPath::get(35)->entries()),
              std::vector<std::string>{folder.path("new") + "/config/Applications"});
}

TEST_F(MainPathTest, ShortcutEntriesAndChanges)
{
    TestFolder folder;
    folder.makeFolder("real");
    folder.makeFolder("other");
    UT_ComScope* scope;
    UT_ComScope::create(scope);
    ASSERT_TRUE(UTcreateShortcut(scope, folder.path("tools.LNK").c_str(), folder.path("real").c_str()));
    UT_ComScope::destroy(scope);
    folder.writeFile("broken.lnk", "not a shortcut");
    // A shortcut entry is replaced by its target, and the ending matches in either case. One that
    // cannot be read stays in the entries as its own text, and being a file it is left out of the
    // directories.
    setVariable("QUILLON_PATH", (folder.path("tools.LNK") + ";" + folder.path("broken.lnk")).c_str());
    // This is the shared object, so the changes below stay in it until the next rebuild.
    UT_SearchPath& path = *UT_SearchPath::get(0);
    UT_SearchPath::rebuildKind(0);
    EXPECT_EQ(texts(path.entries()), (std::vector<std::string>{folder.path("real"), folder.path("broken.lnk")}));
    EXPECT_EQ(texts(path.directories()), std::vector<std::string>{folder.path("real")});

    // Prepending normalises and refuses a folder the directories hold; removing recomputes the
    // longest length from the directories.
    const std::string other = folder.path("other");
    EXPECT_FALSE(path.prependDirectory((folder.path("real") + "/.").c_str(), true));
    // The path is tidied as text: "x/.." cancels out although other has no folder x.
    EXPECT_TRUE(path.prependDirectory((folder.root() + "//other/x/..").c_str(), true));
    EXPECT_EQ(texts(path.directories()), (std::vector<std::string>{other, folder.path("real")}));
    EXPECT_EQ(path.entries()[0], UT_StringHolder(other.c_str()));
    EXPECT_EQ(path.condensedEntries().size(), 3);
    // The raw form takes the folder without asking whether it exists: it joins the entries but not
    // the directories. Its length is 62, and the checks hold as long as the temporary paths listed
    // so far are no longer than that.
    EXPECT_EQ(path.prependDirectoryRaw("/nowhere/at/all/really/long/folder/name/here/and/more/and/more"), 62);
    EXPECT_EQ(path.maxEntryLength(), 62);
    EXPECT_EQ(path.directories().size(), 2);
    // Removal looks among the directories, so a missing folder that was added raw cannot be taken
    // out this way.
    EXPECT_FALSE(path.removeDirectory("/nowhere/at/all/really/long/folder/name/here/and/more/and/more"));
    EXPECT_TRUE(path.prependDirectoryRaw(folder.path("zz-long-name-of-a-missing-folder-to-be-longest").c_str()));
    folder.makeFolder("other/a-much-longer-folder-name-than-any-entry-before-it-was");
    const std::string longest = other + "/a-much-longer-folder-name-than-any-entry-before-it-was";
    EXPECT_TRUE(path.prependDirectory(longest.c_str(), false));
    EXPECT_EQ(path.maxEntryLength(), static_cast<int32_t>(longest.size()));
    EXPECT_TRUE(path.removeDirectory(longest.c_str()));
    // The new maximum is the length of other, although the entry of 62 characters is still listed,
    // because after a removal it is taken from the directories.
    EXPECT_EQ(path.maxEntryLength(), static_cast<int32_t>(other.size()));
    // Two entries from the variable, two added raw and other make five; the longest one has just
    // been removed.
    EXPECT_EQ(path.entries().size(), 5);
    EXPECT_TRUE(path.removeDirectory(other.c_str()));
    EXPECT_EQ(texts(path.directories()), std::vector<std::string>{folder.path("real")});
    // The two raw additions never entered the condensed list, so it is back at the two entries it
    // started with.
    EXPECT_EQ(path.condensedEntries().size(), 2);
}

TEST_F(MainPathTest, UserFoldersNamesAndOneBuildPerKind)
{
    setVariable("QUILLON_USER_PREF_DIR", "/prefs");
    UT_StringArray out;
    out.append(UT_StringHolder("old"));
    // The folder is the kind's template with the preference folder in place of '@', taken from the
    // current setting without a rebuild. Each call replaces the array's contents, so "old" is
    // gone.
    UT_SearchPath::get(14)->userDirectories(out);
    EXPECT_EQ(texts(out), std::vector<std::string>{"/prefs/scripts"});
    UT_SearchPath::get(23)->userDirectories(out);
    EXPECT_EQ(texts(out), std::vector<std::string>{"/prefs/tesk/Displacement"});
    UT_SearchPath::get(0)->userDirectories(out);
    EXPECT_EQ(texts(out), std::vector<std::string>{"/prefs"});
    UT_MutableString preferences;
    UTgetUserPreferenceDirectory(preferences);
    EXPECT_STREQ(preferences.c_str(), "/prefs");

    // Kinds 23 to 32 share this variable, and the lookup returns the first of them. A null or
    // unknown name gives 56, and so does a name in the wrong case.
    EXPECT_EQ(UT_SearchPath::kindFromVariableName("QUILLON_TESK_PATH"), 23);
    EXPECT_EQ(UT_SearchPath::kindFromVariableName("QUILLON_PATH"), 0);
    EXPECT_EQ(UT_SearchPath::kindFromVariableName("QUILLON_LAYOUTPLUGINS_PATH"), 55);
    EXPECT_EQ(UT_SearchPath::kindFromVariableName("quillon_path"), 56);
    EXPECT_EQ(UT_SearchPath::kindFromVariableName(nullptr), 56);
    for (int kind = 0; kind < UT_SearchPath::theKindCount; ++kind)
    {
        ASSERT_NE(UT_SearchPath::variableName(kind), nullptr) << kind;
        const int first = UT_SearchPath::kindFromVariableName(UT_SearchPath::variableName(kind));
        EXPECT_EQ(first, kind >= 23 && kind <= 32 ? 23 : kind);
    }

    // Threads asking for the kinds at once all see one object per kind.
    std::vector<std::vector<UT_SearchPath*>> seen(4);
    std::vector<std::thread> threads;
    // The outer vector has its final size before the first thread starts, so the references stay
    // valid, and each thread fills a list of its own. Counting down asks for derived kinds before
    // the main path, so a base may have to be built from inside another kind's build.
    for (auto& list : seen)
        threads.emplace_back([&list] { for (int k = UT_SearchPath::theKindCount - 1; k >= 0; --k) list.push_back(UT_SearchPath::get(k)); });
    for (std::thread& t : threads)
        t.join();
    for (const auto& list : seen)
        EXPECT_EQ(list, seen[0]);

    // The copy belongs to the caller and is a separate object beside the shared one, with the same
    // entries, template and base.
    std::unique_ptr<UT_SearchPath> copy(UT_SearchPath::createCopy(14));
    EXPECT_EQ(copy->entries(), UT_SearchPath::get(14)->entries());
    EXPECT_STREQ(copy->defaultTemplate(), "@/scripts");
    EXPECT_EQ(copy->baseKind(), 0);
}

TEST(UT_SearchPath, Lookups)
{
    TestFolder folder;
    for (const char* name : {"one", "two", "three", "one/sub", "three/sub", "mapped"})
        folder.makeFolder(name);
    folder.writeFile("two/tool", "2");
    folder.writeFile("three/tool", "3");
    folder.writeFile("one/b", "b1");
    folder.writeFile("two/a", "a2");
    folder.writeFile("mapped/m.txt", "m");
    const std::string one = folder.path("one"), two = folder.path("two"), three = folder.path("three");
    const UT_SearchPath path((one + ";" + folder.path("missing") + ";" + two + ";" + three).c_str(), -1, nullptr, 0);
    support::SavedVariables saved{"QUILLON_PATHMAP"};
    UTreloadPathMap(("{'/far/away':'" + folder.path("mapped") + "'}").c_str());
    support::CurrentDirectory inside(folder.root());

    const struct
    {
        // An empty name gives the folder itself with a '/' added, for each of the three folders
        // that exist. A name starting with "./" is tested once as it stands, so it counts 1 at
        // most. "/far/away" is first turned into the mapped folder.
        const char* name;
        std::string file;   ///< findFile, empty for a miss
        std::string folder; ///< findDirectory
        int allFiles;
        int allFolders;
    } cases[] = {
        {"tool", two + "/tool", "", 2, 0},
        {"sub", "", one + "/sub", 0, 2},
        {"", "", one + "/", 0, 3},
        {"./two/tool", "./two/tool", "", 1, 0},
        {"./two", "", "./two", 0, 1},
        {"/far/away/m.txt", folder.path("mapped") + "/m.txt", "", 1, 0},
        {"/far/away", "", folder.path("mapped"), 0, 1},
        {"nothing", "", "", 0, 0},
    };
    for (const auto& c : cases)
    {
        UT_MutableString file("stale", true), dir("stale", true);
        EXPECT_EQ(path.findFile(c.name, file), !c.file.empty()) << c.name;
        EXPECT_EQ(file.toStdString(), c.file) << c.name;
        EXPECT_EQ(c.file.empty(), file.buffer() == nullptr) << c.name;
        EXPECT_EQ(path.findDirectory(c.name, dir), !c.folder.empty()) << c.name;
        EXPECT_EQ(dir.toStdString(), c.folder) << c.name;
        UT_TextBuffer buffer;
        buffer.append("stale", 5);
        EXPECT_EQ(path.findFileToBuffer(c.name, buffer), !c.file.empty());
        EXPECT_EQ(std::string(buffer.c_str()), c.file);
        UT_StringArray all;
        all.append(UT_StringHolder("kept"));
        // Both calls append to the same array and return the number they found themselves, not the
        // size of the array.
        EXPECT_EQ(path.findAllFiles(c.name, all), c.allFiles) << c.name;
        EXPECT_EQ(all.size(), c.allFiles + 1);
        EXPECT_EQ(path.findAllDirectories(c.name, all), c.allFolders) << c.name;
        EXPECT_STREQ(all[0].c_str(), "kept");
    }

    // The OrName forms: the name as given for files, the mapped name for folders.
    UT_MutableString out;
    EXPECT_FALSE(path.findFileOrName(out, "/far/away/rgb.txt"));
    EXPECT_STREQ(out.c_str(), "/far/away/rgb.txt");
    EXPECT_TRUE(path.findFileOrName(out, "tool"));
    EXPECT_EQ(out.toStdString(), two + "/tool");
    EXPECT_FALSE(path.findDirectoryOrName(out, "/far/away/none"));
    EXPECT_EQ(out.toStdString(), folder.path("mapped") + "/none");
    UT_TextBuffer buffer;
    EXPECT_FALSE(path.findFileOrNameToBuffer(buffer, "rgb.txt"));
    EXPECT_STREQ(buffer.c_str(), "rgb.txt");

    // First of several names: the folder order comes before the name order; no mapping.
    UT_StringArray names;
    names.append(UT_StringHolder("a"));
    names.append(UT_StringHolder("b"));
    // The folder one is asked for every name before two is asked for any, so its b wins although a
    // comes first in the names.
    EXPECT_TRUE(path.findFirstFile(out, names));
    EXPECT_EQ(out.toStdString(), one + "/b");
    names.append(UT_StringHolder("sub"));
    // The files a and b do not count as folders, so the third name gives the result.
    EXPECT_TRUE(path.findFirstDirectory(out, names));
    EXPECT_EQ(out.toStdString(), one + "/sub");
    UT_StringArray far;
    far.append(UT_StringHolder("/far/away/m.txt"));
    out = "kept";
    // The path map would lead to an existing file, but this form does not use it. Unlike findFile,
    // it keeps the old text on a miss.
    EXPECT_FALSE(path.findFirstFile(out, far));
    EXPECT_STREQ(out.c_str(), "kept");
    // The map is process-wide and would go on sending /far/away to this test's folder.
    UTreloadPathMap("");
}

TEST_F(MainPathTest, StripDirectoryPrefix)
{
    TestFolder folder;
    folder.makeFolder("p");
    folder.makeFolder("p/lib");
    const std::string p = folder.path("p"), lib = folder.path("p/lib");
    const struct
    {
        // When several directories match, the last one in the list decides for the first function:
        // with lib before p, the rest is "lib/x". The second takes the longest match in either
        // order. A path equal to a directory leaves an empty text and counts as a match, while p +
        // "x/y" is only a neighbour of p.
        std::string value;
        std::string path;
        std::string last;    ///< stripDirectoryPrefix, "(no)" for false
        std::string longest; ///< stripLongestDirectoryPrefix
    } cases[] = {
        {p + ";" + lib, lib + "/x", "x", "x"},
        {lib + ";" + p, lib + "/x", "lib/x", "x"},
        {p, p, "", ""},
        {p, p + "x/y", "(no)", "(no)"},
    };
    for (const auto& c : cases)
    {
        setVariable("QUILLON_PATH", c.value.c_str());
        // The strip functions work on the built path of kind 0, so each new value needs a rebuild
        // first.
        rebuilt();
        UT_MutableString last(c.path.c_str(), true), longest(c.path.c_str(), true);
        const bool a = UT_SearchPath::stripDirectoryPrefix(last, 0);
        const bool b = UT_SearchPath::stripLongestDirectoryPrefix(longest, 0);
        EXPECT_EQ(a ? last.toStdString() : "(no)", c.last) << c.value << " " << c.path;
        EXPECT_EQ(b ? longest.toStdString() : "(no)", c.longest) << c.value << " " << c.path;
    }
}

TEST(UT_SearchPath, CollectFiles)
{
    TestFolder folder;
    // The folders .git and backup are skipped by name, while backups is searched. The folder
    // lib.ext matches an extension, so it is reported itself and its no.txt is not.
    for (const char* name : {"top", "top/.git", "top/backup", "top/backups", "top/lib.ext", "top/d1", "top/d1/d2",
                             "top/inner", "other"})
        folder.makeFolder(name);
    for (const char* name : {"top/a.TXT", "top/b.txt.bak", "top/c", "top/.git/g.txt", "top/backup/k.txt",
                             "top/backups/s.txt", "top/lib.ext/no.txt", "top/d1/one.txt", "top/d1/d2/two.Ext",
                             "top/inner/i.txt", "other/a.TXT"})
        folder.writeFile(name, "x");
    // The link leads back to top; no expected list has a path through it, even where avoidRevisits
    // is off.
    folder.makeLink(folder.path("top"), "top/d1/d2/cycle");
    const std::string top = folder.path("top"), inner = folder.path("top/inner"), other = folder.path("other");
    auto sorted = [](UT_StringArray& out)
    {
        std::vector<std::string> v = texts(out);
        std::sort(v.begin(), v.end());
        return v;
    };

    const struct
    {
        // With inner listed next to top, its i.txt is reached twice and reported twice, unless
        // avoidRevisits is on.
        std::string folders;
        bool fullPaths, recurse, avoidRevisits;
        std::vector<std::string> expected;
    } cases[] = {
        {top, false, false, false, {"a.TXT", "lib.ext"}},
        {top + ";" + other, false, false, false, {"a.TXT", "a.TXT", "lib.ext"}},
        {top, true, true, true,
         {top + "/a.TXT", top + "/backups/s.txt", top + "/d1/d2/two.Ext", top + "/d1/one.txt", top + "/inner/i.txt",
          top + "/lib.ext"}},
        {top + ";" + inner, true, true, false,
         {inner + "/i.txt", top + "/a.TXT", top + "/backups/s.txt", top + "/d1/d2/two.Ext", top + "/d1/one.txt",
          top + "/inner/i.txt", top + "/lib.ext"}},
        {top + ";" + inner, true, true, true,
         {top + "/a.TXT", top + "/backups/s.txt", top + "/d1/d2/two.Ext", top + "/d1/one.txt", top + "/inner/i.txt",
          top + "/lib.ext"}},
    };
    UT_Array<UT_StringHolder> extensions;
    // The cases differ on purpose: ".txt" has to match a.TXT and ".EXT" has to match two.Ext.
    extensions.append(UT_StringHolder(".txt"));
    extensions.append(UT_StringHolder(".EXT"));
    for (const auto& c : cases)
    {
        const UT_SearchPath path(c.folders.c_str(), -1, nullptr, 0);
        UT_StringArray out;
        out.append(UT_StringHolder("0"));
        // The result is the size of the whole array, the entry put in beforehand included, hence
        // the 1 added here. The findAll functions return just their own finds.
        EXPECT_EQ(path.collectFiles(extensions, c.fullPaths, out, c.recurse, c.avoidRevisits),
                  static_cast<int>(c.expected.size()) + 1);
        out.removeAt(0);
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted(out), expected) << c.folders << c.recurse << c.avoidRevisits;
    }

    // Breadth first: a folder's entries come before those of its subfolders.
    const UT_SearchPath path(top.c_str(), -1, nullptr, 0);
    UT_StringArray out;
    path.collectFilesWithExtension(".txt", false, out, true, false);
    const std::vector<std::string> found = texts(out);
    // A name that is not found gives found.size(), so the comparisons with the size prove that
    // one.txt and i.txt are present at all.
    const auto at = [&](const char* n) { return std::find(found.begin(), found.end(), n) - found.begin(); };
    EXPECT_LT(at("one.txt"), static_cast<long>(found.size()));
    EXPECT_LT(at("a.TXT"), at("one.txt"));
    EXPECT_LT(at("i.txt"), static_cast<long>(found.size()));

    // Below a subfolder of each directory.
    const UT_SearchPath two((top + ";" + other).c_str(), -1, nullptr, 0);
    out.clear();
    // The folder other has no d1 and adds nothing. The array was cleared first because the
    // returned count covers all it holds.
    EXPECT_EQ(two.collectFilesInSubfolderWithExtension(".txt", "d1", true, out, false, false), 1);
    EXPECT_EQ(texts(out), std::vector<std::string>{top + "/d1/one.txt"});
}
