/// Input readiness: questions about an input descriptor, mostly standard input, that never
/// block: is there something to read now, or wait a while until there is.
///
///     if (UTisInputReady())      // a key line typed, bytes in the pipe, or a file
///         readCommand();
///     UTwaitForInput(50);        // at most half a second
///
/// The answer depends on what the descriptor is: a terminal is ready when typed input waits
/// (a whole line, in the terminal's usual line mode); a pipe or socket when bytes wait or the
/// writer has gone (a read then returns the end at once); another character device when a read
/// would not wait; a regular file, a folder, a block device and a descriptor that is not open
/// are always ready.
///
/// The first time a pipe is met, the standard input stream is made unbuffered, so that bytes
/// already in the pipe are not hidden in the stream's buffer (once for the tests and once for
/// the waits). The calls are meant for the thread that reads standard input.
#pragma once

/// Whether input can be read from fd now without waiting.
bool UTisInputReady(int fd);
/// The same for the standard input stream's descriptor.
bool UTisInputReady();

/// Whether the standard input stream has an open descriptor.
bool UThasStandardInput();

/// Returns when input is ready on fd or after timeout hundredths of a second, whichever comes
/// first; at once for a timeout of 0 or less, and when the descriptor cannot be waited on.
void UTwaitForInput(int timeout, int fd);
/// The same for standard input.
void UTwaitForInput(int timeout);
