// Package files on disk: malformed and missing files, the order of settings, the version, the
// attributes that decide whether a package takes part, and the requires/recommends check.
#include "../support/MemorySweep.h"
#include "../support/ProcessState.h"
#include "../system/TestFolder.h"

#include <UT/UT_Package.h>
#include <UT/UT_PackageVariables.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

using UT_Package::Package;

namespace
{

// The world of one test: a folder on disk, a variable store and the log given to that store.
// Messages that come up while packages register and process reach managerLog, while what a package
// has to say about its own file is read from its ownLog(). The store is handed the log's address,
// so managerLog stands before vars and is destroyed after it.
struct Packages
{
    TestFolder folder;
    UT_Package::Log managerLog;
    UT_Package::Variables vars;
    Packages() { vars.setLog(&managerLog); }

    // Writes the file first, then takes the package through parse and evaluate. Registering and
    // processing are left to the test, because packages that require one another must all be
    // registered before the first is processed.
    std::shared_ptr<Package> load(const std::string& file, const std::string& json)
    {
        folder.writeFile(file, json);
        auto package = std::make_shared<Package>(UT_StringHolder(folder.root().c_str()),
                                                 UT_StringHolder(file.c_str()));
        package->parse();
        package->evaluate();
        return package;
    }
};

std::string lines(const UT_StringArray& messages)
{
    // The separator is added when something is already there, so two messages give "a; b" and an
    // empty array gives "". One comparison then checks the number, the order and the wording of
    // the messages.
    std::string out;
    for (const UT_StringHolder& m : messages)
        out += std::string(out.empty() ? "" : "; ") + m.c_str();
    return out;
}

} // namespace

TEST(UT_Package, MalformedFilesLeaveThePackageEnabledWithoutSettings)
{
    // Four ways to be malformed: valid JSON that is no object, an object cut short, text that is
    // no JSON, and an empty file. They all end in the same error.
    for (const char* json : {"[1, 2]", "{\"env\": [", "not json", ""})
    {
        // A new store for each text; with a shared one, "bad" would still be registered from the
        // round before and the count below would prove nothing.
        Packages p;
        auto package = p.load("bad.json", json);
        EXPECT_EQ(package->settings.size(), 0) << json;
        EXPECT_TRUE(package->enabled) << json;
        EXPECT_TRUE(package->ownLog().hasErrors()) << json;
        // An ASSERT, since the next check reads element 0.
        ASSERT_GE(package->ownLog().errors().size(), 1) << json;
        EXPECT_EQ(std::string(package->ownLog().errors()[0].c_str()),
                  "Syntax error in " + p.folder.path("bad.json")) << json;
        package->registerPackage(p.vars);
        // Even a broken file gives a registered package, under the file's name without its
        // extension.
        EXPECT_EQ(p.vars.registeredPackages().count(UT_StringHolder("bad")), 1u) << json;
    }
    Packages p;
    // Built by hand, because load() would create the file.
    auto missing = std::make_shared<Package>(UT_StringHolder(p.folder.root().c_str()),
                                             UT_StringHolder("none.json"));
    missing->parse();
    EXPECT_EQ(missing->settings.size(), 0);
    // Unlike a malformed file, a missing one is passed over in silence.
    EXPECT_STREQ(missing->ownLog().text(false).c_str(), "");
    EXPECT_TRUE(missing->enabled);
}

TEST(UT_Package, ParsingShortOfMemoryFailsCleanly)
{
    // A child program parses a package of every kind of setting, from memory and from its
    // file, with each of its allocations failing in turn (alone, and with every later one): the
    // parse lets std::bad_alloc out or logs an error, and one that logs none gave the package
    // all its settings. A file that opens but gets no stream is no missing file.
    TestFolder folder;
    // The folder is a local of the test, so it still exists while the sweep works with the path
    // passed here.
    support::expectMemorySweepClean(QUILLON_PROG_MEMORY_SWEEP, {"package", folder.root()});
}

TEST(UT_Package, NamesSettingsOrderAndVersion)
{
    Packages p;
    // env is written after path and yet comes first in the settings below, so their order does not
    // follow the order of the keys in the file.
    auto package = p.load("tools.v2.json", R"({"path": "/p", "version": 2, "env": [],
                                               "package_path": "/more", "custom": 3})");
    // Just the last extension is cut off: "tools.v2.json" keeps its ".v2".
    EXPECT_STREQ(package->name.c_str(), "tools.v2");
    EXPECT_EQ(std::string(package->filePath.c_str()), p.folder.path("tools.v2.json"));
    EXPECT_EQ(package->pathHash, package->filePath.hash());
    ASSERT_EQ(package->settings.size(), 4);
    // typeid compares the exact dynamic type, so an object of a derived class would fail here.
    EXPECT_EQ(typeid(*package->settings[0]), typeid(UT_Package::Environ));
    EXPECT_EQ(typeid(*package->settings[1]), typeid(UT_Package::Path));
    // This cast would also accept a class derived from PackagePath, which is why the next line
    // rules out PackageFile.
    EXPECT_TRUE(std::dynamic_pointer_cast<UT_Package::PackagePath>(package->settings[2]));
    EXPECT_FALSE(std::dynamic_pointer_cast<UT_Package::PackageFile>(package->settings[2]));
    EXPECT_EQ(typeid(*package->settings[3]), typeid(UT_Package::Attrib));
    // The file gives the version as the number 2, which leaves the text empty. The string "1.5"
    // further down is taken as it is.
    EXPECT_EQ(package->version.length(), 0);
    // Without a process_order the package gets the largest possible value.
    EXPECT_EQ(package->processOrder, std::numeric_limits<int64_t>::max());

    auto versioned = p.load("v.json", R"({"version": "1.5"})");
    EXPECT_STREQ(versioned->version.c_str(), "1.5");

    // A default-constructed package starts disabled, whereas one built from a path stayed enabled
    // above even without a file.
    Package empty;
    EXPECT_FALSE(empty.enabled);
    EXPECT_TRUE(empty.show);
    EXPECT_EQ(empty.filePath.length(), 0);
}

TEST(UT_Package, AttributesDecideHowThePackageTakesPart)
{
    // One file and the state it must leave after load(); warnings holds the package's own warnings
    // as joined by lines().
    struct Case
    {
        const char* json;
        bool enabled, loadOnce, show;
        int64_t order;
        const char* warnings;
    };
    constexpr int64_t theLast = std::numeric_limits<int64_t>::max();
    // A text for enable is a condition: one that fails disables the package, while "maybe", which
    // is no comparison, leaves it enabled without a warning. In the object form the key is the
    // condition and the value is the answer when it holds. So "< '1.0'": false does not apply,
    // which leaves no answer, a warning and an enabled package, while ">= '1.0'": false applies
    // and disables it.
    const Case cases[] = {
        {R"({"enable": false})", false, false, true, theLast, "flags is marked as disabled."},
        {R"({"enable": "quillon_version >= '1.0'"})", true, false, true, theLast, ""},
        {R"({"enable": "quillon_version < '1.0'"})", false, false, true, theLast,
         "flags is marked as disabled."},
        {R"({"enable": "maybe"})", true, false, true, theLast, ""},
        {R"({"enable": {"quillon_version < '1.0'": false}})", true, false, true, theLast,
         "Unsupported value for enable"},
        {R"({"enable": {"quillon_version >= '1.0'": false}})", false, false, true, theLast,
         "flags is marked as disabled."},
        {R"({"load_package_once": true, "show": false, "process_order": 5})", true, true, false, 5,
         ""},
        {R"({"show": true, "load_package_once": false, "process_order": -2})", true, false, true,
         -2, ""},
    };
    for (const Case& c : cases)
    {
        Packages p;
        auto package = p.load("flags.json", c.json);
        EXPECT_EQ(package->enabled, c.enabled) << c.json;
        EXPECT_EQ(package->loadOnce, c.loadOnce) << c.json;
        EXPECT_EQ(package->show, c.show) << c.json;
        EXPECT_EQ(package->processOrder, c.order) << c.json;
        EXPECT_EQ(lines(package->ownLog().warnings()), c.warnings) << c.json;
        package->registerPackage(p.vars);
        package->process(p.vars);
        // Both calls are made for disabled packages too; they must then add neither a registration
        // nor a folder.
        EXPECT_EQ(p.vars.registeredPackages().size(), c.enabled ? 1u : 0u) << c.json;
        EXPECT_EQ(p.vars.packageFolders().size(), c.enabled ? 1 : 0) << c.json;
    }
}

TEST(UT_Package, RequiresAndRecommends)
{
    support::SavedVariables saved{"QTEST_PKG_REQ"};
    UTunsetEnv("QTEST_PKG_REQ");
    Packages p;
    // An empty object is a valid package without settings, enough to meet a requirement.
    auto base = p.load("base.json", R"({})");
    // One of the two requirements is met, so the error must name absent and not base.
    auto needy = p.load("needy.json", R"({"requires": ["absent", "base"],
                                          "env": [{"QTEST_PKG_REQ": "set"}]})");
    // A single name may be given as a plain string instead of an array.
    auto hopeful = p.load("hopeful.json", R"({"recommends": "wished",
                                              "env": [{"QTEST_PKG_REQ": "hopeful"}]})");
    // Registering everything first matters: requirements are looked up among the registered
    // packages while processing.
    for (const auto& package : {base, needy, hopeful})
        package->registerPackage(p.vars);
    for (const auto& package : {base, needy, hopeful})
        package->process(p.vars);

    EXPECT_EQ(lines(p.managerLog.errors()),
              "Package absent is required by needy but is missing or disabled.; "
              "Package needy will be disabled.");
    EXPECT_TRUE(p.managerLog.hasErrors());
    // The flag itself stays true; what the missing requirement holds back is the package's
    // assignment, as the values below show.
    EXPECT_TRUE(needy->enabled);
    const char* recommended = "The recommended package wished for hopeful is missing or disabled.";
    EXPECT_EQ(lines(p.managerLog.warnings()), recommended);
    // The warning goes to both logs, and a missing recommendation does not stop hopeful's own
    // assignment.
    EXPECT_EQ(lines(hopeful->ownLog().warnings()), recommended);
    EXPECT_FALSE(hopeful->ownLog().hasErrors());

    // needy's assignment never arrived; its folder still counts as processed.
    ASSERT_EQ(p.vars.values().size(), 1);
    EXPECT_STREQ(p.vars.values()[0].c_str(), "hopeful");
    EXPECT_EQ(p.vars.packageFolders().size(), 3);
}

TEST(UT_Package, ALaterPackageMayRequireAnEarlierOne)
{
    Packages p;
    auto first = p.load("first.json", R"({"requires": "second"})");
    auto second = p.load("second.json", R"({})");
    first->registerPackage(p.vars);
    second->registerPackage(p.vars);
    // second is registered but never processed in this test, so being registered is enough to
    // satisfy first.
    first->process(p.vars);
    EXPECT_EQ(p.managerLog.errors().size(), 0);
}
