// The server's answer to every request, through real REQ connections to a running server.
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_MQLog.h>
#include <server/TOVIKN_MQRelay.h>
#include <server/TOVIKN_RequestSocket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nng/nng.h>

#include <memory>
#include <string>
#include <vector>

using namespace mqtest;
using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace
{
class TOVIKN_MQRelayProtocol : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(myServer.startCode(), 0); }

    const UT_StringHolder& address() const { return myAddress; }

    Answer ask(uint16_t type, uint8_t flag, uint32_t id, const std::string& name,
               const Bytes& payload = {})
    {
        return mqtest::ask(myAddress, type, flag, id, name, payload);
    }

    /// A request that must get no answer.
    void expectSilence(uint16_t type, uint8_t flag, uint32_t id, const std::string& name,
                       const Bytes& payload = {})
    {
        const Answer a = mqtest::ask(myAddress, type, flag, id, name, payload, theSilenceTimeoutMs);
        EXPECT_EQ(a.code, NNG_ETIMEDOUT) << "type " << type;
    }

    void registerName(const std::string& name)
    {
        expectAnswer(ask(TOVIKN_MSG_REGISTER, 0, 0, name), TOVIKN_MSG_REGISTER_ACK, 0, name);
    }

    /// Pulls and expects exactly these embedded messages.
    void expectPull(const std::string& name, const Bytes& payload, const Bytes& messages)
    {
        expectAnswer(ask(TOVIKN_MSG_PULL, 0, 9, name, payload), TOVIKN_MSG_PULL_RESULT, 0, name,
                     messages);
    }

    Server myServer;
    UT_StringHolder myAddress = myServer.address();
};
} // namespace

TEST_F(TOVIKN_MQRelayProtocol, HeartbeatAnswerIsExact)
{
    // A bare REQ connection, so that the answer's bytes are seen as they travel.
    TOVIKN_RequestSocket socket;
    ASSERT_EQ(socket.open(address().c_str()), 0);
    socket.setReceiveTimeout(theAnswerTimeoutMs);
    const Bytes request = wire(TOVIKN_MSG_HEARTBEAT, 0, 42, "x");
    ASSERT_EQ(nng_send(socket.socket(), const_cast<uint8_t*>(request.data()), request.size(), 0), 0);
    nng_msg* reply = nullptr;
    ASSERT_EQ(socket.receive(reply), 0);
    const auto* data = static_cast<const uint8_t*>(nng_msg_body(reply));
    EXPECT_EQ(Bytes(data, data + nng_msg_len(reply)),
              (Bytes{0xA2, 0xB4, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x01,
                     'x'}));
    nng_msg_free(reply);
}

TEST_F(TOVIKN_MQRelayProtocol, RegisterTwiceKeepsOneRecord)
{
    registerName("a");
    expectSilence(TOVIKN_MSG_POST, 0, 5, "a", str("first"));
    // The second register answers the same and keeps the record with its queue.
    expectAnswer(ask(TOVIKN_MSG_REGISTER, 0, 77, "a"), TOVIKN_MSG_REGISTER_ACK, 0, "a");
    expectPull("a", {}, embedded(TOVIKN_MSG_POST, 0, 5, "a", str("first")));
    // An empty name is never registered.
    expectAnswer(ask(TOVIKN_MSG_REGISTER, 0, 3, ""), TOVIKN_MSG_UNKNOWN_CLIENT, 0, "");
}

TEST_F(TOVIKN_MQRelayProtocol, PostWithoutReplyIsQueuedAndPulled)
{
    registerName("a");
    expectSilence(TOVIKN_MSG_POST, 0, 77, "a", {1, 2, 3});
    // The post's own reply id travels with it; the pull result's header carries reply id 0.
    const Bytes one = {0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x01,
                       'a',  0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03};
    EXPECT_EQ(embedded(TOVIKN_MSG_POST, 0, 77, "a", {1, 2, 3}), one);
    expectPull("a", {}, one);
    expectPull("a", {}, {});
}

TEST_F(TOVIKN_MQRelayProtocol, PullTakesTheCountFromItsPayload)
{
    registerName("a");
    std::vector<Bytes> all;
    for (uint32_t i = 0; i < 12; ++i)
    {
        expectSilence(TOVIKN_MSG_POST, 0, i, "a", str("m" + std::to_string(i)));
        all.push_back(embedded(TOVIKN_MSG_POST, 0, i, "a", str("m" + std::to_string(i))));
    }
    auto range = [&](size_t from, size_t to) {
        Bytes joined;
        for (size_t i = from; i < to; ++i)
            joined = join({joined, all[i]});
        return joined;
    };
    // Count 2, then count 0; posting order is kept.
    expectPull("a", u16(2), range(0, 2));
    expectPull("a", u16(0), {});
    // A single payload byte is no count: up to ten.
    expectPull("a", {7}, range(2, 12));
    expectPull("a", {}, {});
}

TEST_F(TOVIKN_MQRelayProtocol, PostWithReplyParksTheSenderUntilTheReply)
{
    registerName("b");
    Later sender(address(), TOVIKN_MSG_POST, 1, 0, "b", str("ping"));
    ASSERT_EQ(sender.sendCode(), 0);
    // The pull shows the post under the first waiter id.
    EXPECT_EQ(pullUntil(address(), "b", 1), embedded(TOVIKN_MSG_POST, 1, 1, "b", str("ping")));
    EXPECT_FALSE(sender.arrived(100));

    expectAnswer(ask(TOVIKN_MSG_REPLY, 1, 1, "b", str("pong")), TOVIKN_MSG_REPLY_DELIVERED, 1, "b");
    // The parked sender gets the reply's header, with the replier's flag, and its payload.
    expectAnswer(sender.take(), TOVIKN_MSG_REPLY, 1, "b", str("pong"), 1);
    // The same reply again finds no waiter.
    expectAnswer(ask(TOVIKN_MSG_REPLY, 1, 1, "b", str("pong")), TOVIKN_MSG_REPLY_FAILED, 1, "b");
}

TEST_F(TOVIKN_MQRelayProtocol, ReplyWithoutFlagIsDeliveredSilently)
{
    registerName("b");
    Later first(address(), TOVIKN_MSG_POST, 1, 0, "b", str("one"));
    Later second(address(), TOVIKN_MSG_POST, 1, 0, "b", str("two"));
    // Both are parked, under ids 1 and 2 in the order the server took them.
    const Bytes pulled = pullUntil(address(), "b", 2);

    expectSilence(TOVIKN_MSG_REPLY, 0, 2, "b", str("for two"));
    expectSilence(TOVIKN_MSG_REPLY, 0, 1, "b", str("for one"));
    const Answer a = first.take();
    const Answer b = second.take();
    EXPECT_EQ(a.type, TOVIKN_MSG_REPLY);
    EXPECT_EQ(b.type, TOVIKN_MSG_REPLY);
    // Each sender gets the reply to its own post.
    const bool oneFirst = pulled == join({embedded(3, 1, 1, "b", str("one")),
                                                  embedded(3, 1, 2, "b", str("two"))});
    EXPECT_EQ(a.payload, str(oneFirst ? "for one" : "for two"));
    EXPECT_EQ(b.payload, str(oneFirst ? "for two" : "for one"));
    EXPECT_EQ(a.flag, 0);
}

TEST_F(TOVIKN_MQRelayProtocol, UnregisterAnswersParkedSendersClientGone)
{
    registerName("c");
    Later sender(address(), TOVIKN_MSG_POST, 1, 0, "c", str("job"));
    ASSERT_EQ(sender.sendCode(), 0);
    // Once the post is queued (seen by a pull), the unregister releases its sender.
    pullUntil(address(), "c", 1);
    expectSilence(TOVIKN_MSG_UNREGISTER, 0, 0, "c");
    expectAnswer(sender.take(), TOVIKN_MSG_CLIENT_GONE, 1, "c");
    // The pending post went with the record.
    registerName("c");
    expectPull("c", {}, {});
}

TEST_F(TOVIKN_MQRelayProtocol, UnknownClientsAreAnsweredWhenAnAnswerIsWanted)
{
    expectAnswer(ask(TOVIKN_MSG_POST, 1, 6, "nobody", str("x")), TOVIKN_MSG_UNKNOWN_CLIENT, 0,
                 "nobody");
    expectSilence(TOVIKN_MSG_POST, 0, 6, "nobody", str("x"));
    expectAnswer(ask(TOVIKN_MSG_PULL, 0, 6, "nobody"), TOVIKN_MSG_UNKNOWN_CLIENT, 0, "nobody");
    expectAnswer(ask(TOVIKN_MSG_PULL, 0, 6, ""), TOVIKN_MSG_UNKNOWN_CLIENT, 0, "");
    // A reply keeps its reply id.
    expectAnswer(ask(TOVIKN_MSG_REPLY, 1, 5, "nobody"), TOVIKN_MSG_UNKNOWN_CLIENT, 5, "nobody");
    expectSilence(TOVIKN_MSG_REPLY, 0, 5, "nobody");
    expectSilence(TOVIKN_MSG_UNREGISTER, 0, 0, "nobody");
    // A registered name without the waiter: the reply failed.
    registerName("d");
    expectAnswer(ask(TOVIKN_MSG_REPLY, 1, 5, "d"), TOVIKN_MSG_REPLY_FAILED, 5, "d");
}

TEST_F(TOVIKN_MQRelayProtocol, TypesThatAreNoRequestAreUnsupported)
{
    const uint16_t types[] = {0, 2, 4, 6, 8, 10, 11, 13, 14, 15, 17, 18, 19, 65535};
    std::vector<std::unique_ptr<Later>> requests;
    for (uint16_t type : types)
        requests.push_back(std::make_unique<Later>(address(), type, 1, 3, "n" + std::to_string(type)));
    for (size_t i = 0; i < requests.size(); ++i)
    {
        SCOPED_TRACE(types[i]);
        expectAnswer(requests[i]->take(), TOVIKN_MSG_UNSUPPORTED, 3, "n" + std::to_string(types[i]));
    }
}

TEST(TOVIKN_MQRelayBadMessages, AreDroppedAndTheWorkerReceivesAgain)
{
    // Two workers: a worker lost to a bad message would leave the server deaf.
    Server server(2);
    ASSERT_EQ(server.startCode(), 0);
    LogLevelScope level(1);
    CaptureStderr();
    const Bytes bad[] = {
        {0xA2, 0xB5, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0xA2},
        {},
        // The name's length runs past the end.
        join({u16(0xA2B4), u16(1), Bytes{0}, u32(0), u32(1000), text("ab")}),
    };
    for (const Bytes& bytes : bad)
        EXPECT_EQ(askRaw(server.address(), bytes, theSilenceTimeoutMs).code, NNG_ETIMEDOUT);
    const std::string errors = GetCapturedStderr();
    size_t lines = 0;
    const std::string line = "Error: MQ server: unable to parse received message!\n";
    for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
        ++lines;
    EXPECT_EQ(lines, std::size(bad)) << errors;
    for (uint32_t i = 0; i < 3; ++i)
        expectAnswer(ask(server.address(), TOVIKN_MSG_HEARTBEAT, 0, i, "h"), TOVIKN_MSG_HEARTBEAT_ACK, i, "h");
}

TEST_F(TOVIKN_MQRelayProtocol, KillIsRefusedWhileAClientIsRegistered)
{
    LogLevelScope level(2);
    registerName("a");
    CaptureStdout();
    expectAnswer(ask(TOVIKN_MSG_KILL, 0, 4, "k"), TOVIKN_MSG_KILL_REFUSED, 4, "k");
    EXPECT_THAT(GetCapturedStdout(),
                HasSubstr("Warning: MQ server: ignoring server kill. IsPersistent=false, N Clients=1\n"));
    EXPECT_TRUE(myServer.relay().isRunning());

    expectSilence(TOVIKN_MSG_UNREGISTER, 0, 0, "a");
    expectAnswer(ask(TOVIKN_MSG_KILL, 0, 5, "k"), TOVIKN_MSG_KILL_ACCEPTED, 5, "k");
    EXPECT_EQ(myServer.relay().state(), TOVIKN_RELAY_SHUTDOWN_REQUESTED);
    // The main loop sees it at its next check and returns.
    myServer.relay().runMainLoop();
}

TEST(TOVIKN_MQRelayPersistent, KillIsRefused)
{
    Server server(4, true);
    ASSERT_EQ(server.startCode(), 0);
    expectAnswer(ask(server.address(), TOVIKN_MSG_KILL, 0, 8, "k"), TOVIKN_MSG_KILL_REFUSED, 8, "k");
    EXPECT_TRUE(server.relay().isRunning());
}

TEST(TOVIKN_MQRelayOneMessage, PullTakesOneMessage)
{
    Server server(8, false, false);
    ASSERT_EQ(server.startCode(), 0);
    const UT_StringHolder address = server.address();
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "r"), TOVIKN_MSG_REGISTER_ACK, 0, "r");
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ask(address, TOVIKN_MSG_POST, 0, i, "r", {uint8_t(i)}, theSilenceTimeoutMs).code,
                  NNG_ETIMEDOUT);
    for (uint32_t i = 0; i < 3; ++i)
        expectAnswer(ask(address, TOVIKN_MSG_PULL, 0, 0, "r", u16(5)), TOVIKN_MSG_PULL_RESULT, 0,
                     "r", embedded(TOVIKN_MSG_POST, 0, i, "r", {uint8_t(i)}));
    expectAnswer(ask(address, TOVIKN_MSG_PULL, 0, 0, "r"), TOVIKN_MSG_PULL_RESULT, 0, "r");
}

TEST(TOVIKN_MQRelayTwoWorkers, AParkedSenderLeavesTheOtherWorker)
{
    Server server(2);
    ASSERT_EQ(server.startCode(), 0);
    const UT_StringHolder address = server.address();
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "p"), TOVIKN_MSG_REGISTER_ACK, 0, "p");
    Later sender(address, TOVIKN_MSG_POST, 1, 0, "p", str("wait"));
    EXPECT_EQ(pullUntil(address, "p", 1), embedded(TOVIKN_MSG_POST, 1, 1, "p", str("wait")));
    // Every answer leaves through the one free worker, which receives again after each; types
    // 4 and 19 are no requests.
    for (uint32_t i = 0; i < 3; ++i)
    {
        expectAnswer(ask(address, TOVIKN_MSG_HEARTBEAT, 0, i, "h"), TOVIKN_MSG_HEARTBEAT_ACK, i, "h");
        expectAnswer(ask(address, TOVIKN_MSG_UNUSED_4, 1, i, "u"), TOVIKN_MSG_UNSUPPORTED, i, "u");
        expectAnswer(ask(address, 19, 1, i, "u"), TOVIKN_MSG_UNSUPPORTED, i, "u");
    }
    expectAnswer(ask(address, TOVIKN_MSG_REPLY, 1, 1, "p", str("done")), TOVIKN_MSG_REPLY_DELIVERED,
                 1, "p");
    expectAnswer(sender.take(), TOVIKN_MSG_REPLY, 1, "p", str("done"), 1);
}

TEST_F(TOVIKN_MQRelayProtocol, EmptyPostIsNotCountedAndReleasesItsSender)
{
    LogLevelScope level(3);
    registerName("e");
    // An empty post cannot be embedded: the pull that takes it sends nothing, and since no reply
    // can ever come, its parked sender is told at once.
    Later parked(address(), TOVIKN_MSG_POST, 1, 0, "e");
    ASSERT_EQ(parked.sendCode(), 0);
    CaptureStdout();
    for (int i = 0; i < 100 && !parked.arrived(0); ++i)
        expectPull("e", {}, {});
    std::string log = GetCapturedStdout();
    expectAnswer(parked.take(), TOVIKN_MSG_CLIENT_GONE, 1, "e");
    EXPECT_THAT(log, HasSubstr("Warning: MQ server: dropping empty message for 'e'\n"));
    EXPECT_THAT(log, Not(HasSubstr("MQ server: sent")));

    // Only the message that went out is counted.
    expectSilence(TOVIKN_MSG_POST, 0, 8, "e");
    expectSilence(TOVIKN_MSG_POST, 0, 9, "e", str("real"));
    CaptureStdout();
    expectPull("e", {}, embedded(TOVIKN_MSG_POST, 0, 9, "e", str("real")));
    log = GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("MQ server: sent 'e' 1 messages (msg size = 38)\n"));
    EXPECT_THAT(log, HasSubstr("Warning: MQ server: dropping empty message for 'e'\n"));
}

TEST_F(TOVIKN_MQRelayProtocol, ClientNamesAreEscapedInLogLines)
{
    LogLevelScope level(3);
    CaptureStdout();
    registerName("evil\n12:00:00: MQ server: stopped");
    const std::string log = GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("MQ server: registering client '\"evil\\n12:00:00: MQ server: "
                               "stopped\"'\n"));
    EXPECT_THAT(log, Not(HasSubstr("\n12:00:00")));
}
