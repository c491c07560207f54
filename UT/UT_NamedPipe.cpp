#include "UT_NamedPipe.h"

#include "UT_ProcessEnv.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// A folder this user alone may use: a real folder (not a link), owned by the user, with no
/// access for anyone else.
bool utIsPrivateFolder(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

/// The pipes' folder: "quillon-pipes" in $XDG_RUNTIME_DIR when that is the user's private
/// folder, else "quillon-pipes-<uid>" in the system's temporary folder. When another user
/// holds that name, a fresh folder with a random suffix is made instead.
const char* utMakeFolder()
{
    static char folder[4096];
    const uid_t uid = geteuid();
    const char* runtime = UTgetEnv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && utIsPrivateFolder(runtime))
        std::snprintf(folder, sizeof(folder), "%s/quillon-pipes", runtime);
    else
    {
        const char* temp = UTgetEnv("TMPDIR");
        if (!temp || *temp != '/')
            temp = "/tmp";
        std::snprintf(folder, sizeof(folder), "%s/quillon-pipes-%u", temp, static_cast<unsigned>(uid));
    }
    if (mkdir(folder, 0700) == 0 || errno == EEXIST)
        if (utIsPrivateFolder(folder))
            return folder;
    char unique[sizeof(folder) + 8];
    std::snprintf(unique, sizeof(unique), "%s-XXXXXX", folder);
    if (!mkdtemp(unique))
        return nullptr;
    if (std::strlen(unique) >= sizeof(folder))
        return nullptr;
    std::memcpy(folder, unique, std::strlen(unique) + 1);
    return folder;
}

/// Opens the FIFO at path, and keeps it only when it is a FIFO of this user that nobody else
/// may open; -1 otherwise.
int utOpenPrivateFifo(const char* path, int flags)
{
    const int fd = open(path, flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
        return fd;
    ::close(fd);
    return -1;
}

/// "//./pipe/" followed by the name.
void utSetFullName(UT_MutableString& full, const char* name)
{
    const size_t length = std::strlen(UT_NamedPipe::thePrefix) + std::strlen(name) + 1;
    if (char* text = static_cast<char*>(std::malloc(length)))
    {
        std::snprintf(text, length, "%s%s", UT_NamedPipe::thePrefix, name);
        full.adoptMallocText(text);
    }
}

bool utSetBlocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}
} // namespace

// --- Writing without SIGPIPE ------------------------------------------------------------------------

int64_t UTwriteWithoutSignal(int fd, const void* data, int64_t n)
{
    // SIGPIPE is blocked in this thread around the write; one that the write raised is taken
    // off the pending set before the mask comes back, unless one was pending already. The
    // write raises it only when it cannot finish, also after a part was written (the reader
    // went away while the writer waited for room).
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    ssize_t written;
    do
        written = ::write(fd, data, static_cast<size_t>(n));
    while (written < 0 && errno == EINTR);
    const int error = errno;
    if (written != n && !wasPending)
    {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return written;
}

bool UTwriteAllWithoutSignal(int fd, const void* data, int64_t n)
{
    const char* bytes = static_cast<const char*>(data);
    while (n > 0)
    {
        const int64_t written = UTwriteWithoutSignal(fd, bytes, n);
        if (written <= 0)
            return false;
        bytes += written;
        n -= written;
    }
    return true;
}

void UTwaitForPipeDrained(int fd)
{
    for (;;)
    {
        int unread = 0;
        if (ioctl(fd, FIONREAD, &unread) != 0 || unread <= 0)
            return;
        // A pipe without readers reports an error for writing. Even without a time-out the
        // poll ends with EINTR when a signal comes while it finds a full pipe, ready for
        // nothing: that is no answer.
        pollfd readers{fd, POLLOUT, 0};
        int ready;
        do
            ready = poll(&readers, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready < 0 || (readers.revents & (POLLERR | POLLNVAL)))
            return;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// --- UT_NamedPipe -------------------------------------------------------------------------------------

UT_NamedPipe::UT_NamedPipe(int* handleSlot) : myHandle(handleSlot)
{
    *myHandle = -1;
}

UT_NamedPipe::~UT_NamedPipe()
{
    close();
}

const char* UT_NamedPipe::folder()
{
    static std::once_flag theOnce;
    static const char* theFolder = nullptr;
    std::call_once(theOnce, [] { theFolder = utMakeFolder(); });
    return theFolder;
}

bool UT_NamedPipe::fifoPath(const char* name, UT_MutableString& path)
{
    if (!name)
        return false;
    const size_t prefix = std::strlen(thePrefix);
    if (std::strncmp(name, thePrefix, prefix) == 0)
        name += prefix;
    if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    const char* base = folder();
    if (!base)
        return false;
    const size_t baseLength = std::strlen(base);
    const size_t nameLength = std::strlen(name);
    char* text = static_cast<char*>(std::malloc(baseLength + 1 + nameLength + 1));
    if (!text)
        return false;
    std::memcpy(text, base, baseLength);
    text[baseLength] = '/';
    for (size_t i = 0; i <= nameLength; ++i)
        text[baseLength + 1 + i] = name[i] == '/' ? '_' : name[i];
    path.adoptMallocText(text);
    return true;
}

bool UT_NamedPipe::createServerEnd(const char* name, bool blocking)
{
    close();
    myServerEnd = 1;
    UT_MutableString path;
    if (!name || !fifoPath(name, path))
        return false;
    // The folder is this user's alone: a pipe of that name is one of ours, left by an earlier
    // server end. Its open ends keep working once the name is gone.
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) != 0)
        return false;
    const int fd = utOpenPrivateFifo(path.c_str(), O_RDWR | (blocking ? 0 : O_NONBLOCK));
    if (fd < 0)
        return false;
    *myHandle = fd;
    utSetFullName(myName, name);
    return true;
}

bool UT_NamedPipe::openClientEnd(const char* name)
{
    close();
    myServerEnd = 0;
    UT_MutableString path;
    if (!name || !fifoPath(name, path))
        return false;
    // Non-blocking, so that opening does not wait for a writer and reads never wait.
    const int fd = utOpenPrivateFifo(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    *myHandle = fd;
    utSetFullName(myName, name);
    return true;
}

bool UT_NamedPipe::createPair(UT_NamedPipe& serverEnd, UT_NamedPipe& clientEnd, bool blocking)
{
    serverEnd.close();
    clientEnd.close();
    serverEnd.myServerEnd = 1;
    clientEnd.myServerEnd = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    utSetBlocking(fds[0], false);
    if (!blocking)
        utSetBlocking(fds[1], false);
    *clientEnd.myHandle = fds[0];
    *serverEnd.myHandle = fds[1];
    return true;
}

void UT_NamedPipe::close()
{
    const int fd = *myHandle;
    if (fd == -1)
        return;
    if (myServerEnd && !myName.isEmpty())
    {
        // The name goes with the server end, unless another server end has made a new pipe
        // under it meanwhile.
        UT_MutableString path;
        struct stat mine, named;
        if (fifoPath(myName.c_str(), path) && fstat(fd, &mine) == 0 &&
            lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
            unlink(path.c_str());
    }
    ::close(fd);
    *myHandle = -1;
    myName.clear();
}

void UT_NamedPipe::connect()
{
    if (myServerEnd && isOpen())
        utSetBlocking(*myHandle, true);
}

bool UT_NamedPipe::hasData() const
{
    if (myServerEnd || !isOpen())
        return false;
    int waiting = 0;
    return ioctl(*myHandle, FIONREAD, &waiting) == 0 && waiting > 0;
}

int UT_NamedPipe::readNonBlocking(void* buffer, int n, bool* ended)
{
    if (myServerEnd || !isOpen() || n <= 0)
        return 0;
    ssize_t got;
    do
        got = ::read(*myHandle, buffer, static_cast<size_t>(n));
    while (got < 0 && errno == EINTR);
    if (got == 0 && ended)
        *ended = true;
    return got > 0 ? static_cast<int>(got) : 0;
}

int UT_NamedPipe::write(const void* buffer, int n)
{
    if (!myServerEnd || !isOpen() || n <= 0)
        return 0;
    const int64_t written = UTwriteWithoutSignal(*myHandle, buffer, n);
    return written > 0 ? static_cast<int>(written) : 0;
}

void UT_NamedPipe::flush()
{
    if (myServerEnd && isOpen())
        UTwaitForPipeDrained(*myHandle);
}
