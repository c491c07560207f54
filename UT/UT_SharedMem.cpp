#include "UT_SharedMem.h"

#include "UT_Clock.h"
#include "UT_SpinLock.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int theRegistrySize = 0xFFFF;
constexpr int theLockOffset = 65512;
constexpr int theEntrySize = 72;
/// Slots before the lock word; the last live entry is followed by an end entry, so at most
/// theSlots - 1 entries are live.
constexpr int theSlots = theLockOffset / theEntrySize;
static_assert(theSlots == 909);

/// One registry entry, as it lies in the shared table.
struct ut_ShmEntry
{
    char name[32];
    int64_t key;
    int64_t handle; ///< 0 marks the end of the table
    int32_t size;
    int32_t unused1;
    uint64_t address;
    int32_t pid;
    int32_t unused2;
};
static_assert(sizeof(ut_ShmEntry) == theEntrySize);

// The registry is mapped once per process and stays mapped.
std::mutex theOpenLock;
std::atomic<unsigned char*> theRegistry{nullptr};
char theRegistryBase[64] = "/QuillonSHMData";
char theRegistryName[96] = "";

ut_ShmEntry* utEntries(unsigned char* registry)
{
    return reinterpret_cast<ut_ShmEntry*>(registry);
}

void utEntryName(int64_t key, char* out, size_t size)
{
    std::snprintf(out, size, "QuillonSHM%" PRId64, key);
}

/// The POSIX name of a key's segment: the entry's name, qualified by the user.
void utSegmentName(int64_t key, char* out, size_t size)
{
    std::snprintf(out, size, "/QuillonSHM%" PRId64 ".%u", key, static_cast<unsigned>(geteuid()));
}

/// An object may be used only when this user owns it and nobody else may read or write it.
bool utPrivateToUser(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    {
        errno = EACCES;
        return false;
    }
    return true;
}

/// Opens an existing object of this user; -1 with errno otherwise.
int utOpenPrivate(const char* name)
{
    const int fd = shm_open(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!utPrivateToUser(fd))
    {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

/// Creates a new object of size bytes, exclusively, mode 0600; -1 with errno otherwise.
int utCreatePrivate(const char* name, off_t size)
{
    const int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // The umask may have taken owner bits away; others never get any.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, size) != 0)
    {
        const int saved = errno;
        close(fd);
        shm_unlink(name);
        errno = saved;
        return -1;
    }
    return fd;
}

/// Opens the registry, creating it when it does not exist, and maps it whole.
unsigned char* utOpenRegistry()
{
    std::snprintf(theRegistryName, sizeof(theRegistryName), "%s.%u", theRegistryBase,
                  static_cast<unsigned>(geteuid()));
    int fd = utCreatePrivate(theRegistryName, theRegistrySize);
    if (fd < 0)
    {
        if (errno != EEXIST)
            return nullptr;
        fd = utOpenPrivate(theRegistryName);
        if (fd < 0)
            return nullptr;
        // The creator sizes the registry right after creating it; mapping it before that
        // would fault on the first access. A creator that ended before sizing it left an
        // empty object, which an extension with zeros turns into an empty table.
        struct stat st;
        for (int waited = 0; fstat(fd, &st) == 0 && st.st_size < theRegistrySize && waited < 100; ++waited)
            UTsleep(1);
        if (fstat(fd, &st) != 0 || (st.st_size < theRegistrySize && ftruncate(fd, theRegistrySize) != 0))
        {
            const int saved = errno;
            close(fd);
            errno = saved;
            return nullptr;
        }
    }
    void* map = mmap(nullptr, theRegistrySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int saved = errno;
    close(fd);
    errno = saved;
    return map == MAP_FAILED ? nullptr : static_cast<unsigned char*>(map);
}

unsigned char* utRegistry()
{
    unsigned char* registry = theRegistry.load(std::memory_order_acquire);
    if (registry)
        return registry;
    std::lock_guard<std::mutex> guard(theOpenLock);
    registry = theRegistry.load(std::memory_order_acquire);
    if (!registry)
    {
        registry = utOpenRegistry();
        theRegistry.store(registry, std::memory_order_release);
    }
    return registry;
}

bool utProcessEnded(int32_t pid)
{
    return pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH);
}

/// The registry's lock: its word holds the id of the holding process. A waiter that finds the
/// holder gone takes the lock over, so a process killed inside a registry call does not stop
/// every other process of the user.
class ut_RegistryLock
{
public:
    explicit ut_RegistryLock(unsigned char* registry)
        : myWord(*reinterpret_cast<int32_t*>(registry + theLockOffset)), myPid(getpid())
    {
        int backoff = 1;
        for (int32_t holder = 0; !myWord.compare_exchange_weak(holder, myPid, std::memory_order_acquire,
                                                                std::memory_order_relaxed);
             holder = 0)
        {
            if (backoff <= 16)
            {
                for (int i = 0; i < backoff; ++i)
                    UTpauseProcessor();
                backoff *= 2;
                continue;
            }
            // Held for longer than a registry call takes: look at the holder once per round.
            if (holder != 0 && holder != myPid && utProcessEnded(holder) &&
                myWord.compare_exchange_strong(holder, myPid, std::memory_order_acquire,
                                               std::memory_order_relaxed))
                return;
            UTyieldThread(true);
        }
    }
    ~ut_RegistryLock() { myWord.store(0, std::memory_order_release); }

    ut_RegistryLock(const ut_RegistryLock&) = delete;
    ut_RegistryLock& operator=(const ut_RegistryLock&) = delete;

private:
    std::atomic_ref<int32_t> myWord;
    int32_t myPid;
};

/// Whether an entry of the table can be right: a name that is its key's, a size and an owner.
bool utEntryValid(const ut_ShmEntry& entry)
{
    if (!std::memchr(entry.name, 0, sizeof(entry.name)) || entry.size < 0 || entry.pid <= 0)
        return false;
    char expected[sizeof(entry.name)];
    utEntryName(entry.key, expected, sizeof(expected));
    return std::strcmp(expected, entry.name) == 0;
}

/// Drops every entry that cannot be right, keeping the others in order, and makes sure the
/// table ends within its room. Returns the number of live entries.
int utRepair(unsigned char* registry, int* dropped)
{
    ut_ShmEntry* entries = utEntries(registry);
    int kept = 0;
    int bad = 0;
    int read = 0;
    for (; read < theSlots && entries[read].handle != 0; ++read)
    {
        if (kept == theSlots - 1 || !utEntryValid(entries[read]))
        {
            ++bad;
            continue;
        }
        if (kept != read)
            std::memcpy(&entries[kept], &entries[read], sizeof(ut_ShmEntry));
        ++kept;
    }
    if (kept != read || read == theSlots)
        entries[kept].handle = 0;
    if (dropped)
        *dropped = bad;
    return kept;
}

/// Removes entry i; every following entry, the end entry included, moves down one slot.
void utRemoveEntry(ut_ShmEntry* entries, int& count, int i)
{
    std::memmove(&entries[i], &entries[i + 1], sizeof(ut_ShmEntry) * (count - i));
    --count;
}

bool utKeyInUse(const ut_ShmEntry* entries, int count, int64_t key)
{
    for (int i = 0; i < count; ++i)
        if (entries[i].key == key)
            return true;
    return false;
}

/// Removes entry i and ends its segment when no entry of its key is left.
void utRelease(ut_ShmEntry* entries, int& count, int i)
{
    const int64_t key = entries[i].key;
    utRemoveEntry(entries, count, i);
    if (!utKeyInUse(entries, count, key))
    {
        char name[64];
        utSegmentName(key, name, sizeof(name));
        shm_unlink(name);
    }
}

/// What every backend call begins with, under the lock: the table checked and the entries of
/// processes that have ended removed. Returns the number of live entries.
int utPrepare(unsigned char* registry)
{
    int count = utRepair(registry, nullptr);
    ut_ShmEntry* entries = utEntries(registry);
    const int32_t self = getpid();
    for (int i = 0; i < count;)
    {
        if (entries[i].pid != self && utProcessEnded(entries[i].pid))
            utRelease(entries, count, i);
        else
            ++i;
    }
    return count;
}

int utFind(const ut_ShmEntry* entries, int count, auto matches)
{
    for (int i = 0; i < count; ++i)
        if (matches(entries[i]))
            return i;
    return -1;
}

/// The registry, or null with errno set when it cannot be had.
unsigned char* utRegistryOrError()
{
    unsigned char* registry = utRegistry();
    if (!registry && errno == 0)
        errno = ENOMEM;
    return registry;
}

/// Fills the end slot as a new entry of this process and puts the end entry after it.
int64_t utAppend(ut_ShmEntry* entries, int count, int64_t key, int32_t size, int fd)
{
    ut_ShmEntry& entry = entries[count];
    std::memset(&entry, 0, sizeof(entry));
    utEntryName(key, entry.name, sizeof(entry.name));
    entry.key = key;
    entry.size = size;
    entry.pid = getpid();
    // A descriptor is never -1 here, so the handle is never 0.
    entry.handle = static_cast<int64_t>(fd) + 1;
    entries[count + 1].handle = 0;
    return entry.handle;
}
} // namespace

int64_t UTshmGet(int64_t key, int size, int flags)
{
    unsigned char* registry = utRegistryOrError();
    if (!registry)
        return -1;
    ut_RegistryLock lock(registry);
    ut_ShmEntry* entries = utEntries(registry);
    const int count = utPrepare(registry);
    const int found = utFind(entries, count, [key](const ut_ShmEntry& e) { return e.key == key; });
    char name[64];
    utSegmentName(key, name, sizeof(name));

    if (found >= 0 && (flags & UT_IPC_CREAT) && (flags & UT_IPC_EXCL))
    {
        errno = EEXIST;
        return -1;
    }
    if (found < 0 && !(flags & UT_IPC_CREAT))
    {
        errno = ENOENT;
        return -1;
    }
    if (count >= theSlots - 1)
    {
        errno = ENOSPC;
        return -1;
    }

    if (found >= 0)
    {
        // Another entry's segment: opened by name, with the size its entry records.
        const int32_t known = entries[found].size;
        const int fd = utOpenPrivate(name);
        if (fd < 0)
            return -1;
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(known))
        {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        return utAppend(entries, count, key, known, fd);
    }

    if (size < 0)
    {
        errno = EINVAL;
        return -1;
    }
    int fd = utCreatePrivate(name, static_cast<off_t>(size) + 1);
    if (fd < 0 && errno == EEXIST)
    {
        // An object no entry knows of, left by a process that ended outside the registry's
        // view: it is replaced, never reused.
        shm_unlink(name);
        fd = utCreatePrivate(name, static_cast<off_t>(size) + 1);
    }
    if (fd < 0)
        return -1;
    return utAppend(entries, count, key, size, fd);
}

void* UTshmAttach(int64_t id)
{
    void* const failed = reinterpret_cast<void*>(-1);
    unsigned char* registry = utRegistryOrError();
    if (!registry)
        return failed;
    ut_RegistryLock lock(registry);
    ut_ShmEntry* entries = utEntries(registry);
    const int count = utPrepare(registry);
    const int32_t self = getpid();
    const int i = utFind(entries, count, [id, self](const ut_ShmEntry& e) { return e.handle == id && e.pid == self; });
    if (i < 0)
    {
        errno = EINVAL;
        return failed;
    }
    void* map = mmap(nullptr, static_cast<size_t>(entries[i].size), PROT_READ | PROT_WRITE, MAP_SHARED,
                     static_cast<int>(id - 1), 0);
    if (map == MAP_FAILED)
        return failed;
    entries[i].address = reinterpret_cast<uint64_t>(map);
    return map;
}

int UTshmDetach(const void* address)
{
    unsigned char* registry = utRegistryOrError();
    if (!registry)
        return -1;
    ut_RegistryLock lock(registry);
    ut_ShmEntry* entries = utEntries(registry);
    int count = utPrepare(registry);
    const int32_t self = getpid();
    const uint64_t wanted = reinterpret_cast<uint64_t>(address);
    const int i = utFind(entries, count, [wanted, self](const ut_ShmEntry& e) { return e.address == wanted && e.pid == self; });
    if (!address || i < 0)
    {
        errno = EINVAL;
        return -1;
    }
    munmap(const_cast<void*>(address), static_cast<size_t>(entries[i].size));
    close(static_cast<int>(entries[i].handle - 1));
    utRelease(entries, count, i);
    return 0;
}

int UTshmControl(int64_t, int)
{
    errno = EINVAL;
    return -1;
}

int64_t UTfileKey(const char* path, int projectId)
{
    struct statx st;
    if (!path || statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_CTIME, &st) != 0)
        return projectId;
    const int64_t created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
    return static_cast<int64_t>(static_cast<uint32_t>(projectId) + static_cast<uint32_t>(created));
}

// --- UT_SharedMem ------------------------------------------------------------------------------

UT_SharedMem::UT_SharedMem(int size) : mySize(size) {}

UT_SharedMem::UT_SharedMem(int64_t key, int size) : mySize(size), myKey(key) {}

UT_SharedMem::UT_SharedMem(const char* path, int size, int projectId)
    : myPath(path ? path : "", true), myProjectId(projectId), mySize(size)
{
}

UT_SharedMem::~UT_SharedMem()
{
    detach();
    if (mySize > 0)
        detachAndRemove();
}

void* UT_SharedMem::getMemory(bool allowExisting)
{
    if (myAddress)
        return myAddress;
    if (myKey == -1)
    {
        myKey = myPath.isEmpty() ? 0 : UTfileKey(myPath.c_str(), myProjectId);
        if (myKey == -1)
            return nullptr;
    }
    int flags = 0777;
    if (mySize > 0)
        flags |= UT_IPC_CREAT;
    if (!allowExisting)
        flags |= UT_IPC_EXCL;
    mySegmentId = UTshmGet(myKey, mySize, flags);
    if (mySegmentId == -1)
        return nullptr;
    void* address = UTshmAttach(mySegmentId);
    if (address == reinterpret_cast<void*>(-1))
    {
        myAddress = nullptr;
        if (mySize >= 0)
        {
            const int saved = errno;
            detachAndRemove();
            errno = saved;
        }
        return nullptr;
    }
    myAddress = address;
    return myAddress;
}

bool UT_SharedMem::detach()
{
    if (!myAddress)
    {
        errno = EINVAL;
        return false;
    }
    UTshmDetach(myAddress);
    myAddress = nullptr;
    return true;
}

bool UT_SharedMem::detachAndRemove()
{
    detach();
    if (mySegmentId == -1)
    {
        errno = EINVAL;
        return false;
    }
    if (UTshmControl(mySegmentId, 10) == -1)
        return false;
    mySegmentId = -1;
    return true;
}

bool UT_SharedMem::setKey(int64_t key)
{
    if (myAddress)
        return false;
    myPath.clear();
    myProjectId = 0;
    myKey = key;
    return true;
}

bool UT_SharedMem::setPath(const char* path, int projectId)
{
    if (myAddress)
        return false;
    myKey = -1;
    myProjectId = projectId;
    myPath.assign(path ? path : "");
    return true;
}

bool UT_SharedMem::setSize(int size)
{
    if (myAddress)
        return false;
    mySize = size;
    return true;
}

// --- Testing -----------------------------------------------------------------------------------

void UT_SharedMemTesting::useRegistryName(const char* name)
{
    std::lock_guard<std::mutex> guard(theOpenLock);
    std::snprintf(theRegistryBase, sizeof(theRegistryBase), "%s", name);
}

const char* UT_SharedMemTesting::registryName()
{
    std::lock_guard<std::mutex> guard(theOpenLock);
    if (!theRegistryName[0])
        std::snprintf(theRegistryName, sizeof(theRegistryName), "%s.%u", theRegistryBase,
                      static_cast<unsigned>(geteuid()));
    return theRegistryName;
}

void UT_SharedMemTesting::segmentName(int64_t key, char* out, int size)
{
    utSegmentName(key, out, static_cast<size_t>(size));
}

int UT_SharedMemTesting::entryCount(int64_t key)
{
    unsigned char* registry = utRegistry();
    if (!registry)
        return -1;
    ut_RegistryLock lock(registry);
    const int count = utPrepare(registry);
    const ut_ShmEntry* entries = utEntries(registry);
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += entries[i].key == key;
    return n;
}

int UT_SharedMemTesting::totalEntries()
{
    unsigned char* registry = utRegistry();
    if (!registry)
        return -1;
    ut_RegistryLock lock(registry);
    return utPrepare(registry);
}

int UT_SharedMemTesting::repairRegistry(unsigned char* image)
{
    int dropped = 0;
    utRepair(image, &dropped);
    return dropped;
}
