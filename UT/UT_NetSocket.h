/// UT_NetSocket: the library's TCP socket.
///
/// One IPv4 stream socket, blocking or non-blocking, in one of two roles: listening for
/// connections, or connected (a client socket once its connect succeeded, or a socket that a
/// listener accepted). Callers hold sockets through owning pointers from three factories:
///
///     std::unique_ptr<UT_NetSocket> listener = UT_NetSocket::newListenSocket(0, false, false);
///     if (!listener->isValid()) ...
///     int port = listener->port();                        // the port the system chose
///
///     std::unique_ptr<UT_NetSocket> client = UT_NetSocket::newClientSocket("localhost", port, true);
///     if (client->connect(1000) != UT_NetSocket::theSuccess) ...
///
///     int32_t status;
///     std::unique_ptr<UT_NetSocket> peer = listener->acceptWithTimeout(true, 1000);
///
/// No operation raises: each returns a status code (UT_NetSocketStatus; statusText names it)
/// or, for the connect helpers and setNoDelay, a socket error number (UT_SocketError.h).
/// Sends never raise SIGPIPE: a peer that closed gives an error status. A socket with the
/// exit-on-reset flag ends the process with exit code 4 when a read or write finds the
/// connection reset or aborted; no factory sets it.
///
/// Addresses are IPv4 values in network byte order; ports are in host order. A socket is used
/// by one thread at a time and carries no lock.
#pragma once

#include "UT_SocketError.h"
#include "UT_SocketPollSet.h"

#include <cstdint>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>

class UT_TextBuffer;

/// The status codes of socket operations.
enum UT_NetSocketStatus : int32_t
{
    UT_NET_SOCKET_SUCCESS = 0,
    UT_NET_SOCKET_WOULD_BLOCK = -1,   ///< nothing possible now, or the wait timed out
    UT_NET_SOCKET_BAD_ADDRESS = -2,   ///< the host text did not resolve
    UT_NET_SOCKET_CONNECT_FAILED = -3,
    UT_NET_SOCKET_ERROR = -4,         ///< a system call failed
    UT_NET_SOCKET_WRONG_SOCKET = -5,  ///< the operation does not fit the socket's role
    UT_NET_SOCKET_NO_CONNECTION = -6  ///< not connected (or not listening, for waits)
};

class UT_NetSocket
{
public:
    static constexpr int32_t theSuccess = UT_NET_SOCKET_SUCCESS;

    /// Flag bits.
    static constexpr uint8_t theListeningFlag = 0x1;
    static constexpr uint8_t theConnectedFlag = 0x2;
    static constexpr uint8_t theExitOnResetFlag = 0x4;
    static constexpr uint8_t theBlockingFlag = 0x8;

    /// The backlog of a listening socket (the kernel caps it at its own limit).
    static constexpr int theListenBacklog = 99999;
    /// The largest piece readText takes from the socket at once.
    static constexpr int32_t theReadTextChunk = 8191;

    /// The text of a status code: "success", "Would Block", "Bad Address", "Connect Failed",
    /// "Error Occurred", "Wrong Socket", "No Connection"; any other value "Unknown Error".
    static const char* statusText(int32_t code);

    // --- Factories -----------------------------------------------------------------------------

    /// A socket listening on port of every local address; port 0 lets the system choose, and
    /// port() then tells which. When the bind fails and fallBackToAnyPort is set, a port of the
    /// system's choice is taken instead. When binding or listening fails the object is still
    /// returned, with an invalid handle (isValid is false). The host text is the machine's host
    /// name. A port whose last connections are still closing can be bound again at once.
    static std::unique_ptr<UT_NetSocket> newListenSocket(int32_t port, bool blocking,
                                                         bool fallBackToAnyPort);

    /// A client socket for host and port, not yet connected. With a local port other than -1
    /// the socket is bound to it on every local address first; when that fails the socket is
    /// closed (invalid).
    static std::unique_ptr<UT_NetSocket> newClientSocket(const char* host, int32_t port,
                                                         bool blocking, int32_t localPort = -1);

    /// An empty socket: no host, port 0, no handle, flags 0.
    UT_NetSocket() noexcept = default;

    /// The socket a listener accepted: host text and port copied from the listener, connected,
    /// in the asked blocking mode.
    UT_NetSocket(const UT_NetSocket& listener, int32_t handle, bool blocking);

    UT_NetSocket(const UT_NetSocket&) = delete;
    UT_NetSocket& operator=(const UT_NetSocket&) = delete;

    /// Opens a listening socket on this object as newListenSocket does; true when the handle
    /// is valid at the end.
    bool listenOn(int32_t port, bool blocking, bool fallBackToAnyPort);

    // --- Operations ----------------------------------------------------------------------------

    /// Shuts a valid socket down both ways, switches it back to blocking and closes it.
    virtual ~UT_NetSocket();

    /// The object's own size when inclusive (0 otherwise) plus the host text with its NUL.
    virtual int64_t memoryBytes(bool inclusive) const;

    /// Accepts one pending connection. status: 0 with the new socket; -1 when none is pending
    /// on a non-blocking listener; -5 on a socket that is not listening; -4 on failure.
    virtual std::unique_ptr<UT_NetSocket> accept(bool blocking, int32_t& status);

    /// Connects to the host and port. With timeoutMs > 0 the attempt waits at most that long
    /// whatever the blocking mode, which it leaves as it found it; otherwise a blocking socket
    /// waits for the outcome and a non-blocking one returns -1 while the attempt is under way.
    /// Returns 0 when connected (also when it already was), -1 while under way, -2 for a host
    /// that does not resolve, -3 when refused, unreachable or timed out, -5 on a listener.
    virtual int32_t connect(int32_t timeoutMs);

    /// Closes the socket (shut down both ways, back to blocking, closed): -1 for an invalid
    /// handle, else the close's result (0 on success). The recorded blocking mode is kept.
    virtual int32_t close();

    /// Shuts one or both directions down (SHUT_RD 0, SHUT_WR 1, SHUT_RDWR 2): 0, -6 when not
    /// connected, -4 on failure.
    virtual int32_t shutdown(int32_t how);

    /// One send of the whole length (a non-blocking socket may take fewer bytes). written (may
    /// be null) receives the bytes sent, 0 on failure. 0, -1 when the socket has no room now,
    /// -6 when not connected, -4 on failure.
    virtual int32_t write(const void* bytes, int32_t length, int32_t* written);

    /// Waits up to timeoutMs (negative: without limit) until data (or, on a listener, a
    /// connection) is waiting: 1 ready, 0 timed out, -4 on failure, -6 when neither
    /// listening nor connected.
    virtual int32_t waitReadable(int32_t timeoutMs);

    /// Reads text into buffer (emptied first unless locked). With timeoutMs >= 0 it first
    /// waits that long for data (-1 when none came). It then takes what is waiting, in pieces
    /// of at most 8191 bytes, and stops when nothing more is waiting or the peer closed; with
    /// untilNul it goes on reading until the last byte read is a NUL or the peer closes. A
    /// blocking socket waits for its first piece. Returns 0, -1 when a non-blocking read
    /// finds nothing, -4 on failure, -6 when not connected. While the buffer is locked the
    /// text is read and dropped.
    virtual int32_t readText(UT_TextBuffer& buffer, int32_t timeoutMs, bool untilNul);

    /// One receive of up to size bytes. With timeoutMs >= 0 it first waits that long for data
    /// (-1 when none came). received (may be null) gets the byte count; 0 bytes with status 0
    /// means the peer closed. Returns 0, -1 when nothing is waiting on a non-blocking socket,
    /// -4 on failure, -6 when not connected.
    virtual int32_t read(void* buffer, int32_t size, int32_t* received, int32_t timeoutMs);

    /// As read, leaving the bytes in the socket; the count is not reported.
    virtual int32_t peek(void* buffer, int32_t size, int32_t timeoutMs);

    /// Places kept in the order of the operations; both answer 0.
    virtual int32_t reservedA();
    virtual int32_t reservedB();

    /// The peer's IPv4 address (network order) and port (host order): 0, -6 when not
    /// connected, -4 on failure.
    virtual int32_t getPeerAddress(uint32_t& address, int32_t& port);

    /// Records the mode and applies it: 0, -6 for an invalid handle, -4 on failure. The
    /// recorded mode is kept also when applying it fails.
    virtual int32_t setBlocking(bool blocking);

    /// Whether the socket has a handle.
    virtual bool isValid() const { return myHandle != -1; }

    // --- Other members -------------------------------------------------------------------------

    /// The socket's local IPv4 address; when the system cannot tell, the machine's address, or
    /// 0 when the network is unusable. True when the address is not 0.
    bool getLocalAddress(uint32_t& address) const;
    uint32_t getLocalAddress() const;

    /// The address this socket connected to, or its peer's for an accepted socket (0 until
    /// then); true when it is not 0.
    bool getRecordedAddress(uint32_t& address) const;

    /// Whether the peer is on this machine: a loopback peer (127.x.x.x or ::1), or a peer
    /// whose address is the socket's own local address. False for an invalid or unconnected
    /// socket.
    bool isLocalConnection() const;

    /// Sets TCP_NODELAY: 0, or the socket error number.
    int32_t setNoDelay(int32_t on);

    void setExitOnReset(bool on);

    /// One receive without the connected test and without waiting, handled as read is.
    int32_t readNow(void* buffer, int32_t size, int32_t* received);

    /// -6 when not connected; 0 at once for a negative time-out; else waits: 0 when data is
    /// waiting, -1 timed out, -4 on failure.
    int32_t waitForInput(int32_t timeoutMs);

    /// Waits up to timeoutMs for a pending connection and accepts it in the asked mode; null
    /// when none came, the socket is invalid, or the accept failed.
    std::unique_ptr<UT_NetSocket> acceptWithTimeout(bool blocking, int32_t timeoutMs);

    /// One connect attempt: 0 or the socket error number. With wait set on a non-blocking
    /// socket whose attempt is under way, one look without waiting tells whether it finished:
    /// 10056 when connected by now, the failure's number when it failed.
    int32_t connectNow(const sockaddr* address, socklen_t length, bool wait);

    /// Adds a valid socket's handle to set and raises highest to it.
    void addToSelectSet(UT_SelectSet& set, int32_t& highest) const;
    /// False for an invalid socket.
    bool isInSelectSet(const UT_SelectSet& set) const;

    // --- Fields --------------------------------------------------------------------------------

    /// Client: the host to connect to; listener: the machine's host name; accepted: the
    /// listener's. May be null.
    const char* host() const { return myHost; }
    /// Client: the remote port; listener: the bound local port; accepted: the listener's.
    int32_t port() const { return myPort; }
    /// The system handle, -1 for none.
    int32_t handle() const { return myHandle; }
    uint8_t flags() const { return myFlags; }
    bool isListening() const { return myFlags & theListeningFlag; }
    bool isConnected() const { return myFlags & theConnectedFlag; }
    bool isBlocking() const { return myFlags & theBlockingFlag; }
    bool exitsOnReset() const { return myFlags & theExitOnResetFlag; }

private:
    friend int32_t UTconnectSocketAddress(UT_NetSocket& socket, const sockaddr* address,
                                          socklen_t length, int32_t timeoutMs);

    /// Shuts a valid handle down both ways, switches it to blocking and closes it: handle -1,
    /// not connected. -1 when there was no handle, else the close's result.
    int32_t closeHandle();
    /// The status of a failed receive or send with error err: -1 for would-block, an exit
    /// with code 4 for a reset or abort with exit-on-reset set, -4 otherwise.
    int32_t failureStatus(int err) const;
    /// The first wait of read, peek and readText: 0 to go on, -1 timed out, -4 failed.
    int32_t waitBeforeRead(int32_t timeoutMs);
    /// recv retried after signals; the result of recv, errno set on failure.
    ssize_t receive(void* buffer, size_t size, int flags) const;

    char* myHost = nullptr;
    int32_t myPort = 0;
    int32_t myHandle = -1;
    uint32_t myAddress = 0;
    uint8_t myFlags = 0;
};

/// n modulo 65535, made non-negative, raised by 10000 when below 10000: a port in
/// [10000, 65534] for any integer. -1 gives 65534, 5 gives 10005, 65535 gives 10000.
int32_t UTmapToServicePort(int32_t n);

/// Pauses 50 ms, then destroys the socket (nothing for null): gives the peer time to read
/// what was sent last before the connection goes.
void UTdelayedDestroy(std::unique_ptr<UT_NetSocket> socket);

/// One poll of the socket for the kinds whose out flag is given (readable, writable, error;
/// each may be null). When it reports events, each given flag tells whether its kind was
/// reported; otherwise the flags are left alone. Returns the poll's result.
int32_t UTpollSocketState(const UT_NetSocket& socket, bool* readable, bool* writable,
                          bool* error, int32_t timeoutMs);

/// The connect steps of UT_NetSocket::connect on an address the caller gives: with
/// timeoutMs > 0 a bounded wait, else a connect that waits in blocking mode. Returns the socket
/// error number: 0 connected, 10056 already connected, 10035 or 10037 under way, 10060 timed
/// out, 10061 refused, and so on. On 0 the address's IPv4 value is recorded; the connected flag
/// is the caller's business.
int32_t UTconnectSocketAddress(UT_NetSocket& socket, const sockaddr* address, socklen_t length,
                               int32_t timeoutMs);

/// Sends request with its terminating NUL to port on host (null: this machine) and collects
/// the reply up to a NUL or the peer's close into reply (emptied first unless locked). With
/// mapPort the port goes through UTmapToServicePort. Non-blocking: the connect may take 5 s,
/// and the reply may pause ten times 200 ms. True when the reply ended in a NUL or the peer
/// closed after it; what arrived is in reply either way.
bool UTsendRequest(int32_t port, const char* request, UT_TextBuffer& reply, const char* host,
                   bool mapPort);
/// As UTsendRequest on a blocking socket that waits without limit for the connect and reply.
bool UTsendRequestBlocking(int32_t port, const char* request, UT_TextBuffer& reply,
                           const char* host, bool mapPort);

/// Writes value in network byte order to the four bytes at destination.
void UTwriteNetworkOrder32(uint32_t value, void* destination);
/// The host-order value of the four network-order bytes at source.
uint32_t UTreadNetworkOrder32(const void* source);
