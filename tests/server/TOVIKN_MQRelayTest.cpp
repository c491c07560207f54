// The server's start and stop, its passes over the event queues, the banner, the connection
// file and the idle shutdown.
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_MQClient.h>
#include <server/TOVIKN_MQEventQueues.h>
#include <server/TOVIKN_MQLog.h>
#include <server/TOVIKN_MQRelay.h>
#include <server/TOVIKN_MQWorker.h>
#include <server/TOVIKN_MessageNNG.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nng/nng.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace mqtest;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace
{
/// The number of times the text occurs in the log.
size_t occurrences(const std::string& log, const std::string& text)
{
    size_t count = 0;
    // Stepping on by one character counts overlapping matches too: "aa" occurs twice in "aaa". A
    // text that isn't in the log gives 0.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, so the result can be compared exactly. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A TCP connection that speaks the SP framing by hand, so that a test can stop halfway
/// through a request, or never read its answer.
class RawConnection
{
public:
    // Connects to the loopback interface and sends the greeting at once, so a test can go straight
    // on to sendRequest. Nothing in this class ever receives: whatever the server sends stays
    // unread in the socket buffers until the destructor closes the connection.
    explicit RawConnection(uint16_t port)
    {
        myFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(myFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // The REQ protocol's greeting.
        sendAll({0x00, 'S', 'P', 0x00, 0x00, 0x30, 0x00, 0x00});
    }
    ~RawConnection() { ::close(myFd); }

    void sendAll(const Bytes& bytes)
    {
        // send may take only part of the bytes, so the loop goes on from the first byte not yet
        // sent. MSG_NOSIGNAL turns a connection closed by the server into an error result, where
        // otherwise SIGPIPE would end the test process. The assertion leaves only this function;
        // the caller carries on.
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t n = ::send(myFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += size_t(n);
        }
    }

    /// The frame of a request: its length, the request id, then the body. With cut, only the
    /// first bytes of the body go out.
    void sendRequest(const Bytes& body, size_t cut = SIZE_MAX)
    {
        // The length covers the request id's 4 bytes and the whole body, even when cut holds part
        // of it back, so the server keeps waiting for the rest. A 10-byte body with cut 5
        // announces 14 bytes but sends only 4 + 5 after the length field.
        const uint64_t length = 4 + body.size();
        Bytes frame;
        // Writes the length as eight bytes, most significant first: 14 becomes seven zero bytes
        // and then 0x0E.
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(uint8_t(length >> shift));
        // The minimum keeps the default cut, SIZE_MAX, from reaching past the end of the body.
        frame = join({frame, u32(0x80000001), Bytes(body.begin(), body.begin() + std::min(cut, body.size()))});
        sendAll(frame);
    }

private:
    int myFd = -1;
};

/// The lines of a log, each without its time prefix "HH:MM:SS: "; a line without one is kept
/// whole behind a "?" so that the comparison shows it.
std::vector<std::string> untimedLines(const std::string& log)
{
    // Static, so that the pattern is compiled once and not on each call.
    static const std::regex prefix("\\d\\d:\\d\\d:\\d\\d: ");
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
    {
        // The prefix is exactly ten characters long, eight for the time plus the colon and the
        // space. Shorter lines fail the size test and get the "?" as well.
        if (line.size() >= 10 && std::regex_match(line.substr(0, 10), prefix))
            lines.push_back(line.substr(10));
        else
            lines.push_back("?" + line);
    }
    return lines;
}

/// Runs the server's stop on another thread and tells whether it returned in time.
bool stopsWithin(TOVIKN_MQRelay& relay, int seconds)
{
    // The stop needs a thread of its own, since wait_for can only give up on work that runs
    // elsewhere.
    auto done = std::async(std::launch::async, [&relay] { relay.stop(); });
    if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready)
        return true;
    // Returning false is no way out here: the destructor of a future from std::async waits for its
    // task, so leaving the function would block on the same hanging stop.
    ADD_FAILURE() << "stop hangs";
    // The test process cannot go on with a hanging stop.
    std::abort();
}
} // namespace

// --- Start -----------------------------------------------------------------------------------------

TEST(TOVIKN_MQRelay, StartOnPortZeroReportsTheBoundPort)
{
    // The lines checked below are information messages, which are written at level 3 and not at
    // level 2.
    LogLevelScope level(3);
    TOVIKN_MQRelay relay;
    CaptureStdout();
    ASSERT_EQ(relay.start("127.0.0.1", 0, 4, false), 0);
    const std::string log = GetCapturedStdout();
    // With port 0 the system picks a free port, so the real number is known only after the start.
    // The log's first line still shows the requested 0, its second the bound port.
    const uint16_t port = relay.messagePort();
    EXPECT_NE(port, 0);
    EXPECT_TRUE(relay.isRunning());
    EXPECT_EQ(relay.address(), "127.0.0.1");
    EXPECT_THAT(log, HasSubstr("MQ server: using ip=127.0.0.1, toviknet_port=0, max_connections=4, "
                               "persistent=false.\n"));
    EXPECT_THAT(log, HasSubstr("MQ server: IP=127.0.0.1, relay port=" + std::to_string(port) + "\n"));
    EXPECT_THAT(log, HasSubstr("MQ server: starting AIO workers\n"));
    // The message port stands in the banner twice. The last number is the HTTP port, 0 here
    // because no HTTP front end was started.
    EXPECT_EQ(std::string(relay.formatBanner().c_str()),
              "TOVIK_MQ 127.0.0.1 " + std::to_string(port) + " " + std::to_string(port) +
                  " 0\n## Message Queue Server Running");
    expectAnswer(ask(addressOf(port), TOVIKN_MSG_HEARTBEAT, 0, 1, "h"), TOVIKN_MSG_HEARTBEAT_ACK, 1, "h");
    relay.stop();
}

TEST(TOVIKN_MQRelay, StartTwiceIsRefusedAndLeavesTheServerRunning)
{
    Server server(4);
    ASSERT_EQ(server.startCode(), 0);
    CaptureStderr();
    // The refusal has a code of its own, 402, and depends on the state: a running server reports
    // state 2. The heartbeat at the end of the test shows that the refused calls did not disturb
    // the listener or the workers.
    EXPECT_EQ(server.relay().start("127.0.0.1", 0, 4, false), 402);
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("Error: MQ server: must be in stopped state for starting (current state: 2)!\n"));
    EXPECT_TRUE(server.relay().isRunning());
    // The steps of the start refuse a second run too.
    CaptureStderr();
    EXPECT_EQ(server.relay().startListener(), 400);
    EXPECT_EQ(server.relay().startAIOWorkers(), 401);
    // Comparing the whole list also proves that each refused step writes exactly one line.
    EXPECT_EQ(untimedLines(GetCapturedStderr()),
              (std::vector<std::string>{"Error: MQ server: listener already started!",
                                        "Error: MQ server: AIO workers already started!"}));
    expectAnswer(ask(server.address(), TOVIKN_MSG_HEARTBEAT, 0, 2, "h"), TOVIKN_MSG_HEARTBEAT_ACK, 2, "h");
}

TEST(TOVIKN_MQRelay, FewerThanTwoConnectionsAreRefused)
{
    // Covers the value just below the limit, zero and a negative number.
    for (int32_t connections : {1, 0, -5})
    {
        TOVIKN_MQRelay relay;
        CaptureStderr();
        EXPECT_EQ(relay.start("127.0.0.1", 0, connections, false), 406);
        EXPECT_THAT(GetCapturedStderr(),
                    HasSubstr("MQ server: number of connections must be at least 2 (num_connections: " +
                              std::to_string(connections) + ")!\n"));
        // A refused argument leaves the server stopped, unlike a listener that fails to open,
        // which puts it into the error state.
        EXPECT_EQ(relay.state(), TOVIKN_RELAY_STOPPED);
    }
    // Two is enough.
    Server server(2);
    EXPECT_EQ(server.startCode(), 0);
}

TEST(TOVIKN_MQRelay, FailedStartIsReleasedByStop)
{
    Server first(4);
    ASSERT_EQ(first.startCode(), 0);
    TOVIKN_MQRelay second;
    CaptureStderr();
    // The first server holds this port on the same address, so the listener of the second cannot
    // bind. The start passes on the NNG error code unchanged, and lastError keeps it.
    const int32_t code = second.start("127.0.0.1", first.relay().messagePort(), 4, false);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("MQ server: failed to create listener for server!: "));
    EXPECT_EQ(code, NNG_EADDRINUSE);
    EXPECT_EQ(second.state(), TOVIKN_RELAY_ERROR);
    EXPECT_EQ(second.lastError(), NNG_EADDRINUSE);
    // Stop is also the way out of the error state: it brings the server back to stopped, the state
    // that start demands.
    second.stop();
    EXPECT_EQ(second.state(), TOVIKN_RELAY_STOPPED);
    // Stopped, it starts again.
    EXPECT_EQ(second.start("127.0.0.1", 0, 4, false), 0);
    second.stop();
}

TEST(TOVIKN_MQRelay, HostAddressComesFromTheRoute)
{
    UT_StringHolder address;
    const int32_t code = TOVIKN_MQRelay::detectHostAddress(address);
    // Without a route to the outside the probe cannot connect; the server then falls back to
    // the loopback address.
    if (code == 302)
        GTEST_SKIP() << "no route to the outside";
    ASSERT_EQ(code, 0);
    in_addr parsed{};
    // inet_pton returns 1 only for a well-formed dotted IPv4 address, so a host name or an empty
    // text would fail here.
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address.c_str();
}

// --- Stop ------------------------------------------------------------------------------------------

TEST(TOVIKN_MQRelay, StopRunsItsTeardownOnce)
{
    {
        // Level 3 gives the empty output its meaning: at a lower level the stop's lines would be
        // missing anyway.
        LogLevelScope level(3);
        TOVIKN_MQRelay never;
        CaptureStdout();
        never.stop();
        EXPECT_EQ(GetCapturedStdout(), "");
    }
    // Which thread reaches stop first varies from run to run; the repetition gives the race
    // several chances to show a double teardown.
    for (int round = 0; round < 5; ++round)
    {
        TOVIKN_MQRelay relay;
        ASSERT_EQ(relay.start("127.0.0.1", 0, 4, false), 0);
        LogLevelScope level(3);
        CaptureStdout();
        // Two threads reach stop together, then a third call comes after.
        std::thread other([&relay] { relay.stop(); });
        // Either thread may do the teardown, so the test counts the lines and does not ask who
        // wrote them. A count of 2 would mean that both ran it, 0 that neither did.
        relay.stop();
        other.join();
        relay.stop();
        const std::string log = GetCapturedStdout();
        EXPECT_EQ(occurrences(log, "MQ server: stopping\n"), 1u) << log;
        EXPECT_EQ(occurrences(log, "MQ server: stopping AIO workers\n"), 1u);
        EXPECT_EQ(occurrences(log, "MQ server: stopping listeners!\n"), 1u);
        EXPECT_EQ(occurrences(log, "MQ server: stopped\n"), 1u);
        EXPECT_EQ(relay.state(), TOVIKN_RELAY_STOPPED);
    }
}

TEST(TOVIKN_MQRelay, StartAndStopLogTheirStepsInOrder)
{
    // An address given is used as it is: a loopback address other than the fallback shows that
    // no detection took place.
    LogLevelScope level(3);
    TOVIKN_MQRelay relay;
    CaptureStdout();
    // Sets persistent to true, which the first expected line repeats. The HTTP front end is
    // started separately afterwards, so its lines follow those of the AIO workers.
    ASSERT_EQ(relay.start("127.0.0.2", 0, 2, true), 0);
    ASSERT_EQ(relay.startHTTP("api", 0, 2), 0);
    const uint16_t port = relay.messagePort();
    const uint16_t httpPort = relay.httpPort();
    UT_TextBuffer given;
    given.appendFormatted("tcp://127.0.0.2:{}", port);
    expectAnswer(ask(UT_StringHolder(given), TOVIKN_MSG_HEARTBEAT, 0, 3, "h"),
                 TOVIKN_MSG_HEARTBEAT_ACK, 3, "h");
    const std::string banner = relay.formatBanner().c_str();
    relay.stop();
    const std::vector<std::string> lines = untimedLines(GetCapturedStdout());

    // Both ports are chosen at run time, so the expected lines have to be built from them.
    const std::string p = std::to_string(port);
    const std::string h = std::to_string(httpPort);
    EXPECT_EQ(banner, "TOVIK_MQ 127.0.0.2 " + p + " " + p + " " + h + "\n## Message Queue Server Running");
    // The stop ends the HTTP front end, then the workers, then the listener.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "MQ server: using ip=127.0.0.2, toviknet_port=0, max_connections=2, persistent=true.",
                         "MQ server: starting listeners!",
                         "MQ server: IP=127.0.0.2, relay port=" + p,
                         "MQ server: starting AIO workers",
                         "MQ server: starting HTTP listener!",
                         "MQ server: starting HTTP workers",
                         "MQ server: HTTP listener started at port " + h + " with max connections 2",
                         "MQ server: received heartbeat",
                         "MQ server: stopping",
                         "MQ server: stopping HTTP workers",
                         "MQ server: stopping http!",
                         "MQ server: stopping AIO workers",
                         "MQ server: stopping listeners!",
                         "MQ server: stopped",
                     }));
}

TEST(TOVIKN_MQRelay, LogLevelsDecideWhatTheServerWrites)
{
    struct Case
    {
        int32_t level;
        // Errors go to standard error, warnings and information to standard output. Each level
        // adds one kind to those of the level below.
        bool errors, warnings, information;
    };
    for (const Case c : {Case{0, false, false, false}, Case{1, true, false, false},
                         Case{2, true, true, false}, Case{3, true, true, true}})
    {
        SCOPED_TRACE(c.level);
        LogLevelScope level(c.level);
        TOVIKN_MQRelay relay;
        // Both captures begin before the start and end after the stop, so the counts at the end
        // cover the server's whole run.
        CaptureStdout();
        CaptureStderr();
        ASSERT_EQ(relay.start("127.0.0.1", 0, 2, false), 0);
        const UT_StringHolder address = addressOf(relay.messagePort());
        // Bytes that the server cannot parse get no answer, only an error in the log, so the
        // timeout is the expected result.
        EXPECT_EQ(askRaw(address, {0xA2, 0xB5, 0, 1, 0}, theSilenceTimeoutMs).code, NNG_ETIMEDOUT);
        // The registration makes the kill below a refused one with a fixed text: the warning then
        // reports N Clients=1.
        expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "a"), TOVIKN_MSG_REGISTER_ACK, 0, "a");
        expectAnswer(ask(address, TOVIKN_MSG_KILL, 0, 4, "k"), TOVIKN_MSG_KILL_REFUSED, 4, "k");
        relay.stop();
        const std::string err = GetCapturedStderr();
        const std::string out = GetCapturedStdout();

        EXPECT_EQ(err.find("Error: MQ server: unable to parse received message!\n") != std::string::npos,
                  c.errors) << err;
        EXPECT_EQ(out.find("Warning: MQ server: ignoring server kill. IsPersistent=false, N Clients=1\n") !=
                      std::string::npos,
                  c.warnings) << out;
        EXPECT_EQ(out.find("MQ server: stopped\n") != std::string::npos, c.information) << out;
        // Nothing else is written on either stream.
        if (!c.information)
        {
            // At level 2 the refused kill leaves one line on standard output; at levels 0 and 1
            // there is none.
            EXPECT_EQ(untimedLines(out).size(), c.warnings ? 1u : 0u) << out;
        }
        // The unparsable message is the only error of the run, so every level from 1 up gives
        // exactly one line.
        EXPECT_EQ(untimedLines(err).size(), c.errors ? 1u : 0u) << err;
    }
}

TEST(TOVIKN_MQRelay, StopWithParkedAndCutOffClientsReturns)
{
    Server server(8);
    ASSERT_EQ(server.startCode(), 0);
    const UT_StringHolder address = server.address();
    const uint16_t port = server.relay().messagePort();
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "s"), TOVIKN_MSG_REGISTER_ACK, 0, "s");
    // Several megabytes for a pull that is never read: its send stays in flight.
    const Bytes big(8 << 20, 0x5A);
    // This post asks for no reply and so gets no answer. The message waits in the queue of "s"
    // until the pull further down fetches it.
    EXPECT_EQ(ask(address, TOVIKN_MSG_POST, 0, 1, "s", big, theSilenceTimeoutMs).code, NNG_ETIMEDOUT);

    // Parked senders, two of which go away.
    Later parked[3] = {{address, TOVIKN_MSG_POST, 1, 0, "s", str("a")},
                       {address, TOVIKN_MSG_POST, 1, 0, "s", str("b")},
                       {address, TOVIKN_MSG_POST, 1, 0, "s", str("c")}};
    // Gives the requests time to reach the server and be parked. Cut off earlier, they might never
    // get that far, and the stop would not meet them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    parked[0].cutOff();
    parked[1].cutOff();
    // A request cut off halfway, and a pull whose answer is never read.
    RawConnection half(port);
    // The frame announces the full body of more than 100000 bytes, but only 5000 of them follow,
    // so the server's receive is still unfinished when the stop comes.
    half.sendRequest(wire(TOVIKN_MSG_POST, 1, 0, "s", Bytes(100000, 1)), 5000);
    RawConnection deaf(port);
    deaf.sendRequest(wire(TOVIKN_MSG_PULL, 0, 0, "s", u16(1)));
    // Lets the server begin the unfinished receive and the large send before the stop. Both raw
    // connections stay open during the stop, as their destructors run only at the end of the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The limit of ten seconds is generous: what matters is that stop returns at all, not how
    // fast.
    EXPECT_TRUE(stopsWithin(server.relay(), 10));
    EXPECT_EQ(server.relay().state(), TOVIKN_RELAY_STOPPED);
    // The parked sender that stayed gets no answer at the stop; its connection just ends.
    EXPECT_NE(parked[2].take(2000).code, 0);
}

// --- Passes over the queues ------------------------------------------------------------------------

TEST(TOVIKN_MQRelay, APassHandlesFiftyEventsInTotal)
{
    // The server is never started. The test fills the queues itself and calls processEvents on its
    // own thread, so no other thread takes events and the counts are exact.
    TOVIKN_MQRelay relay;
    std::vector<std::pair<int, int32_t>> answers;
    RecordingWorker worker(answers, 0);
    for (uint32_t i = 0; i < 120; ++i)
        relay.eventQueues().route(eventOf(worker, TOVIKN_MSG_HEARTBEAT, 0, i, "h"));
    // 120 events take three passes of 50, 50 and 20; the fourth finds the queues empty and returns
    // 0. The limit keeps a single pass short however many events wait.
    EXPECT_EQ(relay.processEvents(), 50);
    EXPECT_EQ(relay.processEvents(), 50);
    EXPECT_EQ(relay.processEvents(), 20);
    EXPECT_EQ(relay.processEvents(), 0);
    EXPECT_EQ(answers.size(), 120u);
    // The ids run from 0 to 119, so the last one answered is also the last one routed.
    EXPECT_EQ(worker.lastReplyId, 119u);
}

TEST(TOVIKN_MQRelay, APassDrainsControlThenPostThenPullThenReply)
{
    TOVIKN_MQRelay relay;
    std::vector<std::pair<int, int32_t>> answers;
    // The workers share one answers list and differ by their tag, so the list shows the order
    // across all four queues.
    RecordingWorker control(answers, 1), post(answers, 2), pull(answers, 3), reply(answers, 4);
    // Routed in the opposite order; the names are not registered, so each gets its answer.
    for (int i = 0; i < 10; ++i)
    {
        relay.eventQueues().route(eventOf(reply, TOVIKN_MSG_REPLY, 1, 5, "x"));
        relay.eventQueues().route(eventOf(pull, TOVIKN_MSG_PULL, 0, 0, "x"));
        relay.eventQueues().route(eventOf(post, TOVIKN_MSG_POST, 1, 0, "x"));
    }
    // Even numbers send type 19, which the server does not support, and odd ones a heartbeat. Both
    // kinds land in the control queue and keep their order there.
    for (int i = 0; i < 60; ++i)
        relay.eventQueues().route(eventOf(control, i % 2 ? TOVIKN_MSG_HEARTBEAT : 19, 0, 0, "x"));
    // The 60 control events alone fill the first pass. The second takes the remaining 10 and then
    // 10 each of post, pull and reply, which makes 40. So the limit counts across the queues, and
    // a full control queue holds the others back.
    EXPECT_EQ(relay.processEvents(), 50);
    EXPECT_EQ(relay.processEvents(), 40);
    ASSERT_EQ(answers.size(), 90u);
    for (size_t i = 0; i < answers.size(); ++i)
    {
        // Answers 0 to 59 come from control, 60 to 69 from post, 70 to 79 from pull and 80 to 89
        // from reply.
        const int expectedTag = i < 60 ? 1 : i < 70 ? 2 : i < 80 ? 3 : 4;
        EXPECT_EQ(answers[i].first, expectedTag) << i;
    }
    EXPECT_EQ(answers[0].second, TOVIKN_MSG_UNSUPPORTED);
    EXPECT_EQ(answers[1].second, TOVIKN_MSG_HEARTBEAT_ACK);
    EXPECT_EQ(answers[60].second, TOVIKN_MSG_UNKNOWN_CLIENT);
    EXPECT_EQ(reply.lastReplyId, 5u);
}

TEST(TOVIKN_MQRelay, APullThatCannotCarryMessagesTakesNone)
{
    TOVIKN_MQRelay relay;
    std::vector<std::pair<int, int32_t>> answers;
    // The third argument marks the second worker as one that cannot carry messages.
    RecordingWorker tcp(answers, 1), http(answers, 2, false);
    relay.registerClient("w");
    relay.eventQueues().route(eventOf(tcp, TOVIKN_MSG_POST, 0, 3, "w", str("job")));
    relay.eventQueues().route(eventOf(http, TOVIKN_MSG_PULL, 0, 6, "w"));
    // Both events count as handled although only one answer follows: the post asks for no reply,
    // so its worker records nothing.
    EXPECT_EQ(relay.processEvents(), 2);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(2, int32_t(TOVIKN_MSG_UNSUPPORTED)));
    EXPECT_EQ(http.lastReplyId, 6u);
    ASSERT_NE(relay.findClient("w"), nullptr);
    // The job must still be waiting. A pull that took the message before finding that it could not
    // deliver it would lose it.
    EXPECT_EQ(relay.findClient("w")->pendingCount(), 1);
    // The same pull from a worker that can carry messages does take the job, so the refusal came
    // from the worker and not from the queue.
    relay.eventQueues().route(eventOf(tcp, TOVIKN_MSG_PULL, 0, 6, "w"));
    EXPECT_EQ(relay.processEvents(), 1);
    EXPECT_EQ(relay.findClient("w")->pendingCount(), 0);
}

TEST(TOVIKN_MQRelay, OneHundredTwentyRequestsAtOnceAreAllAnswered)
{
    // Leaves ten connections more than the 120 requests need, so the connection limit plays no
    // part.
    Server server(130);
    ASSERT_EQ(server.startCode(), 0);
    std::vector<std::unique_ptr<Later>> requests;
    for (uint32_t i = 0; i < 120; ++i)
        requests.push_back(std::make_unique<Later>(server.address(), TOVIKN_MSG_HEARTBEAT, 0, i, "h"));
    // No answer is collected until all requests exist. Each must carry its own id, so an answer
    // delivered to the wrong requester would show.
    for (uint32_t i = 0; i < 120; ++i)
        expectAnswer(requests[i]->take(), TOVIKN_MSG_HEARTBEAT_ACK, i, "h");
}

// --- Banner, connection file, idle shutdown ------------------------------------------------------

TEST(TOVIKN_MQRelay, ConnectionFileHoldsTheBanner)
{
    Server server(2);
    ASSERT_EQ(server.startCode(), 0);
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/tovikn_relay_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/conn";
    {
        std::ofstream old(path);
        // A longer old text shows whether the file is truncated: overwritten in place, its tail
        // would remain behind the banner.
        old << "an older and much longer text that must not survive";
    }
    server.relay().writeConnectionFile(path.c_str());
    EXPECT_EQ(readFile(path), std::string(server.relay().formatBanner().c_str()));
    std::remove(path.c_str());

    CaptureStderr();
    // The folder "missing" does not exist, so the file cannot even be opened. /dev/full does open,
    // but writing to it fails for lack of space, which leads to the second message.
    server.relay().writeConnectionFile((std::string(folder) + "/missing/conn").c_str());
    server.relay().writeConnectionFile("/dev/full");
    const std::string errors = GetCapturedStderr();
    EXPECT_THAT(errors, HasSubstr("Error: MQ server: unable to write to connection file: " +
                                  std::string(folder) + "/missing/conn\n"));
    EXPECT_THAT(errors, HasSubstr("Error: MQ server: error writing connection file: /dev/full\n"));
    // rmdir removes only an empty folder, which is why the connection file is deleted above.
    rmdir(folder);
}

TEST(TOVIKN_MQRelay, IdleServerRequestsItsShutdown)
{
    Server server(2);
    ASSERT_EQ(server.startCode(), 0);
    LogLevelScope level(3);
    CaptureStdout();
    server.relay().setIdleLimit(5);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("MQ server: setting idle kill time: 5 seconds\n"));
    // Far less than five seconds have passed, so the limit is not yet reached.
    EXPECT_FALSE(server.relay().checkIdleTimeout());

    // A limit of 0 switches the idle check off; taken as a duration, it would have run out at
    // once.
    server.relay().setIdleLimit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(server.relay().checkIdleTimeout());

    // The sleep of 100 ms is twice the limit of 50 ms, so the time has already run out when the
    // main loop begins.
    server.relay().setIdleLimit(0.05f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CaptureStderr();
    // The main loop notices within its 500 ms and returns.
    server.relay().runMainLoop();
    // The message gives the limit in whole seconds, so 0.05 appears as 0.
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("Error: MQ server: automatically shutting down MQ due to no network "
                          "activity in last 0 seconds\n"));
    EXPECT_EQ(server.relay().state(), TOVIKN_RELAY_SHUTDOWN_REQUESTED);
    // Once the shutdown is requested the check reports false again, although the server is still
    // idle, so the timeout is raised only once.
    EXPECT_FALSE(server.relay().checkIdleTimeout());
}

TEST(TOVIKN_MQRelay, TrafficRestartsTheIdleStopwatch)
{
    Server server(4);
    ASSERT_EQ(server.startCode(), 0);
    // Six rounds of 200 ms add up to at least 1.2 seconds, twice the limit, while each single
    // pause stays well below it. If heartbeats did not restart the stopwatch, a check around the
    // third or fourth round would report the timeout.
    server.relay().setIdleLimit(0.6f);
    for (int i = 0; i < 6; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        expectAnswer(ask(server.address(), TOVIKN_MSG_HEARTBEAT, 0, i, "h"), TOVIKN_MSG_HEARTBEAT_ACK, i, "h");
        EXPECT_FALSE(server.relay().checkIdleTimeout()) << i;
    }
}

TEST(TOVIKN_MQRelay, PersistentServerNeverIdlesOut)
{
    // The second argument makes the server persistent.
    Server server(2, true);
    ASSERT_EQ(server.startCode(), 0);
    // The wait is five times the limit, so a server that is not persistent would time out here.
    server.relay().setIdleLimit(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(server.relay().checkIdleTimeout());
    EXPECT_TRUE(server.relay().isRunning());
}
