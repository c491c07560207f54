#include "UT_ThreadIndex.h"

#include "UT_ThreadId.h"

#include <atomic>
#include <mutex>

constinit thread_local int32_t theUTthreadIndex __attribute__((tls_model("initial-exec"))) = 0;

namespace
{
/// The last index handed out; the first thread to ask gets 1.
constinit std::atomic<int32_t> theLastThreadIndex{0};

/// The main thread's record, written once by the first thread that asks.
struct ut_MainThread
{
    std::once_flag once;
    int32_t threadId = 0;
    int32_t threadIndex = 0;
};
constinit ut_MainThread theMainThread;

void utRecordMainThread()
{
    std::call_once(theMainThread.once,
                   []
                   {
                       theMainThread.threadId = UTgetCurrentThreadId();
                       theMainThread.threadIndex = UTgetThreadIndex();
                   });
}
} // namespace

int32_t UTassignThreadIndex()
{
    theUTthreadIndex = theLastThreadIndex.fetch_add(1, std::memory_order_relaxed) + 1;
    return theUTthreadIndex;
}

int32_t UTgetMainThreadId()
{
    utRecordMainThread();
    return theMainThread.threadId;
}

int32_t UTgetMainThreadIndex()
{
    utRecordMainThread();
    return theMainThread.threadIndex;
}
