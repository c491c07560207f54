#include "UT_PipeProcess.h"

#include "UT_ChildProcess.h"
#include "UT_Exit.h"
#include "UT_FileUtil.h"
#include "UT_ForkHandlers.h"
#include "UT_NamedPipe.h"
#include "UT_ProcessEnv.h"
#include "UT_ShellCommand.h"
#include "UT_SignalPlatform.h"
#include "UT_StringArray.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

/// Guards the slots and the abandoned children; taken through utTableLock.
std::mutex theTableLock;
ut_PipeSlot theSlots[theMaxPipeProcesses];
/// Children whose streams were closed without waiting while they still ran; reaped once they
/// have ended, at a later open or close, so that they do not stay zombies.
std::vector<int> theAbandoned;

std::atomic<int> thePipeCounter{0};

std::mutex& utTableLock()
{
    UTinstallForkHandlers();
    return theTableLock;
}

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
        const int64_t written =
            UTwriteWithoutSignal(fd, data + done, static_cast<int64_t>(n - done));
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
        std::lock_guard<std::mutex> scope(utTableLock());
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
    std::lock_guard<std::mutex> scope(utTableLock());
    utReapAbandoned();
    const int slot = utFreeSlot();
    if (slot >= 0)
        theSlots[slot].stream = theReserved;
    return slot;
}

/// Fills a reserved slot, or frees it again when the stream could not be had (null).
FILE* utFillSlot(int slot, FILE* stream, int pid, int pipeEnd, bool writes)
{
    std::lock_guard<std::mutex> scope(utTableLock());
    theSlots[slot] = stream ? ut_PipeSlot{stream, pid, pipeEnd, writes} : ut_PipeSlot();
    if (!stream && pid > 0)
        theAbandoned.push_back(pid);
    return stream;
}

// --- Unique pipes' names -------------------------------------------------------------------
//
// A unique pipe is a FIFO whose name stays on disk after its last descriptor is closed. So that
// the names do not pile up, a process removes the FIFOs it made when it ends, and a call in any
// process of the user removes those whose process no longer runs (it ended without its exit path:
// a crash, a kill, _exit). The process id in the name tells whose a FIFO is.

/// The start of every unique pipe's FIFO name, followed by "<counter>_<process id>".
constexpr char theUniquePipeStem[] = "QuillonUTWritePipe";

/// The fewest calls between two reads of the pipes' folder.
constexpr int64_t theFewestCallsBetweenSweeps = 64;

/// A FIFO this process made: the counter and process id of its name, and the file itself, so
/// that a name someone else has put another file under since stays.
struct ut_MadePipe
{
    int counter;
    pid_t pid;
    dev_t device;
    ino_t inode;
};

struct ut_UniquePipes
{
    /// Guards the members below. The exit path takes it inside the exit lock, so nothing that
    /// holds it may register an exit callback.
    std::mutex lock;
    std::vector<ut_MadePipe> made;
    /// The folder is read again once as many calls have come as it held entries at the last
    /// read (at least theFewestCallsBetweenSweeps), so that a call pays a bounded share of a
    /// read however many names the folder holds. The first call of a process reads it.
    int64_t callsSinceSweep = theFewestCallsBetweenSweeps;
    int64_t entriesAtSweep = 0;
};

/// Never destroyed: the exit path may run after the static destructors have begun.
ut_UniquePipes& utUniquePipes()
{
    UTinstallForkHandlers();
    static ut_UniquePipes* const pipes = new ut_UniquePipes;
    return *pipes;
}

/// A unique pipe's name after the prefix: "//./pipe/" for the pipe's name, "" for its FIFO's.
void utUniquePipeName(char* out, size_t size, const char* prefix, int counter, unsigned long pid)
{
    std::snprintf(out, size, "%s%s%d_%lu", prefix, theUniquePipeStem, counter, pid);
}

/// The process id in a FIFO name exactly as utUniquePipeName writes it; false for any other
/// name.
bool utUniquePipeOwner(const char* name, pid_t& pid)
{
    const size_t stem = sizeof(theUniquePipeStem) - 1;
    if (std::strncmp(name, theUniquePipeStem, stem) != 0)
        return false;
    char* end = nullptr;
    const long counter = std::strtol(name + stem, &end, 10);
    if (*end != '_' || counter < INT_MIN || counter > INT_MAX)
        return false;
    const unsigned long id = std::strtoul(end + 1, &end, 10);
    // Zero and ids past INT_MAX would make kill address a group of processes.
    if (*end || id == 0 || id > INT_MAX)
        return false;
    char canonical[64];
    utUniquePipeName(canonical, sizeof(canonical), "", static_cast<int>(counter), id);
    if (std::strcmp(canonical, name) != 0)
        return false;
    pid = static_cast<pid_t>(id);
    return true;
}

/// Removes the FIFOs of unique pipes whose process no longer runs. A name whose id belongs to a
/// running process stays, even when that is another program that took the id over: it goes
/// once that one has ended too. Only this user's FIFOs are removed, never what a link points at.
/// Returns the number of entries the folder held.
int64_t utRemovePipesOfEndedProcesses()
{
    const char* folder = UT_NamedPipe::folder();
    if (!folder)
        return 0;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return 0;
    }
    const pid_t self = getpid();
    const uid_t user = geteuid();
    int64_t entries = 0;
    while (const dirent* entry = readdir(dir))
    {
        ++entries;
        pid_t pid = 0;
        if (!utUniquePipeOwner(entry->d_name, pid) || pid == self)
            continue;
        // Signal 0 only asks whether the process exists; EPERM says it does, as another user's.
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(st.st_mode) &&
            st.st_uid == user)
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
    return entries;
}

/// Reads the folder for the FIFOs of ended processes once in a bounded number of calls (see
/// ut_UniquePipes).
void utRemovePipesOfEndedProcessesWhenDue()
{
    ut_UniquePipes& pipes = utUniquePipes();
    {
        std::lock_guard<std::mutex> scope(pipes.lock);
        if (++pipes.callsSinceSweep < std::max(pipes.entriesAtSweep, theFewestCallsBetweenSweeps))
            return;
        pipes.callsSinceSweep = 0;
    }
    const int64_t entries = utRemovePipesOfEndedProcesses();
    std::lock_guard<std::mutex> scope(pipes.lock);
    pipes.entriesAtSweep = entries;
}

/// The exit callback: removes the FIFOs this process made that are still under their names.
void utRemoveMadePipes(void*)
{
    ut_UniquePipes& pipes = utUniquePipes();
    std::lock_guard<std::mutex> scope(pipes.lock);
    const pid_t self = getpid();
    for (const ut_MadePipe& pipe : pipes.made)
    {
        // A copy of the process made by fork inherits the list; those names are its parent's.
        if (pipe.pid != self)
            continue;
        char name[256];
        utUniquePipeName(name, sizeof(name), UT_NamedPipe::thePrefix, pipe.counter,
                         static_cast<unsigned long>(pipe.pid));
        UT_MutableString path;
        struct stat st;
        if (UT_NamedPipe::fifoPath(name, path) && lstat(path.c_str(), &st) == 0 &&
            S_ISFIFO(st.st_mode) && st.st_dev == pipe.device && st.st_ino == pipe.inode)
            unlink(path.c_str());
    }
    pipes.made.clear();
}

/// Keeps the FIFO behind fd for removal at the end of the process.
void utRememberMadePipe(int counter, int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    {
        ut_UniquePipes& pipes = utUniquePipes();
        std::lock_guard<std::mutex> scope(pipes.lock);
        pipes.made.push_back({counter, getpid(), st.st_dev, st.st_ino});
    }
    // Registered at every call, outside the list's lock (the exit path takes that lock while it
    // holds its own): a process that cleared its exit callbacks gets it back with its next pipe,
    // and a second registration adds nothing.
    UTaddExitCallback(utRemoveMadePipes, nullptr);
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
        // The read stream goes on through signals: the runtime's own stream takes an
        // interrupted read for an error, and the rest of the child's output would be lost (the
        // child dying of SIGPIPE once its reader has gone).
        stream = reads ? UTfdopenThroughSignals(end, "rb") : utOpenWriteStream(end);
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
    // A FIFO's open waits for its reader, and a signal may end that wait.
    int file;
    do
        file = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (file < 0 && errno == EINTR);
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
        std::lock_guard<std::mutex> scope(utTableLock());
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
    utRemovePipesOfEndedProcessesWhenDue();
    for (;;)
    {
        const int counter = thePipeCounter.fetch_add(1);
        utUniquePipeName(nameOut, 256, UT_NamedPipe::thePrefix, counter,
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
        {
            unlink(path.c_str());
            return -1;
        }
        utRememberMadePipe(counter, fd);
        return fd;
    }
}

void UTforkStepPipeProcesses(UT_ForkStep step)
{
    std::mutex& slots = utTableLock();
    std::mutex& made = utUniquePipes().lock;
    if (step == UT_ForkStep::PREPARE)
    {
        slots.lock();
        made.lock();
        return;
    }
    // The copy keeps the list of names: its exit removes only those its own id made.
    made.unlock();
    slots.unlock();
}
