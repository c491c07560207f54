/// A growable list of reusable threads from which an idle one is picked.
///
///     UT_ThreadList threads(0);                     // UTmaxWorkerThreads threads
///     int index;
///     UT_Thread* idle = threads.findIdle(&index, 2); // grows when every thread is busy
///     idle->launchDefault(job, data);
///
/// The list has no lock: one owner drives it.
#pragma once

#include "UT_Array.h"
#include "UT_Thread.h"

#include <cstdint>

class UT_ThreadList
{
public:
    /// Creates count threads (UTmaxWorkerThreads when count is 0 or less).
    explicit UT_ThreadList(int32_t count);
    /// Deletes the threads from the last to the first; each waits for its thread to end.
    ~UT_ThreadList();

    UT_ThreadList(const UT_ThreadList&) = delete;
    UT_ThreadList& operator=(const UT_ThreadList&) = delete;

    /// Appends count new reusable threads with their own task schedulers.
    void grow(int32_t count);

    /// The first idle thread (job state 0), storing its position in index when index is not
    /// null. When every thread is busy, mode 0 gives null, mode 1 sleeps 10 ms and looks again,
    /// mode 2 adds one thread and looks again.
    UT_Thread* findIdle(int32_t* index, int mode);

    /// The thread at position i, or null outside [0, count()).
    UT_Thread* at(int32_t i) const;

    int32_t count() const { return static_cast<int32_t>(myThreads.size()); }

private:
    UT_Array<UT_Thread*> myThreads;
};
