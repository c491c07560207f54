// A client's REQ connection: it opens, exchanges and closes, and closing one whose answer is on
// its way never hangs, however the close and the answer fall.
#include "../support/TimerSignals.h"
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_RequestSocket.h>

#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/reqrep0/rep.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using mqtest::Watchdog;

namespace
{
/// A REP peer on a free loopback port that echoes every request through a few contexts.
class EchoPeer
{
public:
    EchoPeer()
    {
        nng_rep0_open(&mySocket);
        nng_listener listener;
        nng_listen(mySocket, "tcp://127.0.0.1:0", &listener, 0);
        nng_sockaddr bound{};
        nng_listener_get_addr(listener, NNG_OPT_LOCADDR, &bound);
        myAddress = "tcp://127.0.0.1:" + std::to_string(ntohs(bound.s_in.sa_port));
        for (Context& context : myContexts)
        {
            nng_ctx_open(&context.ctx, mySocket);
            nng_aio_alloc(&context.aio, &EchoPeer::onDone, &context);
            nng_ctx_recv(context.ctx, context.aio);
        }
    }
    ~EchoPeer()
    {
        for (Context& context : myContexts)
            nng_aio_stop(context.aio);
        nng_close(mySocket);
        for (Context& context : myContexts)
            nng_aio_free(context.aio);
    }
    const std::string& address() const { return myAddress; }

private:
    struct Context
    {
        nng_ctx ctx;
        nng_aio* aio = nullptr;
        bool sending = false;
    };

    static void onDone(void* arg)
    {
        Context* context = static_cast<Context*>(arg);
        const int code = nng_aio_result(context->aio);
        if (code != 0 && context->sending)
            nng_msg_free(nng_aio_get_msg(context->aio));
        if (code == NNG_ECLOSED || code == NNG_ECANCELED)
            return;
        if (code == 0 && !context->sending)
        {
            context->sending = true;
            nng_ctx_send(context->ctx, context->aio);
            return;
        }
        context->sending = false;
        nng_ctx_recv(context->ctx, context->aio);
    }

    nng_socket mySocket = NNG_SOCKET_INITIALIZER;
    std::string myAddress;
    Context myContexts[16];
};

/// A REP peer spoken by hand over TCP: it takes one connection and the greeting, then reads
/// nothing more until it is let go or its stall has passed, so that a large request stays
/// partly written until then. Afterwards it reads and drops everything.
class StalledPeer
{
public:
    explicit StalledPeer(std::chrono::milliseconds stall)
        : myEnd(std::chrono::steady_clock::now() + stall)
    {
        myListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A small receive buffer, which the accepted connection inherits, holds little.
        const int small = 4096;
        setsockopt(myListener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(bind(myListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(myListener, 1), 0);
        getsockname(myListener, reinterpret_cast<sockaddr*>(&address), &length);
        myAddress = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        myThread = std::thread([this] { serve(); });
    }
    ~StalledPeer()
    {
        release();
        shutdown(myListener, SHUT_RDWR); // an accept still waiting ends
        myThread.join();
        close(myListener);
    }
    const std::string& address() const { return myAddress; }
    void release() { myReleased.store(true); }

private:
    void serve()
    {
        const int connection = accept4(myListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        const unsigned char greeting[8] = {0, 'S', 'P', 0, 0, NNG_REP0_SELF, 0, 0};
        unsigned char theirs[8];
        if (write(connection, greeting, sizeof(greeting)) == ssize_t(sizeof(greeting)) &&
            recv(connection, theirs, sizeof(theirs), MSG_WAITALL) == ssize_t(sizeof(theirs)))
        {
            while (!myReleased.load() && std::chrono::steady_clock::now() < myEnd)
                usleep(1000);
            char block[65536];
            while (read(connection, block, sizeof(block)) > 0)
            {
            }
        }
        close(connection);
    }

    std::chrono::steady_clock::time_point myEnd;
    int myListener = -1;
    std::string myAddress;
    std::atomic<bool> myReleased{false};
    std::thread myThread;
};

nng_msg* messageOf(const std::string& text)
{
    nng_msg* message = nullptr;
    nng_msg_alloc(&message, 0);
    nng_msg_append(message, text.data(), text.size());
    return message;
}
} // namespace

TEST(TOVIKN_RequestSocket, ExchangesAndRefusesWhatIsNotThere)
{
    EchoPeer peer;
    TOVIKN_RequestSocket request;
    EXPECT_FALSE(request.isOpen());
    request.close();    // nothing open: nothing happens

    ASSERT_EQ(request.open(peer.address().c_str()), 0);
    ASSERT_TRUE(request.isOpen());
    ASSERT_EQ(request.setReceiveTimeout(5000), 0);
    ASSERT_EQ(request.send(messageOf("ping")), 0);
    EXPECT_TRUE(request.waitUntilWritten(5000));
    nng_msg* answer = nullptr;
    ASSERT_EQ(request.receive(answer), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(nng_msg_body(answer)), nng_msg_len(answer)), "ping");
    nng_msg_free(answer);

    // A second open replaces the connection; the close leaves nothing open.
    ASSERT_EQ(request.open(peer.address().c_str()), 0);
    request.close();
    EXPECT_FALSE(request.isOpen());

    // No server at the address, or no address: the error, and nothing left open.
    TOVIKN_RequestSocket nowhere;
    EXPECT_EQ(nowhere.open("tcp://127.0.0.1:1"), NNG_ECONNREFUSED);
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_NE(nowhere.open("not an address"), 0);
    EXPECT_FALSE(nowhere.isOpen());
}

TEST(TOVIKN_RequestSocket, ClosingWhileTheAnswerArrivesNeverHangs)
{
    // Each round closes its connection at a random moment around the echo's arrival: before
    // it, while its length or body is being read, or after. A plain close of NNG 1.5.2 hangs
    // within a few hundred such rounds.
    EchoPeer peer;
    Watchdog watchdog("closing REQ connections");
    constexpr int theThreads = 8;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::atomic<int64_t> rounds{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < theThreads; ++i)
        clients.emplace_back(
            [&, i]
            {
                std::mt19937 random(i + 1);
                while (std::chrono::steady_clock::now() < end)
                {
                    TOVIKN_RequestSocket request;
                    if (request.open(peer.address().c_str()) == 0)
                    {
                        nng_msg* message = messageOf(std::string(1 + random() % 2000, 'x'));
                        if (request.send(message) != 0)
                            nng_msg_free(message);
                        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                    }
                    request.close();
                    rounds.fetch_add(1);
                    watchdog.progress();
                }
            });
    for (std::thread& client : clients)
        client.join();
    EXPECT_GT(rounds.load(), theThreads);
}

TEST(TOVIKN_RequestSocket, TheWaitForTheWriteEndsAtItsTimeThroughSignals)
{
    // The peer takes nothing of a large request for 3 s. Signals interrupt the 200 ms wait for
    // the write again and again; it must end at its time all the same, not once the peer reads.
    StalledPeer peer(std::chrono::milliseconds(3000));
    TOVIKN_RequestSocket request;
    ASSERT_EQ(request.open(peer.address().c_str()), 0);
    nng_msg* large = messageOf(std::string(16 << 20, 'r'));
    ASSERT_EQ(request.send(large), 0);
    bool written;
    long signals;
    {
        support::TimerSignals timer;
        written = request.waitUntilWritten(200);
        signals = timer.handled();
    }
    peer.release();
    EXPECT_GT(signals, 0);
    EXPECT_FALSE(written) << "the wait went on until the peer read the request";
    request.close();
}
