#include "UT_ThreadId.h"

#include <pthread.h>
#include <unistd.h>

thread_local int32_t theUTcurrentThreadId __attribute__((tls_model("initial-exec"))) = 0;

namespace
{
/// A forked child runs on a new thread id; the thread that called fork keeps its cache otherwise.
void utForgetThreadIdInChild()
{
    theUTcurrentThreadId = 0;
}
} // namespace

int32_t UTfetchCurrentThreadId()
{
    static const int registered = pthread_atfork(nullptr, nullptr, utForgetThreadIdInChild);
    (void)registered;
    theUTcurrentThreadId = static_cast<int32_t>(gettid());
    return theUTcurrentThreadId;
}
