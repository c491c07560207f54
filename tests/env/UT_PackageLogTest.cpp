// The package log: message lines and their lists, sections in first-begun order, appending
// another log, clearing, and the written text with and without the banner.
#include <UT/UT_PackageLog.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using UT_Package::Log;

namespace
{

std::string text(const Log& log, bool banner = false)
{
    return log.text(banner).c_str();
}

std::string written(const Log& log)
{
    std::ostringstream os;
    log.write(os);
    return os.str();
}

} // namespace

TEST(UT_PackageLog, MessagesAndTheirLists)
{
    Log log;
    log.add("INFO", "detail");
    log.add(Log::theWarningKey, "careful");
    log.add("ERROR", "broken");
    log.add(nullptr, "bare");
    log.add("OTHER", "other key");
    log.add("WARNING", "");
    log.add("ERROR", nullptr);
    log.warning("Package folder is invalid: '{}'", "/x");

    EXPECT_EQ(text(log), "INFO: detail\nWARNING: careful\nERROR: broken\nbare\nOTHER: other key\n"
                         "WARNING: Package folder is invalid: '/x'\n\n");
    ASSERT_EQ(log.warnings().size(), 2);
    EXPECT_STREQ(log.warnings()[0].c_str(), "careful");
    EXPECT_STREQ(log.warnings()[1].c_str(), "Package folder is invalid: '/x'");
    ASSERT_EQ(log.errors().size(), 1);
    EXPECT_STREQ(log.errors()[0].c_str(), "broken");
    // Adding an error message is not reporting an error: the flag is the reporter's to set.
    EXPECT_FALSE(log.hasErrors());
}

TEST(UT_PackageLog, SectionsKeepTheirFirstPlace)
{
    Log log;
    log.add("INFO", "before any section");
    log.beginSection("Processing: /a.json");
    log.add("INFO", "first");
    log.beginSection("Loading: /b.json");
    log.beginSection("Processing: /a.json"); // continues the section, which keeps its place
    log.add("INFO", "second");
    log.beginSection(nullptr);
    log.add("INFO", "after");

    const std::string expected = "Processing: /a.json\nINFO: first\nINFO: second\n\n"
                                 "Loading: /b.json\n\n"
                                 "INFO: before any section\nINFO: after\n\n";
    EXPECT_EQ(text(log), expected);
    EXPECT_EQ(written(log), expected);
    ASSERT_EQ(log.titles().size(), 2);
    EXPECT_STREQ(log.titles()[1].c_str(), "Loading: /b.json");
}

TEST(UT_PackageLog, EmptyLogsAndTheBanner)
{
    Log log;
    EXPECT_EQ(written(log), "");
    EXPECT_FALSE(log.text(true).rep());
    log.setVerbose(true);
    EXPECT_EQ(text(log, true),
              "= = = Quillon Package log = = =\n= = = = = = = = = = = = = = = =\n");
    EXPECT_EQ(text(log, false), "");

    log.add("WARNING", "w");
    EXPECT_EQ(text(log, true), "= = = Quillon Package log = = =\nWARNING: w\n\n"
                               "= = = = = = = = = = = = = = = =\n");
    log.setVerbose(false);
    EXPECT_EQ(text(log, true), "WARNING: w\n\n");
}

TEST(UT_PackageLog, AppendCopiesOnlyTheText)
{
    Log package;
    package.add("ERROR", "missing file");
    package.setHasErrors(true);

    Log manager;
    manager.beginSection("Loading: p");
    manager.append(package);
    EXPECT_EQ(text(manager), "Loading: p\nERROR: missing file\n\n\n");
    EXPECT_FALSE(manager.hasErrors());
    EXPECT_TRUE(manager.errors().isEmpty());

    // A log appended to itself takes the text it had before.
    Log self;
    self.add(nullptr, "x");
    self.append(self);
    EXPECT_EQ(text(self), "x\nx\n\n\n");
}

TEST(UT_PackageLog, ClearKeepsVerbose)
{
    Log log;
    log.setVerbose(true);
    log.setHasErrors(true);
    log.beginSection("S");
    log.add("ERROR", "e");
    log.add("WARNING", "w");
    log.clear();

    EXPECT_EQ(text(log), "");
    EXPECT_TRUE(log.titles().isEmpty());
    EXPECT_TRUE(log.errors().isEmpty());
    EXPECT_TRUE(log.warnings().isEmpty());
    EXPECT_FALSE(log.hasErrors());
    EXPECT_TRUE(log.verbose());

    // Messages go to the default text again, and the old section starts afresh.
    log.add(nullptr, "after");
    log.beginSection("S");
    log.add(nullptr, "new");
    EXPECT_EQ(text(log), "S\nnew\n\nafter\n\n");
}
