#include <UT/UT_ChildProcess.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_SignalPlatform.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"
#include "../support/ProcessState.h"
#include "../support/TimerSignals.h"
#include "Eventually.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const char* const theChild = QUILLON_PROG_PROC_CHILD;

/// A null-terminated argument vector over owned words.
struct Argv
{
    explicit Argv(std::vector<std::string> w) : words(std::move(w))
    {
        for (std::string& word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    const char* const* get() const { return pointers.data(); }

    std::vector<std::string> words;
    std::vector<char*> pointers;
};

std::string buildLine(const std::vector<std::string>& words)
{
    UT_TextBuffer line;
    UTbuildCommandLine(line, Argv(words).get());
    return line.c_str();
}

std::vector<std::string> splitLine(const std::string& line)
{
    UT_StringArray words;
    UTsplitCommandLine(line.c_str(), words);
    std::vector<std::string> result;
    for (int64_t i = 0; i < words.size(); ++i)
        result.emplace_back(words[i].c_str());
    return result;
}

/// The process state letter from /proc/<pid>/stat, or 0 when there is no such process.
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return 0;
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

std::vector<int> readIds(const std::string& path)
{
    std::ifstream in(path);
    std::vector<int> ids;
    for (int id; in >> id;)
        ids.push_back(id);
    return ids;
}

/// True once pid is no child of this process: reaped. Opens no descriptor, and takes no status.
bool reaped(int pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
           errno == ECHILD;
}

/// Lowers the soft limit of open descriptors for one scope; with fill, also takes every number
/// still free below it, so that no descriptor at all can be opened. Both come back at the end.
class LoweredDescriptorLimit
{
public:
    LoweredDescriptorLimit(rlim_t limit, bool fill)
    {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &mySaved), 0);
        const int source = open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_GE(source, 0);
        rlimit lowered = mySaved;
        lowered.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        if (source < 0)
            return;
        myTaken.push_back(source);
        for (int fd; fill && (fd = fcntl(source, F_DUPFD_CLOEXEC, 0)) >= 0;)
            myTaken.push_back(fd);
    }
    ~LoweredDescriptorLimit()
    {
        for (int fd : myTaken)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &mySaved);
    }
    LoweredDescriptorLimit(const LoweredDescriptorLimit&) = delete;
    LoweredDescriptorLimit& operator=(const LoweredDescriptorLimit&) = delete;

private:
    rlimit mySaved = {};
    std::vector<int> myTaken;
};

std::vector<int> theStates;
void recordState(int state)
{
    theStates.push_back(state);
}

/// The child that killAtFirstPause ends; -1 once it has.
int theChildToEnd = -1;
/// Records the state and kills theChildToEnd when it is first told that the wait goes on.
void killAtFirstPause(int state)
{
    recordState(state);
    if (state == UT_WAIT_CONTINUES && theChildToEnd > 0)
    {
        kill(theChildToEnd, SIGKILL);
        theChildToEnd = -1;
    }
}
} // namespace

TEST(UT_ChildProcess, CommandLineQuotesWordsAsTheChildReadsThem)
{
    struct Case
    {
        std::vector<std::string> words;
        const char* line;
    };
    const Case cases[] = {
        // A blank, an empty word, a quote inside, a backslash before a quote.
        {{"a b", "", "x\"y", "c\\\"q"}, "\"a b\" \"\" x\\\"y c\\\\\\\"q"},
        // A quoted word ending in a backslash keeps it through the closing quote.
        {{"a b\\"}, "\"a b\\\\\""},
        {{"end\\", "mid\\dle"}, "end\\ mid\\dle"},
        {{"tab\there", "\\\\\""}, "\"tab\there\" \\\\\\\\\\\""},
        {{"prog"}, "prog"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(buildLine(c.words), c.line);
        EXPECT_EQ(splitLine(c.line), c.words) << c.line;
    }

    char small[8];
    const Argv argv({"a b", "c"});
    EXPECT_EQ(UTbuildCommandLine(small, sizeof(small), argv.get()), 7);
    EXPECT_STREQ(small, "\"a b\" c");
    EXPECT_EQ(UTbuildCommandLine(small, 4, argv.get()), 7);
    EXPECT_STREQ(small, "\"a ");
}

TEST(UT_ChildProcess, CommandLineAgreesWithPythonList2cmdline)
{
    if (!oracle::pythonHas())
        GTEST_SKIP() << "python3 is not installed";
    // Words of blanks, tabs, quotes and backslashes (runs of them at the end too), and empty
    // words; one case per line, its words hex-encoded and separated by commas.
    std::mt19937 random(26);
    const char alphabet[] = {'a', 'b', ' ', '\t', '"', '\\', '\\'};
    std::vector<std::vector<std::string>> cases;
    std::ostringstream input;
    for (int n = 0; n < 400; ++n)
    {
        std::vector<std::string> words(1 + random() % 4);
        for (std::string& word : words)
            for (unsigned k = random() % 7; k > 0; --k)
                word += alphabet[random() % sizeof(alphabet)];
        cases.push_back(words);
        for (size_t w = 0; w < words.size(); ++w)
        {
            input << (w ? "," : "") << "x";
            for (unsigned char c : words[w])
                input << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
        }
        input << "\n";
    }
    const oracle::Result python = oracle::runPython(
        "import subprocess, sys\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    words = [bytes.fromhex(w[1:]).decode() for w in line.split(',')]\n"
        "    print(subprocess.list2cmdline(words).encode().hex())\n",
        input.str());
    ASSERT_TRUE(python.exited(0));
    std::istringstream lines(python.output);
    for (const std::vector<std::string>& words : cases)
    {
        std::string hex;
        ASSERT_TRUE(std::getline(lines, hex));
        std::string expected;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            expected += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        const std::string line = buildLine(words);
        EXPECT_EQ(line, expected);
        EXPECT_EQ(splitLine(line), words) << line;
    }
}

TEST(UT_ChildProcess, WaitReturnsTheExitCode)
{
    for (int code : {0, 1, 7, 255})
    {
        const Argv argv({theChild, "exit", std::to_string(code)});
        const int pid = UTstartProcess(argv.get(), false);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(UTwaitForProcess(pid), code);
        // Collected: the child is reaped and its entry gone.
        EXPECT_EQ(processState(pid), 0);
        int again = -5;
        EXPECT_FALSE(UTwaitForProcess(pid, again));
        EXPECT_EQ(again, -5);
    }

    // A process ended by a signal gives 128 + the signal.
    const Argv sleeper({theChild, "sleep", "20000"});
    const int pid = UTstartProcess(sleeper.get(), false);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    int code = 0;
    EXPECT_TRUE(UTwaitForProcess(pid, code));
    EXPECT_EQ(code, 128 + SIGTERM);
}

TEST(UT_ChildProcess, WaitCallbackSeesBeginWaitingAndEnd)
{
    UTsetProcessWaitCallback(recordState);
    theStates.clear();
    const Argv argv({theChild, "sleep", "80"});
    const int pid = UTstartProcess(argv.get(), false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(UTwaitForProcess(pid), 0);
    ASSERT_GE(theStates.size(), 3u);
    EXPECT_EQ(theStates.front(), 0);
    EXPECT_EQ(theStates.back(), 2);
    for (size_t i = 1; i + 1 < theStates.size(); ++i)
        EXPECT_EQ(theStates[i], 1);

    // An id that cannot be opened: 0 at once, and still the begin and end states.
    theStates.clear();
    EXPECT_EQ(UTwaitForProcess(pid), 0);
    EXPECT_EQ(theStates, (std::vector<int>{0, 2}));
    UTsetProcessWaitCallback(nullptr);
    EXPECT_EQ(UTwaitForProcess(-3), 0);
}

TEST(UT_ChildProcess, WaitCallbackIsToldWhileSignalsArrive)
{
    // Each signal ends the 10 ms pause early; the pause must still end on time, so that the
    // callback hears of the wait (and here ends the child) long before the child would end.
    const Argv argv({theChild, "sleep", "3000"});
    const int pid = UTstartProcess(argv.get(), false);
    ASSERT_GT(pid, 0);
    theStates.clear();
    theChildToEnd = pid;
    UTsetProcessWaitCallback(killAtFirstPause);
    int code = -1;
    {
        support::TimerSignals signals;
        EXPECT_TRUE(UTwaitForProcess(pid, code));
        EXPECT_GT(signals.handled(), 0);
    }
    UTsetProcessWaitCallback(nullptr);
    theChildToEnd = -1;
    EXPECT_EQ(code, 128 + SIGKILL) << "the callback was not told before the child's own end";
}

TEST(UT_ChildProcess, AProgramThatCannotRunIsAStartFailure)
{
    TestFolder folder;
    folder.writeFile("not-executable", "#!/bin/sh\nexit 0\n", 0644);
    struct Case
    {
        std::string program;
        int error;
    };
    const Case cases[] = {{"/nonexistent/program", ENOENT}, {folder.path("not-executable"), EACCES}};
    for (const Case& c : cases)
    {
        const Argv argv({c.program, "first arg"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(UTstartProcess(argv.get(), false), -1);
        const std::string expected = "Failed to run " + c.program + " with error " +
                                     std::to_string(c.error) + ": " + std::strerror(c.error) +
                                     "\nArgument list:\n   0: " + c.program + "\n   1: first arg\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    }
    const char* const none[] = {nullptr};
    EXPECT_EQ(UTstartProcess(none, false), -1);
}

TEST(UT_ChildProcess, StartCommandSplitsTheTextIntoWords)
{
    TestFolder folder;
    const std::string out = folder.path("mask");
    const int pid = UTstartCommand((std::string(theChild) + " 'sigmask' \"" + out + "\"").c_str(), false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(UTwaitForProcess(pid), 0);
    std::ifstream written(out);
    std::string line;
    EXPECT_TRUE(std::getline(written, line));
    EXPECT_EQ(line.rfind("SigBlk:", 0), 0u);

    for (const char* blank : {"", "   ", " \t "})
        EXPECT_EQ(UTstartCommand(blank, false), -1) << '"' << blank << '"';
    EXPECT_EQ(UTstartCommand(nullptr, false), -1);
}

TEST(UT_ChildProcess, EndedChildrenNeverAnswerAlive)
{
    EXPECT_TRUE(UTisProcessAlive(getpid()));
    EXPECT_TRUE(UTprocessExists(getpid()));
    EXPECT_TRUE(UTprocessIdListed(getpid()));
    for (int bad : {-1, 0})
    {
        EXPECT_FALSE(UTisProcessAlive(bad));
        EXPECT_FALSE(UTprocessExists(bad));
        EXPECT_FALSE(UTisRunning(bad));
    }

    const Argv argv({theChild, "exit", "5"});
    const int pid = UTstartProcess(argv.get(), false);
    ASSERT_GT(pid, 0);
    // Ended but not collected: a zombie, which neither test takes for a running process.
    ASSERT_TRUE(eventually([&] { return processState(pid) == 'Z'; }));
    EXPECT_FALSE(UTisProcessAlive(pid));
    EXPECT_FALSE(UTprocessExists(pid));
    EXPECT_TRUE(UTprocessIdListed(pid));

    int code = -1;
    EXPECT_FALSE(UTisRunning(pid, &code));
    EXPECT_EQ(code, 5);
    EXPECT_EQ(processState(pid), 0) << "collected, so reaped";
    EXPECT_FALSE(UTprocessIdListed(pid));
    // The entry is gone; the id can no longer be opened.
    code = -1;
    EXPECT_FALSE(UTisRunning(pid, &code));
    EXPECT_EQ(code, -1);

    const Argv sleeper({theChild, "sleep", "20000"});
    const int running = UTstartProcess(sleeper.get(), false);
    ASSERT_GT(running, 0);
    EXPECT_TRUE(UTisRunning(running));
    EXPECT_TRUE(UTisProcessAlive(running));
    EXPECT_TRUE(UTprocessExists(running));
    UTkillProcess(running, false);
    EXPECT_EQ(processState(running), 0) << "a killed child is reaped";
}

TEST(UT_ChildProcess, KillingATreeTakesThreeGenerations)
{
    TestFolder folder;
    const std::string ids = folder.path("ids");
    const Argv argv({theChild, "tree", "2", ids});
    const int root = UTstartProcess(argv.get(), false);
    ASSERT_GT(root, 0);
    ASSERT_TRUE(eventually([&] { return readIds(ids).size() == 3; }));
    const std::vector<int> tree = readIds(ids);
    EXPECT_EQ(tree[0], root);

    testing::internal::CaptureStderr();
    UTkillProcess(root, true, true);
    const std::string report = testing::internal::GetCapturedStderr();
    for (int pid : tree)
        EXPECT_TRUE(eventually([&] { return !UTprocessExists(pid); })) << pid;
    EXPECT_EQ(processState(root), 0) << "the killed child is reaped";

    // Each process is reported before it is killed, with its program and the frames of its
    // threads.
    char image[4096];
    ASSERT_TRUE(realpath(theChild, image));
    for (int pid : tree)
    {
        const std::string head = "-- KILLING PID " + std::to_string(pid) + " [" + image +
                                 "] --\n-- TRACEBACK BEGIN --\nOTHER THREAD " + std::to_string(pid) +
                                 "\n";
        const size_t at = report.find(head);
        ASSERT_NE(at, std::string::npos) << report;
        const size_t end = report.find("-- TRACEBACK END --\n", at);
        ASSERT_NE(end, std::string::npos) << report;
        EXPECT_NE(report.substr(at, end - at).find(" [main] "), std::string::npos)
            << "the child's main function is among the frames\n" << report;
    }
}

TEST(UT_ChildProcess, KillingWithoutTreeLeavesTheChildren)
{
    TestFolder folder;
    const std::string ids = folder.path("ids");
    const Argv argv({theChild, "tree", "1", ids});
    const int root = UTstartProcess(argv.get(), false);
    ASSERT_GT(root, 0);
    ASSERT_TRUE(eventually([&] { return readIds(ids).size() == 2; }));
    const int child = readIds(ids)[1];

    testing::internal::CaptureStderr();
    UTkillProcess(root, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no report without traceback";
    EXPECT_FALSE(UTprocessExists(root));
    EXPECT_TRUE(UTprocessExists(child));

    // A process the library did not start: its end can be waited for, its code not read.
    std::thread killer([child] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        kill(child, SIGKILL);
    });
    EXPECT_EQ(UTwaitForProcess(child), -1);
    killer.join();
    EXPECT_FALSE(UTprocessExists(child));
}

TEST(UT_ChildProcess, ChildrenStartWithoutTheLibrarysBlockedSignals)
{
    // The block lasts in the thread that asked for it: this one gets its own mask back.
    support::SignalMask mask;
    UTblockAsynchronousSignals();
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    ASSERT_EQ(sigismember(&mine, SIGTERM), 1) << "the library blocks TERM in its threads";

    TestFolder folder;
    const std::string out = folder.path("mask");
    const Argv argv({theChild, "sigmask", out});
    const int pid = UTstartProcess(argv.get(), false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(UTwaitForProcess(pid), 0);
    std::ifstream written(out);
    std::string label, hex;
    ASSERT_TRUE(written >> label >> hex);
    const unsigned long long blocked = std::stoull(hex, nullptr, 16);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        EXPECT_EQ(blocked & (1ull << (signal - 1)), 0u) << "signal " << signal;
}

TEST(UT_ChildProcess, ReleasedChildrenAreReapedOnceTheyEnd)
{
    // Children that end one after another, the first while the others are still being handed
    // over; each is left running until it ends by itself.
    std::vector<int> released;
    for (const char* ms : {"300", "0", "150", "50", "600"})
    {
        const Argv argv({theChild, "sleep", ms});
        const int pid = UTstartProcess(argv.get(), false);
        ASSERT_GT(pid, 0);
        UTreleaseProcess(pid);
        released.push_back(pid);
    }
    EXPECT_NE(processState(released.back()), 0) << "released, not killed";
    for (int pid : released)
        EXPECT_TRUE(eventually([pid] { return processState(pid) == 0; })) << pid;

    // An id the library holds no entry for is left alone: a child the program started itself
    // keeps its exit status for its own wait.
    const Argv argv({theChild, "exit", "4"});
    pid_t own = -1;
    ASSERT_EQ(posix_spawn(&own, theChild, nullptr, nullptr, const_cast<char* const*>(argv.get()),
                          UTenviron()),
              0);
    UTreleaseProcess(own);
    ASSERT_TRUE(eventually([own] { return processState(own) == 'Z'; }));
    // The library's thread, were it waiting for it, has had time to take it.
    const Argv quick({theChild, "exit", "0"});
    const int last = UTstartProcess(quick.get(), false);
    ASSERT_GT(last, 0);
    UTreleaseProcess(last);
    EXPECT_TRUE(eventually([last] { return processState(last) == 0; }));
    int status = 0;
    ASSERT_EQ(waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
}

TEST(UT_ChildProcess, ChildrenAreReleasedFromSeveralThreadsAtOnce)
{
    // Releases race with the library's thread as it finds nothing left and ends, and with
    // each other as they start it again.
    std::vector<std::vector<int>> started(4);
    std::vector<std::thread> threads;
    for (std::vector<int>& mine : started)
        threads.emplace_back([&mine] {
            const Argv argv({theChild, "exit", "0"});
            for (int i = 0; i < 50; ++i)
            {
                const int pid = UTstartProcess(argv.get(), false);
                UTreleaseProcess(pid);
                mine.push_back(pid);
                if (i % 10 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<int>& mine : started)
        for (int pid : mine)
        {
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(eventually([pid] { return processState(pid) == 0; })) << pid;
        }
}

TEST(UT_ChildProcess, ChildrenStartedWhileNoDescriptorIsFreeAreReapedOnceReleased)
{
    // Started with no descriptor for a handle: the releases cannot start the library's thread
    // either. The release made once descriptors are free again reaps them all, and the child
    // that was not released keeps its exit status for its waiter.
    const Argv quick({theChild, "exit", "0"});
    std::vector<int> released;
    int kept = -1;
    {
        LoweredDescriptorLimit none(64, true);
        ASSERT_LT(open("/dev/null", O_RDONLY | O_CLOEXEC), 0) << "a descriptor is still free";
        for (int i = 0; i < 5; ++i)
        {
            const int pid = UTstartProcess(quick.get(), false);
            ASSERT_GT(pid, 0);
            UTreleaseProcess(pid);
            released.push_back(pid);
        }
        const Argv four({theChild, "exit", "4"});
        kept = UTstartProcess(four.get(), false);
        ASSERT_GT(kept, 0);
    }
    ASSERT_TRUE(eventually([kept] { return processState(kept) == 'Z'; }));
    const int last = UTstartProcess(quick.get(), false);
    ASSERT_GT(last, 0);
    UTreleaseProcess(last);
    released.push_back(last);
    EXPECT_TRUE(eventually([&] { return std::all_of(released.begin(), released.end(), reaped); }))
        << "released children were left unreaped";
    EXPECT_EQ(UTwaitForProcess(kept), 4);
}

TEST(UT_ChildProcess, ReleasedChildrenAreReapedAfterTheDescriptorLimitIsLowered)
{
    // The library's thread watches a handle for each of them; the limit falls below their
    // number while they run.
    support::DescriptorLimit room(512);
    ASSERT_TRUE(room.reached());
    const Argv sleeper({theChild, "sleep", "300"});
    std::vector<int> released;
    for (int i = 0; i < 100; ++i)
    {
        const int pid = UTstartProcess(sleeper.get(), false);
        ASSERT_GT(pid, 0);
        UTreleaseProcess(pid);
        released.push_back(pid);
    }
    LoweredDescriptorLimit lowered(64, false);
    EXPECT_TRUE(eventually([&] { return std::all_of(released.begin(), released.end(), reaped); }))
        << "released children were left unreaped";
}

namespace
{
/// Whether every thread of the process but the calling one is inside a system call (waiting,
/// as a thread that has nothing to do), none running its own code.
bool otherThreadsWait()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    const std::string self = std::to_string(gettid());
    bool waiting = true;
    while (const dirent* entry = readdir(tasks))
    {
        const std::string task = entry->d_name;
        if (task == "." || task == ".." || task == self)
            continue;
        std::ifstream syscall("/proc/self/task/" + task + "/syscall");
        std::string first;
        // "running" for a thread outside any system call; gone threads read nothing.
        if (syscall >> first && first == "running")
            waiting = false;
    }
    closedir(tasks);
    return waiting;
}
} // namespace

TEST(UT_ChildProcess, AForkedChildReleasesChildrenOfItsOwn)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer ends a child forked from threads once it starts one";
#endif
    // The fork is made while the library's thread waits for a released child of the parent:
    // the forked child has no such thread, and the parent's children are not its own.
    const Argv sleeper({theChild, "sleep", "400"});
    const int running = UTstartProcess(sleeper.get(), false);
    ASSERT_GT(running, 0);
    UTreleaseProcess(running);
    // Once the thread is inside its wait, not while it is still setting the wait up: a copy
    // forked while another thread is inside the address sanitizer's allocator (which takes no
    // part in fork) finds the allocator locked for good.
    ASSERT_TRUE(eventually(otherThreadsWait));
    const pid_t forked = fork();
    ASSERT_GE(forked, 0);
    if (forked == 0)
    {
        const Argv quick({theChild, "exit", "0"});
        const int pid = UTstartProcess(quick.get(), false);
        if (pid <= 0)
            _exit(2);
        UTreleaseProcess(pid);
        _exit(eventually([pid] { return processState(pid) == 0; }) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(forked, &status, 0), forked);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the forked child's released child was not reaped: " << status;
    EXPECT_TRUE(eventually([running] { return processState(running) == 0; }));
}
