// UT_NetSocket over loopback: listeners on port 0, connects that succeed, are refused or time
// out, reads and waits with and without time-outs, readText, closed and reset peers, the
// request functions, and the tables of status and error texts.
#include "ChildRun.h"

#include <UT/UT_NetAddress.h>
#include <UT/UT_NetSocket.h>
#include <UT/UT_PlatformUtil.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace
{
using Socket = std::unique_ptr<UT_NetSocket>;

const uint32_t theLoopback = htonl(INADDR_LOOPBACK);

/// A listener on a port of the system's choice, a client connected to it and the accepted end.
struct Connection
{
    Socket listener;
    Socket client;
    Socket server;

    explicit Connection(bool clientBlocking = true, bool serverBlocking = true)
    {
        listener = UT_NetSocket::newListenSocket(0, true, false);
        EXPECT_TRUE(listener->isValid());
        client = UT_NetSocket::newClientSocket("127.0.0.1", listener->port(), clientBlocking);
        EXPECT_EQ(client->connect(2000), 0);
        int32_t status = 99;
        server = listener->accept(serverBlocking, status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(server);
    }
};

/// A port that nothing listens on: one the system chose, released again.
int32_t closedPort()
{
    Socket probe = UT_NetSocket::newListenSocket(0, true, false);
    const int32_t port = probe->port();
    probe.reset();
    return port;
}

int32_t localPortOf(int handle)
{
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    EXPECT_EQ(::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length), 0);
    return ntohs(local.sin_port);
}

std::string textOf(const UT_TextBuffer& buffer)
{
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

/// Writes all of text, whatever the socket takes per send.
void writeAll(UT_NetSocket& socket, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        int32_t written = 0;
        ASSERT_EQ(socket.write(text.data() + done, static_cast<int32_t>(text.size() - done), &written), 0);
        done += static_cast<size_t>(written);
    }
}
} // namespace

TEST(UT_NetSocket, ListenerOnPortZero)
{
    Socket listener = UT_NetSocket::newListenSocket(0, false, false);
    ASSERT_TRUE(listener->isValid());
    EXPECT_TRUE(listener->isListening());
    EXPECT_FALSE(listener->isConnected());
    EXPECT_FALSE(listener->isBlocking());
    EXPECT_GT(listener->port(), 0);
    EXPECT_EQ(localPortOf(listener->handle()), listener->port());
    char name[128];
    ASSERT_EQ(UTgetHostName(name, sizeof(name)), 0);
    ASSERT_NE(listener->host(), nullptr);
    EXPECT_STREQ(listener->host(), name);
    const int64_t hostBytes = static_cast<int64_t>(std::strlen(name)) + 1;
    EXPECT_EQ(listener->memoryBytes(false), hostBytes);
    EXPECT_EQ(listener->memoryBytes(true), static_cast<int64_t>(sizeof(UT_NetSocket)) + hostBytes);

    // A port in use: refused, or a port of the system's choice with the fall-back.
    Socket taken = UT_NetSocket::newListenSocket(listener->port(), false, false);
    EXPECT_FALSE(taken->isValid());
    EXPECT_FALSE(taken->isBlocking()) << "the asked mode is recorded";
    Socket fallBack = UT_NetSocket::newListenSocket(listener->port(), true, true);
    ASSERT_TRUE(fallBack->isValid());
    EXPECT_NE(fallBack->port(), listener->port());
    EXPECT_EQ(localPortOf(fallBack->handle()), fallBack->port());

    Socket outOfRange = UT_NetSocket::newListenSocket(70000, true, false);
    EXPECT_FALSE(outOfRange->isValid()) << "never bound to the port's low 16 bits";
}

TEST(UT_NetSocket, ListenerTakesItsPortBackWhileConnectionsClose)
{
    // The server side closes first, so its end of the connection lingers on the port.
    int32_t port;
    {
        Connection c;
        port = c.listener->port();
        c.server.reset();
        char byte;
        int32_t received = -1;
        EXPECT_EQ(c.client->read(&byte, 1, &received, 2000), 0);
        EXPECT_EQ(received, 0);
    }
    Socket again = UT_NetSocket::newListenSocket(port, true, false);
    EXPECT_TRUE(again->isValid());
}

TEST(UT_NetSocket, ConnectAcceptAndExchange)
{
    Connection c(false, true);
    EXPECT_TRUE(c.client->isConnected());
    uint32_t address = 0;
    EXPECT_TRUE(c.client->getRecordedAddress(address));
    EXPECT_EQ(address, theLoopback);
    EXPECT_TRUE(c.server->getRecordedAddress(address));
    EXPECT_EQ(address, theLoopback);
    EXPECT_EQ(c.server->port(), c.listener->port());
    EXPECT_STREQ(c.server->host(), c.listener->host());
    EXPECT_TRUE(c.server->isConnected());
    EXPECT_FALSE(c.server->isListening());

    int32_t written = 0;
    ASSERT_EQ(c.client->write("hello", 5, &written), 0);
    EXPECT_EQ(written, 5);
    char buffer[16] = {};
    int32_t received = 0;
    ASSERT_EQ(c.server->read(buffer, sizeof(buffer), &received, 2000), 0);
    EXPECT_EQ(std::string(buffer, received), "hello");

    // A peek leaves the bytes for the next read.
    ASSERT_EQ(c.server->write("xyz", 3, nullptr), 0);
    ASSERT_EQ(c.client->peek(buffer, 3, 2000), 0);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    std::memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(c.client->read(buffer, sizeof(buffer), &received, 2000), 0);
    EXPECT_EQ(std::string(buffer, received), "xyz");

    int32_t peerPort = 0;
    ASSERT_EQ(c.server->getPeerAddress(address, peerPort), 0);
    EXPECT_EQ(address, theLoopback);
    EXPECT_EQ(peerPort, localPortOf(c.client->handle()));
    EXPECT_TRUE(c.server->isLocalConnection());
    EXPECT_TRUE(c.client->isLocalConnection());
    EXPECT_EQ(c.client->getLocalAddress(), theLoopback);

    // Connecting again: already connected is connected.
    EXPECT_EQ(c.client->connect(0), 0);
    EXPECT_EQ(c.client->connect(500), 0);
    sockaddr_in again{};
    again.sin_family = AF_INET;
    again.sin_port = htons(static_cast<uint16_t>(c.listener->port()));
    again.sin_addr.s_addr = theLoopback;
    EXPECT_EQ(UTconnectSocketAddress(*c.client, reinterpret_cast<sockaddr*>(&again), sizeof(again), 0),
              UT_WSAEISCONN);

    EXPECT_EQ(c.client->setNoDelay(1), 0);
    int on = 0;
    socklen_t length = sizeof(on);
    ASSERT_EQ(::getsockopt(c.client->handle(), IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
    EXPECT_NE(on, 0);

    // Half a close: the peer reads the end of the stream.
    EXPECT_EQ(c.client->shutdown(SHUT_WR), 0);
    received = -1;
    EXPECT_EQ(c.server->read(buffer, sizeof(buffer), &received, 2000), 0);
    EXPECT_EQ(received, 0);

    EXPECT_EQ(c.client->close(), 0);
    EXPECT_FALSE(c.client->isValid());
    EXPECT_FALSE(c.client->isConnected());
    EXPECT_EQ(c.client->close(), -1);
    EXPECT_FALSE(c.client->isBlocking()) << "closing keeps the recorded mode";
    EXPECT_EQ(c.client->setBlocking(true), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_TRUE(c.client->isBlocking());
}

TEST(UT_NetSocket, ConnectFailures)
{
    Socket listener = UT_NetSocket::newListenSocket(0, true, false);
    EXPECT_EQ(listener->connect(100), UT_NET_SOCKET_WRONG_SOCKET);

    Socket unknown = UT_NetSocket::newClientSocket("no-such-host.invalid", 80, true);
    EXPECT_EQ(unknown->connect(100), UT_NET_SOCKET_BAD_ADDRESS);
    Socket noHost = UT_NetSocket::newClientSocket(nullptr, 80, true);
    EXPECT_EQ(noHost->connect(100), UT_NET_SOCKET_BAD_ADDRESS);

    const int32_t port = closedPort();
    for (bool blocking : {true, false})
    {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        Socket refused = UT_NetSocket::newClientSocket("127.0.0.1", port, blocking);
        EXPECT_EQ(refused->connect(1000), UT_NET_SOCKET_CONNECT_FAILED);
        EXPECT_EQ(refused->isBlocking(), blocking) << "the mode is restored";
        EXPECT_FALSE(refused->isConnected());
    }
    Socket blockingRefused = UT_NetSocket::newClientSocket("localhost", port, true);
    EXPECT_EQ(blockingRefused->connect(0), UT_NET_SOCKET_CONNECT_FAILED);

    // Without a time-out a non-blocking attempt reports -1 while under way; a refused one
    // shows room to write as well as its error, and must never read as connected.
    Socket quick = UT_NetSocket::newClientSocket("127.0.0.1", port, false);
    int32_t status = UT_NET_SOCKET_WOULD_BLOCK;
    for (int i = 0; i < 200 && status == UT_NET_SOCKET_WOULD_BLOCK; ++i)
    {
        status = quick->connect(0);
        if (status == UT_NET_SOCKET_WOULD_BLOCK)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(status, UT_NET_SOCKET_CONNECT_FAILED);
    EXPECT_FALSE(quick->isConnected());

    Socket outOfRange = UT_NetSocket::newClientSocket("127.0.0.1", 65536 + listener->port(), true);
    EXPECT_EQ(outOfRange->connect(100), UT_NET_SOCKET_CONNECT_FAILED);

    Socket badLocal = UT_NetSocket::newClientSocket("127.0.0.1", listener->port(), true, listener->port());
    EXPECT_FALSE(badLocal->isValid()) << "the local port is taken";
}

TEST(UT_NetSocket, ConnectTimesOutOnAFullBacklog)
{
    // A listener with a backlog of 0 that never accepts: once its one slot is taken the
    // system drops further attempts, which then wait until their time-out.
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = theLoopback;
    ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(raw, 0), 0);
    const int32_t port = localPortOf(raw);

    std::vector<Socket> waiting;
    int32_t status = 0;
    for (int i = 0; i < 4 && status == 0; ++i)
    {
        waiting.push_back(UT_NetSocket::newClientSocket("127.0.0.1", port, true));
        status = waiting.back()->connect(200);
    }
    EXPECT_EQ(status, UT_NET_SOCKET_CONNECT_FAILED);
    EXPECT_TRUE(waiting.back()->isBlocking());
    ::close(raw);
}

TEST(UT_NetSocket, ReadsAndWaits)
{
    Connection c(true, false);
    char buffer[8];
    int32_t received = 7;
    EXPECT_EQ(c.server->read(buffer, sizeof(buffer), &received, 0), UT_NET_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(received, 0);
    received = 7;
    EXPECT_EQ(c.server->read(buffer, sizeof(buffer), &received, -1), UT_NET_SOCKET_WOULD_BLOCK)
        << "non-blocking, nothing waiting";
    EXPECT_EQ(received, 0);
    EXPECT_EQ(c.server->readNow(buffer, sizeof(buffer), &received), UT_NET_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(c.server->peek(buffer, sizeof(buffer), 0), UT_NET_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(c.server->waitReadable(0), 0);
    EXPECT_EQ(c.server->waitForInput(0), UT_NET_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(c.server->waitForInput(-1), 0) << "a negative time-out does not wait";

    ASSERT_EQ(c.client->write("q", 1, nullptr), 0);
    EXPECT_EQ(c.server->waitForInput(2000), 0);
    EXPECT_EQ(c.server->waitReadable(2000), 1);
    ASSERT_EQ(c.server->readNow(buffer, sizeof(buffer), &received), 0);
    EXPECT_EQ(received, 1);

    // The peer closes: the wait reports it, and the read gives 0 bytes with success.
    c.client.reset();
    EXPECT_EQ(c.server->waitReadable(2000), 1);
    received = 7;
    EXPECT_EQ(c.server->read(buffer, sizeof(buffer), &received, 2000), 0);
    EXPECT_EQ(received, 0);

    // A socket that is not connected: every operation says so.
    Socket idle = UT_NetSocket::newClientSocket("127.0.0.1", 1, true);
    UT_TextBuffer text;
    uint32_t address;
    int32_t port;
    EXPECT_EQ(idle->read(buffer, 1, &received, 0), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_EQ(idle->peek(buffer, 1, 0), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_EQ(idle->readText(text, 0, false), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_EQ(idle->write("x", 1, &received), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(idle->waitReadable(0), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_EQ(idle->waitForInput(0), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_EQ(idle->getPeerAddress(address, port), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_EQ(idle->shutdown(SHUT_RDWR), UT_NET_SOCKET_NO_CONNECTION);
    EXPECT_FALSE(idle->isLocalConnection());
}

TEST(UT_NetSocket, ReadText)
{
    {
        // "abc", then the peer closes.
        Connection c;
        ASSERT_EQ(c.client->write("abc", 3, nullptr), 0);
        c.client.reset();
        UT_TextBuffer text;
        text.append("old", 3);
        ASSERT_EQ(c.server->readText(text, 2000, false), 0);
        EXPECT_EQ(textOf(text), "abc");
    }
    {
        // Until a NUL: the text comes in two pieces with a pause between.
        Connection c;
        std::thread writer([&] {
            c.client->write("ab", 2, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.client->write("c\0", 2, nullptr);
        });
        UT_TextBuffer text;
        const int32_t status = c.server->readText(text, 2000, true);
        writer.join();
        ASSERT_EQ(status, 0);
        EXPECT_EQ(textOf(text), std::string("abc\0", 4));
    }
    {
        // The peer closes in mid-message: what came is kept.
        Connection c;
        ASSERT_EQ(c.client->write("par", 3, nullptr), 0);
        c.client.reset();
        UT_TextBuffer text;
        ASSERT_EQ(c.server->readText(text, 2000, true), 0);
        EXPECT_EQ(textOf(text), "par");
    }
    {
        // Non-blocking, a NUL asked for and nothing more waiting: -1 with what came so far.
        Connection c(true, false);
        ASSERT_EQ(c.client->write("ab", 2, nullptr), 0);
        UT_TextBuffer text;
        EXPECT_EQ(c.server->readText(text, 2000, true), UT_NET_SOCKET_WOULD_BLOCK);
        EXPECT_EQ(textOf(text), "ab");
        EXPECT_EQ(c.server->readText(text, 0, false), UT_NET_SOCKET_WOULD_BLOCK) << "time-out";
    }
    {
        // Longer than one piece; and a locked buffer reads and drops the text.
        Connection c;
        std::string big(20000, 'x');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>('a' + i % 26);
        std::thread writer([&] {
            writeAll(*c.client, big);
            c.client->shutdown(SHUT_WR);
        });
        UT_TextBuffer text;
        const int32_t status = c.server->readText(text, 2000, true);
        writer.join();
        ASSERT_EQ(status, 0);
        EXPECT_EQ(textOf(text), big);

        Connection d;
        ASSERT_EQ(d.client->write("abc", 3, nullptr), 0);
        d.client.reset();
        UT_TextBuffer locked;
        locked.append("keep", 4);
        locked.lockForWrite(0, 10);
        EXPECT_EQ(d.server->readText(locked, 2000, false), 0);
        locked.releaseLockWithLength(4);
        EXPECT_EQ(textOf(locked), "keep");
    }
}

TEST(UT_NetSocket, WriteToAClosedPeerReportsAnError)
{
    // Without MSG_NOSIGNAL the second send would end this process with SIGPIPE.
    Connection c;
    c.server.reset();
    char block[4096] = {};
    int32_t status = 0;
    int32_t written = 0;
    for (int i = 0; i < 100 && status == 0; ++i)
    {
        status = c.client->write(block, sizeof(block), &written);
        if (status == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(status, UT_NET_SOCKET_ERROR);
    EXPECT_EQ(written, 0);
}

TEST(UT_NetSocket, ResetEndsTheProcessOnlyWhenAsked)
{
    for (const char* mode : {"read", "write"})
    {
        const ChildResult r = runChild(QUILLON_PROG_SOCKET_RESET_CHILD, {mode});
        EXPECT_TRUE(r.exited(4)) << mode << ": " << r.describe();
    }
    const ChildResult r = runChild(QUILLON_PROG_SOCKET_RESET_CHILD, {"plain"});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.output, "received 0\nstatus -4\n");
}

TEST(UT_NetSocket, Accept)
{
    Socket listener = UT_NetSocket::newListenSocket(0, false, false);
    int32_t status = 99;
    EXPECT_FALSE(listener->accept(true, status));
    EXPECT_EQ(status, UT_NET_SOCKET_WOULD_BLOCK);
    EXPECT_FALSE(listener->acceptWithTimeout(true, 0));
    EXPECT_EQ(listener->waitReadable(0), 0);

    Socket client = UT_NetSocket::newClientSocket("127.0.0.1", listener->port(), true);
    ASSERT_EQ(client->connect(2000), 0);
    EXPECT_EQ(listener->waitReadable(2000), 1) << "a pending connection reads as readable";
    Socket accepted = listener->acceptWithTimeout(false, 2000);
    ASSERT_TRUE(accepted);
    EXPECT_FALSE(accepted->isBlocking());
    EXPECT_TRUE(accepted->isConnected());

    EXPECT_FALSE(client->accept(true, status));
    EXPECT_EQ(status, UT_NET_SOCKET_WRONG_SOCKET);
    UT_NetSocket empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.acceptWithTimeout(true, 0));
}

TEST(UT_NetSocket, PollStateSelectSetsAndDelayedDestroy)
{
    Connection c;
    bool readable = true, writable = false, error = true;
    EXPECT_EQ(UTpollSocketState(*c.server, &readable, &writable, &error, 1000), 1);
    EXPECT_FALSE(readable);
    EXPECT_TRUE(writable);
    EXPECT_FALSE(error);
    readable = false;
    EXPECT_EQ(UTpollSocketState(*c.server, &readable, nullptr, nullptr, 0), 0);
    ASSERT_EQ(c.client->write("z", 1, nullptr), 0);
    EXPECT_EQ(UTpollSocketState(*c.server, &readable, nullptr, nullptr, 1000), 1);
    EXPECT_TRUE(readable);

    UT_SelectSet set;
    UTselectSetClear(set);
    int32_t highest = -1;
    c.client->addToSelectSet(set, highest);
    c.server->addToSelectSet(set, highest);
    EXPECT_EQ(set.count, 2u);
    EXPECT_EQ(highest, std::max(c.client->handle(), c.server->handle()));
    EXPECT_TRUE(c.server->isInSelectSet(set));
    UT_NetSocket empty;
    empty.addToSelectSet(set, highest);
    EXPECT_EQ(set.count, 2u);
    EXPECT_FALSE(empty.isInSelectSet(set));

    UTdelayedDestroy(nullptr);
    const auto start = std::chrono::steady_clock::now();
    UTdelayedDestroy(std::move(c.client));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    char buffer[4];
    int32_t received = -1;
    ASSERT_EQ(c.server->read(buffer, 1, &received, 2000), 0);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(c.server->read(buffer, 1, &received, 2000), 0);
    EXPECT_EQ(received, 0) << "the peer is gone";
}

namespace
{
/// Serves one request: reads up to its NUL, then answers with the pieces given, pausing
/// between them, and closes.
void serveOneRequest(UT_NetSocket& listener, std::string& request, std::vector<std::string> pieces,
                     int pauseMs)
{
    Socket peer = listener.acceptWithTimeout(true, 5000);
    if (!peer)
        return;
    UT_TextBuffer text;
    if (peer->readText(text, 5000, true) != 0)
        return;
    request = textOf(text);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        peer->write(pieces[i].data(), static_cast<int32_t>(pieces[i].size()), nullptr);
    }
    UTdelayedDestroy(std::move(peer));
}
} // namespace

TEST(UT_NetSocket, RequestFunctions)
{
    Socket listener = UT_NetSocket::newListenSocket(0, true, false);
    const int32_t port = listener->port();
    const std::string nul(1, '\0');
    {
        std::string request;
        std::thread server(serveOneRequest, std::ref(*listener), std::ref(request),
                           std::vector<std::string>{"pong" + nul}, 0);
        UT_TextBuffer reply;
        reply.append("stale", 5);
        EXPECT_TRUE(UTsendRequest(port, "ping", reply, "127.0.0.1", false));
        server.join();
        EXPECT_EQ(request, "ping" + nul) << "the request goes with its NUL";
        EXPECT_EQ(textOf(reply), "pong" + nul);
    }
    {
        // A reply in pieces with pauses longer than one wait is put together.
        std::string request;
        std::thread server(serveOneRequest, std::ref(*listener), std::ref(request),
                           std::vector<std::string>{"po", "ng" + nul}, 300);
        UT_TextBuffer reply;
        EXPECT_TRUE(UTsendRequest(port, "x", reply, nullptr, false));
        server.join();
        EXPECT_EQ(textOf(reply), "pong" + nul);
    }
    {
        std::string request;
        std::thread server(serveOneRequest, std::ref(*listener), std::ref(request),
                           std::vector<std::string>{"blocking", " reply" + nul}, 50);
        UT_TextBuffer reply;
        EXPECT_TRUE(UTsendRequestBlocking(port, "asked", reply, "localhost", false));
        server.join();
        EXPECT_EQ(request, "asked" + nul);
        EXPECT_EQ(textOf(reply), "blocking reply" + nul);
    }
    UT_TextBuffer reply;
    const int32_t refused = closedPort();
    EXPECT_FALSE(UTsendRequest(refused, "ping", reply, "127.0.0.1", false));
    EXPECT_FALSE(UTsendRequestBlocking(refused, "ping", reply, "127.0.0.1", false));
}

TEST(UT_NetSocket, StatusAndErrorTexts)
{
    const struct
    {
        int32_t code;
        const char* text;
    } statuses[] = {{0, "success"},         {-1, "Would Block"},  {-2, "Bad Address"},
                    {-3, "Connect Failed"}, {-4, "Error Occurred"}, {-5, "Wrong Socket"},
                    {-6, "No Connection"},  {-7, "Unknown Error"},  {1, "Unknown Error"}};
    for (const auto& row : statuses)
        EXPECT_STREQ(UT_NetSocket::statusText(row.code), row.text) << row.code;

    const struct
    {
        int32_t code;
        const char* text;
    } errors[] = {{10004, "EINTR: Signal Interruption"},
                  {10035, "EWOULDBLOCK: The operation would block the process."},
                  {10060, "ETIMEDOUT: Time out error"},
                  {10024, "WSAEMFILE"},
                  {10054, "WSAECONNRESET"},
                  {10061, "WSAECONNREFUSED"},
                  {11001, "WSAHOST_NOT_FOUND"},
                  {11024, "WSA_QOS_EUNKOWNPSOBJ"},
                  {11031, "WSA_QOS_RESERVED_PETYPE"},
                  {10010, "Unknown error."},
                  {0, "Unknown error."},
                  {11032, "Unknown error."}};
    for (const auto& row : errors)
        EXPECT_STREQ(UTwinsockErrorText(row.code), row.text) << row.code;

    // 89 numbers have a text; every other one in the range is unknown.
    int known = 0;
    for (int32_t code = 9990; code < 11100; ++code)
        known += std::strcmp(UTwinsockErrorText(code), "Unknown error.") != 0;
    EXPECT_EQ(known, 89);

    // errno and resolver codes take the numbers the texts belong to.
    const struct
    {
        int error;
        int32_t code;
    } errnos[] = {{0, 0},
                  {EAGAIN, 10035},
                  {EINPROGRESS, 10036},
                  {EALREADY, 10037},
                  {EISCONN, 10056},
                  {ECONNREFUSED, 10061},
                  {ETIMEDOUT, 10060},
                  {ECONNABORTED, 10053},
                  {ECONNRESET, 10054},
                  {EPIPE, 10054},
                  {EADDRINUSE, 10048},
                  {EHOSTUNREACH, 10065},
                  {ENOENT, 10107}};
    for (const auto& row : errnos)
        EXPECT_EQ(UTsocketErrorFromErrno(row.error), row.code) << row.error;
    EXPECT_EQ(UTconnectErrorFromErrno(EINPROGRESS), UT_WSAEWOULDBLOCK);
    EXPECT_EQ(UTconnectErrorFromErrno(ECONNREFUSED), UT_WSAECONNREFUSED);
    EXPECT_EQ(UTsocketErrorFromResolver(EAI_NONAME), 11001);
    EXPECT_EQ(UTsocketErrorFromResolver(EAI_AGAIN), 11002);
    EXPECT_EQ(UTsocketErrorFromResolver(EAI_FAIL), 11003);
    EXPECT_EQ(UTsocketErrorFromResolver(EAI_NODATA), 11004);
}

TEST(UT_NetSocket, MapToServicePortAndByteOrder)
{
    const int32_t cases[][2] = {{-1, 65534}, {5, 10005},     {65535, 10000},  {0, 10000},
                                {9999, 19999}, {10000, 10000}, {65534, 65534}, {65536, 10001},
                                {-65535, 10000}, {INT32_MIN, 32767}, {INT32_MAX, 32767}};
    for (const auto& row : cases)
        EXPECT_EQ(UTmapToServicePort(row[0]), row[1]) << row[0];
    for (int32_t n : {INT32_MIN, INT32_MAX, -123456, 123456})
    {
        const int32_t port = UTmapToServicePort(n);
        EXPECT_GE(port, 10000);
        EXPECT_LE(port, 65534);
    }

    uint8_t bytes[4];
    UTwriteNetworkOrder32(0x0A0B0C0D, bytes);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[3], 0x0D);
    EXPECT_EQ(UTreadNetworkOrder32(bytes), 0x0A0B0C0Du);
    EXPECT_EQ(UTnetAddressFromOctets(127, 0, 0, 1), theLoopback);
}
