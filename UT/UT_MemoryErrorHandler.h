/// UT_MemoryErrorHandler: the process's reaction to an allocation that cannot be satisfied.
///
///     UT_MemoryErrorHandler::instance()->addCallback(saveWork);
///
/// Once created, the handler is the runtime's new-handler. The first allocation that fails
/// runs the registered callbacks in registration order (for example to save work), shows the
/// warning "A memory allocation error occurred, probably\ndue to insufficient memory." titled
/// "Quillon: Memory Allocation Error" (UTshowWarning), and raises the segmentation-fault signal
/// so that the process's signal handling ends the process.
///
/// The reaction runs once per process. Every later failure, one inside a callback or inside
/// the warning included, takes the usual path: operator new throws std::bad_alloc. So a
/// process in which the signal does not end it still never retries an allocation for ever.
/// Failures of plain malloc do not reach the handler on this platform; only operator new calls
/// new-handlers.
///
/// Creation and registration take no lock: they belong to start-up, on one thread.
#pragma once

#include <cstdint>

class UT_MemoryErrorHandler
{
public:
    /// Callbacks run by the reaction.
    using Callback = void (*)();
    static constexpr int32_t theMaxCallbacks = 16;

    /// The process-wide handler, created on the first call and never destroyed; creating it
    /// installs UTmemoryErrorNewHandler as the new-handler.
    static UT_MemoryErrorHandler* instance();

    /// Registers a callback for the reaction; false (nothing stored) when all 16 slots are
    /// taken or callback is null.
    bool addCallback(Callback callback);

    /// The reaction: callbacks, warning, SIGSEGV. False, doing nothing, when it has run
    /// already (the handling flag stays set for the rest of the process).
    bool handle();

    /// Removes the new-handler (the instance stays) and returns the previous new mode: 1 while
    /// the handler was installed, else 0.
    int32_t uninstall();

    int32_t callbackCount() const { return myCount; }
    bool isHandling() const { return myHandling; }
    bool isRemoved() const { return myRemoved; }

private:
    UT_MemoryErrorHandler() = default;

    Callback myCallbacks[theMaxCallbacks] = {};
    int32_t myCount = 0;
    /// A plain byte: set before the callbacks run, never cleared.
    volatile bool myHandling = false;
    bool myRemoved = false;
};

/// The installed new-handler: finds or creates the handler and runs its reaction; when the
/// reaction has run already (or returns, because the signal did not end the process), the
/// failing allocation throws std::bad_alloc.
void UTmemoryErrorNewHandler();
