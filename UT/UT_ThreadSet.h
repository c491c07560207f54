/// A fixed set of threads that run one job function together, each with its own data.
///
///     UT_ThreadSet set(0, true);                 // UTmaxWorkerThreads threads
///     set.setJob(sumSlice);
///     set.setData(slices, sizeof(Slice));        // the last thread gets slices[0], the one
///     set.launchAll();                           // before it slices[1], and so on
///     set.waitAll(true);
///
/// A set of one thread that allows running inline uses a `UT_NullThread`: its job runs in the
/// caller, within launchAll. The set has no lock: one owner drives it.
#pragma once

#include "UT_Array.h"
#include "UT_Thread.h"

#include <cstdint>

class UT_ThreadSet
{
public:
    /// count threads (UTmaxWorkerThreads when count is 0 or less): reusable threads with their
    /// own task schedulers, or one `UT_NullThread` when count is 1 and allowInline is set.
    UT_ThreadSet(int32_t count, bool allowInline);
    /// destroyAll(false).
    ~UT_ThreadSet();

    UT_ThreadSet(const UT_ThreadSet&) = delete;
    UT_ThreadSet& operator=(const UT_ThreadSet&) = delete;

    /// The job that launchAll starts on every thread; null launches nothing.
    void setJob(UT_ThreadFunc job) { myJob = job; }
    /// The data of the last thread, and the distance in bytes from one thread's data to the
    /// data of the thread before it.
    void setData(void* data, int64_t stride)
    {
        myData = data;
        myDataStride = stride;
    }

    /// Launches the job on every thread, the last first, with the default stack size.
    void launchAll();
    /// setReusable on every thread, the last first.
    void setReusableAll(int reusable);
    /// With wait: waits until every thread is idle (the last first) and gives 0. Without: 1
    /// while any thread is alive, else 0.
    int waitAll(bool wait);
    /// Makes every thread leave once its job returns (not reusable, then a null job); 1 when no
    /// thread still reports itself busy afterwards, else 0.
    int stopAll();
    /// Ends every thread (force: at once, with terminate; else as stopAll), deletes them and
    /// leaves the set empty.
    void destroyAll(bool force);

    int32_t count() const { return static_cast<int32_t>(myThreads.size()); }
    /// The thread at position i, or null outside [0, count()).
    UT_Thread* at(int32_t i) const;

private:
    UT_Array<UT_Thread*> myThreads;
    UT_ThreadFunc myJob = nullptr;
    void* myData = nullptr;
    int64_t myDataStride = 0;
};
