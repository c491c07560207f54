// The server binary's command line and life cycle, seen from outside: the usage text and exit
// codes of bad options, the banner and connection file, log-file redirection, log levels, the
// remote kill, idle shutdown, persistent mode and the signal exits.
#include "TOVIKN_MQServerProcess.h"
#include "TOVIKN_MQTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

using namespace mqprocess;
using namespace mqtest;

namespace
{
/// Long enough for any start or stop; the main loop looks at the server every 500 ms.
constexpr int theEndTimeoutMs = 5000;

std::string usageText()
{
    return readWholeFile(std::string(QUILLON_TEST_SOURCE_DIR) + "/tovik_mq_usage.txt");
}

UT_StringHolder addressOf(const StartedServer& server)
{
    return mqtest::addressOf(server.port());
}

void expectExit(ServerProcess& process, int code)
{
    const std::optional<End> end = process.waitForEnd(theEndTimeoutMs);
    ASSERT_TRUE(end.has_value()) << "still running";
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(end->exitCode, code) << process.standardError();
}

TEST(TOVIKN_mqMain, UsageTextIsTheGoldenCopy)
{
    const std::string usage = usageText();
    ASSERT_FALSE(usage.empty());
    // Guards the copy against editors: the help ends with an empty line, and the row on the URL
    // path ends with a blank.
    EXPECT_NE(usage.find("and url relative path \n"), std::string::npos);
    EXPECT_EQ(usage.substr(usage.size() - 3), ".\n\n");
}

TEST(TOVIKN_mqMain, BadCommandLinesPrintTheirMessageAndTheUsage)
{
    struct Case
    {
        std::vector<std::string> words;
        std::string message; // before the usage text
    };
    const Case cases[] = {
        {{"-p", "70000"}, "Bad port: 70000. Expected between 0 and 65535\n"},
        {{"-p", "-1"}, "Bad port: -1. Expected between 0 and 65535\n"},
        {{"-p", "99999999999"}, "Bad port: 2147483647. Expected between 0 and 65535\n"},
        {{"-p65536"}, "Bad port: 65536. Expected between 0 and 65535\n"},
        // An option given twice keeps its last occurrence.
        {{"-p", "1", "-p", "70000"}, "Bad port: 70000. Expected between 0 and 65535\n"},
        {{"-n", "0"}, "Bad max connections: 0.\n"},
        {{"-n", "-3"}, "Bad max connections: -3.\n"},
        {{"-n", "many"}, "Bad max connections: 0.\n"},
        {{"-l", "4"}, "Log level must be between 0 and 3: 4.\n"},
        {{"-l", "-1"}, "Log level must be between 0 and 3: -1.\n"},
        // Checked in the order port, connections, level.
        {{"-l", "7", "-n", "0", "-p", "70000"}, "Bad port: 70000. Expected between 0 and 65535\n"},
        {{"-l", "7", "-n", "0"}, "Bad max connections: 0.\n"},
        // A letter the options lack, alone or behind known ones, and a word left over.
        {{"-z"}, ""},
        {{"-rz"}, ""},
        {{"-i", "127.0.0.1", "extra"}, ""},
        {{"--", "-i", "127.0.0.1"}, ""},
    };
    const std::string usage = usageText();
    for (const Case& c : cases)
    {
        std::string words;
        for (const std::string& w : c.words)
            words += w + " ";
        SCOPED_TRACE(words);
        ServerProcess run(c.words);
        expectExit(run, 1);
        EXPECT_EQ(run.standardError(), c.message + usage);
        EXPECT_EQ(run.standardOutput(), "");
    }
}

TEST(TOVIKN_mqMain, OneConnectionIsRefusedByTheStartWith406)
{
    ServerProcess run({"-i", "127.0.0.1", "-p", "0", "-n", "1", "-c", "@/connection.txt"});
    expectExit(run, 406 & 0xFF);
    EXPECT_NE(run.standardError().find(
                  "Error: MQ server: number of connections must be at least 2 (num_connections: 1)!\n"),
              std::string::npos)
        << run.standardError();
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(readWholeFile(run.path("connection.txt")), "");
}

TEST(TOVIKN_mqMain, FailedStartsExitWithTheirCode)
{
    // A server that holds a message port and an HTTP port.
    StartedServer holder({"-w", "0", "2", "api"});
    ASSERT_TRUE(holder.started());
    struct Case
    {
        std::vector<std::string> words;
        std::string error;
    };
    const Case cases[] = {
        {{"-p", std::to_string(holder.banner().messagePort)}, "Address in use"},
        {{"-p", "0", "-w", std::to_string(holder.banner().httpPort), "2", "api"},
         "Error: MQ server: failed to start http server"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> words = {"-i", "127.0.0.1", "-c", "@/connection.txt"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(c.words[1]);
        ServerProcess run(words);
        expectExit(run, NNG_EADDRINUSE & 0xFF);
        EXPECT_NE(run.standardError().find(c.error), std::string::npos) << run.standardError();
        // Neither banner nor connection file for a server that did not start.
        EXPECT_EQ(run.standardOutput(), "");
        EXPECT_EQ(readWholeFile(run.path("connection.txt")), "");
    }
    EXPECT_TRUE(holder.isRunning());
}

TEST(TOVIKN_mqMain, BannerAndConnectionFile)
{
    StartedServer server;
    ASSERT_TRUE(server.started());
    const Banner& banner = server.banner();
    EXPECT_EQ(banner.address, "127.0.0.1");
    EXPECT_NE(banner.messagePort, 0);
    EXPECT_EQ(banner.messagePortAgain, banner.messagePort);
    EXPECT_EQ(banner.httpPort, 0);

    const std::string text = "TOVIK_MQ 127.0.0.1 " + std::to_string(banner.messagePort) + " " +
                             std::to_string(banner.messagePort) + " 0\n" + theBannerSecondLine;
    // The file has no final newline; standard output has one, and at level 1 nothing else.
    EXPECT_EQ(readWholeFile(server.connectionFile()), text);
    EXPECT_EQ(server.standardOutput(), text + "\n");
    EXPECT_EQ(server.standardError(), "");
}

TEST(TOVIKN_mqMain, DefaultsReachTheServer)
{
    // Without -p, -n, -s, -r and -t: any free port, 1024 workers, not persistent, the idle limit
    // the server starts with. A -w that runs out of words counts as not given: no HTTP port.
    ServerProcess run({"-i", "127.0.0.1", "-l", "3", "-c", "@/connection.txt", "-w", "0", "64"});
    ASSERT_TRUE(run.waitForText(run.path("connection.txt"), theBannerSecondLine));
    const std::optional<Banner> banner = parseBanner(readWholeFile(run.path("connection.txt")));
    ASSERT_TRUE(banner.has_value());
    EXPECT_EQ(banner->httpPort, 0);
    const std::string out = run.standardOutput();
    EXPECT_NE(out.find("MQ server: using ip=127.0.0.1, toviknet_port=0, max_connections=1024, "
                       "persistent=false."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("MQ server: IP=127.0.0.1, relay port="), std::string::npos);
    EXPECT_EQ(out.find("setting idle kill time"), std::string::npos);
}

TEST(TOVIKN_mqMain, LogFileTakesBothStreams)
{
    const std::string relative = "sub/dir/log.txt";
    ServerProcess run({"-i", "127.0.0.1", "-p", "0", "-g", "@/" + relative, "-c",
                       "@/connection.txt"});
    ASSERT_TRUE(run.waitForText(run.path("connection.txt"), theBannerSecondLine))
        << run.standardError();
    const std::string logPath = run.path(relative);
    const std::optional<Banner> banner = parseBanner(readWholeFile(run.path("connection.txt")));
    ASSERT_TRUE(banner.has_value());

    // An error line goes to the same file, after the first line.
    EXPECT_EQ(askRaw(mqtest::addressOf(uint16_t(banner->messagePort)), {0xA2, 0xB5, 0, 1},
                     theSilenceTimeoutMs)
                  .code,
              NNG_ETIMEDOUT);
    ASSERT_TRUE(run.waitForText(logPath, "Error: MQ server: unable to parse received message!"));
    run.sendSignal(SIGTERM);
    expectExit(run, 1);

    const std::string log = readWholeFile(logPath);
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), "Logging to: " + logPath + "\n");
    EXPECT_NE(log.find("TOVIK_MQ 127.0.0.1 "), std::string::npos);
    EXPECT_NE(log.find("Force stopping server!\n"), std::string::npos);
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(run.standardError(), "");

    // The file is appended to, and the log level is checked after the redirection: its message
    // and the usage text land in the file.
    ServerProcess again({"-g", logPath, "-l", "9"});
    expectExit(again, 1);
    const std::string appended = readWholeFile(logPath);
    ASSERT_EQ(appended.compare(0, log.size(), log), 0);
    EXPECT_EQ(appended.substr(log.size()), "Logging to: " + logPath + "\n" +
                                               "Log level must be between 0 and 3: 9.\n" +
                                               usageText());
    EXPECT_EQ(again.standardError(), "");
}

TEST(TOVIKN_mqMain, LogFileThatCannotBeOpened)
{
    TestFolder folder;
    folder.writeFile("file", "not a folder\n");
    const std::string path = folder.path("file/log.txt");
    ServerProcess run({"-g", path});
    expectExit(run, 1);
    EXPECT_EQ(run.standardError(), "The specified log file \"" + path + "\" cannot be opened.\n");
}

TEST(TOVIKN_mqMain, LogLevelsFilterTheLines)
{
    struct Case
    {
        int level;
        bool errors, warnings, information;
    };
    for (const Case c : {Case{0, false, false, false}, Case{1, true, false, false},
                         Case{2, true, true, false}, Case{3, true, true, true}})
    {
        SCOPED_TRACE(c.level);
        StartedServer server({"-l", std::to_string(c.level), "-n", "4"});
        ASSERT_TRUE(server.started());
        const UT_StringHolder address = addressOf(server);
        EXPECT_EQ(askRaw(address, {0xA2, 0xB5, 0, 1, 0}, theSilenceTimeoutMs).code, NNG_ETIMEDOUT);
        expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "a"), TOVIKN_MSG_REGISTER_ACK, 0, "a");
        expectAnswer(ask(address, TOVIKN_MSG_KILL, 0, 4, "k"), TOVIKN_MSG_KILL_REFUSED, 4, "k");
        expectAnswer(ask(address, TOVIKN_MSG_HEARTBEAT, 0, 5, "h"), TOVIKN_MSG_HEARTBEAT_ACK, 5, "h");

        const std::string out = server.standardOutput();
        const std::string err = server.standardError();
        const bool error = err.find("Error: MQ server: unable to parse received message!") !=
                           std::string::npos;
        const bool warning =
            out.find("Warning: MQ server: ignoring server kill. IsPersistent=false, N Clients=1\n") !=
            std::string::npos;
        const bool information =
            std::regex_search(out, std::regex("(^|\n)\\d\\d:\\d\\d:\\d\\d: MQ server: received heartbeat\n"));
        EXPECT_EQ(error, c.errors) << err;
        EXPECT_EQ(warning, c.warnings) << out;
        EXPECT_EQ(information, c.information) << out;
        if (c.level == 0)
        {
            EXPECT_EQ(err, "");
            EXPECT_EQ(out, readWholeFile(server.connectionFile()) + "\n");
        }
    }
}

TEST(TOVIKN_mqMain, KillIsRefusedWhileAClientIsRegistered)
{
    StartedServer server({"-l", "3", "-n", "4"});
    ASSERT_TRUE(server.started());
    const UT_StringHolder address = addressOf(server);
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "a"), TOVIKN_MSG_REGISTER_ACK, 0, "a");
    expectAnswer(ask(address, TOVIKN_MSG_KILL, 0, 7, "boss"), TOVIKN_MSG_KILL_REFUSED, 7, "boss");
    EXPECT_TRUE(server.isRunning());

    EXPECT_EQ(ask(address, TOVIKN_MSG_UNREGISTER, 0, 0, "a", {}, theSilenceTimeoutMs).code,
              NNG_ETIMEDOUT);
    expectAnswer(ask(address, TOVIKN_MSG_KILL, 0, 8, "boss"), TOVIKN_MSG_KILL_ACCEPTED, 8, "boss");
    expectExit(server, 0);
    const std::string out = server.standardOutput();
    EXPECT_NE(out.find("MQ server: remote kill server received\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MQ server: stopped\n"), std::string::npos) << out;
}

TEST(TOVIKN_mqMain, IdleShutdown)
{
    // A trailing -c names no file and is no usage error; the banner tells the port.
    ServerProcess run({"-i", "127.0.0.1", "-p", "0", "-t", "1", "-c"});
    ASSERT_TRUE(run.waitForOutput(theBannerSecondLine)) << run.standardError();
    expectExit(run, 0);
    std::smatch match;
    const std::string err = run.standardError();
    ASSERT_TRUE(std::regex_search(err, match,
                                  std::regex("Error: MQ server: automatically shutting down MQ due "
                                             "to no network activity in last (\\d+) seconds\n")))
        << err;
    // The main loop looks every 500 ms, so the first look past the limit says 1 (2 on a
    // machine too busy to wake on time).
    EXPECT_LE(std::stoi(match[1]), 2);
}

TEST(TOVIKN_mqMain, TrafficKeepsAnIdleLimitedServerRunning)
{
    StartedServer server({"-t", "1", "-l", "3", "-n", "4"});
    ASSERT_TRUE(server.started());
    EXPECT_NE(server.standardOutput().find("MQ server: setting idle kill time: "), std::string::npos);
    const UT_StringHolder address = addressOf(server);
    for (int i = 0; i < 8; ++i)
    {
        expectAnswer(ask(address, TOVIKN_MSG_HEARTBEAT, 0, i, "h"), TOVIKN_MSG_HEARTBEAT_ACK, i, "h");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(server.isRunning());
    expectExit(server, 0);
}

TEST(TOVIKN_mqMain, IdleShutdownOffOrIgnored)
{
    // -t 0 switches the idle shutdown off; a persistent server ignores -t and refuses a kill
    // even with no client registered.
    StartedServer off({"-t", "0", "-l", "2", "-n", "4"});
    StartedServer persistent({"-s", "-t", "1", "-l", "3", "-n", "4"});
    ASSERT_TRUE(off.started());
    ASSERT_TRUE(persistent.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(off.isRunning());
    EXPECT_TRUE(persistent.isRunning());
    EXPECT_EQ(persistent.standardOutput().find("setting idle kill time"), std::string::npos);

    expectAnswer(ask(addressOf(persistent), TOVIKN_MSG_KILL, 0, 3, "k"), TOVIKN_MSG_KILL_REFUSED, 3,
                 "k");
    EXPECT_TRUE(persistent.waitForOutput(
        "Warning: MQ server: ignoring server kill. IsPersistent=true, N Clients=0\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(persistent.isRunning());

    expectAnswer(ask(addressOf(off), TOVIKN_MSG_KILL, 0, 4, "k"), TOVIKN_MSG_KILL_ACCEPTED, 4, "k");
    expectExit(off, 0);
}

TEST(TOVIKN_mqMain, ForceStopSignalsStopTheServerAndExitWith1)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    {
        SCOPED_TRACE(strsignal(signal));
        StartedServer server({"-l", "3", "-n", "4"});
        ASSERT_TRUE(server.started());
        // A sender parked on a registered client must not hold up the stop.
        const UT_StringHolder address = addressOf(server);
        expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "p"), TOVIKN_MSG_REGISTER_ACK, 0, "p");
        Later parked(address, TOVIKN_MSG_POST, 1, 0, "p", text("wait"));
        ASSERT_EQ(parked.sendCode(), 0);
        ASSERT_FALSE(parked.arrived(theSilenceTimeoutMs));

        server.sendSignal(signal);
        expectExit(server, 1);
        const std::string out = server.standardOutput();
        const size_t message = out.find("Force stopping server!\n");
        ASSERT_NE(message, std::string::npos) << out;
        // The server was stopped before the process ended.
        EXPECT_NE(out.find("MQ server: stopped\n", message), std::string::npos) << out;
    }
}

TEST(TOVIKN_mqMain, FatalSignalsExitWith1)
{
    for (const int signal : {SIGABRT, SIGSEGV, SIGFPE, SIGILL})
    {
        SCOPED_TRACE(strsignal(signal));
        StartedServer server({"-n", "4"});
        ASSERT_TRUE(server.started());
        server.sendSignal(signal);
        expectExit(server, 1);
        EXPECT_NE(server.standardOutput().find("Fatal error!\n"), std::string::npos);
    }
}

TEST(TOVIKN_mqMain, OtherSignalsKeepTheirDefaultAction)
{
    // Only the two sets' installed signals are taken: 10 and 12 stand in the fatal list by
    // number but are the user signals here, which end the process as they always do.
    for (const int signal : {SIGUSR1, SIGUSR2})
    {
        SCOPED_TRACE(strsignal(signal));
        StartedServer server({"-n", "4"});
        ASSERT_TRUE(server.started());
        server.sendSignal(signal);
        const std::optional<End> end = server.waitForEnd(theEndTimeoutMs);
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_EQ(end->signal, signal);
        EXPECT_EQ(server.standardOutput().find("Fatal error!"), std::string::npos);
        EXPECT_EQ(server.standardOutput().find("Force stopping server!"), std::string::npos);
    }
}
} // namespace
