/// Socket error numbers: the numbering the network functions report, and their texts.
///
/// The sockets and lookups speak one error numbering whatever the platform underneath: the
/// Windows sockets numbers (10004 for an interrupted call, 10061 for a refused connection,
/// 11001 for an unknown host). On this platform the numbers come from errno and from the
/// resolver's EAI codes through the two maps below, so that callers and texts see the same
/// number for the same event everywhere.
///
///     int code = UTsocketErrorFromErrno(ECONNREFUSED);   // 10061
///     UTwinsockErrorText(code);                         // "WSAECONNREFUSED"
///     UTwinsockErrorText(10010);                        // "Unknown error."
#pragma once

#include <cstdint>

/// The numbers the socket code itself tests for.
enum UT_WinsockError : int32_t
{
    UT_WSAEINTR = 10004,
    UT_WSAEBADF = 10009,
    UT_WSAEINVAL = 10022,
    UT_WSAEWOULDBLOCK = 10035,
    UT_WSAEINPROGRESS = 10036,
    UT_WSAEALREADY = 10037,
    UT_WSAECONNABORTED = 10053,
    UT_WSAECONNRESET = 10054,
    UT_WSAEISCONN = 10056,
    UT_WSAENOTCONN = 10057,
    UT_WSAETIMEDOUT = 10060,
    UT_WSAECONNREFUSED = 10061,
    UT_WSASYSCALLFAILURE = 10107,
    UT_WSAHOST_NOT_FOUND = 11001,
    UT_WSATRY_AGAIN = 11002,
    UT_WSANO_RECOVERY = 11003,
    UT_WSANO_DATA = 11004
};

/// The text of a socket error number. Eleven common numbers have a descriptive text
/// ("ETIMEDOUT: Time out error" for 10060); the other known numbers give their symbolic
/// name ("WSAECONNRESET" for 10054), and any other number gives "Unknown error.".
const char* UTwinsockErrorText(int32_t code);

/// The socket error number of an errno value: EAGAIN gives 10035, ECONNREFUSED 10061, EPIPE
/// 10054 (a send to a closed peer is a reset), and so on. 0 gives 0; an errno without a socket
/// meaning gives 10107 (a system call failed).
int32_t UTsocketErrorFromErrno(int error);

/// The number a socket error from a connect attempt stands for: as UTsocketErrorFromErrno,
/// except that EINPROGRESS (a non-blocking connect under way) gives 10035, the number a
/// waiting connect is told to wait by.
int32_t UTconnectErrorFromErrno(int error);

/// The socket error number of a getaddrinfo or getnameinfo result: EAI_NONAME gives 11001,
/// EAI_AGAIN 11002, EAI_FAIL 11003, EAI_NODATA 11004; EAI_SYSTEM takes errno through
/// UTsocketErrorFromErrno. 0 gives 0.
int32_t UTsocketErrorFromResolver(int eai);
