// Signal handler sets and the exit path, each mode in its own process. The program prints what
// it sees, one line at a time; modes that wait for a signal print "ready" first and then sleep
// until the test sends it (and exit with 99 when nothing comes within ten seconds).
//
//   counts               accepted lists, install counts, arming, dispositions, the child mask
//   order                two sets for INT, with and without the stop byte, on the signal thread
//   force-stop           the server's two sets; the force-stop callback exits with 1
//   early-thread         force-stop, with a thread started before the first install
//   fatal-segv|fatal-ill the fatal set; its callback returns
//   fatal-exit           the fatal set; its callback calls UTexitProcess(1) on SIGSEGV
//   abort|abort-exit     the fatal set and abort(); the callback returns or exits with 1
//   wait-fatal           the fatal set, waiting for a signal from outside
//   term-returns         a TERM callback that returns; keep-running when "keep" follows
//   disarmed             a TERM set installed and removed again
//   exit-twice           exit callbacks, then UTexitProcess from two threads at once
//   exit-atexit          exit callbacks run by the runtime's exit when main returns 5
//   exit-registry        duplicates, removal, first and last, clear, and a second run
#include <UT/UT_Exit.h>
#include <UT/UT_Signal.h>
#include <UT/UT_SignalPlatform.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{
pid_t theMainThread = 0;
std::mutex theCallsLock;
std::string theCalls; ///< the letters of the callbacks run, in order
std::atomic<int> theCallCount{0};

void record(char letter)
{
    {
        std::lock_guard<std::mutex> lock(theCallsLock);
        theCalls += letter;
    }
    ++theCallCount;
}

/// The letters recorded so far; clears them.
std::string takeCalls()
{
    std::lock_guard<std::mutex> lock(theCallsLock);
    return std::exchange(theCalls, std::string());
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const char* whereAmI()
{
    return gettid() == theMainThread ? "main thread" : "another thread";
}

/// Waits until the callbacks have run n times in all (or gives up after 5 s).
bool waitForCalls(int n)
{
    for (int i = 0; i < 5000 && theCallCount.load() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return theCallCount.load() >= n;
}

[[noreturn]] void waitForSignal()
{
    say("ready");
    std::this_thread::sleep_for(std::chrono::seconds(10));
    say("no signal came");
    std::exit(99);
}

void onExit(void* data)
{
    say(std::string("exit callback ") + static_cast<const char*>(data) +
        (UTisInStaticTeardown() ? " in static teardown" : ""));
}

// --- callbacks ---

void recordA(int) { record('A'); }
void recordB(int) { record('B'); }
void recordC(const UT_SignalInfo* info)
{
    const bool complete = info->signal == 2 && info->isSignal == 1 && info->exceptionInfo &&
                          info->exceptionInfo->info && info->exceptionInfo->info->si_signo == SIGINT;
    record(complete ? 'C' : 'X');
}

void onForceStop(const UT_SignalInfo* info)
{
    say("Force stopping server! signal " + std::to_string(info->signal) + " on " + whereAmI());
    UTexitProcess(1);
}

void fatalReturns(int signal)
{
    UTwriteSignalSafe(1, "Fatal error!\n");
    UTwriteSignalSafe(1, signal == 11 ? "signal 11\n" : signal == 4 ? "signal 4\n" : signal == 22 ? "signal 22\n" : "other\n");
}

void fatalExits()
{
    UTwriteSignalSafe(1, "Fatal error!\n");
    UTexitProcess(1);
}

/// May run inside a fault handler, which may have interrupted stdio: writes with write(2).
void fatalExitsAnywhere(int signal)
{
    const char digits[] = {char('0' + signal / 10), char('0' + signal % 10), '\0'};
    UTwriteSignalSafe(1, "Fatal error! signal ");
    UTwriteSignalSafe(1, signal < 10 ? digits + 1 : digits);
    UTwriteSignalSafe(1, " on ");
    UTwriteSignalSafe(1, whereAmI());
    UTwriteSignalSafe(1, "\n");
    UTexitProcess(1);
}

void termReturns(int signal)
{
    say("callback " + std::to_string(signal) + " on " + whereAmI());
    ++theCallCount;
}

const int theStopSignals[] = {1, 2, 3, 9, 15};
const int theFatalSignals[] = {4, 5, 22, 7, 8, 10, 11, 12};

std::string heldSignals(const UT_SignalHandlerSet& set)
{
    std::string text;
    for (int s = 1; s < UT_SignalHandlerSet::theSlotCount; ++s)
        if (set.callback(s).isSet())
        {
            if (!text.empty())
                text += ' ';
            text += std::to_string(s);
        }
    return text;
}

std::string disposition(int linuxSignal)
{
    struct sigaction action;
    sigaction(linuxSignal, nullptr, &action);
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL)
        return "default";
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
        return "ignore";
    return "handler";
}

std::string stateOf(int signal, int linuxSignal)
{
    return std::to_string(signal) + ": count " + std::to_string(UT_SignalHandlerSet::installCount(signal)) +
           (UT_SignalHandlerSet::isArmed(signal) ? " armed " : " unarmed ") + disposition(linuxSignal);
}

/// A real fault that the sanitizers do not catch first: a write to a page without access.
void crashWithSegv()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// --- modes ---

int counts()
{
    {
        UT_SignalHandlerSet stop(theStopSignals, 5, UT_SignalCallback(recordA), 0);
        UT_SignalHandlerSet fatal(theFatalSignals, 8, UT_SignalCallback(recordB), 0);
        say("stop set holds " + heldSignals(stop));
        say("fatal set holds " + heldSignals(fatal));
        say(stateOf(2, SIGINT));
        say(stateOf(22, SIGABRT));
        say(stateOf(11, SIGSEGV));

        sigset_t mask, child;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        UTgetChildSignalMask(&child);
        say(std::string("TERM blocked here ") + (sigismember(&mask, SIGTERM) ? "yes" : "no") +
            ", in children " + (sigismember(&child, SIGTERM) ? "yes" : "no") + "; ABRT blocked here " +
            (sigismember(&mask, SIGABRT) ? "yes" : "no"));
        {
            UT_SignalHandlerSet second(2, UT_SignalCallback(recordB));
            say(stateOf(2, SIGINT));
        }
        say(stateOf(2, SIGINT));

        UT_SignalHandlerSet all(0, UT_SignalCallback(recordC));
        say("all holds " + heldSignals(all));
        all.setCallback(2, UT_SignalCallback(), 0);
        say("emptied: " + stateOf(2, SIGINT));
        all.setCallback(2, UT_SignalCallback(recordC), 1);
        all.setCallback(2, UT_SignalCallback(recordA), 1);
        say("replaced twice: " + stateOf(2, SIGINT));
        all.setCallback(9, UT_SignalCallback(recordA), 0);
        all.setCallback(64, UT_SignalCallback(recordA), 0);
        say("all holds " + heldSignals(all));
    }
    say("after: " + stateOf(2, SIGINT));
    say("after: " + stateOf(22, SIGABRT));

    const int twice[] = {2, 2, 0, -3, 64, 99};
    {
        UT_SignalHandlerSet set(twice, 6, UT_SignalCallback(recordA));
        say("listed twice: " + stateOf(2, SIGINT));
    }
    say("listed twice, after: " + stateOf(2, SIGINT));
    {
        UT_SignalHandlerSet none(9, UT_SignalCallback(recordA));
        UT_SignalHandlerSet high(64, UT_SignalCallback(recordA));
        UT_SignalHandlerSet empty(2, UT_SignalCallback());
        say("single 9 holds '" + heldSignals(none) + "', 64 holds '" + heldSignals(high) + "'");
        say("empty callback: " + stateOf(2, SIGINT));
    }

    const UT_SignalCallback number(recordA), info(recordC), plain(fatalExits), marker(SIG_IGN);
    say(std::string("kinds ") + std::to_string(number.kind()) + std::to_string(info.kind()) +
        std::to_string(plain.kind()) + ", equal " + (number == recordA ? "yes" : "no") +
        (number == recordB ? " yes" : " no") + ", marker " + (marker.isRuntimeMarker() ? "yes" : "no") +
        (number.isRuntimeMarker() ? " yes" : " no") + ", empty set " + (UT_SignalCallback().isSet() ? "yes" : "no"));
    return 0;
}

int order()
{
    UT_SignalHandlerSet older(2, UT_SignalCallback(recordA));
    UT_SignalHandlerSet newer(2, UT_SignalCallback(recordB));
    kill(getpid(), SIGINT);
    waitForCalls(2);
    say("without stop: " + takeCalls());
    {
        UT_SignalHandlerSet stopping(2, UT_SignalCallback(recordC), 1);
        UTraiseSignal(2);
        waitForCalls(3);
        // Give a wrongly called older set the time to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        say("with stop: " + takeCalls());
    }
    kill(getpid(), SIGINT);
    waitForCalls(5);
    say("stopping set gone: " + takeCalls());
    return 0;
}

int forceStop(bool earlyThread)
{
    std::atomic<bool> stop{false};
    std::thread early;
    if (earlyThread)
        early = std::thread([&stop] { while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    UT_SignalHandlerSet force(theStopSignals, 5, UT_SignalCallback(onForceStop), 0);
    UT_SignalHandlerSet fatal(theFatalSignals, 8, UT_SignalCallback(fatalExitsAnywhere), 0);
    UTaddExitCallback(onExit, const_cast<char*>("once"));
    if (earlyThread)
    {
        // The early thread does not block TERM: its handler hands the signal on.
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        say(std::string("main blocks TERM ") + (sigismember(&mask, SIGTERM) ? "yes" : "no"));
        pthread_kill(early.native_handle(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::exit(99);
    }
    waitForSignal();
}

int fatal(const char* mode)
{
    const bool exits = std::strcmp(mode, "fatal-exit") == 0 || std::strcmp(mode, "abort-exit") == 0;
    UT_SignalHandlerSet force(theStopSignals, 5, UT_SignalCallback(onForceStop), 0);
    UT_SignalHandlerSet fatal(theFatalSignals, 8, exits ? UT_SignalCallback(fatalExits) : UT_SignalCallback(fatalReturns), 0);
    UTaddExitCallback(onExit, const_cast<char*>("must not run"));

    // Cores of the crashes that take the default action would only clutter the disk.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    say("crashing");
    if (std::strncmp(mode, "abort", 5) == 0)
        std::abort();
    if (std::strcmp(mode, "fatal-ill") == 0)
        __builtin_trap();
    crashWithSegv();
    say("still running");
    return 0;
}

int termReturnsMode(bool keepRunning)
{
    UT_SignalHandlerSet set(15, UT_SignalCallback(termReturns));
    UTsetSignalKeepRunning(keepRunning);
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    say("ready");
    waitForCalls(1);
    // Without keep-running the signal thread ends the process right after the callback.
    std::this_thread::sleep_for(keepRunning ? std::chrono::milliseconds(50) : std::chrono::milliseconds(10000));
    say("still running");
    return 0;
}

int disarmed()
{
    {
        UT_SignalHandlerSet set(15, UT_SignalCallback(termReturns));
    }
    UT_SignalHandlerSet other(2, UT_SignalCallback(termReturns));
    waitForSignal();
}

int exitTwice()
{
    UTsetFirstExitCallback(onExit, const_cast<char*>("first"));
    UTsetLastExitCallback(onExit, const_cast<char*>("last"));
    UTaddExitCallback(onExit, const_cast<char*>("listed 1"));
    UTaddExitCallback(onExit, const_cast<char*>("listed 2"));

    std::atomic<int> waiting{2};
    auto leave = [&waiting](int code)
    {
        --waiting;
        while (waiting.load() > 0)
        {
        }
        UTexitProcess(code);
    };
    std::thread one(leave, 7), two(leave, 8);
    one.join();
    two.join();
    return 0;
}

int exitAtExit()
{
    UTaddExitCallback(onExit, const_cast<char*>("from main's return"));
    say(std::string("exiting ") + (UTisExiting() ? "yes" : "no"));
    return 5;
}

int exitRegistry()
{
    char a[] = "a", b[] = "b";
    auto yesNo = [](bool flag) { return flag ? "yes" : "no"; };
    const bool added = UTaddExitCallback(onExit, a);
    const bool addedAgain = UTaddExitCallback(onExit, a);
    const bool otherData = UTaddExitCallback(onExit, b);
    const bool nullFunction = UTaddExitCallback(nullptr, b);
    say(std::string("add ") + yesNo(added) + " " + yesNo(addedAgain) + " " + yesNo(otherData) + " " +
        yesNo(nullFunction));
    const bool removed = UTremoveExitCallback(onExit, a);
    const bool removedAgain = UTremoveExitCallback(onExit, a);
    say(std::string("remove ") + yesNo(removed) + " " + yesNo(removedAgain));
    UTclearExitCallbacks();
    UTsetFirstExitCallback(onExit, const_cast<char*>("first"));
    UTsetFirstExitCallback(onExit, const_cast<char*>("second first"));
    UTaddExitCallback(onExit, a);
    UTaddExitCallback(onExit, b);
    UTsetLastExitCallback(onExit, const_cast<char*>("last"));
    UTsetLastExitCallback(onExit, const_cast<char*>("second last"));
    say("run 1");
    UTrunExitCallbacks();
    say(std::string("run 2, exiting ") + (UTisExiting() ? "yes" : "no"));
    UTrunExitCallbacks();
    UTaddExitCallback(onExit, const_cast<char*>("too late"));
    UTexitProcess(3);
}
} // namespace

int main(int argc, char** argv)
{
    theMainThread = gettid();
    const char* mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(mode, "counts"))
        return counts();
    if (!std::strcmp(mode, "order"))
        return order();
    if (!std::strcmp(mode, "force-stop"))
        return forceStop(false);
    if (!std::strcmp(mode, "early-thread"))
        return forceStop(true);
    if (!std::strncmp(mode, "fatal-", 6) || !std::strncmp(mode, "abort", 5))
        return fatal(mode);
    if (!std::strcmp(mode, "wait-fatal"))
    {
        UT_SignalHandlerSet fatal(theFatalSignals, 8, UT_SignalCallback(fatalExitsAnywhere), 0);
        UTaddExitCallback(onExit, const_cast<char*>("once"));
        waitForSignal();
    }
    if (!std::strcmp(mode, "term-returns"))
        return termReturnsMode(argc > 2 && !std::strcmp(argv[2], "keep"));
    if (!std::strcmp(mode, "disarmed"))
        return disarmed();
    if (!std::strcmp(mode, "exit-twice"))
        return exitTwice();
    if (!std::strcmp(mode, "exit-atexit"))
        return exitAtExit();
    if (!std::strcmp(mode, "exit-registry"))
        return exitRegistry();
    std::fprintf(stderr, "unknown mode '%s'\n", mode);
    return 2;
}
