/// File and directory utilities by UTF-8 path.
///
/// Free functions that create, copy, move, remove and measure files and folder trees, the
/// UTF-8 forms of the runtime's open and remove calls, stream reads and streams that signals do
/// not cut short, whole-file locks and the text form of a memory size. Every path the library
/// hands to the operating system is UTF-8 text with '/' as separator; these functions are the
/// one place where such a path meets the system's file calls.
///
///     FILE* file = UTfopen("/tmp/quillon/connection.txt", "wb");
///     if (!UTmakeDirectoryPath("logs/2024/05", 0777, false)) ...   // errno says why
///     UTcopyFile("a.json", "backup/a.json");                       // replaces backup/a.json
///     UTremoveDirectoryTree("scratch", 1);                         // never leaves the tree
///
///     char text[32];
///     UTmemorySizeText(text, 1572864, 0);   // "1.50 MB"
///
/// Results follow the runtime's conventions: an int that is 0 on success and -1 on failure with
/// errno set, or a bool for the folder and lock calls. Nothing here reports to the error
/// manager, takes a lock of its own or keeps state.
///
/// The tree walks (copy, removal, newest time) never follow a symbolic link found inside the
/// tree: a link is copied as a link, removed as a link, and timed by itself. The path given to
/// them is taken as the caller names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>

// --- UTF-8 calls --------------------------------------------------------------------------------

/// Opens a file: both path and mode are NUL-terminated UTF-8 texts, the mode as for fopen.
/// A null or empty path or mode gives null at once, with errno untouched; a failed open gives
/// null with errno set by the system. A signal does not end the open: one of a FIFO waits for
/// the other end however many signals arrive meanwhile.
FILE* UTfopen(const char* path, const char* mode);

/// Removes a file, a link (not what it leads to) or an empty folder. -1 for a null or empty
/// path (errno untouched); otherwise 0, or -1 with errno set.
int UTremovePath(const char* path);

/// Removes an empty folder: as UTremovePath, but only folders. A link that leads to a folder
/// counts as one: the link is removed, and what it leads to stays as it is.
int UTremoveDirectory(const char* path);

/// The same as UTremovePath.
int UTremoveFile(const char* path);

// --- Streams that go on through signals ---------------------------------------------------------
//
// A handler installed without SA_RESTART (a profiler's timer, say) ends a read or a write that
// waits on a pipe, a FIFO, a socket or a terminal with EINTR, which the C library's streams
// take for an error: fread and fgetc stop early with the stream's error set, fgets drops the
// part of the line it had read, and a write drops what the stream held. Regular files never
// wait so.

/// fread of n bytes that goes on through signals: fewer only at the end of the stream or on
/// another error, which the stream's indicators then tell apart. An interruption clears the
/// stream's error indicator.
size_t UTfreadThroughSignals(void* out, size_t n, FILE* file);

/// fgetc that goes on through signals: EOF only at the end of the stream or on another error.
int UTfgetcThroughSignals(FILE* file);

/// fgets that goes on through signals: the line with its '\n', or the first size - 1 bytes of
/// it, NUL-terminated. Null at the end of the stream with nothing read, on another error (what
/// was read is then lost, as with fgets) and for a size below 1.
char* UTfgetsThroughSignals(char* line, int size, FILE* file);

/// A stream in the fopen mode over the descriptor, which it owns and closes: its reads, writes
/// and seeks go straight to the descriptor and go on through signals, and a write ends only once
/// every byte went or the descriptor refused one. Such a stream has no descriptor of its own
/// (fileno gives -1). Null for a negative descriptor or no mode, and when the C library has no
/// memory for the stream; the descriptor then stays open.
FILE* UTfdopenThroughSignals(int fd, const char* mode);

// --- Folders ------------------------------------------------------------------------------------

/// Creates one folder. An existing path answers whether it is a folder, and nothing is created
/// (errno EEXIST when it is not one). A new folder gets the default permissions, or exactly
/// mode when applyMode is true (false when that fails). Another process creating the same
/// folder at the same time counts as success.
bool UTmakeDirectory(const char* path, int mode, bool applyMode);

/// Creates a folder and every missing parent, each as UTmakeDirectory with mode and
/// applyMode: true when the whole path is a folder afterwards. An existing path answers
/// whether it is a folder. Never created: a drive or root prefix ending in ':' before the first
/// '/' ("C:", "op:"), and the host and share of a "//host/share/..." path; a path that names
/// only "//host" or "//host/share" goes to UTmakeDirectory as it is. False for a null or empty
/// path, and when a part of the path is neither a folder nor can be created (errno says why).
bool UTmakeDirectoryPath(const char* path, int mode, bool applyMode);

/// Copies a folder tree into destination, which is created with its missing parents when it
/// does not exist. Files are copied with UTcopyFile (replacing files of the same name), folders
/// recursively, and links as links with the same target. The copying goes on after a failed
/// entry; the result is 0 when everything was copied, else the code of the first failure. A
/// destination inside the source is not copied into itself. -1 when source cannot be listed.
int UTcopyDirectory(const char* source, const char* destination);

/// With recursive equal to 1, first removes everything inside the folder, going on after
/// failed removals and removing links themselves; then removes the folder itself and returns
/// that result (so a folder that could not be emptied gives -1 with errno ENOTEMPTY). A path
/// that is a link, with or without a trailing '/', is not entered: UTremoveDirectory removes
/// the link itself when it leads to a folder. Null or empty: -1, nothing touched.
int UTremoveDirectoryTree(const char* path, int recursive);

// --- Files --------------------------------------------------------------------------------------

/// Copies a file, replacing an existing destination, keeping the permission bits and the
/// access and modification times. A failed copy may leave a partly written destination.
/// 0, or -1 with errno set; a folder as source and a destination that is the source itself (by
/// another name, or a hard link) are refused.
int UTcopyFile(const char* source, const char* destination);

/// Appends the bytes of a file to a stream, in blocks of 4096 bytes. 0 (also for an empty
/// file, which is not opened); -1 when the file cannot be read (errno set) or the stream fails
/// (errno EIO), with what was copied until then left in the stream.
int UTcopyFileToStream(const char* path, std::ostream& stream);

/// Moves a file or a folder, replacing an existing destination file. Within one file system
/// this is a rename; otherwise the file is copied and the source removed after a copy that
/// succeeded. 0, or the failing step's code with errno set (a folder cannot be moved to
/// another file system).
int UTmoveFile(const char* source, const char* destination);

/// The size of a file in bytes (links followed), or -1 with errno set.
int64_t UTfileSize(const char* path);

/// The modification time in seconds since 1970 (links followed), or -1 with errno set.
int64_t UTfileModificationTime(const char* path);

/// The newest modification time of the folder itself and of everything below it; a link inside
/// counts with its own time and is not entered. A path that is no folder gives its own time;
/// -1, with errno set, when the path cannot be read (or is null or empty).
int64_t UTnewestModificationTime(const char* directory);

// --- Locks: bytes 0 to 0xFFFFFFFE of a descriptor's file, waiting until granted -----------------
//
// Locks belong to the open file description (Linux OFD locks): every holder of the descriptor
// and its duplicates shares one lock, while another open of the same file, in this process or
// another, is kept out. They are advisory: only others who lock are held back. An exclusive
// lock needs a descriptor open for writing and a shared one a descriptor open for reading
// (else false with errno EBADF).

/// An exclusive lock; the same as UTlockFileExclusive.
bool UTlockFile(int fd);
bool UTlockFileExclusive(int fd);

/// A shared lock: others may hold shared locks too.
bool UTlockFileShared(int fd);

/// Releases the lock (also when none is held).
bool UTunlockFile(int fd);

// --- Other --------------------------------------------------------------------------------------

/// Writes a byte count as text into buffer (room bytes, NUL included): its magnitude in KB
/// up to 0xFFFFF bytes, MB up to 0x3FFFFFFF, GB up to 0xFFFFFFFFFF, TB up to 0x3FFFFFFFFFFFF
/// and PB beyond (1 KB = 1024 bytes), with two decimals and a blank before the unit. A width
/// above 0 right-aligns the number in that many columns. The text takes at most ten
/// characters plus the blanks the width asks for.
///
///     100 -> "0.10 KB"    0xFFFFF -> "1024.00 KB"    0x100000 -> "1.00 MB"    -1536 -> "1.50 KB"
void UTmemorySizeText(char* buffer, size_t room, int64_t size, int width);

/// The same into a character array.
template <size_t N> void UTmemorySizeText(char (&buffer)[N], int64_t size, int width)
{
    UTmemorySizeText(buffer, N, size, width);
}

/// The most files the process may hold open at once (its descriptor limit).
int UTmaxOpenFiles();

/// Writes to standard error "File ", the heading of the severity, the text and a newline.
/// Headings: 0 "Message: \n", 1 "Warning: \n", 2 "Error: \n", 3 "FATAL ERROR: \n", any other
/// "UNKNOWN: \n". The first argument is not used.
void UTprintFileMessage(void* ignored, const char* text, int severity);

/// Sets errno to EINVAL and returns -1: the answer of an operation this system cannot do.
int UTreportUnsupported();
