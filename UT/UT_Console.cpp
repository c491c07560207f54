#include "UT_Console.h"

#include <atomic>

namespace
{
/// Written from signal handlers, hence a lock-free atomic.
std::atomic<bool> theKeepOpen{true};
/// The console set-up has run; the standard streams were reopened on a console of our own.
bool theSetupDone = false;
bool theOwnConsole = false;
constexpr int theCreateNoWindow = 0x08000000;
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

int UTchildProcessCreationFlags()
{
    return theSetupDone && !theOwnConsole ? theCreateNoWindow : 0;
}
