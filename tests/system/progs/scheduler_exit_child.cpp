// Sets the process-wide scheduler up and runs parallel work on it; then either ends it with the
// exit-time termination called directly ("direct": the set-up is gone afterwards and a second
// call does nothing) or leaves that to the exit callbacks of a normal return ("exit"). Either
// way the process must exit with 0 instead of hanging.
#include <UT/UT_ThreadLimits.h>

#include <tbb/parallel_for.h>

#include <atomic>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool direct = argc > 1 && std::strcmp(argv[1], "direct") == 0;
    UTsetMaxThreads(2);
    if (!UTschedulerActive())
    {
        std::fprintf(stderr, "the scheduler is not set up\n");
        return 1;
    }
#if !defined(__SANITIZE_THREAD__)
    // Wakes the scheduler's workers, so that the termination has threads to wait for. Not
    // under ThreadSanitizer: the loop's task objects come from a pool of the uninstrumented
    // scheduler, whose reuse across threads it would report.
    std::atomic<int> sum{0};
    tbb::parallel_for(0, 1000, [&](int i) { sum += i; });
    if (sum != 499500)
    {
        std::fprintf(stderr, "parallel sum %d\n", sum.load());
        return 1;
    }
#endif
    if (!direct)
        return 0;
    UT_ExitCallbackFunction terminate = UTgetSchedulerTerminator();
    terminate(nullptr);
    if (UTschedulerActive())
    {
        std::fprintf(stderr, "the scheduler is still set up after the termination\n");
        return 1;
    }
    terminate(nullptr);
    return 0;
}
