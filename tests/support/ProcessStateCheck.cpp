// Fails a test that leaves the process changed for the tests after it: an environment variable
// set, changed or unset, another current folder or umask, another signal mask of the thread
// that runs the tests, another disposition of a signal, another limit of open descriptors,
// another C or C++ global locale, or a child process that still runs or was not reaped. Every
// suite executable has this check; it is what lets a suite run as one process, in any order,
// with the same results as one process per test.
//
// Two changes are the library's own, made once on first use and kept: TEMP, set to the
// temporary folder the first time the library looks for it (a failure only when that folder is
// gone by the end of the test: the test fixed the process's temporary folder to one of its own),
// and the real-time signals, which the library keeps for itself (stack captures of other threads).
#include "ProcessState.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

struct ProcessState
{
    std::map<std::string, std::string> environment;
    std::string folder;
    std::string umask;
    std::string blocked;                ///< the signals the calling thread blocks
    std::map<int, std::string> actions; ///< the disposition of each standard signal
    std::string descriptors;            ///< the soft and hard limits of open descriptors
    std::string locale;                 ///< the C library's locale and the C++ global locale
    std::map<pid_t, support::ChildProcess> children;
};

std::string blockedSignals()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::string text;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&mask, signal) == 1)
            text += (text.empty() ? "" : " ") + std::to_string(signal);
    return text.empty() ? "none" : text;
}

/// "default", "ignore" or the handler's address. Flags are left out: the C library adds its own
/// when an action is put back.
std::string disposition(int signal)
{
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) != 0)
        return "?";
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL)
        return "default";
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
        return "ignore";
    std::ostringstream text;
    text << "handler "
         << (action.sa_flags & SA_SIGINFO ? reinterpret_cast<void*>(action.sa_sigaction)
                                          : reinterpret_cast<void*>(action.sa_handler));
    return text.str();
}

std::string umaskOfTheProcess()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 6));
    return "?";
}

std::string descriptorLimits()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return "?";
    return std::to_string(limit.rlim_cur) + "/" + std::to_string(limit.rlim_max);
}

ProcessState currentState()
{
    ProcessState state;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        state.environment[text.substr(0, equals)] =
            equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    char folder[4096];
    state.folder = getcwd(folder, sizeof(folder)) ? folder : "?";
    state.umask = umaskOfTheProcess();
    state.blocked = blockedSignals();
    for (int signal = 1; signal < SIGRTMIN; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            state.actions[signal] = disposition(signal);
    state.descriptors = descriptorLimits();
    state.locale = std::string(std::setlocale(LC_ALL, nullptr)) + " / C++ " + std::locale().name();
    for (const support::ChildProcess& child : support::childProcesses())
        state.children[child.pid] = child;
    return state;
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string shortened(const std::string& text)
{
    return text.size() <= 200 ? text : text.substr(0, 200) + "...";
}

void compareEnvironments(const ProcessState& before, const ProcessState& after,
                         std::vector<std::string>& changes)
{
    for (const auto& [name, value] : before.environment)
    {
        const auto now = after.environment.find(name);
        if (now == after.environment.end())
            changes.push_back("unset " + name + " (was \"" + shortened(value) + "\")");
        else if (now->second != value)
            changes.push_back("changed " + name + " from \"" + shortened(value) + "\" to \"" +
                              shortened(now->second) + "\"");
    }
    for (const auto& [name, value] : after.environment)
    {
        if (before.environment.count(name))
            continue;
        if (name == "TEMP" && isFolder(value))
            continue; // the library's temporary folder, found on first use
        changes.push_back("set " + name + "=\"" + shortened(value) + "\"" +
                          (name == "TEMP"
                               ? ": the process's temporary folder, fixed on first use, is gone"
                               : ""));
    }
}

std::vector<std::string> changesBetween(const ProcessState& before, const ProcessState& after)
{
    std::vector<std::string> changes;
    compareEnvironments(before, after, changes);
    if (after.folder != before.folder)
        changes.push_back("current folder " + after.folder + " (was " + before.folder + ")");
    if (after.umask != before.umask)
        changes.push_back("umask " + after.umask + " (was " + before.umask + ")");
    if (after.blocked != before.blocked)
        changes.push_back("blocked signals " + after.blocked + " (was " + before.blocked + ")");
    for (const auto& [signal, action] : after.actions)
        if (before.actions.at(signal) != action)
            changes.push_back("signal " + std::to_string(signal) + ": " + action + " (was " +
                              before.actions.at(signal) + ")");
    if (after.descriptors != before.descriptors)
        changes.push_back("descriptor limits " + after.descriptors + " (was " + before.descriptors +
                          ")");
    if (after.locale != before.locale)
        changes.push_back("locale " + after.locale + " (was " + before.locale + ")");
    for (const auto& [pid, child] : after.children)
        if (!before.children.count(pid))
            changes.push_back("child process " + std::to_string(pid) + " (" + child.name + ") " +
                              (child.state == 'Z' ? "ended but was not reaped" : "still runs"));
    return changes;
}

/// Adds a failure listing what changed since before; false when nothing did.
bool reportChanges(const ProcessState& before, const char* what)
{
    const std::vector<std::string> changes = changesBetween(before, currentState());
    if (changes.empty())
        return false;
    std::string text;
    for (const std::string& change : changes)
        text += "\n  " + change;
    ADD_FAILURE() << what
                  << " left the process changed for the tests after it (restore what a test "
                  << "changes, reap the children it starts):" << text;
    return true;
}

/// Checks each test, and each suite as a whole for what its set-up and tear-down left (only when
/// none of its tests was found out already).
class ProcessStateCheck : public testing::EmptyTestEventListener
{
    void OnTestSuiteStart(const testing::TestSuite&) override
    {
        mySuiteStart = currentState();
        myTestLeftChanges = false;
    }
    void OnTestSuiteEnd(const testing::TestSuite&) override
    {
        if (!myTestLeftChanges)
            reportChanges(mySuiteStart, "The test suite's set-up or tear-down");
    }
    void OnTestStart(const testing::TestInfo&) override { myTestStart = currentState(); }
    void OnTestEnd(const testing::TestInfo&) override
    {
        myTestLeftChanges = reportChanges(myTestStart, "The test") || myTestLeftChanges;
    }

    ProcessState mySuiteStart;
    ProcessState myTestStart;
    bool myTestLeftChanges = false;
};

// The listeners see the suites in the order they run; the failures of a test's check count as
// the test's own.
const bool theCheckIsListening =
    (testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateCheck), true);

} // namespace
