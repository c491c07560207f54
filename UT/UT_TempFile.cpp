#include "UT_TempFile.h"

#include "UT_EnvControl.h"
#include "UT_FileUtil.h"
#include "UT_MutableString.h"
#include "UT_OnceInitGuard.h"
#include "UT_ProcessEnv.h"
#include "UT_RecursiveSRWLock.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// Guards the building of the cached folder texts.
constinit UT_RecursiveSRWLock theFolderLock;
std::atomic<const char*> theDefaultTempDirectory{nullptr};
std::atomic<const char*> theTempDirectory{nullptr};

constexpr const char* theDefaultPrefix = "qroot";

/// The system's temporary folder as the environment names it.
const char* utSystemTempFolder()
{
    const char* folder = UTgetEnv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

/// Whether path is a real folder (not a link) owned by the user. A folder of the user's that
/// others may enter loses those permissions here.
bool utClaimPrivateFolder(const char* path)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool owned = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    if (owned && (info.st_mode & 077))
        owned = fchmod(fd, info.st_mode & 07700) == 0;
    close(fd);
    return owned;
}

/// Creates the private folder 0700 (never open to others, not even for a moment), with the
/// missing parents of a system folder that does not exist yet, and checks that it is ours.
bool utMakePrivateFolder(const std::string& folder, const char* parent)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT &&
        UTmakeDirectoryPath(parent, 0777, false))
        mkdir(folder.c_str(), 0700);
    return utClaimPrivateFolder(folder.c_str());
}

/// Creates a new file folder/prefixXXXXXX.tmp exclusively with mode 0600; returns its descriptor
/// and its name, or -1 with errno set.
int utCreateUniqueFile(const char* folder, const char* prefix, std::string& name)
{
    name = folder ? folder : "";
    name += '/';
    name += prefix ? prefix : theDefaultPrefix;
    name += "XXXXXX.tmp";
    // O_EXCL never opens what is there already, a link included.
    return mkostemps(name.data(), 4, O_CLOEXEC | O_NOFOLLOW);
}
} // namespace

char* UTnormalizeFolderText(const char* text)
{
    char* copy = strdup(text ? text : "");
    if (!copy)
        return nullptr;
    const size_t length = std::strlen(copy);
    if (length > 0 && (copy[length - 1] == '/' || copy[length - 1] == '\\'))
        copy[length - 1] = '\0';
    // The short (8.3) form of a folder with a blank is the folder itself here: Linux keeps no
    // separate short names.
    for (char* c = copy; *c; ++c)
        if (*c == '\\')
            *c = '/';
    return copy;
}

const char* UTdefaultTempDirectory()
{
    const char* folder;
    UT_OnceInitGuard<const char*> guard(theFolderLock, theDefaultTempDirectory, folder);
    if (!guard.needsInit())
        return folder;
    const char* system = utSystemTempFolder();
    char* normalized = UTnormalizeFolderText(system);
    const std::string candidate = std::string(normalized ? normalized : "") + "/quillon_temp";
    if (utMakePrivateFolder(candidate, system))
    {
        std::free(normalized);
        normalized = strdup(candidate.c_str());
    }
    folder = normalized ? normalized : "/tmp";
    guard.setPublish();
    return folder;
}

const char* UTtempDirectory()
{
    const char* folder;
    UT_OnceInitGuard<const char*> guard(theFolderLock, theTempDirectory, folder);
    if (!guard.needsInit())
        return folder;
    const char* value = UTgetEnv(UT_EnvControl::stringVariableName(ENV_QUILLON_TEMP_DIR));
    char* normalized = value && *value ? UTnormalizeFolderText(value) : nullptr;
    folder = normalized ? normalized : UTdefaultTempDirectory();
    UTsetEnv("TEMP", folder);
    guard.setPublish();
    return folder;
}

bool UTmakeTempFile(UT_MutableString& out, const char* folder, const char* prefix)
{
    std::string name;
    const int fd = utCreateUniqueFile(folder, prefix, name);
    if (fd < 0)
        return false;
    close(fd);
    char* normalized = UTnormalizeFolderText(name.c_str());
    if (!normalized)
    {
        unlink(name.c_str());
        errno = ENOMEM;
        return false;
    }
    out.adoptMallocText(normalized);
    return true;
}

FILE* UTcreateTemporaryFile()
{
    const char* folder = UTtempDirectory();
    // A file without a name where the file system allows it; else a unique name, dropped at once.
    int fd = open(*folder ? folder : "/", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        std::string name;
        fd = utCreateUniqueFile(folder, theDefaultPrefix, name);
        if (fd < 0)
            return nullptr;
        unlink(name.c_str());
    }
    FILE* file = fdopen(fd, "w+b");
    if (!file)
    {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}
