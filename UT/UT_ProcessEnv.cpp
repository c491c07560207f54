#include "UT_ProcessEnv.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace
{
/// Serialises every write of the process environment. Created on first use (thread-safe
/// initialisation of a function-local static) and destroyed at exit.
std::mutex& utEnvironmentMutex()
{
    static std::mutex theMutex;
    return theMutex;
}

/// 1 until the first start-up call takes it.
std::atomic<int> theStartUpPending{1};

/// -1 until the network start-up ran, then 1 (usable) or 0 (unusable) for good.
std::atomic<int> theNetworkState{-1};

/// Room for a module path or an expanded template, terminator included. Longer texts leave
/// the variable they were meant for untouched.
constexpr size_t theTextRoom = 32000;

/// The variables derived from the installation root, in the order they are filled in: each
/// template sees the rows set before it. PATH lists are joined with ':' on this system.
struct ut_DerivedVariable
{
    const char* myName;
    const char* myTemplate;
};

constexpr ut_DerivedVariable theDerivedVariables[] = {
    {"QLN", "%QROOT%"},
    {"QLNB", "%QROOT%/bin"},
    {"QLNQLN", "%QROOT%/quillon"},
    {"QLNQLNC", "%QROOT%/quillon/config"},
    {"QLNQLNP", "%QROOT%/quillon/python3.7libs"},
    {"QLNT", "%QROOT%/toolkit"},
    {"QLNTB", "%QROOT%/toolkit/bin"},
    {"PATH", "%QLNB%:%QLNTB%:%PATH%"},
};

/// Variables a program of the system must not inherit.
constexpr const char* theRemovedVariables[] = {"PYTHONSTARTUP"};

constexpr const char* theRootVariable = "QROOT";

/// A variable counts as set when it holds a value: the system never stores empty values, so
/// an empty one handed down by a parent reads as unset.
bool utIsSet(const char* name)
{
    const char* value = UTgetEnv(name);
    return value && *value;
}

/// Replaces every %NAME% of a template by the variable's value; a reference to a variable
/// that is not set stays as it is. False when the result does not fit its room.
bool utExpandReferences(std::string_view text, std::string& out)
{
    out.clear();
    size_t i = 0;
    while (i < text.size())
    {
        size_t open = text.find('%', i);
        size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos)
        {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        std::string name(text.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : UTgetEnv(name.c_str());
        if (value)
            out.append(value);
        else
            out.append(text.substr(open, close - open + 1));
        i = close + 1;
    }
    return out.size() < theTextRoom;
}

/// The path this library was loaded from, absolute; empty when it cannot be read.
std::string utLibraryPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&UTstartupProcessEnvironment), &info) || !info.dli_fname)
        return {};
    std::string path(info.dli_fname);
    if (path.empty() || path.front() == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return {};
    return std::string(cwd) + "/" + path;
}

/// The path of the program's executable; empty when it cannot be read.
std::string utExecutablePath()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return {};
    return std::string(path, size_t(n));
}

/// The installation root of a module: the parent of the folder that holds it when that folder
/// is named exactly "bin". Empty when it is not.
std::string utRootOfModule(const std::string& modulePath)
{
    if (modulePath.size() >= theTextRoom)
        return {};
    size_t fileStart = modulePath.rfind('/');
    if (fileStart == std::string::npos)
        return {};
    std::string_view folder(modulePath.data(), fileStart);
    size_t nameStart = folder.rfind('/');
    std::string_view name = nameStart == std::string_view::npos ? folder : folder.substr(nameStart + 1);
    if (name != "bin" || nameStart == std::string_view::npos)
        return {};
    return std::string(folder.substr(0, nameStart));
}

/// Sets QROOT from the library's or the executable's bin folder when the user did not set it.
/// True when the root was set here.
bool utSetRootFromModules()
{
    if (utIsSet(theRootVariable))
        return false;
    std::string root = utRootOfModule(utLibraryPath());
    if (root.empty())
        root = utRootOfModule(utExecutablePath());
    if (root.empty())
        return false;
    UTsetEnv(theRootVariable, root.c_str());
    return true;
}

/// Fills in the variables derived from the root that are not set yet; PATH is rewritten only
/// when the root was found here.
void utSetDerivedVariables(bool rootSetHere)
{
    std::string expansion;
    for (const ut_DerivedVariable& row : theDerivedVariables)
    {
        if (!utExpandReferences(row.myTemplate, expansion))
            continue;
        bool isPath = std::strcmp(row.myName, "PATH") == 0;
        if (!utIsSet(row.myName) || (isPath && rootSetHere))
            UTsetEnv(row.myName, expansion.c_str());
    }
}

/// True when the machine's own name can be read and resolves to an IPv4 address.
bool utHostNameResolves()
{
    char host[256];
    if (gethostname(host, sizeof(host)) != 0)
        return false;
    host[sizeof(host) - 1] = '\0';
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0)
        return false;
    freeaddrinfo(found);
    return true;
}

/// The network start-up without the environment start-up: the first answer is kept.
bool utStartNetwork()
{
    int state = theNetworkState.load(std::memory_order_acquire);
    if (state >= 0)
        return state == 1;
    int tried = utHostNameResolves() ? 1 : 0;
    int expected = -1;
    if (!theNetworkState.compare_exchange_strong(expected, tried, std::memory_order_acq_rel))
        return expected == 1;
    return tried == 1;
}

/// A folder that exists, or was created now (also when another process created it first).
bool utEnsureFolder(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    if (mkdir(path, 0777) == 0)
        return true;
    return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

/// Where the first folder to create starts: after a "//server/share/" prefix or after the
/// first ':', and after one leading '/'. npos when a "//" path lacks the slash after its
/// server or its share: then only the whole path is handled.
size_t utFirstCreatedComponent(const std::string& path)
{
    size_t start = 0;
    if (path.starts_with("//"))
    {
        size_t afterServer = path.find('/', 2);
        if (afterServer == std::string::npos)
            return std::string::npos;
        size_t afterShare = path.find('/', afterServer + 1);
        if (afterShare == std::string::npos)
            return std::string::npos;
        start = afterShare + 1;
    }
    else if (size_t colon = path.find(':'); colon != std::string::npos)
        start = colon + 1;
    if (start < path.size() && path[start] == '/')
        ++start;
    return start;
}
} // namespace

const char* UTgetEnv(const char* name)
{
    return name ? std::getenv(name) : nullptr;
}

char** UTenviron()
{
    return environ;
}

void UTputEnv(const char* assignment)
{
    if (!assignment)
        return;
    const char* equals = std::strchr(assignment, '=');
    if (!equals || equals == assignment)
        return;
    std::string name(assignment, size_t(equals - assignment));
    UTsetEnv(name.c_str(), equals + 1);
}

bool UTsetEnv(const char* name, const char* value)
{
    if (!name || !*name || std::strchr(name, '='))
        return false;
    std::lock_guard<std::mutex> lock(utEnvironmentMutex());
    // setenv needs memory for the text and may need it for the table; without it, it leaves
    // the variable as it was.
    if (value && *value)
        return setenv(name, value, 1) == 0;
    return unsetenv(name) == 0;
}

void UTunsetEnv(const char* name)
{
    if (!name || !*name || std::strchr(name, '='))
        return;
    std::lock_guard<std::mutex> lock(utEnvironmentMutex());
    unsetenv(name);
}

int UTsetEnvFromRegistry(const char* name, const char*, const char*, const char*)
{
    if (utIsSet(name))
        return 1;
    // There is no registry to open: the key is never found.
    return 2;
}

bool UTstartupNetwork()
{
    UTstartupProcessEnvironment();
    return utStartNetwork();
}

void UTstartupProcessEnvironment()
{
    if (theStartUpPending.exchange(0, std::memory_order_acq_rel) == 0)
        return;

    // Critical-error dialogs do not exist here, and the standard streams have no text mode to
    // leave; a Java home is read from the registry elsewhere and there is none here.
    UTsetEnv("QUILLON_VERSION", UT_PROCESS_VERSION);
    bool rootSetHere = utSetRootFromModules();
    if (utIsSet(theRootVariable))
        utSetDerivedVariables(rootSetHere);
    for (const char* name : theRemovedVariables)
        UTunsetEnv(name);
    utStartNetwork();
}

bool UTcreateDirectories(const char* path, int)
{
    if (!path)
        return false;
    std::string text(path);
    size_t start = utFirstCreatedComponent(text);
    for (size_t i = start; i < text.size();)
    {
        size_t slash = text.find('/', i);
        if (slash == std::string::npos)
            break;
        text[slash] = '\0';
        bool made = utEnsureFolder(text.c_str());
        text[slash] = '/';
        if (!made)
            return false;
        i = text.find_first_not_of('/', slash);
        if (i == std::string::npos)
            return true;
    }
    return utEnsureFolder(text.c_str());
}
