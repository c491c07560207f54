#include "UT_SignalPlatform.h"

#include "UT_EnvControl.h"
#include "UT_ForkHandlers.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_Signal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace
{
/// The system's signal numbers that have a Linux signal of the same meaning.
struct ut_SignalPair
{
    int system;
    int platform;
};
constexpr ut_SignalPair theSignalPairs[] = {
    {1, SIGHUP}, {2, SIGINT}, {3, SIGQUIT}, {4, SIGILL}, {8, SIGFPE}, {11, SIGSEGV}, {15, SIGTERM}, {22, SIGABRT},
};

int utSystemSignal(int linuxSignal)
{
    for (const ut_SignalPair& pair : theSignalPairs)
        if (pair.platform == linuxSignal)
            return pair.system;
    return 0;
}

/// Taken by the signal thread and blocked in every thread.
bool utIsAsynchronous(int linuxSignal)
{
    return linuxSignal == SIGHUP || linuxSignal == SIGINT || linuxSignal == SIGQUIT || linuxSignal == SIGTERM;
}

/// Handled on the thread that raised it. ABRT sent from outside is handed on to the signal
/// thread by the handler; it is not blocked elsewhere, so that abort() and raise() keep working
/// in every thread.
bool utIsFault(int linuxSignal)
{
    return linuxSignal == SIGILL || linuxSignal == SIGFPE || linuxSignal == SIGSEGV || linuxSignal == SIGABRT;
}

constexpr int theAsynchronousSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

/// The signals blocked in every thread, and with waitSet also ABRT: what the signal thread
/// blocks and waits for.
sigset_t utSignalSet(bool waitSet)
{
    sigset_t set;
    sigemptyset(&set);
    for (int linuxSignal : theAsynchronousSignals)
        sigaddset(&set, linuxSignal);
    if (waitSet)
        sigaddset(&set, SIGABRT);
    return set;
}

/// Guards the start of the signal thread and the blocked set; taken through utStartLock.
UT_RecursiveSRWLock theStartLock;
/// The process in which the signal thread runs, 0 before it is started. A forked child sees
/// its parent's id here and knows it has no signal thread.
std::atomic<pid_t> theSignalThreadProcess{0};
pthread_t theSignalThread;
/// The signals the library blocked (those the first blocking thread had not blocked itself).
sigset_t theLibraryBlocked;
bool theLibraryBlockedKnown = false;

thread_local bool theInFaultHandler __attribute__((tls_model("initial-exec"))) = false;

UT_RecursiveSRWLock& utStartLock()
{
    UTinstallForkHandlers();
    return theStartLock;
}

/// Delivers the signal again to the calling thread and lets it through there, so that its
/// disposition acts now (the default action usually ends the process inside this call). The
/// signal is blocked again afterwards. Async-signal-safe.
void utDeliverHere(int linuxSignal)
{
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, linuxSignal);
    raise(linuxSignal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    pthread_sigmask(SIG_BLOCK, &one, nullptr);
}

/// On a thread that does not block an asynchronous signal (one started before the block): hands
/// the signal to the signal thread. A forked child has none; there the signal takes its default
/// action once this handler returns.
void utForwardHandler(int linuxSignal, siginfo_t*, void*)
{
    const int savedErrno = errno;
    if (theSignalThreadProcess.load() == getpid())
        pthread_kill(theSignalThread, linuxSignal);
    else
    {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(linuxSignal, &action, nullptr);
        raise(linuxSignal);
    }
    errno = savedErrno;
}

/// A fault the processor raised: the faulting instruction runs again when the handler returns.
bool utIsProcessorFault(int linuxSignal, const siginfo_t* info)
{
    return (linuxSignal == SIGSEGV || linuxSignal == SIGILL || linuxSignal == SIGFPE || linuxSignal == SIGBUS) &&
           info && info->si_code > 0;
}

void utFaultHandler(int linuxSignal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // ABRT sent from outside belongs to the signal thread; abort() and raise() send it to
    // their own thread, which handles it here.
    if (linuxSignal == SIGABRT && !(info && info->si_code == SI_TKILL && info->si_pid == getpid()))
    {
        utForwardHandler(linuxSignal, info, context);
        errno = savedErrno;
        return;
    }
    const bool outer = theInFaultHandler;
    theInFaultHandler = true;
    const UT_SignalException exception = {info, context};
    UT_SignalHandlerSet::dispatch(utSystemSignal(linuxSignal), &exception, !utIsProcessorFault(linuxSignal, info));
    theInFaultHandler = outer;
    errno = savedErrno;
}

[[noreturn]] void* utSignalThreadMain(void*)
{
    const sigset_t set = utSignalSet(true);
    for (;;)
    {
        siginfo_t info;
        const int linuxSignal = sigwaitinfo(&set, &info);
        if (linuxSignal < 0)
            continue;
        const int signal = utSystemSignal(linuxSignal);
        if (UT_SignalHandlerSet::isArmed(signal))
        {
            const UT_SignalException exception = {&info, nullptr};
            UT_SignalHandlerSet::dispatch(signal, &exception, true);
        }
        else
            utDeliverHere(linuxSignal);
    }
}

/// A forked child has no signal thread: it gets back the mask it would have had without the
/// library, which is also what the programs it executes inherit.
void utUnblockInChild()
{
    pthread_sigmask(SIG_UNBLOCK, &theLibraryBlocked, nullptr);
}

bool utSetAction(int linuxSignal, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(linuxSignal, &action, nullptr) == 0;
}

bool utSetAction(int linuxSignal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return sigaction(linuxSignal, &action, nullptr) == 0;
}
} // namespace

void UTblockAsynchronousSignals()
{
    const sigset_t set = utSignalSet(false);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);

    UT_RecursiveLockScope scope(utStartLock());
    if (theSignalThreadProcess.load() == getpid())
        return;
    if (!theLibraryBlockedKnown)
    {
        sigemptyset(&theLibraryBlocked);
        for (int linuxSignal : theAsynchronousSignals)
            if (!sigismember(&before, linuxSignal))
                sigaddset(&theLibraryBlocked, linuxSignal);
        theLibraryBlockedKnown = true;
        pthread_atfork(nullptr, nullptr, utUnblockInChild);
    }
    // The thread starts with ABRT blocked too, so that an ABRT handed on to it is never run by
    // its handler there.
    const sigset_t waitSet = utSignalSet(true);
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, &waitSet, &mine);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&theSignalThread, &attributes, utSignalThreadMain, nullptr) == 0)
        theSignalThreadProcess.store(getpid());
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &mine, nullptr);
}

void UTgetChildSignalMask(sigset_t* mask)
{
    pthread_sigmask(SIG_BLOCK, nullptr, mask);
    UT_RecursiveLockScope scope(utStartLock());
    if (!theLibraryBlockedKnown)
        return;
    for (int linuxSignal : theAsynchronousSignals)
        if (sigismember(&theLibraryBlocked, linuxSignal))
            sigdelset(mask, linuxSignal);
}

int UTraiseSignal(int signal)
{
    const int linuxSignal = UTplatformSignal(signal);
    if (!linuxSignal)
    {
        errno = EINVAL;
        return -1;
    }
    return utIsAsynchronous(linuxSignal) ? kill(getpid(), linuxSignal) : raise(linuxSignal);
}

void UTwriteSignalSafe(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

bool UTisInFaultHandler()
{
    return theInFaultHandler;
}

int UTplatformSignal(int signal)
{
    for (const ut_SignalPair& pair : theSignalPairs)
        if (pair.system == signal)
            return pair.platform;
    return 0;
}

bool UTarmSignalDispatch(int signal)
{
    const int linuxSignal = UTplatformSignal(signal);
    if (!linuxSignal)
        return false;
    if (utIsAsynchronous(linuxSignal) || linuxSignal == SIGABRT)
        UTblockAsynchronousSignals();
    if (utIsFault(linuxSignal))
        UT_EnvControl::instance();
    return UTrerouteSignal(signal);
}

bool UTrerouteSignal(int signal)
{
    const int linuxSignal = UTplatformSignal(signal);
    if (!linuxSignal)
        return false;
    return utSetAction(linuxSignal, utIsFault(linuxSignal) ? utFaultHandler : utForwardHandler);
}

void UTdisarmSignalDispatch(int signal)
{
    if (const int linuxSignal = UTplatformSignal(signal))
        utSetAction(linuxSignal, SIG_DFL);
}

void UTresetSignalAction(int signal)
{
    const int linuxSignal = UTplatformSignal(signal);
    if (!linuxSignal)
        return;
    const bool ignore = signal == 18 || signal == 19 || signal == 20 || signal == 21 || signal == 25;
    utSetAction(linuxSignal, ignore ? SIG_IGN : SIG_DFL);
}

void UTtakeSignalAction(int signal)
{
    if (const int linuxSignal = UTplatformSignal(signal))
        utDeliverHere(linuxSignal);
}

void UTforkStepSignalStart(UT_ForkStep step)
{
    UT_RecursiveSRWLock& lock = utStartLock();
    switch (step)
    {
    case UT_ForkStep::PREPARE:
        lock.lock();
        return;
    case UT_ForkStep::PARENT:
        lock.unlock();
        return;
    case UT_ForkStep::CHILD:
        lock.unlockInForkedChild();
        return;
    }
}
