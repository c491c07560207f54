/// Console set-up for programs whose standard streams may have no destination.
///
/// A program started without a console gets one for its standard output and standard error;
/// on Linux the console is text on the standard streams, so nothing needs a window. What every
/// program uses is the shut-down side: the exit path ends the console before the process
/// leaves, and a fatal signal tells it not to wait for the user.
///
///     UTsetConsoleKeepOpen(false);   // from a fatal-signal path: do not hold the exit
///     UTshutdownConsole();           // from the exit path
///
/// Code that starts child processes asks UTchildProcessCreationFlags whether they are to be
/// started without console windows of their own.
#pragma once

/// Sets the keep-open flag (true at start): while it is set, the console's shut-down waits
/// until the user has closed it. Safe to call from a signal handler.
void UTsetConsoleKeepOpen(bool keepOpen);

/// Called by the exit path: ends the console's reader and restores the standard descriptors
/// when a console was made. Without a console it does nothing.
void UTshutdownConsole();

/// CREATE_NO_WINDOW (0x08000000) when the console set-up has run and the process got no
/// console of its own; otherwise 0. The set-up is not made on this platform yet, so 0.
int UTchildProcessCreationFlags();
