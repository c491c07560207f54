/*
 * Answers questions about paths and open descriptors by two routes that share no state. UTstatPath
 * and UTstatFileNumber follow links and fill a status record through ut_fillStatus.
 * UTgetFileAttributes examines the link itself and returns attribute bits, on which the existence,
 * folder, regular-file and hidden tests are built. A dangling link therefore exists for
 * UTfileExists, while UTstatPath returns -1 for it.
 */
#include "UT_FileStat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace
{
/// Seconds since 1970; earlier times count as 0.
int64_t ut_seconds(time_t time)
{
    return std::max<int64_t>(time, 0);
}

/// The fields every status shares; the kind is 2, 1 or 0 (the shortcut test needs the name).
void ut_fillStatus(const struct stat& st, UT_FileStat& status)
{
    // Folders must be tested first, because they normally carry the owner's execute bit too and
    // would otherwise count as executables.
    if (S_ISDIR(st.st_mode))
        status.kind = UT_FileStat::KIND_DIRECTORY;
    else if (st.st_mode & S_IXUSR)
        status.kind = UT_FileStat::KIND_EXECUTABLE;
    else
        status.kind = UT_FileStat::KIND_REGULAR;
    status.size = st.st_size;
    status.accessTime = ut_seconds(st.st_atime);
    status.changeTime = ut_seconds(st.st_ctime);
    status.modificationTime = ut_seconds(st.st_mtime);
    // The mask drops the file type and the set-user-ID, set-group-ID and sticky bits.
    status.permissions = static_cast<int32_t>(st.st_mode & 0777);
}

bool ut_hasShortcutName(const char* path)
{
    // The last dot of the whole path is taken, so "a.lnk/x" yields ".lnk/x" and does not match.
    const char* dot = std::strrchr(path, '.');
    return dot && strcasecmp(dot, ".lnk") == 0;
}

/// Whether the last component of the path (trailing '/' ignored) begins with '.', other than
/// "." and "..".
bool ut_hasHiddenName(const char* path)
{
    // For "/a/.b//", end drops from 7 to 5 and start stops at 3, leaving ".b", which is hidden.
    // For "/" the length is 0.
    std::size_t end = std::strlen(path);
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t start = end;
    while (start > 0 && path[start - 1] != '/')
        --start;
    const std::size_t length = end - start;
    if (length == 0 || path[start] != '.')
        return false;
    return !(length == 1 || (length == 2 && path[start + 1] == '.'));
}

/// "/" for a null or empty path.
const char* ut_orRoot(const char* path)
{
    return path && *path ? path : "/";
}
} // namespace

int UTstatPath(const char* path, UT_FileStat* stat)
{
    if (!path || !*path || !stat)
        return 2;

    const std::size_t length = std::strlen(path);
    std::string adjusted;
    char drive[4] = {};
    const char* target = path;
    if (length == 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    {
        // A bare drive names the drive's root.
        drive[0] = path[0];
        drive[1] = ':';
        drive[2] = '/';
        target = drive;
    }
    else if (path[length - 1] == '/' && !(length == 3 && path[1] == ':'))
    {
        // stat fails on a regular file named with a trailing '/', so "x.txt//" is looked up as
        // "x.txt". Stopping at 1 keeps "/" intact.
        std::size_t end = length;
        while (end > 1 && path[end - 1] == '/')
            --end;
        adjusted.assign(path, end);
        target = adjusted.c_str();
    }

    struct stat st;
    if (::stat(target, &st) != 0)
        return -1;
    ut_fillStatus(st, *stat);
    // A file with the owner's execute bit stays KIND_EXECUTABLE even when its name ends in ".lnk".
    if (stat->kind == UT_FileStat::KIND_REGULAR && ut_hasShortcutName(target))
        stat->kind = UT_FileStat::KIND_SHORTCUT;
    return 0;
}

int UTstatFileNumber(int fd, UT_FileStat* stat)
{
    if (!stat)
        return 2;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    ut_fillStatus(st, *stat);
    return 0;
}

uint32_t UTgetFileAttributes(const char* path)
{
    if (!path || !*path)
    {
        errno = ENOENT;
        return UT_INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    if (::lstat(path, &st) != 0)
        return UT_INVALID_FILE_ATTRIBUTES;

    uint32_t attributes = 0;
    if (S_ISLNK(st.st_mode))
    {
        attributes |= UT_FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target;
        // The lookup of the link's target may fail although this function succeeds, so the
        // caller's errno is put back.
        const int savedErrno = errno;
        if (::stat(path, &target) == 0 && S_ISDIR(target.st_mode))
            attributes |= UT_FILE_ATTRIBUTE_DIRECTORY;
        errno = savedErrno; // a dangling link still exists
    }
    else if (S_ISDIR(st.st_mode))
        attributes |= UT_FILE_ATTRIBUTE_DIRECTORY;
    else if ((st.st_mode & 0222) == 0)
        attributes |= UT_FILE_ATTRIBUTE_READONLY;
    if (ut_hasHiddenName(path))
        attributes |= UT_FILE_ATTRIBUTE_HIDDEN;
    // The normal attribute stands alone: it is returned only when no other bit was set.
    return attributes ? attributes : UT_FILE_ATTRIBUTE_NORMAL;
}

bool UTfileExists(const char* path)
{
    return UTgetFileAttributes(ut_orRoot(path)) != UT_INVALID_FILE_ATTRIBUTES;
}

bool UTisDirectory(const char* path)
{
    const uint32_t attributes = UTgetFileAttributes(ut_orRoot(path));
    return attributes != UT_INVALID_FILE_ATTRIBUTES && (attributes & UT_FILE_ATTRIBUTE_DIRECTORY);
}

bool UTisRegularFile(const char* path)
{
    if (!path || !*path)
        return false;
    // Whatever exists and does not lead to a folder passes, including devices and dangling links.
    const uint32_t attributes = UTgetFileAttributes(path);
    return attributes != UT_INVALID_FILE_ATTRIBUTES &&
           !(attributes & UT_FILE_ATTRIBUTE_DIRECTORY);
}

bool UTisHiddenEntry(const char* folder, const char* name)
{
    if (!name || !*name)
        return false;
    // Unlike ut_hasHiddenName, this also accepts "." and "..", without checking that the entry
    // exists.
    if (name[0] == '.')
        return true;
    std::string path = folder ? folder : "";
    path += '/';
    path += name;
    // A missing entry is not hidden.
    const uint32_t attributes = UTgetFileAttributes(path.c_str());
    return attributes != UT_INVALID_FILE_ATTRIBUTES && (attributes & UT_FILE_ATTRIBUTE_HIDDEN);
}
