#include "UT_FileAccess.h"

#include "UT_EnvControl.h"
#include "UT_FileStat.h"
#include "UT_FileUtil.h"
#include "UT_MutableString.h"
#include "UT_PathUtil.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringHolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iomanip>
#include <ostream>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_map>

namespace
{
// The generic rights a check asks for or a file grants, in the values the trace shows.
constexpr uint32_t theGenericRead = 0x120089;
constexpr uint32_t theGenericWrite = 0x120116;
constexpr uint32_t theGenericExecute = 0x1200A0;
constexpr uint32_t theMaximumAllowed = 0x2000000;

constexpr int theReadBit = 4;
constexpr int theWriteBit = 2;
constexpr int theExecuteBit = 1;

/// Guards the slow method's cache and lifetime, and the reading of the current folder.
constinit UT_RecursiveSRWLock theAccessLock;

struct ut_CachedCheck
{
    int32_t result;
    int64_t time; ///< seconds since 1970
};

std::unordered_map<UT_StringHolder, ut_CachedCheck>& utAccessCache()
{
    // Never destroyed: checks may still run while the process exits.
    static auto* cache = new std::unordered_map<UT_StringHolder, ut_CachedCheck>;
    return *cache;
}

int theCacheSeconds = 30;

/// A value written in hexadecimal without leading zeros, with or without "0x".
struct ut_Hex
{
    uint64_t value;
    bool prefix = true;
};

std::ostream& operator<<(std::ostream& os, const ut_Hex& hex)
{
    if (hex.prefix)
        os << "0x";
    return os << std::hex << hex.value << std::dec;
}

ut_Hex utHex(int value)
{
    return {static_cast<uint32_t>(value)};
}

/// The numbered trace of a check; every call does nothing without a stream.
class ut_Trace
{
public:
    explicit ut_Trace(std::ostream* os) : myOs(os) {}

    template <typename... Parts>
    void line(int number, const Parts&... parts) const
    {
        if (!myOs)
            return;
        *myOs << std::setw(4) << number << ": ";
        (*myOs << ... << parts);
        *myOs << '\n';
    }

    std::ostream* stream() const { return myOs; }

private:
    std::ostream* myOs;
};

/// The rights asked for by the mode bits, as generic rights.
uint32_t utGenericRights(int mode)
{
    uint32_t rights = 0;
    if (mode & theReadBit)
        rights |= theGenericRead;
    if (mode & theWriteBit)
        rights |= theGenericWrite;
    if (mode & theExecuteBit)
        rights |= theGenericExecute;
    return rights;
}

/// Ends a check whose call failed: writes the error and sets errno to ENOENT for a missing path
/// or folder on the way, EACCES for anything else.
void utSetErrnoFromLastError(const ut_Trace& trace, int lastError)
{
    trace.line(94, "-> GetLastError() got ", utHex(lastError));
    errno = (lastError == ENOENT || lastError == ENOTDIR) ? ENOENT : EACCES;
}

/// The existence test: the attributes of the path, 0 (with errno set) when it does not exist.
uint32_t utExistenceTest(const char* path, const ut_Trace& trace)
{
    const uint32_t attributes = UTgetFileAttributes(path);
    const int lastError = errno;
    trace.line(116, "GetFileAttributes(", path, ") = ", ut_Hex{attributes});
    if (attributes == UT_INVALID_FILE_ATTRIBUTES)
    {
        utSetErrnoFromLastError(trace, lastError);
        trace.line(121, "-> Returning false");
        return 0;
    }
    trace.line(124, "-> Returning true");
    return attributes;
}

int utSimple(const char* path, int mode, const ut_Trace& trace)
{
    const int asked = mode & (R_OK | W_OK);
    const int result = access(path, asked) == 0 ? 0 : -1;
    const int saved = errno;
    trace.line(83, "_access(", path, ", ", utHex(asked), ") = ", utHex(result));
    errno = saved;
    return result;
}

/// Whether the system's check with the effective ids allows mode (0 for existence); a failure
/// that is not a refusal is told apart through refused.
bool utEffectiveCheck(const char* path, int mode, bool& refused)
{
    if (faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0)
        return true;
    refused = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
    return false;
}

int utCreateFile(const char* path, int mode, const ut_Trace& trace)
{
    trace.line(284, "utAccessMethodCreateFile");
    std::string name = path;
    if (name.size() > 1 && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    bool valid = false;
    if (!name.empty())
    {
        const bool read = mode & theReadBit, write = mode & theWriteBit;
        const int access = read && write ? O_RDWR : write ? O_WRONLY : read ? O_RDONLY : O_PATH;
        // No creating, no truncating, no waiting for a reader of a FIFO, no terminal taken over.
        int fd = open(name.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        bool folderWrite = false;
        if (fd < 0 && errno == EISDIR)
        {
            // A folder is not opened for writing: writing to it is adding entries.
            fd = open(name.c_str(), (read ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC);
            folderWrite = true;
        }
        valid = fd >= 0;
        if (fd >= 0)
            close(fd);
        bool refused = false;
        if (valid && folderWrite)
            valid = utEffectiveCheck(name.c_str(), W_OK | X_OK, refused);
        if (valid && (mode & theExecuteBit))
            valid = utEffectiveCheck(name.c_str(), X_OK, refused);
    }
    else
        errno = ENOENT;
    trace.line(341, "-> CreateFile valid? ", valid ? 1 : 0);
    return valid ? 0 : -1;
}

/// Whether the effective user belongs to the group.
bool utInGroup(gid_t group)
{
    if (getegid() == group)
        return true;
    gid_t groups[256];
    const int count = getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == group)
            return true;
    return false;
}

int utMedium(const char* path, int mode, const ut_Trace& trace)
{
    trace.line(136, "utAccessMethoMedium()");
    struct stat status;
    if (stat(path, &status) != 0)
    {
        trace.line(155, "-> GetNamedSecurityInfo failed, calling utAccessMethodSimple");
        return utSimple(path, mode, trace);
    }
    // The class that applies to the user, as the bits are read; everyone is the other class.
    const mode_t bits = status.st_mode;
    const int user = status.st_uid == geteuid() ? (bits >> 6) & 7
                     : utInGroup(status.st_gid) ? (bits >> 3) & 7
                                                : bits & 7;
    const uint32_t rights = utGenericRights(user | (bits & 7));
    const uint32_t needed = utGenericRights(mode);
    if ((rights & needed) != needed)
        return -1;
    trace.line(197, "-> Got access ", ut_Hex{needed});
    return 0;
}

/// The rights the system's check grants the effective user, as generic rights.
uint32_t utMaximumAllowed(const char* path)
{
    uint32_t granted = 0;
    bool refused = false;
    for (const int bit : {theReadBit, theWriteBit, theExecuteBit})
        if (utEffectiveCheck(path, bit, refused))
            granted |= utGenericRights(bit);
    return granted;
}

int utComplex(const char* path, int mode, const ut_Trace& trace)
{
    trace.line(356, "utAccessMethodComplex");
    struct stat status;
    if (stat(path, &status) != 0)
    {
        trace.line(377, "-> GetNamedSecurityInfo failed, calling utAccessMethodSimple");
        return utSimple(path, mode, trace);
    }
    const uint32_t desired = utGenericRights(mode);
    bool refused = false;
    const bool granted = utEffectiveCheck(path, mode & 7, refused);
    if (!granted && !refused)
    {
        const int lastError = errno;
        trace.line(419, "-> AccessCheck() failed");
        utSetErrnoFromLastError(trace, lastError);
        return -1;
    }
    if (!granted)
    {
        const int saved = errno;
        trace.line(426, "-> GetLastError() ", saved);
        trace.line(429, "-> access_granted? ", "NO");
        errno = saved;
        return -1;
    }
    trace.line(429, "-> access_granted? ", "YES");
    if (trace.stream())
    {
        // Only to show what else the user may do; the decision is taken.
        trace.line(437, "-> maximum_allowed ", ut_Hex{theMaximumAllowed, false});
        trace.line(439, "-> access_desired ", ut_Hex{desired, false});
        trace.line(441, "-> access_allowed ", ut_Hex{utMaximumAllowed(path), false});
    }
    return utSimple(path, mode, trace);
}

/// The file-system types whose files live on another machine.
bool utIsNetworkFileSystem(int64_t type)
{
    static constexpr int64_t network[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x5346414F, // AFS
        0x73757245, // Coda
        0x564C,     // NCP
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x01161970, // GFS2
        0x7461636F, // OCFS2
        0x19830326, // OrangeFS
        0x0BD00BD0, // Lustre
    };
    for (const int64_t t : network)
        if (static_cast<uint32_t>(type) == static_cast<uint32_t>(t))
            return true;
    return false;
}

/// The folder on which the file system of path is mounted: the highest folder above path on the
/// same device.
std::string utMountPoint(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return path;
    std::string mount = path;
    while (mount.size() > 1)
    {
        const size_t slash = mount.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : mount.substr(0, slash);
        struct stat above;
        if (stat(parent.c_str(), &above) != 0 || above.st_dev != status.st_dev)
            break;
        mount = parent;
    }
    return mount;
}

bool utNetworkPath(const char* path, UT_MutableString& absolutePath, const ut_Trace& trace)
{
    trace.line(585, "utIsNetworkPath(", path, ",", absolutePath.c_str(), ")");
    absolutePath.assign(path);
    if (path[0] == '/' && path[1] == '/')
    {
        trace.line(592, "-> startsWith(//), returning true");
        return true;
    }
    if (!UTisAbsolutePath(path))
    {
        char current[4096];
        theAccessLock.lock();
        const bool read = UTgetCurrentDirectory(current, sizeof(current)) != nullptr;
        const int lastError = errno;
        theAccessLock.unlock();
        if (!read)
        {
            trace.line(607, "-> Failed GetCurrentDirectory(0, NULL) = ", lastError,
                       " -> returning false");
            return false;
        }
        std::string joined = current;
        joined += '/';
        joined += path;
        absolutePath.assign(joined.c_str());
        absolutePath.normalizeAbsolutePath(true);
        trace.line(631, "-> Made abs_path:", absolutePath.c_str());
    }

    // The file system answers where the path lives: 0 for a network one, ENOTCONN for a local
    // one, the error when it cannot be asked.
    struct statfs fileSystem;
    int first = 0;
    if (statfs(absolutePath.c_str(), &fileSystem) != 0)
        first = errno;
    else if (!utIsNetworkFileSystem(static_cast<int64_t>(fileSystem.f_type)))
        first = ENOTCONN;
    trace.line(641, "-> WNetGetUniversalName #1 got ", utHex(first));
    if (first != 0)
    {
        trace.line(659, "-> Returning false");
        return false;
    }
    if (trace.stream())
    {
        const std::string whole = absolutePath.c_str();
        const std::string mount = utMountPoint(whole);
        const std::string rest = whole.size() > mount.size() ? whole.substr(mount.size()) : "";
        trace.line(654, "-> WNetGetUniversalName #2 got ", utHex(0), " '", whole, "' '", mount,
                   "' '", rest, "'");
    }
    return true;
}

/// A random UUID in its 36-character text form, lower-case, for the name of a test file.
std::string utRandomUuid()
{
    unsigned char bytes[16] = {};
    for (size_t got = 0; got < sizeof(bytes);)
    {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the standard variant
    char text[37];
    std::snprintf(text, sizeof(text),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return text;
}

/// The real write test of the slow method.
int utWriteTest(const char* path, const ut_Trace& trace)
{
    const uint32_t attributes = utExistenceTest(path, trace);
    if (attributes == 0)
        return -1;
    if (attributes & UT_FILE_ATTRIBUTE_DIRECTORY)
    {
        // A new file that nobody can have named before: created exclusively, never through a
        // link, and removed again.
        const std::string test = std::string(path) + "/" + utRandomUuid();
        const int fd = open(test.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            errno = EACCES;
            trace.line(546, "-> Directory create test failed");
            return -1;
        }
        close(fd);
        UTremovePath(test.c_str());
        trace.line(540, "-> Directory create test succeeded");
        return 0;
    }
    if (attributes & UT_FILE_ATTRIBUTE_READONLY)
    {
        trace.line(553, "-> File is marked as read-only");
        return -1;
    }
    // Opened for appending, the file is neither created nor changed; a FIFO without a reader
    // answers at once instead of waiting for one.
    const int fd = open(path, O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        trace.line(561, "-> File create test failed");
        return -1;
    }
    close(fd);
    trace.line(566, "-> File create test succeeded");
    return 0;
}

int utSlow(const char* path, int mode, const ut_Trace& trace)
{
    trace.line(487, "utAccessMethodSlow");
    if (mode & (theReadBit | theExecuteBit))
    {
        trace.line(492, "-> passing to utAccessMethodComplex");
        if (utComplex(path, mode & (theReadBit | theExecuteBit), trace) != 0)
            return -1;
    }
    if (!(mode & theWriteBit))
        return 0;

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const UT_StringHolder key(path);
    theAccessLock.lock();
    const auto& cache = utAccessCache();
    const auto found = cache.find(key);
    if (theCacheSeconds > 0 && found != cache.end() && now < found->second.time + theCacheSeconds)
    {
        const int result = found->second.result;
        theAccessLock.unlock();
        return result;
    }
    theAccessLock.unlock();

    const int result = utWriteTest(path, trace);
    const int saved = errno;
    theAccessLock.lock();
    utAccessCache()[key] = {result, now};
    theAccessLock.unlock();
    trace.line(576, "-> utAccessMethodSlow() returning ", result);
    errno = saved;
    return result;
}

int utAccess(const char* path, int mode, const ut_Trace& trace)
{
    path = path ? path : "";
    if (mode == 0)
        return utExistenceTest(path, trace) != 0 ? 0 : -1;
    switch (UT_EnvControl::getInt(ENV_QUILLON_ACCESS_METHOD))
    {
    case 3:
        return utCreateFile(path, mode, trace);
    case 2:
        return utSimple(path, mode, trace);
    case 1:
        return utMedium(path, mode, trace);
    default:
        break;
    }
    UT_MutableString absolute;
    if (utNetworkPath(path, absolute, trace))
        return utSlow(absolute.c_str(), mode, trace);
    return utComplex(path, mode, trace);
}
} // namespace

int UTaccess(const char* path, int mode)
{
    return utAccess(path, mode, ut_Trace(nullptr));
}

int UTaccessDebug(const char* path, int mode, std::ostream& stream)
{
    stream << "UTaccessDebug(" << (path ? path : "") << "," << utHex(mode) << ")\n";
    const int result = utAccess(path, mode, ut_Trace(&stream));
    const int saved = errno;
    stream << "RESULT: " << result << " (" << (result == 0 ? "success" : "fail") << ")\n";
    errno = saved;
    return result;
}

int UTsetAccessCacheSeconds(int seconds)
{
    theAccessLock.lock();
    const int previous = theCacheSeconds;
    theCacheSeconds = seconds;
    theAccessLock.unlock();
    return previous;
}

int utAccessMethodSimple(const char* path, int mode)
{
    return utSimple(path ? path : "", mode, ut_Trace(nullptr));
}

int utAccessMethodSimple(const char* path, int mode, std::ostream& stream)
{
    return utSimple(path ? path : "", mode, ut_Trace(&stream));
}

int utAccessMethodCreateFile(const char* path, int mode)
{
    return utCreateFile(path ? path : "", mode, ut_Trace(nullptr));
}

int utAccessMethodCreateFile(const char* path, int mode, std::ostream& stream)
{
    return utCreateFile(path ? path : "", mode, ut_Trace(&stream));
}

int utAccessMethoMedium(const char* path, int mode)
{
    return utMedium(path ? path : "", mode, ut_Trace(nullptr));
}

int utAccessMethoMedium(const char* path, int mode, std::ostream& stream)
{
    return utMedium(path ? path : "", mode, ut_Trace(&stream));
}

int utAccessMethodComplex(const char* path, int mode)
{
    return utComplex(path ? path : "", mode, ut_Trace(nullptr));
}

int utAccessMethodComplex(const char* path, int mode, std::ostream& stream)
{
    return utComplex(path ? path : "", mode, ut_Trace(&stream));
}

int utAccessMethodSlow(const char* path, int mode)
{
    return utSlow(path ? path : "", mode, ut_Trace(nullptr));
}

int utAccessMethodSlow(const char* path, int mode, std::ostream& stream)
{
    return utSlow(path ? path : "", mode, ut_Trace(&stream));
}

bool utIsNetworkPath(const char* path, UT_MutableString& absolutePath)
{
    return utNetworkPath(path ? path : "", absolutePath, ut_Trace(nullptr));
}

bool utIsNetworkPath(const char* path, UT_MutableString& absolutePath, std::ostream& stream)
{
    return utNetworkPath(path ? path : "", absolutePath, ut_Trace(&stream));
}
