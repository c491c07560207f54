// Tests of the error log's threshold and once-only filter.

#include <UT/UT_ErrorLog.h>

#include <gtest/gtest.h>

#include <string>

TEST(UT_ErrorLog, ThresholdAndOnceFilter)
{
    UT_ErrorLog::clearOnceFilter();
    UT_ErrorLog::setVerbosity(-5);
    EXPECT_EQ(UT_ErrorLog::getVerbosity(), -1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(UT_ErrorLog::printError("disk %s", "full"), 0);
    UT_ErrorLog::setVerbosity(0);
    EXPECT_EQ(UT_ErrorLog::printWarning("low %d", 1), 0);
    EXPECT_EQ(UT_ErrorLog::printError("disk %s", "full"), 9);
    EXPECT_EQ(UT_ErrorLog::printError("disk %s", "full"), 0);
    EXPECT_EQ(UT_ErrorLog::printErrorAlways("disk %s", "full"), 9);
    UT_ErrorLog::setVerbosity(1);
    EXPECT_EQ(UT_ErrorLog::printWarning("low %d", 1), 5);
    UT_ErrorLog::clearOnceFilter();
    EXPECT_EQ(UT_ErrorLog::printError("disk full"), 9);
    const std::string said = testing::internal::GetCapturedStderr();
    UT_ErrorLog::setVerbosity(-1);
    UT_ErrorLog::clearOnceFilter();

    // "[HH:MM:SS] text" per line.
    const std::string lines[] = {"disk full", "disk full", "low 1", "disk full"};
    size_t at = 0;
    for (const std::string& line : lines)
    {
        ASSERT_LT(at, said.size()) << said;
        EXPECT_EQ(said[at], '[');
        EXPECT_EQ(said.substr(at + 9, 2), "] ") << said;
        EXPECT_EQ(said.substr(at + 11, line.size() + 1), line + "\n") << said;
        at += 11 + line.size() + 1;
    }
    EXPECT_EQ(at, said.size()) << said;
}
