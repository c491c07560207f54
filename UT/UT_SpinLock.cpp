#include "UT_SpinLock.h"

#include "UT_ElapsedTimer.h"

#include <sched.h>

void UTyieldThread(bool switchThread)
{
    // Both the switch to another thread and the end of the time slice are a yield on Linux.
    (void)switchThread;
    sched_yield();
}

namespace
{
/// One round of backoff before the next attempt. b runs 1, 2, 3 (plain retries), 5, 8, 12
/// (pause b times), 18, 27 (switch thread), 41, 62 (plain retries), then stays at 93 and every
/// further round gives up the time slice.
void utBackOff(int &b)
{
    if (b > 64)
    {
        UTyieldThread(false);
        return;
    }
    if (b >= 5 && b <= 16)
    {
        for (int i = 0; i < b; ++i)
            UTpauseProcessor();
    }
    else if (b >= 17 && b <= 32)
        UTyieldThread(true);
    b += (b + 1) / 2;
}
} // namespace

template <bool RECURSIVE, bool COUNTING>
void UT_SpinLockT<RECURSIVE, COUNTING>::lockContended()
{
    int b = 1;
    do
    {
        countFailure();
        utBackOff(b);
    } while (!attempt());
}

template <bool RECURSIVE, bool COUNTING>
bool UT_SpinLockT<RECURSIVE, COUNTING>::timedLock(int milliseconds)
{
    const double timeout = milliseconds / 1000.0;
    UT_ElapsedTimer watch;
    watch.start();
    int b = 1;
    while (!attempt())
    {
        countFailure();
        if (!(timeout > watch.elapsed()))
            return false;
        utBackOff(b);
    }
    return true;
}

template class UT_SpinLockT<true, true>;
template class UT_SpinLockT<true, false>;
template class UT_SpinLockT<false, true>;
template class UT_SpinLockT<false, false>;
