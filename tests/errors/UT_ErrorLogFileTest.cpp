// Tests of the error-record log file: levels, the line format, repeats within 3 seconds, the
// file moved aside for size, and the console echo.

#include <UT/UT_Error.h>
#include <UT/UT_ErrorLog.h>
#include <UT/UT_ErrorLogFile.h>
#include <UT/UT_ErrorManager.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_TextBuffer.h>

#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>

namespace
{
// Noon UTC, which keeps the local date on the 5th in zones from UTC-12 to UTC+11; the dated backup
// test relies on a one-digit day.
time_t theNow = 1709640000; // 2024-03-05, a day below 10

// Reads the variable on every call, so a test moves the log's time just by changing theNow.
time_t testClock() { return theNow; }

// Formats in the local zone, so the expected stamps hold wherever the tests run. The result must
// fit in 64 bytes with its terminator; the longest format here gives 21 characters.
std::string localTime(const char* format, time_t when)
{
    struct tm local;
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

// One whole expected line of the log file. The caller passes the severity label with its padding
// as part of the text.
std::string line(time_t when, const std::string& text)
{
    return localTime("%Y-%m-%d %H:%M:%S: ", when) + text + "\n";
}

// Each test gets its own folder, message file and log object. The clock is shared by the whole
// process, so SetUp installs it and TearDown takes it out again.
class ErrorLogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests advance the time, so each one has to start from the same moment.
        theNow = 1709640000;
        UT_ErrorLog::setClock(testClock);
        // Each line pairs a code with its text. The record's message fills the %s: code 3 with
        // "now" is logged as "note now".
        myFolder.writeFile("cat", "1 disk full\n2 low memory\n3 note %s\n");
        myType = myFolder.path("cat");
        myLog = myFolder.path("errors.log");
        myFile.setFileName(myLog.c_str());
    }
    void TearDown() override { UT_ErrorLog::setClock(nullptr); }

    // The record's type is the path of the message file, which is how a code finds its text.
    void log(int32_t code, int32_t severity, const char* message = nullptr)
    {
        UT_Error record(myType.c_str(), code, message, severity, nullptr);
        myFile.logError(&record);
    }

    TestFolder myFolder;
    std::string myType;
    std::string myLog;
    UT_ErrorLogFile myFile;
};
} // namespace

TEST_F(ErrorLogFileTest, LevelsAndLineFormat)
{
    EXPECT_EQ(myFile.fileLevel, 3);
    log(2, 3);
    theNow += 1;
    log(1, 4);
    // Severity 2 is under the file level of 3, so this record must be missing from the text
    // compared below.
    log(3, 2, "quiet");
    myFile.logError(nullptr);
    EXPECT_EQ(readTestFile(myLog), line(theNow - 1, "Warning:     low memory") +
                                       line(theNow, "Error:       disk full"));
    myFile.fileLevel = 1;
    log(3, 2, "now");
    EXPECT_NE(readTestFile(myLog).find(line(theNow, "note now")), std::string::npos);
}

TEST_F(ErrorLogFileTest, RepeatsWithinThreeSecondsAreQuiet)
{
    const time_t start = theNow;
    // Repeats come at start + 1 to start + 9, each one second after the last. Those from start + 3
    // on stay quiet too, so the window runs from the latest repeat and not from the line written.
    for (int i = 0; i < 10; ++i, ++theNow)
    {
        log(1, 4);
        if (i == 4)
            log(2, 4); // another text in the burst is written once too
    }
    // The loop leaves the time at start + 10 and the last repeat was at start + 9, so this makes
    // it start + 12.
    theNow += 2; // 3 s since the last repeat
    log(1, 4);
    EXPECT_EQ(readTestFile(myLog), line(start, "Error:       disk full") +
                                       line(start + 4, "Error:       low memory") +
                                       line(theNow, "Error:       disk full"));
}

TEST_F(ErrorLogFileTest, MovedAsideForSize)
{
    myFolder.writeFile("errors.log", std::string(1500, 'x'));
    myFile.maxFileSize = 1000;
    myFile.resetHeader = [](UT_TextBuffer& header) { header.appendPrintf("header line"); };
    log(1, 4);
    EXPECT_EQ(readTestFile(myLog + ".old"), std::string(1500, 'x'));
    EXPECT_EQ(readTestFile(myLog), "log file reset.\nheader line\n" + line(theNow, "Error:       disk full"));
    // The new file holds about 72 bytes against the limit of 1000. Another move would replace the
    // 1500 bytes in the .old file.
    log(2, 4); // small again: appended
    EXPECT_EQ(readTestFile(myLog + ".old").size(), 1500u);

    // The dated backup carries the date, its day padded with a blank.
    myFile.datedBackup = true;
    myFile.resetHeader = nullptr;
    std::remove(myLog.c_str());
    myFolder.writeFile("errors.log", std::string(1200, 'y'));
    // Gets past the three-second window; otherwise "disk full" would count as a repeat of the
    // first record and stay quiet.
    theNow += 10;
    log(1, 4);
    // For 5 March 2024 the name ends in "_2024_03_ 5.old".
    const std::string dated = myLog + "_" + localTime("%Y_%m_%e", theNow) + ".old";
    EXPECT_NE(dated.find("_ 5.old"), std::string::npos) << dated;
    EXPECT_EQ(readTestFile(dated), std::string(1200, 'y'));
    EXPECT_EQ(readTestFile(myLog), "log file reset.\n" + line(theNow, "Error:       disk full"));
}

TEST_F(ErrorLogFileTest, ConsoleEcho)
{
    UT_ErrorLog::resetFirstStampTime();
    myFile.echoToConsole = true;
    myFile.consoleLevel = 4;
    myFile.consolePrefix = UT_StringHolder("pfx: ");
    testing::internal::CaptureStderr();
    log(1, 4);
    log(2, 3); // below the console level
    const std::string err = testing::internal::GetCapturedStderr();
    // The console stamp has the time of day only, and the prefix stands between it and the label.
    EXPECT_EQ(err, "[" + localTime("%H:%M:%S", theNow) + "] pfx: Error:       disk full\n");

    // A file that cannot be opened leaves the echo.
    myFile.setFileName(myFolder.root().c_str());
    theNow += 5;
    testing::internal::CaptureStderr();
    log(1, 5);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fatal error: disk full"), std::string::npos);
}

TEST_F(ErrorLogFileTest, NamesAndTheManagersRecords)
{
    UTsetEnv("ERRLOG_TEST_DIR", myFolder.root().c_str());
    UT_ErrorLogFile named;
    named.setFileName("${ERRLOG_TEST_DIR}/x.log");
    EXPECT_EQ(std::string(named.fileName()), myFolder.path("x.log"));
    UTsetEnv("ERRLOG_TEST_DIR", nullptr);
    UT_ErrorLogFile none;
    none.setFileName("");
    UT_Error record("Common", 1, nullptr, 5, nullptr);
    none.logError(&record); // disabled: nothing, no crash

    // Records that a manager stores reach the process-wide file; the instance stays for the
    // process, so look at it in a child.
    const std::string log = myLog;
    const std::string type = myType;
    // The child exits with 0 only if the file holds exactly the first manager's line, which also
    // proves that setNoErrorLog kept "disk full" out. Leaving through _Exit skips the static
    // destructors and exit handlers.
    EXPECT_EXIT(
        {
            UT_ErrorLogFile::instance()->setFileName(log.c_str());
            UT_ErrorManager manager;
            manager.reportError(type.c_str(), 2, nullptr, nullptr);
            UT_ErrorManager quiet;
            quiet.setNoErrorLog(true);
            quiet.reportError(type.c_str(), 1, nullptr, nullptr);
            std::_Exit(readTestFile(log) == line(theNow, "Error:       low memory") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
