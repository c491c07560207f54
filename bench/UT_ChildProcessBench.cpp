// Starting a child and waiting for it: /bin/true through UTstartProcess and UTwaitForProcess
// against posix_spawn and waitpid used directly. The library's start adds the signal mask and
// the process handle (a pidfd) that its table keeps; its wait reaps through that handle.

#include <UT/UT_ChildProcess.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
const char* const theTrue[] = {"/bin/true", nullptr};

void BM_StartAndWait(benchmark::State& state)
{
    for (auto _ : state)
    {
        const int pid = UTstartProcess(theTrue, false);
        benchmark::DoNotOptimize(UTwaitForProcess(pid));
    }
}
BENCHMARK(BM_StartAndWait)->Unit(benchmark::kMicrosecond);

void BM_PosixSpawnAndWaitpid(benchmark::State& state)
{
    for (auto _ : state)
    {
        pid_t pid;
        posix_spawn(&pid, theTrue[0], nullptr, nullptr, const_cast<char* const*>(theTrue), environ);
        int status;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_PosixSpawnAndWaitpid)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
