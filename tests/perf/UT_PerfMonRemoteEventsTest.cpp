// Tests of remote performance events: the record layout decoded from memory, and the
// recorder's listener fed over loopback by an independent python3 sender, by senders that cut
// out, send garbage or stall, and by sixteen senders at once.
#include <UT/UT_PerfMonEvent.h>
#include <UT/UT_PerfMonRemoteEvents.h>
#include <UT/UT_Performance.h>

#include "../support/Oracle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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
    UT_Performance perf;
    Listener listener;
    UT_PerfMonRecordOptions options;
    options.setRender(1);
    perf.addEventListener(&listener, Listener::take, options);
    perf.waitForListenerStart();
    const int32_t port = perf.remoteEventPort();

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
