/// Starting other programs and keeping track of them by process id.
///
/// Callers hold no operating-system handles: every operation takes the process id, and the
/// library keeps what it needs of the children it started in one process-wide table:
///
///     const char* argv[] = {"kestrup.exe", "-foreground", nullptr};
///     int pid = UTstartProcess(argv, false);      // -1 when it cannot be started
///     if (!UTisRunning(pid, &code)) ...           // ended: its exit code is in code
///     UTkillProcess(pid, false);                  // killed, reaped and forgotten
///
/// Linux: children are started with posix_spawnp (a program name without '/' is looked up on
/// PATH), with the caller's standard streams and the signal mask of UTgetChildSignalMask, and
/// every child the library started is reaped once its end has been seen. A process the library
/// did not start can be tested and killed while it exists, but its exit code cannot be had.
///
/// This form holds starting, the running tests, waiting and killing; the command-line builder,
/// command texts, the wait callback and tracebacks of killed processes come with the rest of
/// the child-process services.
#pragma once

/// The calling process's id.
int UTgetProcessId();

/// Starts argv[0] with the arguments (a null-terminated vector) and records it; returns the
/// child's id, or -1 after printing "Failed to run ..." and the argument list on standard
/// error. detach has no effect: children never share a console window here.
int UTstartProcess(const char* const* argv, bool detach);

/// Waits for the process to end and returns its exit code (128 + the signal for one that a
/// signal ended); -1 when the code cannot be had, 0 when no process has that id.
int UTwaitForProcess(int pid);
/// The same; true only when an exit code was obtained, which is stored in exitCode.
bool UTwaitForProcess(int pid, int& exitCode);

/// True while the process runs. When a child the library started has ended, its exit code is
/// stored (exitCode non-null), its record is removed and the answer is false; a second call
/// then treats the id as any other.
bool UTisRunning(int pid, int* exitCode);

/// True while a process with that id runs (a child that has ended but was not collected yet
/// does not); the table is not touched.
bool UTisProcessAlive(int pid);

/// Kills the process (with tree, every descendant too, each visited once) and forgets it.
void UTkillProcess(int pid, bool tree);
