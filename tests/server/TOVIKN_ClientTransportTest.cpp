// The client side of the transport against a small REP peer on the loopback interface.
#include <server/TOVIKN_ClientTransport.h>
#include <server/TOVIKN_MQLog.h>
#include <server/TOVIKN_MessageNNG.h>
#include <server/TOVIKN_RequestSocket.h>

#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/reqrep0/rep.h>
#include <nng/protocol/reqrep0/req.h>

#include <arpa/inet.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies the body, since a successful send takes it away from the record and later checks need
// bytes of their own. A record without a body gives an empty vector, so tests that must tell null
// from empty ask bodyData() themselves.
Bytes bodyOf(const TOVIKN_Message& message)
{
    const uint8_t* data = message.bodyData();
    return data ? Bytes(data, data + message.length()) : Bytes();
}

/// The header of a message, written out by hand so that the codec is not checked against
/// itself.
Bytes header(uint16_t type, uint8_t flag, uint32_t id, const std::string& name)
{
    // Numbers go out high byte first, and the name follows its length. For type 12, flag 1, id 1
    // and name "b" the bytes after the first two are 0 12, 1, 0 0 0 1, 0 0 0 1 and 'b', 14 in all.
    // Only the low byte of the name's length is written, so names must stay below 256 characters.
    Bytes b = {0xA2, 0xB4, uint8_t(type >> 8), uint8_t(type), flag, uint8_t(id >> 24),
               uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id), 0, 0, 0, uint8_t(name.size())};
    for (char c : name)
        b.push_back(uint8_t(c));
    return b;
}

// Appends a four-byte length, high byte first, and the characters without a terminator: "pong"
// adds 0 0 0 4 and four letters. The bytes come in by value, so the caller's header is left
// unchanged.
Bytes withString(Bytes b, const std::string& text)
{
    const uint32_t n = static_cast<uint32_t>(text.size());
    b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

/// A REP socket listening on a free loopback port.
class RepPeer
{
public:
    RepPeer()
    {
        EXPECT_EQ(nng_rep0_open(&mySocket), 0);
        nng_listener listener;
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        // The port actually taken has to be read back from the listener.
        EXPECT_EQ(nng_listen(mySocket, "tcp://127.0.0.1:0", &listener, 0), 0);
        nng_sockaddr address;
        EXPECT_EQ(nng_listener_get_addr(listener, NNG_OPT_LOCADDR, &address), 0);
        // NNG keeps the port of a socket address in network byte order.
        myPort = ntohs(address.s_in.sa_port);
        // Bounded waits turn a client that never sends or never reads into a failed check instead
        // of a hanging test.
        nng_socket_set_ms(mySocket, NNG_OPT_RECVTIMEO, 5000);
        nng_socket_set_ms(mySocket, NNG_OPT_SENDTIMEO, 5000);
    }
    ~RepPeer() { nng_close(mySocket); }

    uint16_t port() const { return myPort; }
    UT_StringHolder address() const
    {
        UT_TextBuffer text;
        TOVIKN_formatAddress(text, "127.0.0.1", myPort);
        return UT_StringHolder(text);
    }

    /// The next request, or nothing within the time-out.
    std::optional<Bytes> receive(int timeoutMs = 5000)
    {
        // The option stays on the socket after this call, so each receive sets its own limit,
        // replacing the one from the constructor.
        nng_socket_set_ms(mySocket, NNG_OPT_RECVTIMEO, timeoutMs);
        nng_msg* message = nullptr;
        if (nng_recvmsg(mySocket, &message, 0) != 0)
            return std::nullopt;
        const auto* data = static_cast<const uint8_t*>(nng_msg_body(message));
        Bytes bytes(data, data + nng_msg_len(message));
        nng_msg_free(message);
        return bytes;
    }

    // A REP socket can send only after it has received a request, and the reply goes to the sender
    // of the latest one. Call receive() first.
    void reply(const Bytes& bytes)
    {
        nng_msg* message = nullptr;
        ASSERT_EQ(nng_msg_alloc(&message, 0), 0);
        nng_msg_append(message, bytes.data(), bytes.size());
        // A successful send hands the message to NNG, so it is not freed here.
        ASSERT_EQ(nng_sendmsg(mySocket, message, 0), 0);
    }

    /// Answers one request on another thread; the request is kept for the test to check.
    std::thread answerOnce(Bytes answer)
    {
        // The answer is copied into the thread, but the peer is reached through its pointer. The
        // peer must therefore outlive the thread, and the test must join before it reads
        // myRequest, which no lock protects.
        return std::thread([this, answer] {
            myRequest = receive();
            if (myRequest)
                reply(answer);
        });
    }

    std::optional<Bytes> myRequest;

private:
    nng_socket mySocket = NNG_SOCKET_INITIALIZER;
    uint16_t myPort = 0;
};

/// A loopback port on which nothing listens.
uint16_t closedPort()
{
    // The peer's destructor closes the listener on return, after the port has been read. The port
    // was free to bind a moment ago, so a connection to it is refused at once instead of running
    // into a time-out.
    RepPeer peer;
    return peer.port();
}

UT_StringHolder addressOf(uint16_t port)
{
    UT_TextBuffer text;
    TOVIKN_formatAddress(text, "127.0.0.1", port);
    return UT_StringHolder(text);
}

// Polls every millisecond for at most five seconds. False means that the request was still in
// flight by then, which callers assert on.
bool waitUntilIdle(const TOVIKN_Message& record)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!record.isAsyncIdle())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(TOVIKN_ClientTransport, FormatAddress)
{
    UT_TextBuffer text;
    // Text already in the buffer must be replaced, not extended.
    text.append("old", 3);
    TOVIKN_formatAddress(text, "10.1.2.3", 65535);
    EXPECT_STREQ(text.c_str(), "tcp://10.1.2.3:65535");

    // While the buffer is locked for writing, formatting must leave it alone: the earlier address
    // is still there after the release.
    text.lockForWrite(0, 0);
    TOVIKN_formatAddress(text, "x", 1);
    text.releaseLock(false);
    EXPECT_STREQ(text.c_str(), "tcp://10.1.2.3:65535");
}

TEST(TOVIKN_ClientTransport, SendToAClosedPortKeepsTheBody)
{
    const UT_StringHolder address = addressOf(closedPort());
    std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_newMessage(3, 0, 0, "a"));
    // One record serves all three ways of sending below. That works only because a refused
    // connection leaves the body in place, ready for another attempt.
    const Bytes before = bodyOf(*post);
    EXPECT_EQ(post->sendTo(address, 1000), NNG_ECONNREFUSED);
    EXPECT_EQ(post->error(), NNG_ECONNREFUSED);
    EXPECT_EQ(bodyOf(*post), before);
    EXPECT_EQ(post->requestFrom(address, 1000), NNG_ECONNREFUSED);
    EXPECT_EQ(bodyOf(*post), before);
    EXPECT_EQ(post->requestAsync(address, 1000), NNG_ECONNREFUSED);
    EXPECT_EQ(bodyOf(*post), before);
    // The refusal came back from requestAsync itself, so nothing is in flight and there is no
    // answer to wait for.
    EXPECT_TRUE(post->isAsyncIdle());
    EXPECT_EQ(post->waitAsync(), 101);

    EXPECT_EQ(TOVIKN_postMessage("127.0.0.1", closedPort(), "a", "text", 1000), NNG_ECONNREFUSED);
    // A record comes back even when the connection fails; the failure is found in its error field.
    std::unique_ptr<TOVIKN_MessageNNG> async(TOVIKN_postAsync("127.0.0.1", closedPort(), "a", "t", -1));
    EXPECT_EQ(async->error(), NNG_ECONNREFUSED);
    EXPECT_TRUE(async->isAsyncIdle());
}

TEST(TOVIKN_ClientTransport, SendToDeliversEveryPost)
{
    RepPeer peer;
    // The socket is closed right after each send; every post must still arrive whole.
    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_newMessage(3, 0, i, "worker"));
        // The text grows from empty at i = 0 to 19000 characters at i = 19, so the posts cover an
        // empty string as well as longer ones.
        post->appendString(UT_StringHolder(std::string(i * 1000, 'x').c_str()));
        const Bytes sent = bodyOf(*post);
        ASSERT_EQ(post->sendTo(peer.address(), 1000), 0) << i;
        // A successful send takes the body, so sending again is refused. Had the second call
        // delivered anything, the next round would receive it in place of its own post.
        EXPECT_EQ(post->bodyData(), nullptr);
        EXPECT_EQ(post->sendTo(peer.address(), 1000), 101);
        const std::optional<Bytes> received = peer.receive(2000);
        ASSERT_TRUE(received) << i;
        EXPECT_EQ(*received, sent);
    }

    ASSERT_EQ(TOVIKN_postMessage("127.0.0.1", peer.port(), "a", "job 17", 1000), 0);
    // A missing request compares unequal to the expected bytes, so the time-out needs no check of
    // its own.
    EXPECT_EQ(peer.receive(2000), withString(header(3, 0, 0, "a"), "job 17"));
}

TEST(TOVIKN_ClientTransport, SendToWaitsUntilALargePostIsWritten)
{
    // Far more than the socket buffers hold: closing the socket as soon as NNG has taken the
    // message would cut it off.
    RepPeer peer;
    // The peer has to read while sendTo is still writing. With both on one thread, a send that
    // waits for the write could not finish.
    std::thread server = peer.answerOnce({});
    std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_newMessage(3, 0, 0, "a"));
    const Bytes payload(16 << 20, 0x5A);
    post->appendBytes(payload.data(), payload.size());
    // Taken before the send, which leaves the record without its body.
    const size_t sent = post->length();
    EXPECT_EQ(post->sendTo(peer.address(), 5000), 0);
    server.join();
    ASSERT_TRUE(peer.myRequest);
    EXPECT_EQ(peer.myRequest->size(), sent);
}

TEST(TOVIKN_ClientTransport, RequestFromRoundTrip)
{
    RepPeer peer;
    const Bytes answer = withString(header(12, 1, 1, "b"), "pong");
    std::thread server = peer.answerOnce(answer);
    std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_newMessage(3, 1, 0, "b"));
    post->appendString("ping");
    const Bytes sent = bodyOf(*post);
    const int32_t code = post->requestFrom(peer.address(), 2000);
    // Joins before the first ASSERT: a failing one returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    server.join();
    ASSERT_EQ(code, 0);
    EXPECT_EQ(peer.myRequest, sent);
    // The answer replaces the record's own header fields: type 3 became 12 and reply id 0 became
    // 1.
    EXPECT_EQ(post->type(), 12);
    EXPECT_EQ(post->replyFlag(), 1);
    EXPECT_EQ(post->replyId(), 1u);
    EXPECT_EQ(post->clientName(), "b");
    UT_TextBuffer text;
    ASSERT_EQ(post->readString(text), 0);
    EXPECT_STREQ(text.c_str(), "pong");
}

TEST(TOVIKN_ClientTransport, RequestFromTimesOut)
{
    RepPeer peer;
    std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_newMessage(1, 0, 0, "a"));
    EXPECT_EQ(post->requestFrom(peer.address(), 100), NNG_ETIMEDOUT);
    EXPECT_EQ(post->error(), NNG_ETIMEDOUT);
    // Unlike after a refused connection, the body is gone, because the request did go out. The
    // peer can still receive it below, so it was the answer that timed out.
    EXPECT_EQ(post->bodyData(), nullptr);
    EXPECT_TRUE(peer.receive(1000));
}

TEST(TOVIKN_ClientTransport, RequestPostAnswers)
{
    RepPeer peer;
    std::thread server = peer.answerOnce(header(10, 0, 0, "nobody"));
    std::unique_ptr<TOVIKN_MessageNNG> answer(
        TOVIKN_requestPost("127.0.0.1", peer.port(), "nobody", "hello", 2000));
    server.join();
    EXPECT_EQ(peer.myRequest, withString(header(3, 1, 0, "nobody"), "hello"));
    EXPECT_EQ(answer->error(), 0);
    EXPECT_EQ(answer->type(), 10);
    EXPECT_EQ(answer->clientName(), "nobody");

    // An answer that does not decode is reported in the error field.
    server = peer.answerOnce({0xA2, 0xB5});
    // The thread variable could be assigned again only because the first thread was joined. The
    // two-byte answer differs from a proper header in its second byte and ends there, yet the
    // caller still gets a record to ask for the error.
    answer.reset(TOVIKN_requestPost("127.0.0.1", peer.port(), "b", "x", 2000));
    server.join();
    EXPECT_EQ(answer->error(), 101);
}

TEST(TOVIKN_ClientTransport, RequestAsync)
{
    RepPeer peer;
    std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_postAsync("127.0.0.1", peer.port(), "b", "ping", 5000));
    ASSERT_EQ(post->error(), 0);
    EXPECT_FALSE(post->isAsyncIdle());

    // The REQ socket never resends a request that waits for its answer.
    nng_duration resend = 0;
    // By default a REQ socket repeats an unanswered request after a minute, which would deliver
    // the same post twice. Starting from 0 shows that the value really was read.
    ASSERT_EQ(nng_socket_get_ms(post->asyncSocket(), NNG_OPT_REQ_RESENDTIME, &resend), 0);
    EXPECT_EQ(resend, NNG_DURATION_INFINITE);

    // A second request, and a wait before the answer is there, are refused and change nothing.
    post->setError(0);
    // Refusals show only in the return value. The error field keeps its 0 and the first request
    // stays in flight, so its answer can still be collected below.
    EXPECT_EQ(post->requestAsync(peer.address(), 5000), 101);
    EXPECT_EQ(post->waitAsync(), 101);
    EXPECT_EQ(post->error(), 0);
    EXPECT_FALSE(post->isAsyncIdle());

    const std::optional<Bytes> request = peer.receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, withString(header(3, 1, 0, "b"), "ping"));
    peer.reply(withString(header(12, 0, 1, "b"), "pong"));
    // waitAsync refuses while the request is in flight, so the test has to see the record idle
    // before it collects the answer.
    ASSERT_TRUE(waitUntilIdle(*post));
    ASSERT_EQ(post->waitAsync(), 0);
    EXPECT_EQ(post->error(), 0);
    EXPECT_EQ(post->type(), 12);
    EXPECT_EQ(post->replyId(), 1u);
    UT_TextBuffer text;
    ASSERT_EQ(post->readString(text), 0);
    EXPECT_STREQ(text.c_str(), "pong");
    // NNG gives -1 for a handle that is not a valid socket: collecting the answer also ends the
    // record's use of its socket.
    EXPECT_EQ(nng_socket_id(post->asyncSocket()), -1);
    // Done: the next wait has nothing to wait for.
    EXPECT_EQ(post->waitAsync(), 101);
}

TEST(TOVIKN_ClientTransport, RequestAsyncTimesOut)
{
    RepPeer peer;
    std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_postAsync("127.0.0.1", peer.port(), "b", "x", 50));
    ASSERT_EQ(post->error(), 0);
    // Running out of time also makes the record idle. Idle therefore means finished, not answered,
    // and waitAsync tells which it was.
    ASSERT_TRUE(waitUntilIdle(*post));
    EXPECT_EQ(post->waitAsync(), NNG_ETIMEDOUT);
    EXPECT_EQ(post->error(), NNG_ETIMEDOUT);
}

TEST(TOVIKN_ClientTransport, CancelAndDestroyWhilePending)
{
    RepPeer peer;
    // NNG's infinite duration is -1, and this peer never answers, so the request is still pending
    // when it is cancelled.
    std::unique_ptr<TOVIKN_MessageNNG> post(TOVIKN_postAsync("127.0.0.1", peer.port(), "b", "x", -1));
    ASSERT_EQ(post->error(), 0);
    post->cancelAsync();
    // No polling here: the record must be idle as soon as cancelAsync returns.
    EXPECT_TRUE(post->isAsyncIdle());
    EXPECT_EQ(nng_socket_id(post->asyncSocket()), -1);
    EXPECT_EQ(post->waitAsync(), 101);
    post->cancelAsync();

    // The destructor stops a request still in flight.
    post.reset(TOVIKN_postAsync("127.0.0.1", peer.port(), "b", "x", -1));
    ASSERT_EQ(post->error(), 0);
    post.reset();

    // An answer that arrived but was never collected is released with the record.
    RepPeer answering;
    post.reset(TOVIKN_postAsync("127.0.0.1", answering.port(), "b", "x", -1));
    // The peer must take the request before it can reply to it.
    ASSERT_TRUE(answering.receive());
    answering.reply(header(12, 0, 0, "b"));
    ASSERT_TRUE(waitUntilIdle(*post));
    // The answer is there but has not been collected. After the release waitAsync finds nothing,
    // as if no request had been made.
    post->releaseAsync();
    EXPECT_EQ(post->waitAsync(), 101);
}

TEST(TOVIKN_ClientTransport, SendOnAndReceiveFrom)
{
    RepPeer peer;
    TOVIKN_RequestSocket connection;
    ASSERT_EQ(connection.open(peer.address().c_str()), 0);
    connection.setReceiveTimeout(2000);
    // The socket belongs to the connection; the record only borrows it for each call, so one
    // connection can carry several exchanges.
    const nng_socket socket = connection.socket();

    std::thread server = peer.answerOnce(header(2, 0, 42, "x"));
    std::unique_ptr<TOVIKN_MessageNNG> request(TOVIKN_newMessage(1, 0, 42, "x"));
    const Bytes sent = bodyOf(*request);
    ASSERT_EQ(request->sendOn(socket), 0);
    EXPECT_EQ(request->bodyData(), nullptr);
    // The refused send must not reach the socket: a new request on a REQ socket discards the one
    // still waiting, and its answer would be lost.
    EXPECT_EQ(request->sendOn(socket), 101);
    ASSERT_EQ(request->receiveFrom(socket), 0);
    server.join();
    EXPECT_EQ(peer.myRequest, sent);
    EXPECT_EQ(request->type(), 2);
    EXPECT_EQ(request->replyId(), 42u);
    // The answer is a bare header, so nothing is left to read once it is decoded.
    EXPECT_EQ(request->length(), 0u);

    connection.setReceiveTimeout(10);
    // With no request outstanding, a REQ socket reports a wrong state instead of waiting for the
    // time-out. The failed receive also leaves the record without a body.
    EXPECT_EQ(request->receiveFrom(socket), NNG_ESTATE);
    EXPECT_EQ(request->bodyData(), nullptr);
}
