#include "UT_ThreadId.h"

#include "UT_ForkHandlers.h"

#include <unistd.h>

thread_local int32_t theUTcurrentThreadId __attribute__((tls_model("initial-exec"))) = 0;

int32_t UTfetchCurrentThreadId()
{
    // A forked child runs on a new thread id; the fork handlers make it forget the cached one
    // of the thread that called fork.
    UTinstallForkHandlers();
    theUTcurrentThreadId = static_cast<int32_t>(gettid());
    return theUTcurrentThreadId;
}
