#include "UT_FileAccess.h"

#include "UT_FileStat.h"

#include <cerrno>
#include <unistd.h>

namespace
{
/// The existence test: whether the path (or a link there) exists. A missing path sets errno to
/// ENOENT when nothing of that name is there, EACCES when the system would not say.
bool utPathExists(const char* path)
{
    if (UTgetFileAttributes(path) != UT_INVALID_FILE_ATTRIBUTES)
        return true;
    if (errno != ENOENT && errno != ENOTDIR)
        errno = EACCES;
    else
        errno = ENOENT;
    return false;
}
} // namespace

int utAccessMethodSimple(const char* path, int mode)
{
    if (!path)
    {
        errno = ENOENT;
        return -1;
    }
    return access(path, mode & (R_OK | W_OK)) == 0 ? 0 : -1;
}

int UTaccess(const char* path, int mode)
{
    if (mode == 0)
        return utPathExists(path) ? 0 : -1;
    return utAccessMethodSimple(path, mode);
}
