/// UT_PipeCapture: text written into a pipe, turned into universal-log entries line by line.
///
/// Every capture is registered in one process-wide list, and one reader thread serves them
/// all: it reads what arrives on each active capture's reading end, copies it unchanged to the
/// capture's echo descriptor, cuts it into lines and posts each line as an entry of the
/// capture's owner source. The reader thread runs while at least one capture is registered:
/// the first registration starts it, the unregistration that empties the list (or the exit
/// path) stops it.
///
///     UT_PipeCapture* capture = new UT_PipeCapture;          // registered, inactive
///     capture->setSourceName("Standard Output");
///     capture->writeEnd().createServerEnd("stdout-capture", true);
///     capture->readEnd().openClientEnd("stdout-capture");
///     // ... point the writer (a descriptor, a child process) at capture->writeHandle()
///     capture->setEchoDescriptor(savedStdout);               // stays visible there
///     capture->setOwner(source);
///     capture->setActive(true);                              // the reader serves it from now
///     ...
///     UTunregisterPipeCapture(capture);                      // before the capture goes
///     delete capture;
///
/// Lines end at every carriage return and line feed; empty lines make no entry. The text
/// after the last line break waits in the pending line for the rest of its line, which is
/// dropped at unregistration; a pending line that reaches theMaxPendingLine bytes is posted
/// as it stands, so a writer that never ends its line cannot fill the memory.
///
/// Each entry carries the capture's source name and process information, the reader thread's
/// thread index and the log's time of the chunk's arrival. Sinks run on the reader thread,
/// while the registry lock is held: a capture is never unregistered in the middle of a post.
#pragma once

#include "UT_NamedPipe.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"
#include "UT_UniversalLog.h"

#include <cstdint>

class UT_PipeCapture
{
public:
    /// The bytes the reader takes from one capture in one pass.
    static constexpr int theChunkSize = 4096;
    /// The longest pending line; one that reaches it is posted as an entry.
    static constexpr int64_t theMaxPendingLine = int64_t(1) << 20;

    /// Registers the capture (inactive, no owner, no pipe ends), starting the reader thread
    /// when none runs.
    UT_PipeCapture();
    /// Closes both pipe ends. Unregisters the capture first when its user has not.
    ~UT_PipeCapture();
    UT_PipeCapture(const UT_PipeCapture&) = delete;
    UT_PipeCapture& operator=(const UT_PipeCapture&) = delete;

    /// The source that receives the entries; null while unregistered.
    void setOwner(UT_UniversalLogSource* owner);
    UT_UniversalLogSource* owner() const;
    /// The entries' source name.
    void setSourceName(const UT_StringHolder& name);
    const UT_StringHolder& sourceName() const { return mySourceName; }
    /// The external-process information copied into every entry (none by default).
    void setProcessInfo(const UT_UniversalLogExtInfoRef& info);
    const UT_UniversalLogExtInfoRef& processInfo() const { return myProcessInfo; }

    /// The end that writers write into, and the end the reader thread reads.
    UT_NamedPipe& writeEnd() { return myWriteEnd; }
    UT_NamedPipe& readEnd() { return myReadEnd; }
    int writeHandle() const { return myWriteHandle; }
    int readHandle() const { return myReadHandle; }

    /// The name given to both ends (the user's record; the ends hold their own).
    void setPipeName(const char* name) { myPipeName.deepAssign(name); }
    const char* pipeName() const { return myPipeName.c_str(); }

    /// Where every chunk read is copied unchanged; -1 for none.
    void setEchoDescriptor(int fd);
    int echoDescriptor() const;
    /// A descriptor the user opened for writing into the pipe; -1 for none. The user's to
    /// close.
    void setWriteDescriptor(int fd) { myWriteDescriptor = fd; }
    int writeDescriptor() const { return myWriteDescriptor; }

    /// The reader serves the capture only while it is active.
    void setActive(bool active);
    bool isActive() const;

    /// What the reader does with a chunk of n bytes read from the capture: echoes it, cuts it
    /// into lines joined with the pending line, and posts every finished line to the owner.
    /// The reader calls it holding the registry lock; it may also be called on a capture that
    /// is not active (the reader leaves those alone).
    void deliverChunk(const char* data, int64_t n);

    /// The text of the unfinished last line so far.
    const char* pendingLine() const { return myPending.c_str(); }

private:
    void post(UT_UniversalLogEntry& entry, const char* text, int64_t n);
    void appendPending(UT_UniversalLogEntry& entry, const char* text, int64_t n);

    friend void UTunregisterPipeCapture(UT_PipeCapture* capture);
    friend void* utReadCaptures(void*);

    UT_UniversalLogSource* myOwner = nullptr;
    UT_StringHolder mySourceName;
    UT_UniversalLogExtInfoRef myProcessInfo;
    int myWriteHandle = -1;
    UT_NamedPipe myWriteEnd{&myWriteHandle};
    int myReadHandle = -1;
    UT_NamedPipe myReadEnd{&myReadHandle};
    UT_MutableString myPipeName;
    UT_TextBuffer myPending;
    int myEchoDescriptor = -1;
    int myWriteDescriptor = -1;
    bool myActive = false;
    bool myRegistered = false;
};

/// Removes the capture from the reader's list: it is made inactive and loses its owner, and
/// its pending line is never posted. When the list becomes empty the reader thread is stopped
/// (waiting for it to end). Must not be called from a sink, which runs on the reader thread.
void UTunregisterPipeCapture(UT_PipeCapture* capture);

/// Whether the reader thread runs.
bool UTisPipeReaderRunning();
