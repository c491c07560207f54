/// The limit on simultaneously open standard I/O streams.
///
/// Some C runtimes cap how many FILE streams a process may hold open at once and let the
/// program raise the cap. The GNU C library has no such cap: a stream needs only a descriptor.
/// The limit asked for is therefore recorded and reported back, and changes nothing else (the
/// descriptor limit of the process stays as the system set it).
///
///     UTsetMaxOpenStreams(2048);   // 2048
///     UTmaxOpenStreams();          // 2048
#pragma once

/// Records limit as the number of standard streams the process may hold open and returns the
/// limit now in force (limit itself), or -1 for a limit below 1.
int UTsetMaxOpenStreams(int limit);

/// The limit last set with UTsetMaxOpenStreams; 512 before any was set. Safe from any thread.
int UTmaxOpenStreams();
