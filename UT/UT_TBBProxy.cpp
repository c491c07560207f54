#include "UT_TBBProxy.h"

#include "UT_OnceInitGuard.h"

#include <oneapi/tbb/version.h>

#include <cstdio>
#include <dlfcn.h>

namespace
{
void* utNoArena(int)
{
    return nullptr;
}
void utNoArenaAction(void*) {}
int utExecuteDirectly(void*, UT_TBBProxy::ArenaFunction function, void* data)
{
    return function(data);
}
int utNoAllocationCommand(int, void*)
{
    return 4;
}

/// Binds one entry point, or puts the fallback in its place with a warning.
template <typename F>
void utBind(void* library, const char* symbol, F fallback, F& entry)
{
    entry = library ? reinterpret_cast<F>(dlsym(library, symbol)) : nullptr;
    if (entry)
        return;
    std::fprintf(stderr, "UT_TBBProxy: WARNING: %s - %s()\n", "Failed to bind to TBB", symbol);
    entry = fallback;
}

UT_RecursiveSRWLock theProxyLock;
std::atomic<UT_TBBProxy*> theProxy{nullptr};
} // namespace

UT_TBBProxy::UT_TBBProxy()
{
    if (TBB_runtime_interface_version() >= 7001)
        myLibrary = dlopen("libTBBPROXY.so", RTLD_NOW | RTLD_LOCAL);
    utBind(myLibrary, "TBBPROXY_CreateTaskArena", CreateTaskArena(utNoArena), createTaskArena);
    utBind(myLibrary, "TBBPROXY_DestroyTaskArena", DestroyTaskArena(utNoArenaAction), destroyTaskArena);
    utBind(myLibrary, "TBBPROXY_TaskArenaExecute", TaskArenaExecute(utExecuteDirectly), taskArenaExecute);
    utBind(myLibrary, "TBBPROXY_ScalableAllocationCommand", ScalableAllocationCommand(utNoAllocationCommand),
           scalableAllocationCommand);
    utBind(myLibrary, "TBBPROXY_InitializeTaskArena", InitializeTaskArena(utNoArenaAction), initializeTaskArena);
}

UT_TBBProxy* UTtbbProxy()
{
    UT_TBBProxy* proxy;
    UT_OnceInitGuard<UT_TBBProxy*> guard(theProxyLock, theProxy, proxy);
    if (guard.needsInit())
    {
        proxy = new UT_TBBProxy;
        guard.setPublish();
    }
    return proxy;
}

int UTreleaseAllocatorMemory()
{
    return UTtbbProxy()->scalableAllocationCommand(0, nullptr);
}
