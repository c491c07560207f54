/// The interrupt manager: the process-wide record of nested long operations that the user may
/// cancel.
///
/// Code that starts a long computation opens a named operation, polls while it works and closes
/// the operation at the end; operations nest:
///
///     UT_Interrupt* boss = UTinterruptSingleton();
///     if (boss->beginOperation("Saving", true, nullptr))
///     {
///         for (int i = 0; i < n; ++i)
///             if (boss->checkInterrupted(100 * i / n))
///                 break;
///     }
///     boss->endOperation();                     // always, even when beginOperation said stop
///
/// The manager starts disabled: until setEnabled, opening and closing operations do nothing and
/// polling only reports the interrupted flag. When enabled, it composes a status text for
/// observers and can start the external progress-dialog program "kestrup.exe" (found on the
/// main search path), which shows the operation and lets the user cancel or pause it. The two
/// processes share a 272-byte block of shared memory keyed by this process's id; the dialog
/// side reads it through UT_InterruptClient. Without a dialog program, or without a terminal,
/// nothing asks and operations simply run.
///
/// A ticker thread counts every 100 ms; a poll does real work only on the main thread and only
/// when at least two ticks have passed since the last poll that did, so it is cheap to call
/// often. Other threads only read the interrupted flag.
///
/// SIGINT interrupts the operation while a dialog runs (its handler interrupts the manager
/// whose dialog runs last), or calls the user's handler set with setSignalHandler while none
/// runs; otherwise SIGINT keeps its usual action.
///
/// Shared status block (offsets in bytes): 0 int32 state (0 running, 1 interrupt requested,
/// 2 paused: the application waits); 4 float progress 0..1; 8 float title progress; 12 int32
/// text mode (2 when a title is shown); 16 the operation text, 128 bytes with byte 143 always 0;
/// 144 the title text, 128 bytes with byte 271 always 0.
#pragma once

#include "UT_Array.h"
#include "UT_PerThreadTable.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_SharedMem.h"
#include "UT_StringHolder.h"

#include <atomic>
#include <cstdint>
#include <string>

class UT_Interrupt;
class UT_SignalHandlerSet;

/// One open operation: its name as given and the display name made from it on first use.
class UT_InterruptOperation
{
public:
    using NameFunction = UT_StringHolder (*)(const UT_InterruptOperation& operation);

    /// The display name, produced by the name function the first time it is needed.
    const UT_StringHolder& displayName() const;
    /// The text given to beginOperation.
    const UT_StringHolder& nameSource() const { return myNameSource; }

private:
    friend class UT_Interrupt;

    mutable UT_StringHolder myDisplayName;
    mutable bool myDisplayNameMade = false;
    NameFunction myNameFunction = nullptr;
    UT_StringHolder myNameSource;
};

/// An optional progress display that the manager keeps informed.
class UT_InterruptProgressUI
{
public:
    virtual ~UT_InterruptProgressUI() = default;
    /// The outermost operation opened.
    virtual void opened(UT_Interrupt*, const UT_InterruptOperation*, const char* /*title*/, int /*flags*/) {}
    /// An inner operation opened.
    virtual void nested(UT_Interrupt*, const UT_InterruptOperation*, const char* /*title*/, int /*flags*/) {}
    /// A poll, or an interruption, with the current fractions.
    virtual void update(bool /*interrupted*/, float /*progress*/, float /*titleProgress*/) {}
    /// An inner operation closed and others remain.
    virtual void innerClosed() {}
    /// The last operation closed.
    virtual void allClosed() {}
    /// setInterruptible changed the settings.
    virtual void interruptibleChanged(bool /*interruptible*/, bool /*secondFlag*/) {}
};

class alignas(64) UT_Interrupt : public UT_SharedMem
{
public:
    /// Status events: 0 the last operation closed (text null); 1 the outermost operation opened,
    /// or the operation was interrupted; 2 an inner one opened; 3 an inner one closed and others
    /// remain; 4 a poll while an operation runs and nothing is interrupted (text null); 5
    /// setInterruptible changed the settings and no progress display is set (text null). extra
    /// is 0, except for event 4 of pollWithDelayedDialog, which passes its argument.
    using StatusCallback = void (*)(UT_Interrupt* interrupt, int event, const char* text, int extra);
    using InterruptCallback = void (*)();
    using SignalHandler = void (*)();

    /// The size of the shared status block.
    static constexpr int theBlockSize = 272;

    /// Disabled, interruptible, named "Interrupt" unless a name is given. The first
    /// construction in the process starts the ticker (std::system_error when no thread can be
    /// made).
    explicit UT_Interrupt(const char* name = nullptr);
    /// Removes both signal handler sets and detaches the status block.
    ~UT_Interrupt() override;

    // --- Operations -----------------------------------------------------------------------------

    /// Opens an operation (see the flags form); non-zero when the caller may go on.
    int beginOperation(const char* name, bool showDialog, int* outDepth);
    /// Opens an operation; flags go to the progress display. outDepth, when given, receives the
    /// number of operations the calling thread had open. With showDialog, on the main thread,
    /// the dialog is started when none runs. Returns, for the outermost operation, whether it
    /// is not interrupted; for an inner one, !checkInterrupted(-1).
    int beginOperation(int flags, const char* name, bool showDialog, int* outDepth);
    /// Closes the innermost operation. The last close stops the dialog, clears the title and,
    /// unless sticky, the interrupted flag.
    void endOperation();

    /// Polls: percent 0..100 raises the operation's progress (never lowers it), -1 leaves it.
    /// Returns the interrupted flag.
    int checkInterrupted(int percent)
    {
        // Real work only when two ticks have passed, and only on the main thread.
        if (theTicker.load(std::memory_order_relaxed) - myLastTick.load(std::memory_order_relaxed) <= 1)
            return myInterrupted.load(std::memory_order_relaxed);
        return poll(percent);
    }
    /// The polling form that starts the dialog by itself once the operation has run longer than
    /// QUILLON_INTERRUPT_THRESH seconds while nothing else shows progress. No tick or thread test.
    int pollWithDelayedDialog(int extra);
    /// Asks the Esc hook (when one is set, an operation is open and nothing is interrupted).
    void pollEscape(int a, int b, int c);

    /// Interrupts the current operation now (nothing when none is open).
    void interrupt();

    // --- Settings ---------------------------------------------------------------------------

    /// Tracks operations while enabled is non-zero; consoleOutput prints the title and a final
    /// line break on standard output.
    void setEnabled(int16_t enabled, bool consoleOutput);
    /// Turns interrupting on or off (off starts the dialog with "-i"). Turning it off while an
    /// operation runs that is already interrupted is refused (false). The old setting goes to
    /// wasInterruptible when given.
    bool setInterruptible(bool interruptible, bool secondFlag, bool* wasInterruptible);
    /// The title of the whole task ("%s\n\r" on standard output with console output).
    void setTitle(const UT_StringHolder& title);
    void setTitleProgress(float fraction);
    /// Null or "" means "Interrupt". The name is passed to the dialog program.
    void setName(const char* name);
    /// Keeps the interrupted flag after the last operation closes.
    void setSticky() { mySticky = true; }
    /// Clears the interrupted flag and stickiness.
    void clearInterrupt();

    void pushInterruptCallback(InterruptCallback callback);
    /// Removes the most recent callback; returns how many are left.
    int64_t popInterruptCallback();
    /// Calls the most recent callback, when there is one.
    void callInterruptCallback();

    /// The user's SIGINT handler, called on SIGINT while no dialog runs (null: none).
    void setSignalHandler(SignalHandler handler);
    /// Asks the dialog to show a pause (state 2) or to run on (state 0).
    void setPaused(bool paused);
    bool isWaitingForResume() const { return myWaitingForResume.load(std::memory_order_relaxed); }

    /// Stops the dialog process, when one runs.
    void killDialog();

    void setStatusCallback(StatusCallback callback);
    void setProgressUI(UT_InterruptProgressUI* ui);

    // --- Reading ----------------------------------------------------------------------------

    int16_t isEnabled() const { return myEnabled.load(std::memory_order_relaxed); }
    bool isInterrupted() const { return myInterrupted.load(std::memory_order_relaxed) != 0; }
    bool isInterruptible() const { return myInterruptible; }
    bool isDialogActive() const { return myDialogActive.load(std::memory_order_relaxed) != 0; }
    int dialogProcess() const { return myDialogProcess; }
    int depth() const { return myDepth.load(std::memory_order_relaxed); }
    float progress() const;
    const UT_StringHolder& name() const { return myName; }

    /// The ticker: +1 every 100 ms from the first construction on.
    static std::atomic<int32_t> theTicker;

private:
    /// checkInterrupted's work past the tick test.
    int poll(int percent);
    /// The polling steps after the tick and thread tests.
    int pollSteps(int percent, bool delayedDialog, int extra);
    /// The memory check, run by polling while the memory-pressure hook is set.
    bool checkMemory();

    /// The status text of the current state (the caller holds mainLock).
    const char* statusText();
    /// The innermost open operation's display name, "" when none is open.
    const char* currentName() const;
    void sendEvent(int event, const char* text, int extra = 0);

    /// Starts the dialog program (main thread only); the caller holds mainLock.
    void startDialog();
    /// Stops the dialog, its signal set and its block; the caller holds mainLock.
    void stopDialog();
    /// The mapped block while a dialog runs, else null.
    unsigned char* block();
    /// Writes the current texts and fractions into the block while a dialog runs.
    void writeBlock();

    /// The SIGINT handler while a dialog runs: interrupts the manager whose dialog runs last.
    static void dialogSignalHandler(int signal);

    UT_Array<UT_InterruptOperation> myOperations;
    UT_Array<InterruptCallback> myInterruptCallbacks;
    UT_StringHolder myName;
    UT_StringHolder myTitle;
    StatusCallback myStatusCallback = nullptr;
    UT_InterruptProgressUI* myProgressUI = nullptr;
    UT_StringHolder myDialogPath;
    char myPidText[16] = {};
    const char* myDialogArgs[8] = {};
    std::atomic<int32_t> myDepth{0};
    UT_Interrupt* myPreviousActive = nullptr;
    UT_SignalHandlerSet* myDialogSignalSet = nullptr;
    UT_SignalHandlerSet* myUserSignalSet = nullptr;
    SignalHandler myUserSignalHandler = nullptr;
    int32_t myDialogProcess = -1;
    std::atomic<int16_t> myEnabled{0};
    std::atomic<int16_t> myDialogActive{0};
    std::atomic<int16_t> myInterrupted{0};
    bool myConsoleOutput = false;
    bool myInterruptible = true;
    bool mySecondFlag = false;
    bool mySticky = false;
    std::atomic<float> myProgress{0};
    float myTitleProgress = 0;
    std::atomic<bool> myWaitingForResume{false};
    UT_PerThreadTable<int32_t> myPerThreadDepth;
    UT_RecursiveSRWLock myMainLock;
    UT_RecursiveSRWLock myAuxLock;
    std::atomic<int32_t> myLastTick{0};
    /// The status texts, used in turn, so that the text an observer was given stays valid while
    /// the next one is composed.
    std::string myStatusTexts[2];
    int myStatusTurn = 0;
};

/// The process-wide manager, created on first use with the default name.
UT_Interrupt* UTinterruptSingleton();
/// Replaces the process-wide manager and deletes the previous one.
void UTsetInterruptSingleton(UT_Interrupt* interrupt);

/// The Esc-poll hook: asked by polling (with null and zeros) and by pollEscape (with the manager
/// and its arguments); non-zero interrupts. The library installs none.
using UT_InterruptEscapeHook = uint8_t (*)(UT_Interrupt* interrupt, int a, int b, int c);
void UTsetInterruptEscapeHook(UT_InterruptEscapeHook hook);

/// The memory-pressure hook: while it is set, polling checks the process's memory use against
/// QUILLON_COOK_MODE_THRESHOLD (MiB; 0 turns the check off) every 64th poll of a thread, at
/// most once a second. At or above the limit the memory caches are asked for a twentieth of it
/// in rounds; if the use stays at or above it, the hook is called and the operation
/// interrupted. The library installs none.
using UT_InterruptMemoryHook = void (*)();
void UTsetInterruptMemoryHook(UT_InterruptMemoryHook hook);

/// The dialog's side of the status block of the application with that process id: it only
/// attaches to an existing block.
class UT_InterruptClient : public UT_SharedMem
{
public:
    explicit UT_InterruptClient(int pid);

    /// Waits, in steps of a second, while the state is 2 (paused); then whether it is 1. False
    /// when the block is missing.
    bool isInterrupted();
    void setProgress(float fraction);
    void setTitleProgress(float fraction);
    /// Copies at most 127 characters of the text and its NUL to the operation text.
    void setText(const char* text);
};

/// For the library's own tests.
namespace UT_InterruptTesting
{
/// Moves the ticker on, as if that many ticks had passed.
void advanceTicker(int ticks);
/// Lets the calling thread's next memory check run at once (its 64-poll count and its one-second
/// pause both completed).
void expireMemoryCheck();
} // namespace UT_InterruptTesting
