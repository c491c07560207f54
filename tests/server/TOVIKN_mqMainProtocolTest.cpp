// The message protocol of the server binary, driven over real REQ connections through the
// client transport: register, post and pull, posts that wait for a reply, unregistering with a
// parked sender, pull counts, one-message mode, unsupported types and undecodable requests.
#include "TOVIKN_MQServerProcess.h"
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_ClientTransport.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace mqprocess;
using namespace mqtest;

namespace
{
/// One server per test, on the loopback interface, with few workers.
class TOVIKN_mqMainProtocol : public ::testing::Test
{
protected:
    explicit TOVIKN_mqMainProtocol(std::vector<std::string> extra = {"-n", "16"})
        : myServer(extra)
    {
    }

    void SetUp() override { ASSERT_TRUE(myServer.started()); }

    UT_StringHolder address() const { return mqtest::addressOf(myServer.port()); }
    uint16_t port() const { return myServer.port(); }
    StartedServer& server() { return myServer; }

    void registerName(const std::string& name)
    {
        expectAnswer(ask(address(), TOVIKN_MSG_REGISTER, 0, 0, name), TOVIKN_MSG_REGISTER_ACK, 0,
                     name);
    }

    /// A request that the server must leave unanswered.
    void expectNoAnswer(uint16_t type, uint8_t flag, uint32_t id, const std::string& name,
                        const Bytes& payload = {})
    {
        EXPECT_EQ(ask(address(), type, flag, id, name, payload, theSilenceTimeoutMs).code,
                  NNG_ETIMEDOUT);
    }

private:
    StartedServer myServer;
};

class TOVIKN_mqMainOneMessage : public TOVIKN_mqMainProtocol
{
protected:
    TOVIKN_mqMainOneMessage() : TOVIKN_mqMainProtocol({"-n", "16", "-r"}) {}
};

TEST_F(TOVIKN_mqMainProtocol, HeartbeatAndRegisterTwice)
{
    expectAnswer(ask(address(), TOVIKN_MSG_HEARTBEAT, 0, 42, "x"), TOVIKN_MSG_HEARTBEAT_ACK, 42, "x");
    registerName("a");
    registerName("a");
    expectAnswer(ask(address(), TOVIKN_MSG_REGISTER, 0, 9, ""), TOVIKN_MSG_UNKNOWN_CLIENT, 0, "");
}

TEST_F(TOVIKN_mqMainProtocol, PostAndPull)
{
    registerName("a");
    expectNoAnswer(TOVIKN_MSG_POST, 0, 77, "a", {1, 2, 3});
    const Answer pulled = ask(address(), TOVIKN_MSG_PULL, 0, 9, "a");
    expectAnswer(pulled, TOVIKN_MSG_PULL_RESULT, 0, "a", embedded(TOVIKN_MSG_POST, 0, 77, "a", {1, 2, 3}));

    // A post through the client transport carries its text as one string.
    ASSERT_EQ(TOVIKN_postMessage("127.0.0.1", port(), "a", "job 17", 2000), 0);
    EXPECT_EQ(pullUntil(address(), "a", 1), embedded(TOVIKN_MSG_POST, 0, 0, "a", str("job 17")));

    // Nothing is left, and an unknown name cannot pull.
    expectAnswer(ask(address(), TOVIKN_MSG_PULL, 0, 9, "a"), TOVIKN_MSG_PULL_RESULT, 0, "a");
    expectAnswer(ask(address(), TOVIKN_MSG_PULL, 0, 9, "nobody"), TOVIKN_MSG_UNKNOWN_CLIENT, 0,
                 "nobody");
}

TEST_F(TOVIKN_mqMainProtocol, PullTakesAtMostItsCount)
{
    registerName("a");
    for (uint32_t i = 1; i <= 5; ++i)
        expectNoAnswer(TOVIKN_MSG_POST, 0, i, "a", {uint8_t(i)});

    const Answer two = ask(address(), TOVIKN_MSG_PULL, 0, 0, "a", u16(2));
    expectAnswer(two, TOVIKN_MSG_PULL_RESULT, 0, "a",
                 join({embedded(TOVIKN_MSG_POST, 0, 1, "a", {1}), embedded(TOVIKN_MSG_POST, 0, 2, "a", {2})}));
    const Answer rest = ask(address(), TOVIKN_MSG_PULL, 0, 0, "a");
    EXPECT_EQ(countEmbedded(rest.payload), 3);
    EXPECT_EQ(rest.payload, join({embedded(TOVIKN_MSG_POST, 0, 3, "a", {3}),
                                  embedded(TOVIKN_MSG_POST, 0, 4, "a", {4}),
                                  embedded(TOVIKN_MSG_POST, 0, 5, "a", {5})}));
    expectAnswer(ask(address(), TOVIKN_MSG_PULL, 0, 0, "a"), TOVIKN_MSG_PULL_RESULT, 0, "a");
}

TEST_F(TOVIKN_mqMainProtocol, PostWithReplyWaitsForTheReply)
{
    registerName("b");
    Later sender(address(), TOVIKN_MSG_POST, 1, 0, "b", text("ping"));
    ASSERT_EQ(sender.sendCode(), 0);

    // The parked post reaches the addressee under waiter id 1.
    EXPECT_EQ(pullUntil(address(), "b", 1), embedded(TOVIKN_MSG_POST, 1, 1, "b", text("ping")));
    EXPECT_FALSE(sender.arrived(theSilenceTimeoutMs));

    expectAnswer(ask(address(), TOVIKN_MSG_REPLY, 1, 1, "b", text("pong")),
                 TOVIKN_MSG_REPLY_DELIVERED, 1, "b");
    expectAnswer(sender.take(), TOVIKN_MSG_REPLY, 1, "b", text("pong"), 1);
    // The waiter is gone: the same reply again fails.
    expectAnswer(ask(address(), TOVIKN_MSG_REPLY, 1, 1, "b", text("pong")), TOVIKN_MSG_REPLY_FAILED,
                 1, "b");
}

TEST_F(TOVIKN_mqMainProtocol, RequestPostThroughTheTransport)
{
    registerName("worker");
    std::future<TOVIKN_MessageNNG*> answer = std::async(std::launch::async, [this] {
        return TOVIKN_requestPost("127.0.0.1", port(), "worker", "job", 10000);
    });
    EXPECT_EQ(pullUntil(address(), "worker", 1), embedded(TOVIKN_MSG_POST, 1, 1, "worker", str("job")));
    // A reply without the flag gets no answer itself, but reaches the sender.
    expectNoAnswer(TOVIKN_MSG_REPLY, 0, 1, "worker", str("done"));
    TOVIKN_MessageNNG* reply = answer.get();
    ASSERT_NE(reply, nullptr);
    const Answer got = answerOf(reply->error(), *reply);
    TOVIKN_deleteMessage(reply);
    expectAnswer(got, TOVIKN_MSG_REPLY, 1, "worker", str("done"));
}

TEST_F(TOVIKN_mqMainProtocol, UnregisterReleasesParkedSenders)
{
    registerName("c");
    Later sender(address(), TOVIKN_MSG_POST, 1, 0, "c", text("x"));
    ASSERT_EQ(sender.sendCode(), 0);
    ASSERT_FALSE(sender.arrived(theSilenceTimeoutMs));

    expectNoAnswer(TOVIKN_MSG_UNREGISTER, 0, 0, "c");
    expectAnswer(sender.take(), TOVIKN_MSG_CLIENT_GONE, 1, "c");
    // The queued post went with the record.
    registerName("c");
    expectAnswer(ask(address(), TOVIKN_MSG_PULL, 0, 0, "c"), TOVIKN_MSG_PULL_RESULT, 0, "c");
    // A post with the flag to a name nobody holds is answered at once.
    expectAnswer(ask(address(), TOVIKN_MSG_POST, 1, 5, "nobody"), TOVIKN_MSG_UNKNOWN_CLIENT, 0,
                 "nobody");
}

TEST_F(TOVIKN_mqMainOneMessage, PullTakesOneMessage)
{
    registerName("a");
    for (uint32_t i = 1; i <= 3; ++i)
        expectNoAnswer(TOVIKN_MSG_POST, 0, i, "a", {uint8_t(i)});
    for (uint32_t i = 1; i <= 3; ++i)
        expectAnswer(ask(address(), TOVIKN_MSG_PULL, 0, 0, "a", u16(5)), TOVIKN_MSG_PULL_RESULT, 0,
                     "a", embedded(TOVIKN_MSG_POST, 0, i, "a", {uint8_t(i)}));
    expectAnswer(ask(address(), TOVIKN_MSG_PULL, 0, 0, "a", u16(5)), TOVIKN_MSG_PULL_RESULT, 0, "a");
}

TEST_F(TOVIKN_mqMainProtocol, TypesThatAreNoRequestsAreUnsupported)
{
    for (const uint16_t type : {0, 2, 4, 6, 8, 10, 11, 13, 14, 15, 17, 18, 19, 65535})
    {
        SCOPED_TRACE(type);
        expectAnswer(ask(address(), type, 0, 3, "t"), TOVIKN_MSG_UNSUPPORTED, 3, "t");
    }
}

TEST_F(TOVIKN_mqMainProtocol, UndecodableRequestsAreDropped)
{
    const Bytes requests[] = {
        {0xA2, 0xB5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 'x'}, // wrong magic
        {0xA2},                                            // shorter than the magic
        join({u16(0xA2B4), u16(1), Bytes{0}, u32(1), u32(1000), text("short")}), // name cut off
    };
    for (const Bytes& request : requests)
        EXPECT_EQ(askRaw(address(), request, theSilenceTimeoutMs).code, NNG_ETIMEDOUT);
    EXPECT_TRUE(server().waitForError("Error: MQ server: unable to parse received message!\n"));
    // The workers receive again.
    expectAnswer(ask(address(), TOVIKN_MSG_HEARTBEAT, 0, 1, "x"), TOVIKN_MSG_HEARTBEAT_ACK, 1, "x");
}
} // namespace
