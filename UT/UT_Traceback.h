/// Stack tracebacks: of the calling thread (from where it stands, or from the context a signal
/// handler was given), of every other thread of the process, and of every thread of another
/// process (printed before a child process is killed).
///
///     UT_Traceback trace(stderr);
///     trace.printTraceback("load failed", true);
///     // -- TRACEBACK BEGIN --
///     // Traceback from load failed
///     // CURRENT THREAD 4242
///     // UT_Traceback.cpp(211) [UT_Traceback::buildTraceback(...)] /opt/quillon/lib/libquillon_ut.so
///     // scene.cpp(88) [Scene::load(char const*)] /opt/quillon/bin/render
///     // ...
///     // -- TRACEBACK END --
///
/// Each frame line holds the source file's last component and the line ("%s(%lu)") when the
/// debugging information has them, else the code address ("+0x%08llx"); then the function's
/// name in brackets when a symbol covers the address, and the file of the module that holds
/// it. With addresses on, a frame with a line starts with the address of that line's code
/// ("0x%08llx ").
///
/// Symbols, source lines and the frames of other processes come from elfutils' libdw. The
/// calling thread walks its own stack; another thread of the process is asked to walk its own
/// on a real-time signal and waits in the handler while the frames are copied (a thread that
/// blocks the signal, or does not answer within 100 ms, is left out). Another process is
/// stopped thread by thread through the debugger interface (ptrace), which the system must
/// allow for that process (a child of the caller normally qualifies); a thread that cannot be
/// stopped is left out.
///
/// Categories switch tracebacks on by name at run time (printTracebackIfEnabled).
///
/// Building a traceback allocates and reads files: it is not async-signal-safe. A handler of a
/// processor fault may still trace from the context it was given, as the process ends anyway.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ucontext.h>

class UT_TextBuffer;

class UT_Traceback
{
public:
    /// Flag bits.
    static constexpr uint8_t theAddressesFlag = 0x1;  ///< print each frame's code address
    static constexpr uint8_t theAllThreadsFlag = 0x2; ///< also trace every other thread

    /// Prints to output; frame limit 127, flags clear.
    explicit UT_Traceback(FILE* output);

    /// Replaces out's text (nothing while it is locked) by the traceback of the calling thread:
    /// the begin marker (markers), "Traceback from <title>" (a title), "CURRENT THREAD <id>",
    /// at most the frame limit of frames, from the frame that called this function, or with a
    /// context from the frame the context was taken in; then with the all-threads flag every
    /// other thread of the process after its "OTHER THREAD <id>" line; the end marker
    /// (markers), also when the symbols cannot be read ("SymInitialize returned error: %lu").
    void buildTraceback(UT_TextBuffer& out, const ucontext_t* context, const char* title,
                        bool markers) const;
    /// Builds and writes the traceback to the output.
    void printTraceback(const char* title, bool markers) const;
    void printTraceback(const ucontext_t* context, const char* title, bool markers) const;
    /// Builds and prints only when the category is enabled.
    void printTracebackIfEnabled(const char* category, const char* title, bool markers) const;

    /// Switches a category on (adds the name) or off (removes it). Process-wide.
    static void enableCategory(const char* name, bool on);
    static bool isCategoryEnabled(const char* name);

    FILE* output() const { return myOutput; }
    int32_t frameLimit() const { return myFrameLimit; }
    void setFrameLimit(int32_t limit) { myFrameLimit = limit; }
    uint8_t flags() const { return myFlags; }
    void setFlags(uint8_t flags) { myFlags = flags; }

private:
    FILE* myOutput;
    int32_t myFrameLimit = 127;
    uint8_t myFlags = 0;
};

/// Appends the frames of one thread, at most frameBound - 2: the calling thread (pid and tid
/// its own; from the context when one is given, else from the caller), another thread of this
/// process, or a thread of another process. False when the process's symbols cannot be read.
bool UTtracebackThread(UT_TextBuffer& out, int pid, int tid, const ucontext_t* context,
                       int frameBound, bool addresses);

/// Appends "OTHER THREAD <id>" and the frames (at most frameBound - 2) of every thread of
/// process pid but excludeThreadId. False when the process's threads cannot be listed or its
/// symbols read.
bool UTtracebackOtherThreads(UT_TextBuffer& out, int pid, int excludeThreadId, int frameBound,
                             bool addresses);

/// Appends the traceback of every thread of process pid (at most 126 frames each, no
/// addresses), between "-- TRACEBACK BEGIN --" and "-- TRACEBACK END --" when markers is true.
/// False (markers still written) when the threads cannot be listed or the symbols read; the
/// latter also appends "SymInitialize returned error: %lu".
bool UTtracebackProcess(UT_TextBuffer& out, int pid, bool markers);

/// The calling thread's whole stack allocation (its size and its guard area) in bytes, less 1.
int64_t UTstackExtent();

/// The part of the calling thread's stack in use: from the current position to the stack's
/// top, rounded up to whole pages.
int64_t UTstackCommittedSize();
