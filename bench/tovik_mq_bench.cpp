// The server binary under load, driven over REQ connections on the loopback interface:
// heartbeats per second from many concurrent clients (over TCP and over the HTTP front end),
// the latency of one request to an idle server and of requests back to back, and the resident
// memory of the worker set.
//
// The server thread handles at most 50 events per pass and pauses 50 ms after each pass that
// it ran, so throughput tops out near 1000 events per second, a request that arrives while the
// thread sleeps waits for the end of the pause, and a request to a server that waits for events
// is handled at once.

#include <server/TOVIKN_RequestSocket.h>

#include <benchmark/benchmark.h>
#include <nng/nng.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// One server binary on 127.0.0.1 and a free port, killed (only this pid) at the end.
class ServerRun
{
public:
    /// With httpWorkers above 0 the HTTP front end runs too, on the path "bench".
    explicit ServerRun(int workers, int httpWorkers = 0)
    {
        char folder[] = "/tmp/tovik-bench-XXXXXX";
        if (!mkdtemp(folder))
            return;
        myFolder = folder;
        const std::string connection = myFolder + "/connection";
        std::vector<std::string> words = {"tovik_mq", "-i", "127.0.0.1", "-p", "0", "-l", "0",
                                          "-t", "0", "-n", std::to_string(workers), "-c", connection};
        if (httpWorkers > 0)
            words.insert(words.end(), {"-w", "0", std::to_string(httpWorkers), "bench"});
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&myPid, QUILLON_SERVER_BINARY, &actions, nullptr, argv.data(), environ) != 0)
            myPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (myPid <= 0)
            return;
        for (int i = 0; i < 1000; ++i)
        {
            const std::string text = readWholeFile(connection);
            if (text.find("## Message Queue Server Running") != std::string::npos)
            {
                std::istringstream in(text);
                std::string word, address;
                int again = 0;
                in >> word >> address >> myPort >> again >> myHTTPPort;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~ServerRun()
    {
        if (myPid > 0)
        {
            kill(myPid, SIGKILL);
            int status;
            waitpid(myPid, &status, 0);
        }
        if (!myFolder.empty())
        {
            std::remove((myFolder + "/connection").c_str());
            rmdir(myFolder.c_str());
        }
    }

    bool started() const { return myPort > 0; }
    int port() const { return myPort; }
    int httpPort() const { return myHTTPPort; }
    pid_t pid() const { return myPid; }
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(myPort); }

    /// The resident set size from /proc, in KiB; -1 when it cannot be read.
    long residentKiB() const
    {
        std::ifstream in("/proc/" + std::to_string(myPid) + "/status");
        std::string line;
        while (std::getline(in, line))
        {
            if (line.compare(0, 6, "VmRSS:") == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        }
        return -1;
    }

private:
    std::string myFolder;
    pid_t myPid = -1;
    int myPort = 0;
    int myHTTPPort = 0;
};

/// HEARTBEAT (type 1), reply flag 0, reply id 42, client name "x"; the answer is 14 bytes.
const unsigned char theHeartbeat[] = {0xA2, 0xB4, 0, 1, 0, 0, 0, 0, 42, 0, 0, 0, 1, 'x'};

/// A REQ connection of the client transport (it never resends, and its close cannot hang).
class Client
{
public:
    explicit Client(const std::string& address)
    {
        myOpen = myRequest.open(address.c_str()) == 0 && myRequest.setReceiveTimeout(5000) == 0;
    }

    /// One heartbeat and its answer; false when the exchange failed.
    bool heartbeat()
    {
        const nng_socket socket = myRequest.socket();
        if (!myOpen || nng_send(socket, const_cast<unsigned char*>(theHeartbeat), sizeof(theHeartbeat), 0) != 0)
            return false;
        void* answer = nullptr;
        size_t size = 0;
        if (nng_recv(socket, &answer, &size, NNG_FLAG_ALLOC) != 0)
            return false;
        const bool ok = size == sizeof(theHeartbeat) && static_cast<unsigned char*>(answer)[3] == 2;
        nng_free(answer, size);
        return ok;
    }

private:
    TOVIKN_RequestSocket myRequest;
    bool myOpen = false;
};

/// The timed loop of the throughput benchmarks: heartbeats one after another, each client
/// waiting for its answer before the next; failed exchanges are counted.
template <typename C>
void heartbeatLoop(benchmark::State& state, C& client)
{
    int64_t failures = 0;
    for (auto _ : state)
    {
        if (!client.heartbeat())
            ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = benchmark::Counter(double(failures), benchmark::Counter::kAvgThreads);
}

/// One server for the timing benchmarks, started on first use.
ServerRun& sharedServer()
{
    static ServerRun server(128);
    return server;
}

/// Heartbeats from concurrent clients, each waiting for its answer before the next request.
void BM_HeartbeatsConcurrentClients(benchmark::State& state)
{
    ServerRun& server = sharedServer();
    if (!server.started())
    {
        state.SkipWithError("server did not start");
        return;
    }
    Client client(server.address());
    heartbeatLoop(state, client);
}
BENCHMARK(BM_HeartbeatsConcurrentClients)->Threads(64)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_HeartbeatsConcurrentClients)->Threads(1)->UseRealTime()->MinTime(2.0);

/// A keep-alive HTTP connection that posts heartbeats to the front end.
class HTTPClient
{
public:
    explicit HTTPClient(int port)
    {
        mySocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (mySocket >= 0 && connect(mySocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        {
            const int one = 1;
            setsockopt(mySocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            myOpen = true;
        }
        myRequest = "POST /bench HTTP/1.1\r\nHost: 127.0.0.1\r\ntype: 1\r\nreply: 0\r\n"
                    "replyid: 42\r\nclientid: x\r\nContent-Length: 0\r\n\r\n";
    }
    ~HTTPClient()
    {
        if (mySocket >= 0)
            close(mySocket);
    }

    /// One heartbeat and its response (status 200, type 2, no body); false when it failed.
    bool heartbeat()
    {
        if (!myOpen || send(mySocket, myRequest.data(), myRequest.size(), MSG_NOSIGNAL) !=
                           ssize_t(myRequest.size()))
            return false;
        // The response has no body: it ends with its head.
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t n = recv(mySocket, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return myOpen = false;
            head.append(buffer, size_t(n));
        }
        return head.compare(0, 12, "HTTP/1.1 200") == 0 && head.find("type: 2\r\n") != std::string::npos;
    }

private:
    int mySocket = -1;
    bool myOpen = false;
    std::string myRequest;
};

/// One server with the HTTP front end (64 HTTP workers, so that 64 clients never find them all
/// busy), started on first use.
ServerRun& sharedHTTPServer()
{
    static ServerRun server(128, 64);
    return server;
}

/// Heartbeats from concurrent clients over HTTP, each waiting for its response before the
/// next, and the same over TCP to the same server.
void BM_HTTPHeartbeatsConcurrentClients(benchmark::State& state)
{
    ServerRun& server = sharedHTTPServer();
    if (!server.started() || server.httpPort() <= 0)
    {
        state.SkipWithError("server did not start");
        return;
    }
    HTTPClient client(server.httpPort());
    heartbeatLoop(state, client);
}
BENCHMARK(BM_HTTPHeartbeatsConcurrentClients)->Threads(64)->UseRealTime()->MinTime(3.0);

void BM_TCPHeartbeatsConcurrentClientsBesideHTTP(benchmark::State& state)
{
    ServerRun& server = sharedHTTPServer();
    if (!server.started())
    {
        state.SkipWithError("server did not start");
        return;
    }
    Client client(server.address());
    heartbeatLoop(state, client);
}
BENCHMARK(BM_TCPHeartbeatsConcurrentClientsBesideHTTP)->Threads(64)->UseRealTime()->MinTime(3.0);

/// Lone heartbeats, each after a pause of 60 to 110 ms (drawn at random, so that the requests
/// land at every point of the server's 50 ms cycle), timed one by one.
void timeLoneRequests(benchmark::State& state, Client& client)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pauseMs(60, 110);
    for (auto _ : state)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        const auto start = std::chrono::steady_clock::now();
        if (!client.heartbeat())
        {
            state.SkipWithError("heartbeat failed");
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}

/// A server whose thread waits for events: a fresh one that has never had a request arrive
/// during its pause. Its thread wakes for the request and answers at once.
void BM_LoneRequestIdleServer(benchmark::State& state)
{
    ServerRun server(16);
    if (!server.started())
    {
        state.SkipWithError("server did not start");
        return;
    }
    Client client(server.address());
    timeLoneRequests(state, client);
}
BENCHMARK(BM_LoneRequestIdleServer)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

/// The same requests to a server that once had a request arrive while it paused: the pending
/// flag that request set stays set, so its thread no longer waits but runs a pass every 50 ms,
/// and a lone request waits for the next pass (25 ms on average).
void BM_LoneRequestAfterLoad(benchmark::State& state)
{
    ServerRun server(16);
    if (!server.started())
    {
        state.SkipWithError("server did not start");
        return;
    }
    {
        // Two clients at once: one of the pair arrives during the pause after the other's pass.
        Client first(server.address());
        Client second(server.address());
        std::thread other([&] { for (int i = 0; i < 3; ++i) second.heartbeat(); });
        for (int i = 0; i < 3; ++i)
            first.heartbeat();
        other.join();
    }
    Client client(server.address());
    timeLoneRequests(state, client);
}
BENCHMARK(BM_LoneRequestAfterLoad)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

/// Requests back to back from one client: each one arrives during the pause that follows the
/// pass that answered the one before.
void BM_RequestsBackToBack(benchmark::State& state)
{
    ServerRun& server = sharedServer();
    if (!server.started())
    {
        state.SkipWithError("server did not start");
        return;
    }
    Client client(server.address());
    for (auto _ : state)
    {
        if (!client.heartbeat())
        {
            state.SkipWithError("heartbeat failed");
            break;
        }
    }
}
BENCHMARK(BM_RequestsBackToBack)->Iterations(40)->Unit(benchmark::kMillisecond);

/// The resident memory of a started server with the given number of workers.
void BM_ResidentMemory(benchmark::State& state)
{
    long kib = -1;
    for (auto _ : state)
    {
        ServerRun server(static_cast<int>(state.range(0)));
        if (!server.started())
        {
            state.SkipWithError("server did not start");
            return;
        }
        // Let every worker's receive settle before reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kib = server.residentKiB();
    }
    state.counters["VmRSS_KiB"] = double(kib);
}
BENCHMARK(BM_ResidentMemory)->Arg(16)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
