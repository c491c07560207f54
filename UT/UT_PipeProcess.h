/// Pipe processes: a command run with its standard input or standard output connected to a
/// stream of the calling process, read or written with the runtime's FILE functions, then
/// closed with its exit code collected.
///
///     FILE* listing = UTopenPipeProcess("ls -1 $HOME", "r");
///     char line[4096];
///     while (listing && std::fgets(line, sizeof(line), listing)) ...
///     int code = UTclosePipeProcess(listing, true);   // the exit code of ls
///
/// Commands are written in csh syntax: one that needs a shell runs through /bin/csh -f -c, any
/// other is translated and its words go to the program directly (UT_ShellCommand.h). The
/// child gets /dev/null for each standard stream it is given nothing for: standard error
/// always, standard input in read mode, standard output in write mode.
///
/// At most 64 streams are open at a time. Writing into a stream whose child has stopped
/// reading fails with EPIPE; it never raises SIGPIPE. The operations are meant for one thread
/// at a time; the table has a lock of its own all the same, never held while waiting.
///
/// A signal ends no read, write, open or wait of these operations early, also when its handler
/// was installed without SA_RESTART (as timers and profilers install theirs).
#pragma once

#include <cstdio>

/// The number of pipe streams that can be open at once.
constexpr int theMaxPipeProcesses = 64;

/// Starts the command with a pipe to or from it: mode "r" (read the child's standard output)
/// or "w" (write its standard input); the mode must hold exactly one of 'r' and 'w', and may
/// hold other letters such as 'b'. Null, starting nothing, for any other mode or when 64
/// streams are open; null when the child cannot be started.
FILE* UTopenPipeProcess(const char* command, const char* mode);

/// Starts the command writing its standard output into the file at outputPath (created, or
/// emptied), and returns a stream that writes its standard input. Null on failure.
FILE* UTopenPipeProcessToFile(const char* command, const char* outputPath);

/// Closes a stream of UTopenPipeProcess or UTopenPipeProcessToFile: flushes it, waits until the
/// child has read what was written (or has gone), closes it and, with wait, waits for the child
/// to end. Returns its exit code (128 + the signal for a signal; 1 for a child that was killed
/// and collected elsewhere, by UTkillProcess), 259 for a child still running when wait is
/// false, and -1 for a stream that is not in the table.
int UTclosePipeProcess(FILE* stream, bool wait);

/// Starts the command with its standard input, output and error taken from in, out and err:
/// a null pointer gives the child /dev/null; a pointer to -1 makes a pipe whose other end is
/// returned through the pointer (the writing end for standard input, the reading end for the
/// others); a pointer to a descriptor gives the child that descriptor. Returns the child's id,
/// or -1 when it cannot be started, with the pipes made here closed and their pointers set back
/// to -1. Nothing is reported.
int UTstartRedirectedProcess(const char* command, int* in, int* out, int* err);

/// Makes a pipe of a new name "//./pipe/QuillonUTWritePipe%d_%lu" (a counter and the process
/// id), written into nameOut (room for 256 bytes), and returns a descriptor open for reading
/// and writing, or -1. Others open it by that name (UT_NamedPipe::openClientEnd).
///
/// The name lasts as long as the process that made it, whatever becomes of the descriptor: the
/// process removes its names when it ends through its exit path (UT_Exit.h), and a later call
/// in any process of the user removes the names of processes that no longer run (ended by a
/// signal or _exit). The first call of a process looks for those; a later call looks again once
/// as many calls have come as the folder held entries at the last look.
int UTcreateUniquePipe(char* nameOut);
