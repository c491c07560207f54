#include "UT_Console.h"

#include <atomic>

namespace
{
/// Written from signal handlers, hence a lock-free atomic.
std::atomic<bool> theKeepOpen{true};
} // namespace

void UTsetConsoleKeepOpen(bool keepOpen)
{
    theKeepOpen.store(keepOpen, std::memory_order_relaxed);
}

void UTshutdownConsole()
{
    // No console window is made on this platform yet: there is no reader to end and no
    // descriptor to restore.
}
