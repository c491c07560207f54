// The environment file: a table of lines against the variables they set and the messages on
// standard error (comments, quotes, '=' forms, line numbers, "&" merging), the override guard,
// the template written for a missing main file, QUILLON_NO_ENV_FILE, and reads short of memory.
#include "../support/MemorySweep.h"
#include "../support/ProcessState.h"
#include "../system/ChildRun.h"
#include "../system/TestFolder.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_EnvFile.h>
#include <UT/UT_ProcessEnv.h>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace
{

std::string env(const char* name)
{
    const char* value = UTgetEnv(name);
    return value ? value : "<unset>";
}

/// Reads the text as an environment file; answers what it wrote on standard error.
std::string parse(const TestFolder& folder, const std::string& text, bool allowOverride = true)
{
    unlink(folder.path("test.env").c_str());
    folder.writeFile("test.env", text);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(UT_EnvControl::parseEnvironmentFile(folder.path("test.env").c_str(), allowOverride));
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(UT_EnvFile, LinesSetVariables)
{
    struct Case
    {
        const char* line;
        const char* expected; // QTEST_EF's value afterwards
        const char* message;  // the first line on standard error, "" for none
    };
    const Case cases[] = {
        {"QTEST_EF = bar", "bar", ""},
        {"   QTEST_EF = bar # a note", "bar", ""},
        {"QTEST_EF = a   b", "a b", ""},
        {"QTEST_EF = 'x # y'", "'x # y'", ""},
        {"QTEST_EF = \"x # y\"", "x # y", ""},
        {"QTEST_EF = \"", "<unset>", ""}, // the empty text removes it
        {"QTEST_EF = a=b", "a=b", ""},
        {"QTEST_EF =", "<unset>", ""},
        {"QTEST_EF = ", "<unset>", ""},
        {"=QTEST_EF", "<unset>", ""},
        {"QTEST_EF", "before", "missing '=' while parsing line"},
        {"= = x", "before", "missing variable name while parsing line"},
        {"===", "before", "missing variable name while parsing line"},
        {"QTEST_EF = \"open", "before", "unbalanced quotes while parsing line"},
        {"# QTEST_EF = comment", "before", ""},
        {"QTEST_EF = $QTEST_EF_OTHER/x", "other/x", ""},
        {"QTEST_EF = \\$QTEST_EF_OTHER", "$QTEST_EF_OTHER", ""},
    };
    for (const Case& c : cases)
    {
        support::SavedVariables saved{"QTEST_EF", "QTEST_EF_OTHER"};
        UTsetEnv("QTEST_EF", "before");
        UTsetEnv("QTEST_EF_OTHER", "other");
        TestFolder folder;
        const std::string err = parse(folder, std::string(c.line) + "\n");
        EXPECT_EQ(env("QTEST_EF"), c.expected) << c.line;
        if (*c.message)
        {
            const std::string path = folder.path("test.env");
            EXPECT_EQ(err, path + ":1 " + c.message + "\n" + path + ": " + c.line + "\n") << c.line;
        }
        else
            EXPECT_EQ(err, "") << c.line;
    }
}

TEST(UT_EnvFile, LineNumbersCountCommentsNotBlankLines)
{
    support::SavedVariables saved{"QTEST_EF"};
    TestFolder folder;
    const std::string err = parse(folder, "\n\nA_QTEST=1\n# note\nB_QTEST=2\nC_QTEST=3\nbroken\n");
    EXPECT_EQ(err.substr(0, err.find('\n')),
              folder.path("test.env") + ":5 missing '=' while parsing line");
    UTunsetEnv("A_QTEST");
    UTunsetEnv("B_QTEST");
    UTunsetEnv("C_QTEST");
}

TEST(UT_EnvFile, AmpersandTakesThePreviousValueOncePerFile)
{
    support::SavedVariables saved{"QTEST_EF_P"};
    TestFolder folder;
    UTsetEnv("QTEST_EF_P", "/x");
    parse(folder, "QTEST_EF_P = /a;&\n");
    EXPECT_EQ(env("QTEST_EF_P"), "/a;/x");
    parse(folder, "QTEST_EF_P = /a;&\nQTEST_EF_P = /b;&\n");
    EXPECT_EQ(env("QTEST_EF_P"), "/b;&");

    UTunsetEnv("QTEST_EF_P");
    parse(folder, "QTEST_EF_P = /a;;&;\n");
    EXPECT_EQ(env("QTEST_EF_P"), "/a;&");
    parse(folder, "QTEST_EF_P = a&b\n");
    EXPECT_EQ(env("QTEST_EF_P"), "a&b");
}

TEST(UT_EnvFile, OverrideGuard)
{
    support::SavedVariables saved{"QTEST_EF_SET", "QTEST_EF_NEW"};
    UTsetEnv("QTEST_EF_SET", "kept");
    UTunsetEnv("QTEST_EF_NEW");
    TestFolder folder;
    const std::string err = parse(folder, "QTEST_EF_SET = changed\nQTEST_EF_NEW = new\n", false);
    EXPECT_EQ(err, "Warning: variable QTEST_EF_SET cannot be overridden in quillon.env because "
                   "QUILLON_NO_ENV_FILE_OVERRIDES is set\n");
    EXPECT_EQ(env("QTEST_EF_SET"), "kept");
    EXPECT_EQ(env("QTEST_EF_NEW"), "new");
}

TEST(UT_EnvFile, MissingFilesAndExtraFiles)
{
    TestFolder folder;
    EXPECT_FALSE(UT_EnvControl::parseEnvironmentFile(folder.path("none.env").c_str(), true));

    support::SavedVariables saved{"QTEST_EF_EXTRA"};
    folder.writeFile("extra.env", "QTEST_EF_EXTRA = from extra\n");
    const UT_StringArray before = UT_EnvControl::extraEnvironmentFiles();
    UT_StringArray files;
    files.append(UT_StringHolder(folder.path("absent.env").c_str()));
    files.append(UT_StringHolder(folder.path("extra.env").c_str()));
    UT_EnvControl::setExtraEnvironmentFiles(files);
    EXPECT_EQ(UT_EnvControl::extraEnvironmentFiles().size(), 2);
    UT_EnvControl::loadEnvironmentFiles();
    EXPECT_EQ(env("QTEST_EF_EXTRA"), "from extra");
    UT_EnvControl::setExtraEnvironmentFiles(before);
}

TEST(UT_EnvFile, ReadingShortOfMemoryFailsCleanly)
{
    // A child program reads a file whose later lines use the variables of earlier ones, and
    // sets one variable, with each of its allocations failing in turn (alone, and with every
    // later one): a variable the system cannot store fails the read (UTsetEnv answers false,
    // the variable as it was), which answers false or lets std::bad_alloc out; a read that
    // answers true set every variable.
    TestFolder folder;
    support::expectMemorySweepClean(QUILLON_PROG_MEMORY_SWEEP, {"environment", folder.root()});
}

TEST(UT_EnvFile, MainFileOncePerProcessWithItsTemplate)
{
    TestFolder folder;
    const std::string pref = "QUILLON_USER_PREF_DIR=" + folder.path("19.0");
    const std::string file = folder.path("19.0/quillon.env");

    // Switched off: neither read nor created.
    // This process exported its own preference folder at start-up: the child gets the fixture's.
    const std::vector<std::string> unset = {"QUILLON_USER_PREF_DIR", "QUILLON_NO_ENV_FILE"};
    ChildResult off = runChild(QUILLON_PROG_ENV_FILE_MAIN, {"QTEST_MAIN", "QTEST_MAIN"},
                               {pref, "QUILLON_NO_ENV_FILE=1"}, 0, unset);
    ASSERT_TRUE(off.exited(0)) << off.describe();
    EXPECT_NE(access(file.c_str(), F_OK), 0);

    // Missing: the template takes its place.
    ChildResult first = runChild(QUILLON_PROG_ENV_FILE_MAIN, {"QTEST_MAIN", "QTEST_MAIN"}, {pref}, 0, unset);
    ASSERT_TRUE(first.exited(0)) << first.describe();
    EXPECT_EQ(readTestFile(file), UTenvFileTemplate());

    // Read once: the variable the child removes after the first read stays removed.
    unlink(file.c_str());
    folder.writeFile("19.0/quillon.env", "QTEST_MAIN = one\nQTEST_KEEP = two\n");
    ChildResult read = runChild(QUILLON_PROG_ENV_FILE_MAIN, {"QTEST_MAIN", "QTEST_KEEP"}, {pref}, 0, unset);
    EXPECT_EQ(read.output, "two\n");
    ChildResult once = runChild(QUILLON_PROG_ENV_FILE_MAIN, {"QTEST_MAIN", "QTEST_MAIN"}, {pref}, 0, unset);
    EXPECT_EQ(once.output, "-\n");

    // The template is only ever created, never written over or through what is there (a file
    // that failed to read stays the user's): a link to a missing file stays as it is.
    unlink(file.c_str());
    const std::string target = folder.path("19.0/elsewhere.env");
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    ChildResult linked = runChild(QUILLON_PROG_ENV_FILE_MAIN, {"QTEST_MAIN", "QTEST_MAIN"}, {pref}, 0, unset);
    ASSERT_TRUE(linked.exited(0)) << linked.describe();
    EXPECT_NE(access(target.c_str(), F_OK), 0);
}
