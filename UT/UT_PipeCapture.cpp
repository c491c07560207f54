#include "UT_PipeCapture.h"

#include "UT_Array.h"
#include "UT_Exit.h"
#include "UT_ForkHandlers.h"
#include "UT_NTThread.h"
#include "UT_RecursiveSRWLock.h"

#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <vector>

namespace
{
/// The process-wide list of captures and its reader. Built on first use and never destroyed,
/// so that captures may still unregister while the process exits.
struct ut_CaptureRegistry
{
    /// Guards the list, the reader pointer and every capture's fields that the reader uses.
    UT_RecursiveSRWLock lock;
    UT_Array<UT_PipeCapture*> captures;
    UT_NTThread* reader = nullptr;
    /// Set (under the lock) to make the reader leave.
    std::atomic<bool> stop{false};
    /// Threads waiting for the lock. The reader only ever tries the lock, and a busy reader
    /// would take it again the moment it let it go; while anyone waits it stays away.
    std::atomic<int> waiters{0};
};

ut_CaptureRegistry& utRegistry()
{
    UTinstallForkHandlers();
    static ut_CaptureRegistry* theRegistry = new ut_CaptureRegistry;
    return *theRegistry;
}

/// A copy made by fork has no reader thread: the one it would wait for at its exit is its
/// parent's. Kept here, so that the object stays reachable.
UT_NTThread* theParentsReader = nullptr;

/// Takes the registry lock, announcing the wait to the reader.
class ut_RegistryScope
{
public:
    ut_RegistryScope() : myRegistry(utRegistry())
    {
        myRegistry.waiters.fetch_add(1);
        myRegistry.lock.lock();
        myRegistry.waiters.fetch_sub(1);
    }
    ~ut_RegistryScope() { myRegistry.lock.unlock(); }
    ut_RegistryScope(const ut_RegistryScope&) = delete;
    ut_RegistryScope& operator=(const ut_RegistryScope&) = delete;

private:
    ut_CaptureRegistry& myRegistry;
};

bool utIsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

/// The first carriage return or line feed in [at, end), or end.
const char* utFindLineBreak(const char* at, const char* end)
{
    const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    const char* stop = feed ? feed : end;
    const char* ret = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(stop - at)));
    return ret ? ret : stop;
}

/// Stops the reader thread, waiting for it to end. The caller holds the registry lock; the
/// reader never blocks on it, so it sees the stop flag and leaves.
void utStopReaderLocked(ut_CaptureRegistry& registry)
{
    if (!registry.reader)
        return;
    registry.stop.store(true);
    delete registry.reader;
    registry.reader = nullptr;
    registry.stop.store(false);
}

/// The exit callback.
void utStopReader(void*)
{
    ut_RegistryScope scope;
    utStopReaderLocked(utRegistry());
}
} // namespace

/// The reader thread's body: passes over the active captures, reading up to one chunk from
/// each, until the stop flag is set. After a pass that found nothing it waits up to 1 ms for
/// one of the pipes it read to have data.
void* utReadCaptures(void*)
{
    prctl(PR_SET_NAME, "UTpipeReader", 0, 0, 0);
    ut_CaptureRegistry& registry = utRegistry();
    char chunk[UT_PipeCapture::theChunkSize];
    std::vector<pollfd> idle;
    for (;;)
    {
        bool delivered = false;
        idle.clear();
        if (registry.waiters.load() == 0 && registry.lock.tryLock())
        {
            for (int64_t i = 0; i < registry.captures.size(); ++i)
            {
                UT_PipeCapture* capture = registry.captures[i];
                if (!capture->myActive)
                    continue;
                bool ended = false;
                const int n = capture->myReadEnd.readNonBlocking(chunk, sizeof(chunk), &ended);
                if (n > 0)
                {
                    capture->deliverChunk(chunk, n);
                    delivered = true;
                }
                else if (!ended && capture->myReadHandle >= 0)
                    idle.push_back(pollfd{capture->myReadHandle, POLLIN, 0});
            }
            registry.lock.unlock();
        }
        if (delivered)
            continue;
        if (registry.stop.load())
            return nullptr;
        // The descriptors may be closed or reused by the time of the poll; that only ends the
        // pause early.
        poll(idle.data(), idle.size(), 1);
    }
}

// --- UT_PipeCapture -----------------------------------------------------------------------------

UT_PipeCapture::UT_PipeCapture()
{
    // Before the registry lock, never inside it: the exit path takes that lock inside the exit
    // lock. A second registration adds nothing; without a reader the callback does nothing.
    UTaddExitCallback(utStopReader, nullptr);
    ut_CaptureRegistry& registry = utRegistry();
    ut_RegistryScope scope;
    registry.captures.append(this);
    myRegistered = true;
    if (registry.reader)
        return;
    registry.reader = UTnewOSThread(0, true);
    registry.reader->launchDefault(utReadCaptures, nullptr);
}

UT_PipeCapture::~UT_PipeCapture()
{
    bool registered;
    {
        ut_RegistryScope scope;
        registered = myRegistered;
    }
    if (registered)
        UTunregisterPipeCapture(this);
    myReadEnd.close();
    myWriteEnd.close();
}

void UT_PipeCapture::setOwner(UT_UniversalLogSource* owner)
{
    ut_RegistryScope scope;
    myOwner = owner;
}

UT_UniversalLogSource* UT_PipeCapture::owner() const
{
    ut_RegistryScope scope;
    return myOwner;
}

void UT_PipeCapture::setSourceName(const UT_StringHolder& name)
{
    ut_RegistryScope scope;
    mySourceName = name;
}

void UT_PipeCapture::setProcessInfo(const UT_UniversalLogExtInfoRef& info)
{
    ut_RegistryScope scope;
    myProcessInfo = info;
}

void UT_PipeCapture::setEchoDescriptor(int fd)
{
    ut_RegistryScope scope;
    myEchoDescriptor = fd;
}

int UT_PipeCapture::echoDescriptor() const
{
    ut_RegistryScope scope;
    return myEchoDescriptor;
}

void UT_PipeCapture::setActive(bool active)
{
    ut_RegistryScope scope;
    myActive = active && myRegistered;
}

bool UT_PipeCapture::isActive() const
{
    ut_RegistryScope scope;
    return myActive;
}

void UT_PipeCapture::post(UT_UniversalLogEntry& entry, const char* text, int64_t n)
{
    if (!myOwner)
        return;
    entry.message = UT_StringHolder(text, n);
    myOwner->sendToSinks(entry);
}

void UT_PipeCapture::appendPending(UT_UniversalLogEntry& entry, const char* text, int64_t n)
{
    myPending.append(text, n);
    if (myPending.length() < theMaxPendingLine)
        return;
    post(entry, myPending.c_str(), myPending.length());
    myPending.clear();
}

void UT_PipeCapture::deliverChunk(const char* data, int64_t n)
{
    if (!data || n <= 0)
        return;
    if (myEchoDescriptor >= 0)
        UTwriteAllWithoutSignal(myEchoDescriptor, data, n);

    UT_UniversalLogEntry entry;
    entry.sourcename = mySourceName;
    entry.extinfo = myProcessInfo;

    // A chunk that starts with a line break ends the pending line as it is.
    if (utIsLineBreak(data[0]) && !myPending.isEmpty())
    {
        post(entry, myPending.c_str(), myPending.length());
        myPending.clear();
    }
    const char* end = data + n;
    const char* at = data;
    for (;;)
    {
        while (at < end && utIsLineBreak(*at))
            ++at;
        if (at == end)
            return;
        const char* line = at;
        at = utFindLineBreak(at, end);
        if (at == end)
        {
            // No line break after it: the start of a line whose rest is still to come.
            appendPending(entry, line, at - line);
            return;
        }
        if (myPending.isEmpty())
        {
            post(entry, line, at - line);
            continue;
        }
        // Only the first line of a chunk that did not start with a line break gets here.
        myPending.append(line, at - line);
        post(entry, myPending.c_str(), myPending.length());
        myPending.clear();
    }
}

// --- Registry -----------------------------------------------------------------------------------

void UTunregisterPipeCapture(UT_PipeCapture* capture)
{
    if (!capture)
        return;
    ut_CaptureRegistry& registry = utRegistry();
    ut_RegistryScope scope;
    capture->myActive = false;
    capture->myOwner = nullptr;
    capture->myPending.clear();
    if (!capture->myRegistered)
        return;
    capture->myRegistered = false;
    for (int64_t i = 0; i < registry.captures.size(); ++i)
        if (registry.captures[i] == capture)
        {
            registry.captures.removeAt(i);
            break;
        }
    if (registry.captures.size() == 0)
        utStopReaderLocked(registry);
}

bool UTisPipeReaderRunning()
{
    ut_RegistryScope scope;
    return utRegistry().reader != nullptr;
}

void UTforkStepPipeCaptures(UT_ForkStep step)
{
    ut_CaptureRegistry& registry = utRegistry();
    switch (step)
    {
    case UT_ForkStep::PREPARE:
        // Announced as any wait for the lock is, so that a busy reader lets it go.
        registry.waiters.fetch_add(1);
        registry.lock.lock();
        registry.waiters.fetch_sub(1);
        return;
    case UT_ForkStep::PARENT:
        registry.lock.unlock();
        return;
    case UT_ForkStep::CHILD:
        // The captures stay registered; a capture made in the copy starts a reader of its own.
        if (registry.reader)
            theParentsReader = registry.reader;
        registry.reader = nullptr;
        registry.stop.store(false);
        registry.waiters.store(0);
        registry.lock.unlockInForkedChild();
        return;
    }
}
