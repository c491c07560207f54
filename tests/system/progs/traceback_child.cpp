// Child program for the traceback of another process: a second thread and the main thread,
// each parked in a function of its own, the main one below 300 frames of recursion. Prints
// "ready <main id> <second id>" once both are parked, then waits to be killed.
#include <atomic>
#include <cstdio>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<long> theSecond{0};
/// Never set: the parked functions could return in principle, so their frames stay as written.
std::atomic<bool> theEnd{false};

__attribute__((noinline)) void parkSecondThread()
{
    theSecond.store(syscall(SYS_gettid));
    while (!theEnd.load())
        pause();
}

__attribute__((noinline)) int parkMainThread(int depth)
{
    if (depth > 0)
    {
        // Read after the call: every level keeps its frame.
        volatile int level = depth;
        const int below = parkMainThread(depth - 1);
        return below + level;
    }
    while (theSecond.load() == 0)
        usleep(1000);
    std::printf("ready %ld %ld\n", static_cast<long>(getpid()), theSecond.load());
    std::fflush(stdout);
    while (!theEnd.load())
        pause();
    return 0;
}
} // namespace

int main()
{
    std::thread second(parkSecondThread);
    second.detach();
    return parkMainThread(300);
}
