/*
 * Supplies the shared defaults of worker threads, a kind that runs its job in the caller, and two
 * flags kept per calling thread. Job state passes through atomics, stored with release and loaded
 * with acquire, so a thread that reads a new state also sees what was written before it. The flags
 * belong to the calling thread, not to a thread object, so other threads cannot query them here.
 */
#include "UT_Thread.h"

#include "UT_PerThreadTable.h"
#include "UT_ThreadLimits.h"

#include <pthread.h>
#include <sched.h>

namespace
{
/// 1 once the thread has run markCurrentThread. Never destroyed, like every per-thread table.
UT_PerThreadTable<uint8_t>& utThreadBodyFlags()
{
    static auto* theTable = new UT_PerThreadTable<uint8_t>();
    return *theTable;
}

/// 1 while parallel work started from the thread must run serially.
UT_PerThreadTable<uint8_t>& utThreadingDisabledFlags()
{
    static auto* theTable = new UT_PerThreadTable<uint8_t>();
    return *theTable;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// UT_Thread

UT_Thread::~UT_Thread() = default;

void UT_Thread::markCurrentThread()
{
    *utThreadBodyFlags().slotFor(0) = 1;
}

void UT_Thread::finishJob()
{
    // Goes through the virtual setter, so each kind applies its own rules for changing the state.
    setJobState(0);
}

int UT_Thread::isAvailable()
{
    return 1;
}

int UT_Thread::jobState() const
{
    return myJobState.load(std::memory_order_acquire);
}

int UT_Thread::isReusable() const
{
    return myReusable.load(std::memory_order_acquire);
}

void UT_Thread::setReusable(int reusable)
{
    myReusable.store(reusable, std::memory_order_release);
}

int UT_Thread::hasOSThread()
{
    return isAlive(false);
}

bool UT_Thread::launchDefault(UT_ThreadFunc job, void* data)
{
    // The stack size is read at each launch, so a changed setting affects later launches only.
    return launch(job, data, UTdefaultThreadStackSize());
}

// ---------------------------------------------------------------------------------------------
// UT_NullThread

bool UT_NullThread::launch(UT_ThreadFunc job, void* data, int32_t)
{
    // The caller is not marked as a thread body here, so UTisThreadBody inside the job answers as
    // it did before launch.
    setJobState(1);
    if (job) // a null job (a stop request) has nothing to run
        job(data);
    setJobState(0);
    return true;
}

void UT_NullThread::waitForJobState(int) {}

void UT_NullThread::terminate() {}

int UT_NullThread::suspend()
{
    return 0;
}

int UT_NullThread::resume()
{
    return 0;
}

int64_t UT_NullThread::memoryBytes(bool inclusive) const
{
    return inclusive ? static_cast<int64_t>(sizeof(*this)) : 0;
}

int UT_NullThread::isAlive(bool)
{
    return 0;
}

void UT_NullThread::setJobState(int state)
{
    myJobState.store(state, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Per-thread flags

bool UTthreadingEnabledHere()
{
    return *utThreadingDisabledFlags().slotFor(0) == 0;
}

bool UTsetThreadingEnabledHere(bool enable)
{
    uint8_t* disabled = utThreadingDisabledFlags().slotFor(0);
    // Read before the overwrite, so a caller can pass the result back later to restore the state;
    // nested disabling then unwinds correctly.
    const bool wasEnabled = *disabled == 0;
    *disabled = enable ? 0 : 1;
    return wasEnabled;
}

bool UTisThreadBody()
{
    return *utThreadBodyFlags().slotFor(0) != 0;
}

bool UTlowerThreadBodyPriority()
{
    if (!UTisThreadBody())
        return false;
    // SCHED_IDLE accepts only static priority 0, which the empty braces give.
    const sched_param idle{};
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) == 0;
}
