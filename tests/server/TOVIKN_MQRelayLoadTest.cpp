// The server under load: a thousand connections at once, messages of several megabytes, clients
// that go away while parked, and concurrent posters. Nothing queued for a live client may be
// lost, and no worker may be lost either.
#include "../support/ProcessState.h"
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_ClientTransport.h>
#include <server/TOVIKN_MQRelay.h>
#include <server/TOVIKN_RequestSocket.h>

#include <gtest/gtest.h>
#include <nng/nng.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace mqtest;

namespace
{
Bytes randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}
} // namespace

TEST(TOVIKN_MQRelayLoad, ThousandParkedConnectionsAllGetTheirReplies)
{
    constexpr int theSenders = 1024;
    // Every sender and every replier holds a connection and a worker at the same time; with
    // both ends in this process and NNG's own, each connection takes about four descriptors.
    support::DescriptorLimit descriptors(8 * theSenders + 1024);
    if (!descriptors.reached())
        GTEST_SKIP() << "the hard limit of open descriptors (" << descriptors.hardLimit()
                     << ") is below the " << 8 * theSenders + 1024 << " that " << 2 * theSenders
                     << " connections need";
    Server server(2 * theSenders + 2);
    ASSERT_EQ(server.startCode(), 0);
    const UT_StringHolder address = server.address();
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "sink"), TOVIKN_MSG_REGISTER_ACK, 0, "sink");

    std::vector<std::unique_ptr<Later>> senders;
    for (int i = 0; i < theSenders; ++i)
    {
        senders.push_back(std::make_unique<Later>(address, TOVIKN_MSG_POST, 1, 0, "sink",
                                                  str("job " + std::to_string(i))));
        ASSERT_EQ(senders.back()->sendCode(), 0) << i;
    }
    const std::vector<Answer> posts = parseEmbedded(pullUntil(address, "sink", theSenders));
    ASSERT_EQ(posts.size(), size_t(theSenders));

    // Every post is there once, each under its own waiter id.
    std::set<uint32_t> ids;
    std::vector<std::unique_ptr<Later>> replies;
    for (const Answer& post : posts)
    {
        EXPECT_EQ(post.type, TOVIKN_MSG_POST);
        EXPECT_EQ(post.flag, 1);
        EXPECT_TRUE(ids.insert(post.replyId).second);
        const std::string job(post.payload.begin() + 4, post.payload.end());
        replies.push_back(std::make_unique<Later>(address, TOVIKN_MSG_REPLY, 1, post.replyId, "sink",
                                                  str("done " + job)));
    }
    EXPECT_EQ(*ids.begin(), 1u);
    EXPECT_EQ(*ids.rbegin(), uint32_t(theSenders));
    for (size_t i = 0; i < replies.size(); ++i)
        expectAnswer(replies[i]->take(), TOVIKN_MSG_REPLY_DELIVERED, posts[i].replyId, "sink");
    for (int i = 0; i < theSenders; ++i)
    {
        const Answer a = senders[i]->take();
        EXPECT_EQ(a.type, TOVIKN_MSG_REPLY) << i;
        EXPECT_EQ(a.payload, str("done job " + std::to_string(i))) << i;
    }
}

TEST(TOVIKN_MQRelayLoad, MessagesOfSeveralMegabytesPassWhole)
{
    Server server(8);
    ASSERT_EQ(server.startCode(), 0);
    const UT_StringHolder address = server.address();
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "big"), TOVIKN_MSG_REGISTER_ACK, 0, "big");

    const Bytes job = randomBytes(6 << 20, 1);
    Later sender(address, TOVIKN_MSG_POST, 1, 0, "big", job);
    ASSERT_EQ(sender.sendCode(), 0);
    const std::vector<Answer> posts = parseEmbedded(pullUntil(address, "big", 1));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].payload == job);

    const Bytes result = randomBytes(5 << 20, 2);
    expectAnswer(ask(address, TOVIKN_MSG_REPLY, 1, posts[0].replyId, "big", result),
                 TOVIKN_MSG_REPLY_DELIVERED, posts[0].replyId, "big");
    const Answer a = sender.take();
    EXPECT_EQ(a.type, TOVIKN_MSG_REPLY);
    EXPECT_TRUE(a.payload == result);
}

TEST(TOVIKN_MQRelayLoad, SendersThatLeaveWhileParkedGiveTheirWorkersBack)
{
    // Three senders park at a time, leaving one worker for the addressee; a worker kept by a
    // sender that went away would leave the server deaf in the next round.
    Server server(4);
    ASSERT_EQ(server.startCode(), 0);
    const UT_StringHolder address = server.address();
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        const std::string name = "gone" + std::to_string(round % 2);
        if (round < 2)
            expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, name), TOVIKN_MSG_REGISTER_ACK, 0, name);
        std::vector<std::unique_ptr<Later>> senders;
        for (int i = 0; i < 3; ++i)
            senders.push_back(std::make_unique<Later>(address, TOVIKN_MSG_POST, 1, 0, name, str("x")));
        const std::vector<Answer> posts = parseEmbedded(pullUntil(address, name, 3));
        for (auto& sender : senders)
            sender->cutOff();
        if (round < 2)
        {
            // Replies to senders that are gone still leave as a good send.
            for (const Answer& post : posts)
                expectAnswer(ask(address, TOVIKN_MSG_REPLY, 1, post.replyId, name, str("late")),
                             TOVIKN_MSG_REPLY_DELIVERED, post.replyId, name);
        }
        else
        {
            // Or the addressee leaves too, and CLIENT_GONE goes to nobody.
            EXPECT_EQ(ask(address, TOVIKN_MSG_UNREGISTER, 0, 0, name, {}, theSilenceTimeoutMs).code,
                      NNG_ETIMEDOUT);
        }
    }
    expectAnswer(ask(address, TOVIKN_MSG_HEARTBEAT, 0, 1, "h"), TOVIKN_MSG_HEARTBEAT_ACK, 1, "h");
}

TEST(TOVIKN_MQRelayLoad, ConcurrentPostsAllReachTheirAddressee)
{
    constexpr int thePosters = 8;
    constexpr int thePostsEach = 25;
    Server server(64);
    ASSERT_EQ(server.startCode(), 0);
    const UT_StringHolder address = server.address();
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, "live"), TOVIKN_MSG_REGISTER_ACK, 0, "live");

    std::vector<std::thread> posters;
    std::vector<int> failures(thePosters, 0);
    for (int p = 0; p < thePosters; ++p)
    {
        posters.emplace_back([&, p] {
            for (int i = 0; i < thePostsEach; ++i)
            {
                const std::string text = std::to_string(p) + ":" + std::to_string(i);
                if (TOVIKN_postMessage("127.0.0.1", server.relay().messagePort(), "live",
                                       text.c_str(), theAnswerTimeoutMs) != 0)
                    ++failures[p];
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    for (int p = 0; p < thePosters; ++p)
        EXPECT_EQ(failures[p], 0) << p;

    std::set<std::string> received;
    for (const Answer& post : parseEmbedded(pullUntil(address, "live", thePosters * thePostsEach)))
    {
        // The payload is the posted text as one string.
        EXPECT_TRUE(received.insert(std::string(post.payload.begin() + 4, post.payload.end())).second);
    }
    EXPECT_EQ(received.size(), size_t(thePosters * thePostsEach));
}

TEST(TOVIKN_MQRelayLoad, StoppingWhileClientsSendNeverHangs)
{
    // Clients send posts of a few kilobytes without a pause while the server is started and
    // stopped again and again, so that stops fall while requests are being read. A stop must
    // always end (NNG 1.5.2 can hang in closing a socket with a message half read).
    LogLevelScope quiet(0);
    Watchdog watchdog("stopping a server under traffic");
    std::mutex addressLock;
    std::string address;
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back(
            [&, i]
            {
                std::mt19937 random(i + 1);
                while (!done.load())
                {
                    std::string current;
                    {
                        std::lock_guard<std::mutex> scope(addressLock);
                        current = address;
                    }
                    TOVIKN_RequestSocket request;
                    if (current.empty() || request.open(current.c_str()) != 0)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        continue;
                    }
                    request.setSendTimeout(100);
                    request.setReceiveTimeout(100);
                    for (int k = 0; k < 20; ++k)
                    {
                        const Bytes bytes = wire(TOVIKN_MSG_POST, 0, 0, "nobody",
                                                 str(std::string(1 + random() % 200000, 'p')));
                        nng_msg* message = nullptr;
                        nng_msg_alloc(&message, 0);
                        nng_msg_append(message, bytes.data(), bytes.size());
                        if (request.send(message) != 0)
                        {
                            nng_msg_free(message);
                            break;
                        }
                        nng_msg* answer = nullptr;
                        if (request.receive(answer) != 0)
                            break;
                        nng_msg_free(answer);
                    }
                }
            });
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round)
    {
        {
            Server server(16);
            ASSERT_EQ(server.startCode(), 0);
            {
                std::lock_guard<std::mutex> scope(addressLock);
                address = server.address().c_str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 20));
        }
        watchdog.progress();
    }
    done.store(true);
    for (std::thread& client : clients)
        client.join();
}
