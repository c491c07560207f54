// UT_NetPacket over loopback: fields from an independent peer (python3 with struct and zlib),
// compressed blocks that must be refused, the bound on peer lengths, buffered reads and writes,
// budgets, and the work buffer.
#include "../support/Oracle.h"

#include <UT/UT_NetPacket.h>
#include <UT/UT_NetSocket.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace
{
using Socket = std::unique_ptr<UT_NetSocket>;

/// A listener on a port of the system's choice, a client connected to it and the accepted end.
struct Connection
{
    Socket listener = UT_NetSocket::newListenSocket(0, true, false);
    Socket client;
    Socket server;

    Connection()
    {
        client = UT_NetSocket::newClientSocket("127.0.0.1", listener->port(), true);
        EXPECT_EQ(client->connect(2000), 0);
        server = listener->acceptWithTimeout(true, 2000);
        EXPECT_TRUE(server);
    }
};

std::string textOf(const UT_TextBuffer& buffer)
{
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

/// Raw bytes onto the socket, all of them.
void send(UT_NetSocket& socket, const std::string& bytes)
{
    UT_NetPacket raw(0, 0);
    ASSERT_TRUE(raw.write(socket, bytes.data(), static_cast<int32_t>(bytes.size())));
}

std::string bigEndian(uint32_t value)
{
    char field[4];
    UTwriteNetworkOrder32(value, field);
    return std::string(field, 4);
}

std::string deflated(const std::string& text)
{
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(text.data()), text.size()),
              Z_OK);
    out.resize(size);
    return out;
}

/// The next n bytes on the socket, read without the packet; then nothing more may be waiting.
std::string arrived(UT_NetSocket& socket, size_t n)
{
    std::string out(n, '\0');
    size_t done = 0;
    int32_t received = 0;
    while (done < n && socket.read(out.data() + done, static_cast<int32_t>(n - done), &received, 2000) == 0 &&
           received > 0)
        done += static_cast<size_t>(received);
    out.resize(done);
    char extra;
    EXPECT_EQ(socket.read(&extra, 1, &received, 0), UT_NET_SOCKET_WOULD_BLOCK) << "more than expected";
    return out;
}

// The peer: sends a record of fields written with struct and zlib, then reads what we send
// back and prints each field as it parses it.
const char* thePeerScript = R"(
import socket, struct, sys, zlib
port = int(sys.stdin.readline())
s = socket.create_connection(("127.0.0.1", port))
def string(data):
    return struct.pack('>I', len(data)) + b'\0' + data
def zstring(data, stated=None):
    z = zlib.compress(data)
    return struct.pack('>I', len(data) if stated is None else stated) + b'\1' + struct.pack('>I', len(z)) + z
text = (b'compressed text ' * 200)[:3001]
data = bytes(range(256)) * 16
z = zlib.compress(data, 9)
out = struct.pack('>i', 7) + string(b'hello') + struct.pack('>I', 0) + struct.pack('>i', -2)
out += zstring(text)
out += b'\1' + struct.pack('>I', len(z)) + z          # a data block of the known length 4096
out += zstring(b'a' * 99, 100) + zstring(b'a' * 101, 100) + struct.pack('>i', 11)
out += zstring(b'b' * 8)                              # K exceeds L
out += struct.pack('>I', 0x7FFFFFF0) + struct.pack('>i', 12)
out += string(b'ab\0cd')
s.sendall(out)
back = b''
while True:
    chunk = s.recv(65536)
    if not chunk:
        break
    back += chunk
at = 0
while at < len(back):
    if back[at:at + 4] == b'INT:':
        print('int', struct.unpack_from('>i', back, at + 4)[0])
        at += 8
        continue
    n, flag = struct.unpack_from('>IB', back, at)
    print('block', n, flag, back[at + 5:at + 5 + n].decode())
    at += 5 + n
)";
} // namespace

TEST(UT_NetPacket, FieldsFromAnIndependentPeer)
{
    if (!oracle::pythonHas({"zlib"}))
        GTEST_SKIP() << "python3 is not installed";
    std::string expectedText;
    for (int i = 0; i < 200; ++i)
        expectedText += "compressed text ";
    expectedText.resize(3001);
    std::string data;
    for (int i = 0; i < 4096; ++i)
        data += static_cast<char>(i & 0xFF);

    // Without a read buffer, with one smaller than most fields, and with a large one.
    for (const uint32_t readBufferSize : {0u, 7u, 4096u})
    {
        SCOPED_TRACE("read buffer " + std::to_string(readBufferSize));
        Socket listener = UT_NetSocket::newListenSocket(0, true, false);
        ASSERT_TRUE(listener->isValid());
        oracle::Result peer;
        std::thread python([&] { peer = oracle::runPython(thePeerScript, std::to_string(listener->port()) + "\n"); });
        Socket s = listener->acceptWithTimeout(true, 10000);
        ASSERT_TRUE(s);

        UT_NetPacket packet(4096, readBufferSize);
        int32_t budget = 10000, status = 99;
        UT_TextBuffer buffer;
        EXPECT_EQ(packet.readInt32(*s, &budget, &status), 7);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(packet.readString(*s, buffer, &budget), 5u);
        EXPECT_EQ(textOf(buffer), "hello");
        // An empty string is its length alone and leaves the buffer as it was.
        EXPECT_EQ(packet.readString(*s, buffer, &budget), 0u);
        EXPECT_EQ(textOf(buffer), "hello");
        EXPECT_EQ(packet.readInt32(*s, &budget), -2);

        EXPECT_EQ(packet.readString(*s, buffer, &budget), 3001u);
        EXPECT_EQ(textOf(buffer), expectedText);
        std::string block(4096, '\0');
        EXPECT_TRUE(packet.readData(*s, block.data(), 4096, &budget));
        EXPECT_EQ(block, data);
        EXPECT_GE(packet.workBufferCapacity(), 1u) << "compressed bytes pass the work buffer";

        // Inflating to one byte fewer or one more than stated: refused once the payload is read.
        EXPECT_EQ(packet.readString(*s, buffer, &budget), 0u);
        EXPECT_EQ(buffer.length(), 0);
        EXPECT_EQ(packet.readString(*s, buffer, &budget), 0u);
        EXPECT_EQ(packet.readInt32(*s, &budget), 11);

        // A compressed length above the stated one: refused before the payload is read, which
        // is still waiting behind the header.
        EXPECT_EQ(packet.readString(*s, buffer, &budget), 0u);
        const std::string payload = deflated("bbbbbbbb");
        ASSERT_GT(payload.size(), 8u);
        std::string rest(payload.size(), '\0');
        EXPECT_EQ(packet.readBuffered(*s, rest.data(), static_cast<uint32_t>(rest.size()), &budget, &status),
                  static_cast<int32_t>(rest.size()));
        EXPECT_EQ(rest, payload);

        // A length above the bound is refused without reading anything behind it.
        buffer.append("old", 3);
        EXPECT_EQ(packet.readString(*s, buffer, &budget), 0u);
        EXPECT_EQ(buffer.length(), 0);
        EXPECT_EQ(packet.readInt32(*s, &budget), 12);

        // The text ends at its first NUL; the count is the whole block.
        EXPECT_EQ(packet.readString(*s, buffer, &budget), 5u);
        EXPECT_EQ(textOf(buffer), "ab");
        EXPECT_EQ(std::memcmp(buffer.c_str() + 3, "cd", 3), 0);
        EXPECT_GT(budget, 0);

        EXPECT_EQ(packet.writeData(*s, "reply", 5), 10u);
        EXPECT_EQ(packet.writeData(*s, nullptr, 0), 5u);
        const std::string tagged = "INT:" + bigEndian(static_cast<uint32_t>(-9));
        EXPECT_TRUE(packet.writeBuffered(*s, tagged.data(), 8));
        UT_TextBuffer tail;
        tail.append("\0\0\0\4\0tail", 9);
        EXPECT_TRUE(packet.writeText(*s, tail));
        EXPECT_TRUE(packet.flush(*s));
        s->shutdown(SHUT_WR);
        python.join();
        EXPECT_TRUE(peer.exited()) << peer.output;
        EXPECT_EQ(peer.output, "block 5 0 reply\nblock 0 0 \nint -9\nblock 4 0 tail\n");
    }
}

TEST(UT_NetPacket, BlockHeadersOnTheWire)
{
    // The same bytes whatever the write buffer: none, too small for the length, too small for
    // the flag, or roomy.
    const std::string expected = std::string("\0\0\0\0\0\0\0\0\3\0abc", 13);
    for (const uint32_t writeBufferSize : {0u, 1u, 4u, 5u, 4096u})
    {
        SCOPED_TRACE("write buffer " + std::to_string(writeBufferSize));
        Connection c;
        UT_NetPacket packet(writeBufferSize, 0);
        EXPECT_EQ(packet.writeData(*c.client, nullptr, 0), 5u) << "a zero-length block is five bytes";
        EXPECT_EQ(packet.writeData(*c.client, "abc", 3), 8u);
        EXPECT_TRUE(packet.flush(*c.client));
        EXPECT_EQ(arrived(*c.server, expected.size()), expected);
    }
}

TEST(UT_NetPacket, WriteBufferSendsWhenFull)
{
    Connection c;
    UT_NetPacket packet(8, 0);
    EXPECT_TRUE(packet.writeBuffered(*c.client, "abc", 3));
    EXPECT_TRUE(packet.writeBuffered(*c.client, "defgh", 5)); // fills the buffer: sent
    EXPECT_TRUE(packet.writeBuffered(*c.client, "ij", 2));
    EXPECT_EQ(arrived(*c.server, 8), "abcdefgh");
    // A piece as large as the buffer goes directly, after what is pending.
    EXPECT_TRUE(packet.writeBuffered(*c.client, "klmnopqr", 8));
    EXPECT_EQ(arrived(*c.server, 10), "ijklmnopqr");
    EXPECT_TRUE(packet.writeBuffered(*c.client, "", 0));
    EXPECT_FALSE(packet.writeBuffered(*c.client, "x", -1));
    EXPECT_TRUE(packet.flush(*c.client)) << "nothing pending";
}

TEST(UT_NetPacket, ReadBufferKeepsWhatItHolds)
{
    Connection c;
    send(*c.client, "0123456789");
    UT_NetPacket packet(0, 64);
    char out[16] = {};
    int32_t status = 99;
    ASSERT_EQ(packet.readBuffered(*c.server, out, 4, nullptr, &status), 4);
    EXPECT_EQ(std::string(out, 4), "0123");
    // The other six are in the packet, not on the socket.
    int32_t received = 0;
    EXPECT_EQ(c.server->read(out, sizeof(out), &received, 0), UT_NET_SOCKET_WOULD_BLOCK);
    ASSERT_EQ(packet.readBuffered(*c.server, out, 6, nullptr, &status), 6);
    EXPECT_EQ(std::string(out, 6), "456789");

    // Larger than the buffer: what it holds, then the rest directly.
    send(*c.client, std::string(100, 'x'));
    std::string big(100, '\0');
    EXPECT_EQ(packet.readBuffered(*c.server, big.data(), 100, nullptr, &status), 100);
    EXPECT_EQ(big, std::string(100, 'x'));

    EXPECT_EQ(packet.readBuffered(*c.server, out, 0x80000000u, nullptr, &status), -1);
    EXPECT_EQ(status, UT_NET_SOCKET_ERROR);
}

TEST(UT_NetPacket, BudgetsAndShortReads)
{
    Connection c;
    UT_NetPacket packet(0, 0);
    char out[8];

    // A budget of 0: one socket read, with whatever is there.
    int32_t budget = 0, status = 99;
    EXPECT_EQ(packet.read(*c.server, out, 4, &budget, &status), 0);
    EXPECT_EQ(status, UT_NET_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(budget, 0);
    send(*c.client, "ab");
    ASSERT_EQ(c.server->waitReadable(2000), 1);
    budget = 0;
    EXPECT_EQ(packet.read(*c.server, out, 4, &budget, &status), 2);
    EXPECT_EQ(status, 0);

    // A budget spent while nothing comes, on a blocking socket.
    budget = 30;
    EXPECT_EQ(packet.read(*c.server, out, 4, &budget, &status), 0);
    EXPECT_EQ(status, UT_NET_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(packet.readInt32(*c.server, &budget), 0) << "fewer than 4 bytes read as 0";

    // The peer closes mid-field: a short count, and the string read gives 0.
    send(*c.client, std::string("\0\0\0\x09\0abc", 8));
    c.client->close();
    UT_TextBuffer text;
    text.append("kept", 4);
    EXPECT_EQ(packet.readString(*c.server, text, nullptr, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.length(), 0) << "a block that fails empties the text";
    EXPECT_EQ(packet.read(*c.server, out, 4, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
}

TEST(UT_NetPacket, ReadTextAppends)
{
    Connection c;
    UT_NetPacket packet(0, 16);
    UT_TextBuffer text;
    text.append("head:", 5);
    send(*c.client, "body and more");
    int32_t budget = 2000;
    EXPECT_TRUE(packet.readText(*c.server, text, 4, &budget));
    EXPECT_EQ(textOf(text), "head:body");
    c.client->close();
    EXPECT_TRUE(packet.readText(*c.server, text, 100, &budget)) << "a short read is no failure";
    EXPECT_EQ(textOf(text), "head:body and more");
    EXPECT_FALSE(packet.readText(*c.server, text, 0x80000000u, &budget));
    EXPECT_EQ(textOf(text), "head:body and more");
}

TEST(UT_NetPacket, PeerLengthsAreBounded)
{
    Connection c;
    UT_NetPacket packet(0, 0);
    int32_t budget = 2000;

    // A huge stated length with a few bytes behind it: the text grows with what came.
    UT_TextBuffer text;
    send(*c.client, bigEndian(UT_NetPacket::theDefaultMaxLength) + std::string(1, '\0') + "short");
    c.client->shutdown(SHUT_WR);
    EXPECT_EQ(packet.readString(*c.server, text, &budget), 0u);
    EXPECT_LT(text.capacity(), 1 << 20);

    // A length above the bound the caller set.
    Connection d;
    packet.setMaxLength(1000);
    send(*d.client, bigEndian(1001) + std::string(1, '\0') + std::string(1001, 'z') + bigEndian(1000) +
                        std::string(1, '\0') + std::string(1000, 'y'));
    EXPECT_EQ(packet.readString(*d.server, text, &budget), 0u);
    std::string skipped(1002, '\0');
    EXPECT_EQ(packet.read(*d.server, skipped.data(), 1002, &budget, nullptr), 1002) << "nothing was read";
    EXPECT_EQ(packet.readString(*d.server, text, &budget), 1000u);
    EXPECT_EQ(textOf(text), std::string(1000, 'y'));
    std::string fixed(2000, '\0');
    EXPECT_FALSE(packet.readData(*d.server, fixed.data(), 1001, &budget));

    // A compressed payload far too small for its stated length is refused before room is
    // made for the inflated text.
    packet.setMaxLength(UT_NetPacket::theDefaultMaxLength);
    const std::string tiny = deflated("x");
    send(*d.client, bigEndian(50 << 20) + std::string(1, '\1') + bigEndian(static_cast<uint32_t>(tiny.size())) + tiny);
    EXPECT_EQ(packet.readString(*d.server, text, &budget), 0u);
    EXPECT_LT(text.capacity(), 1 << 20);
}

TEST(UT_NetPacket, BlockIntoTheWorkBuffer)
{
    // The destination is the work buffer itself: the compressed bytes go elsewhere.
    Connection c;
    UT_NetPacket packet(0, 0);
    packet.reserveWorkBuffer(4096, true);
    std::string plain(3000, 'q');
    for (size_t i = 0; i < plain.size(); i += 7)
        plain[i] = static_cast<char>('a' + i % 26);
    const std::string payload = deflated(plain);
    send(*c.client, std::string(1, '\1') + bigEndian(static_cast<uint32_t>(payload.size())) + payload);
    int32_t budget = 2000;
    ASSERT_TRUE(packet.readData(*c.server, packet.workBuffer(), 3000, &budget));
    EXPECT_EQ(std::string(packet.workBuffer(), 3000), plain);
    EXPECT_EQ(packet.workBufferCapacity(), 4096u);
}

TEST(UT_NetPacket, WorkBufferAndMemory)
{
    UT_NetPacket packet(100, 30);
    EXPECT_EQ(packet.memoryBytes(false), 130);
    EXPECT_EQ(packet.memoryBytes(true), static_cast<int64_t>(sizeof(UT_NetPacket)) + 130);
    const struct
    {
        uint32_t n;
        bool exact;
        uint32_t capacity;
    } steps[] = {
        {3, false, 4},         // the growth rule's first step is 4
        {5, false, 8},         // then 8
        {9, false, 16},        // then to the next multiple of 16 below 128
        {10, false, 16},       // large enough: kept
        {10, true, 10},        // exact: shrunk to n
        {500, false, 500},     // n above the next step
        {0, true, 0},          // exact 0 frees it
    };
    for (const auto& s : steps)
    {
        packet.reserveWorkBuffer(s.n, s.exact);
        EXPECT_EQ(packet.workBufferCapacity(), s.capacity) << s.n;
        EXPECT_EQ(packet.memoryBytes(false), 130 + s.capacity);
    }
    EXPECT_EQ(packet.workBuffer(), nullptr);
    UT_NetPacket bare(0, 0);
    EXPECT_EQ(bare.memoryBytes(false), 0);
}
