/// The one way out of the process, and the callbacks that run on the way.
///
/// Modules that hold process-wide resources (the task scheduler, the pipe reader, system
/// handles) register an exit callback; the exit path runs every registered callback once,
/// newest first, flushes the standard streams and ends the process:
///
///     UTaddExitCallback(stopReader, &theReader);   // false when that pair is already there
///     ...
///     UTexitProcess(1);                            // never returns
///
/// The callbacks also run when the process ends through the runtime's exit (main returning),
/// from a hook the first registration hands to atexit; whichever comes first runs them, and
/// later runs find nothing to do.
///
/// The first thread to reach UTexitProcess ends the process; another thread that reaches it
/// meanwhile waits for that end, so the callbacks run once and the runtime's exit runs once.
/// Inside a fault handler (a crash signal being handled, see UT_Signal.h) both exits leave at
/// once with _exit and the code: no callback runs and no stream is flushed, since nothing that
/// locks or allocates is safe there.
#pragma once

/// An exit callback: a function and the data pointer it is called with.
using UT_ExitCallbackFunction = void (*)(void* data);

/// Ends the process with code: sets the exiting flag, shuts the console down, flushes standard
/// output and standard error, runs the exit callbacks and calls the runtime's exit (which runs
/// the atexit handlers and static destructors). POSIX keeps the low 8 bits of the code.
[[noreturn]] void UTexitProcess(int code);

/// Ends the process at once with code 128 + signal, after the console shut-down and the flush
/// of the standard streams; no exit callback or runtime exit handler runs.
[[noreturn]] void UTexitOnSignal(int signal);

/// Registers a callback at the front of the list; false, adding nothing, when the same
/// function and data are already registered (or the function is null).
bool UTaddExitCallback(UT_ExitCallbackFunction function, void* data);
/// Removes the first registration of the pair; true when one was removed.
bool UTremoveExitCallback(UT_ExitCallbackFunction function, void* data);

/// The callback run before all listed ones, and the one run after them. Only the first call of
/// each takes effect (until UTclearExitCallbacks).
void UTsetFirstExitCallback(UT_ExitCallbackFunction function, void* data);
void UTsetLastExitCallback(UT_ExitCallbackFunction function, void* data);

/// Runs the first callback, every listed callback newest first (each entry is freed after its
/// call, so the list ends empty) and the last callback. Only the first run in the process does
/// anything; it holds the exit lock throughout, so a callback must not wait for another thread
/// that registers or removes exit callbacks.
void UTrunExitCallbacks();

/// Forgets every listed callback and the first and last callbacks without running them.
void UTclearExitCallbacks();

/// True once the process has begun to exit (UTexitProcess, UTexitOnSignal or a callback run).
bool UTisExiting();
/// True once the runtime's exit has reached the library's atexit hook.
bool UTisInStaticTeardown();
