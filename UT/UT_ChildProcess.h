/// Child processes: starting other programs and keeping track of them by process id.
///
///     const char* argv[] = {"convert", "in file.png", "out.jpg", nullptr};
///     int pid = UTstartProcess(argv, false);      // -1 when it could not be started
///     if (pid >= 0 && UTwaitForProcess(pid) != 0) ...
///
/// Callers hold no operating-system handles: every operation takes the process id, and the
/// library keeps one handle per id in a process-wide table, sorted by id. An entry is made when
/// a child is started or an id is first used, and dropped when the exit code has been
/// collected, the process has been killed, or the child has been released to the library
/// (UTreleaseProcess), which reaps it once it ends. Processes the library did not start can be
/// waited for, tested and killed by id as well; their exit code cannot be read (-1).
///
/// A handle here is a process file descriptor (pidfd): it stays bound to its process when the
/// id is reused, and it reports the end of a process that has ended but was not yet collected
/// (a zombie), so such a process never answers "alive". Collecting a child's exit code reaps
/// it; a killed child is reaped by the kill.
///
/// Exit codes: the code the program exited with (its low 8 bits), or 128 + the signal number
/// for a process ended by a signal.
///
/// The operations are meant for one thread at a time; the table has a lock of its own all the
/// same, never held while waiting.
#pragma once

#include <cstdint>

class UT_StringArray;
class UT_TextBuffer;

/// The states a wait callback is called with.
enum UTwaitCallbackState
{
    UT_WAIT_BEGINS = 0,   ///< waiting begins
    UT_WAIT_CONTINUES = 1, ///< still waiting (every 10 ms)
    UT_WAIT_ENDS = 2,     ///< waiting ended
};

/// The id of the calling process.
int UTgetProcessId();

// --- Command lines ------------------------------------------------------------------------------

/// Appends one command line for a null-terminated argument vector, quoted the way the child's
/// runtime splits it back into the same words: words separated by one blank; an empty word as
/// ""; a word holding a blank or a tab in double quotes; n backslashes before a double quote
/// become 2n + 1 backslashes and the quote; backslashes at the end of a quoted word are doubled.
/// Nothing is appended while the buffer is locked.
///
///     {"a b", "", "x\"y", "c:\\\"q"}  ->  "a b" "" x\"y c:\\\"q
void UTbuildCommandLine(UT_TextBuffer& out, const char* const* argv);

/// The same line copied into out, which has room for size bytes: at most size - 1 characters
/// and a NUL (nothing when size is 0). Returns the length of the whole line.
int64_t UTbuildCommandLine(char* out, int64_t size, const char* const* argv);

/// Writes words into a command line, character by character, so that the child's runtime reads
/// back exactly the characters given (UTsplitCommandLine's rules): backslashes are written as
/// they are unless a double quote follows them in the line, where the run is doubled; a literal
/// double quote is written as \"; a literal blank or tab outside a quoted run gets quotes of its
/// own. The buffer is appended to.
///
///     UT_CommandLineWriter line(out);
///     line.literal("a b", 3);   // a" "b
///     line.separator(' ');
///     line.quote();             // opens a quoted run
///     line.literal('\\');       // \ (doubled at the closing quote)
///     line.quote();
class UT_CommandLineWriter
{
public:
    explicit UT_CommandLineWriter(UT_TextBuffer& out) : myOut(out) {}

    /// A character that is part of a word.
    void literal(char c);
    void literal(const char* text, int64_t n)
    {
        for (int64_t i = 0; i < n; ++i)
            literal(text[i]);
    }
    /// A blank or tab between words.
    void separator(char c);
    /// Opens or closes a quoted run.
    void quote();

private:
    /// The backslashes just written stand before a double quote: each gets a second.
    void doubleBackslashes();

    UT_TextBuffer& myOut;
    int64_t myBackslashes = 0;
    bool myQuoted = false;
};

/// Splits a command line into words the way the child's runtime reads it, the inverse of
/// UTbuildCommandLine: words are separated by blanks and tabs outside double quotes; a double
/// quote starts or ends a quoted run; 2n backslashes before a double quote give n backslashes
/// and the quote's effect, 2n + 1 give n backslashes and a literal quote; other backslashes are
/// literal. Appends the words to words (an empty word as the null string) and returns how many.
int UTsplitCommandLine(const char* line, UT_StringArray& words);

// --- Starting -----------------------------------------------------------------------------------

/// Starts argv[0] (looked up on PATH unless it holds a '/') with the words as its arguments,
/// the caller's environment, folder and standard streams, and the signal mask of
/// UTgetChildSignalMask. detach starts the child in a session of its own, but only when the
/// process has no console of its own (UTchildProcessCreationFlags is non-zero); otherwise it
/// has no effect. Returns the child's id, or -1 when it could not be started (a program that
/// cannot be run included): then "Failed to run %s with error %lu: %s" and the argument list
/// are written on standard error.
int UTstartProcess(const char* const* argv, bool detach);

/// Splits a copy of the command text into words (double and single quotes group, backslashes
/// escape, quotes are dropped; at most 16383 words) and starts them with UTstartProcess. A text
/// without any word gives -1 and starts nothing.
int UTstartCommand(const char* command, bool detach);

/// For a child started here that nobody will wait for: the library reaps it once it has ended
/// and closes its handle, so that it leaves neither a zombie nor a descriptor. Its entry is
/// dropped at once; from then on the id is the library's, and its exit code is not kept. Only
/// that child is reaped: every other child, started here or not, keeps its exit status for
/// whoever waits for it. An id without an entry is left alone, except a child started here
/// while no descriptor was free for its handle: that one is kept by its id, reaped by it, and
/// given a handle once a descriptor is free. Safe from any thread; a thread of the library
/// waits while a released child still runs and ends when none is left (when that thread
/// cannot be had, each release reaps what has ended).
void UTreleaseProcess(int pid);

// --- Waiting and testing --------------------------------------------------------------------------

/// Waits for the process to end and returns its exit code: -1 when it cannot be read (a process
/// the library did not start), 0 when the id cannot be opened or the wait fails. The entry is
/// dropped. With a wait callback installed, the callback sees UT_WAIT_BEGINS, then
/// UT_WAIT_CONTINUES every 10 ms while the process runs, then UT_WAIT_ENDS (also for an id
/// that cannot be opened).
int UTwaitForProcess(int pid);

/// The same; true only when an exit code was read, which is then stored in exitCode (left as
/// it was otherwise).
bool UTwaitForProcess(int pid, int& exitCode);

/// True while the process runs. Once it has ended its exit code is collected (stored through
/// exitCode when that is not null and the code could be read), its entry dropped, and false
/// returned. A negative id or one that cannot be opened gives false.
bool UTisRunning(int pid, int* exitCode = nullptr);

/// True while the process runs; does not touch the table.
bool UTisProcessAlive(int pid);

/// True when the id belongs to a running process; does not touch the table. An ended process
/// that has not been collected yet does not count.
bool UTprocessExists(int pid);

/// Whether the id is in the system's list of processes (the numbered entries of /proc).
bool UTprocessIdListed(int pid);

// --- Killing ------------------------------------------------------------------------------------

/// Kills the process, or with tree the process and all its descendants, depth first in the
/// order a snapshot of the process list taken before the kill gives them (descendants started
/// after the snapshot survive). With traceback, each process is reported on standard error
/// with "-- KILLING PID %d [%s] --\n" and the traceback of its threads before it is killed.
/// The entry is dropped; a child of this process is reaped.
void UTkillProcess(int pid, bool tree, bool traceback = false);

// --- Wait callback ------------------------------------------------------------------------------

/// Installs the callback that UTwaitForProcess calls while it waits, or removes it (null).
void UTsetProcessWaitCallback(void (*callback)(int state));

/// Calls the installed callback, if any, with the state.
void UTnotifyProcessWait(int state);

// --- Console ------------------------------------------------------------------------------------

/// Gives a process that has no console one, the first time it is called; later calls do
/// nothing. A process here always has its standard streams as its console, so there is
/// nothing to allocate and the title is not shown.
void UTcreateConsole(const char* title);

// --- Used by the pipe processes ------------------------------------------------------------------

/// The exit code for a wait status of waitpid: the exit code, or 128 + the signal.
int UTexitCodeFromWaitStatus(int status);
