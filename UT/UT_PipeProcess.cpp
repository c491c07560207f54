#include "UT_PipeProcess.h"

#include "UT_ChildProcess.h"
#include "UT_NamedPipe.h"
#include "UT_ProcessEnv.h"
#include "UT_ShellCommand.h"
#include "UT_SignalPlatform.h"
#include "UT_StringArray.h"
#include "UT_TextBuffer.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/// The exit code a child still running reports.
constexpr int theStillActive = 259;

/// One open pipe stream.
struct ut_PipeSlot
{
    FILE* stream = nullptr; ///< null: the slot is free
    int pid = -1;           ///< the child
    int pipeEnd = -1;       ///< the parent's end of the pipe
    bool writes = false;    ///< the stream writes the child's standard input
};

std::mutex theTableLock;
ut_PipeSlot theSlots[theMaxPipeProcesses];
/// Children whose streams were closed without waiting while they still ran; reaped once they
/// have ended, at a later open or close, so that they do not stay zombies.
std::vector<int> theAbandoned;

std::atomic<int> thePipeCounter{0};

/// Reaps every abandoned child that has ended. The caller holds the table lock.
void utReapAbandoned()
{
    for (size_t i = 0; i < theAbandoned.size();)
    {
        int status = 0;
        const pid_t got = waitpid(theAbandoned[i], &status, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR))
        {
            ++i;
            continue;
        }
        theAbandoned[i] = theAbandoned.back();
        theAbandoned.pop_back();
    }
}

/// The first free slot, or -1. The caller holds the table lock.
int utFreeSlot()
{
    for (int i = 0; i < theMaxPipeProcesses; ++i)
        if (!theSlots[i].stream)
            return i;
    return -1;
}

// A write stream over a pipe end whose writes fail with EPIPE instead of raising SIGPIPE.
// The runtime takes the bytes written, fewer than n on error, and never a negative count:
// given -1, its write of a large block goes on to copy bytes from past the caller's.
ssize_t utCookieWrite(void* cookie, const char* data, size_t n)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < n)
    {
        const int64_t written = UTwriteWithoutSignal(fd, data + done, static_cast<int64_t>(n - done));
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int utCookieClose(void* cookie)
{
    return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

FILE* utOpenWriteStream(int fd)
{
    cookie_io_functions_t functions{nullptr, utCookieWrite, nullptr, utCookieClose};
    return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "wb", functions);
}

/// The command's words: the translation when it needs no shell, else the shell's line.
bool utCommandWords(const char* command, UT_StringArray& words)
{
    if (!command)
        return false;
    UT_TextBuffer line;
    if (!UTtranslateShellCommand(line, command))
        UTbuildShellCommand(line, command);
    return UTsplitCommandLine(line.c_str(), words) > 0;
}

/// The exit code of a child of ours: waiting for it, or only looking.
int utChildExitCode(int pid, bool wait)
{
    int status = 0;
    pid_t got;
    do
        got = waitpid(pid, &status, wait ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
    {
        std::lock_guard<std::mutex> scope(theTableLock);
        theAbandoned.push_back(pid);
        return theStillActive;
    }
    // Collected elsewhere already: UTkillProcess reaps the children it kills.
    if (got < 0)
        return 1;
    return UTexitCodeFromWaitStatus(status);
}

/// Marks a slot taken while its stream is being opened.
FILE* const theReserved = reinterpret_cast<FILE*>(&theSlots);

/// Takes the first free slot for a stream about to be opened; -1 when all are in use.
int utReserveSlot()
{
    std::lock_guard<std::mutex> scope(theTableLock);
    utReapAbandoned();
    const int slot = utFreeSlot();
    if (slot >= 0)
        theSlots[slot].stream = theReserved;
    return slot;
}

/// Fills a reserved slot, or frees it again when the stream could not be had (null).
FILE* utFillSlot(int slot, FILE* stream, int pid, int pipeEnd, bool writes)
{
    std::lock_guard<std::mutex> scope(theTableLock);
    theSlots[slot] = stream ? ut_PipeSlot{stream, pid, pipeEnd, writes} : ut_PipeSlot();
    if (!stream && pid > 0)
        theAbandoned.push_back(pid);
    return stream;
}
} // namespace

int UTstartRedirectedProcess(const char* command, int* in, int* out, int* err)
{
    UT_StringArray words;
    if (!utCommandWords(command, words))
        return -1;
    std::vector<char*> argv;
    for (int64_t i = 0; i < words.size(); ++i)
        argv.push_back(const_cast<char*>(words[i].c_str()));
    argv.push_back(nullptr);

    int* streams[3] = {in, out, err};
    int childEnd[3] = {-1, -1, -1};
    int parentEnd[3] = {-1, -1, -1};
    int devNull = -1;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
    {
        if (!streams[i])
        {
            if (devNull < 0)
                devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
            childEnd[i] = devNull;
            ok = devNull >= 0;
        }
        else if (*streams[i] == -1)
        {
            int fds[2];
            ok = pipe2(fds, O_CLOEXEC) == 0;
            if (ok)
            {
                // Standard input reads from the pipe; the other two write into it.
                childEnd[i] = i == 0 ? fds[0] : fds[1];
                parentEnd[i] = i == 0 ? fds[1] : fds[0];
            }
        }
        else
            childEnd[i] = *streams[i];
    }

    pid_t pid = -1;
    if (ok)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int i = 0; i < 3; ++i)
            posix_spawn_file_actions_adddup2(&actions, childEnd[i], i);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t mask;
        UTgetChildSignalMask(&mask);
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        ok = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), UTenviron()) == 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    if (devNull >= 0)
        close(devNull);
    for (int i = 0; i < 3; ++i)
    {
        if (parentEnd[i] < 0)
            continue;
        close(childEnd[i]);
        if (ok)
            *streams[i] = parentEnd[i];
        else
            close(parentEnd[i]);
    }
    return ok ? pid : -1;
}

FILE* UTopenPipeProcess(const char* command, const char* mode)
{
    if (!mode)
        return nullptr;
    const bool reads = std::strchr(mode, 'r') != nullptr;
    const bool writes = std::strchr(mode, 'w') != nullptr;
    if (reads == writes)
        return nullptr;
    const int slot = utReserveSlot();
    if (slot < 0)
        return nullptr;

    int end = -1;
    const int pid = reads ? UTstartRedirectedProcess(command, nullptr, &end, nullptr)
                          : UTstartRedirectedProcess(command, &end, nullptr, nullptr);
    FILE* stream = nullptr;
    if (pid >= 0)
    {
        stream = reads ? fdopen(end, "rb") : utOpenWriteStream(end);
        if (!stream)
            close(end);
    }
    return utFillSlot(slot, stream, pid, end, writes);
}

FILE* UTopenPipeProcessToFile(const char* command, const char* outputPath)
{
    if (!outputPath)
        return nullptr;
    const int slot = utReserveSlot();
    if (slot < 0)
        return nullptr;
    int file = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0)
        return utFillSlot(slot, nullptr, -1, -1, true);
    int in = -1;
    const int pid = UTstartRedirectedProcess(command, &in, &file, nullptr);
    close(file);
    FILE* stream = nullptr;
    if (pid >= 0)
    {
        stream = utOpenWriteStream(in);
        if (!stream)
            close(in);
    }
    return utFillSlot(slot, stream, pid, in, true);
}

int UTclosePipeProcess(FILE* stream, bool wait)
{
    if (!stream)
        return -1;
    ut_PipeSlot slot;
    {
        std::lock_guard<std::mutex> scope(theTableLock);
        for (ut_PipeSlot& candidate : theSlots)
            if (candidate.stream == stream && stream != theReserved)
            {
                slot = candidate;
                candidate = ut_PipeSlot();
                break;
            }
        utReapAbandoned();
    }
    if (!slot.stream)
        return -1;
    std::fflush(stream);
    if (slot.writes)
        UTwaitForPipeDrained(slot.pipeEnd);
    std::fclose(stream);
    return utChildExitCode(slot.pid, wait);
}

int UTcreateUniquePipe(char* nameOut)
{
    if (!nameOut)
        return -1;
    for (;;)
    {
        std::snprintf(nameOut, 256, "//./pipe/QuillonUTWritePipe%d_%lu", thePipeCounter.fetch_add(1),
                      static_cast<unsigned long>(getpid()));
        UT_MutableString path;
        if (!UT_NamedPipe::fifoPath(nameOut, path))
            return -1;
        if (mkfifo(path.c_str(), 0600) != 0)
        {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Read and write: opening it never waits for a peer.
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            unlink(path.c_str());
        return fd;
    }
}
