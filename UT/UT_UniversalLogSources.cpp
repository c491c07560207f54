#include "UT_UniversalLogSources.h"

#include "UT_Exit.h"
#include "UT_NTThread.h"

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace
{
const UT_StringHolder& utStdOutName()
{
    static const UT_StringHolder theName("Standard Output");
    return theName;
}

const UT_StringHolder& utStdErrName()
{
    static const UT_StringHolder theName("Standard Error");
    return theName;
}

const UT_StringHolder& utSubprocessName()
{
    static const UT_StringHolder theName("External Render Processes");
    return theName;
}

const UT_StringHolder& utGenericName()
{
    static const UT_StringHolder theName("Generic Logging");
    return theName;
}

/// A duplicate of fd at 3 or above that child processes do not inherit; -1 on failure.
int utDuplicate(int fd)
{
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

/// Copies to fd what is still waiting in the capture's pipe, up to a bound, so that bytes
/// written before the capture ended are not lost. Writers that go on writing do not hold it
/// up: it stops at the bound or when nothing waits.
void utEchoLeftovers(UT_PipeCapture& capture, int fd)
{
    constexpr int64_t theMaxBytes = int64_t(1) << 20;
    char chunk[UT_PipeCapture::theChunkSize];
    for (int64_t done = 0; done < theMaxBytes;)
    {
        const int n = capture.readEnd().readNonBlocking(chunk, sizeof(chunk));
        if (n <= 0)
            return;
        if (fd >= 0)
            UTwriteAllWithoutSignal(fd, chunk, n);
        done += n;
    }
}

FILE* utStream(bool isStandardOutput)
{
    return isStandardOutput ? stdout : stderr;
}

// --- Child-process captures ---------------------------------------------------------------------

/// The live child-process captures and the live subprocess source, so that the source can cut
/// off the captures that name it when it goes. The lock comes after the registry lock (the
/// source's destructor runs inside it) and before the pipe-capture lock.
struct ut_SubprocessCaptures
{
    std::mutex lock;
    std::unordered_set<UT_UniversalLogSubprocessCapture*> live;
    UT_UniversalLogSubprocessSource* source = nullptr;
    std::atomic<int32_t> counter{0};
};

ut_SubprocessCaptures& utCaptures()
{
    static ut_SubprocessCaptures* theCaptures = new ut_SubprocessCaptures;
    return *theCaptures;
}

// --- Generic sources ----------------------------------------------------------------------------

/// One generic name: the lock that its posts and its source's destruction take, and its live
/// source, set and cleared under that lock. Never removed, so a record found once stays valid.
struct ut_GenericName
{
    UT_RecursiveSRWLock lock;
    /// Read without the lock only to skip a post that nobody listens to.
    std::atomic<UT_UniversalLogGenericSource*> live{nullptr};
};

/// The generic names. The lock is only ever taken on its own or inside the registry lock
/// (when the registry makes or destroys a generic source), never around it.
struct ut_GenericTables
{
    UT_RecursiveSRWLock lock;
    std::unordered_map<UT_StringHolder, std::unique_ptr<ut_GenericName>> names;
};

ut_GenericTables& utGeneric()
{
    static ut_GenericTables* theTables = new ut_GenericTables;
    return *theTables;
}

ut_GenericName* utFindGeneric(const UT_StringHolder& name)
{
    ut_GenericTables& tables = utGeneric();
    UT_RecursiveLockScope scope(tables.lock);
    auto found = tables.names.find(name);
    return found == tables.names.end() ? nullptr : found->second.get();
}

/// The record of a generic name, registering the name when it is new; null for a name that
/// belongs to a source of another kind.
ut_GenericName* utGenericRecord(const UT_StringHolder& name)
{
    if (ut_GenericName* record = utFindGeneric(name))
        return record;
    UT_UniversalLogGenericSource::registerName(name);
    return utFindGeneric(name);
}

// --- The spam thread ----------------------------------------------------------------------------

struct ut_Spam
{
    std::mutex lock;
    bool started = false;
    UT_NTThread* thread = nullptr;
    UT_UniversalLogSpamSource* target = nullptr;
    std::atomic<bool> stop{false};
};

ut_Spam& utSpam()
{
    static ut_Spam* theSpam = new ut_Spam;
    return *theSpam;
}

void* utSpamLoop(void* data)
{
    auto* source = static_cast<UT_UniversalLogSpamSource*>(data);
    ut_Spam& spam = utSpam();
    const UT_StringHolder name("Spam");
    for (int64_t counter = 0; !spam.stop.load(std::memory_order_acquire); ++counter)
    {
        UT_UniversalLogEntry entry;
        entry.sourcename = name;
        entry.message.setFormatted("Spamming log entry {}", counter);
        source->sendToSinks(entry);
    }
    return nullptr;
}
} // namespace

// --- Standard streams ---------------------------------------------------------------------------

UT_UniversalLogStdStreamSource::UT_UniversalLogStdStreamSource(bool isStandardOutput)
    : myIsStandardOutput(isStandardOutput)
{
    const int fd = descriptor();
    char label[64];
    std::snprintf(label, sizeof(label), "/tmp/UniversalLogStdStream-%d-%s", static_cast<int>(getpid()),
                  isStandardOutput ? "out" : "err");
    // An unnamed pipe: the name is only the capture's label, so no other user can open it.
    myCapture.setPipeName(label);
    if (!UT_NamedPipe::createPair(myCapture.writeEnd(), myCapture.readEnd(), true))
        return;
    FILE* stream = utStream(isStandardOutput);
    std::fflush(stream);
    mySavedDescriptor = utDuplicate(fd);
    if (mySavedDescriptor < 0 || dup2(myCapture.writeHandle(), fd) < 0)
    {
        if (mySavedDescriptor >= 0)
            ::close(mySavedDescriptor);
        mySavedDescriptor = -1;
        return;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    myCapture.setEchoDescriptor(mySavedDescriptor);
    myCapture.setSourceName(isStandardOutput ? utStdOutName() : utStdErrName());
    myCapture.setOwner(this);
    myCapture.setActive(true);
    UTaddExitCallback(restoreAtExit, this);
}

UT_UniversalLogStdStreamSource::~UT_UniversalLogStdStreamSource()
{
    // Once this returns, the exit path has either restored the descriptor or never will.
    UTremoveExitCallback(restoreAtExit, this);
    restore();
    myCapture.readEnd().close();
    myCapture.writeEnd().close();
}

void UT_UniversalLogStdStreamSource::restoreAtExit(void* self)
{
    static_cast<UT_UniversalLogStdStreamSource*>(self)->restore();
}

void UT_UniversalLogStdStreamSource::restore()
{
    if (myRestored)
        return;
    myRestored = true;
    if (mySavedDescriptor < 0)
    {
        UTunregisterPipeCapture(&myCapture);
        return;
    }
    // Back first, so that nothing more goes into the pipe; then the reader lets go of it, and
    // what it had not read yet goes to the earlier output after what it had.
    FILE* stream = utStream(myIsStandardOutput);
    std::fflush(stream);
    dup2(mySavedDescriptor, descriptor());
    UTunregisterPipeCapture(&myCapture);
    utEchoLeftovers(myCapture, mySavedDescriptor);
    myCapture.setEchoDescriptor(-1);
    ::close(mySavedDescriptor);
    mySavedDescriptor = -1;
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

// --- Child processes ----------------------------------------------------------------------------

UT_UniversalLogSubprocessSource::UT_UniversalLogSubprocessSource()
{
    ut_SubprocessCaptures& captures = utCaptures();
    std::lock_guard<std::mutex> scope(captures.lock);
    captures.source = this;
}

UT_UniversalLogSubprocessSource::~UT_UniversalLogSubprocessSource()
{
    ut_SubprocessCaptures& captures = utCaptures();
    std::lock_guard<std::mutex> scope(captures.lock);
    if (captures.source == this)
        captures.source = nullptr;
    for (UT_UniversalLogSubprocessCapture* capture : captures.live)
        if (capture->capture().owner() == this)
        {
            capture->capture().setActive(false);
            capture->capture().setOwner(nullptr);
        }
}

UT_UniversalLogSubprocessCapture* UT_UniversalLogSubprocessSource::createCapture(FILE* redirected)
{
    if (!UT_UniversalLogSource::findSource(utSubprocessName()))
        return nullptr;
    return new UT_UniversalLogSubprocessCapture(redirected);
}

UT_UniversalLogSubprocessCapture::UT_UniversalLogSubprocessCapture(FILE* redirected)
    : myRedirected(redirected)
{
    myCapture.setProcessInfo(UT_UniversalLogExtInfoRef::create());
    ut_SubprocessCaptures& captures = utCaptures();
    const int32_t n = captures.counter.fetch_add(1, std::memory_order_relaxed);
    char label[64];
    std::snprintf(label, sizeof(label), "/tmp/UniversalLogSubprocess-%d-%d", static_cast<int>(getpid()),
                  static_cast<int>(n));
    myCapture.setPipeName(label);
    {
        std::lock_guard<std::mutex> scope(captures.lock);
        captures.live.insert(this);
    }
    if (!UT_NamedPipe::createPair(myCapture.writeEnd(), myCapture.readEnd(), true))
        return;
    // The write stream has a descriptor of its own, so that the owner's fclose leaves the
    // capture's end alone.
    const int pipeDescriptor = utDuplicate(myCapture.writeHandle());
    if (pipeDescriptor < 0)
        return;
    myWriteStream = fdopen(pipeDescriptor, "wb");
    if (!myWriteStream)
        ::close(pipeDescriptor);
    if (!myRedirected)
        return;
    const int fd = fileno(myRedirected);
    std::fflush(myRedirected);
    mySavedDescriptor = utDuplicate(fd);
    if (mySavedDescriptor >= 0 && dup2(pipeDescriptor, fd) >= 0)
        myCapture.setEchoDescriptor(mySavedDescriptor);
}

UT_UniversalLogSubprocessCapture::~UT_UniversalLogSubprocessCapture()
{
    {
        ut_SubprocessCaptures& captures = utCaptures();
        std::lock_guard<std::mutex> scope(captures.lock);
        captures.live.erase(this);
    }
    UTunregisterPipeCapture(&myCapture);
    myCapture.readEnd().close();
    myCapture.writeEnd().close();
    if (mySavedDescriptor >= 0)
        ::close(mySavedDescriptor);
}

void UT_UniversalLogSubprocessCapture::activate(int32_t pid, const UT_StringHolder& identifier)
{
    // Under the captures' lock, so that the source cannot go between the look-up and setting
    // the owner.
    ut_SubprocessCaptures& captures = utCaptures();
    std::lock_guard<std::mutex> scope(captures.lock);
    UT_UniversalLogSource* source = captures.source;
    if (!source)
        return;
    UT_UniversalLogExtInfo* info = myCapture.processInfo().get();
    info->extpid = pid;
    info->extidentifier = identifier;
    myCapture.setSourceName(utSubprocessName());
    myCapture.setOwner(source);
    myCapture.setActive(true);
}

// --- Generic sources ----------------------------------------------------------------------------

UT_UniversalLogGenericSource::UT_UniversalLogGenericSource(const UT_StringHolder& name)
    : myName(name)
{
    if (ut_GenericName* record = utFindGeneric(myName))
    {
        UT_RecursiveLockScope scope(record->lock);
        record->live.store(this, std::memory_order_release);
    }
}

UT_UniversalLogGenericSource::~UT_UniversalLogGenericSource()
{
    if (ut_GenericName* record = utFindGeneric(myName))
    {
        UT_RecursiveLockScope scope(record->lock);
        if (record->live.load(std::memory_order_relaxed) == this)
            record->live.store(nullptr, std::memory_order_release);
    }
}

void UT_UniversalLogGenericSource::registerName(const UT_StringHolder& name)
{
    if (UT_UniversalLogSource::isSourceRegistered(name))
        return;
    {
        ut_GenericTables& tables = utGeneric();
        UT_RecursiveLockScope scope(tables.lock);
        tables.names.try_emplace(name, std::make_unique<ut_GenericName>());
    }
    // Outside the generic lock: the registry lock always comes first.
    UT_UniversalLogSource::registerSourceFactory(
        name, [name]() -> UT_UniversalLogSource* { return new UT_UniversalLogGenericSource(name); });
}

void UT_UniversalLogGenericSource::post(const UT_UniversalLogEntry& entry, const UT_StringHolder& name)
{
    const UT_StringHolder& target = name.length() ? name : utGenericName();
    ut_GenericName* record = utGenericRecord(target);
    // Nobody listening costs no lock; a source made at this moment misses only this post.
    if (!record || !record->live.load(std::memory_order_acquire))
        return;
    UT_RecursiveLockScope scope(record->lock);
    UT_UniversalLogGenericSource* source = record->live.load(std::memory_order_relaxed);
    if (!source)
        return;
    UT_UniversalLogEntry copy(entry);
    copy.sourcename = target;
    source->sendToSinks(copy);
}

bool UT_UniversalLogGenericSource::isActive(const UT_StringHolder& name)
{
    const UT_StringHolder& target = name.length() ? name : utGenericName();
    ut_GenericName* record = utGenericRecord(target);
    return record && record->live.load(std::memory_order_acquire) != nullptr;
}

// --- Spam ---------------------------------------------------------------------------------------

UT_UniversalLogSpamSource::UT_UniversalLogSpamSource()
{
    ut_Spam& spam = utSpam();
    std::lock_guard<std::mutex> scope(spam.lock);
    if (spam.started)
        return;
    spam.started = true;
    spam.target = this;
    spam.thread = UTnewOSThread(0, false);
    spam.thread->launchDefault(utSpamLoop, this);
}

UT_UniversalLogSpamSource::~UT_UniversalLogSpamSource()
{
    ut_Spam& spam = utSpam();
    bool mine;
    {
        std::lock_guard<std::mutex> scope(spam.lock);
        mine = spam.target == this;
    }
    if (mine)
        stopSpamming();
}

void UT_UniversalLogSpamSource::stopSpamming()
{
    ut_Spam& spam = utSpam();
    std::lock_guard<std::mutex> scope(spam.lock);
    spam.started = true;
    if (!spam.thread)
        return;
    spam.stop.store(true, std::memory_order_release);
    delete spam.thread;
    spam.thread = nullptr;
    spam.target = nullptr;
}

// --- Start-up -----------------------------------------------------------------------------------

void UTregisterUniversalLogSources()
{
    UT_UniversalLogSource::registerSourceFactory(
        utStdOutName(), []() -> UT_UniversalLogSource* { return new UT_UniversalLogStdOutSource; });
    UT_UniversalLogSource::registerSourceFactory(
        utStdErrName(), []() -> UT_UniversalLogSource* { return new UT_UniversalLogStdErrSource; });
    UT_UniversalLogSource::registerSourceFactory(
        utSubprocessName(), []() -> UT_UniversalLogSource* { return new UT_UniversalLogSubprocessSource; });
    UT_UniversalLogGenericSource::registerName(utGenericName());
    UT_UniversalLogGenericSource::registerName(UT_StringHolder("Python Logging"));
}
