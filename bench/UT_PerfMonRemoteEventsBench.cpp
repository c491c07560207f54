// Remote render events per second into a recorder over loopback, from one and from 16 senders
// at once, each sending its whole stream and closing; the time runs until the recorder's event
// listener has seen every record. Beside it, the record reader alone on bytes in memory.
#include <UT/UT_PerfMonEvent.h>
#include <UT/UT_PerfMonRemoteEvents.h>
#include <UT/UT_Performance.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr int thePerSender = 10000;

// Encodes a sender's records back to back in one buffer. This happens before timing starts, so the
// loops measure transport and reading but no encoding.
std::vector<unsigned char> stream(int32_t frame)
{
    std::vector<unsigned char> bytes;
    UT_PerfMonRemoteRecord record;
    record.statType = "Timed";
    record.category = "Render";
    record.eventName = "/obj/geo/render";
    record.objectType = "Nodes";
    record.frame = frame;
    for (int i = 0; i < thePerSender; ++i)
    {
        // Only the value differs between records, running from 0 to 9999; the other fields are set
        // once above.
        record.value = i;
        UTperfMonWriteRemoteRecord(record, false, bytes);
    }
    return bytes;
}

// Bumped by the recorder's callback and polled by the benchmark thread. Relaxed order is enough
// because only the number matters and no other data is read on the strength of it.
std::atomic<int64_t> theSeen{0};
void countEvent(void*, UT_PerfMonEvent*) { theSeen.fetch_add(1, std::memory_order_relaxed); }

// Opens one connection, writes the whole buffer and closes. The close is what tells the other side
// that the stream has ended.
void send(int32_t port, const std::vector<unsigned char>& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        for (size_t at = 0; at < bytes.size();)
        {
            // The kernel may take fewer bytes than offered, so the loop goes on from where it
            // stopped. The leading colons pick the system call, which this function's own name
            // would otherwise hide. MSG_NOSIGNAL turns a connection closed by the peer into an
            // error return instead of a SIGPIPE that ends the process.
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += size_t(n);
        }
    ::close(fd);
}

void BM_RemoteEvents(benchmark::State& state)
{
    const int senders = int(state.range(0));
    UT_Performance perf;
    UT_PerfMonRecordOptions options(0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0); // render only
    perf.addEventListener(nullptr, countEvent, options);
    perf.waitForListenerStart();
    // Read once, after the wait, and used by the senders of every iteration.
    const int32_t port = perf.remoteEventPort();
    std::vector<std::vector<unsigned char>> streams;
    for (int s = 0; s < senders; ++s)
        streams.push_back(stream(s));
    for (auto _ : state)
    {
        // Resetting here loses no counts: the previous iteration ended only after its last
        // expected record was seen, and no new sender has started yet.
        theSeen.store(0);
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while threads start; the rest
        // is captured by reference and outlives the joins.
        for (int s = 0; s < senders; ++s)
            threads.emplace_back([&, s] { send(port, streams[size_t(s)]); });
        for (std::thread& t : threads)
            t.join();
        // Joined senders have only handed their bytes to the kernel, so records may still be on
        // their way. With 16 senders the wait ends at 160000 seen events.
        const int64_t expected = int64_t(senders) * thePerSender;
        while (theSeen.load(std::memory_order_relaxed) < expected)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * senders * thePerSender);
}
BENCHMARK(BM_RemoteEvents)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The floor: the same streams drained by plain recv into a buffer, one thread per connection,
/// with nothing decoded or recorded.
void BM_RawLoopbackDrain(benchmark::State& state)
{
    const int senders = int(state.range(0));
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind picks a free one and getsockname writes it back here.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 64);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int32_t port = ntohs(address.sin_port);
    std::vector<std::vector<unsigned char>> streams;
    for (int s = 0; s < senders; ++s)
        streams.push_back(stream(s));
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int s = 0; s < senders; ++s)
            threads.emplace_back([&, s] { send(port, streams[size_t(s)]); });
        std::vector<std::thread> readers;
        for (int s = 0; s < senders; ++s)
        {
            // Connections wait in the listen backlog of 64 until accepted, so senders may connect
            // first. The loop takes exactly one connection per sender.
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            readers.emplace_back(
                [fd]
                {
                    unsigned char buffer[16384];
                    while (::recv(fd, buffer, sizeof buffer, 0) > 0)
                    {
                    }
                    ::close(fd);
                });
        }
        // The readers must already be running at this point: a stream larger than the socket
        // buffers would leave its sender blocked, and this join with it.
        for (std::thread& t : threads)
            t.join();
        // Each reader ends when recv returns 0, after its sender has closed.
        for (std::thread& t : readers)
            t.join();
    }
    ::close(listener);
    state.SetItemsProcessed(state.iterations() * senders * thePerSender);
}
BENCHMARK(BM_RawLoopbackDrain)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

// Feeds the record reader from memory, with no socket involved. It keeps a reference, so the bytes
// must outlive it.
class MemorySource final : public UT_PerfMonRemoteSource
{
public:
    explicit MemorySource(const std::vector<unsigned char>& bytes) : myBytes(bytes) {}
    bool readExact(void* out, size_t size) override
    {
        // A read is all or nothing: on failure neither the output nor the position changes. With
        // 10 bytes and the position at 8, a request for 3 fails because only 2 remain. The
        // position never passes the end, so the subtraction cannot wrap.
        if (size > myBytes.size() - myAt)
            return false;
        std::memcpy(out, myBytes.data() + myAt, size);
        myAt += size;
        return true;
    }

private:
    const std::vector<unsigned char>& myBytes;
    size_t myAt = 0;
};

void BM_DecodeOnly(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = stream(1);
    for (auto _ : state)
    {
        // A new source starts again at byte 0; the inner loop then reads until the source runs out
        // and the reader returns false.
        MemorySource source(bytes);
        UT_PerfMonRemoteRecord record;
        int n = 0;
        while (UTperfMonReadRemoteRecord(source, record))
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * thePerSender);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
