// Package discovery and loading over fixture folders: which files are packages, the order of a
// folder's packages, repeated and invalid folders, load once, the folders and files packages
// name, a second load, and finding a package by its path.
#include "../support/ProcessState.h"
#include "../system/TestFolder.h"

#include <UT/UT_PackageManager.h>

#include <gtest/gtest.h>

#include <string>

using UT_Package::Manager;

namespace
{

UT_StringArray list(std::initializer_list<std::string> folders)
{
    UT_StringArray out;
    for (const std::string& folder : folders)
        out.append(UT_StringHolder(folder.c_str()));
    return out;
}

// Joins the names in list order, so a comparison checks the order of the packages as well as which
// ones are there.
std::string names(const UT_Package::PackageList& packages)
{
    std::string out;
    for (const auto& package : packages)
        out += std::string(out.empty() ? "" : " ") + package->name.c_str();
    return out;
}

std::string lines(const UT_StringArray& messages)
{
    std::string out;
    for (const UT_StringHolder& m : messages)
        out += std::string(out.empty() ? "" : "; ") + m.c_str();
    return out;
}

// Members are constructed in the order written and destroyed in reverse. The variables are
// therefore captured before the constructor body unsets them, and the manager and its folder are
// gone before the saved state is. Keep saved first.
struct Fixture
{
    support::SavedVariables saved{"QUILLON_PACKAGE_SKIP", "QTEST_MGR_A", "QTEST_MGR_R"};
    TestFolder root;
    Manager manager;
    Fixture()
    {
        // With this variable set in the calling environment loadFolders can return false without
        // loading anything, so the tests must start without it.
        UTunsetEnv("QUILLON_PACKAGE_SKIP");
        UTunsetEnv("QTEST_MGR_A");
        UTunsetEnv("QTEST_MGR_R");
    }
};

} // namespace

TEST(UT_PackageManager, FolderPackagesInProcessOrderThenName)
{
    Fixture f;
    f.root.makeFolder("p");
    // The files are written out of order on purpose. z has -5 and b has 1, so they lead in that
    // order; a and c name no order, come after both and are sorted by name, which gives "z b a c".
    f.root.writeFile("p/b.json", R"({"process_order": 1})");
    f.root.writeFile("p/c.json", "{}");
    f.root.writeFile("p/a.json", R"({"env": [{"QTEST_MGR_A": "from a"}]})");
    f.root.writeFile("p/z.json", R"({"process_order": -5})");
    // The ending must be exactly ".json": another case, a further suffix, or a bare "json" without
    // the dot does not make a package.
    for (const char* ignored : {"p/pkg.JSON", "p/pkg.json.bak", "p/json"})
        f.root.writeFile(ignored, "{}");
    f.root.makeFolder("empty");

    // Repeated and missing folders only cause warnings and the call still returns true. The empty
    // folder is also named twice but is not reported as already processed, so the expected list
    // holds two warnings.
    EXPECT_TRUE(f.manager.loadFolders(list({f.root.path("p"), f.root.path("p"),
                                            f.root.path("missing"), f.root.path("empty"),
                                            f.root.path("empty")})));
    EXPECT_EQ(names(f.manager.packages()), "z b a c");
    EXPECT_EQ(lines(f.manager.log().warnings()),
              "Folder was already processed " + f.root.path("p") +
                  "; Package folder to process is invalid: " + f.root.path("missing"));
    // Processing writes the value to the process environment, not just to the manager's own
    // variables.
    EXPECT_STREQ(UTgetEnv("QTEST_MGR_A"), "from a");
    EXPECT_FALSE(f.manager.packages()[0]->locked);

    const std::string text = f.manager.log().text(false).c_str();
    EXPECT_NE(text.find("Loading: " + f.root.path("p/a.json")), std::string::npos);
    EXPECT_NE(text.find("Processing: " + f.root.path("p/z.json")), std::string::npos);
    EXPECT_NE(text.find("Resolved variables:"), std::string::npos);

    // Found by its path, also through a reference; an unknown path gives the empty package.
    support::SavedVariables saved{"QTEST_MGR_ROOT"};
    UTsetEnv("QTEST_MGR_ROOT", f.root.root().c_str());
    // Addresses are compared: the lookup returns the very package the manager holds, not a copy.
    // Index 2 is a in the order z, b, a, c.
    EXPECT_EQ(&f.manager.findPackage("$QTEST_MGR_ROOT/p/a.json"), f.manager.packages()[2].get());
    // A failed lookup returns a reference, never null, so callers recognise it by enabled being
    // false or by the empty file path.
    const UT_Package::Package& none = f.manager.findPackage(f.root.path("p/nothing.json").c_str());
    EXPECT_FALSE(none.enabled);
    EXPECT_EQ(none.filePath.length(), 0);
}

TEST(UT_PackageManager, LoadOnceKeepsTheFirstLoadOncePackage)
{
    Fixture f;
    f.root.makeFolder("one");
    f.root.makeFolder("two");
    f.root.writeFile("one/x.json", R"({"env": [{"QTEST_MGR_A": "plain"}]})");
    f.root.writeFile("two/x.json", R"({"load_package_once": true, "env": [{"QTEST_MGR_A": "once"}]})");
    // Both folders hold a package named x. The plain one is met first, yet the later one with
    // load_package_once wins, moving the first from packages() to disabledPackages().
    f.manager.loadFolders(list({f.root.path("one"), f.root.path("two")}));
    EXPECT_EQ(lines(f.manager.log().warnings()),
              "x is already loaded, " + f.root.path("one/x.json") + " will be disabled.");
    EXPECT_EQ(names(f.manager.packages()), "x");
    EXPECT_TRUE(f.manager.packages()[0]->loadOnce);
    ASSERT_EQ(f.manager.disabledPackages().size(), 1);
    EXPECT_EQ(std::string(f.manager.disabledPackages()[0]->filePath.c_str()),
              f.root.path("one/x.json"));
    // Only the surviving package contributes: "plain" from the displaced file does not reach the
    // environment.
    EXPECT_STREQ(UTgetEnv("QTEST_MGR_A"), "once");
}

TEST(UT_PackageManager, NamedFoldersAndFilesLoadInALaterPass)
{
    Fixture f;
    f.root.makeFolder("top");
    f.root.makeFolder("ref");
    f.root.makeFolder("files");
    // QUILLON_PACKAGE_PATH stands for the folder of the package being read, here top, so "../ref"
    // reaches its sibling folder.
    f.root.writeFile("top/main.json", R"({"package_path": "$QUILLON_PACKAGE_PATH/../ref",
        "package_file": ["$QUILLON_PACKAGE_PATH/../files/f1.json",
                         "$QUILLON_PACKAGE_PATH/../files/f2.json"],
        "requires": "r"})");
    // r reads a variable set by a. That works because r arrives in a later pass, after a has been
    // processed, and gives "a+r". Its own requirement of main is met for the same reason.
    f.root.writeFile("ref/r.json", R"({"requires": "main", "env": [{"QTEST_MGR_R": "$QTEST_MGR_A+r"}]})");
    f.root.writeFile("top/a.json", R"({"env": [{"QTEST_MGR_A": "a"}]})");
    f.root.writeFile("files/f1.json", "{}");
    f.root.writeFile("files/f2.json", "{}");

    EXPECT_TRUE(f.manager.loadFolders(list({f.root.path("top")})));
    // f1 comes in through its file reference. f2 lies in the same folder, which counts as
    // processed by then, so f2 is left out and the folder warning below is logged instead.
    EXPECT_EQ(names(f.manager.packages()), "a main r f1");
    // The referring package cannot require what only its references bring in; they see it.
    EXPECT_EQ(lines(f.manager.log().errors()),
              "Package r is required by main but is missing or disabled.; "
              "Package main will be disabled.");
    EXPECT_EQ(lines(f.manager.log().warnings()),
              "Folder was already processed " + f.root.path("files"));
    EXPECT_STREQ(UTgetEnv("QTEST_MGR_R"), "a+r");

    // A second load of other folders follows only its own packages' references.
    f.root.makeFolder("other");
    f.root.writeFile("other/o.json", "{}");
    // Emptied so that the check after the second load sees only the messages of that load.
    f.manager.log().clear();
    EXPECT_TRUE(f.manager.loadFolders(list({f.root.path("other")})));
    EXPECT_EQ(names(f.manager.packages()), "a main r f1 o");
    // Following main's references again would have reported folders as already processed, so an
    // empty list shows they were left alone.
    EXPECT_EQ(lines(f.manager.log().warnings()), "");
}

TEST(UT_PackageManager, SkipAndSingleFiles)
{
    Fixture f;
    f.root.makeFolder("p");
    f.root.writeFile("p/one.json", R"({"env": [{"QTEST_MGR_A": "one"}]})");
    f.root.writeFile("p/two.json", "{}");

    // The value 0 does not mean off: it still makes loadFolders return false with no packages
    // loaded.
    UTsetEnv("QUILLON_PACKAGE_SKIP", "0");
    EXPECT_FALSE(f.manager.loadFolders(list({f.root.path("p")})));
    EXPECT_EQ(f.manager.packages().size(), 0);
    UTunsetEnv("QUILLON_PACKAGE_SKIP");

    // Loads just the named file and not its neighbour two.json. The package is marked as not
    // auto-loaded, which tells it from one found in a folder.
    EXPECT_TRUE(f.manager.loadFile(f.root.path("p/one.json").c_str()));
    EXPECT_EQ(names(f.manager.packages()), "one");
    EXPECT_FALSE(f.manager.packages()[0]->autoLoad);
    EXPECT_FALSE(f.manager.loadFile(f.root.path("p/absent.json").c_str()));

    UT_StringArray folders = list({f.root.path("p"), "/no/such/a", f.root.path("p"), "/no/such/b"});
    // The array is edited in place and the dropped folders are returned, the last one first.
    // Duplicates are not its concern: both entries for the valid folder p stay, so two remain.
    const UT_StringArray removed = UT_Package::removeInvalidFolders(folders);
    EXPECT_EQ(lines(removed), "/no/such/b; /no/such/a");
    EXPECT_EQ(folders.size(), 2);
}
