// Tests of path condensing against the folder variables, the block list and the case switch.

#include "../support/ProcessState.h"

#include <UT/UT_MutableString.h>
#include <UT/UT_PathCondense.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Condenses paths against a fixed set of folder variables and checks which variable name replaces
// the leading folder. The fixture saves and sets the variables before each test, and condensed()
// fills a new variable set on each call, so a value changed in mid-test counts from the next call
// on. A refusal shows as a leading "(no) " in the returned text. The last test runs the document
// and job forms, which work on a string or buffer in place.
void setVariable(const char* name, const char* value)
{
    UTsetEnv(name, value);
    UT_EnvControl::updateVariable(name, nullptr);
}

class PathCondenseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saving comes before the first change, so what is recorded is the value from outside the
        // test.
        for (const char* name : {"QUILLON_USER_PREF_DIR", "HOME", "VELM", "JOB", "QSITE", "QUILLON_TEMP_DIR",
                                 "QROOT", "QUILLON_CONDENSE_BLOCKLIST", "QUILLON_CASE_SENSITIVE_FS"})
            mySaved.save(name);
        setVariable("QUILLON_USER_PREF_DIR", "/u/prefs");
        setVariable("HOME", "/u");
        setVariable("VELM", "/shows/velm");
        setVariable("JOB", "/shows");
        setVariable("QSITE", "/u"); // the same folder as HOME: HOME comes first
        setVariable("QUILLON_TEMP_DIR", "/tmp/q");
        setVariable("QROOT", "/opt/q/");
        setVariable("QUILLON_CONDENSE_BLOCKLIST", nullptr);
        setVariable("QUILLON_CASE_SENSITIVE_FS", nullptr);
    }

    static std::string condensed(const char* path)
    {
        UT_PathVariableSet set;
        set.fill();
        UT_TextBuffer out;
        // The old text tells two refusals apart: an empty or null path leaves it standing, while a
        // path that no folder matches is still copied into out.
        out.append("untouched", 9);
        const bool done = UTcondensePath(out, path, set.values, set.names, set.theCount);
        return (done ? "" : "(no) ") + std::string(out.c_str());
    }

    support::SavedVariables mySaved;
};
} // namespace

TEST_F(PathCondenseTest, LongestLeadingFolderWins)
{
    // "/u/prefs/a.txt" lies below both "/u" and "/u/prefs", and the longer one wins. "/ux/file"
    // shares the bytes "/u" but not a whole folder name, so it is refused.
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/u/prefs/a.txt", "$QUILLON_USER_PREF_DIR/a.txt"},
        {"/u/docs", "$HOME/docs"},
        {"/u", "$HOME"},
        {"/ux/file", "(no) /ux/file"},
        {"/U/Docs", "$HOME/Docs"},
        {"/shows/velm/s1", "$VELM/s1"},
        {"/shows/other", "$JOB/other"},
        {"/tmp/q/x", "$QUILLON_TEMP_DIR/x"},
        {"/opt/q/x", "(no) /opt/q/x"}, // a value ending in '/' matches only itself
        {"/opt/q/", "$QROOT"},
        {"", "untouched"},
        {nullptr, "untouched"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(condensed(c.path), std::string(c.path && *c.path ? "" : "(no) ") + c.expected)
            << (c.path ? c.path : "(null)");
}

TEST_F(PathCondenseTest, BlockListAndCase)
{
    setVariable("QUILLON_CONDENSE_BLOCKLIST", "HOME");
    EXPECT_EQ(condensed("/u/docs"), "$QSITE/docs");
    // "Q*" also covers QUILLON_TEMP_DIR, and the '^' entry takes it out again. "/u/prefs/a" cannot
    // fall back to the shorter "/u", since HOME and QSITE are blocked too.
    setVariable("QUILLON_CONDENSE_BLOCKLIST", "Q*, HOME ^QUILLON_TEMP_DIR");
    EXPECT_EQ(condensed("/u/docs"), "(no) /u/docs");
    EXPECT_EQ(condensed("/u/prefs/a"), "(no) /u/prefs/a");
    EXPECT_EQ(condensed("/tmp/q/a"), "$QUILLON_TEMP_DIR/a");
    setVariable("QUILLON_CONDENSE_BLOCKLIST", nullptr);

    setVariable("QUILLON_CASE_SENSITIVE_FS", "1");
    EXPECT_EQ(condensed("/U/docs"), "(no) /U/docs");
    EXPECT_EQ(UTpathPrefixLength("/u", "/U/x", 4), 0);
    setVariable("QUILLON_CASE_SENSITIVE_FS", nullptr);
    // The result is the length of the matched folder, 2 for "/u"; the last argument is the length
    // of the path. A backslash does not end a folder name here.
    EXPECT_EQ(UTpathPrefixLength("/u", "/U/x", 4), 2);
    EXPECT_EQ(UTpathPrefixLength("/u", "/u\\x", 4), 0);
    EXPECT_EQ(UTpathPrefixLength(nullptr, "/u", 2), 0);
    EXPECT_EQ(UTpathPrefixLength("", "/u", 2), 0);
}

TEST_F(PathCondenseTest, DocumentAndJobForms)
{
    UT_MutableString path("/shows/velm/a/b", true);
    EXPECT_TRUE(UTcondenseDocumentPath(path));
    EXPECT_STREQ(path.c_str(), "$VELM/a/b");
    UT_MutableString other("/shows/x", true);
    // "/shows/x" lies below JOB but not below VELM: the document form refuses it and leaves the
    // text alone, so the job form can use it below.
    EXPECT_FALSE(UTcondenseDocumentPath(other));
    EXPECT_STREQ(other.c_str(), "/shows/x");

    UT_TextBuffer text;
    text.append("/shows/velm", 11);
    EXPECT_TRUE(UTcondenseDocumentPathInBuffer(text));
    EXPECT_STREQ(text.c_str(), "$VELM");

    EXPECT_TRUE(UTcondenseJobPath(other));
    EXPECT_STREQ(other.c_str(), "$JOB/x");
    UT_MutableString elsewhere("/u/x", true);
    EXPECT_FALSE(UTcondenseJobPath(elsewhere));
    EXPECT_STREQ(elsewhere.c_str(), "/u/x");

    // Out's own text as the path.
    UT_TextBuffer self;
    self.append("/u/docs/f", 9);
    UT_PathVariableSet set;
    set.fill();
    // The path points into the output buffer, so it must be read before it is overwritten; the
    // result is also longer, 12 characters from 9.
    EXPECT_TRUE(UTcondensePath(self, self.c_str(), set.values, set.names, set.theCount));
    EXPECT_STREQ(self.c_str(), "$HOME/docs/f");
    UT_TextBuffer none;
    none.append("/nowhere", 8);
    EXPECT_FALSE(UTcondensePath(none, none.c_str(), set.values, set.names, set.theCount));
    EXPECT_STREQ(none.c_str(), "/nowhere");
}
