// The server's log lines, its level and the texts of its result codes.
#include <server/TOVIKN_MQLog.h>

#include <UT/UT_StringHolder.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nng/nng.h>

#include <string>
#include <thread>

using testing::MatchesRegex;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace
{
/// Keeps the process-wide level as the test found it.
class TOVIKN_MQLogTest : public testing::Test
{
protected:
    void SetUp() override { myLevel = TOVIKN_getLogLevel(); }
    void TearDown() override { TOVIKN_setLogLevel(myLevel); }

private:
    int32_t myLevel = 1;
};

const char* const thePrefix = "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]: ";

std::string line(const std::string& text)
{
    return thePrefix + text + "\n";
}
} // namespace

TEST_F(TOVIKN_MQLogTest, WritersPrefixTheTimeAndPickTheirStream)
{
    CaptureStdout();
    CaptureStderr();
    TOVIKN_logInfo("MQ server: received heartbeat");
    TOVIKN_logWarning("Bad header.");
    TOVIKN_logError("MQ server: unable to parse received message!");
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(out, MatchesRegex(line("MQ server: received heartbeat") + line("Warning: Bad header\\.")));
    EXPECT_THAT(err, MatchesRegex(line("Error: MQ server: unable to parse received message!")));
}

TEST_F(TOVIKN_MQLogTest, FailedOperationsGetTheCodeText)
{
    CaptureStderr();
    TOVIKN_logError("MQ server: failed to open socket for server!", NNG_ECONNREFUSED);
    TOVIKN_logError("Worker opening socket failed!\n", 101);
    EXPECT_THAT(GetCapturedStderr(),
                MatchesRegex(line(std::string("Error: MQ server: failed to open socket for server!: ") +
                                  nng_strerror(NNG_ECONNREFUSED)) +
                             thePrefix + "Error: Worker opening socket failed!\n: MQ error #101\n"));

    CaptureStdout();
    TOVIKN_logInfo("text", 102);
    TOVIKN_logWarning("text", 5);
    const std::string out = GetCapturedStdout();
    EXPECT_THAT(out, MatchesRegex(line("text: MQ error #102") + thePrefix + "Warning: text: " +
                                  nng_strerror(5) + "\n"));
}

TEST_F(TOVIKN_MQLogTest, TextsEndingInANewlineLeaveAnEmptyLine)
{
    CaptureStderr();
    TOVIKN_logError("MQ worker not in valid state for initializing!\n");
    EXPECT_THAT(GetCapturedStderr(),
                MatchesRegex(std::string(thePrefix) + "Error: MQ worker not in valid state for initializing!\n\n"));
}

TEST_F(TOVIKN_MQLogTest, WritersDoNotTestTheLevel)
{
    // The call sites test the level; a writer called anyway writes its line.
    TOVIKN_setLogLevel(0);
    EXPECT_EQ(TOVIKN_getLogLevel(), 0);
    CaptureStdout();
    TOVIKN_logInfo("x");
    EXPECT_THAT(GetCapturedStdout(), MatchesRegex(line("x")));
    TOVIKN_setLogLevel(3);
    EXPECT_EQ(TOVIKN_getLogLevel(), 3);
}

TEST_F(TOVIKN_MQLogTest, LevelsSayWhatIsWritten)
{
    struct Case
    {
        int32_t level;
        bool errors, warnings, info;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, false}, {2, true, true, false}, {3, true, true, true}};
    for (const Case& c : cases)
    {
        TOVIKN_setLogLevel(c.level);
        EXPECT_EQ(TOVIKN_logsErrors(), c.errors) << c.level;
        EXPECT_EQ(TOVIKN_logsWarnings(), c.warnings) << c.level;
        EXPECT_EQ(TOVIKN_logsInfo(), c.info) << c.level;
    }
}

TEST_F(TOVIKN_MQLogTest, TimestampAlone)
{
    CaptureStdout();
    TOVIKN_logTimestamp(stdout);
    std::fflush(stdout);
    EXPECT_THAT(GetCapturedStdout(), MatchesRegex(thePrefix));
}

TEST(TOVIKN_MQLog, TimePrefixIsTenCharacters)
{
    struct Case
    {
        int hour, minute, second;
        const char* text;
    };
    const Case cases[] = {{23, 59, 59, "23:59:59: "}, {0, 0, 0, "00:00:00: "}, {9, 5, 7, "09:05:07: "}};
    for (const Case& c : cases)
    {
        std::tm time{};
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        time.tm_mday = 1;
        time.tm_year = 124;
        char buffer[theTOVIKNTimePrefixSize];
        TOVIKN_formatTimePrefix(time, buffer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(std::strlen(buffer), 10u);
    }
}

TEST(TOVIKN_MQLog, ErrorStrings)
{
    struct Case
    {
        int32_t code;
        const char* text;
    };
    const Case nng[] = {{1, nullptr}, {5, nullptr}, {31, nullptr}, {1000, nullptr}, {0x10000000, nullptr}};
    for (const Case& c : nng)
        EXPECT_STREQ(TOVIKN_errorString(c.code), nng_strerror(c.code)) << c.code;
    const Case ours[] = {{0, "MQ error #0"},         {32, "MQ error #32"},
                         {101, "MQ error #101"},     {102, "MQ error #102"},
                         {103, "MQ error #103"},     {107, "MQ error #107"},
                         {406, "MQ error #406"},     {701, "MQ error #701"},
                         {999, "MQ error #999"},     {0x10000001, "MQ error #268435457"},
                         {-1, "MQ error #-1"},       {INT32_MIN, "MQ error #-2147483648"}};
    for (const Case& c : ours)
        EXPECT_STREQ(TOVIKN_errorString(c.code), c.text) << c.code;
    EXPECT_STREQ(TOVIKN_errorString(5), "Timed out");
}

TEST(TOVIKN_MQLog, ErrorTextBufferIsPerThread)
{
    const char* mine = TOVIKN_errorString(101);
    std::string theirs;
    std::thread other([&] {
        const char* text = TOVIKN_errorString(102);
        theirs = text;
        EXPECT_NE(text, mine);
    });
    other.join();
    EXPECT_STREQ(mine, "MQ error #101");
    EXPECT_EQ(theirs, "MQ error #102");
}

TEST(TOVIKN_MQLog, EscapeLogText)
{
    struct Case
    {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"worker-3", "worker-3"},
        {"", ""},
        {"a b \"c\" \\d", "a b \"c\" \\d"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"a\r\nb", "\"a\\r\\nb\""},
        {"\x1b[31mred", "\"\\x1b[31mred\""},
        {"tab\there\x7f", "\"tab\\there\\x7f\""},
        {"caf\xc3\xa9\n\"", "\"caf\\xc3\\xa9\\n\\\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TOVIKN_escapeLogText(UT_StringHolder(c.text)), c.escaped) << c.text;

    // A NUL inside the text is escaped too.
    EXPECT_EQ(TOVIKN_escapeLogText(UT_StringHolder("a\0b", 3)), "\"a\\0b\"");
    // A name that needs nothing is shared, not copied.
    UT_StringHolder name("worker-3");
    EXPECT_EQ(TOVIKN_escapeLogText(name).rep(), name.rep());
}
