// A client's REQ connection whose close cannot hang in NNG 1.5.2's TCP transport.
#include "TOVIKN_RequestSocket.h"

#include <UT/UT_SocketPollSet.h>

#include <nng/protocol/reqrep0/req.h>

#include <poll.h>

#include <chrono>

namespace
{
/// How long a close waits for a request that is still being written.
constexpr int32_t theCloseWriteWaitMs = 5000;
/// The step of that wait, in which it also looks whether the connection has gone.
constexpr int theCloseWriteStepMs = 10;

/// Waits up to the time (negative: without limit) for the descriptor to turn readable. A
/// signal neither ends the wait nor starts its time again.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd ready = {fd, POLLIN, 0};
    return UTpollRestarting(&ready, 1, timeoutMs) > 0;
}
} // namespace

int32_t TOVIKN_RequestSocket::open(const char* address)
{
    close();
    myConnectionGone.store(false);
    int32_t code = nng_req0_open(&mySocket);
    if (code != 0)
    {
        mySocket = NNG_SOCKET_INITIALIZER;
        return code;
    }
    code = nng_socket_set_ms(mySocket, NNG_OPT_REQ_RESENDTIME, NNG_DURATION_INFINITE);
    if (code == 0)
        code = nng_pipe_notify(mySocket, NNG_PIPE_EV_REM_POST, &TOVIKN_RequestSocket::onPipeRemoved, this);
    if (code == 0)
        code = nng_socket_get_int(mySocket, NNG_OPT_SENDFD, &mySendFd);
    if (code == 0)
        code = nng_dial(mySocket, address, &myDialer, 0);
    if (code != 0)
    {
        // Nothing was sent or received: a plain close is safe.
        nng_close(mySocket);
        mySocket = NNG_SOCKET_INITIALIZER;
        myDialer = NNG_DIALER_INITIALIZER;
        mySendFd = -1;
    }
    return code;
}

int32_t TOVIKN_RequestSocket::setSendTimeout(int32_t timeoutMs)
{
    return nng_socket_set_ms(mySocket, NNG_OPT_SENDTIMEO, timeoutMs);
}

int32_t TOVIKN_RequestSocket::setReceiveTimeout(int32_t timeoutMs)
{
    return nng_socket_set_ms(mySocket, NNG_OPT_RECVTIMEO, timeoutMs);
}

int32_t TOVIKN_RequestSocket::send(nng_msg* request)
{
    return nng_sendmsg(mySocket, request, 0);
}

int32_t TOVIKN_RequestSocket::receive(nng_msg*& answer)
{
    answer = nullptr;
    return nng_recvmsg(mySocket, &answer, 0);
}

bool TOVIKN_RequestSocket::waitUntilWritten(int32_t timeoutMs) const
{
    if (mySendFd < 0)
        return true;
    return waitReadable(mySendFd, timeoutMs < 0 ? -1 : timeoutMs);
}

void TOVIKN_RequestSocket::close()
{
    if (!isOpen())
        return;
    // A message that arrives from now on is refused as too large as soon as its length has been
    // read. The limit reaches the dialer's pipes at once; a receive that read a length before it
    // asks for the body while it holds the pipe's lock, that is before the close can shut it.
    nng_dialer_set_size(myDialer, NNG_OPT_RECVMAXSZ, 1);

    // A request still being written must be written out (or its connection lost) first.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(theCloseWriteWaitMs);
    while (mySendFd >= 0 && !myConnectionGone.load() && !waitReadable(mySendFd, theCloseWriteStepMs) &&
           std::chrono::steady_clock::now() < end)
    {
    }

    nng_close(mySocket);
    mySocket = NNG_SOCKET_INITIALIZER;
    myDialer = NNG_DIALER_INITIALIZER;
    mySendFd = -1;
}

void TOVIKN_RequestSocket::onPipeRemoved(nng_pipe, nng_pipe_ev, void* socket)
{
    static_cast<TOVIKN_RequestSocket*>(socket)->myConnectionGone.store(true);
}
