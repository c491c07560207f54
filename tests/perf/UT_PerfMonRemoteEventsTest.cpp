// Tests of remote performance events: the record layout decoded from memory, and the
// recorder's listener fed over loopback by an independent python3 sender, by senders that cut
// out, send garbage or stall, by sixteen senders at once, by more connections than it reads at
// once, and while the system refuses it threads or descriptors: from its start on, when its
// thread gets no processor until they are gone, and when it starts with too few to open.
#include <UT/UT_PerfMonEvent.h>
#include <UT/UT_PerfMonRemoteEvents.h>
#include <UT/UT_Performance.h>

#include "../support/Oracle.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using O = UT_PerfMonRecordOptions;
using Bytes = std::vector<unsigned char>;

class MemorySource final : public UT_PerfMonRemoteSource
{
public:
    explicit MemorySource(const Bytes& bytes) : myBytes(bytes) {}
    bool readExact(void* out, size_t size) override
    {
        if (size > myBytes.size() - myAt)
            return false;
        std::memcpy(out, myBytes.data() + myAt, size);
        myAt += size;
        return true;
    }

private:
    const Bytes& myBytes;
    size_t myAt = 0;
};

int32_t countRecords(const Bytes& bytes, std::vector<UT_PerfMonRemoteRecord>* records = nullptr)
{
    MemorySource source(bytes);
    UT_PerfMonRemoteRecord record;
    int32_t n = 0;
    while (UTperfMonReadRemoteRecord(source, record))
    {
        ++n;
        if (records)
            records->push_back(record);
    }
    return n;
}

void put32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void putText(Bytes& out, const std::string& text)
{
    put32(out, uint32_t(text.size()));
    out.push_back(0);
    out.insert(out.end(), text.begin(), text.end());
}

/// The start of a record up to its frame field, which the caller writes.
Bytes recordHead()
{
    Bytes out;
    putText(out, "Timed");
    putText(out, "Render");
    return out;
}

UT_PerfMonRemoteRecord sample(int32_t frame = 12, double value = 3.5)
{
    UT_PerfMonRemoteRecord r;
    r.statType = "Timed";
    r.category = "Render";
    r.frame = frame;
    r.eventName = "/obj/box";
    r.objectType = "Nodes";
    r.value = value;
    return r;
}

struct Seen
{
    std::string path;
    int32_t category, statType, objectType, frame;
    double value;
};

struct Listener
{
    std::mutex lock;
    std::vector<Seen> events;
    static void take(void* data, UT_PerfMonEvent* e)
    {
        auto* self = static_cast<Listener*>(data);
        std::lock_guard<std::mutex> hold(self->lock);
        self->events.push_back({e->getObjectPath(), e->getCategory(), e->getStatType(),
                                e->getObjectType(), e->getFrame(), e->getValue()});
    }
    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return events.size();
    }
    /// Waits (at most 20 s, for a loaded machine) until n events arrived.
    bool waitFor(size_t n)
    {
        for (int i = 0; i < 2000 && count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count() >= n;
    }
};

/// A recorder that records render events, with its listener running.
struct Recording
{
    UT_Performance perf;
    Listener listener;
    int32_t port = 0;

    Recording()
    {
        UT_PerfMonRecordOptions options;
        options.setRender(1);
        perf.addEventListener(&listener, Listener::take, options);
        perf.waitForListenerStart();
        port = perf.remoteEventPort();
    }
};

int connectTo(int32_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const Bytes& bytes)
{
    size_t at = 0;
    while (at < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}
} // namespace

TEST(UT_PerfMonRemoteEvents, RecordsRoundTripRawAndCompressed)
{
    size_t rawSize = 0;
    for (bool compress : {false, true})
    {
        Bytes bytes;
        UTperfMonWriteRemoteRecord(sample(12, 3.5), compress, bytes);
        UT_PerfMonRemoteRecord memory = sample(-7, -1e300);
        memory.statType = "Memory";
        memory.eventName = std::string("/a\0hidden", 9) + std::string(100, 'z'); // a NUL ends it
        UTperfMonWriteRemoteRecord(memory, compress, bytes);
        std::vector<UT_PerfMonRemoteRecord> records;
        ASSERT_EQ(countRecords(bytes, &records), 2) << compress;
        EXPECT_EQ(records[0].statType, "Timed");
        EXPECT_EQ(records[0].category, "Render");
        EXPECT_EQ(records[0].frame, 12);
        EXPECT_EQ(records[0].eventName, "/obj/box");
        EXPECT_EQ(records[0].objectType, "Nodes");
        EXPECT_EQ(records[0].value, 3.5);
        EXPECT_EQ(records[1].statType, "Memory");
        EXPECT_EQ(records[1].frame, -7);
        EXPECT_EQ(records[1].eventName, "/a");
        EXPECT_EQ(records[1].value, -1e300);
        if (compress)
        {
            EXPECT_LT(bytes.size(), rawSize); // the long name went compressed
        }
        rawSize = bytes.size();
    }
    // An uncompressed record is 42 bytes and its four texts.
    Bytes one;
    UTperfMonWriteRemoteRecord(sample(), false, one);
    EXPECT_EQ(one.size(), 42u + 5 + 6 + 8 + 5);
}

TEST(UT_PerfMonRemoteEvents, MalformedFieldsEndTheStream)
{
    Bytes good;
    UTperfMonWriteRemoteRecord(sample(), false, good);

    auto zlibOf = [](const std::string& text)
    {
        uLongf size = compressBound(text.size());
        Bytes packed(size);
        compress2(packed.data(), &size, reinterpret_cast<const Bytes::value_type*>(text.data()),
                  text.size(), 9);
        packed.resize(size);
        return packed;
    };
    auto compressedText = [&](uint32_t length, uint32_t size, const Bytes& data)
    {
        Bytes out;
        put32(out, length);
        out.push_back(1);
        put32(out, size);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    const Bytes render = zlibOf("Rende"); // inflates to L-1 bytes

    struct Case
    {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"text length 0", Bytes{0, 0, 0, 0, 0}},
        {"text longer than the bound", Bytes{0, 1, 0, 1, 0}},
        {"length whose L + 1 wraps", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"S larger than L", compressedText(6, 7, Bytes(7, 'x'))},
        {"S of 0", compressedText(6, 0, Bytes{})},
        {"inflates to L-1 bytes", compressedText(6, uint32_t(render.size()), render)},
        {"not a zlib stream", compressedText(6, 6, Bytes(6, 'x'))},
        {"cut inside a text", Bytes{0, 0, 0, 6, 0, 'T', 'i'}},
        {"cut before the flags", Bytes{0, 0, 0, 6}},
        {"frame length 8", [] {
             Bytes b = recordHead();
             put32(b, 8);
             b.push_back(0);
             b.insert(b.end(), 8, 0);
             return b;
         }()},
        {"value length 4", [&] {
             Bytes b = recordHead();
             put32(b, 4);
             b.insert(b.end(), {0, 0, 0, 0, 1});
             putText(b, "/x");
             putText(b, "Nodes");
             put32(b, 4);
             b.insert(b.end(), {0, 0, 0, 0, 1});
             return b;
         }()},
    };
    for (const Case& c : cases)
    {
        Bytes bytes = good;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        bytes.insert(bytes.end(), good.begin(), good.end()); // never reached
        EXPECT_EQ(countRecords(bytes), 1) << c.what;
    }
}

TEST(UT_PerfMonRemoteEvents, APythonSenderReachesTheRecorder)
{
    if (oracle::runPython("import zlib, struct, socket").status != 0)
        GTEST_SKIP() << "python3 with zlib is not available";
    UT_Performance perf;
    EXPECT_EQ(perf.remoteEventPort(), 0);
    Listener listener;
    const O off(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    perf.addEventListener(&listener, Listener::take, off);
    perf.waitForListenerStart();
    const int32_t port = perf.remoteEventPort();
    ASSERT_GT(port, 0);

    // One clean connection (raw and compressed fields); one that sends a record and then
    // garbage; one cut in the middle of its second record; then a clean one again.
    const std::string script = R"(
import socket, struct, sys, zlib
port = int(sys.argv[1])
def field(data, packed):
    z = zlib.compress(data)
    if packed and len(z) <= len(data):
        return struct.pack('>IBI', len(data), 1, len(z)) + z
    return struct.pack('>IB', len(data), 0) + data
def record(stat, cat, frame, name, obj, value, packed=False):
    return (field(stat.encode(), packed) + field(cat.encode(), packed) +
            field(struct.pack('>i', frame), packed) + field(name.encode(), packed) +
            field(obj.encode(), packed) + field(struct.pack('>d', value), packed))
def send(data):
    s = socket.create_connection(('127.0.0.1', port))
    s.sendall(data)
    s.close()
send(record('Timed', 'Render', 12, '/obj/box', 'Nodes', 3.5) +
     record('Timed', 'render', 1, '/dropped', 'Nodes', 1.0) +
     record('Timed', 'Cook', 1, '/dropped', 'Nodes', 1.0) +
     record('Memory', 'Render', 3, '/mem', 'Nodes', 4096.0, True) +
     record('Nope', 'Render', 4, '/packed' + '/node' * 40, 'Unknown', 0.25, True))
send(record('Timed', 'Render', 5, '/before garbage', 'Renderer', 1.0) + b'\xff' * 64)
whole = record('Timed', 'Render', 6, '/before cut', 'Nodes', 2.0)
send(whole + whole[:len(whole) // 2])
send(record('Timed', 'Render', 7, '/after', 'Nodes', 9.0))
)";
    auto run = [&] { return oracle::run({oracle::python(), "-c", script, std::to_string(port)}); };

    // Memory events are off, render is off: everything is read and dropped.
    ASSERT_EQ(run().status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(listener.count(), 0u);

    UT_PerfMonRecordOptions options = off;
    options.setRender(1);
    options.setValue(O::MEMORY, 1);
    perf.setEventListenerOptions(&listener, Listener::take, options);
    ASSERT_EQ(run().status, 0);
    ASSERT_TRUE(listener.waitFor(6));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<Seen> seen;
    {
        std::lock_guard<std::mutex> hold(listener.lock);
        seen = listener.events;
    }
    ASSERT_EQ(seen.size(), 6u);
    auto find = [&](const std::string& path) -> const Seen*
    {
        for (const Seen& s : seen)
            if (s.path == path)
                return &s;
        return nullptr;
    };
    const Seen* box = find("/obj/box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->category, UT_PERFMON_CATEGORY_RENDER);
    EXPECT_EQ(box->objectType, UT_PERFMON_OBJECT_NODES);
    EXPECT_EQ(box->frame, 12);
    EXPECT_EQ(box->value, 3.5);
    const Seen* memory = find("/mem");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->statType, UT_PERFMON_STAT_MEMORY);
    EXPECT_EQ(memory->category, UT_PERFMON_CATEGORY_GENERAL);
    EXPECT_EQ(memory->value, 4096.0);
    std::string packedName = "/packed";
    for (int i = 0; i < 40; ++i)
        packedName += "/node";
    const Seen* packed = find(packedName);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->objectType, UT_PERFMON_OBJECT_RENDERER);
    EXPECT_EQ(packed->frame, 4);
    EXPECT_EQ(packed->value, 0.25);
    ASSERT_TRUE(find("/before garbage"));
    EXPECT_EQ(find("/before garbage")->objectType, UT_PERFMON_OBJECT_RENDERER);
    ASSERT_TRUE(find("/before cut"));
    ASSERT_TRUE(find("/after"));
    EXPECT_EQ(find("/dropped"), nullptr);
}

TEST(UT_PerfMonRemoteEvents, StoppingClosesStalledConnections)
{
    auto perf = std::make_unique<UT_Performance>();
    Listener listener;
    UT_PerfMonRecordOptions options;
    options.setRender(1);
    perf->addEventListener(&listener, Listener::take, options);
    perf->waitForListenerStart();
    const int32_t port = perf->remoteEventPort();

    // Two senders stall: one mid-record, one before sending anything.
    Bytes bytes;
    UTperfMonWriteRemoteRecord(sample(1, 1.0), false, bytes);
    const size_t whole = bytes.size();
    UTperfMonWriteRemoteRecord(sample(2, 2.0), false, bytes);
    const int stalled = connectTo(port);
    const int silent = connectTo(port);
    ASSERT_GE(stalled, 0);
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(sendAll(stalled, Bytes(bytes.begin(), bytes.begin() + whole + 10)));
    ASSERT_TRUE(listener.waitFor(1));

    // The listener still serves others meanwhile.
    const int other = connectTo(port);
    ASSERT_TRUE(sendAll(other, Bytes(bytes.begin(), bytes.begin() + whole)));
    ASSERT_TRUE(listener.waitFor(2));
    for (int i = 0; i < 500 && perf->remoteConnectionCount() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(perf->remoteConnectionCount(), 3);

    perf->stopRemoteEventListener();
    EXPECT_EQ(perf->remoteEventPort(), 0);
    EXPECT_EQ(perf->remoteConnectionCount(), 0);
    // Our ends see the recorder's side closed.
    char byte;
    EXPECT_EQ(::recv(stalled, &byte, 1, 0), 0);
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);
    EXPECT_EQ(listener.count(), 2u);

    // A new listener opens on demand, and destruction with live connections completes.
    perf->startRemoteEventListener();
    perf->waitForListenerStart();
    const int late = connectTo(perf->remoteEventPort());
    ASSERT_GE(late, 0);
    ASSERT_TRUE(sendAll(late, Bytes(bytes.begin(), bytes.begin() + 5)));
    for (int i = 0; i < 500 && perf->remoteConnectionCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(perf->remoteConnectionCount(), 1);
    perf.reset();
    // Closed (or reset, since bytes it had not read yet were dropped).
    const ssize_t got = ::recv(late, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got;
    for (int fd : {stalled, silent, other, late})
        ::close(fd);
}

TEST(UT_PerfMonRemoteEvents, SixteenSendersLoseNothing)
{
    Recording r;
    UT_Performance& perf = r.perf;
    Listener& listener = r.listener;
    const int32_t port = r.port;

    constexpr int senders = 16;
#if defined(__SANITIZE_THREAD__)
    constexpr int perSender = 1000; // each event costs a hundred times more under TSan
#else
    constexpr int perSender = 10000;
#endif
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int s = 0; s < senders; ++s)
        threads.emplace_back(
            [&, s]
            {
                Bytes bytes;
                for (int i = 0; i < perSender; ++i)
                    UTperfMonWriteRemoteRecord(sample(s, double(i)), i % 7 == 0, bytes);
                const int fd = connectTo(port);
                if (fd < 0 || !sendAll(fd, bytes))
                    ++failures;
                if (fd >= 0)
                    ::close(fd);
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(listener.waitFor(size_t(senders) * perSender));

    std::vector<double> sums(senders, 0);
    {
        std::lock_guard<std::mutex> hold(listener.lock);
        EXPECT_EQ(listener.events.size(), size_t(senders) * perSender);
        for (const Seen& seen : listener.events)
            sums[size_t(seen.frame)] += seen.value;
    }
    for (double sum : sums)
        EXPECT_EQ(sum, double(perSender) * (perSender - 1) / 2);
    // Finished readers are reaped; nothing is left running once the senders are gone.
    for (int i = 0; i < 500 && perf.remoteConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(perf.remoteConnectionCount(), 0);
    EXPECT_EQ(perf.eventCount(), 0);
}

namespace
{
/// The threads of this process that carry the name.
int threadsNamed(const std::string& name)
{
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (const dirent* task = ::readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string line;
        count += std::getline(comm, line) && line == name;
    }
    ::closedir(tasks);
    return count;
}

int readerThreads()
{
    return threadsNamed("perf reader");
}

/// Whether the other end closed the connection, waiting up to timeoutMs for it.
bool closedByPeer(int fd, int timeoutMs)
{
    pollfd polled = {fd, POLLIN, 0};
    if (::poll(&polled, 1, timeoutMs) <= 0)
        return false;
    char byte;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

/// Waits (at most 20 s) until the condition holds.
template <typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

Bytes oneRecord(int32_t frame)
{
    Bytes bytes;
    UTperfMonWriteRemoteRecord(sample(frame, 1.0), false, bytes);
    return bytes;
}

/// Samples the number of reader threads until it is stopped, keeping the largest.
class ReaderThreadWatch
{
public:
    ReaderThreadWatch()
        : myThread(
              [this]
              {
                  while (!myStop.load())
                  {
                      myMost.store(std::max(myMost.load(), readerThreads()));
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              })
    {
    }
    ~ReaderThreadWatch() { stop(); }
    int stop()
    {
        myStop.store(true);
        if (myThread.joinable())
            myThread.join();
        return myMost.load();
    }

private:
    std::atomic<bool> myStop{false};
    std::atomic<int> myMost{0};
    std::thread myThread;
};
} // namespace

TEST(UT_PerfMonRemoteEvents, ThreeHundredConnectionsGetAtMostTheReaderLimit)
{
    constexpr int limit = UT_Performance::theMaxRemoteReaders;
    constexpr int clients = 300;
    // Our ends, the recorder's ends of the held connections and a few more.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 2 * clients)
        GTEST_SKIP() << "fewer than " << 2 * clients << " descriptors allowed";

    Recording r;
    UT_Performance& perf = r.perf;
    Listener& listener = r.listener;
    const int32_t port = r.port;
    ASSERT_GT(port, 0);
    ReaderThreadWatch watch;

    std::vector<int> fds;
    for (int i = 0; i < clients; ++i)
    {
        fds.push_back(connectTo(port));
        ASSERT_GE(fds.back(), 0) << i;
    }
    // Every connection beyond the limit is closed at once; the others are held.
    std::vector<bool> closed(clients, false);
    auto countClosed = [&]
    {
        int n = 0;
        for (int i = 0; i < clients; ++i)
        {
            closed[size_t(i)] = closed[size_t(i)] || closedByPeer(fds[size_t(i)], 0);
            n += closed[size_t(i)];
        }
        return n;
    };
    ASSERT_TRUE(eventually([&] { return countClosed() >= clients - limit; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(countClosed(), clients - limit);
    EXPECT_EQ(perf.remoteConnectionCount(), limit);
    EXPECT_TRUE(eventually([&] { return readerThreads() == limit; })) << readerThreads();

    // Every held connection is read.
    std::vector<int> held;
    for (int i = 0; i < clients; ++i)
        if (!closed[size_t(i)])
            held.push_back(fds[size_t(i)]);
    ASSERT_EQ(held.size(), size_t(limit));
    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_TRUE(sendAll(held[i], oneRecord(int32_t(i))));
    ASSERT_TRUE(listener.waitFor(size_t(limit)));

    // Readers of closed connections end, and their places serve new connections.
    constexpr int replaced = 16;
    for (int i = 0; i < replaced; ++i)
    {
        ::close(held[size_t(i)]);
        *std::find(fds.begin(), fds.end(), held[size_t(i)]) = -1;
    }
    ASSERT_TRUE(eventually([&] { return perf.remoteConnectionCount() == limit - replaced; }));
    for (int i = 0; i < replaced; ++i)
    {
        held[size_t(i)] = connectTo(port);
        ASSERT_GE(held[size_t(i)], 0);
        ASSERT_TRUE(sendAll(held[size_t(i)], oneRecord(limit + i)));
    }
    ASSERT_TRUE(listener.waitFor(size_t(limit + replaced)));
    EXPECT_EQ(perf.remoteConnectionCount(), limit);
    const int beyond = connectTo(port);
    ASSERT_GE(beyond, 0);
    EXPECT_TRUE(closedByPeer(beyond, 20000));
    EXPECT_LE(readerThreads(), limit);

    // Stopping with every place taken ends each reader and closes each connection.
    perf.stopRemoteEventListener();
    EXPECT_EQ(perf.remoteConnectionCount(), 0);
    EXPECT_EQ(readerThreads(), 0);
    for (int fd : held)
        EXPECT_TRUE(closedByPeer(fd, 20000));
    EXPECT_LE(watch.stop(), limit);
    EXPECT_EQ(listener.count(), size_t(limit + replaced));
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    for (size_t i = 0; i < size_t(replaced); ++i)
        ::close(held[i]);
    ::close(beyond);
}

namespace
{
/// A check inside a child process: the parent sees the text and the exit code.
void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

/// The size of this process's address space in bytes (VmSize), 0 when unknown.
size_t addressSpaceSize()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return size_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// Runs the body in a child process started afresh (no threads of the test process in it);
/// the body ends it with the exit code 0 when every check held.
template <typename Body>
void inFreshChild(Body body)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

void refusedThreadChild()
{
    {
        Recording r;
        require(r.port > 0, "the listener runs");
        const int held = connectTo(r.port);
        require(held >= 0 && sendAll(held, oneRecord(1)) && r.listener.waitFor(1),
                "a connection is read before the limit");

        // Leave no room for another thread's stack.
        size_t stack = 0;
        pthread_attr_t attributes;
        require(::pthread_getattr_default_np(&attributes) == 0 &&
                    ::pthread_attr_getstacksize(&attributes, &stack) == 0,
                "the default stack size is known");
        ::pthread_attr_destroy(&attributes);
        rlimit saved{};
        require(::getrlimit(RLIMIT_AS, &saved) == 0, "getrlimit");
        rlimit low = saved;
        low.rlim_cur = addressSpaceSize() + stack / 2;
        require(low.rlim_cur < saved.rlim_cur && ::setrlimit(RLIMIT_AS, &low) == 0, "setrlimit");
        int refused[4];
        for (int& fd : refused)
        {
            fd = connectTo(r.port);
            require(fd >= 0, "connect");
            require(closedByPeer(fd, 20000), "a connection without a thread is closed");
        }
        require(r.perf.remoteConnectionCount() == 1, "only the first connection is read");
        {
            // A recorder whose listener is refused its own thread records without listening.
            Recording unheard;
            require(unheard.port == 0, "a listener without its thread stays closed");
        }
        require(::setrlimit(RLIMIT_AS, &saved) == 0, "the limit is restored");

        // The listener and the reader held before go on.
        require(sendAll(held, oneRecord(2)) && r.listener.waitFor(2), "the held connection");
        const int late = connectTo(r.port);
        require(late >= 0 && sendAll(late, oneRecord(3)) && r.listener.waitFor(3),
                "a connection once threads are to be had again");
        r.perf.stopRemoteEventListener();
        for (int fd : refused)
            ::close(fd);
        ::close(held);
        ::close(late);
    }
    std::_Exit(0);
}

/// Lowers this process's descriptor limit, uses up every descriptor below it on request and
/// gives them back; the destructor gives back the rest and restores the limit.
class DescriptorFill
{
public:
    DescriptorFill()
    {
        require(::getrlimit(RLIMIT_NOFILE, &mySaved) == 0, "getrlimit");
        rlimit low = mySaved;
        low.rlim_cur = 128;
        require(low.rlim_cur < mySaved.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &low) == 0,
                "setrlimit");
    }
    ~DescriptorFill() { restore(); }
    void fill()
    {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            myFillers.push_back(fd);
    }
    void release(int n)
    {
        for (; n > 0 && !myFillers.empty(); --n)
        {
            ::close(myFillers.back());
            myFillers.pop_back();
        }
    }
    void restore()
    {
        release(int(myFillers.size()));
        if (!myRestored)
            require(::setrlimit(RLIMIT_NOFILE, &mySaved) == 0, "the limit is restored");
        myRestored = true;
    }

private:
    rlimit mySaved{};
    std::vector<int> myFillers;
    bool myRestored = false;
};

void refusedDescriptorChild()
{
    {
        Recording r;
        require(r.port > 0, "the listener runs");
        DescriptorFill fds;

        // With its descriptors used up, the listener closes the connection it cannot take.
        fds.fill();
        fds.release(1);
        const int refused = connectTo(r.port);
        require(refused >= 0, "connect");
        require(closedByPeer(refused, 20000), "a connection without a descriptor is closed");
        ::close(refused);
        fds.release(8);
        const int served = connectTo(r.port);
        require(served >= 0 && sendAll(served, oneRecord(1)) && r.listener.waitFor(1),
                "the listener goes on once descriptors are free");
        ::close(served);
        require(eventually([&] { return r.perf.remoteConnectionCount() == 0; }),
                "the reader ends");

        // A listener that started with no descriptor to spare waits for one without spinning;
        // the pending connection is then served.
        r.perf.stopRemoteEventListener();
        fds.fill();
        fds.release(2); // the listening socket and its wake-up handle
        r.perf.startRemoteEventListener();
        r.perf.waitForListenerStart();
        const int32_t port = r.perf.remoteEventPort();
        require(port > 0, "the listener runs again");
        fds.release(1);
        const int pending = connectTo(port);
        require(pending >= 0, "connect");
        const double before = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double spent = processCpuSeconds() - before;
        require(spent < 0.3, "the listener does not spin while it has no descriptor");
        require(!closedByPeer(pending, 0), "the connection waits");
        require(sendAll(pending, oneRecord(2)), "send");
        fds.release(4);
        require(r.listener.waitFor(2), "the waiting connection is served");
        fds.restore();
        r.perf.stopRemoteEventListener();
        ::close(pending);
    }
    std::_Exit(0);
}

/// Keeps the calling thread, and the threads it starts from now on, to one processor.
bool keepToOneProcessor()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    int cpu = ::sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
        for (cpu = 0; cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed);)
            ++cpu;
    if (cpu == CPU_SETSIZE)
        return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return ::sched_setaffinity(0, sizeof one, &one) == 0;
}

/// Puts the calling thread, and the threads it starts from now on, in the idle scheduling
/// class: on a processor shared with a thread of the ordinary class, they run only while that
/// thread waits.
bool takeIdleClass()
{
    sched_param none{};
    return ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none) == 0;
}

/// Whether the system lets a thread keep to one processor and take the idle class.
bool canSlowAThreadDown()
{
    bool can = false;
    std::thread([&] { can = keepToOneProcessor() && takeIdleClass(); }).join();
    return can;
}

/// Gives every thread of this process the processors in allowed and, where the system lets a
/// thread leave the idle class (the privilege, or a nice limit of 20), the ordinary class back.
/// A thread of the idle class on one busy processor can wait for seconds at each wake-up.
void liftSlowedThreads(const cpu_set_t& allowed)
{
    DIR* tasks = ::opendir("/proc/self/task");
    require(tasks, "/proc/self/task");
    while (const dirent* entry = ::readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const pid_t thread = pid_t(std::atoi(entry->d_name));
        ::sched_setaffinity(thread, sizeof allowed, &allowed);
        const sched_param none{};
        if (::sched_getscheduler(thread) == SCHED_IDLE)
            ::sched_setscheduler(thread, SCHED_OTHER, &none);
    }
    ::closedir(tasks);
}

void slowListenerChild()
{
    {
        cpu_set_t allowed;
        require(::sched_getaffinity(0, sizeof allowed, &allowed) == 0, "the processors");
        // The listener's thread is started by a thread of the idle class, whose class it
        // inherits, on this thread's one processor; that thread then wakes this one, which
        // takes the processor at once and keeps it: the listener's thread does not run before
        // every descriptor is taken and the connection it cannot accept is made.
        require(keepToOneProcessor(), "one processor");
        UT_Performance perf;
        Listener listener;
        std::atomic<bool> started{false}, mayEnd{false};
        std::thread starter(
            [&]
            {
                require(takeIdleClass(), "the idle class");
                UT_PerfMonRecordOptions options;
                options.setRender(1);
                perf.addEventListener(&listener, Listener::take, options);
                started.store(true);
                started.notify_one();
                // Its end waits for the descriptors: a build that checks dynamic types checks
                // the ending thread's state, the first time through a pipe.
                mayEnd.wait(false);
            });
        started.wait(false);
        const int32_t port = perf.remoteEventPort();
        require(port > 0, "the listener runs");
        DescriptorFill fds;
        fds.fill();
        fds.release(1);
        const int refused = connectTo(port);
        require(refused >= 0, "connect");
        // On a busy processor the idle class waits about half a second per other program.
        require(closedByPeer(refused, 60000), "a connection without a descriptor is closed");
        ::close(refused);
        fds.restore();
        mayEnd.store(true);
        mayEnd.notify_one();
        // What the slow thread had to do is shown; the rest need not wait behind other programs.
        liftSlowedThreads(allowed);
        const int served = connectTo(port);
        require(served >= 0 && sendAll(served, oneRecord(1)) && listener.waitFor(1),
                "the listener goes on once descriptors are free");
        perf.stopRemoteEventListener();
        ::close(served);
        starter.join();
    }
    std::_Exit(0);
}

/// The descriptors this process has open.
int openDescriptors()
{
    DIR* open = ::opendir("/proc/self/fd");
    require(open, "/proc/self/fd");
    int count = 0;
    while (const dirent* entry = ::readdir(open))
        count += entry->d_name[0] != '.';
    ::closedir(open);
    return count;
}

char theWatchedStep[160];
size_t theWatchedStepLength = 0;

void watchdogFired(int)
{
    const char head[] = "failed: ";
    const char tail[] = " did not return\n";
    [[maybe_unused]] ssize_t n = ::write(2, head, sizeof head - 1);
    n = ::write(2, theWatchedStep, theWatchedStepLength);
    n = ::write(2, tail, sizeof tail - 1);
    ::_exit(1);
}

/// Ends this child with a message when the step has not returned within the time, so that a
/// step that hangs fails its test instead of holding up the suite; 0 seconds ends the watch.
void watch(const std::string& step, unsigned seconds)
{
    theWatchedStepLength = step.copy(theWatchedStep, sizeof theWatchedStep);
    struct sigaction action{};
    action.sa_handler = watchdogFired;
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(seconds);
}

void fewDescriptorsChild()
{
    // The descriptors of the process before any row, for comparison. A listener opened and
    // closed first lets a build that checks dynamic types see every type it checks here while
    // descriptors are still free: its check needs two for a pipe.
    {
        UT_Performance opened;
        opened.startRemoteEventListener();
        opened.stopRemoteEventListener();
    }
    const int before = openDescriptors();
    for (int free : {0, 1, 2, 3})
        for (bool destroy : {false, true})
        {
            const std::string row = std::string(destroy ? "destroying" : "stopping") +
                                    " a listener started with " + std::to_string(free) +
                                    (free == 1 ? " descriptor free" : " descriptors free");
            watch(row, 30);
            auto perf = std::make_unique<UT_Performance>();
            int32_t port;
            {
                DescriptorFill fds;
                fds.fill();
                fds.release(free);
                perf->startRemoteEventListener();
                port = perf->remoteEventPort();
                if (destroy)
                    perf.reset();
                else
                    perf->stopRemoteEventListener();
            }
            watch(row, 0);
            // The socket and its wake-up handle make a listener; the spare can come later.
            require((port > 0) == (free >= 2),
                    (row + ": open only with its wake-up handle").c_str());
            require(openDescriptors() == before, (row + ": every descriptor given back").c_str());
            if (!perf)
                continue;
            require(perf->remoteEventPort() == 0, (row + ": closed").c_str());
            watch(row + ", then starting it again", 30);
            Listener listener;
            UT_PerfMonRecordOptions options;
            options.setRender(1);
            perf->addEventListener(&listener, Listener::take, options);
            perf->waitForListenerStart();
            const int fd = connectTo(perf->remoteEventPort());
            require(fd >= 0 && sendAll(fd, oneRecord(free)) && listener.waitFor(1),
                    (row + ": it listens again once descriptors are free").c_str());
            perf.reset();
            ::close(fd);
            watch(row, 0);
        }
    std::_Exit(0);
}
} // namespace

TEST(UT_PerfMonRemoteEvents, ARefusedThreadClosesOnlyThatConnection)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool theSanitized = true;
#else
    constexpr bool theSanitized = false;
#endif
    if (theSanitized)
        GTEST_SKIP() << "the sanitizers' own mappings need the address space this test takes away";
    inFreshChild(refusedThreadChild);
}

TEST(UT_PerfMonRemoteEvents, RunningOutOfDescriptorsNeitherEndsNorSpinsTheListener)
{
    inFreshChild(refusedDescriptorChild);
}

TEST(UT_PerfMonRemoteEvents, ASlowListenerThreadStillClosesAConnectionWithoutADescriptor)
{
    if (!canSlowAThreadDown())
        GTEST_SKIP() << "the system keeps threads from one processor or from the idle class";
    inFreshChild(slowListenerChild);
}

TEST(UT_PerfMonRemoteEvents, AListenerStartedShortOfDescriptorsStopsAtOnce)
{
    inFreshChild(fewDescriptorsChild);
}
