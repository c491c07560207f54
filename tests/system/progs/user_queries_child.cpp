// Prints the user, computer and folder queries of this process as name=value lines, so that a
// test can run them with another environment, host name or hosts file.
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UserQueries.h>

#include <cstdio>

int main()
{
    UT_StringHolder user, computer;
    const bool userOk = UTgetUserName(user);
    const bool computerOk = UTgetComputerName(computer);
    std::printf("user=%d:%s\ncomputer=%d:%s\n", userOk, user.c_str(), computerOk, computer.c_str());
    UT_TextBuffer folder;
    folder.append("before", 6);
    const bool found = UTgetKnownFolderPath(UT_FOLDERID_ROAMING_APP_DATA, folder);
    std::printf("appdata=%d:%s\n", found, folder.c_str());
    UT_TextBuffer storage;
    UTgetStorageDirectory(storage, 0, UT_StringHolder());
    std::printf("storage0=%s\n", storage.c_str());
    UTgetStorageDirectory(storage, 1, UT_StringHolder("abc"));
    std::printf("storage1=%s\n", storage.c_str());
    return 0;
}
