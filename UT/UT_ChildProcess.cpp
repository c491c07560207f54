#include "UT_ChildProcess.h"

#include "UT_SignalPlatform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
/// The children the library started and has not collected yet.
std::mutex theTableLock;
std::set<int> theChildren;

/// The exit code of a wait status; a process a signal ended reports 128 + the signal.
int utExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool utIsChild(int pid)
{
    std::lock_guard<std::mutex> guard(theTableLock);
    return theChildren.count(pid) != 0;
}

void utForget(int pid)
{
    std::lock_guard<std::mutex> guard(theTableLock);
    theChildren.erase(pid);
}

/// Whether a process with that id exists at all (a zombie does).
bool utExists(int pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

/// Blocks until a process the library did not start has ended.
void utWaitForeign(int pid)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return;
    pollfd entry = {fd, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR)
    {
    }
    close(fd);
}

/// Reaps a child, waiting for it; -1 when it was not ours to reap.
int utReap(int pid, int flags, int& status)
{
    int rc;
    while ((rc = waitpid(pid, &status, flags)) < 0 && errno == EINTR)
    {
    }
    return rc;
}

/// Parent id to children ids of every process, in the order /proc lists them.
std::map<int, std::vector<int>> utProcessTree()
{
    std::map<int, std::vector<int>> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = readdir(proc))
    {
        char* end;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end || pid <= 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "re");
        if (!stat)
            continue;
        char line[1024];
        const bool read = std::fgets(line, sizeof(line), stat) != nullptr;
        std::fclose(stat);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char state;
        int parent;
        if (close && std::sscanf(close + 1, " %c %d", &state, &parent) == 2)
            children[parent].push_back(static_cast<int>(pid));
    }
    closedir(proc);
    return children;
}

void utKillChildren(int pid, const std::map<int, std::vector<int>>& tree, std::set<int>& visited)
{
    const auto found = tree.find(pid);
    if (found == tree.end())
        return;
    for (int child : found->second)
    {
        if (!visited.insert(child).second)
            continue;
        kill(child, SIGKILL);
        utKillChildren(child, tree, visited);
    }
}
} // namespace

int UTgetProcessId()
{
    return static_cast<int>(getpid());
}

int UTstartProcess(const char* const* argv, bool)
{
    if (!argv || !argv[0])
        return -1;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    UTgetChildSignalMask(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
    {
        std::fprintf(stderr, "Failed to run %s with error %lu: %s\n", argv[0], static_cast<unsigned long>(rc),
                     std::strerror(rc));
        std::fprintf(stderr, "Argument list:\n");
        for (int i = 0; argv[i]; ++i)
            std::fprintf(stderr, " %3d: %s\n", i, argv[i]);
        return -1;
    }
    std::lock_guard<std::mutex> guard(theTableLock);
    theChildren.insert(pid);
    return pid;
}

bool UTwaitForProcess(int pid, int& exitCode)
{
    if (pid <= 0)
        return false;
    if (!utIsChild(pid))
    {
        utWaitForeign(pid);
        return false;
    }
    int status = 0;
    const int rc = utReap(pid, 0, status);
    utForget(pid);
    if (rc != pid)
        return false;
    exitCode = utExitCode(status);
    return true;
}

int UTwaitForProcess(int pid)
{
    if (!utIsChild(pid) && !utExists(pid))
        return 0;
    int code = -1;
    UTwaitForProcess(pid, code);
    return code;
}

bool UTisRunning(int pid, int* exitCode)
{
    if (pid <= 0)
        return false;
    if (!utIsChild(pid))
        return UTisProcessAlive(pid);
    int status = 0;
    const int rc = utReap(pid, WNOHANG, status);
    if (rc == 0)
        return true;
    utForget(pid);
    if (rc == pid && exitCode)
        *exitCode = utExitCode(status);
    return false;
}

bool UTisProcessAlive(int pid)
{
    if (!utExists(pid))
        return false;
    // A process that has ended but was not reaped yet is a zombie: it no longer runs.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
    FILE* stat = std::fopen(path, "re");
    if (!stat)
        return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof(line), stat) != nullptr;
    std::fclose(stat);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    return close && std::sscanf(close + 1, " %c", &state) == 1 && state != 'Z' && state != 'X';
}

void UTkillProcess(int pid, bool tree)
{
    if (pid <= 0 || !utExists(pid))
        return;
    if (tree)
    {
        const std::map<int, std::vector<int>> processes = utProcessTree();
        std::set<int> visited = {pid};
        kill(pid, SIGKILL);
        utKillChildren(pid, processes, visited);
    }
    else
        kill(pid, SIGKILL);
    if (utIsChild(pid))
    {
        int status;
        utReap(pid, 0, status);
        utForget(pid);
    }
}
