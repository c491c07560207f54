// User, computer and folder queries against the user database (python3's pwd), "hostname -f",
// and the data folders under environments and host names set up by the test.
#include "../support/Oracle.h"
#include "ChildRun.h"
#include "TestFolder.h"

#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UserQueries.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace
{
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}
} // namespace

TEST(UT_UserQueries, UserName)
{
    if (!oracle::pythonHas({"pwd"}))
        GTEST_SKIP() << "python3 is not installed";
    const oracle::Result r = oracle::runPython(
        "import os, pwd\ne = pwd.getpwuid(os.geteuid())\nprint(e.pw_gecos.split(',')[0] or e.pw_name)");
    ASSERT_TRUE(r.exited()) << r.output;
    UT_StringHolder name("old");
    ASSERT_TRUE(UTgetUserName(name));
    EXPECT_EQ(std::string(name.c_str()), trimmed(r.output));
}

TEST(UT_UserQueries, ComputerName)
{
    const oracle::Result full = oracle::run({"hostname", "-f"});
    const oracle::Result plain = oracle::run({"hostname"});
    if (!plain.exited())
        GTEST_SKIP() << "hostname is not installed";
    UT_StringHolder name("old");
    ASSERT_TRUE(UTgetComputerName(name));
    // The fully qualified name when the resolver knows one, else the host name itself.
    EXPECT_EQ(std::string(name.c_str()), trimmed(full.exited() ? full.output : plain.output));
}

TEST(UT_UserQueries, LongQualifiedComputerName)
{
    // A short host name whose fully qualified name is far longer than 15 characters, in a
    // namespace of its own with its own hosts file.
    TestFolder folder;
    folder.writeFile("hosts", "127.0.0.1 localhost\n127.0.1.1 box.render-farm.studio.example box\n");
    const std::string script = "unshare --uts --mount --map-root-user sh -c "
                               "'mount --bind \"$1\" /etc/hosts && hostname box && exec \"$2\"' sh \"$1\" \"$2\"";
    const ChildResult probe = runChild("/bin/sh", {"-c", "unshare --uts --mount --map-root-user true 2>/dev/null"});
    if (!probe.exited(0))
        GTEST_SKIP() << "user namespaces are not available here";
    const ChildResult r =
        runChild("/bin/sh", {"-c", script, "sh", folder.path("hosts"), QUILLON_PROG_USER_QUERIES_CHILD});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_NE(r.output.find("computer=1:box.render-farm.studio.example\n"), std::string::npos) << r.output;
}

TEST(UT_UserQueries, DataFolders)
{
    TestFolder folder;
    folder.makeFolder("data");
    folder.makeFolder("home");
    folder.makeFolder("home/.local");
    folder.makeFolder("home/.local/share");
    struct stat st;
    const bool haveVarLib = ::stat("/var/lib", &st) == 0 && S_ISDIR(st.st_mode);
    const std::string machine = haveVarLib ? "/var/lib/Tamsel/storage/abc" : "";
    const struct
    {
        std::vector<std::string> environment;
        std::string appData, storage0;
    } cases[] = {
        {{"XDG_DATA_HOME=" + folder.path("data") + "/"}, "1:" + folder.path("data"),
         folder.path("data") + "/Tamsel/storage/Default"},
        // A relative data folder does not count: the home's.
        {{"XDG_DATA_HOME=data", "HOME=" + folder.path("home")}, "1:" + folder.path("home/.local/share"),
         folder.path("home/.local/share/Tamsel/storage/Default")},
        // A folder that does not exist is not found, and no storage folder is made of it.
        {{"XDG_DATA_HOME=" + folder.path("missing")}, "0:before", ""},
    };
    for (const auto& c : cases)
    {
        const ChildResult r = runChild(QUILLON_PROG_USER_QUERIES_CHILD, {}, c.environment, 0, {"XDG_DATA_HOME", "HOME"});
        ASSERT_TRUE(r.exited(0)) << r.describe();
        EXPECT_NE(r.output.find("appdata=" + c.appData + "\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("storage0=" + c.storage0 + "\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("storage1=" + machine + "\n"), std::string::npos) << r.output;
    }

    // An identifier this system does not know leaves the buffer alone.
    const UT_KnownFolderId desktop = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
    UT_TextBuffer out;
    out.append("kept", 4);
    EXPECT_FALSE(UTgetKnownFolderPath(desktop, out));
    EXPECT_STREQ(out.c_str(), "kept");
}
