#include "UT_ChildProcess.h"

#include "UT_Array.h"
#include "UT_Console.h"
#include "UT_ForkHandlers.h"
#include "UT_MutableString.h"
#include "UT_ProcessEnv.h"
#include "UT_SignalPlatform.h"
#include "UT_SocketPollSet.h"
#include "UT_StringArray.h"
#include "UT_TextBuffer.h"
#include "UT_Traceback.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// glibc 2.36 declares pidfd_open and pidfd_send_signal without C linkage; the system calls
// are made directly.
int utPidfdOpen(int pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool utKill(int handle)
{
    return syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0;
}

/// One entry of the process-handle table.
struct ut_ProcessEntry
{
    int32_t pid;
    int handle; ///< the process's pidfd
};

// The process-handle table, sorted by ascending id. Never destroyed: exit callbacks may still
// wait for or kill processes. Its lock is taken through utTableLock.
std::mutex theTableLock;
UT_Array<ut_ProcessEntry>& theTable = *new UT_Array<ut_ProcessEntry>;

/// Children started here whose handle could not be had (no descriptor was free), until a
/// handle is recorded for them, they are released, or they are found reaped by someone else.
/// Guarded by the table lock.
std::vector<int>& theUnhandled = *new std::vector<int>;

std::mutex& utTableLock()
{
    UTinstallForkHandlers();
    return theTableLock;
}

/// Drops pid from the children without a handle; true when it was one. The caller holds the
/// table lock.
bool utForgetUnhandled(int pid)
{
    auto found = std::find(theUnhandled.begin(), theUnhandled.end(), pid);
    if (found == theUnhandled.end())
        return false;
    *found = theUnhandled.back();
    theUnhandled.pop_back();
    return true;
}

/// False once pid is no child of this process any more: the program reaped it itself (by its
/// id or as any child), and the id may come to name another process. Takes no status.
bool utIsStillChild(int pid)
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        if (errno != EINTR)
            return errno != ECHILD;
    return true;
}

/// Keeps pid among the children without a handle, and drops those reaped meanwhile by the
/// program itself. The caller holds the table lock.
void utRememberUnhandled(int pid)
{
    auto gone = [pid](int other) { return other == pid || !utIsStillChild(other); };
    theUnhandled.erase(std::remove_if(theUnhandled.begin(), theUnhandled.end(), gone),
                       theUnhandled.end());
    theUnhandled.push_back(pid);
}

std::atomic<void (*)(int)> theWaitCallback{nullptr};

constexpr int theCommandWords = 16384;

/// Where pid's entry is or would be inserted. The caller holds the table lock.
int64_t utLowerBound(int pid)
{
    int64_t low = 0;
    int64_t high = theTable.size();
    while (low < high)
    {
        const int64_t mid = low + (high - low) / 2;
        if (theTable[mid].pid < pid)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

/// Records {pid, handle} and returns the handle the entry holds then. An entry for the id that
/// exists already gets the new handle when replace is true (its old one is closed); otherwise
/// it keeps its own and the new one is closed.
int utRecordHandle(int pid, int handle, bool replace)
{
    std::lock_guard<std::mutex> scope(utTableLock());
    utForgetUnhandled(pid);
    const int64_t at = utLowerBound(pid);
    if (at < theTable.size() && theTable[at].pid == pid)
    {
        if (replace)
            std::swap(theTable[at].handle, handle);
        close(handle);
        return theTable[at].handle;
    }
    theTable.insert(ut_ProcessEntry{pid, handle}, at);
    return handle;
}

/// The table's handle for the id, or a new one opened for it and recorded; -1 when the id
/// cannot be opened (nothing is recorded then).
int UTprocessHandle(int pid)
{
    if (pid <= 0)
        return -1;
    {
        std::lock_guard<std::mutex> scope(utTableLock());
        const int64_t at = utLowerBound(pid);
        if (at < theTable.size() && theTable[at].pid == pid)
            return theTable[at].handle;
    }
    const int handle = utPidfdOpen(pid);
    return handle < 0 ? -1 : utRecordHandle(pid, handle, false);
}

/// Drops the id's entry and hands its handle to the caller, who closes it; -1 when the id has
/// none.
int utTakeProcessHandle(int pid)
{
    std::lock_guard<std::mutex> scope(utTableLock());
    const int64_t at = utLowerBound(pid);
    if (at >= theTable.size() || theTable[at].pid != pid)
        return -1;
    const int handle = theTable[at].handle;
    theTable.removeAt(at);
    return handle;
}

/// A child that is being released: its entry's handle (the caller closes it), or -1 for a
/// child started here without one that is still a child. False for an id that is neither.
bool utTakeReleasedChild(int pid, int& handle)
{
    handle = utTakeProcessHandle(pid);
    if (handle >= 0)
        return true;
    std::lock_guard<std::mutex> scope(utTableLock());
    return utForgetUnhandled(pid) && utIsStillChild(pid);
}

/// Closes the id's handle and drops its entry; nothing when the id has none.
void UTforgetProcessHandle(int pid)
{
    const int handle = utTakeProcessHandle(pid);
    if (handle >= 0)
        close(handle);
}

/// poll on a process handle: 1 when the process has ended, 0 when it still runs after timeout
/// milliseconds (negative: no time-out), -1 on error with errno set. A signal neither ends the
/// wait early nor starts its whole time again.
int utPollEnded(int handle, int timeout)
{
    pollfd ended{handle, POLLIN, 0};
    const int n = UTpollRestarting(&ended, 1, timeout);
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

int utExitCodeFromInfo(const siginfo_t& info)
{
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

/// Waits for the process behind handle to end and reaps it when it is a child of this process.
/// True with its exit code for a child; false for a process whose code cannot be read.
bool utReap(int handle, int& code)
{
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle), &info, WEXITED) != 0)
    {
        if (errno == EINTR)
            continue;
        // Not a child of ours: its end can be seen, not its exit code.
        utPollEnded(handle, -1);
        return false;
    }
    code = utExitCodeFromInfo(info);
    return true;
}

/// Waits for the id's process without time-out, reads its exit code and drops the entry. False
/// when there is no handle or the code cannot be read.
bool UTcollectExitCode(int pid, int& code)
{
    const int handle = UTprocessHandle(pid);
    if (handle < 0)
        return false;
    const bool collected = utReap(handle, code);
    UTforgetProcessHandle(pid);
    return collected;
}

void utPrintWaitFailure()
{
    const int error = errno;
    std::fprintf(stderr, "UTisRunning() WaitForSingleObject failed: %lu - %s\n",
                 static_cast<unsigned long>(error), std::strerror(error));
}

void utPrintStartFailure(const char* const* argv, int error)
{
    std::fprintf(stderr, "Failed to run %s with error %lu: %s\n", argv[0],
                 static_cast<unsigned long>(error), std::strerror(error));
    std::fputs("Argument list:\n", stderr);
    for (int i = 0; argv[i]; ++i)
        std::fprintf(stderr, " %3d: %s\n", i, argv[i]);
}

/// The traceback of every thread of the process, on standard error, before it is killed.
void UTreportKilledProcess(int pid)
{
    UT_TextBuffer traceback;
    UTtracebackProcess(traceback, pid, true);
    if (traceback.isEmpty())
        return;
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/%d/exe", pid);
    char image[2000];
    const ssize_t n = readlink(link, image, sizeof(image) - 1);
    if (n > 0)
    {
        image[n] = '\0';
        std::fprintf(stderr, "-- KILLING PID %d [%s] --\n%s", pid, image, traceback.c_str());
    }
    else
        std::fprintf(stderr, "-- KILLING PID %d --\n%s", pid, traceback.c_str());
}

/// Reaps a process that was just killed when it is a child of ours, so that it leaves no
/// zombie; returns at once for any other process.
void utReapKilled(int handle)
{
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle), &info, WEXITED) != 0 &&
           errno == EINTR)
    {
    }
}

// --- Children nobody waits for ------------------------------------------------------------------
//
// A caller that starts a child and never waits for it (an editor, a browser, a command run
// without waiting) hands it over with UTreleaseProcess. One thread waits for those children
// and reaps exactly them, by their process handles: never "any child", so the exit status of
// every other child stays for whoever waits for it. A child that was started while no
// descriptor was free has no handle; it is kept by its id, which names it until it is reaped
// (this process is its parent, and its starter gave the id up), reaped by that id, and given a
// handle as soon as a descriptor is free again. The thread runs only while there is a released
// child still running; when it cannot be had, each release reaps what has ended.

/// How long the thread sleeps at most while it cannot watch every handle at once.
constexpr int thePollPause = 10;
/// How long it sleeps at most while it keeps a child by id, which no handle tells it about.
constexpr int theByIdPause = 100;

/// The released children and their thread.
struct ut_ReleasedChildren
{
    /// Taken through utReleasedLock.
    std::mutex lock;
    /// Their handles, owned here until reaped; -1 for a child kept by id.
    std::vector<ut_ProcessEntry> children;
    /// Tells the thread that a child was added. Open exactly while the thread runs: the thread
    /// closes it, under the lock, when it finds no child left.
    int wake = -1;
};

// Never destroyed, as the table: the thread may still wait when the process exits.
ut_ReleasedChildren& theReleased = *new ut_ReleasedChildren;

std::mutex& utReleasedLock()
{
    UTinstallForkHandlers();
    return theReleased.lock;
}

/// True when the library is done with a released child: reaped now, or already reaped by
/// someone else (a program that waits for any child of its own). False while it runs.
bool utReapIfEnded(const ut_ProcessEntry& child)
{
    siginfo_t info{};
    const bool byId = child.handle < 0;
    const idtype_t kind = byId ? P_PID : static_cast<idtype_t>(P_PIDFD);
    const id_t id = static_cast<id_t>(byId ? child.pid : child.handle);
    if (waitid(kind, id, &info, WEXITED | WNOHANG) == 0)
        return info.si_pid != 0;
    return errno != EINTR;
}

/// Gives the children kept by id a handle where a descriptor is free now. The caller holds
/// the lock and is the only one that changes the children (the thread, or a release while
/// there is none).
void utOpenMissingHandles()
{
    for (ut_ProcessEntry& child : theReleased.children)
        if (child.handle < 0)
            child.handle = utPidfdOpen(child.pid);
}

/// Closes the handles of the children the library is done with and drops their entries.
/// The caller holds the lock.
void utDropReleasedLocked(const std::vector<ut_ProcessEntry>& done)
{
    std::vector<ut_ProcessEntry>& children = theReleased.children;
    for (const ut_ProcessEntry& ended : done)
    {
        auto found = std::find_if(children.begin(), children.end(),
                                  [&ended](const ut_ProcessEntry& c)
                                  { return c.handle == ended.handle && c.pid == ended.pid; });
        if (found == children.end())
            continue;
        if (found->handle >= 0)
            close(found->handle);
        *found = children.back();
        children.pop_back();
    }
}

/// Reaps, in the caller's thread, every released child that has ended. The caller holds the
/// lock, and the thread does not run.
void utReapEndedLocked()
{
    utOpenMissingHandles();
    std::vector<ut_ProcessEntry> done;
    for (const ut_ProcessEntry& child : theReleased.children)
        if (utReapIfEnded(child))
            done.push_back(child);
    utDropReleasedLocked(done);
}

/// How many descriptors one poll may watch: the limit of open descriptors, below which the
/// program may have lowered it since the handles were opened (poll fails for more).
size_t utPollRoom()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
}

/// Waits until one of the watched descriptors is ready or the time-out passes. All at once
/// while the limit allows it, else the next window of as many as it allows, from next on
/// (round the end), with at most thePollPause: the windows take turns, so every child is
/// looked at. Only the watched entries have their events set. The number of ready ones as
/// poll counts them; -1 with errno on failure.
int utPollWatched(std::vector<pollfd>& watched, size_t& next, int timeout)
{
    const size_t room = utPollRoom();
    if (watched.size() <= room)
        return poll(watched.data(), watched.size(), timeout);
    if (room == 0)
    {
        // Nothing can be watched: every child is looked at after the pause.
        UTpollRestarting(nullptr, 0, thePollPause);
        for (pollfd& entry : watched)
            entry.revents = POLLIN;
        return 0;
    }
    if (next >= watched.size())
        next = 0;
    const size_t count = std::min(room, watched.size() - next);
    const int n = poll(watched.data() + next, count, thePollPause);
    next += count;
    return n;
}

/// The thread: sleeps until a released child ends (or one is added), reaps the ones that
/// ended, and ends itself once none is left. Only this thread removes children, so the
/// handles it watches stay open while it looks at them outside the lock.
void utReapReleasedChildren()
{
    std::vector<ut_ProcessEntry> children;
    std::vector<pollfd> watched;
    std::vector<ut_ProcessEntry> done;
    size_t next = 0;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> scope(utReleasedLock());
            if (theReleased.children.empty())
            {
                close(theReleased.wake);
                theReleased.wake = -1;
                return;
            }
            utOpenMissingHandles();
            children = theReleased.children;
            // watched[0] is the wake-up; the children's handles follow in their order.
            watched.assign(1, pollfd{theReleased.wake, POLLIN, 0});
        }
        bool byId = false;
        for (const ut_ProcessEntry& child : children)
        {
            if (child.handle >= 0)
                watched.push_back(pollfd{child.handle, POLLIN, 0});
            byId = byId || child.handle < 0;
        }
        const int ready = utPollWatched(watched, next, byId ? theByIdPause : -1);
        if (ready < 0)
        {
            // Out of kernel memory, say: look again a little later rather than spin.
            if (errno != EINTR)
                UTpollRestarting(nullptr, 0, thePollPause);
            continue;
        }
        eventfd_t added;
        const bool woken = watched[0].revents && eventfd_read(watched[0].fd, &added) == 0;
        done.clear();
        size_t at = 1;
        for (const ut_ProcessEntry& child : children)
        {
            // A child kept by id is looked at in every pass.
            const bool look = child.handle < 0 || watched[at++].revents != 0;
            if (look && utReapIfEnded(child))
                done.push_back(child);
        }
        {
            std::lock_guard<std::mutex> scope(utReleasedLock());
            utDropReleasedLocked(done);
        }
        // A child that has ended but cannot be reaped yet (a tracer sees its end first) keeps
        // its handle ready: wait a little for it rather than spin.
        if (ready > 0 && !woken && done.empty())
            UTpollRestarting(nullptr, 0, thePollPause);
    }
}

/// Starts the thread; false when it cannot be had. The caller holds the lock and has added a
/// child.
bool utStartReaper()
{
    theReleased.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (theReleased.wake < 0)
        return false;
    try
    {
        std::thread(utReapReleasedChildren).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        close(theReleased.wake);
        theReleased.wake = -1;
        return false;
    }
}

/// A copy made by fork has neither the thread nor these children (they are its parent's): it
/// drops the copies of their handles and starts afresh. The caller holds the lock.
void utForgetReleasedInChild()
{
    for (const ut_ProcessEntry& child : theReleased.children)
        if (child.handle >= 0)
            close(child.handle);
    theReleased.children.clear();
    if (theReleased.wake >= 0)
        close(theReleased.wake);
    theReleased.wake = -1;
}

/// The parent id of a process from /proc/<pid>/stat, or -1. The command name in the second
/// field may hold blanks and parentheses, so the fields are counted from the last ')'.
int utParentId(const char* pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%s/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* end = std::strrchr(text, ')');
    int parent = -1;
    char state;
    if (!end || std::sscanf(end + 1, " %c %d", &state, &parent) != 2)
        return -1;
    return parent;
}

bool utIsNumber(const char* name)
{
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

/// Kills every descendant of root found in the snapshot, depth first: each child in the
/// snapshot's order, then that child's own descendants, then the next child. Each id is visited
/// at most once (ids reused while the snapshot was taken could link the tree into a cycle);
/// the descendants of a child that cannot be opened are still visited.
void UTkillProcessChildren(int root, const std::unordered_map<int, std::vector<int>>& children,
                           bool traceback)
{
    std::unordered_set<int> visited{root};
    std::vector<int> pending{root};
    while (!pending.empty())
    {
        const int pid = pending.back();
        pending.pop_back();
        if (pid != root)
        {
            const int handle = utPidfdOpen(pid);
            if (handle >= 0)
            {
                if (traceback)
                    UTreportKilledProcess(pid);
                utKill(handle);
                close(handle);
            }
        }
        auto found = children.find(pid);
        if (found == children.end())
            continue;
        // Pushed in reverse, so that the first child comes off the stack first.
        for (auto child = found->second.rbegin(); child != found->second.rend(); ++child)
            if (visited.insert(*child).second)
                pending.push_back(*child);
    }
}

/// Kills the root and every descendant; true when the root's kill was delivered.
bool UTkillProcessTree(int pid, int handle, bool traceback)
{
    DIR* processes = opendir("/proc");
    if (!processes)
        return utKill(handle);
    std::unordered_map<int, std::vector<int>> children;
    while (const dirent* entry = readdir(processes))
    {
        if (!utIsNumber(entry->d_name))
            continue;
        const int parent = utParentId(entry->d_name);
        if (parent > 0)
            children[parent].push_back(std::atoi(entry->d_name));
    }
    closedir(processes);

    if (traceback)
        UTreportKilledProcess(pid);
    const bool killed = utKill(handle);
    UTkillProcessChildren(pid, children, traceback);
    return killed;
}

/// How a wait ended.
enum class ut_WaitResult
{
    NONE,  ///< no handle for the id, or the wait failed
    ENDED, ///< the process ended, its exit code could not be read
    CODE,  ///< the process ended with the code stored
};

ut_WaitResult utCollect(int pid, int& code)
{
    if (UTprocessHandle(pid) < 0)
        return ut_WaitResult::NONE;
    return UTcollectExitCode(pid, code) ? ut_WaitResult::CODE : ut_WaitResult::ENDED;
}

/// UTwaitForProcess: a plain wait without a callback; with one, polling every 10 ms and telling
/// the callback (read again each time) about the wait.
ut_WaitResult utWaitForProcess(int pid, int& code)
{
    void (*callback)(int) = theWaitCallback.load();
    if (!callback)
        return utCollect(pid, code);

    callback(UT_WAIT_BEGINS);
    ut_WaitResult result = ut_WaitResult::NONE;
    while (pid >= 0)
    {
        const int handle = UTprocessHandle(pid);
        if (handle < 0)
            break;
        const int ended = utPollEnded(handle, 0);
        if (ended == 0)
        {
            // The pause of 10 ms ends early when the process does.
            utPollEnded(handle, 10);
            if (void (*current)(int) = theWaitCallback.load())
                current(UT_WAIT_CONTINUES);
            continue;
        }
        if (ended < 0)
            utPrintWaitFailure();
        else
            result = utCollect(pid, code);
        break;
    }
    if (void (*current)(int) = theWaitCallback.load())
        current(UT_WAIT_ENDS);
    return result;
}
} // namespace

int UTgetProcessId()
{
    return static_cast<int>(getpid());
}

// --- Command lines ------------------------------------------------------------------------------

void UT_CommandLineWriter::literal(char c)
{
    if (c == '\\')
    {
        myOut.append('\\');
        ++myBackslashes;
        return;
    }
    if (c == '"')
    {
        doubleBackslashes();
        myOut.append("\\\"", 2);
        return;
    }
    if ((c == ' ' || c == '\t') && !myQuoted)
    {
        quote();
        myOut.append(c);
        quote();
        return;
    }
    myOut.append(c);
    myBackslashes = 0;
}

void UT_CommandLineWriter::separator(char c)
{
    myOut.append(c);
    myBackslashes = 0;
}

void UT_CommandLineWriter::quote()
{
    doubleBackslashes();
    myOut.append('"');
    myQuoted = !myQuoted;
}

void UT_CommandLineWriter::doubleBackslashes()
{
    for (; myBackslashes > 0; --myBackslashes)
        myOut.append('\\');
}

void UTbuildCommandLine(UT_TextBuffer& out, const char* const* argv)
{
    if (!argv)
        return;
    UT_CommandLineWriter line(out);
    for (int i = 0; argv[i]; ++i)
    {
        const char* word = argv[i];
        if (i > 0)
            line.separator(' ');
        // An empty word, and one holding a blank or a tab, is quoted as a whole.
        const bool quoted = !*word || std::strpbrk(word, " \t");
        if (quoted)
            line.quote();
        line.literal(word, static_cast<int64_t>(std::strlen(word)));
        if (quoted)
            line.quote();
    }
}

int64_t UTbuildCommandLine(char* out, int64_t size, const char* const* argv)
{
    UT_TextBuffer line;
    UTbuildCommandLine(line, argv);
    if (out && size > 0)
        line.copyToCString(out, size);
    return line.length();
}

int UTsplitCommandLine(const char* line, UT_StringArray& words)
{
    if (!line)
        return 0;
    int count = 0;
    UT_TextBuffer word;
    const char* c = line;
    for (;;)
    {
        while (*c == ' ' || *c == '\t')
            ++c;
        if (!*c)
            return count;
        word.clear();
        bool quoted = false;
        while (*c && (quoted || (*c != ' ' && *c != '\t')))
        {
            if (*c == '\\')
            {
                const char* run = c;
                while (*c == '\\')
                    ++c;
                const int64_t n = c - run;
                if (*c != '"')
                {
                    word.append(run, n);
                    continue;
                }
                word.append(run, n / 2);
                if (n % 2)
                {
                    word.append('"');
                    ++c;
                }
                continue;
            }
            if (*c == '"')
                quoted = !quoted;
            else
                word.append(*c);
            ++c;
        }
        words.append(UT_StringHolder(word));
        ++count;
    }
}

// --- Starting -----------------------------------------------------------------------------------

int UTstartProcess(const char* const* argv, bool detach)
{
    if (!argv || !argv[0])
        return -1;

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    UTgetChildSignalMask(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (detach && UTchildProcessCreationFlags() != 0)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], nullptr, &attributes,
                                   const_cast<char* const*>(argv), UTenviron());
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
    {
        utPrintStartFailure(argv, error);
        return -1;
    }
    // The child cannot have been reaped yet, so its id still names it.
    const int handle = utPidfdOpen(pid);
    if (handle >= 0)
        utRecordHandle(pid, handle, true);
    else
    {
        // No descriptor free: the id is kept, so that a release can still reap the child.
        std::lock_guard<std::mutex> scope(utTableLock());
        utRememberUnhandled(pid);
    }
    return pid;
}

int UTstartCommand(const char* command, bool detach)
{
    if (!command)
        return -1;
    UT_MutableString text(command, true);
    std::unique_ptr<char*[]> words(new char*[theCommandWords]);
    if (text.parseIntoArgs(words.get(), theCommandWords, "\"'", false) <= 0)
        return -1;
    return UTstartProcess(words.get(), detach);
}

void UTreleaseProcess(int pid)
{
    int handle = -1;
    if (!utTakeReleasedChild(pid, handle))
        return;
    std::lock_guard<std::mutex> scope(utReleasedLock());
    theReleased.children.push_back(ut_ProcessEntry{pid, handle});
    if (theReleased.wake >= 0)
        eventfd_write(theReleased.wake, 1);
    else if (!utStartReaper())
        utReapEndedLocked();
}

// --- Waiting and testing --------------------------------------------------------------------------

int UTwaitForProcess(int pid)
{
    int code = 0;
    switch (utWaitForProcess(pid, code))
    {
    case ut_WaitResult::CODE:
        return code;
    case ut_WaitResult::ENDED:
        return -1;
    default:
        return 0;
    }
}

bool UTwaitForProcess(int pid, int& exitCode)
{
    int code = 0;
    if (utWaitForProcess(pid, code) != ut_WaitResult::CODE)
        return false;
    exitCode = code;
    return true;
}

bool UTisRunning(int pid, int* exitCode)
{
    if (pid < 0)
        return false;
    const int handle = UTprocessHandle(pid);
    if (handle < 0)
        return false;
    const int ended = utPollEnded(handle, 0);
    if (ended == 0)
        return true;
    if (ended < 0)
    {
        utPrintWaitFailure();
        return false;
    }
    int code = 0;
    if (UTcollectExitCode(pid, code) && exitCode)
        *exitCode = code;
    return false;
}

bool UTisProcessAlive(int pid)
{
    if (pid <= 0)
        return false;
    const int handle = utPidfdOpen(pid);
    if (handle < 0)
        return false;
    const bool alive = utPollEnded(handle, 0) == 0;
    close(handle);
    return alive;
}

bool UTprocessExists(int pid)
{
    if (pid <= 0)
        return false;
    const int handle = utPidfdOpen(pid);
    if (handle < 0)
        return (errno == EPERM || errno == EACCES) && UTprocessIdListed(pid);
    const int ended = utPollEnded(handle, 0);
    close(handle);
    return ended < 0 ? UTprocessIdListed(pid) : ended == 0;
}

bool UTprocessIdListed(int pid)
{
    if (pid <= 0)
        return false;
    DIR* processes = opendir("/proc");
    if (!processes)
        return false;
    char name[16];
    std::snprintf(name, sizeof(name), "%d", pid);
    bool listed = false;
    while (const dirent* entry = readdir(processes))
        if (std::strcmp(entry->d_name, name) == 0)
        {
            listed = true;
            break;
        }
    closedir(processes);
    return listed;
}

// --- Killing ------------------------------------------------------------------------------------

void UTkillProcess(int pid, bool tree, bool traceback)
{
    const int handle = UTprocessHandle(pid);
    if (handle < 0)
        return;
    bool killed = false;
    if (tree)
        killed = UTkillProcessTree(pid, handle, traceback);
    else
    {
        if (traceback)
            UTreportKilledProcess(pid);
        killed = utKill(handle);
    }
    if (killed)
        utReapKilled(handle);
    UTforgetProcessHandle(pid);
}

// --- Wait callback ------------------------------------------------------------------------------

void UTsetProcessWaitCallback(void (*callback)(int state))
{
    theWaitCallback.store(callback);
}

void UTnotifyProcessWait(int state)
{
    if (void (*callback)(int) = theWaitCallback.load())
        callback(state);
}

// --- Console ------------------------------------------------------------------------------------

void UTcreateConsole(const char* /*title*/)
{
    // Every process has its standard streams as its console: there is none to allocate, on
    // the first call or any later one.
}

int UTexitCodeFromWaitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void UTforkStepChildProcesses(UT_ForkStep step)
{
    std::mutex& table = utTableLock();
    std::mutex& released = utReleasedLock();
    switch (step)
    {
    case UT_ForkStep::PREPARE:
        table.lock();
        released.lock();
        return;
    case UT_ForkStep::PARENT:
        released.unlock();
        table.unlock();
        return;
    case UT_ForkStep::CHILD:
        utForgetReleasedInChild();
        // The parent's children, as the released ones.
        theUnhandled.clear();
        released.unlock();
        table.unlock();
        return;
    }
}
