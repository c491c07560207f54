#include "UT_UserQueries.h"

#include "UT_MutableString.h"
#include "UT_NetAddress.h"
#include "UT_ProcessEnv.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// The longest user name the query hands out.
constexpr size_t theLongestUserName = 1999;

/// Looks the user up in the user database and calls use(entry); false when there is none.
template <typename Use>
bool utWithPasswordEntry(uid_t uid, Use use)
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> room(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
    for (;;)
    {
        passwd entry;
        passwd* found = nullptr;
        const int rc = getpwuid_r(uid, &entry, room.data(), room.size(), &found);
        if (rc == ERANGE && room.size() < (1u << 20))
        {
            room.resize(room.size() * 2);
            continue;
        }
        if (rc != 0 || !found)
            return false;
        use(*found);
        return true;
    }
}

/// The user's home: $HOME when set, else the user database's; empty when neither is known.
std::string utHomeFolder()
{
    const char* home = UTgetEnv("HOME");
    if (home && *home)
        return home;
    std::string fromDatabase;
    utWithPasswordEntry(getuid(), [&](const passwd& entry) {
        if (entry.pw_dir)
            fromDatabase = entry.pw_dir;
    });
    return fromDatabase;
}

bool utIsFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// The path a known folder stands for here; empty for an identifier without one.
std::string utKnownFolderPath(const UT_KnownFolderId& folder)
{
    if (folder == UT_FOLDERID_PROGRAM_DATA)
        return "/var/lib";
    if (!(folder == UT_FOLDERID_ROAMING_APP_DATA))
        return {};
    const char* data = UTgetEnv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    const std::string home = utHomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}
} // namespace

bool UTgetUserName(UT_StringHolder& out)
{
    out.clear();
    std::string name;
    utWithPasswordEntry(geteuid(), [&](const passwd& entry) {
        const char* gecos = entry.pw_gecos ? entry.pw_gecos : "";
        const std::string fullName(gecos, std::strcspn(gecos, ","));
        if (!fullName.empty() && fullName.size() <= theLongestUserName)
            name = fullName;
        else if (entry.pw_name && std::strlen(entry.pw_name) <= theLongestUserName)
            name = entry.pw_name;
    });
    if (name.empty())
        return false;
    out = UT_StringHolder(name.c_str(), static_cast<int64_t>(name.size()));
    return true;
}

bool UTgetComputerName(UT_StringHolder& out)
{
    out.clear();
    UT_MutableString host;
    if (UTgetHostNameString(host) != 0 || !*host.c_str())
        return false;
    UT_StringHolder name(host.c_str());
    UT_StringHolder error;
    UTgetCanonicalName(name, error); // keeps the host name when the resolver knows no better
    out = name;
    return true;
}

bool UTgetKnownFolderPath(const UT_KnownFolderId& folder, UT_TextBuffer& out)
{
    std::string path = utKnownFolderPath(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!utIsFolder(path))
        return false;
    out.clear();
    out.append(path.data(), static_cast<int64_t>(path.size()));
    return true;
}

void UTgetStorageDirectory(UT_TextBuffer& out, int32_t scope, const UT_StringHolder& name)
{
    out.clear();
    UTgetKnownFolderPath(scope == 1 ? UT_FOLDERID_PROGRAM_DATA : UT_FOLDERID_ROAMING_APP_DATA, out);
    if (out.isEmpty() || out.isLocked())
        return;
    static const char theStorage[] = "/Tamsel/storage/";
    out.append(theStorage, sizeof(theStorage) - 1);
    const char* leaf = name.c_str() && *name.c_str() ? name.c_str() : "Default";
    out.append(leaf, static_cast<int64_t>(std::strlen(leaf)));
}
