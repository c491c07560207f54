#include "UT_DirHandle.h"

#include "UT_TextBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

/// An open listing. opendir follows a link to a folder by itself, so a listing through a link
/// needs nothing more than the path.
struct UT_DirHandle
{
    DIR* search = nullptr;
    bool parentReturned = false; ///< ".." has been returned
    bool hasEntry = false;       ///< nameText holds the current entry
    UT_TextBuffer nameText;      ///< the current entry's name
    UT_DirEntry entry{nullptr};
};

namespace
{
bool ut_isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

UT_DirEntry* ut_setEntry(UT_DirHandle& handle, const char* name)
{
    handle.nameText.clear();
    handle.nameText.append(name, static_cast<int64_t>(std::strlen(name)));
    handle.entry.d_name = handle.nameText.c_str();
    handle.hasEntry = true;
    return &handle.entry;
}

/// Seconds since 1970; earlier times count as 0.
int64_t ut_seconds(const statx_timestamp& time)
{
    return std::max<int64_t>(time.tv_sec, 0);
}

/// The names a listing takes for programs, by the text from their last '.'.
bool ut_hasProgramExtension(const char* extension)
{
    for (const char* program : {".exe", ".cmd", ".bat", ".com"})
    {
        if (strcasecmp(extension, program) == 0)
            return true;
    }
    return false;
}
} // namespace

UT_DirHandle* UTopenDirectory(const char* path)
{
    DIR* search = opendir(path && *path ? path : "/");
    if (!search)
        return nullptr;
    auto* handle = new UT_DirHandle;
    handle->search = search;
    return handle;
}

UT_DirEntry* UTreadDirectory(UT_DirHandle* handle)
{
    if (!handle)
        return nullptr;
    // The parent comes first, as in a listing sorted by name; "." is left out.
    if (!handle->parentReturned)
    {
        handle->parentReturned = true;
        return ut_setEntry(*handle, "..");
    }
    while (const dirent* found = readdir(handle->search))
    {
        if (!ut_isDotOrDotDot(found->d_name))
            return ut_setEntry(*handle, found->d_name);
    }
    handle->hasEntry = false;
    return nullptr;
}

void UTcloseDirectory(UT_DirHandle* handle)
{
    if (!handle)
        return;
    closedir(handle->search);
    delete handle;
}

int UTstatDirectoryEntry(UT_DirHandle* handle, const char* path, UT_FileStat* stat)
{
    if (!handle || !handle->hasEntry)
    {
        errno = ENOENT;
        return -1;
    }
    if (!stat)
        return 2;

    // The entry itself, as a listing describes it; a link counts as a folder when it leads to
    // one.
    const int folder = dirfd(handle->search);
    const char* name = handle->nameText.c_str();
    struct statx entry;
    if (statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &entry) != 0)
        return -1;
    bool isFolder = S_ISDIR(entry.stx_mode);
    if (S_ISLNK(entry.stx_mode))
    {
        struct stat target;
        isFolder = fstatat(folder, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }

    stat->accessTime = ut_seconds(entry.stx_atime);
    stat->changeTime =
        ut_seconds((entry.stx_mask & STATX_BTIME) ? entry.stx_btime : entry.stx_ctime);
    stat->modificationTime = ut_seconds(entry.stx_mtime);
    stat->size = static_cast<int64_t>(entry.stx_size);
    stat->kind = UT_FileStat::KIND_REGULAR;

    const char* rest = path ? path : "";
    if (rest[0] && rest[1] == ':')
        rest += 2;
    if (!rest[0] || std::strcmp(rest, "/") == 0 || std::strcmp(rest, "\\") == 0 || isFolder)
        stat->kind = UT_FileStat::KIND_DIRECTORY;

    if (const char* extension = path ? std::strrchr(path, '.') : nullptr)
    {
        if (ut_hasProgramExtension(extension))
            stat->kind = UT_FileStat::KIND_EXECUTABLE;
        else if (strcasecmp(extension, ".lnk") == 0)
            stat->kind = UT_FileStat::KIND_SHORTCUT;
    }
    return 0;
}
