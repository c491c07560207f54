#include "UT_MemoryErrorHandler.h"

#include "UT_Desktop.h"
#include "UT_SignalPlatform.h"

#include <csignal>
#include <new>

namespace
{
UT_MemoryErrorHandler* theHandler = nullptr;
/// The handler lives in static storage: the first caller may be the new-handler itself, when
/// no allocation can succeed.
alignas(UT_MemoryErrorHandler) unsigned char theStorage[sizeof(UT_MemoryErrorHandler)];
/// Whether failed allocations go to the new-handler (the runtime's new mode).
int32_t theNewMode = 0;
constexpr int theSegmentationFault = 11;

void utInstall()
{
    std::set_new_handler(UTmemoryErrorNewHandler);
    theNewMode = 1;
}
} // namespace

UT_MemoryErrorHandler* UT_MemoryErrorHandler::instance()
{
    if (!theHandler)
    {
        theHandler = new (theStorage) UT_MemoryErrorHandler();
        utInstall();
    }
    return theHandler;
}

bool UT_MemoryErrorHandler::addCallback(Callback callback)
{
    if (!callback || myCount >= theMaxCallbacks)
        return false;
    myCallbacks[myCount++] = callback;
    return true;
}

bool UT_MemoryErrorHandler::handle()
{
    if (myHandling)
        return false;
    myHandling = true;
    for (int32_t i = 0; i < myCount; ++i)
        myCallbacks[i]();
    UTshowWarning("A memory allocation error occurred, probably\ndue to insufficient memory.",
                  "Quillon: Memory Allocation Error");
    UTraiseSignal(theSegmentationFault);
    return true;
}

int32_t UT_MemoryErrorHandler::uninstall()
{
    std::set_new_handler(nullptr);
    const int32_t previous = theNewMode;
    theNewMode = 0;
    myRemoved = true;
    return previous;
}

void UTmemoryErrorNewHandler()
{
    // operator new calls the handler again for as long as it returns: after the one reaction
    // the allocation has to fail.
    UT_MemoryErrorHandler::instance()->handle();
    throw std::bad_alloc();
}
