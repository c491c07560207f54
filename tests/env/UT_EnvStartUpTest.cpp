// The environment control's first load as a process runs it before main, seen from a probe
// program started with nothing but the environment each test gives it: the run-time defaults
// and exports, the preference folder rules, the temporary folder, the stream limit, the order
// of packages, environment file and tables, the package scan, and the partial reload.
#include "../system/TestFolder.h"
#include "UT_ExactEnvRun.h"

#include <UT/UT_EnvFile.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Lines = std::map<std::string, std::string>;

/// The probe's "key=value" lines by key.
Lines parse(const std::string& out)
{
    Lines lines;
    size_t start = 0;
    while (start < out.size())
    {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            lines[line.substr(0, equals)] = line.substr(equals + 1);
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

struct Probe
{
    ut_ChildRun run;
    Lines lines;
    std::string operator[](const std::string& key) const
    {
        auto found = lines.find(key);
        return found == lines.end() ? "<missing " + key + ">" : found->second;
    }
};

Probe probe(const std::vector<std::string>& env, const std::vector<std::string>& args = {})
{
    Probe p;
    p.run = utRunWithEnvironment(QUILLON_PROG_STARTUP_PROBE, env, args);
    p.lines = parse(p.run.out);
    return p;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string userName()
{
    const struct passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "nobody";
}

/// A fixture root with a home folder and a system temporary folder; the installation root is
/// given, so that the process start-up does not look for one.
struct Fixture
{
    TestFolder root;
    Fixture()
    {
        for (const char* folder : {"home", "tmp", "qroot"})
            root.makeFolder(folder);
    }
    std::vector<std::string> env(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> all = {"HOME=" + root.path("home"), "TMPDIR=" + root.path("tmp"),
                                        "QROOT=" + root.path("qroot"),
                                        "XDG_CONFIG_HOME=" + root.path("config")};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
};
} // namespace

// Without USER, HOME or QUILLON_TEMP_DIR the start-up computes them from the system, keeps them
// as the defaults and exports them; the preference folder goes below the home default and is
// created with the environment file's template in it; the desktop folder and the system name
// are exported too.
TEST(UT_EnvStartUp, RunTimeDefaultsAreComputedAndExported)
{
    Fixture f;
    f.root.makeFolder("config");
    f.root.makeFolder("docs");
    f.root.makeFolder("desk");
    f.root.writeFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + f.root.path("docs") +
                                                  "\"\nXDG_DESKTOP_DIR=\"" + f.root.path("desk") + "\"\n");
    const Probe p = probe({"TMPDIR=" + f.root.path("tmp"), "QROOT=" + f.root.path("qroot"),
                           "XDG_CONFIG_HOME=" + f.root.path("config")});
    ASSERT_TRUE(p.run.exited(0)) << p.run.err;
    EXPECT_EQ(p.run.err, "");

    const std::string prefs = f.root.path("docs/quillon19.0");
    const std::map<std::string, std::string> expected = {
        {"USER", userName()},
        {"HOME", f.root.path("docs")},
        {"QUILLON_USER_PREF_DIR", prefs},
        {"QUILLON_TEMP_DIR", f.root.path("tmp/quillon_temp")},
        {"QUILLON_DESKTOP_DIR", f.root.path("desk")},
        {"QUILLON_OS", "Linux"}};
    for (const auto& [name, value] : expected)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(p["default " + name], value);
        EXPECT_EQ(p["slot " + name], value);
        EXPECT_EQ(p["env " + name], value);
    }
    EXPECT_TRUE(isFolder(prefs));
    EXPECT_EQ(readTestFile(prefs + "/quillon.env"), UTenvFileTemplate());
    EXPECT_EQ(p["streams"], "8192");
    EXPECT_EQ(p["steps"], "thread index,environment control,colour-type table,clock base,"
                          "start time,log sources,operation status,processor features,SIMD switch");
}

// Where the preference folder comes from, and what the start-up says about it.
TEST(UT_EnvStartUp, PreferenceFolderRules)
{
    Fixture f;
    const std::string home = f.root.path("home");
    const std::string ignored = "EnvControl: QUILLON_USER_PREF_DIR missing __QVER__, ignored.\n";
    const struct
    {
        const char* what;
        std::vector<std::string> env;
        std::string folder;
        std::string err;
    } cases[] = {
        {"home", {}, home + "/quillon19.0", ""},
        {"placeholder and backslashes", {"QUILLON_USER_PREF_DIR=" + f.root.path("p\\q__QVER__")},
         f.root.path("p/q19.0"), ""},
        {"version", {"QUILLON_USER_PREF_DIR=" + f.root.path("v19.0")}, f.root.path("v19.0"), ""},
        {"no version", {"QUILLON_USER_PREF_DIR=" + f.root.path("prefs")}, home + "/quillon19.0", ignored},
        {"override as it stands",
         {"QUILLON_OVERRIDE_PREF_DIR=" + f.root.path("o\\__QVER__"),
          "QUILLON_USER_PREF_DIR=" + f.root.path("v19.0")},
         f.root.path("o\\__QVER__"), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Probe p = probe(f.env(c.env));
        ASSERT_TRUE(p.run.exited(0)) << p.run.err;
        EXPECT_EQ(p.run.err, c.err);
        EXPECT_EQ(p["default QUILLON_USER_PREF_DIR"], c.folder);
        EXPECT_EQ(p["slot QUILLON_USER_PREF_DIR"], c.folder);
        EXPECT_EQ(p["env QUILLON_USER_PREF_DIR"], c.folder);
        EXPECT_TRUE(isFolder(c.folder));
    }
}

// QUILLON_MAX_DESCRIPTORS sets the stream limit within [64, 8192]; the table's own bound comes
// first (-5 reads as -1).
TEST(UT_EnvStartUp, StreamLimitIsClamped)
{
    Fixture f;
    const struct
    {
        const char* value;
        const char* limit;
    } cases[] = {{"10", "64"}, {"-5", "64"}, {"100", "100"}, {"9000", "8192"}};
    for (const auto& c : cases)
    {
        const Probe p = probe(f.env({std::string("QUILLON_MAX_DESCRIPTORS=") + c.value}));
        ASSERT_TRUE(p.run.exited(0)) << p.run.err;
        EXPECT_EQ(p["streams"], c.limit) << c.value;
    }
}

// A temporary folder of its own is created with its parents; one that cannot be made ends the
// process before main.
TEST(UT_EnvStartUp, TemporaryFolder)
{
    Fixture f;
    const std::string temp = f.root.path("own/temp");
    const Probe made = probe(f.env({"QUILLON_TEMP_DIR=" + temp}));
    ASSERT_TRUE(made.run.exited(0)) << made.run.err;
    EXPECT_TRUE(isFolder(temp));
    EXPECT_EQ(made["slot QUILLON_TEMP_DIR"], temp);
    EXPECT_EQ(made["default QUILLON_TEMP_DIR"], f.root.path("tmp/quillon_temp"));

    // No core file for the deliberate abort.
    struct rlimit saved;
    getrlimit(RLIMIT_CORE, &saved);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
    f.root.writeFile("file", "");
    const std::string bad = f.root.path("file/temp");
    const Probe failed = probe(f.env({"QUILLON_TEMP_DIR=" + bad}));
    setrlimit(RLIMIT_CORE, &saved);
    EXPECT_TRUE(WIFSIGNALED(failed.run.status) && WTERMSIG(failed.run.status) == SIGABRT)
        << failed.run.status;
    EXPECT_EQ(failed.run.out, "");
    EXPECT_EQ(failed.run.err, "EnvControl: Failed to create path for QUILLON_TEMP_DIR='" + bad + "'\n");
}

// The packages run first, the environment file sees what they exported, and the tables see
// both. On the first load backslashes of string values become '/' and go back into the
// environment; the partial reload keeps them, but it too puts the preference folder back and
// turns blanks of USER into '_' (in the slot only, as USER was given).
TEST(UT_EnvStartUp, PackagesThenFileThenTablesAndThePartialReload)
{
    Fixture f;
    const std::string prefs = f.root.path("home/quillon19.0");
    f.root.makeFolder("home/quillon19.0");
    f.root.makeFolder("home/quillon19.0/packages");
    f.root.writeFile("home/quillon19.0/packages/p.json",
                     R"({"env": [{"QUILLON_AUTHOR": "pkg"}, {"QTEST_ORDER": "pkg"}]})");
    f.root.writeFile("home/quillon19.0/quillon.env",
                     "QUILLON_AUTHOR = $QUILLON_AUTHOR+file\nQTEST_ORDER = $QTEST_ORDER+file\n");
    const Probe p = probe(f.env({"USER=a b", "QUILLON_TERMINAL_COMMAND=x\\y\\z"}),
                          {"partial", "QUILLON_TERMINAL_COMMAND=u\\v", "QUILLON_USER_PREF_DIR=/elsewhere19.0",
                           "USER=c d"});
    ASSERT_TRUE(p.run.exited(0)) << p.run.err;
    EXPECT_EQ(p.run.err, "");
    EXPECT_EQ(p["slot QUILLON_AUTHOR"], "pkg+file");
    EXPECT_EQ(p["env QTEST_ORDER"], "pkg+file");
    EXPECT_EQ(p["packages"], "p");
    EXPECT_EQ(p["slot USER"], "a_b");
    EXPECT_EQ(p["env USER"], "a b");
    EXPECT_EQ(p["default USER"], userName());
    EXPECT_EQ(p["slot QUILLON_TERMINAL_COMMAND"], "x/y/z");
    EXPECT_EQ(p["env QUILLON_TERMINAL_COMMAND"], "x/y/z");

    // The partial pass: no second package scan, no rewrite of backslashes.
    EXPECT_EQ(p["partial slot QUILLON_TERMINAL_COMMAND"], "u\\v");
    EXPECT_EQ(p["partial env QUILLON_TERMINAL_COMMAND"], "u\\v");
    EXPECT_EQ(p["partial slot QUILLON_USER_PREF_DIR"], prefs);
    EXPECT_EQ(p["partial env QUILLON_USER_PREF_DIR"], prefs);
    EXPECT_EQ(p["partial slot USER"], "c_d");
    EXPECT_EQ(p["partial packages"], "p");
    EXPECT_EQ(p["partial slot QUILLON_AUTHOR"], "pkg+file");
}

// The start-up scan: the preference, site, QUILLON_PACKAGE_DIR and installation-root folders in
// this order, each folder's packages sorted, a load-once package disabling its namesake, the
// folders packages name loaded in a later pass, and the log printed only on an error or when
// asked for, with the invalid folders last entry first.
TEST(UT_EnvStartUp, PackageScan)
{
    Fixture f;
    const std::string pref = "home/quillon19.0/packages";
    for (const std::string& folder : {std::string("home/quillon19.0"), pref, std::string("site"),
                                      std::string("site/quillon19.0"), std::string("site/quillon19.0/packages"),
                                      std::string("dir"), std::string("qroot/packages"), std::string("ref"),
                                      std::string("bad")})
        f.root.makeFolder(folder);
    f.root.writeFile(pref + "/c.json", R"({"env": [{"QTEST_SCAN": "$QTEST_SCAN+c"}]})");
    f.root.writeFile(pref + "/a.json", R"({"env": [{"QTEST_SCAN": "$QTEST_SCAN+a"}],
        "package_path": "$QUILLON_PACKAGE_PATH/../../../ref"})");
    f.root.writeFile(pref + "/b.json", R"({"process_order": 1, "env": [{"QTEST_SCAN": "pref"}]})");
    f.root.writeFile(pref + "/notes.json.txt", "not a package");
    f.root.writeFile("site/quillon19.0/packages/s.json", R"({"env": [{"QTEST_SCAN": "$QTEST_SCAN+site"}]})");
    f.root.writeFile("site/quillon19.0/packages/x.json", R"({"env": [{"QTEST_ONCE": "site"}]})");
    f.root.writeFile("dir/x.json", R"({"load_package_once": true, "env": [{"QTEST_ONCE": "dir"}]})");
    f.root.writeFile("dir/y.json", R"({"env": [{"QTEST_SCAN": "$QTEST_SCAN+dir"}]})");
    f.root.writeFile("qroot/packages/w.json", R"({"env": [{"QTEST_SCAN": "$QTEST_SCAN+root"}]})");
    f.root.writeFile("ref/r.json", R"({"env": [{"QTEST_SCAN": "$QTEST_SCAN+ref"}]})");
    f.root.writeFile("bad/e.json", R"({"requires": "nothere"})");

    const std::vector<std::string> env = f.env(
        {"QSITE=" + f.root.path("site"), "QUILLON_PACKAGE_DIR=" + f.root.path("missing1") + ";" +
                                             f.root.path("dir") + ";" + f.root.path("missing3")});
    const Probe quiet = probe(env);
    ASSERT_TRUE(quiet.run.exited(0)) << quiet.run.err;
    EXPECT_EQ(quiet.run.err, "");
    EXPECT_EQ(quiet["packages"], "b,a,c,s,x,y,w,r,x*");
    EXPECT_EQ(quiet["env QTEST_SCAN"], "pref+a+c+site+dir+root+ref");
    EXPECT_EQ(quiet["env QTEST_ONCE"], "dir");

    std::vector<std::string> verbose = env;
    verbose.push_back("QUILLON_PACKAGE_VERBOSE=1");
    const Probe loud = probe(verbose);
    ASSERT_TRUE(loud.run.exited(0)) << loud.run.err;
    const std::string& log = loud.run.err;
    const size_t banner = log.find("= = = Quillon Package log = = =");
    const size_t third = log.find("WARNING: Package folder is invalid: '" + f.root.path("missing3") + "'");
    const size_t first = log.find("WARNING: Package folder is invalid: '" + f.root.path("missing1") + "'");
    ASSERT_NE(banner, std::string::npos) << log;
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_LT(banner, third);
    EXPECT_LT(third, first);
    EXPECT_NE(log.find("Loading: " + f.root.path("dir/y.json")), std::string::npos) << log;
    EXPECT_NE(log.find("x is already loaded, " + f.root.path("site/quillon19.0/packages/x.json") +
                       " will be disabled."),
              std::string::npos)
        << log;

    // An error prints the log without being asked, and without the banner.
    const Probe failing = probe(f.env({"QUILLON_PACKAGE_DIR=" + f.root.path("bad")}));
    ASSERT_TRUE(failing.run.exited(0)) << failing.run.err;
    EXPECT_NE(failing.run.err.find("Package nothere is required by e but is missing or disabled."),
              std::string::npos)
        << failing.run.err;
    EXPECT_EQ(failing.run.err.find("= = = Quillon Package log"), std::string::npos) << failing.run.err;

    std::vector<std::string> skipped = env;
    skipped.push_back("QUILLON_PACKAGE_SKIP=1");
    EXPECT_EQ(probe(skipped)["packages"], "");
}
