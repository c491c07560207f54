#include "UT_NetSocket.h"

#include "UT_Clock.h"
#include "UT_Exit.h"
#include "UT_NetAddress.h"
#include "UT_PlatformUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_TextBuffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
/// A new IPv4 stream socket that child processes do not inherit, or -1.
int utNewStreamSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

/// Binds handle to port on every local address. A port outside 0..65535 cannot be bound.
bool utBindAnyAddress(int handle, int32_t port)
{
    if (port < 0 || port > 65535)
    {
        errno = EINVAL;
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

/// The pending error of a socket (SO_ERROR, which reading clears) as a socket error number;
/// the number of the failing call when it cannot be read.
int32_t utPendingError(int handle)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return UTsocketErrorFromErrno(errno);
    return UTsocketErrorFromErrno(error);
}

char* utCopyText(const char* text)
{
    return text ? ::strdup(text) : nullptr;
}
} // namespace

const char* UT_NetSocket::statusText(int32_t code)
{
    switch (code)
    {
    case UT_NET_SOCKET_SUCCESS:
        return "success";
    case UT_NET_SOCKET_WOULD_BLOCK:
        return "Would Block";
    case UT_NET_SOCKET_BAD_ADDRESS:
        return "Bad Address";
    case UT_NET_SOCKET_CONNECT_FAILED:
        return "Connect Failed";
    case UT_NET_SOCKET_ERROR:
        return "Error Occurred";
    case UT_NET_SOCKET_WRONG_SOCKET:
        return "Wrong Socket";
    case UT_NET_SOCKET_NO_CONNECTION:
        return "No Connection";
    default:
        return "Unknown Error";
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and teardown

std::unique_ptr<UT_NetSocket> UT_NetSocket::newListenSocket(int32_t port, bool blocking,
                                                            bool fallBackToAnyPort)
{
    std::unique_ptr<UT_NetSocket> socket(new UT_NetSocket());
    socket->listenOn(port, blocking, fallBackToAnyPort);
    return socket;
}

bool UT_NetSocket::listenOn(int32_t port, bool blocking, bool fallBackToAnyPort)
{
    UTstartupNetwork();
    closeHandle();
    std::free(myHost);
    char name[128];
    myHost = UTgetHostName(name, sizeof(name)) == 0 ? utCopyText(name) : nullptr;
    myPort = port;
    myFlags &= ~theExitOnResetFlag;

    myHandle = utNewStreamSocket();
    if (myHandle != -1)
    {
        // A restarted listener can take its port while the connections of the last one are
        // still closing; a port that another socket listens on stays refused.
        int on = 1;
        ::setsockopt(myHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    bool bound = myHandle != -1 && utBindAnyAddress(myHandle, myPort);
    if (!bound && fallBackToAnyPort && myHandle != -1)
    {
        myPort = 0;
        bound = utBindAnyAddress(myHandle, 0);
    }
    if (!bound)
    {
        myFlags = blocking ? (myFlags | theBlockingFlag) : (myFlags & ~theBlockingFlag);
        closeHandle();
        return false;
    }
    if (myPort == 0)
    {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        if (::getsockname(myHandle, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            myPort = ntohs(local.sin_port);
    }
    setBlocking(blocking);
    myFlags = (myFlags | theListeningFlag) & ~theConnectedFlag;
    if (::listen(myHandle, theListenBacklog) != 0)
    {
        // The socket is of no use without listening: it is closed, not only forgotten.
        ::close(myHandle);
        myHandle = -1;
    }
    return isValid();
}

std::unique_ptr<UT_NetSocket> UT_NetSocket::newClientSocket(const char* host, int32_t port,
                                                            bool blocking, int32_t localPort)
{
    UTstartupNetwork();
    std::unique_ptr<UT_NetSocket> socket(new UT_NetSocket());
    socket->myHost = utCopyText(host);
    socket->myPort = port;
    socket->myHandle = utNewStreamSocket();
    socket->myFlags &= ~(theListeningFlag | theConnectedFlag | theExitOnResetFlag);
    socket->setBlocking(blocking);
    if (localPort != -1 && socket->isValid() && !utBindAnyAddress(socket->myHandle, localPort))
        socket->closeHandle();
    return socket;
}

UT_NetSocket::UT_NetSocket(const UT_NetSocket& listener, int32_t handle, bool blocking)
    : myHost(utCopyText(listener.myHost)), myPort(listener.myPort), myHandle(handle),
      myFlags(theConnectedFlag)
{
    setBlocking(blocking);
}

UT_NetSocket::~UT_NetSocket()
{
    closeHandle();
    std::free(myHost);
}

int32_t UT_NetSocket::close()
{
    return closeHandle();
}

int32_t UT_NetSocket::closeHandle()
{
    if (myHandle == -1)
        return -1;
    // The handle goes back to blocking before it closes; the recorded mode stays what the
    // caller asked for last.
    ::shutdown(myHandle, SHUT_RDWR);
    int nonBlocking = 0;
    ::ioctl(myHandle, FIONBIO, &nonBlocking);
    const int rc = ::close(myHandle);
    myFlags &= ~theConnectedFlag;
    myHandle = -1;
    return rc == 0 ? 0 : -1;
}

int64_t UT_NetSocket::memoryBytes(bool inclusive) const
{
    int64_t bytes = inclusive ? static_cast<int64_t>(sizeof(*this)) : 0;
    if (myHost)
        bytes += static_cast<int64_t>(std::strlen(myHost)) + 1;
    return bytes;
}

int32_t UT_NetSocket::reservedA()
{
    return 0;
}

int32_t UT_NetSocket::reservedB()
{
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Modes and addresses

int32_t UT_NetSocket::setBlocking(bool blocking)
{
    myFlags = blocking ? (myFlags | theBlockingFlag) : (myFlags & ~theBlockingFlag);
    if (myHandle == -1)
        return UT_NET_SOCKET_NO_CONNECTION;
    int nonBlocking = blocking ? 0 : 1;
    return ::ioctl(myHandle, FIONBIO, &nonBlocking) == 0 ? 0 : UT_NET_SOCKET_ERROR;
}

void UT_NetSocket::setExitOnReset(bool on)
{
    myFlags = on ? (myFlags | theExitOnResetFlag) : (myFlags & ~theExitOnResetFlag);
}

int32_t UT_NetSocket::setNoDelay(int32_t on)
{
    int value = on;
    if (::setsockopt(myHandle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) != 0)
        return UTsocketErrorFromErrno(errno);
    return 0;
}

int32_t UT_NetSocket::getPeerAddress(uint32_t& address, int32_t& port)
{
    if (!isConnected())
        return UT_NET_SOCKET_NO_CONNECTION;
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(myHandle, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return UT_NET_SOCKET_ERROR;
    address = peer.sin_addr.s_addr;
    port = ntohs(peer.sin_port);
    return 0;
}

bool UT_NetSocket::getLocalAddress(uint32_t& address) const
{
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (myHandle != -1 &&
        ::getsockname(myHandle, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_family == AF_INET)
    {
        address = local.sin_addr.s_addr;
        return address != 0;
    }
    address = 0;
    UTgetHostIPv4Address(address, nullptr);
    return address != 0;
}

uint32_t UT_NetSocket::getLocalAddress() const
{
    uint32_t address = 0;
    getLocalAddress(address);
    return address;
}

bool UT_NetSocket::getRecordedAddress(uint32_t& address) const
{
    address = myAddress;
    return address != 0;
}

bool UT_NetSocket::isLocalConnection() const
{
    if (myHandle == -1)
        return false;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof(peer);
    if (::getpeername(myHandle, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    sockaddr_storage local{};
    socklen_t localLength = sizeof(local);
    const bool haveLocal =
        ::getsockname(myHandle, reinterpret_cast<sockaddr*>(&local), &localLength) == 0;

    if (peer.ss_family == AF_INET6)
    {
        const in6_addr& peer6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&peer6))
            return true;
        return haveLocal && local.ss_family == AF_INET6 &&
               std::memcmp(&reinterpret_cast<const sockaddr_in6&>(local).sin6_addr, &peer6,
                           sizeof(peer6)) == 0;
    }
    if (peer.ss_family == AF_INET)
    {
        const uint32_t peer4 = reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr;
        if ((ntohl(peer4) >> 24) == 127)
            return true;
        return haveLocal && local.ss_family == AF_INET &&
               reinterpret_cast<const sockaddr_in&>(local).sin_addr.s_addr == peer4;
    }
    return false;
}

void UT_NetSocket::addToSelectSet(UT_SelectSet& set, int32_t& highest) const
{
    if (!isValid())
        return;
    UTselectSetAdd(set, myHandle);
    if (myHandle > highest)
        highest = myHandle;
}

bool UT_NetSocket::isInSelectSet(const UT_SelectSet& set) const
{
    return isValid() && UTselectSetContains(set, myHandle);
}

// ---------------------------------------------------------------------------------------------
// Connecting and accepting

int32_t UT_NetSocket::connect(int32_t timeoutMs)
{
    if (isListening())
        return UT_NET_SOCKET_WRONG_SOCKET;
    sockaddr_in address{};
    if (!UTresolveIPv4Address(address, myHost))
        return UT_NET_SOCKET_BAD_ADDRESS;
    if (myPort < 0 || myPort > 65535)
        return UT_NET_SOCKET_CONNECT_FAILED;
    address.sin_port = htons(static_cast<uint16_t>(myPort));

    const int32_t outcome = UTconnectSocketAddress(
        *this, reinterpret_cast<const sockaddr*>(&address), sizeof(address), timeoutMs);
    if (outcome == 0 || outcome == UT_WSAEISCONN)
    {
        myFlags |= theConnectedFlag;
        return 0;
    }
    if (outcome == UT_WSAEWOULDBLOCK || outcome == UT_WSAEINPROGRESS || outcome == UT_WSAEALREADY)
        return UT_NET_SOCKET_WOULD_BLOCK;
    return UT_NET_SOCKET_CONNECT_FAILED;
}

int32_t UT_NetSocket::connectNow(const sockaddr* address, socklen_t length, bool wait)
{
    if (::connect(myHandle, address, length) == 0)
        return 0;
    const int error = errno;
    if (error == EINTR && isBlocking())
    {
        // The attempt goes on after a signal; a blocking connect waits for its outcome.
        UT_SocketPollSet set;
        set.addMany(myHandle, {UT_SocketPollSet::theWriteKind, UT_SocketPollSet::theErrorKind});
        if (set.poll(-1) < 0)
            return UTsocketErrorFromErrno(errno);
        return utPendingError(myHandle);
    }
    const int32_t code = UTconnectErrorFromErrno(error);
    if (!wait || isBlocking() || (code != UT_WSAEWOULDBLOCK && code != UT_WSAEALREADY))
        return code;

    UT_SocketPollSet set;
    set.addMany(myHandle, {UT_SocketPollSet::theWriteKind, UT_SocketPollSet::theErrorKind});
    const int32_t ready = set.poll(0);
    if (ready < 0)
        return UTsocketErrorFromErrno(errno);
    if (ready == 0)
        return code;
    // A failed attempt here reports room to write as well as the error: the pending error
    // tells the two apart.
    const int32_t pending = utPendingError(myHandle);
    if (pending != 0)
        return pending;
    if (set.hasEvent(myHandle, UT_SocketPollSet::theWriteKind))
        return UT_WSAEISCONN;
    if (set.hasEvent(myHandle, UT_SocketPollSet::theErrorKind))
        return UT_WSAECONNREFUSED;
    return code;
}

int32_t UTconnectSocketAddress(UT_NetSocket& socket, const sockaddr* address, socklen_t length,
                               int32_t timeoutMs)
{
    int32_t outcome;
    if (timeoutMs > 0)
    {
        const bool wasBlocking = socket.isBlocking();
        socket.setBlocking(false);
        if (::connect(socket.myHandle, address, length) == 0)
            outcome = 0;
        else
            outcome = UTconnectErrorFromErrno(errno);
        if (outcome == UT_WSAEWOULDBLOCK)
        {
            UT_SocketPollSet set;
            set.addMany(socket.myHandle,
                        {UT_SocketPollSet::theReadKind, UT_SocketPollSet::theWriteKind,
                         UT_SocketPollSet::theErrorKind});
            outcome = set.poll(timeoutMs) == 0 ? UT_WSAETIMEDOUT : utPendingError(socket.myHandle);
        }
        socket.setBlocking(wasBlocking);
    }
    else
        outcome = socket.connectNow(address, length, true);

    if (outcome == 0 && address->sa_family == AF_INET)
        socket.myAddress = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
    return outcome;
}

std::unique_ptr<UT_NetSocket> UT_NetSocket::accept(bool blocking, int32_t& status)
{
    if (!isListening())
    {
        status = UT_NET_SOCKET_WRONG_SOCKET;
        return nullptr;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    int handle;
    do
        handle = ::accept4(myHandle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    while (handle < 0 && errno == EINTR);
    if (handle < 0)
    {
        status = errno == EAGAIN ? UT_NET_SOCKET_WOULD_BLOCK : UT_NET_SOCKET_ERROR;
        return nullptr;
    }
    status = 0;
    std::unique_ptr<UT_NetSocket> accepted(new UT_NetSocket(*this, handle, blocking));
    if (peer.sin_family == AF_INET)
        accepted->myAddress = peer.sin_addr.s_addr;
    return accepted;
}

std::unique_ptr<UT_NetSocket> UT_NetSocket::acceptWithTimeout(bool blocking, int32_t timeoutMs)
{
    if (!isValid())
        return nullptr;
    UT_SocketPollSet set;
    set.add(myHandle, UT_SocketPollSet::theReadKind);
    if (set.poll(timeoutMs) <= 0)
        return nullptr;
    int32_t status;
    return accept(blocking, status);
}

// ---------------------------------------------------------------------------------------------
// Waiting, reading and writing

int32_t UT_NetSocket::failureStatus(int err) const
{
    const int32_t code = UTsocketErrorFromErrno(err);
    if (code == UT_WSAEWOULDBLOCK)
        return UT_NET_SOCKET_WOULD_BLOCK;
    if ((code == UT_WSAECONNABORTED || code == UT_WSAECONNRESET) && exitsOnReset())
        UTexitProcess(4);
    return UT_NET_SOCKET_ERROR;
}

ssize_t UT_NetSocket::receive(void* buffer, size_t size, int flags) const
{
    ssize_t n;
    do
        n = ::recv(myHandle, buffer, size, flags);
    while (n < 0 && errno == EINTR);
    return n;
}

int32_t UT_NetSocket::waitReadable(int32_t timeoutMs)
{
    if (!(myFlags & (theListeningFlag | theConnectedFlag)))
        return UT_NET_SOCKET_NO_CONNECTION;
    UT_SocketPollSet set;
    set.add(myHandle, UT_SocketPollSet::theReadKind);
    const int32_t rc = set.poll(timeoutMs);
    if (rc < 0)
        return UT_NET_SOCKET_ERROR;
    return rc > 0 ? 1 : 0;
}

int32_t UT_NetSocket::waitBeforeRead(int32_t timeoutMs)
{
    if (timeoutMs < 0)
        return 0;
    const int32_t ready = waitReadable(timeoutMs);
    if (ready < 0)
        return UT_NET_SOCKET_ERROR;
    return ready == 0 ? UT_NET_SOCKET_WOULD_BLOCK : 0;
}

int32_t UT_NetSocket::waitForInput(int32_t timeoutMs)
{
    if (!isConnected())
        return UT_NET_SOCKET_NO_CONNECTION;
    if (timeoutMs < 0)
        return 0;
    return waitBeforeRead(timeoutMs);
}

int32_t UT_NetSocket::read(void* buffer, int32_t size, int32_t* received, int32_t timeoutMs)
{
    if (received)
        *received = 0;
    if (!isConnected())
        return UT_NET_SOCKET_NO_CONNECTION;
    if (const int32_t wait = waitBeforeRead(timeoutMs))
        return wait;
    return readNow(buffer, size, received);
}

int32_t UT_NetSocket::readNow(void* buffer, int32_t size, int32_t* received)
{
    if (received)
        *received = 0;
    if (size < 0)
        return UT_NET_SOCKET_ERROR;
    const ssize_t n = receive(buffer, static_cast<size_t>(size), 0);
    if (n < 0)
        return failureStatus(errno);
    if (received)
        *received = static_cast<int32_t>(n);
    return 0;
}

int32_t UT_NetSocket::peek(void* buffer, int32_t size, int32_t timeoutMs)
{
    if (!isConnected())
        return UT_NET_SOCKET_NO_CONNECTION;
    if (const int32_t wait = waitBeforeRead(timeoutMs))
        return wait;
    if (size < 0)
        return UT_NET_SOCKET_ERROR;
    if (receive(buffer, static_cast<size_t>(size), MSG_PEEK) < 0)
        return failureStatus(errno);
    return 0;
}

int32_t UT_NetSocket::write(const void* bytes, int32_t length, int32_t* written)
{
    if (written)
        *written = 0;
    if (!isConnected())
        return UT_NET_SOCKET_NO_CONNECTION;
    if (length < 0)
        return UT_NET_SOCKET_ERROR;
    // MSG_NOSIGNAL: a peer that has gone gives EPIPE here instead of killing the process.
    ssize_t n;
    do
        n = ::send(myHandle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return failureStatus(errno);
    if (written)
        *written = static_cast<int32_t>(n);
    return 0;
}

int32_t UT_NetSocket::readText(UT_TextBuffer& buffer, int32_t timeoutMs, bool untilNul)
{
    buffer.clear();
    if (!isConnected())
        return UT_NET_SOCKET_NO_CONNECTION;
    if (const int32_t wait = waitBeforeRead(timeoutMs))
        return wait;

    char chunk[theReadTextChunk];
    bool readSome = false;
    char last = 0;
    for (;;)
    {
        if ((!isBlocking() || readSome) && waitReadable(0) <= 0)
        {
            // Nothing more is waiting. A text that must end in a NUL and does not yet is read
            // on: a blocking socket waits for the rest, a non-blocking one reports -1.
            if (!untilNul || (readSome && last == '\0'))
                break;
        }
        const ssize_t n = receive(chunk, sizeof(chunk), 0);
        if (n < 0)
            return failureStatus(errno);
        if (n == 0)
            break;
        buffer.append(chunk, n); // dropped while the buffer is locked
        readSome = true;
        last = chunk[n - 1];
    }
    return 0;
}

int32_t UT_NetSocket::shutdown(int32_t how)
{
    if (!isConnected())
        return UT_NET_SOCKET_NO_CONNECTION;
    return ::shutdown(myHandle, how) == 0 ? 0 : UT_NET_SOCKET_ERROR;
}

// ---------------------------------------------------------------------------------------------
// Free functions

int32_t UTmapToServicePort(int32_t n)
{
    int32_t port = n % 65535;
    if (port < 0)
        port += 65535;
    if (port < 10000)
        port += 10000;
    return port;
}

void UTdelayedDestroy(std::unique_ptr<UT_NetSocket> socket)
{
    if (!socket)
        return;
    UTsleep(50);
    socket.reset();
}

int32_t UTpollSocketState(const UT_NetSocket& socket, bool* readable, bool* writable, bool* error,
                          int32_t timeoutMs)
{
    UT_SocketPollSet set;
    const int32_t handle = socket.handle();
    if (readable)
        set.add(handle, UT_SocketPollSet::theReadKind);
    if (writable)
        set.add(handle, UT_SocketPollSet::theWriteKind);
    if (error)
        set.add(handle, UT_SocketPollSet::theErrorKind);
    const int32_t rc = set.poll(timeoutMs);
    if (rc > 0)
    {
        if (readable)
            *readable = set.hasEvent(handle, UT_SocketPollSet::theReadKind);
        if (writable)
            *writable = set.hasEvent(handle, UT_SocketPollSet::theWriteKind);
        if (error)
            *error = set.hasEvent(handle, UT_SocketPollSet::theErrorKind);
    }
    return rc;
}

namespace
{
/// A client socket connected to the request's host (this machine for null) and port, or null.
std::unique_ptr<UT_NetSocket> utConnectForRequest(int32_t port, const char* host, bool mapPort,
                                                  bool blocking, int32_t timeoutMs)
{
    if (mapPort)
        port = UTmapToServicePort(port);
    std::unique_ptr<UT_NetSocket> socket =
        UT_NetSocket::newClientSocket(host ? host : UTloopbackHostName(), port, blocking);
    if (socket->connect(timeoutMs) != 0)
        return nullptr;
    return socket;
}

/// Writes the request with its NUL in one write.
bool utWriteRequest(UT_NetSocket& socket, const char* request)
{
    if (!request)
        request = "";
    const int32_t length = static_cast<int32_t>(std::strlen(request)) + 1;
    return socket.write(request, length, nullptr) == 0;
}
} // namespace

bool UTsendRequest(int32_t port, const char* request, UT_TextBuffer& reply, const char* host,
                   bool mapPort)
{
    std::unique_ptr<UT_NetSocket> socket = utConnectForRequest(port, host, mapPort, false, 5000);
    if (!socket || !utWriteRequest(*socket, request))
        return false;
    reply.clear();
    UT_TextBuffer piece;
    for (int idle = 0;;)
    {
        const int32_t status = socket->readText(piece, 200, true);
        reply.append(piece.c_str(), piece.length());
        if (status == 0)
            return true;
        if (status != UT_NET_SOCKET_WOULD_BLOCK || ++idle > 10)
            return false;
    }
}

bool UTsendRequestBlocking(int32_t port, const char* request, UT_TextBuffer& reply,
                           const char* host, bool mapPort)
{
    std::unique_ptr<UT_NetSocket> socket = utConnectForRequest(port, host, mapPort, true, 0);
    if (!socket || !utWriteRequest(*socket, request))
        return false;
    return socket->readText(reply, -1, true) == 0;
}

void UTwriteNetworkOrder32(uint32_t value, void* destination)
{
    const uint32_t n = htonl(value);
    std::memcpy(destination, &n, sizeof(n));
}

uint32_t UTreadNetworkOrder32(const void* source)
{
    uint32_t n;
    std::memcpy(&n, source, sizeof(n));
    return ntohl(n);
}
