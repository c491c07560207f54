// Binds the task-scheduler companion library in a fresh process and prints what the entry
// points answer: "loaded=L command=C execute=E arena=A".
#include <UT/UT_TBBProxy.h>

#include <cstdio>

namespace
{
int seven(void*)
{
    return 7;
}
} // namespace

int main()
{
    UT_TBBProxy* proxy = UTtbbProxy();
    if (UTtbbProxy() != proxy)
        return 1;
    const int command = UTreleaseAllocatorMemory();
    const int execute = proxy->taskArenaExecute(nullptr, seven, nullptr);
    void* arena = proxy->createTaskArena(2);
    proxy->initializeTaskArena(arena);
    proxy->destroyTaskArena(arena);
    std::printf("loaded=%d command=%d execute=%d arena=%d\n", proxy->isLoaded() ? 1 : 0, command, execute,
                arena != nullptr);
    return 0;
}
