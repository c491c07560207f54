// The process-wide state that a test may change for a while and must give back: environment
// variables (with the environment control's slots that follow them), the current folder, the
// signal mask, a signal's disposition and the limit of open descriptors; and the child processes
// of this process.
//
//     support::SavedVariables saved{"QUILLON_PATH"};        // back as it was at the end
//     saved.set("QUILLON_TEMP_DIR", folder.root());          // saved first, then set
//     support::CurrentDirectory inside(folder.root());
//     support::SignalMask mask;                              // the calling thread's mask
//
// Every suite also checks after each test that it gave all of this back and reaped the
// children it started (ProcessStateCheck.cpp).
#pragma once

#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace support
{

/// Restores the named variables of the process environment, and the environment control's
/// slots that follow them, when it goes out of scope.
class SavedVariables
{
public:
    using Value = std::optional<std::string>; ///< nullopt: the variable is unset

    SavedVariables() = default;
    SavedVariables(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            save(name);
    }
    /// Saves each variable and then sets it to its value (or unsets it).
    SavedVariables(std::initializer_list<std::pair<const char*, Value>> values)
    {
        for (const auto& [name, value] : values)
            set(name, value);
    }
    SavedVariables(const SavedVariables&) = delete;
    SavedVariables& operator=(const SavedVariables&) = delete;

    ~SavedVariables()
    {
        for (const auto& [name, value] : mySaved)
            put(name, value);
    }

    /// Remembers the variable's value of now, unless it was saved before.
    void save(const std::string& name)
    {
        if (mySaved.count(name))
            return;
        const char* value = UTgetEnv(name.c_str());
        mySaved[name] = value ? Value(value) : std::nullopt;
    }

    /// Saves the variable and sets it (nullopt: unsets it), in the environment and the slot.
    void set(const std::string& name, const Value& value)
    {
        save(name);
        put(name, value);
    }

private:
    static void put(const std::string& name, const Value& value)
    {
        if (value)
            UTsetEnv(name.c_str(), value->c_str());
        else
            UTunsetEnv(name.c_str());
        UT_EnvControl::updateVariable(name.c_str(), nullptr);
    }

    std::map<std::string, Value> mySaved;
};

/// Changes the current folder for one scope.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const std::string& folder)
    {
        char buffer[4096];
        if (getcwd(buffer, sizeof(buffer)))
            mySaved = buffer;
        EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    }
    ~CurrentDirectory()
    {
        if (!mySaved.empty() && chdir(mySaved.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << mySaved;
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::string mySaved;
};

/// Gives the calling thread its signal mask of now back at the end of the scope. For tests that
/// make the library block its signals in the test's own thread.
class SignalMask
{
public:
    SignalMask() { pthread_sigmask(SIG_BLOCK, nullptr, &mySaved); }
    ~SignalMask() { pthread_sigmask(SIG_SETMASK, &mySaved, nullptr); }
    SignalMask(const SignalMask&) = delete;
    SignalMask& operator=(const SignalMask&) = delete;

private:
    sigset_t mySaved;
};

/// Installs an action for a signal for one scope; the one it replaced comes back at the end.
class SignalAction
{
public:
    SignalAction(int signal, const struct sigaction& action) : mySignal(signal)
    {
        EXPECT_EQ(sigaction(signal, &action, &mySaved), 0) << "signal " << signal;
    }
    ~SignalAction() { sigaction(mySignal, &mySaved, nullptr); }
    SignalAction(const SignalAction&) = delete;
    SignalAction& operator=(const SignalAction&) = delete;

private:
    int mySignal;
    struct sigaction mySaved = {};
};

/// Raises the soft limit of open descriptors to at least count for one scope, as far as the
/// hard limit allows; the old limit comes back at the end.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t count)
    {
        if (getrlimit(RLIMIT_NOFILE, &mySaved) != 0)
            return;
        myRaised = mySaved;
        if (myRaised.rlim_cur != RLIM_INFINITY && myRaised.rlim_cur < count)
        {
            myRaised.rlim_cur =
                myRaised.rlim_max == RLIM_INFINITY ? count : std::min(count, myRaised.rlim_max);
            setrlimit(RLIMIT_NOFILE, &myRaised);
        }
        myReached = myRaised.rlim_cur == RLIM_INFINITY || myRaised.rlim_cur >= count;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &mySaved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    /// False when the hard limit is below the count.
    bool reached() const { return myReached; }
    rlim_t hardLimit() const { return mySaved.rlim_max; }

private:
    rlimit mySaved = {};
    rlimit myRaised = {};
    bool myReached = false;
};

/// A child process of this process and its state letter ('Z': ended but not yet reaped).
struct ChildProcess
{
    pid_t pid;
    char state;
    std::string name;
};

/// The ids of the children of this process, whichever of its threads started them, from the
/// threads' lists of children; false when the kernel keeps no such lists.
inline bool childIdsOfTheThreads(std::vector<pid_t>& ids)
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool listed = false;
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        listed = listed || list.is_open();
        for (pid_t pid; list >> pid;)
            ids.push_back(pid);
    }
    closedir(tasks);
    return listed;
}

/// The name and state of a process from its stat line; false once it is gone.
inline bool readProcessStat(pid_t pid, ChildProcess& process, pid_t* parent = nullptr)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    int parentId = 0;
    char state = 0;
    if (open == std::string::npos || close == std::string::npos ||
        std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parentId) != 2)
        return false;
    process = {pid, state, text.substr(open + 1, close - open - 1)};
    if (parent)
        *parent = parentId;
    return true;
}

/// The children of this process, whichever of its threads started them.
inline std::vector<ChildProcess> childProcesses()
{
    std::vector<ChildProcess> children;
    std::vector<pid_t> ids;
    if (childIdsOfTheThreads(ids))
    {
        for (pid_t pid : ids)
            if (ChildProcess child; readProcessStat(pid, child))
                children.push_back(child);
        return children;
    }
    // Without the lists: every process whose parent is this one.
    DIR* processes = opendir("/proc");
    while (const dirent* entry = processes ? readdir(processes) : nullptr)
    {
        ChildProcess child;
        pid_t parent = 0;
        const pid_t pid = std::atoi(entry->d_name);
        if (pid > 0 && readProcessStat(pid, child, &parent) && parent == getpid())
            children.push_back(child);
    }
    if (processes)
        closedir(processes);
    return children;
}

} // namespace support
