// An application of the interrupt manager for the end-to-end tests: it opens the operation
// "Frame" (with the dialog unless said otherwise), polls as a long computation would, and
// prints what it saw as "name=value" lines.
//
//   interrupt_app cancel    the dialog asks to interrupt: the poll says so, the callback runs once
//   interrupt_app died      the dialog ends on its own: the next polls interrupt through SIGINT
//   interrupt_app pause     the dialog pauses: a poll waits until it resumes
//   interrupt_app vanish    the dialog pauses and ends: the wait ends
//   interrupt_app sigint    SIGINT while the dialog runs interrupts the operation
//   interrupt_app user      SIGINT with a user handler and no dialog runs the handler
//   interrupt_app default   SIGINT with neither keeps its default action
//   interrupt_app title     the dialog with a title, not interruptible (its arguments)
//   interrupt_app unnamed   the dialog for an operation without a name
#include <UT/UT_Interrupt.h>
#include <UT/UT_SharedMem.h>
#include <UT/UT_SignalPlatform.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<int> theCallbacks{0};

void countCallback()
{
    ++theCallbacks;
}

void interruptFromSignal()
{
    UTinterruptSingleton()->interrupt();
}

/// Polls as a computation would, the ticker moved on each time, until interrupted or for
/// about limitMs.
int pollUntilInterrupted(UT_Interrupt* boss, int limitMs)
{
    for (int waited = 0; waited < limitMs; waited += 5)
    {
        UT_InterruptTesting::advanceTicker(2);
        if (boss->checkInterrupted(50))
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

/// Waits until the dialog has written its arguments and text to its log.
void waitForDialogLog()
{
    const char* name = std::getenv("FAKE_DIALOG_LOG");
    for (int i = 0; name && i < 5000; ++i)
    {
        if (FILE* log = std::fopen(name, "r"))
        {
            char text[4096] = {};
            const size_t n = std::fread(text, 1, sizeof(text) - 1, log);
            std::fclose(log);
            if (std::strstr(text, "text=") && n > 0 && text[n - 1] == '\n')
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool segmentExists()
{
    char name[64];
    UT_SharedMemTesting::segmentName(getpid(), name, sizeof(name));
    struct stat st;
    return stat((std::string("/dev/shm") + name).c_str(), &st) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const std::string mode = argv[1];
    UT_Interrupt* boss = UTinterruptSingleton();
    boss->setEnabled(1, false);
    boss->pushInterruptCallback(countCallback);

    if (mode == "default")
    {
        boss->beginOperation("Frame", false, nullptr);
        std::printf("ready\n");
        std::fflush(stdout);
        UTraiseSignal(2);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::printf("survived\n");
        return 0;
    }
    if (mode == "user")
    {
        boss->setSignalHandler(interruptFromSignal);
        boss->beginOperation("Frame", false, nullptr);
        UTraiseSignal(2);
        for (int i = 0; i < 1000 && !boss->isInterrupted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::printf("interrupted=%d callbacks=%d dialog=%d\n", boss->isInterrupted(), theCallbacks.load(),
                    boss->isDialogActive());
        boss->endOperation();
        boss->setSignalHandler(nullptr);
        std::printf("alive=1\n");
        return 0;
    }

    if (mode == "title")
    {
        boss->setName("Renderer");
        boss->setInterruptible(false, false, nullptr);
        boss->beginOperation("Outer", false, nullptr);
        boss->setTitle("Saving");
        boss->beginOperation("Frame", true, nullptr);
    }
    else
        boss->beginOperation(mode == "unnamed" ? nullptr : "Frame", true, nullptr);
    std::printf("dialog=%d\n", boss->isDialogActive());
    std::fflush(stdout);
    if (boss->isDialogActive())
        waitForDialogLog();

    if (mode == "sigint")
    {
        // Give the dialog a moment to start, so that it is running when the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        UTraiseSignal(2);
        for (int i = 0; i < 1000 && !boss->isInterrupted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (mode == "pause" || mode == "vanish")
    {
        // Wait until the dialog has paused, then poll once: the poll waits for the resume.
        unsigned char* block = static_cast<unsigned char*>(boss->address());
        for (int i = 0; i < 2000 && __atomic_load_n(reinterpret_cast<int*>(block), __ATOMIC_SEQ_CST) != 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::atomic<bool> sawWaiting{false};
        std::atomic<bool> done{false};
        std::thread watcher([&]
                            {
                                while (!done)
                                {
                                    if (boss->isWaitingForResume())
                                        sawWaiting = true;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                }
                            });
        UT_InterruptTesting::advanceTicker(2);
        const int interrupted = boss->checkInterrupted(10);
        done = true;
        watcher.join();
        std::printf("waited=%d after=%d waiting=%d\n", sawWaiting.load(), interrupted, boss->isWaitingForResume());
    }

    const int limit = mode == "title" || mode == "unnamed" ? 0 : mode == "pause" ? 300 : 5000;
    const int interrupted = pollUntilInterrupted(boss, limit);
    // More polls: an interruption the dialog asked for calls the callback only once.
    for (int i = 0; i < 5; ++i)
    {
        UT_InterruptTesting::advanceTicker(2);
        boss->checkInterrupted(60);
    }
    std::printf("interrupted=%d callbacks=%d\n", interrupted, theCallbacks.load());
    const int dialog = boss->dialogProcess();
    while (boss->depth() > 0)
        boss->endOperation();
    std::printf("closed dialog=%d process=%d segment=%d alive=%d\n", boss->isDialogActive(),
                boss->dialogProcess(), segmentExists(), dialog > 0 && kill(dialog, 0) == 0);
    return 0;
}
