/// The universal-log sources fed from outside the error machinery: the process's standard
/// output and standard error, the output of child processes, and posts under any name.
///
/// Each is registered by name at start-up (UTregisterUniversalLogSources) and comes to life
/// only while a sink is attached to that name:
///
///     sink.connectToSource("Standard Output");     // descriptor 1 now goes through a pipe
///     printf("a\nb\n");                            // entries "a" and "b"; the text still
///                                                  // reaches the earlier output
///     sink.disconnectFromSource("Standard Output"); // descriptor 1 is what it was
///
///     UT_UniversalLogGenericSource::post(entry, "Python Logging");  // nothing without a sink
///
/// The standard streams and the child processes are read by the pipe reader of
/// UT_PipeCapture.h, which echoes every chunk to the earlier output and posts one entry per
/// line (lines end at each carriage return and line feed, empty lines make none, the text
/// after the last line break waits for the rest of its line and is dropped when capturing
/// ends). A sink attached to "Standard Output" must never write to standard output: the pipe
/// reader that feeds it would wait on itself.
#pragma once

#include "UT_PipeCapture.h"
#include "UT_UniversalLog.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

/// Captures descriptor 1 (standard output) or 2 (standard error) while it lives.
///
/// Construction points the descriptor at a pipe, keeps a duplicate of its earlier target for
/// the echo and makes the runtime's stream unbuffered; destruction points the descriptor back
/// (the stream stays unbuffered). Every byte written before the destruction still reaches the
/// earlier output, and so does everything written while the process exits: the first exit
/// callback of the process's exit path puts the descriptor back before the pipe reader stops.
class UT_UniversalLogStdStreamSource : public UT_UniversalLogSource
{
public:
    explicit UT_UniversalLogStdStreamSource(bool isStandardOutput);
    ~UT_UniversalLogStdStreamSource() override;

    bool isStandardOutput() const { return myIsStandardOutput; }
    /// The descriptor captured: 1 or 2.
    int descriptor() const { return myIsStandardOutput ? 1 : 2; }
    /// The duplicate of the earlier target that the reader echoes to; -1 when the pipe could
    /// not be made or once the descriptor is back.
    int savedDescriptor() const { return mySavedDescriptor; }
    UT_PipeCapture& capture() { return myCapture; }

private:
    /// Points the descriptor back, stops the capture and echoes what the reader had not read
    /// yet. Runs once, from the destructor or the exit path.
    void restore();
    static void restoreAtExit(void* self);

    UT_PipeCapture myCapture;
    bool myIsStandardOutput;
    int mySavedDescriptor = -1;
    bool myRestored = false;
};

/// The source of "Standard Output".
class UT_UniversalLogStdOutSource : public UT_UniversalLogStdStreamSource
{
public:
    UT_UniversalLogStdOutSource() : UT_UniversalLogStdStreamSource(true) {}
};

/// The source of "Standard Error".
class UT_UniversalLogStdErrSource : public UT_UniversalLogStdStreamSource
{
public:
    UT_UniversalLogStdErrSource() : UT_UniversalLogStdStreamSource(false) {}
};

class UT_UniversalLogSubprocessCapture;

/// The source of "External Render Processes": the target of the captures of child processes'
/// output. Destroying it (its last sink detached) cuts every capture that names it off, so a
/// capture outliving it posts nothing.
class UT_UniversalLogSubprocessSource : public UT_UniversalLogSource
{
public:
    UT_UniversalLogSubprocessSource();
    ~UT_UniversalLogSubprocessSource() override;

    /// A new, inactive capture, or null when "External Render Processes" is not live. With a
    /// redirected stream, that stream's descriptor is pointed into the capture's pipe (a
    /// duplicate of its earlier target takes the echo).
    static UT_UniversalLogSubprocessCapture* createCapture(FILE* redirected);
};

/// The pipe that one child process writes into. Its owner hands the write stream (or the
/// redirected stream) to the child, then activates the capture with the child's process id;
/// each line the child writes becomes an entry of "External Render Processes" carrying that
/// process id and the identifier. The owner destroys the capture before the child's output
/// is of no more interest; the write stream and the redirected stream stay the owner's.
class UT_UniversalLogSubprocessCapture
{
public:
    ~UT_UniversalLogSubprocessCapture();
    UT_UniversalLogSubprocessCapture(const UT_UniversalLogSubprocessCapture&) = delete;
    UT_UniversalLogSubprocessCapture& operator=(const UT_UniversalLogSubprocessCapture&) = delete;

    /// Names the child and switches the capture on; nothing when "External Render Processes"
    /// has no live source.
    void activate(int32_t pid, const UT_StringHolder& identifier);

    /// A stream on the pipe's writing end (the owner's to close), or null. It is the C
    /// library's own stream on a descriptor of its own, so that fileno gives the descriptor to
    /// hand to the child. The library writes nothing through it; a write of the owner's that
    /// waits on a full pipe fails when a signal comes (a handler without SA_RESTART), and the
    /// stream drops what it held. An owner that writes into the pipe itself while such signals
    /// come writes through the descriptor with UTwriteAllWithoutSignal, which goes on.
    FILE* writeStream() const { return myWriteStream; }
    /// The stream given at creation, or null.
    FILE* redirectedStream() const { return myRedirected; }
    UT_PipeCapture& capture() { return myCapture; }

private:
    friend class UT_UniversalLogSubprocessSource;
    explicit UT_UniversalLogSubprocessCapture(FILE* redirected);

    FILE* myWriteStream = nullptr;
    FILE* myRedirected = nullptr;
    UT_PipeCapture myCapture;
    int mySavedDescriptor = -1;
};

/// A source posted to by name. Any code may post under a name of its choosing; the name is
/// registered on first use and its source lives while sinks are attached to it. A name that
/// belongs to a source of another kind is never generic: posting under it delivers nothing.
class UT_UniversalLogGenericSource : public UT_UniversalLogSource
{
public:
    explicit UT_UniversalLogGenericSource(const UT_StringHolder& name);
    ~UT_UniversalLogGenericSource() override;

    const UT_StringHolder& name() const { return myName; }

    /// Registers the generic factory for name, unless the name is registered already.
    static void registerName(const UT_StringHolder& name);
    /// Posts a copy of the entry, its source name set to name ("Generic Logging" when name is
    /// empty), when that name's generic source is live.
    static void post(const UT_UniversalLogEntry& entry, const UT_StringHolder& name = UT_StringHolder());
    /// Whether the generic source of name ("Generic Logging" when empty) is live.
    static bool isActive(const UT_StringHolder& name = UT_StringHolder());

private:
    UT_StringHolder myName;
};

/// A test source that floods the log: the first one made starts a thread that posts entries
/// "Spamming log entry N" (source name "Spam") to it without pause until stopSpamming, or the
/// destruction of that source, stops it. The source is not registered under any name.
class UT_UniversalLogSpamSource : public UT_UniversalLogSource
{
public:
    UT_UniversalLogSpamSource();
    /// Stops the thread first when it posts to this source.
    ~UT_UniversalLogSpamSource() override;

    /// Stops the spam thread and waits for it; no spam source starts another one afterwards.
    static void stopSpamming();
};

/// Registers "Standard Output", "Standard Error", "External Render Processes", "Generic
/// Logging" and "Python Logging". Run once by the library's start-up.
void UTregisterUniversalLogSources();
