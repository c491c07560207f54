// A child program for the tests of forked copies. One thread loops in a call of the library
// while the main thread forks copies of the process, one after another; each copy runs a
// command and waits for it, reads a command's output through a pipe stream, makes a unique pipe,
// and ends through the runtime's exit or through UTexitProcess, turn about. An alarm ends a copy
// that hangs.
//
//   fork_copy_child LOOP COPIES
// LOOP is one of the loops in theLoops. Writes "copies=<forked>", "hung=<ended by the alarm>"
// and "failed=<copies whose calls failed or that ended otherwise>"; forks no more copies once
// one has hung.
#include <UT/UT_ChildProcess.h>
#include <UT/UT_Exit.h>
#include <UT/UT_PipeCapture.h>
#include <UT/UT_PipeProcess.h>
#include <UT/UT_SignalPlatform.h>
#include <UT/UT_ThreadLimits.h>

#include <tbb/parallel_for.h>

#include <atomic>
#include <cerrno>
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
    // A scheduler set up with its workers started, set up anew again and again.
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
     }},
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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const Loop* loop = nullptr;
    for (const Loop& candidate : theLoops)
        if (std::strcmp(candidate.name, argv[1]) == 0)
            loop = &candidate;
    const int copies = std::atoi(argv[2]);
    if (!loop || copies <= 0)
        return 2;

    if (loop->setUp)
        loop->setUp();
    std::thread looping(
        [loop]
        {
            while (!theStop.load())
                loop->once();
        });
    int forked = 0, hung = 0, failed = 0;
    std::fflush(stdout);
    while (forked < copies && hung == 0)
    {
        const pid_t copy = fork();
        if (copy < 0)
            break;
        if (copy == 0)
        {
            alarm(theCopySeconds);
            const int code = utCopyCalls();
            if (forked % 2)
                UTexitProcess(code);
            std::exit(code);
        }
        ++forked;
        int status = 0;
        while (waitpid(copy, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            ++hung;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    theStop.store(true);
    looping.join();
    std::printf("copies=%d\nhung=%d\nfailed=%d\n", forked, hung, failed);
    return 0;
}
