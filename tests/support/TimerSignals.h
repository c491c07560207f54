// A timer that signals the calling thread again and again through a handler installed without
// SA_RESTART, as a profiler's or a program's own timer does: every blocking call the thread makes
// meanwhile (a read, an open of a FIFO, a wait) may end early with EINTR.
//
//     support::TimerSignals signals;                 // SIGPROF every 100 microseconds
//     ... calls that must go on through the signals ...
//     EXPECT_GT(signals.handled(), 0);               // the signals did arrive
//
// Another thread that must act only once a waiting call has met signals (open the other end
// of a FIFO, say) calls awaitMore first.
//
// The handler, the thread's signal mask and the timer's absence come back at the end of the
// scope, which must end on the thread that began it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace support
{

class TimerSignals
{
public:
    explicit TimerSignals(long intervalNanoseconds = 100000, int signal = SIGPROF)
        : mySignal(signal)
    {
        theHandled.store(0);
        struct sigaction action = {};
        action.sa_handler = count;
        sigemptyset(&action.sa_mask);
        EXPECT_EQ(sigaction(mySignal, &action, &mySavedAction), 0);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, mySignal);
        pthread_sigmask(SIG_UNBLOCK, &only, &mySavedMask);

        sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = mySignal;
        event.sigev_notify_thread_id = gettid();
        myArmed = timer_create(CLOCK_MONOTONIC, &event, &myTimer) == 0;
        EXPECT_TRUE(myArmed) << "no timer";
        if (!myArmed)
            return;
        const itimerspec every = {{0, intervalNanoseconds}, {0, intervalNanoseconds}};
        EXPECT_EQ(timer_settime(myTimer, 0, &every, nullptr), 0);
    }

    ~TimerSignals()
    {
        if (myArmed)
            timer_delete(myTimer);
        // A signal still pending would meet the old action, which may end the process: it is
        // taken while the signal is blocked, before the action and the mask come back.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, mySignal);
        pthread_sigmask(SIG_BLOCK, &only, nullptr);
        const timespec none = {0, 0};
        while (sigtimedwait(&only, nullptr, &none) == mySignal)
        {
        }
        sigaction(mySignal, &mySavedAction, nullptr);
        pthread_sigmask(SIG_SETMASK, &mySavedMask, nullptr);
    }

    TimerSignals(const TimerSignals&) = delete;
    TimerSignals& operator=(const TimerSignals&) = delete;

    /// The signals the handler has taken since the scope began.
    long handled() const { return theHandled.load(); }

    /// Returns, on any thread, once the handler has taken n more signals (at once without a
    /// timer): a call that the signalled thread kept waiting in all the while has met them.
    void awaitMore(long n) const
    {
        const long until = handled() + n;
        while (myArmed && handled() < until)
            usleep(50);
    }

private:
    static void count(int) { theHandled.fetch_add(1, std::memory_order_relaxed); }

    static inline std::atomic<long> theHandled{0};

    int mySignal;
    bool myArmed = false;
    timer_t myTimer = {};
    struct sigaction mySavedAction = {};
    sigset_t mySavedMask;
};

} // namespace support
