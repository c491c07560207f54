// The HTTP front end of the server binary (-w), driven by curl and by a raw HTTP client of the
// test's own, next to REQ clients over TCP: the HTTP form of heartbeats and refusals, posts
// that wait for a TCP client's reply, the worker pool's limit, requests the server does not
// answer, pulls, the body limit, and stops with requests still open.
#include "TOVIKN_HTTPTestClient.h"
#include "TOVIKN_MQServerProcess.h"
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_MQWorkerHTTP.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace mqhttp;
using namespace mqprocess;
using namespace mqtest;

namespace
{
constexpr const char* thePath = "api";
/// A request that must stay unanswered is given this long to show an answer.
constexpr int theSilenceMs = 300;

/// A server with the HTTP front end on any free port and the extra words.
class HTTPServer : public StartedServer
{
public:
    explicit HTTPServer(int httpWorkers = 2, std::vector<std::string> extra = {})
        : StartedServer(wordsFor(httpWorkers, std::move(extra)))
    {
    }

    uint16_t httpPort() const { return started() ? uint16_t(banner().httpPort) : 0; }
    UT_StringHolder address() const { return addressOf(port()); }

    void registerName(const std::string& name)
    {
        expectAnswer(ask(address(), TOVIKN_MSG_REGISTER, 0, 0, name), TOVIKN_MSG_REGISTER_ACK, 0,
                     name);
    }

private:
    static std::vector<std::string> wordsFor(int httpWorkers, std::vector<std::string> extra)
    {
        std::vector<std::string> words = {"-l", "3", "-n", "16", "-w", "0",
                                          std::to_string(httpWorkers), thePath};
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    }
};

class TOVIKN_MQHTTP : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(myServer.started());
        ASSERT_GT(myServer.httpPort(), 0);
    }

    HTTPServer myServer;
};
} // namespace

TEST_F(TOVIKN_MQHTTP, HeartbeatIsAnsweredWithTheAnswersHeaders)
{
    // The banner's fourth field is the port the front end is bound to.
    const std::string started = "MQ server: HTTP listener started at port " +
                                std::to_string(myServer.httpPort()) + " with max connections 2";
    EXPECT_TRUE(myServer.waitForOutput(started)) << myServer.standardOutput();

    const CurlResult curl = curlPost(myServer.httpPort(), thePath, messageHeaders(1, 0, 5, "a"));
    EXPECT_EQ(curl.exitCode, 0);
    expectMessage(curl.response, TOVIKN_MSG_HEARTBEAT_ACK, 0, 5, "a");

    // Keep-alive: requests one after another on one connection, each response whole. A body
    // on a heartbeat is not sent back; an empty client id stays empty.
    RawConnection http(myServer.httpPort());
    expectMessage(http.post(thePath, messageHeaders(1, 1, -7, "b"), "ignored"),
                  TOVIKN_MSG_HEARTBEAT_ACK, 0, -7, "b");
    expectMessage(http.post(thePath, messageHeaders(1, 0, 2147483647, "")),
                  TOVIKN_MSG_HEARTBEAT_ACK, 0, 2147483647, "");
    EXPECT_TRUE(myServer.waitForOutput("Received http request: /api"));
    EXPECT_TRUE(myServer.waitForOutput("MQ server: received heartbeat"));
}

TEST_F(TOVIKN_MQHTTP, MissingHeaderOrBadTypeIsBadHeader)
{
    const Headers all = messageHeaders(1, 0, 0, "a");
    std::vector<Headers> cases;
    for (size_t skip = 0; skip < all.size(); ++skip)
    {
        Headers some;
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (i != skip)
                some.push_back(all[i]);
        }
        cases.push_back(some);
    }
    cases.push_back(messageHeaders(19, 0, 0, "a"));
    cases.push_back(messageHeaders(0, 0, 0, "a"));
    cases.push_back({{"type", "heartbeat"}, {"reply", "0"}, {"replyid", "0"}, {"clientid", "a"}});

    RawConnection http(myServer.httpPort());
    for (const Headers& headers : cases)
    {
        const Response response = http.post(thePath, headers, "body");
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(response.body, "Bad header.");
    }
    // curl agrees, and the server keeps serving.
    const CurlResult curl = curlPost(myServer.httpPort(), thePath, messageHeaders(19, 0, 0, "a"));
    EXPECT_EQ(curl.response.status, 400);
    EXPECT_EQ(curl.response.body, "Bad header.");
    expectMessage(http.post(thePath, all), TOVIKN_MSG_HEARTBEAT_ACK, 0, 0, "a");
    EXPECT_TRUE(myServer.waitForOutput("Warning: Bad header."));
}

TEST_F(TOVIKN_MQHTTP, PostWithReplyFlagWaitsForTheTCPReply)
{
    myServer.registerName("b");
    RawConnection http(myServer.httpPort());
    ASSERT_TRUE(http.sendAll(requestText(myServer.httpPort(), thePath, messageHeaders(3, 1, 0, "b"),
                                         "ping")));
    EXPECT_EQ(http.readResponse(theSilenceMs).status, 0);

    // The TCP client finds the post with its waiter id and the body as one string.
    const Bytes pulled = pullUntil(myServer.address(), "b", 1);
    EXPECT_EQ(pulled, embedded(TOVIKN_MSG_POST, 1, 1, "b", str("ping")));
    EXPECT_EQ(http.readResponse(theSilenceMs).status, 0);

    expectAnswer(ask(myServer.address(), TOVIKN_MSG_REPLY, 1, 1, "b", str("pong")),
                 TOVIKN_MSG_REPLY_DELIVERED, 1, "b");
    expectMessage(http.readResponse(10000), TOVIKN_MSG_REPLY, 1, 1, "b", "pong");

    // The same through curl, answered by a reply without the reply flag and without a
    // string: the replier gets nothing, the poster a response without a body.
    CurlResult result;
    std::thread poster([&] {
        result = curlPost(myServer.httpPort(), thePath, messageHeaders(3, 1, 0, "b"), "again");
    });
    EXPECT_EQ(pullUntil(myServer.address(), "b", 1),
              embedded(TOVIKN_MSG_POST, 1, 2, "b", str("again")));
    EXPECT_EQ(ask(myServer.address(), TOVIKN_MSG_REPLY, 0, 2, "b", {}, theSilenceMs).code,
              NNG_ETIMEDOUT);
    poster.join();
    EXPECT_EQ(result.exitCode, 0);
    expectMessage(result.response, TOVIKN_MSG_REPLY, 0, 2, "b");

    // A reply whose payload is no whole string has no HTTP form: the poster gets 500, the
    // replier learns that the reply failed.
    RawConnection third(myServer.httpPort());
    ASSERT_TRUE(third.sendAll(requestText(myServer.httpPort(), thePath, messageHeaders(3, 1, 0, "b"), "3")));
    EXPECT_EQ(pullUntil(myServer.address(), "b", 1), embedded(TOVIKN_MSG_POST, 1, 3, "b", str("3")));
    expectAnswer(ask(myServer.address(), TOVIKN_MSG_REPLY, 1, 3, "b", Bytes{0, 0, 3, 0xE8, 'x'}),
                 TOVIKN_MSG_REPLY_FAILED, 3, "b");
    const Response failed = third.readResponse(10000);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.header("content-length"), "0");
}

TEST_F(TOVIKN_MQHTTP, EveryWorkerBusyGives429)
{
    myServer.registerName("c");
    RawConnection first(myServer.httpPort());
    RawConnection second(myServer.httpPort());
    // Each is parked once its post is queued: the first under waiter id 1, the second 2.
    ASSERT_TRUE(first.sendAll(requestText(myServer.httpPort(), thePath, messageHeaders(3, 1, 0, "c"), "1")));
    EXPECT_EQ(pullUntil(myServer.address(), "c", 1), embedded(TOVIKN_MSG_POST, 1, 1, "c", str("1")));
    ASSERT_TRUE(second.sendAll(requestText(myServer.httpPort(), thePath, messageHeaders(3, 1, 0, "c"), "2")));
    EXPECT_EQ(pullUntil(myServer.address(), "c", 1), embedded(TOVIKN_MSG_POST, 1, 2, "c", str("2")));

    const CurlResult third = curlPost(myServer.httpPort(), thePath, messageHeaders(1, 0, 0, "x"));
    EXPECT_EQ(third.response.status, 429);
    EXPECT_EQ(third.response.body, "Maxed http connections. Ignoring http request.");
    EXPECT_TRUE(myServer.waitForError("Error: Maxed http connections. Ignoring http request."));

    // The addressee leaves: both senders learn it, and the workers serve again.
    EXPECT_EQ(ask(myServer.address(), TOVIKN_MSG_UNREGISTER, 0, 0, "c", {}, theSilenceMs).code,
              NNG_ETIMEDOUT);
    expectMessage(first.readResponse(10000), TOVIKN_MSG_CLIENT_GONE, 0, 1, "c");
    expectMessage(second.readResponse(10000), TOVIKN_MSG_CLIENT_GONE, 0, 2, "c");
    expectMessage(curlPost(myServer.httpPort(), thePath, messageHeaders(1, 0, 0, "x")).response,
                  TOVIKN_MSG_HEARTBEAT_ACK, 0, 0, "x");
}

TEST_F(TOVIKN_MQHTTP, RequestsWithoutAnAnswerAreCompletedAtOnce)
{
    myServer.registerName("d");
    // More than there are workers: each worker's request must be completed before the next.
    RawConnection http(myServer.httpPort());
    const Headers cases[] = {
        messageHeaders(3, 0, 11, "d"),
        {{"type", "3"}, {"reply", "abc"}, {"replyid", "12"}, {"clientid", "d"}},
        messageHeaders(3, 0, 13, "d"),
        messageHeaders(3, 1, 14, "nobody-d"),  // answered: the addressee is unknown
        messageHeaders(12, 0, 15, "d"),        // a reply without the flag: no answer
    };
    for (const Headers& headers : cases)
    {
        const Response response = http.post(thePath, headers, "m", 10000);
        if (headers[3].second == "nobody-d")
        {
            expectMessage(response, TOVIKN_MSG_UNKNOWN_CLIENT, 0, 0, "nobody-d");
            continue;
        }
        EXPECT_EQ(response.status, 202);
        EXPECT_EQ(response.body, "");
        EXPECT_EQ(response.header("content-length"), "0");
    }
    const Bytes pulled = pullUntil(myServer.address(), "d", 3);
    EXPECT_EQ(pulled, join({embedded(TOVIKN_MSG_POST, 0, 11, "d", str("m")),
                            embedded(TOVIKN_MSG_POST, 0, 12, "d", str("m")),
                            embedded(TOVIKN_MSG_POST, 0, 13, "d", str("m"))}));

    // An unregister has no answer either.
    const CurlResult curl = curlPost(myServer.httpPort(), thePath, messageHeaders(9, 0, 0, "d"));
    EXPECT_EQ(curl.exitCode, 0);
    EXPECT_EQ(curl.response.status, 202);
    EXPECT_TRUE(myServer.waitForOutput("MQ server: unregistering client 'd'"));
}

TEST_F(TOVIKN_MQHTTP, PullIsUnsupportedAndTakesNothing)
{
    myServer.registerName("e");
    EXPECT_EQ(ask(myServer.address(), TOVIKN_MSG_POST, 0, 21, "e", str("kept"), theSilenceMs).code,
              NNG_ETIMEDOUT);
    RawConnection http(myServer.httpPort());
    expectMessage(http.post(thePath, messageHeaders(5, 0, 4, "e")), TOVIKN_MSG_UNSUPPORTED, 0, 4, "e");
    expectMessage(http.post(thePath, messageHeaders(5, 1, 4, "e"), std::string("\0\2", 2)),
                  TOVIKN_MSG_UNSUPPORTED, 0, 4, "e");
    EXPECT_EQ(pullUntil(myServer.address(), "e", 1), embedded(TOVIKN_MSG_POST, 0, 21, "e", str("kept")));
}

TEST_F(TOVIKN_MQHTTP, BodiesUpToFourMiB)
{
    myServer.registerName("f");
    const std::string largest(0x400000, 'x');
    RawConnection http(myServer.httpPort());
    EXPECT_EQ(http.post(thePath, messageHeaders(3, 0, 1, "f"), largest, 20000).status, 202);
    EXPECT_TRUE(pullUntil(myServer.address(), "f", 1) ==
                embedded(TOVIKN_MSG_POST, 0, 1, "f", str(largest)));

    // One byte more is refused before it reaches the server: NNG answers 400 and closes the
    // connection, which may reset it before the response is read.
    RawConnection again(myServer.httpPort());
    again.sendAll(requestText(myServer.httpPort(), thePath, messageHeaders(3, 0, 2, "f"), largest + "y"));
    const Response refused = again.readResponse(20000);
    if (refused.status != 0)
    {
        EXPECT_EQ(refused.status, 400);
    }
    else
    {
        EXPECT_TRUE(again.waitClosed(1000));
    }
    expectAnswer(ask(myServer.address(), TOVIKN_MSG_PULL, 0, 0, "f"), TOVIKN_MSG_PULL_RESULT, 0, "f");
}

TEST(TOVIKN_MQHTTPOptions, WorkerCountIsTruncatedAndDefaultsTo128)
{
    // The count of -w is a floating-point number truncated toward zero; below 1 gives 128.
    struct Case
    {
        const char* count;
        int workers;
    };
    for (const Case c : {Case{"2.9", 2}, Case{"0.9", 128}, Case{"0", 128}, Case{"-3", 128},
                         Case{"many", 128}})
    {
        SCOPED_TRACE(c.count);
        StartedServer server({"-l", "3", "-n", "4", "-w", "0", c.count, thePath});
        ASSERT_TRUE(server.started());
        EXPECT_GT(server.banner().httpPort, 0);
        EXPECT_TRUE(server.waitForOutput("MQ server: HTTP listener started at port " +
                                         std::to_string(server.banner().httpPort) +
                                         " with max connections " + std::to_string(c.workers) +
                                         "\n"))
            << server.standardOutput();
    }
}

// --- Stops ---------------------------------------------------------------------------------

TEST(TOVIKN_MQHTTPStop, KillOverHTTPAfterRequestsWithoutAnswers)
{
    HTTPServer server(2);
    ASSERT_TRUE(server.started());
    server.registerName("g");
    RawConnection http(server.httpPort());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(http.post(thePath, messageHeaders(3, 0, i, "g"), "m").status, 202);
    EXPECT_EQ(http.post(thePath, messageHeaders(9, 0, 0, "g")).status, 202);
    expectMessage(http.post(thePath, messageHeaders(16, 0, 8, "k")), TOVIKN_MSG_KILL_ACCEPTED, 0, 8, "k");
    const std::optional<End> end = server.waitForEnd(5000);
    ASSERT_TRUE(end.has_value()) << "the server did not stop";
    EXPECT_EQ(end->exitCode, 0);
    EXPECT_TRUE(server.waitForOutput("MQ server: stopping http!"));
    EXPECT_TRUE(server.waitForOutput("MQ server: stopped"));
}

TEST(TOVIKN_MQHTTPStop, IdleStopWithARequestStillOpen)
{
    HTTPServer server(2, {"-t", "1"});
    ASSERT_TRUE(server.started());
    server.registerName("h");
    RawConnection parked(server.httpPort());
    ASSERT_TRUE(parked.sendAll(requestText(server.httpPort(), thePath, messageHeaders(3, 1, 0, "h"), "wait")));
    // A request cut off half way through its head, and one whose client left while parked.
    RawConnection cut(server.httpPort());
    ASSERT_TRUE(cut.sendAll("POST /api HTTP/1.1\r\ntype: 3\r\nrep"));
    {
        RawConnection gone(server.httpPort());
        ASSERT_TRUE(gone.sendAll(requestText(server.httpPort(), thePath, messageHeaders(3, 1, 0, "h"), "gone")));
        EXPECT_EQ(countEmbedded(pullUntil(server.address(), "h", 2)), 2);
        gone.reset();
    }

    const std::optional<End> end = server.waitForEnd(6000);
    ASSERT_TRUE(end.has_value()) << "the server did not stop";
    EXPECT_EQ(end->exitCode, 0);
    EXPECT_TRUE(server.waitForError("no network activity in last 1 seconds"));
    // The open request was completed, not left hanging.
    const Response last = parked.readResponse(2000);
    EXPECT_TRUE(last.status == 503 || parked.waitClosed(2000)) << ::testing::PrintToString(last);
}

TEST(TOVIKN_MQHTTPStop, ForceStopWithARequestStillOpen)
{
    HTTPServer server(2);
    ASSERT_TRUE(server.started());
    server.registerName("i");
    RawConnection parked(server.httpPort());
    ASSERT_TRUE(parked.sendAll(requestText(server.httpPort(), thePath, messageHeaders(3, 1, 0, "i"), "wait")));
    EXPECT_EQ(countEmbedded(pullUntil(server.address(), "i", 1)), 1);
    expectMessage(curlPost(server.httpPort(), thePath, messageHeaders(1, 0, 3, "j")).response,
                  TOVIKN_MSG_HEARTBEAT_ACK, 0, 3, "j");

    server.sendSignal(SIGTERM);
    const std::optional<End> end = server.waitForEnd(5000);
    ASSERT_TRUE(end.has_value()) << "the server did not stop";
    EXPECT_EQ(end->exitCode, 1);
    EXPECT_TRUE(server.waitForOutput("Force stopping server!"));
    const Response last = parked.readResponse(2000);
    EXPECT_TRUE(last.status == 503 || parked.waitClosed(2000)) << ::testing::PrintToString(last);
}

// --- The worker on its own ------------------------------------------------------------------

TEST(TOVIKN_MQWorkerHTTP, RefusesWhatItCannotCarry)
{
    TOVIKN_MQWorkerHTTP worker;
    TOVIKN_MessageNNG* answer = TOVIKN_newMessage(TOVIKN_MSG_HEARTBEAT_ACK, 0, 1, "a");
    EXPECT_EQ(worker.sendReply(answer), TOVIKN_ERR_WORKER_CLOSED);
    EXPECT_EQ(worker.receive(), TOVIKN_ERR_WORKER_CLOSED);
    EXPECT_FALSE(worker.carriesEmbeddedMessages());

    // Without a request to answer, and without a listener to go back to.
    ASSERT_EQ(worker.init(nullptr, nullptr), 0);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_INITIALISED);
    EXPECT_EQ(worker.sendReply(answer), TOVIKN_ERR_NOT_STOPPED);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_SENDING);
    EXPECT_EQ(worker.receive(), 0);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_RECEIVING);
    worker.close();
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_CLOSED);
    EXPECT_EQ(worker.receive(), TOVIKN_ERR_WORKER_CLOSED);
    delete answer;
}
