// Package variables: path lists joined by method with their trailing separator, plain variables
// replaced with their history, inheritance from the process environment, references ordered
// and cycles reported, the environment written, and the report with secrets hidden.
#include "../support/ProcessState.h"

#include <UT/UT_PackageLog.h>
#include <UT/UT_PackageVariables.h>
#include <UT/UT_ProcessEnv.h>

#include <gtest/gtest.h>

#include <string>

using UT_Package::Log;
using UT_Package::Variables;
using UT_Package::utils::Value;

namespace
{

std::string env(const char* name)
{
    // A marker for a missing variable keeps it apart from one that is set to the empty text.
    const char* value = UTgetEnv(name);
    return value ? value : "<unset>";
}

std::string slot(const Variables& vars, const char* name)
{
    // Reads the store and not the process environment, so tests can look at a value before
    // resolve() has written it. The record found by name holds the index of its text in values().
    const UT_Package::VariableInfo* info = vars.find(UT_StringHolder(name));
    if (!info)
        return "<none>";
    const char* text = vars.values()[info->slot].c_str();
    return text ? text : "";
}

// A store with its log. The log is declared first because the store keeps its address, and members
// are destroyed in reverse order. Method 2, the default, puts a new entry in front of a path list.
struct Fixture
{
    Log log;
    Variables vars;
    Fixture() { vars.setLog(&log); }
    void add(const char* name, const char* value, int32_t type, int32_t method = 2)
    {
        vars.add(UT_StringHolder(name), Value(value), type, method);
    }
};

constexpr int32_t theSystem = UT_Package::SystemPathList;
constexpr int32_t theSearch = UT_Package::SearchPath;
constexpr int32_t thePlain = UT_Package::Plain;

} // namespace

TEST(UT_PackageVariables, MethodsJoinPathListsWithTheirSeparator)
{
    // Adds first, then second with the given method, and compares the stored list: 1 appends, 2
    // puts in front, 3 replaces. Every entry is followed by its separator, ';' for search paths
    // and ':' for system lists, so "/a" and then "/b" with method 1 gives "/a;/b;". The
    // environment plays no part, as nothing is resolved.
    struct Case
    {
        int32_t type;
        const char* first;
        int32_t method;
        const char* second;
        const char* expected;
    };
    const Case cases[] = {
        {theSearch, "/a", 1, "/b", "/a;/b;"},
        {theSearch, "/a", 2, "/b", "/b;/a;"},
        {theSearch, "/a", 3, "/b", "/b;"},
        {theSearch, "/a", 1, "/a", "/a;"},       // a duplicate changes nothing
        {theSearch, "/a;/b", 1, "/b", "/a;/b;"},  // an entry of an earlier list counts
        {theSearch, "/ab", 1, "/a", "/ab;/a;"},  // entries compare whole
        {theSystem, "/a", 1, "/b", "/a:/b:"},
        {theSystem, "/a", 2, "/b", "/b:/a:"},
        {theSystem, "/a", 2, "/a", "/a:"},
        {theSystem, "/a", 9, "/b", "/a:"},       // an unknown method changes nothing
        {theSystem, "/a", 1, "", "/a::"},        // the empty text is an empty entry
    };
    for (const Case& c : cases)
    {
        Fixture f;
        const char* name = c.type == theSystem ? "PATH" : "QUILLON_PATH";
        f.add(name, c.first, c.type, 2);
        f.add(name, c.second, c.type, c.method);
        EXPECT_EQ(slot(f.vars, name), c.expected) << c.first << " " << c.method << " " << c.second;
        // Of these methods just the replacement loses an entry, so it alone warns; duplicates and
        // the unknown method pass silently.
        const bool replaced = c.method == 3;
        EXPECT_EQ(f.log.warnings().size(), replaced ? 1 : 0) << f.log.text(false).c_str();
    }
}

TEST(UT_PackageVariables, DuplicateAppendLogsNothing)
{
    Fixture f;
    f.add("QUILLON_PATH", "/pkg/a", theSearch, 1);
    f.add("QUILLON_PATH", "/pkg/a", theSearch, 1);
    EXPECT_EQ(slot(f.vars, "QUILLON_PATH"), "/pkg/a;");
    // The whole text is compared, so a message of another level would be noticed as well as a
    // warning.
    EXPECT_STREQ(f.log.text(false).c_str(), "");
}

TEST(UT_PackageVariables, PathListsInheritTheEnvironment)
{
    support::SavedVariables saved{"PATH", "QUILLON_PATH"};
    UTsetEnv("PATH", "/usr/bin:/bin");
    UTunsetEnv("QUILLON_PATH");
    Fixture f;
    f.add("PATH", "/opt/tools", theSystem, 2);
    f.add("QUILLON_PATH", "/pkg/x", theSearch, 2);
    // The store holds the package's own entry alone; what the environment already had is joined in
    // by resolve().
    EXPECT_EQ(slot(f.vars, "PATH"), "/opt/tools:");
    f.vars.resolve();
    // PATH keeps ':' for every child process; the system's own search path keeps ';' and the
    // default-path entry last.
    EXPECT_EQ(env("PATH"), "/opt/tools:/usr/bin:/bin");
    // With nothing to inherit, the list is the package's entry followed by the default-path entry
    // "&".
    EXPECT_EQ(env("QUILLON_PATH"), "/pkg/x;&");

    // A second pass leaves both as they are.
    f.vars.resolve();
    EXPECT_EQ(env("PATH"), "/opt/tools:/usr/bin:/bin");
    EXPECT_EQ(env("QUILLON_PATH"), "/pkg/x;&");
}

TEST(UT_PackageVariables, SearchPathsDropRepeatsSystemListsKeepThem)
{
    support::SavedVariables saved{"PYTHONPATH", "QUILLON_PATH"};
    // Both are unset first, so that inherited entries cannot mix with the repeats under test.
    UTunsetEnv("PYTHONPATH");
    UTunsetEnv("QUILLON_PATH");
    Fixture f;
    // The second "/a" goes and the first keeps its place, while "&" stays last. The system list
    // below has the same kind of repeat and is written unchanged.
    f.add("QUILLON_PATH", "/a;/b;/a;&", theSearch, 2);
    f.add("PYTHONPATH", "/p:/q:/p", theSystem, 2);
    f.vars.resolve();
    EXPECT_EQ(env("QUILLON_PATH"), "/a;/b;&");
    EXPECT_EQ(env("PYTHONPATH"), "/p:/q:/p");
}

TEST(UT_PackageVariables, EmptyValueRemovesTheVariable)
{
    support::SavedVariables saved{"PXR_PLUGINPATH_NAME", "QTEST_PKG_EMPTY"};
    UTunsetEnv("PXR_PLUGINPATH_NAME");
    // The variable exists beforehand, so the test shows a removal and not just that nothing was
    // written.
    UTsetEnv("QTEST_PKG_EMPTY", "before");
    Fixture f;
    f.add("PXR_PLUGINPATH_NAME", "", theSystem, 2);
    f.add("QTEST_PKG_EMPTY", "", thePlain);
    // In the store the empty text is one empty entry with its separator. It turns into a removal
    // on resolving, and for that the variable must have nothing to inherit.
    EXPECT_EQ(slot(f.vars, "PXR_PLUGINPATH_NAME"), ":");
    f.vars.resolve();
    EXPECT_EQ(env("PXR_PLUGINPATH_NAME"), "<unset>");
    EXPECT_EQ(env("QTEST_PKG_EMPTY"), "<unset>");
}

TEST(UT_PackageVariables, PlainReplacementKeepsHistoryForSelfReference)
{
    support::SavedVariables saved{"QTEST_PKG_X"};
    // Unset, so that the "a" in the result can come from the history alone.
    UTunsetEnv("QTEST_PKG_X");
    Fixture f;
    f.add("QTEST_PKG_X", "a", thePlain);
    // A variable that names itself means its earlier value: the replaced "a" moves to the history,
    // and resolving puts it in for the reference, which gives "a/b".
    f.add("QTEST_PKG_X", "$QTEST_PKG_X/b", thePlain);
    ASSERT_EQ(f.log.warnings().size(), 1);
    // The warning shows the new text as it was given, before the reference is replaced.
    EXPECT_STREQ(f.log.warnings()[0].c_str(), "var QTEST_PKG_X overwritten with $QTEST_PKG_X/b");
    const UT_Package::VariableInfo* info = f.vars.find(UT_StringHolder("QTEST_PKG_X"));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->history.size(), 1);
    EXPECT_STREQ(info->history[0].c_str(), "a");
    f.vars.resolve();
    EXPECT_EQ(env("QTEST_PKG_X"), "a/b");

    // The same text again is no replacement.
    f.add("QTEST_PKG_X", "a/b", thePlain);
    EXPECT_EQ(f.log.warnings().size(), 1);
}

TEST(UT_PackageVariables, ReferencesAreWrittenAfterWhatTheyReferTo)
{
    support::SavedVariables saved{"QTEST_PKG_A0", "QTEST_PKG_A1", "QTEST_PKG_A2", "QTEST_PKG_OUT"};
    for (const char* name : {"QTEST_PKG_A0", "QTEST_PKG_A1", "QTEST_PKG_A2"})
        UTunsetEnv(name);
    // No package sets this one, so the reference to it is answered from the process environment.
    UTsetEnv("QTEST_PKG_OUT", "env");
    Fixture f;
    // Added in the reverse of the order needed: A0 refers to A1 and A1 to A2, so writing them as
    // they come would use values not yet there. Resolved from the end, A2 is "c", A1 is "c/b+env"
    // and A0 is "c/b+env/a". Both forms of reference work, and the '+' is no part of a name.
    f.add("QTEST_PKG_A0", "$QTEST_PKG_A1/a", thePlain);
    f.add("QTEST_PKG_A1", "${QTEST_PKG_A2}/b+$QTEST_PKG_OUT", thePlain);
    f.add("QTEST_PKG_A2", "c", thePlain);
    f.vars.resolve();
    EXPECT_EQ(env("QTEST_PKG_A2"), "c");
    EXPECT_EQ(env("QTEST_PKG_A1"), "c/b+env");
    EXPECT_EQ(env("QTEST_PKG_A0"), "c/b+env/a");
    EXPECT_EQ(f.vars.errors().size(), 0);
    // Counts the store's own variables; the one taken from the environment is not among them.
    EXPECT_EQ(f.vars.resolved().size(), 3);
}

TEST(UT_PackageVariables, CyclesGiveOneErrorAndAreNotWritten)
{
    support::SavedVariables saved{"QTEST_PKG_A", "QTEST_PKG_B"};
    UTunsetEnv("QTEST_PKG_A");
    UTunsetEnv("QTEST_PKG_B");
    Fixture f;
    f.add("QTEST_PKG_A", "$QTEST_PKG_B", thePlain);
    f.add("QTEST_PKG_B", "$QTEST_PKG_A", thePlain);
    f.vars.resolve();
    // The cycle has two members but is reported once.
    ASSERT_EQ(f.vars.errors().size(), 1);
    EXPECT_STREQ(f.vars.errors()[0].c_str(),
                 "Circular reference detected: QTEST_PKG_B, QTEST_PKG_A");
    EXPECT_EQ(env("QTEST_PKG_A"), "<unset>");
    EXPECT_EQ(env("QTEST_PKG_B"), "<unset>");
    // The store collects its errors in errors(); report() is what brings them into the log.
    f.vars.report();
    EXPECT_TRUE(f.log.hasErrors());
    EXPECT_EQ(f.log.errors().size(), 1);
    // The error is printed although the log is not verbose, whereas resolved values are left out
    // in that mode.
    EXPECT_STREQ(f.log.text(false).c_str(),
                 "Resolved variables:\n"
                 "ERROR: Circular reference detected: QTEST_PKG_B, QTEST_PKG_A\n\n");
}

TEST(UT_PackageVariables, CycleBehindAReferenceLeavesTheReferrerWritten)
{
    support::SavedVariables saved{"QTEST_PKG_P", "QTEST_PKG_Q", "QTEST_PKG_R"};
    for (const char* name : {"QTEST_PKG_P", "QTEST_PKG_Q", "QTEST_PKG_R"})
        UTunsetEnv(name);
    Fixture f;
    f.add("QTEST_PKG_Q", "q$QTEST_PKG_R", thePlain);
    f.add("QTEST_PKG_R", "r$QTEST_PKG_Q", thePlain);
    // P points into the cycle without being part of it.
    f.add("QTEST_PKG_P", "p$QTEST_PKG_Q", thePlain);
    f.vars.resolve();
    EXPECT_EQ(env("QTEST_PKG_Q"), "<unset>");
    EXPECT_EQ(env("QTEST_PKG_R"), "<unset>");
    // Q is never written, so the reference to it becomes empty and "p$QTEST_PKG_Q" leaves "p".
    EXPECT_EQ(env("QTEST_PKG_P"), "p");
    // Walked from Q and again from P, the cycle closes at each of its two names.
    ASSERT_EQ(f.vars.errors().size(), 2);
    // The order of the names depends on where the walk entered the cycle, so either order is
    // accepted.
    for (const UT_StringHolder& error : f.vars.errors())
        EXPECT_TRUE(error == UT_StringHolder("Circular reference detected: QTEST_PKG_Q, QTEST_PKG_R") ||
                    error == UT_StringHolder("Circular reference detected: QTEST_PKG_R, QTEST_PKG_Q"))
            << error.c_str();
}

TEST(UT_PackageVariables, RejectedAssignments)
{
    Fixture f;
    f.add("QUILLON_DESKTOP_PATH", "/a", theSearch);
    // The second attempt is there to show that an unsupported name is reported once: the log holds
    // two warnings further down, and the other one is about PATH.
    f.add("QUILLON_DESKTOP_PATH", "/b", theSearch);
    EXPECT_EQ(slot(f.vars, "QUILLON_DESKTOP_PATH"), "<none>");

    // A path list takes text and refuses a bool, which the warning shows as "1".
    f.vars.add(UT_StringHolder("PATH"), Value(true), theSystem, 2);
    EXPECT_EQ(slot(f.vars, "PATH"), "<none>");
    // One slot for two rejected names: the unsupported variable took none, PATH did.
    EXPECT_EQ(f.vars.values().size(), 1); // the rejected slot stays without a name
    EXPECT_EQ(f.vars.slotName(0).length(), 0);

    ASSERT_EQ(f.log.warnings().size(), 2);
    EXPECT_STREQ(f.log.warnings()[0].c_str(), "Unsupported var QUILLON_DESKTOP_PATH");
    EXPECT_STREQ(f.log.warnings()[1].c_str(), "Wrong value 1 for var PATH");

    // A plain variable takes any value's text.
    f.vars.add(UT_StringHolder("QTEST_PKG_N"), Value(int64_t(5)), thePlain, 2);
    EXPECT_EQ(slot(f.vars, "QTEST_PKG_N"), "5");

    // A reset drops the values and the memory of which names were reported, but keeps the log and
    // its messages. The third warning is therefore added to the two from before.
    f.vars.reset();
    EXPECT_EQ(f.vars.values().size(), 0);
    EXPECT_EQ(f.vars.log(), &f.log);
    f.add("QUILLON_DESKTOP_PATH", "/a", theSearch);
    EXPECT_EQ(f.log.warnings().size(), 3); // reported again after a reset
}

TEST(UT_PackageVariables, ReportListsResolvedValuesAndHidesSecrets)
{
    support::SavedVariables saved{"QTEST_PKG_PLAIN", "QUILLON_BEARER_TOKENS", "QTEST_DB_PASSWD",
                                  "QTEST_PKG_PROXY", "QUILLON_PATH"};
    for (const char* name : {"QTEST_PKG_PLAIN", "QUILLON_BEARER_TOKENS", "QTEST_DB_PASSWD",
                             "QTEST_PKG_PROXY", "QUILLON_PATH"})
        UTunsetEnv(name);
    Fixture f;
    f.add("QTEST_PKG_PLAIN", "shown", thePlain);
    // This value and the next give nothing away, so the name must be what hides them. The proxy's
    // text carries a user part in front of its host, which isSecretValue looks for.
    f.add("QUILLON_BEARER_TOKENS", "abc123", thePlain);
    f.add("QTEST_DB_PASSWD", "hunter2", thePlain);
    f.add("QTEST_PKG_PROXY", "http://user:pw@proxy:8080", thePlain);
    f.add("QUILLON_PATH", "/pkg", theSearch);
    f.vars.resolve();

    f.vars.report();
    EXPECT_STREQ(f.log.text(false).c_str(), "Resolved variables:\n\n"); // not verbose

    // Cleared so that the second report can be compared as a whole.
    f.log.clear();
    f.log.setVerbose(true);
    f.vars.report();
    // Plain variables take one line each, in the order they were added. A path list is split into
    // one line per entry, including the "&" that came in on resolving.
    EXPECT_STREQ(f.log.text(false).c_str(), "Resolved variables:\n"
                                            "    QTEST_PKG_PLAIN : shown\n"
                                            "    QUILLON_BEARER_TOKENS : ***\n"
                                            "    QTEST_DB_PASSWD : ***\n"
                                            "    QTEST_PKG_PROXY : ***\n"
                                            "    QUILLON_PATH :\n"
                                            "        /pkg\n"
                                            "        &\n\n");
    // Callers still get the values.
    EXPECT_EQ(slot(f.vars, "QUILLON_BEARER_TOKENS"), "abc123");
    // Hiding is a matter of the report: the environment receives the full text, as child processes
    // need it.
    EXPECT_EQ(env("QTEST_PKG_PROXY"), "http://user:pw@proxy:8080");
}

TEST(UT_PackageVariables, NameSets)
{
    EXPECT_TRUE(UT_Package::isSystemPathVariable("PYTHONPATH"));
    // Names are compared with their case.
    EXPECT_FALSE(UT_Package::isSystemPathVariable("path"));
    EXPECT_TRUE(UT_Package::isSearchPathVariable("QUILLON_PATH"));
    // A null name is allowed and belongs to no set.
    EXPECT_FALSE(UT_Package::isSearchPathVariable(nullptr));
    EXPECT_TRUE(UT_Package::isUnsupportedVariable("QUILLON_RI_TEXTUREPATH"));
    // The '@' comes after the host's slash and so belongs to the path, not to a user part. In the
    // next line it stands before the host, and a user without a password is enough, whatever the
    // scheme.
    EXPECT_FALSE(UT_Package::isSecretValue("QUILLON_HOST", "http://proxy:8080/x@y"));
    EXPECT_TRUE(UT_Package::isSecretValue("QUILLON_HOST", "ftp://me@host"));
}
