// A child program for the tests of forked copies. Each copy runs a command and waits for it,
// reads a command's output through a pipe stream, makes a unique pipe, and ends through the
// runtime's exit or through UTexitProcess; an alarm ends a copy that hangs.
//
//   fork_copy_child LOOP COPIES
// One thread loops in a call of the library while the main thread forks copies, one after
// another, ending them through the two exits in turn. LOOP is one of the loops in theLoops.
// Writes "copies=<forked>", "hung=<ended by the alarm>" and "failed=<copies whose calls failed
// or that ended otherwise>"; forks no more copies once one has hung.
//
//   fork_copy_child while-exiting
// The main thread ends through UTexitProcess, and one of its exit callbacks waits for a thread
// that forks a copy while the callbacks run. That thread writes "copy=<ended|hung|failed>"; an
// alarm ends the program should it hang.
#include <UT/UT_ChildProcess.h>
#include <UT/UT_Exit.h>
#include <UT/UT_PipeCapture.h>
#include <UT/UT_PipeProcess.h>
#include <UT/UT_ShellCommand.h>
#include <UT/UT_SignalPlatform.h>
#include <UT/UT_ThreadLimits.h>

#include <tbb/parallel_for.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
/// How long a copy may take before its alarm counts it as hung.
constexpr unsigned theCopySeconds = 10;

std::atomic<bool> theStop{false};

void utNothing(void*) {}

/// The library's calls that the thread loops in, each taking one of the locks a copy needs.
struct Loop
{
    const char* name;
    void (*setUp)();
    void (*once)();
};

const Loop theLoops[] = {
    {"unique-pipes", nullptr,
     []
     {
         char name[256];
         const int fd = UTcreateUniquePipe(name);
         if (fd >= 0)
             close(fd);
     }},
    // An id the library holds no entry for.
    {"release", nullptr, [] { UTreleaseProcess(999999999); }},
    {"exit-callbacks", nullptr,
     []
     {
         UTaddExitCallback(utNothing, nullptr);
         UTremoveExitCallback(utNothing, nullptr);
     }},
    {"signal-mask", nullptr,
     []
     {
         sigset_t mask;
         UTgetChildSignalMask(&mask);
     }},
    // A stream that is not a pipe stream's: only the table is looked through.
    {"pipe-table", nullptr, [] { UTclosePipeProcess(stdout, false); }},
    // A capture that stays, so that the reader thread runs, and one made and dropped.
    {"captures", [] { static UT_PipeCapture theKept; }, [] { UT_PipeCapture passing; }},
    // A scheduler set up with its workers started, set up anew again and again. The set-up
    // holds the lock nearly all its time: without a pause the fork, whose waiter is woken only
    // to find the lock taken again, waited about a second for it on a busy machine.
    {"scheduler",
     []
     {
         UTsetMaxThreads(3);
         std::atomic<long> sum{0};
         tbb::parallel_for(0, 100000, [&sum](int i) { sum += i; });
     },
     []
     {
         UTsetMaxThreads(2);
         UTsetMaxThreads(3);
         std::this_thread::sleep_for(std::chrono::microseconds(20));
     }},
};

/// How a copy ended.
enum class CopyEnd
{
    ENDED,  ///< its calls worked and its exit returned
    FAILED, ///< a call failed, or it ended otherwise
    HUNG,   ///< its alarm ended it
};

/// What a copy does; 0 when every call worked.
int utCopyCalls()
{
    if (UTwaitForProcess(UTstartCommand("true", false)) != 0)
        return 1;
    FILE* stream = UTopenPipeProcess("echo copy", "r");
    if (!stream)
        return 1;
    char text[16] = {};
    const size_t n = std::fread(text, 1, sizeof(text) - 1, stream);
    if (UTclosePipeProcess(stream, true) != 0 || n != 5 || std::strcmp(text, "copy\n") != 0)
        return 1;
    char name[256];
    const int fd = UTcreateUniquePipe(name);
    if (fd < 0)
        return 1;
    close(fd);
    return 0;
}

/// Forks a copy that makes its calls and ends through UTexitProcess or the runtime's exit.
CopyEnd utRunCopy(bool exitProcess)
{
    std::fflush(stdout);
    const pid_t copy = fork();
    if (copy < 0)
        return CopyEnd::FAILED;
    if (copy == 0)
    {
        alarm(theCopySeconds);
        const int code = utCopyCalls();
        if (exitProcess)
            UTexitProcess(code);
        std::exit(code);
    }
    int status = 0;
    while (waitpid(copy, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return CopyEnd::HUNG;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CopyEnd::ENDED : CopyEnd::FAILED;
}

int utForkWhileLooping(const Loop& loop, int copies)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's pthread_once, unlike the C library's, does not start again in a
    // copy forked while another thread is inside it: the one-time set-ups that the copies' calls
    // reach (the pipes' folder, the shell's keywords) are done before the loop starts.
    UTneedsShell("true");
    char name[256];
    close(UTcreateUniquePipe(name));
#endif
    if (loop.setUp)
        loop.setUp();
    std::thread looping(
        [&loop]
        {
            while (!theStop.load())
                loop.once();
        });
    int forked = 0, hung = 0, failed = 0;
    while (forked < copies && hung == 0)
    {
        const CopyEnd end = utRunCopy(forked % 2 != 0);
        ++forked;
        hung += end == CopyEnd::HUNG;
        failed += end == CopyEnd::FAILED;
    }
    theStop.store(true);
    looping.join();
    std::printf("copies=%d\nhung=%d\nfailed=%d\n", forked, hung, failed);
    return 0;
}

std::atomic<bool> theCallbackRuns{false};
std::thread* theForker = nullptr;

/// The exit callback that waits for the thread that forks.
void utWaitForForker(void*)
{
    theCallbackRuns.store(true);
    theForker->join();
}

[[noreturn]] void utForkWhileExiting()
{
    alarm(2 * theCopySeconds);
    std::thread forker(
        []
        {
            while (!theCallbackRuns.load())
                std::this_thread::yield();
            const CopyEnd end = utRunCopy(true);
            std::printf("copy=%s\n", end == CopyEnd::ENDED  ? "ended"
                                     : end == CopyEnd::HUNG ? "hung"
                                                            : "failed");
            std::fflush(stdout);
        });
    theForker = &forker;
    UTaddExitCallback(utWaitForForker, nullptr);
    UTexitProcess(0);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "while-exiting") == 0)
        utForkWhileExiting();
    if (argc != 3)
        return 2;
    const int copies = std::atoi(argv[2]);
    for (const Loop& loop : theLoops)
        if (std::strcmp(loop.name, argv[1]) == 0 && copies > 0)
            return utForkWhileLooping(loop, copies);
    return 2;
}
