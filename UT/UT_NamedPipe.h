/// UT_NamedPipe: one end of a pipe addressed by a name below "//./pipe/".
///
/// The writing end is the server end, made by createServerEnd; the reading end is the client
/// end, opened by name with openClientEnd. The pipe is a FIFO in a folder private to the user
/// (created 0700, used only when it is the user's own and not a link), made with mode 0600;
/// other users can neither open it nor put anything in its place.
///
///     int writeHandle = -1, readHandle = -1;
///     UT_NamedPipe writer(&writeHandle), reader(&readHandle);
///     writer.createServerEnd("capture-7", true);
///     reader.openClientEnd("capture-7");
///     writer.write("line\n", 5);
///     char chunk[4096];
///     int n = reader.readNonBlocking(chunk, sizeof(chunk));   // 5, or 0 when nothing waits
///
/// The object does not own the storage of its handle: the holder gives it a slot (in
/// UT_PipeCapture the field beside the pipe), where -1 means closed. A pair that needs no name
/// at all is made by createPair.
///
/// The server end is opened for reading and writing, so that it never waits for a reader; a
/// FIFO's writer therefore sees no end of its reader: writes into a full pipe whose reader has
/// gone wait (or, without blocking, write nothing) instead of failing. Writes never raise
/// SIGPIPE. Handles are closed in child processes unless a start hands them over as standard
/// streams.
#pragma once

#include "UT_MutableString.h"

#include <cstdint>

class UT_NamedPipe
{
public:
    /// The prefix of every full pipe name.
    static constexpr const char* thePrefix = "//./pipe/";

    /// Stores the slot pointer and sets the handle to -1 (closed).
    explicit UT_NamedPipe(int* handleSlot);
    /// close, then frees the name.
    ~UT_NamedPipe();
    UT_NamedPipe(const UT_NamedPipe&) = delete;
    UT_NamedPipe& operator=(const UT_NamedPipe&) = delete;

    /// Closes the current end and makes a new pipe of that name, replacing a pipe of the same
    /// name that another end left behind, whose ends keep working. This object becomes its
    /// writing (server) end, blocking or not. True when the end is open.
    bool createServerEnd(const char* name, bool blocking);
    /// Closes the current end and opens the reading (client) end of the named pipe, which a
    /// server end must have made. True when the end is open.
    bool openClientEnd(const char* name);
    /// Makes an unnamed pipe whose writing end is serverEnd (blocking or not) and whose reading
    /// end is clientEnd, closing their current ends first. True when both are open.
    static bool createPair(UT_NamedPipe& serverEnd, UT_NamedPipe& clientEnd, bool blocking);

    /// Closes the end when it is open; a server end also removes the pipe's name, so that no
    /// new client can open it.
    void close();
    /// Server ends: switches the end to blocking writes. A client needs no connection here.
    void connect();
    /// Client ends: bytes are waiting to be read.
    bool hasData() const;
    /// Client ends (else 0): reads up to n bytes that are waiting, without waiting for any; 0
    /// when nothing waits, when the pipe has ended (every writer closed; *ended is then set to
    /// true when given) or on error.
    int readNonBlocking(void* buffer, int n, bool* ended = nullptr);
    /// Server ends (else 0): one write of up to n bytes; the bytes written, 0 on error or when a
    /// non-blocking end has no room.
    int write(const void* buffer, int n);
    /// Server ends: waits until the reader has taken every byte in the pipe, or has gone.
    void flush();

    bool isOpen() const { return *myHandle != -1; }
    int handle() const { return *myHandle; }
    bool isServerEnd() const { return myServerEnd != 0; }
    /// The full name, "//./pipe/" and the given name; "" for an unnamed or closed end.
    const char* name() const { return myName.c_str(); }

    /// The folder that holds the FIFOs of this user's pipes, created on first use. Null when
    /// no private folder could be had.
    static const char* folder();
    /// The FIFO path of a pipe name (with or without the prefix): folder() and the name with
    /// every '/' turned into '_'. False for an empty name, "." and "..".
    static bool fifoPath(const char* name, UT_MutableString& path);

private:
    int* myHandle;          ///< where the end's handle lives; -1 when closed
    int32_t myServerEnd = 0; ///< 1 for an end made by createServerEnd or createPair
    UT_MutableString myName;
};

/// One write of n bytes to fd that never raises SIGPIPE: a pipe or socket without a reader
/// gives -1 with errno EPIPE instead. Returns the bytes written, or -1 with errno set.
int64_t UTwriteWithoutSignal(int fd, const void* data, int64_t n);

/// Writes all n bytes (retrying after short writes and interruptions) without raising
/// SIGPIPE; false on the first error.
bool UTwriteAllWithoutSignal(int fd, const void* data, int64_t n);

/// Waits until the pipe behind fd holds no unread bytes, or no reader is left, checking every
/// millisecond.
void UTwaitForPipeDrained(int fd);
