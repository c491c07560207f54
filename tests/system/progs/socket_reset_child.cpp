// A connection that its peer resets, read from (mode "read") or written to (mode "write") by
// an accepted socket with exit-on-reset set; "plain" does the same without the flag. The
// program prints what the socket reported and exits with 0, unless the socket ended it.
#include <UT/UT_NetSocket.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "read";
    std::unique_ptr<UT_NetSocket> listener = UT_NetSocket::newListenSocket(0, true, false);
    if (!listener->isValid())
        return 90;

    const int resetter = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(listener->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(resetter, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return 91;
    std::unique_ptr<UT_NetSocket> accepted = listener->acceptWithTimeout(true, 5000);
    if (!accepted)
        return 92;
    accepted->setExitOnReset(std::strcmp(mode, "plain") != 0);

    // Closing with a zero linger time resets the connection instead of closing it in order.
    linger abort{1, 0};
    ::setsockopt(resetter, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    ::close(resetter);

    int32_t status = 0;
    if (std::strcmp(mode, "write") == 0)
    {
        // The first send after the reset may still be taken; the next ones fail.
        char block[4096] = {};
        for (int i = 0; i < 100 && status == 0; ++i)
            status = accepted->write(block, sizeof(block), nullptr);
    }
    else
    {
        char byte;
        int32_t received = -1;
        status = accepted->read(&byte, 1, &received, 5000);
        std::printf("received %d\n", received);
    }
    std::printf("status %d\n", status);
    return 0;
}
