// Packet round trips over loopback: a 4 KiB block sent zlib-compressed as a string field,
// read and inflated at the other end, and sent back the same way. The payload is compressed
// once beforehand (the packet's writer never compresses), so each trip costs the framing, the
// socket calls and two inflates.
//
// The raw peer does the same with send, recv (the 9-byte header in one read, then the
// payload) and zlib's uncompress. The packet reads field by field, as the performance
// monitor's reader does: without a read buffer that is four socket reads per string, with one
// it is one or two. As in the socket benchmark, one thread playing both ends shows the calls'
// own cost; an echo thread adds the wake-ups of a real round trip.

#include <UT/UT_NetPacket.h>
#include <UT/UT_NetSocket.h>
#include <UT/UT_TextBuffer.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <zlib.h>

namespace
{
constexpr uint32_t theBlockSize = 4096;
using Socket = std::unique_ptr<UT_NetSocket>;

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

/// A string field holding a compressed 4 KiB block of text-like bytes.
std::string compressedFrame()
{
    std::string plain;
    uint32_t seed = 12345;
    static const char* const theWords[] = {"render ", "frame ", "tile ", "job ", "queue ", "0042 ", "done\n"};
    while (plain.size() < theBlockSize)
    {
        seed = seed * 1103515245 + 12345;
        plain += theWords[(seed >> 16) % 7];
    }
    plain.resize(theBlockSize);
    uLongf size = compressBound(theBlockSize);
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(plain.data()), theBlockSize);
    z.resize(size);
    std::string frame(9, '\0');
    UTwriteNetworkOrder32(theBlockSize, frame.data());
    frame[4] = 1;
    UTwriteNetworkOrder32(static_cast<uint32_t>(z.size()), frame.data() + 5);
    return frame + z;
}

/// One leg through packets: the frame sent and flushed, then read and inflated at the peer.
bool packetLeg(UT_NetPacket& out, UT_NetSocket& from, UT_NetPacket& in, UT_NetSocket& to,
               const std::string& frame, UT_TextBuffer& text)
{
    if (!out.writeBuffered(from, frame.data(), static_cast<int32_t>(frame.size())) || !out.flush(from))
        return false;
    return in.readString(to, text, nullptr) == theBlockSize;
}

bool rawReadAll(int fd, char* buffer, size_t n)
{
    for (size_t done = 0; done < n;)
    {
        const ssize_t got = ::recv(fd, buffer + done, n - done, 0);
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool rawWriteAll(int fd, const char* buffer, size_t n)
{
    for (size_t done = 0; done < n;)
    {
        const ssize_t sent = ::send(fd, buffer + done, n - done, MSG_NOSIGNAL);
        if (sent < 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

/// One leg with the system calls and zlib directly.
bool rawLeg(int from, int to, const std::string& frame, std::string& work, std::string& plain)
{
    if (!rawWriteAll(from, frame.data(), frame.size()))
        return false;
    char header[9];
    if (!rawReadAll(to, header, sizeof(header)))
        return false;
    const uint32_t length = UTreadNetworkOrder32(header);
    const uint32_t compressed = UTreadNetworkOrder32(header + 5);
    work.resize(compressed);
    plain.resize(length);
    if (!rawReadAll(to, work.data(), compressed))
        return false;
    uLongf produced = length;
    return uncompress(reinterpret_cast<Bytef*>(plain.data()), &produced,
                      reinterpret_cast<const Bytef*>(work.data()), compressed) == Z_OK &&
           produced == length;
}

/// Both ends in one thread; state.range(0) is the read buffer's size.
void BM_RoundTripOneThread_UT(benchmark::State& state)
{
    Connection c;
    const uint32_t readBuffer = static_cast<uint32_t>(state.range(0));
    UT_NetPacket client(4096, readBuffer), server(4096, readBuffer);
    const std::string frame = compressedFrame();
    UT_TextBuffer text;
    for (auto _ : state)
        if (!packetLeg(client, *c.client, server, *c.server, frame, text) ||
            !packetLeg(server, *c.server, client, *c.client, frame, text))
        {
            state.SkipWithError("round trip failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * theBlockSize);
}
BENCHMARK(BM_RoundTripOneThread_UT)->Arg(0)->Arg(4096);

void BM_RoundTripOneThread_Raw(benchmark::State& state)
{
    Connection c;
    const std::string frame = compressedFrame();
    std::string work, plain;
    for (auto _ : state)
        if (!rawLeg(c.client->handle(), c.server->handle(), frame, work, plain) ||
            !rawLeg(c.server->handle(), c.client->handle(), frame, work, plain))
        {
            state.SkipWithError("round trip failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * theBlockSize);
}
BENCHMARK(BM_RoundTripOneThread_Raw);

/// A client and an echo thread that reads each block and sends it back compressed.
void BM_RoundTrip_UT(benchmark::State& state)
{
    Connection c;
    const uint32_t readBuffer = static_cast<uint32_t>(state.range(0));
    const std::string frame = compressedFrame();
    std::thread echo([&] {
        UT_NetPacket packet(4096, readBuffer);
        UT_TextBuffer text;
        while (packet.readString(*c.server, text, nullptr) == theBlockSize)
            if (!packet.writeBuffered(*c.server, frame.data(), static_cast<int32_t>(frame.size())) ||
                !packet.flush(*c.server))
                break;
    });
    UT_NetPacket packet(4096, readBuffer);
    UT_TextBuffer text;
    for (auto _ : state)
        if (!packet.writeBuffered(*c.client, frame.data(), static_cast<int32_t>(frame.size())) ||
            !packet.flush(*c.client) || packet.readString(*c.client, text, nullptr) != theBlockSize)
        {
            state.SkipWithError("round trip failed");
            break;
        }
    c.client->shutdown(SHUT_WR);
    echo.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * theBlockSize);
}
BENCHMARK(BM_RoundTrip_UT)->Arg(0)->Arg(4096)->UseRealTime();

void BM_RoundTrip_Raw(benchmark::State& state)
{
    Connection c;
    const std::string frame = compressedFrame();
    std::thread echo([&] {
        std::string work, plain;
        char header[9];
        while (rawReadAll(c.server->handle(), header, sizeof(header)))
        {
            const uint32_t compressed = UTreadNetworkOrder32(header + 5);
            work.resize(compressed);
            plain.resize(theBlockSize);
            uLongf produced = theBlockSize;
            if (!rawReadAll(c.server->handle(), work.data(), compressed) ||
                uncompress(reinterpret_cast<Bytef*>(plain.data()), &produced,
                           reinterpret_cast<const Bytef*>(work.data()), compressed) != Z_OK ||
                !rawWriteAll(c.server->handle(), frame.data(), frame.size()))
                break;
        }
    });
    std::string work, plain;
    for (auto _ : state)
    {
        char header[9];
        uLongf produced = theBlockSize;
        if (!rawWriteAll(c.client->handle(), frame.data(), frame.size()) ||
            !rawReadAll(c.client->handle(), header, sizeof(header)))
        {
            state.SkipWithError("round trip failed");
            break;
        }
        const uint32_t compressed = UTreadNetworkOrder32(header + 5);
        work.resize(compressed);
        plain.resize(theBlockSize);
        if (!rawReadAll(c.client->handle(), work.data(), compressed) ||
            uncompress(reinterpret_cast<Bytef*>(plain.data()), &produced,
                       reinterpret_cast<const Bytef*>(work.data()), compressed) != Z_OK)
        {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    ::shutdown(c.client->handle(), SHUT_WR);
    echo.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * theBlockSize);
}
BENCHMARK(BM_RoundTrip_Raw)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
