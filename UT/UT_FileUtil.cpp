#include "UT_FileUtil.h"

#include "UT_DirHandle.h"
#include "UT_FileAccess.h"
#include "UT_FileStat.h"
#include "UT_PlatformUtil.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// The block of the stream copies, on the stack.
constexpr size_t theCopyBlock = 4096;

bool utIsDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/// folder + "/" + name (an empty folder gives "/" + name).
std::string utJoin(const char* folder, const char* name)
{
    std::string path(folder);
    path += '/';
    path += name;
    return path;
}

/// The status of a path, links followed; false with errno set (ENOENT for null or empty).
bool utStatus(const char* path, UT_FileStat& status)
{
    const int result = UTstatPath(path, &status);
    if (result == 2)
        errno = ENOENT;
    return result == 0;
}

/// What stands at path, links followed: 1 a folder, 0 something else (errno EEXIST), -1 nothing
/// whose status can be read.
int utFolderAt(const char* path)
{
    UT_FileStat status;
    if (UTstatPath(path, &status) != 0)
        return -1;
    if (status.kind == UT_FileStat::KIND_DIRECTORY)
        return 1;
    errno = EEXIST;
    return 0;
}

/// Whether the entry itself is a symbolic link.
bool utIsLink(const char* path)
{
    const uint32_t attributes = UTgetFileAttributes(path);
    return attributes != UT_INVALID_FILE_ATTRIBUTES &&
           (attributes & UT_FILE_ATTRIBUTE_REPARSE_POINT);
}

/// The path without its trailing '/' (a path of '/' only keeps one). With them the system
/// would take a link named by the path for the folder it leads to.
std::string utWithoutTrailingSeparators(const char* path)
{
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/// Closes a descriptor without letting the close change errno.
void utCloseKeepingErrno(int fd)
{
    const int saved = errno;
    close(fd);
    errno = saved;
}

// --- Copying a file ---

/// Writes all n bytes, going on after short writes and interruptions.
bool utWriteAll(int fd, const char* bytes, size_t n)
{
    while (n > 0)
    {
        const ssize_t written = write(fd, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

/// open that goes on through signals: the open of a FIFO waits for its other end.
int utOpenThroughSignals(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

/// Copies from in to out until the end of in: inside the kernel where the file systems allow
/// it, else through a buffer.
bool utCopyBytes(int in, int out)
{
    bool copied = false;
    for (;;)
    {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0)
        {
            copied = true;
            continue;
        }
        if (n == 0 && copied)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing copied yet: the file systems may not copy between themselves, or (for the
        // files of /proc, which claim to be empty) report the end at once. Read instead.
        if (copied || (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                       errno != EOPNOTSUPP && errno != EPERM && errno != EBADF))
            return false;
        break;
    }
    char block[65536];
    for (;;)
    {
        const ssize_t n = read(in, block, sizeof(block));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!utWriteAll(out, block, static_cast<size_t>(n)))
            return false;
    }
}

/// The system's own copy: replaces an existing destination, keeps the permission bits and the
/// times. A destination that is the source itself is refused before anything is written,
/// since emptying it would lose the source.
int utCopyFileNative(const char* source, const char* destination)
{
    const int in = utOpenThroughSignals(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat from;
    const bool readable = fstat(in, &from) == 0;
    if (!readable || S_ISDIR(from.st_mode))
    {
        if (readable)
            errno = EISDIR;
        utCloseKeepingErrno(in);
        return -1;
    }
    const int out =
        utOpenThroughSignals(destination, O_WRONLY | O_CREAT | O_CLOEXEC, from.st_mode & 0777);
    if (out < 0)
    {
        utCloseKeepingErrno(in);
        return -1;
    }
    struct stat to;
    bool ok = fstat(out, &to) == 0;
    if (ok && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    {
        errno = EINVAL;
        ok = false;
    }
    const bool regular = ok && S_ISREG(to.st_mode);
    ok = ok && (!regular || ftruncate(out, 0) == 0) && utCopyBytes(in, out);
    if (ok && regular)
    {
        // Like the copy of the file manager: the permissions and times go along where the
        // destination's file system keeps them, and a file system that does not is no failure.
        const int saved = errno;
        (void)fchmod(out, from.st_mode & 0777);
        const timespec times[2] = {from.st_atim, from.st_mtim};
        (void)futimens(out, times);
        errno = saved;
    }
    utCloseKeepingErrno(in);
    if (!ok)
    {
        utCloseKeepingErrno(out);
        return -1;
    }
    return close(out) == 0 ? 0 : -1;
}

/// Reads size bytes from in in blocks of theCopyBlock and hands each to write, which answers
/// whether it took the block. False at the first failure: a read that gives nothing (errno EIO
/// when the file ended before its size) or a refused block.
template <typename Write> bool utCopyBlocks(FILE* in, int64_t size, Write write)
{
    char block[theCopyBlock];
    for (int64_t left = size; left > 0;)
    {
        const size_t want = left < int64_t(theCopyBlock) ? size_t(left) : theCopyBlock;
        const size_t got = std::fread(block, 1, want, in);
        if (got == 0)
        {
            if (!std::ferror(in))
                errno = EIO;
            return false;
        }
        if (!write(block, got))
            return false;
        left -= static_cast<int64_t>(got);
    }
    return true;
}

/// The copy through stdio streams, for when the system's copy failed: refused when the
/// destination exists, the source cannot be read or is a folder, or both are one file.
int utCopyFileByStreams(const char* source, const char* destination)
{
    struct stat from;
    if (stat(source, &from) != 0)
        return -1;
    if (S_ISDIR(from.st_mode))
    {
        errno = EISDIR;
        return -1;
    }
    struct stat to;
    if (stat(destination, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    {
        errno = EINVAL;
        return -1;
    }
    FILE* in = UTfopen(source, "rb");
    if (!in)
        return -1;
    FILE* out = UTfopen(destination, "wb");
    if (!out)
    {
        const int saved = errno;
        std::fclose(in);
        errno = saved;
        return -1;
    }
    const bool ok = utCopyBlocks(in, from.st_size,
                                 [out](const char* block, size_t n)
                                 { return std::fwrite(block, 1, n, out) == n; });
    const int saved = errno;
    std::fclose(in);
    const bool closed = std::fclose(out) == 0;
    if (ok && !closed)
        return -1;
    errno = saved;
    return ok ? 0 : -1;
}

// --- Copying a tree ---

/// Recreates the link source at destination with the same target, replacing anything there
/// that is not a folder.
int utCopyLink(const char* source, const char* destination)
{
    std::string target(PATH_MAX, '\0');
    for (;;)
    {
        const ssize_t n = readlink(source, target.data(), target.size());
        if (n < 0)
            return -1;
        if (static_cast<size_t>(n) < target.size())
        {
            target.resize(static_cast<size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (symlink(target.c_str(), destination) == 0)
        return 0;
    if (errno != EEXIST)
        return -1;
    struct stat there;
    if (lstat(destination, &there) != 0 || S_ISDIR(there.st_mode))
    {
        errno = EEXIST; // a folder is never replaced
        return -1;
    }
    if (unlink(destination) != 0)
        return -1;
    return symlink(target.c_str(), destination) == 0 ? 0 : -1;
}

/// Where the copy goes, so that the walk of the source never copies it into itself.
struct ut_CopyTarget
{
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;

    bool is(const char* path) const
    {
        struct stat info;
        return known && lstat(path, &info) == 0 && info.st_dev == device && info.st_ino == inode;
    }
};

int utCopyDirectory(const char* source, const char* destination, ut_CopyTarget& target)
{
    UT_DirHandle* dir = UTopenDirectory(source);
    if (!dir)
        return -1;
    int result = UTmakeDirectoryPath(destination, 0777, false) ? 0 : -1;
    int firstErrno = result ? errno : 0;
    struct stat created;
    if (!result && !target.known && stat(destination, &created) == 0)
        target = {created.st_dev, created.st_ino, true};
    while (UT_DirEntry* entry = UTreadDirectory(dir))
    {
        if (utIsDot(entry->d_name))
            continue;
        const std::string from = utJoin(source, entry->d_name);
        const std::string to = utJoin(destination, entry->d_name);
        const uint32_t attributes = UTgetFileAttributes(from.c_str());
        int entryResult;
        if (attributes != UT_INVALID_FILE_ATTRIBUTES &&
            (attributes & UT_FILE_ATTRIBUTE_REPARSE_POINT))
            entryResult = utCopyLink(from.c_str(), to.c_str());
        else if (attributes != UT_INVALID_FILE_ATTRIBUTES &&
                 (attributes & UT_FILE_ATTRIBUTE_DIRECTORY))
            entryResult =
                target.is(from.c_str()) ? 0 : utCopyDirectory(from.c_str(), to.c_str(), target);
        else
            entryResult = UTcopyFile(from.c_str(), to.c_str());
        if (entryResult != 0 && result == 0)
        {
            result = entryResult;
            firstErrno = errno;
        }
    }
    UTcloseDirectory(dir);
    if (result)
        errno = firstErrno;
    return result;
}

// --- Removing a tree ---

/// Removes everything inside the folder name of the folder parent (a descriptor, or AT_FDCWD),
/// going on after failures. The walk goes by descriptors and opens every folder with
/// O_NOFOLLOW, so a link met on the way, even one swapped in while the walk runs, is removed
/// itself and never entered.
void utRemoveContents(int parent, const char* name)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir))
    {
        if (utIsDot(entry->d_name))
            continue;
        bool folder = entry->d_type == DT_DIR;
        struct stat info;
        if (entry->d_type == DT_UNKNOWN &&
            fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            folder = S_ISDIR(info.st_mode);
        if (!folder)
        {
            unlinkat(fd, entry->d_name, 0);
            continue;
        }
        utRemoveContents(fd, entry->d_name);
        if (unlinkat(fd, entry->d_name, AT_REMOVEDIR) != 0 && errno == ENOTDIR)
            unlinkat(fd, entry->d_name, 0); // became a link or a file meanwhile
    }
    closedir(dir);
}

int64_t utNewestModificationTime(const char* directory)
{
    UT_FileStat status;
    if (UTstatPath(directory, &status) != 0)
        return -1;
    int64_t newest = status.modificationTime;
    UT_DirHandle* dir = UTopenDirectory(directory);
    if (!dir)
        return newest;
    while (UT_DirEntry* entry = UTreadDirectory(dir))
    {
        if (utIsDot(entry->d_name))
            continue;
        const std::string path = utJoin(directory, entry->d_name);
        UT_FileStat entryStatus;
        if (UTstatDirectoryEntry(dir, path.c_str(), &entryStatus) != 0)
            continue;
        // The entry's status describes a link itself, but calls it a folder when it leads to
        // one: such a link counts with its own time.
        const int64_t candidate =
            entryStatus.kind == UT_FileStat::KIND_DIRECTORY && !utIsLink(path.c_str())
                ? utNewestModificationTime(path.c_str())
                : entryStatus.modificationTime;
        if (candidate > newest)
            newest = candidate;
    }
    UTcloseDirectory(dir);
    return newest;
}

// --- Locking a byte range ---

/// Applies a lock of the given type to bytes 0 to 0xFFFFFFFE; cmd waits or not.
bool utLockRange(int fd, short type, int cmd)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0xFFFFFFFF;
    while (fcntl(fd, cmd, &lock) != 0)
        if (errno != EINTR)
            return false;
    return true;
}
} // namespace

// --- UTF-8 calls ---

FILE* UTfopen(const char* path, const char* mode)
{
    if (!path || !*path || !mode || !*mode)
        return nullptr;
    // Linux takes the UTF-8 path as it is. The open of a FIFO waits for its other end, and a
    // signal may end that wait.
    FILE* file;
    do
        file = std::fopen(path, mode);
    while (!file && errno == EINTR);
    return file;
}

// --- Streams that go on through signals ---

namespace
{
/// Whether the last read of file stopped at a signal rather than an end or an error, the error
/// then cleared. errno is cleared before each read, so that an earlier EINTR does not count.
bool utInterrupted(FILE* file)
{
    if (!std::ferror(file) || errno != EINTR)
        return false;
    std::clearerr(file);
    return true;
}

// The descriptor stream's calls. The C library takes a write's count of bytes written, fewer
// than n on error and never negative: given -1, its write of a large block goes on to copy
// bytes from past the caller's.

int utCookieDescriptor(void* cookie)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(cookie));
}

ssize_t utCookieRead(void* cookie, char* data, size_t n)
{
    ssize_t got;
    do
        got = read(utCookieDescriptor(cookie), data, n);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t utCookieWrite(void* cookie, const char* data, size_t n)
{
    size_t done = 0;
    while (done < n)
    {
        const ssize_t written = write(utCookieDescriptor(cookie), data + done, n - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int utCookieSeek(void* cookie, off64_t* offset, int whence)
{
    const off64_t at = lseek64(utCookieDescriptor(cookie), *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int utCookieClose(void* cookie)
{
    return close(utCookieDescriptor(cookie));
}
} // namespace

size_t UTfreadThroughSignals(void* out, size_t n, FILE* file)
{
    size_t count = 0;
    do
    {
        errno = 0;
        count += std::fread(static_cast<char*>(out) + count, 1, n - count, file);
    } while (count < n && utInterrupted(file));
    return count;
}

int UTfgetcThroughSignals(FILE* file)
{
    int c;
    do
    {
        errno = 0;
        c = std::fgetc(file);
    } while (c == EOF && utInterrupted(file));
    return c;
}

char* UTfgetsThroughSignals(char* line, int size, FILE* file)
{
    if (size < 1)
        return nullptr;
    int count = 0;
    bool failed = false;
    flockfile(file);
    while (count < size - 1)
    {
        errno = 0;
        const int c = getc_unlocked(file);
        if (c == EOF)
        {
            if (ferror_unlocked(file) && errno == EINTR)
            {
                clearerr_unlocked(file);
                continue;
            }
            // As fgets: an error that came now (not one left from earlier) loses the line, and
            // a stream without blocking that has nothing more yet keeps it.
            failed = ferror_unlocked(file) && errno != 0 && errno != EAGAIN;
            break;
        }
        line[count++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    funlockfile(file);
    if (failed || (count == 0 && size > 1))
        return nullptr;
    line[count] = '\0';
    return line;
}

FILE* UTfdopenThroughSignals(int fd, const char* mode)
{
    if (fd < 0 || !mode)
        return nullptr;
    const cookie_io_functions_t functions{utCookieRead, utCookieWrite, utCookieSeek, utCookieClose};
    return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, functions);
}

int UTremovePath(const char* path)
{
    if (!path || !*path)
        return -1;
    // remove unlinks a file or a link, and removes the path as an empty folder when it is one.
    return std::remove(path) == 0 ? 0 : -1;
}

int UTremoveDirectory(const char* path)
{
    if (!path || !*path)
        return -1;
    if (rmdir(path) == 0)
        return 0;
    if (errno != ENOTDIR)
        return -1;
    // Like the folder removal of the file model, where a link to a folder is a folder: the link
    // goes, what it leads to stays.
    const std::string name = utWithoutTrailingSeparators(path);
    const uint32_t attributes = UTgetFileAttributes(name.c_str());
    if (attributes == UT_INVALID_FILE_ATTRIBUTES ||
        (attributes & (UT_FILE_ATTRIBUTE_REPARSE_POINT | UT_FILE_ATTRIBUTE_DIRECTORY)) !=
            (UT_FILE_ATTRIBUTE_REPARSE_POINT | UT_FILE_ATTRIBUTE_DIRECTORY))
    {
        errno = ENOTDIR;
        return -1;
    }
    return unlink(name.c_str()) == 0 ? 0 : -1;
}

int UTremoveFile(const char* path)
{
    return UTremovePath(path);
}

// --- Folders ---

bool UTmakeDirectory(const char* path, int mode, bool applyMode)
{
    if (const int there = utFolderAt(path); there >= 0)
        return there == 1;
    if (UTmakeDirectory(path) == 0)
        return !applyMode || chmod(path, static_cast<mode_t>(mode)) == 0;
    // Someone else made it meanwhile, or something that is not a folder is there.
    return errno == EEXIST && utFolderAt(path) == 1;
}

bool UTmakeDirectoryPath(const char* path, int mode, bool applyMode)
{
    if (!path || !*path)
    {
        errno = ENOENT;
        return false;
    }
    if (const int there = utFolderAt(path); there >= 0)
        return there == 1;
    const std::string whole(path);
    size_t start = 0;
    if (whole.starts_with("//"))
    {
        // A network path: the host and the share are never created.
        const size_t afterHost = whole.find('/', 2);
        if (afterHost == std::string::npos)
            return UTmakeDirectory(path, mode, applyMode);
        const size_t afterShare = whole.find('/', afterHost + 1);
        if (afterShare == std::string::npos)
            return UTmakeDirectory(path, mode, applyMode);
        start = afterShare;
    }
    else if (const size_t colon = whole.find(':'); colon < whole.find('/'))
    {
        // A drive or root prefix ("C:", "op:"). A ':' further on is part of a name: Linux
        // allows it there.
        start = colon + 1;
    }
    if (start < whole.size() && whole[start] == '/')
        ++start;
    for (size_t slash = whole.find('/', start); slash != std::string::npos;
         slash = whole.find('/', slash + 1))
        if (!UTmakeDirectory(whole.substr(0, slash).c_str(), mode, applyMode))
            return false;
    return UTmakeDirectory(path, mode, applyMode);
}

int UTcopyDirectory(const char* source, const char* destination)
{
    if (!source || !destination)
    {
        errno = ENOENT;
        return -1;
    }
    ut_CopyTarget target;
    return utCopyDirectory(source, destination, target);
}

int UTremoveDirectoryTree(const char* path, int recursive)
{
    if (!path || !*path)
        return -1;
    // Without trailing '/', so that a link named as the tree is never entered.
    const std::string tree = utWithoutTrailingSeparators(path);
    if (recursive == 1)
        utRemoveContents(AT_FDCWD, tree.c_str());
    return UTremoveDirectory(tree.c_str());
}

// --- Files ---

int UTcopyFile(const char* source, const char* destination)
{
    if (!source || !*source || !destination || !*destination)
    {
        errno = ENOENT;
        return -1;
    }
    if (utCopyFileNative(source, destination) == 0)
        return 0;
    // The system's copy failed: its reason stands when the stream copy is refused because the
    // destination exists (the system's copy usually made it).
    const int nativeErrno = errno;
    if (UTaccess(destination, 0) == 0)
    {
        errno = nativeErrno;
        return -1;
    }
    return utCopyFileByStreams(source, destination);
}

int UTcopyFileToStream(const char* path, std::ostream& stream)
{
    UT_FileStat status;
    if (!utStatus(path, status))
        return -1;
    if (status.size == 0)
        return 0;
    FILE* in = UTfopen(path, "rb");
    if (!in)
        return -1;
    const bool ok =
        utCopyBlocks(in, status.size,
                     [&stream](const char* block, size_t n)
                     {
                         stream.write(block, static_cast<std::streamsize>(n));
                         if (!(stream.rdstate() & (std::ios_base::badbit | std::ios_base::failbit)))
                             return true;
                         errno = EIO;
                         return false;
                     });
    const int saved = errno;
    std::fclose(in);
    errno = saved;
    return ok ? 0 : -1;
}

int UTmoveFile(const char* source, const char* destination)
{
    if (!source || !*source || !destination || !*destination)
    {
        errno = ENOENT;
        return -1;
    }
    if (std::rename(source, destination) == 0)
        return 0;
    if (const int copied = UTcopyFile(source, destination); copied != 0)
        return copied;
    return UTremovePath(source);
}

int64_t UTfileSize(const char* path)
{
    UT_FileStat status;
    return utStatus(path, status) ? status.size : -1;
}

int64_t UTfileModificationTime(const char* path)
{
    UT_FileStat status;
    return utStatus(path, status) ? status.modificationTime : -1;
}

int64_t UTnewestModificationTime(const char* directory)
{
    // An empty path would mean the root of the whole file system to the folder listing.
    if (!directory || !*directory)
    {
        errno = ENOENT;
        return -1;
    }
    return utNewestModificationTime(directory);
}

// --- Locks ---

bool UTlockFile(int fd)
{
    return utLockRange(fd, F_WRLCK, F_OFD_SETLKW);
}

bool UTlockFileExclusive(int fd)
{
    return utLockRange(fd, F_WRLCK, F_OFD_SETLKW);
}

bool UTlockFileShared(int fd)
{
    return utLockRange(fd, F_RDLCK, F_OFD_SETLKW);
}

bool UTunlockFile(int fd)
{
    return utLockRange(fd, F_UNLCK, F_OFD_SETLK);
}

// --- Other ---

void UTmemorySizeText(char* buffer, size_t room, int64_t size, int width)
{
    // The magnitude as unsigned, so that the most negative count has one too.
    const uint64_t bytes = size < 0 ? 0 - static_cast<uint64_t>(size) : static_cast<uint64_t>(size);
    const char* unit;
    int shift;
    if (bytes <= 0xFFFFF)
    {
        unit = "KB";
        shift = 10;
    }
    else if (bytes <= 0x3FFFFFFF)
    {
        unit = "MB";
        shift = 20;
    }
    else if (bytes <= 0xFFFFFFFFFF)
    {
        unit = "GB";
        shift = 30;
    }
    else if (bytes <= 0x3FFFFFFFFFFFF)
    {
        unit = "TB";
        shift = 40;
    }
    else
    {
        unit = "PB";
        shift = 50;
    }
    const double value = static_cast<double>(bytes) / static_cast<double>(uint64_t(1) << shift);
    if (width <= 0)
        std::snprintf(buffer, room, "%.2f %s", value, unit);
    else
        std::snprintf(buffer, room, "%*.2f %s", width, value, unit);
}

int UTmaxOpenFiles()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX
                   ? INT_MAX
                   : static_cast<int>(limit.rlim_cur);
    const long open = sysconf(_SC_OPEN_MAX);
    return open > INT_MAX ? INT_MAX : static_cast<int>(open);
}

void UTprintFileMessage(void*, const char* text, int severity)
{
    static const char* const theHeadings[] = {"Message: \n", "Warning: \n", "Error: \n",
                                              "FATAL ERROR: \n"};
    const char* heading = severity >= 0 && severity < 4 ? theHeadings[severity] : "UNKNOWN: \n";
    // One call, so that the message is not split by another thread's output.
    std::fprintf(stderr, "File %s%s\n", heading, text ? text : "");
}

int UTreportUnsupported()
{
    errno = EINVAL;
    return -1;
}
