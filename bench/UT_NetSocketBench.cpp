// Socket costs against the raw system calls: round trips of 64-byte messages over loopback,
// and a poll over 1000 sockets.
//
// The round trip is a client writing 64 bytes to an echo thread and reading them back. The
// plain form reads without a time-out (one recv); the waiting form reads with one, which polls
// first, as the packet reader does with a budget. The raw peers do the same with send, recv and
// poll directly. Thread wake-ups dominate that figure and vary between runs, so the same round
// trip is also made by one thread playing both ends (each read finds its data waiting): that
// form shows the calls' own cost.

#include <UT/UT_NetSocket.h>
#include <UT/UT_SocketPollSet.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int32_t theMessageSize = 64;
using Socket = std::unique_ptr<UT_NetSocket>;

/// A loopback connection: a client and the accepted end, both blocking, without Nagle delays.
struct Connection
{
    Socket listener = UT_NetSocket::newListenSocket(0, true, false);
    Socket client;
    Socket server;

    Connection()
    {
        client = UT_NetSocket::newClientSocket("127.0.0.1", listener->port(), true);
        client->connect(2000);
        int32_t status;
        server = listener->accept(true, status);
        client->setNoDelay(1);
        server->setNoDelay(1);
    }
};

/// Reads exactly n bytes through the socket; false when the peer closed or failed.
bool utReadAll(UT_NetSocket& socket, char* buffer, int32_t n, int32_t timeoutMs)
{
    for (int32_t done = 0; done < n;)
    {
        int32_t received = 0;
        if (socket.read(buffer + done, n - done, &received, timeoutMs) != 0 || received == 0)
            return false;
        done += received;
    }
    return true;
}

bool utWriteAll(UT_NetSocket& socket, const char* buffer, int32_t n)
{
    for (int32_t done = 0; done < n;)
    {
        int32_t written = 0;
        if (socket.write(buffer + done, n - done, &written) != 0)
            return false;
        done += written;
    }
    return true;
}

/// poll, as the socket's wait does, when timeoutMs is not negative; then recv until n bytes.
bool rawReadAll(int fd, char* buffer, int32_t n, int32_t timeoutMs)
{
    for (int32_t done = 0; done < n;)
    {
        if (timeoutMs >= 0)
        {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs) <= 0)
                return false;
        }
        const ssize_t got = ::recv(fd, buffer + done, static_cast<size_t>(n - done), 0);
        if (got <= 0)
            return false;
        done += static_cast<int32_t>(got);
    }
    return true;
}

bool rawWriteAll(int fd, const char* buffer, int32_t n)
{
    for (int32_t done = 0; done < n;)
    {
        const ssize_t sent = ::send(fd, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
        if (sent < 0)
            return false;
        done += static_cast<int32_t>(sent);
    }
    return true;
}

/// Round trips through UT_NetSocket on both ends; state.range(0) is the read time-out (-1: none).
void BM_RoundTrip_UT(benchmark::State& state)
{
    const int32_t timeoutMs = static_cast<int32_t>(state.range(0));
    Connection c;
    std::thread echo([&] {
        char buffer[theMessageSize];
        while (utReadAll(*c.server, buffer, theMessageSize, timeoutMs < 0 ? -1 : 5000))
            if (!utWriteAll(*c.server, buffer, theMessageSize))
                break;
    });
    char message[theMessageSize];
    std::memset(message, 'm', sizeof(message));
    char reply[theMessageSize];
    for (auto _ : state)
    {
        if (!utWriteAll(*c.client, message, theMessageSize) ||
            !utReadAll(*c.client, reply, theMessageSize, timeoutMs))
        {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(reply[0]);
    }
    c.client->shutdown(SHUT_WR);
    echo.join();
}
BENCHMARK(BM_RoundTrip_UT)->Arg(-1)->Arg(1000)->UseRealTime();

/// The same with send, recv and poll on the same kind of connection.
void BM_RoundTrip_Raw(benchmark::State& state)
{
    const int32_t timeoutMs = static_cast<int32_t>(state.range(0));
    Connection c;
    const int client = c.client->handle();
    const int server = c.server->handle();
    std::thread echo([&] {
        char buffer[theMessageSize];
        while (rawReadAll(server, buffer, theMessageSize, timeoutMs < 0 ? -1 : 5000))
            if (!rawWriteAll(server, buffer, theMessageSize))
                break;
    });
    char message[theMessageSize];
    std::memset(message, 'm', sizeof(message));
    char reply[theMessageSize];
    for (auto _ : state)
    {
        if (!rawWriteAll(client, message, theMessageSize) ||
            !rawReadAll(client, reply, theMessageSize, timeoutMs))
        {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(reply[0]);
    }
    ::shutdown(client, SHUT_WR);
    echo.join();
}
BENCHMARK(BM_RoundTrip_Raw)->Arg(-1)->Arg(1000)->UseRealTime();

/// Both ends in one thread: client write, server read and write back, client read.
void BM_RoundTripOneThread_UT(benchmark::State& state)
{
    const int32_t timeoutMs = static_cast<int32_t>(state.range(0));
    Connection c;
    char message[theMessageSize];
    std::memset(message, 'm', sizeof(message));
    char buffer[theMessageSize];
    for (auto _ : state)
    {
        if (!utWriteAll(*c.client, message, theMessageSize) ||
            !utReadAll(*c.server, buffer, theMessageSize, timeoutMs) ||
            !utWriteAll(*c.server, buffer, theMessageSize) ||
            !utReadAll(*c.client, buffer, theMessageSize, timeoutMs))
        {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(buffer[0]);
    }
}
BENCHMARK(BM_RoundTripOneThread_UT)->Arg(-1)->Arg(1000);

void BM_RoundTripOneThread_Raw(benchmark::State& state)
{
    const int32_t timeoutMs = static_cast<int32_t>(state.range(0));
    Connection c;
    const int client = c.client->handle();
    const int server = c.server->handle();
    char message[theMessageSize];
    std::memset(message, 'm', sizeof(message));
    char buffer[theMessageSize];
    for (auto _ : state)
    {
        if (!rawWriteAll(client, message, theMessageSize) ||
            !rawReadAll(server, buffer, theMessageSize, timeoutMs) ||
            !rawWriteAll(server, buffer, theMessageSize) ||
            !rawReadAll(client, buffer, theMessageSize, timeoutMs))
        {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(buffer[0]);
    }
}
BENCHMARK(BM_RoundTripOneThread_Raw)->Arg(-1)->Arg(1000);

/// 1000 socket pairs, of which every 100th has a byte waiting.
struct ManySockets
{
    static constexpr int theCount = 1000;
    std::vector<int> watched;
    std::vector<int> others;

    ManySockets()
    {
        for (int i = 0; i < theCount; ++i)
        {
            int fd[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0)
                break;
            watched.push_back(fd[0]);
            others.push_back(fd[1]);
            if (i % 100 == 0)
                (void)!::write(fd[1], "x", 1);
        }
    }
    ~ManySockets()
    {
        for (int fd : watched)
            ::close(fd);
        for (int fd : others)
            ::close(fd);
    }
};

/// One poll of the set and the list of ready sockets.
void BM_Poll1000_UT(benchmark::State& state)
{
    ManySockets sockets;
    UT_SocketPollSet set;
    for (int fd : sockets.watched)
        set.add(fd, UT_SocketPollSet::theReadKind);
    UT_Array<UT_SocketPollResult> results;
    for (auto _ : state)
    {
        if (!set.pollResults(results, 0) || results.size() != 10)
        {
            state.SkipWithError("poll failed");
            break;
        }
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_Poll1000_UT);

void BM_Poll1000_Raw(benchmark::State& state)
{
    ManySockets sockets;
    std::vector<pollfd> entries;
    for (int fd : sockets.watched)
        entries.push_back(pollfd{fd, POLLIN, 0});
    std::vector<int> ready;
    for (auto _ : state)
    {
        if (::poll(entries.data(), entries.size(), 0) <= 0)
        {
            state.SkipWithError("poll failed");
            break;
        }
        ready.clear();
        for (const pollfd& entry : entries)
            if (entry.revents)
                ready.push_back(entry.fd);
        if (ready.size() != 10)
        {
            state.SkipWithError("poll failed");
            break;
        }
        benchmark::DoNotOptimize(ready.data());
    }
}
BENCHMARK(BM_Poll1000_Raw);
} // namespace

BENCHMARK_MAIN();
