/// A client's REQ connection to a message-queue server: the one way our code opens and closes
/// one, so that closing it can never hang.
///
/// NNG 1.5.2's TCP transport can lose an operation of a connection that closes at the wrong
/// moment. When the length of an arriving message has just been read, or a large request has
/// just been partly written, the transport goes on to ask for the rest on a handle that the
/// close has already shut; the request is refused without a completion, and the pipe's teardown
/// waits for it for ever. That teardown runs on NNG's one reaper thread, so from then on every
/// nng_close in the process hangs. A client meets the first case whenever it closes a
/// connection whose answer is on its way: a receive that timed out, a request cut off, a post
/// that the server answers after all.
///
/// close() leaves the transport no such moment. It lowers the connection's receive limit to one
/// byte first, so that a message arriving from then on is refused as soon as its length is read,
/// by the transport's error path, which closes the connection cleanly and asks for nothing more;
/// and it waits for a request that is still being written. Only then does it close the socket.
///
///     TOVIKN_RequestSocket request;
///     if (request.open("tcp://127.0.0.1:5000") == 0 && request.send(message) == 0)
///         code = request.receive(answer);
///     request.close();    // the destructor closes it too
#pragma once

#include <nng/nng.h>

#include <atomic>
#include <cstdint>

class TOVIKN_RequestSocket
{
public:
    TOVIKN_RequestSocket() = default;
    ~TOVIKN_RequestSocket() { close(); }
    TOVIKN_RequestSocket(const TOVIKN_RequestSocket&) = delete;
    TOVIKN_RequestSocket& operator=(const TOVIKN_RequestSocket&) = delete;

    /// Opens a REQ socket whose "req:resend-time" is infinite, so that a request waiting for its
    /// answer never reaches the server twice, and dials the address, waiting for the connection.
    /// 0, or NNG's error with nothing left open. A connection already open is closed first.
    int32_t open(const char* address);
    bool isOpen() const { return nng_socket_id(mySocket) > 0; }
    /// The socket, for options and asynchronous receives; not open after close.
    nng_socket socket() const { return mySocket; }

    /// NNG's "send-timeout" and "recv-timeout", in milliseconds.
    int32_t setSendTimeout(int32_t timeoutMs);
    int32_t setReceiveTimeout(int32_t timeoutMs);

    /// Sends a request, waiting up to the send timeout for the connection to take it. NNG owns
    /// the message after a success; the caller keeps it after a failure.
    int32_t send(nng_msg* request);
    /// Receives the answer, waiting up to the receive timeout; the caller owns it.
    int32_t receive(nng_msg*& answer);
    /// Waits until the last request has been written out whole (a negative time waits without
    /// limit); false when the time ran out first.
    bool waitUntilWritten(int32_t timeoutMs) const;

    /// Closes the connection as described above; nothing when it is not open. A request that
    /// is still being written delays the close by up to 5 seconds, or until its connection is
    /// gone.
    void close();

private:
    /// NNG's notice that a pipe of the socket has gone.
    static void onPipeRemoved(nng_pipe pipe, nng_pipe_ev event, void* socket);

    nng_socket mySocket = NNG_SOCKET_INITIALIZER;
    nng_dialer myDialer = NNG_DIALER_INITIALIZER;
    /// Readable while the socket can take the next request: once a request has been written.
    /// Asked for before the first send, so that NNG's threads see it made before they signal it.
    int mySendFd = -1;
    /// Set when the connection has gone: nothing of it is being written any more.
    std::atomic<bool> myConnectionGone{false};
};
