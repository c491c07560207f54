#include "UT_TempFile.h"

#include "UT_EnvControl.h"
#include "UT_FileUtil.h"
#include "UT_MutableString.h"
#include "UT_OnceInitGuard.h"
#include "UT_ProcessEnv.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"
#include "UT_UniqueId.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// Guards the building of the cached folder texts. It is constant-initialised and never needs
/// destroying, so it exists before the first use and after the last.
constinit UT_RecursiveSRWLock theFolderLock;
std::atomic<const char*> theDefaultTempDirectory{nullptr};
std::atomic<const char*> theTempDirectory{nullptr};
std::atomic<const char*> theDesktopDirectory{nullptr};
std::atomic<const char*> theDocumentsDirectory{nullptr};

/// Counts the temporary paths handed out by this process.
std::atomic<uint32_t> theTempNameCounter{0};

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

/// The user's home folder: $HOME, else the user database's entry; "" when neither is known.
std::string utHomeFolder()
{
    if (const char* home = UTgetEnv("HOME"))
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "";
}

/// The value of key in the user's folder settings (lines KEY="$HOME/rest" or KEY="/path");
/// "" when it is not set there.
std::string utUserFolderSetting(const char* key, const std::string& home)
{
    const char* config = UTgetEnv("XDG_CONFIG_HOME");
    const std::string file =
        (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string value;
    for (std::string line; std::getline(in, line);)
    {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, std::strlen(key), key) != 0)
            continue;
        size_t at = start + std::strlen(key);
        if (line.compare(at, 2, "=\"") != 0)
            continue;
        at += 2;
        const size_t close = line.find('"', at);
        if (close == std::string::npos)
            continue;
        value = line.substr(at, close - at);
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            value.clear(); // only absolute paths and paths below $HOME are meant
    }
    return value;
}

/// A user folder: the setting of key, else home + "/" + fallback; normalised. "" (a new malloc
/// text) when the folder does not exist.
char* utUserFolder(const char* key, const char* fallback)
{
    std::string home = utHomeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    std::string folder = utUserFolderSetting(key, home);
    if (folder.empty() && !home.empty())
        folder = home + "/" + fallback;
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        folder.clear();
    return UTnormalizeFolderText(folder.c_str());
}

/// Appends the temporary name "/qroot<pid>-<n>.tmp<extension>" behind the folder text.
void utAppendTempName(std::string& path, const char* forName)
{
    const char* folder = UTtempDirectory();
    path = folder;
    path += '/';
    const uint32_t count = theTempNameCounter.fetch_add(1, std::memory_order_relaxed);
    path += std::string(theDefaultPrefix) + std::to_string(getpid()) + "-" +
            std::to_string(static_cast<int32_t>(count)) + ".tmp";
    if (!forName)
        return;
    const char* slash = std::strrchr(forName, '/');
    if (const char* dot = std::strchr(slash ? slash : forName, '.'))
        path += dot;
}

/// The temporary path, or "" when makeFolder asks for the folder and it cannot be made.
std::string utTempPath(bool makeFolder, const char* forName)
{
    if (makeFolder && !UTmakeDirectoryPath(UTtempDirectory(), 0700, true))
        return {};
    std::string path;
    utAppendTempName(path, forName);
    return path;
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

const char* UTgetDesktopDirectory()
{
    const char* folder;
    UT_OnceInitGuard<const char*> guard(theFolderLock, theDesktopDirectory, folder);
    if (!guard.needsInit())
        return folder;
    char* found = utUserFolder("XDG_DESKTOP_DIR", "Desktop");
    folder = found ? found : "";
    guard.setPublish();
    return folder;
}

const char* UTgetDocumentsDirectory()
{
    const char* folder;
    UT_OnceInitGuard<const char*> guard(theFolderLock, theDocumentsDirectory, folder);
    if (!guard.needsInit())
        return folder;
    char* found = utUserFolder("XDG_DOCUMENTS_DIR", "Documents");
    if (found && *found)
        folder = found;
    else
    {
        std::free(found);
        // The system-based folder, not the effective one: the environment control's start-up
        // asks for the documents folder before the environment file and the packages may set
        // QUILLON_TEMP_DIR, which the effective folder reads only once.
        folder = UTdefaultTempDirectory();
    }
    guard.setPublish();
    return folder;
}

bool UTgetTempFileNameIn(UT_MutableString& out, const char* folder, const char* prefix,
                         bool useUniqueId)
{
    if (useUniqueId)
    {
        UT_TextBuffer id;
        UT_UniqueId::generate().format(id);
        const std::string name = std::string(folder ? folder : "") + "/" +
                                 (prefix ? prefix : theDefaultPrefix) + "-" + id.c_str();
        out.assign(name.c_str());
        return true;
    }
    if (!UTmakeTempFile(out, folder, prefix))
        return false;
    return UTremovePath(out.c_str()) == 0;
}

bool UTgetTempFileName(UT_MutableString& out, const char* prefix, bool useUniqueId)
{
    if (UTgetTempFileNameIn(out, UTtempDirectory(), prefix, useUniqueId))
        return true;
    out.clear();
    return false;
}

void UTtempFilePath(UT_TextBuffer& result, const char* forName)
{
    UTtempFilePath(result, false, forName);
}

void UTtempFilePath(UT_MutableString& result, const char* forName)
{
    UTtempFilePath(result, false, forName);
}

void UTtempFilePath(UT_StringHolder& result, const char* forName)
{
    UTtempFilePath(result, false, forName);
}

void UTtempFilePath(UT_TextBuffer& result, bool makeFolder, const char* forName)
{
    const std::string path = utTempPath(makeFolder, forName);
    result.clear();
    result.append(path.data(), static_cast<int64_t>(path.size()));
}

void UTtempFilePath(UT_MutableString& result, bool makeFolder, const char* forName)
{
    result.assign(utTempPath(makeFolder, forName).c_str());
}

void UTtempFilePath(UT_StringHolder& result, bool makeFolder, const char* forName)
{
    result = utTempPath(makeFolder, forName).c_str();
}

bool UTmakeParentDirectory(const char* path)
{
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    // No folder part, or the root.
    if (!slash || slash == path)
        return true;
    return UTcreateDirectories(std::string(path, static_cast<size_t>(slash - path)).c_str(), 0777);
}
