/// Signal callbacks through scoped handler sets.
///
/// Any number of components attach callbacks to signals through UT_SignalHandlerSet objects
/// that live in their owner's scope. The newest set is asked first, a set may stop the chain for
/// a signal, and the library's dispatcher is routed to a signal exactly while some set holds a
/// callback for it:
///
///     void onForceStop() { ... UTexitProcess(1); }
///
///     const int stopSignals[] = {1, 2, 3, 9, 15};           // installs 1, 2, 3 and 15
///     UT_SignalHandlerSet forceStop(stopSignals, 5, UT_SignalCallback(onForceStop), 0);
///
/// Signal numbers are the system's own, the same on every platform: 1 HUP, 2 INT, 3 QUIT,
/// 4 ILL, 8 FPE, 11 SEGV, 15 TERM and 22 ABRT reach their Linux signals; the other numbers a
/// set accepts are recorded and counted but have no Linux signal to arm.
///
/// Where callbacks run:
///  - HUP, INT, QUIT, TERM, and ABRT sent from outside, are taken by the library's signal
///    thread, which runs the callbacks as ordinary code: they may lock, allocate, join threads
///    and exit. HUP, INT, QUIT and TERM are blocked in every thread (UTblockAsynchronousSignals
///    in UT_SignalPlatform.h, called by the first install).
///  - ILL, FPE, SEGV, and ABRT raised by the process itself (abort), run the callbacks inside
///    the handler on the faulting thread. There only async-signal-safe calls are allowed: write
///    with UTwriteSignalSafe and leave with UTexitProcess or UTexitOnSignal, which end the
///    process with _exit.
///
/// After the callbacks of a fatal signal (3 QUIT, 4 ILL, 11 SEGV, 15 TERM) the process ends with
/// exit code 128 + signal without running the exit callbacks, unless UTsetSignalKeepRunning is
/// set, or QUILLON_COREDUMP (alias QUILLON_CORE_DUMP) is on, which lets the signal take its
/// default action (a core dump for QUIT, ILL, SEGV and ABRT). A fault raised by the processor
/// cannot be resumed: when its callbacks return it ends the process the same way whatever the
/// signal and the keep-running flag, since returning would only repeat the fault.
#pragma once

#include <csignal>
#include <cstdint>

/// What the platform reported with a signal: the kernel's record (null when the signal did not
/// come through the kernel) and, inside a fault handler, the interrupted context (a
/// ucontext_t); null when not known.
struct UT_SignalException
{
    const siginfo_t* info;
    void* context;
};

/// What an info-taking callback receives, built on the dispatcher's stack.
struct UT_SignalInfo
{
    int32_t signal;                          ///< the system's signal number
    const UT_SignalException* exceptionInfo; ///< the platform's record, may be null
    int32_t isSignal;                        ///< always 1
};

/// A function to call for a signal, with how to call it.
class UT_SignalCallback
{
public:
    using NumberFunction = void (*)(int signal);
    using InfoFunction = void (*)(const UT_SignalInfo* info);
    using PlainFunction = void (*)();

    /// How the function is called: with a UT_SignalInfo pointer, with the signal number, or
    /// without arguments (a plain function counts as info-taking everywhere else).
    enum Kind : uint8_t
    {
        KIND_INFO = 0,
        KIND_NUMBER = 1,
        KIND_PLAIN = 2,
    };

    /// The empty callback: a null number-taking function.
    constexpr UT_SignalCallback() noexcept = default;
    UT_SignalCallback(NumberFunction f) noexcept : myFunction(reinterpret_cast<AnyFunction>(f)), myKind(KIND_NUMBER) {}
    UT_SignalCallback(InfoFunction f) noexcept : myFunction(reinterpret_cast<AnyFunction>(f)), myKind(KIND_INFO) {}
    UT_SignalCallback(PlainFunction f) noexcept : myFunction(f), myKind(KIND_PLAIN) {}

    /// True when a function is held.
    bool isSet() const noexcept { return myFunction != nullptr; }
    Kind kind() const noexcept { return myKind; }

    /// True for a number-taking callback that holds the runtime's ignore (1) or error (-1)
    /// marker instead of a function; the dispatcher skips those.
    bool isRuntimeMarker() const noexcept
    {
        const intptr_t value = reinterpret_cast<intptr_t>(myFunction);
        return myKind == KIND_NUMBER && (value == 1 || value == -1);
    }

    /// Calls the function by its kind, as the dispatcher does; an empty callback does nothing.
    void call(int signal, const UT_SignalException* exceptionInfo) const;

    /// Equal only for a number-taking callback that holds that very function.
    bool operator==(NumberFunction handler) const noexcept
    {
        return myKind == KIND_NUMBER && myFunction == reinterpret_cast<AnyFunction>(handler);
    }

private:
    using AnyFunction = void (*)();

    AnyFunction myFunction = nullptr;
    Kind myKind = KIND_NUMBER;
};

/// One owner's callbacks for a list of signals, installed by its constructor and removed by its
/// destructor. Sets are meant to be destroyed newest first; unlinking from the middle works.
class UT_SignalHandlerSet
{
public:
    /// Slots, indexed by signal number; slot 0 is never filled.
    static constexpr int theSlotCount = 64;

    /// Installs callback, with the stop byte, for every accepted signal of the list; other
    /// numbers (0, negative, 64 and above, 5, 7, 9, 10, 12, 14, 18-20, 23-32) are ignored.
    UT_SignalHandlerSet(const int* signals, int count, const UT_SignalCallback& callback, uint8_t stop = 0);
    /// Installs callback for one signal; 0 or less means every accepted signal from 1 to 31
    /// (1, 2, 3, 4, 6, 8, 11, 13, 15, 16, 17, 21 and 22). A number that is not accepted installs
    /// nothing (the set is still linked).
    explicit UT_SignalHandlerSet(int signal, const UT_SignalCallback& callback, uint8_t stop = 0);
    /// Unlinks the set, drops the install counts of its signals and disarms the signals no set
    /// holds any more.
    ~UT_SignalHandlerSet();

    UT_SignalHandlerSet(const UT_SignalHandlerSet&) = delete;
    UT_SignalHandlerSet& operator=(const UT_SignalHandlerSet&) = delete;

    /// Replaces the callback and stop byte of one signal (ignored unless 1..63; stored only
    /// when accepted). Does not arm or disarm: call updateDispatch for that.
    void setCallback(int signal, const UT_SignalCallback& callback, uint8_t stop);

    /// The callback in a signal's slot (the empty callback outside 1..63).
    const UT_SignalCallback& callback(int signal) const;

    /// Arms the dispatcher for every signal some set holds and disarms (default action) every
    /// signal that was installed once and is held by none. A refusal by the platform is ignored.
    static void updateDispatch();

    /// Runs the callbacks of signal, newest set first, then ends the process for a fatal
    /// signal or routes the signal to the dispatcher again. exceptionInfo is handed to
    /// info-taking callbacks; canResume is false for a fault raised by the processor.
    static void dispatch(int signal) { dispatch(signal, nullptr, true); }
    static void dispatch(int signal, const UT_SignalException* exceptionInfo, bool canResume);

    /// Subtracts one from the signal's install count, and nothing else.
    static void dropInstallCount(int signal);

    /// The number of sets that hold a callback for the signal.
    static int32_t installCount(int signal);
    /// True while the dispatcher is routed to the signal.
    static bool isArmed(int signal);

    /// A signal a set can hold: 1..63 except 5, 7, 9, 10, 12, 14, 18, 19, 20 and 23..32.
    static bool isAccepted(int signal);
    /// A signal after whose callbacks the process ends: 3, 4, 7, 10, 11 and 15.
    static bool isFatal(int signal);

private:
    /// The constructors' common body: links the set as the newest, clears the stop bytes and
    /// stores the callback for every accepted signal of the list, then updateDispatch.
    void install(const int* signals, int count, const UT_SignalCallback& callback, uint8_t stop);
    /// Stores one accepted signal's callback and stop byte and counts it (caller holds the lock).
    void store(int signal, const UT_SignalCallback& callback, uint8_t stop);

    UT_SignalCallback myCallbacks[theSlotCount];
    uint8_t myStop[theSlotCount] = {};  ///< non-zero: no older set is asked for that signal
    UT_SignalHandlerSet* myOlder = nullptr;
    UT_SignalHandlerSet* myNewer = nullptr;
};

/// With flag set, fatal signals no longer end the process after their callbacks.
void UTsetSignalKeepRunning(bool flag);
