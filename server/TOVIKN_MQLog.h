/// The server's log output and its result codes.
///
/// The server writes one time-stamped line per event: information and warnings on standard
/// output, errors on standard error, filtered by one process-wide level (0 nothing, 1 errors,
/// 2 also warnings, 3 everything). The writers do not test the level; every call site tests it
/// and builds its text only when the line will be written:
///
///     if (TOVIKN_logsInfo())
///     {
///         UT_TextBuffer text;
///         text.appendFormatted("MQ server: registering client '{}'", TOVIKN_escapeLogText(name));
///         TOVIKN_logInfo(text.c_str());
///     }
///     if (code != 0 && TOVIKN_logsErrors())
///         TOVIKN_logError("MQ server: failed to open socket for server!", code);
///
/// Every line starts with the local time "HH:MM:SS: ". The one log lock serialises the three
/// writers and the level setter, so that lines of different threads never interleave.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

class UT_StringHolder;
class UT_StringHandle;

/// The server's own result codes. 0 is success; every other code is one of NNG's error numbers,
/// passed through unchanged.
enum TOVIKN_ResultCode : int32_t
{
    TOVIKN_OK = 0,
    /// The message has no body, or the header's magic is wrong, or no message was delivered.
    TOVIKN_ERR_NO_MESSAGE = 101,
    /// A read would pass the end of the message body.
    TOVIKN_ERR_READ_PAST_END = 102,
    /// A string (or an embedded body) is longer than 0xFFFFFFFF bytes.
    TOVIKN_ERR_STRING_TOO_LONG = 103,
    /// An embedded message has a body length of 0.
    TOVIKN_ERR_EMPTY_EMBEDDED = 107,
    /// Host-address detection: creating the probe socket failed.
    TOVIKN_ERR_HOST_SOCKET = 301,
    /// Host-address detection: the probe connect failed.
    TOVIKN_ERR_HOST_CONNECT = 302,
    /// Host-address detection: reading the socket's local address failed.
    TOVIKN_ERR_HOST_LOCAL_ADDRESS = 303,
    /// Host-address detection: converting the address to text failed.
    TOVIKN_ERR_HOST_ADDRESS_TEXT = 304,
    /// As 304, with the runtime error number EAFNOSUPPORT.
    TOVIKN_ERR_HOST_ADDRESS_FAMILY = 305,
    /// As 304, with the runtime error number ENOSPC (buffer too small).
    TOVIKN_ERR_HOST_ADDRESS_SPACE = 306,
    /// Listener or HTTP front end already started; launching the server thread failed.
    TOVIKN_ERR_ALREADY_STARTED = 400,
    /// A worker cannot be initialised in its state, the worker set is already started, or
    /// initialising a worker failed.
    TOVIKN_ERR_WORKER_STATE = 401,
    /// Start requested while the server is not stopped; an HTTP reply without a pending request.
    TOVIKN_ERR_NOT_STOPPED = 402,
    /// Receive or send requested on a closed worker.
    TOVIKN_ERR_WORKER_CLOSED = 403,
    /// Fewer than 2 connections requested.
    TOVIKN_ERR_TOO_FEW_CONNECTIONS = 406,
    /// An HTTP request lacks one of the headers "type", "reply", "replyid", "clientid", or its
    /// type is outside 1..18.
    TOVIKN_ERR_BAD_HTTP_HEADER = 701
};

/// Sets the process-wide log level (0 to 3), under the log lock.
void TOVIKN_setLogLevel(int32_t level);

/// The log level, read without the lock. 1 until it is set.
int32_t TOVIKN_getLogLevel();

/// The tests of the call sites: information is written above level 2, warnings above level 1,
/// errors above level 0.
inline bool TOVIKN_logsInfo() { return TOVIKN_getLogLevel() > 2; }
inline bool TOVIKN_logsWarnings() { return TOVIKN_getLogLevel() > 1; }
inline bool TOVIKN_logsErrors() { return TOVIKN_getLogLevel() > 0; }

/// Writes "HH:MM:SS: " and the text on standard output as one line, and flushes it.
void TOVIKN_logInfo(const char* text);

/// Writes "HH:MM:SS: Warning: " and the text on standard output as one line, and flushes it.
void TOVIKN_logWarning(const char* text);

/// Writes "HH:MM:SS: Error: " and the text on standard error as one line.
void TOVIKN_logError(const char* text);

/// The three writers for a failed operation: the text and the code's text joined by ": ".
void TOVIKN_logInfo(const char* text, int32_t code);
void TOVIKN_logWarning(const char* text, int32_t code);
void TOVIKN_logError(const char* text, int32_t code);

/// Writes only the time prefix "HH:MM:SS: " of the current local time to the stream.
void TOVIKN_logTimestamp(FILE* stream);

/// The size of a time-prefix buffer (the prefix itself takes 10 characters and a NUL).
inline constexpr int theTOVIKNTimePrefixSize = 16;

/// Formats the time prefix "HH:MM:SS: " of a broken-down local time into the buffer.
void TOVIKN_formatTimePrefix(const std::tm& time, char (&buffer)[theTOVIKNTimePrefixSize]);

/// The text of a result code: NNG's own text for its codes 1 to 31, 1000 and 0x10000000;
/// "MQ error #N" for every other code. The latter is formatted into a per-thread 32-byte buffer
/// and stays valid until the next such call on the same thread.
const char* TOVIKN_errorString(int32_t code);

/// A client name as it may stand in a log line. A name with a control byte (below 0x20, or 0x7F)
/// is written quoted with backslash escapes (UT_TextBuffer::appendEscaped), so that it cannot end
/// a line or forge another one; any other name is returned as it is (shared, not copied).
UT_StringHolder TOVIKN_escapeLogText(const UT_StringHandle& text);
