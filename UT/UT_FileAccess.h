/// File access checks: the POSIX access question (does this path exist, may the current user
/// read, write or execute it) in the library's form.
///
///     if (UTaccess(path, 0) == 0) ...   // the path exists (a dangling link does too)
///     if (UTaccess(path, 4) != 0) ...   // not readable; errno says why
///
/// The mode is made of the bits 4 (read), 2 (write) and 1 (execute); 0 asks only whether the
/// path exists. Results are 0 when access is allowed and -1 otherwise.
///
/// This is the plain form of the checks: existence, and the runtime's own test for read and
/// write. The choice among the other methods by QUILLON_ACCESS_METHOD comes with them.
#pragma once

/// 0 when access in mode is allowed (mode 0: the path exists), else -1 with errno set: ENOENT
/// when the path or a folder on the way is missing, EACCES for any other reason of a missing
/// path, and the runtime's reason for a refused read or write.
int UTaccess(const char* path, int mode);

/// The runtime's access test with the read and write bits of mode only (mode & 6): an
/// execute-only check is an existence test. 0, or -1 with errno from the runtime.
int utAccessMethodSimple(const char* path, int mode);
