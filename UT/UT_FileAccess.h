/// File access checks: the POSIX access question (does this path exist, may the current user
/// read, write or execute it) in the library's form.
///
///     if (UTaccess(path, 0) == 0) ...   // the path exists (a dangling link does too)
///     if (UTaccess(path, 4) != 0) ...   // not readable; errno says why
///     UTaccessDebug(path, 2, std::cerr); // the same check, every step written out
///
/// The mode is made of the bits 4 (read), 2 (write) and 1 (execute); 0 asks only whether the
/// path exists. Results are 0 when access is allowed and -1 otherwise.
///
/// QUILLON_ACCESS_METHOD chooses how a mode other than 0 is checked:
///   3  the open method: the path is opened with the rights asked for;
///   2  the simple method: the runtime's access() for read and write (execute is not tested);
///   1  the medium method: the permission bits of the user's class, or everyone's;
///   0  (the default) the complex method: the system's check with the effective user and
///      groups, and then the simple method as well; but for a path on a network file system
///      (or one that begins with "//") the slow method, which really tries to write.
///
/// The slow method keeps its write answers for a while (30 seconds by default, see
/// UTsetAccessCacheSeconds), so that repeated checks of one path cost one real test. Its test of
/// a folder creates a file with a random name in it and removes it again.
///
/// Where a check ends because a call failed (not because access was refused), errno is ENOENT
/// when the path or a folder on the way is missing and EACCES for any other reason. A refusal
/// leaves errno as the system's check set it (EACCES, EROFS, ...); a cached answer leaves errno
/// alone.
///
/// Any thread may call the checks; the cache and the reading of the current folder are locked.
#pragma once

#include <iosfwd>

class UT_MutableString;

/// The check of mode for path, by the method QUILLON_ACCESS_METHOD chooses. A null path is "".
int UTaccess(const char* path, int mode);

/// UTaccess, writing every step to stream: first "UTaccessDebug(path,0xMODE)", then one line per
/// step, a number in four columns, ": " and the text, and last "RESULT: r (success)" or
/// "RESULT: r (fail)". Hexadecimal values have no leading zeros.
int UTaccessDebug(const char* path, int mode, std::ostream& stream);

/// Sets how many seconds a write answer of the slow method is reused, and returns the previous
/// value. 0 or less makes every check test again (answers are still kept).
int UTsetAccessCacheSeconds(int seconds);

/// The methods, with and without a trace. Each takes the mode bits and answers 0 or -1.
///
/// The simple method: access() with the read and write bits of mode only, so that an
/// execute-only check is an existence test; errno as access() set it.
int utAccessMethodSimple(const char* path, int mode);
int utAccessMethodSimple(const char* path, int mode, std::ostream& stream);

/// The open method: the path without one trailing '/' is opened for the rights asked for
/// (without creating, truncating or waiting); for a folder, write means the right to add
/// entries, and execute is the system's check of the execute bit. -1 for an empty path.
int utAccessMethodCreateFile(const char* path, int mode);
int utAccessMethodCreateFile(const char* path, int mode, std::ostream& stream);

/// The medium method: the rights that the permission bits give the user's class (owner, group
/// or other) together with everyone's (other), which must hold every right asked for. Falls back
/// to the simple method when the status cannot be read. Administrators get no exception here.
int utAccessMethoMedium(const char* path, int mode);
int utAccessMethoMedium(const char* path, int mode, std::ostream& stream);

/// The complex method: the system's check with the effective user and groups (access control
/// lists, read-only mounts and the administrator's rights included) and, when that allows it,
/// the simple method's result. Falls back to the simple method when the status cannot be read.
int utAccessMethodComplex(const char* path, int mode);
int utAccessMethodComplex(const char* path, int mode, std::ostream& stream);

/// The slow method, for an absolute path: read and execute by the complex method, write by
/// trying it. A folder gets a new file with a random name, removed again (errno EACCES when that
/// fails); a file without any write permission bit is refused without being opened; any other
/// file is opened for appending, which creates and changes nothing. Write answers are kept for
/// the cache lifetime; read and execute answers never are.
int utAccessMethodSlow(const char* path, int mode);
int utAccessMethodSlow(const char* path, int mode, std::ostream& stream);

/// Whether path lies on a network file system (NFS, SMB, AFS, Ceph, ...); a path that begins
/// with "//" always does. absolutePath receives the absolute form of path (made so against the
/// current folder and normalised), or path itself when it begins with "//" or is absolute. False
/// when the current folder cannot be read or the file system cannot be asked (a missing path).
bool utIsNetworkPath(const char* path, UT_MutableString& absolutePath);
bool utIsNetworkPath(const char* path, UT_MutableString& absolutePath, std::ostream& stream);
