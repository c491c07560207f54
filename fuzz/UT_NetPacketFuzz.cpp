// Fuzzes the packet reader with a peer that sends arbitrary bytes and closes. The first byte
// picks the read buffer's size; the fields then read are chosen by int32s from the stream
// itself: strings, blocks into text or fixed memory, and raw text. Every read must end (the
// peer has closed), and what it delivers must fit what was asked.
#include <UT/UT_NetPacket.h>
#include <UT/UT_NetSocket.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 60000)
        return 0;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    int room = 1 << 20;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof(room));
    if (write(ends[0], data + 1, size - 1) != static_cast<ssize_t>(size - 1))
        std::abort();
    close(ends[0]);

    const UT_NetSocket none;
    UT_NetSocket peer(none, ends[1], true);
    static const uint32_t theReadBuffers[] = {0, 1, 5, 64, 4096};
    UT_NetPacket packet(0, theReadBuffers[data[0] % 5]);
    packet.setMaxLength(1 << 20);
    UT_TextBuffer text;
    std::vector<char> fixed(4096);
    for (;;)
    {
        int32_t status = 0;
        const int32_t pick = packet.readInt32(peer, nullptr, &status);
        if (pick == 0)
            break;
        const uint32_t length = static_cast<uint32_t>(packet.readInt32(peer, nullptr)) & 0x1FFFFF;
        switch (static_cast<uint32_t>(pick) % 4)
        {
        case 0:
            if (packet.readString(peer, text, nullptr) > packet.maxLength())
                std::abort();
            break;
        case 1:
            if (packet.readDataText(peer, text, length, nullptr) && text.length() > length)
                std::abort();
            break;
        case 2:
            packet.readData(peer, fixed.data(), length % fixed.size(), nullptr);
            break;
        default:
        {
            const int64_t before = text.length();
            if (!packet.readText(peer, text, length, nullptr) || text.length() - before > length)
                std::abort();
        }
        }
    }
    return 0;
}
