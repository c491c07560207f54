// Child program for the out-of-memory handler: makes an allocation fail in one of several
// set-ups and reports on standard output; standard error carries the handler's warning.
//
//   memory_child react      a callback runs, then SIGSEGV ends the process
//   memory_child inner      the callback's own failing allocation throws instead of reacting
//   memory_child ignored    SIGSEGV is ignored: the failing allocation throws std::bad_alloc
//   memory_child removed    after uninstall the allocation throws without the reaction
#include "UT/UT_MemoryErrorHandler.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/resource.h>

namespace
{
/// More than any machine can give, so that the allocation fails at once.
constexpr size_t theHugeSize = size_t(1) << 62;

void* hugeAllocation()
{
    return ::operator new(theHugeSize);
}

void sayCallback()
{
    std::printf("callback\n");
    std::fflush(stdout);
}

void allocateInCallback()
{
    try
    {
        hugeAllocation();
        std::printf("inner allocation succeeded\n");
    }
    catch (const std::bad_alloc&)
    {
        std::printf("inner bad_alloc\n");
    }
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc != 2)
        return 2;
    const char* mode = argv[1];
    UT_MemoryErrorHandler* handler = UT_MemoryErrorHandler::instance();
    if (std::strcmp(mode, "react") == 0)
        handler->addCallback(sayCallback);
    else if (std::strcmp(mode, "inner") == 0)
        handler->addCallback(allocateInCallback);
    else if (std::strcmp(mode, "ignored") == 0)
    {
        handler->addCallback(sayCallback);
        std::signal(SIGSEGV, SIG_IGN);
    }
    else if (std::strcmp(mode, "removed") == 0)
        std::printf("previous mode %d\n", handler->uninstall());
    else
        return 2;

    try
    {
        hugeAllocation();
        std::printf("allocation succeeded\n");
    }
    catch (const std::bad_alloc&)
    {
        std::printf("bad_alloc\n");
    }
    return 0;
}
