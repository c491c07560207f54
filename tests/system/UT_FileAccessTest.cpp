// Tests of the access checks: the existence test, each method on files, folders and missing
// paths for an unprivileged user, the slow method's real tests and its cache (watched with
// inotify), the network test and the trace.

#include "../support/ProcessState.h"
#include "TestFolder.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_FileAccess.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_ProcessEnv.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>

namespace
{
/// Chooses the access method for one scope.
class ScopedAccessMethod
{
public:
    explicit ScopedAccessMethod(const char* method)
    {
        UT_EnvControl::updateVariable("QUILLON_ACCESS_METHOD", method);
    }
    ~ScopedAccessMethod()
    {
        UTsetEnv("QUILLON_ACCESS_METHOD", nullptr);
        UT_EnvControl::updateVariable("QUILLON_ACCESS_METHOD", nullptr);
    }
};

/// Counts the inotify events of a kind on one path from its creation on.
class EventCounter
{
public:
    EventCounter(const std::string& path, uint32_t mask)
        : myFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), myMask(mask)
    {
        EXPECT_GE(inotify_add_watch(myFd, path.c_str(), mask), 0) << path;
    }
    ~EventCounter() { close(myFd); }

    /// The events that arrived since the last call. The events of a call are queued before it
    /// returns; like events in a row are merged into one, so take them after every call.
    int take()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(myFd, buffer, sizeof(buffer))) > 0;)
            for (char* p = buffer; p < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                count += (event->mask & myMask) != 0;
                p += sizeof(inotify_event) + event->len;
            }
        return count;
    }

private:
    int myFd;
    uint32_t myMask;
};

int entriesIn(const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    int count = 0;
    while (dirent* entry = listing ? readdir(listing) : nullptr)
        count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    if (listing)
        closedir(listing);
    return count;
}

std::string trace(const std::string& path, int mode)
{
    std::ostringstream os;
    UTaccessDebug(path.c_str(), mode, os);
    return os.str();
}
} // namespace

TEST(UT_FileAccess, ExistenceTest)
{
    TestFolder folder;
    folder.writeFile("file", "x", 0);
    folder.makeLink(folder.path("missing"), "dangling");
    EXPECT_EQ(UTaccess(folder.root().c_str(), 0), 0);
    EXPECT_EQ(UTaccess(folder.path("file").c_str(), 0), 0);
    EXPECT_EQ(UTaccess(folder.path("dangling").c_str(), 0), 0); // the link is there
    const struct
    {
        std::string path;
        int error;
    } missing[] = {
        {folder.path("missing"), ENOENT},
        {folder.path("file/below"), ENOENT},
        {"", ENOENT},
    };
    for (const auto& m : missing)
    {
        errno = 0;
        EXPECT_EQ(UTaccess(m.path.c_str(), 0), -1) << m.path;
        EXPECT_EQ(errno, m.error) << m.path;
    }
    EXPECT_EQ(UTaccess(nullptr, 0), -1);
}

// Every method on the same paths, checked as a user that permissions stop.
TEST(UT_FileAccess, MethodsForAnUnprivilegedUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the checks as a user other than the files' owner";
    TestFolder folder;
    folder.writeFile("readable", "x", 0444);
    folder.writeFile("secret", "x", 0600);
    folder.writeFile("script", "x", 0755);
    folder.writeFile("shared", "x", 0666);
    folder.makeFolder("closed", 0755);
    folder.makeFolder("open", 0777);
    folder.makeFolder("hidden", 0700);
    folder.writeFile("hidden/inside", "x", 0644);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const struct
    {
        const char* method;
        const char* name;
        int mode;
        int expected;
    } cases[] = {
        // The simple method: read and write only; execute alone is an existence test.
        {"2", "readable", 4, 0},   {"2", "readable", 2, -1},  {"2", "secret", 4, -1},
        {"2", "secret", 1, 0},     {"2", "missing", 1, -1},   {"2", "open", 2, 0},
        // The medium method: the class bits of the user or everyone's.
        {"1", "readable", 4, 0},   {"1", "readable", 6, -1},  {"1", "script", 5, 0},
        {"1", "secret", 1, -1},    {"1", "closed", 2, -1},    {"1", "open", 7, 0},
        {"1", "missing", 4, -1},
        // The open method: the path opened for what is asked; a trailing '/' is dropped.
        {"3", "readable", 4, 0},   {"3", "readable", 2, -1},  {"3", "readable/", 4, 0},
        {"3", "shared", 6, 0},     {"3", "script", 1, 0},     {"3", "secret", 1, -1},
        {"3", "closed", 4, 0},     {"3", "closed", 2, -1},    {"3", "open/", 3, 0},
        {"3", "missing", 4, -1},   {"3", "hidden/inside", 4, -1},
        // The default: the system's check, then the simple method.
        {"0", "readable", 4, 0},   {"0", "readable", 2, -1},  {"0", "script", 5, 0},
        {"0", "secret", 1, -1},    {"0", "closed", 3, -1},    {"0", "open", 2, 0},
        {"0", "missing", 4, -1},   {"0", "hidden/inside", 4, -1},
    };
    const std::string root = folder.root();
    expectAsUnprivilegedUser(
        [&]
        {
            bool ok = true;
            for (const auto& c : cases)
            {
                ScopedAccessMethod method(c.method);
                const std::string path = root + "/" + c.name;
                const int result = UTaccess(path.c_str(), c.mode);
                if (result != c.expected)
                {
                    std::fprintf(stderr, "method %s, %s, mode %d: %d\n", c.method, c.name, c.mode,
                                 result);
                    ok = false;
                }
            }
            // A missing path ends with ENOENT, a folder that may not be entered with EACCES.
            errno = 0;
            ok = ok && UTaccess((root + "/missing").c_str(), 4) == -1 && errno == ENOENT;
            errno = 0;
            ok = ok && UTaccess((root + "/hidden/inside").c_str(), 0) == -1 && errno == EACCES;
            return ok;
        });
}

TEST(UT_FileAccess, SlowMethodTestsWritingAndCachesTheAnswer)
{
    TestFolder folder;
    folder.writeFile("file", "x", 0644);
    folder.writeFile("readonly", "x", 0444);
    folder.makeFolder("folder", 0755);
    const std::string file = folder.path("file"), readonly = folder.path("readonly"),
                      dir = folder.path("folder");

    // A read-only file is refused without being opened, even for an administrator.
    EventCounter readonlyOpens(readonly, IN_OPEN);
    EXPECT_EQ(utAccessMethodSlow(readonly.c_str(), 2), -1);
    EXPECT_EQ(readonlyOpens.take(), 0);

    // A folder gets a test file that is gone afterwards.
    EventCounter creates(dir, IN_CREATE);
    EXPECT_EQ(utAccessMethodSlow(dir.c_str(), 2), 0);
    EXPECT_EQ(creates.take(), 1);
    EXPECT_EQ(entriesIn(dir), 0);
    EXPECT_EQ(utAccessMethodSlow(dir.c_str(), 2), 0);
    EXPECT_EQ(creates.take(), 0);

    // Two write checks within the lifetime open the file once; without a lifetime every check
    // opens it. A read check alone never writes.
    EventCounter opens(file, IN_OPEN);
    EXPECT_EQ(utAccessMethodSlow(file.c_str(), 2), 0);
    EXPECT_EQ(opens.take(), 1);
    EXPECT_EQ(utAccessMethodSlow(file.c_str(), 6), 0);
    EXPECT_EQ(opens.take(), 0);
    EXPECT_EQ(utAccessMethodSlow(file.c_str(), 4), 0);
    EXPECT_EQ(opens.take(), 0);
    EXPECT_EQ(UTsetAccessCacheSeconds(0), 30);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(utAccessMethodSlow(file.c_str(), 2), 0);
        EXPECT_EQ(opens.take(), 1);
    }
    EXPECT_EQ(UTsetAccessCacheSeconds(30), 0);
    // Back to a lifetime: the answers stored meanwhile count again.
    EXPECT_EQ(utAccessMethodSlow(file.c_str(), 2), 0);
    EXPECT_EQ(opens.take(), 0);
    EXPECT_EQ(readTestFile(file), "x");

    // A missing path; a folder that cannot take a file gives EACCES.
    EXPECT_EQ(utAccessMethodSlow(folder.path("missing").c_str(), 2), -1);
    folder.makeFolder("locked", 0555);
    const std::string locked = folder.path("locked");
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    expectAsUnprivilegedUser(
        [&]
        {
            errno = 0;
            return utAccessMethodSlow(locked.c_str(), 2) == -1 && errno == EACCES;
        });
}

// Under the default method a path that begins with "//" takes the slow method.
TEST(UT_FileAccess, NetworkPaths)
{
    TestFolder folder;
    folder.writeFile("file", "x", 0644);
    const std::string file = folder.path("file");

    UT_MutableString absolute("before", true);
    EXPECT_TRUE(utIsNetworkPath(("/" + file).c_str(), absolute));
    EXPECT_EQ(std::string(absolute.c_str()), "/" + file);
    EXPECT_FALSE(utIsNetworkPath(file.c_str(), absolute));
    EXPECT_EQ(std::string(absolute.c_str()), file);
    {
        support::CurrentDirectory inside(folder.root());
        EXPECT_FALSE(utIsNetworkPath("./sub/../file", absolute));
        EXPECT_EQ(std::string(absolute.c_str()), file);
    }
    EXPECT_FALSE(utIsNetworkPath(folder.path("missing").c_str(), absolute));

    EventCounter opens(file, IN_OPEN);
    EXPECT_EQ(UTaccess(file.c_str(), 2), 0);
    EXPECT_EQ(opens.take(), 0);
    EXPECT_EQ(UTaccess(("/" + file).c_str(), 2), 0);
    EXPECT_EQ(opens.take(), 1);
}

TEST(UT_FileAccess, Trace)
{
    TestFolder folder;
    folder.writeFile("file", "x", 0644);
    const std::string file = folder.path("file"), missing = folder.path("missing"),
                      root = folder.root(), network = "/" + folder.root();

    EXPECT_EQ(trace(missing, 0), "UTaccessDebug(" + missing + ",0x0)\n"
                                 " 116: GetFileAttributes(" + missing + ") = 0xffffffff\n"
                                 "  94: -> GetLastError() got 0x2\n"
                                 " 121: -> Returning false\n"
                                 "RESULT: -1 (fail)\n");
    EXPECT_EQ(trace(root, 0), "UTaccessDebug(" + root + ",0x0)\n"
                              " 116: GetFileAttributes(" + root + ") = 0x10\n"
                              " 124: -> Returning true\n"
                              "RESULT: 0 (success)\n");

    const std::string local = " 641: -> WNetGetUniversalName #1 got 0x6b\n"
                              " 659: -> Returning false\n";
    EXPECT_EQ(trace(file, 4), "UTaccessDebug(" + file + ",0x4)\n"
                              " 585: utIsNetworkPath(" + file + ",)\n" + local +
                              " 356: utAccessMethodComplex\n"
                              " 429: -> access_granted? YES\n"
                              " 437: -> maximum_allowed 2000000\n"
                              " 439: -> access_desired 120089\n"
                              " 441: -> access_allowed 12019f\n"
                              "  83: _access(" + file + ", 0x4) = 0x0\n"
                              "RESULT: 0 (success)\n");
    {
        support::CurrentDirectory inside(root);
        EXPECT_EQ(trace("file", 0x2), "UTaccessDebug(file,0x2)\n"
                                      " 585: utIsNetworkPath(file,)\n"
                                      " 631: -> Made abs_path:" + file + "\n" + local +
                                      " 356: utAccessMethodComplex\n"
                                      " 429: -> access_granted? YES\n"
                                      " 437: -> maximum_allowed 2000000\n"
                                      " 439: -> access_desired 120116\n"
                                      " 441: -> access_allowed 12019f\n"
                                      "  83: _access(file, 0x2) = 0x0\n"
                                      "RESULT: 0 (success)\n");
    }

    // The slow method on a network folder; the second check is answered from the cache.
    const std::string slowHead = "UTaccessDebug(" + network + ",0x6)\n"
                                 " 585: utIsNetworkPath(" + network + ",)\n"
                                 " 592: -> startsWith(//), returning true\n"
                                 " 487: utAccessMethodSlow\n"
                                 " 492: -> passing to utAccessMethodComplex\n"
                                 " 356: utAccessMethodComplex\n"
                                 " 429: -> access_granted? YES\n"
                                 " 437: -> maximum_allowed 2000000\n"
                                 " 439: -> access_desired 120089\n"
                                 " 441: -> access_allowed 1201bf\n"
                                 "  83: _access(" + network + ", 0x4) = 0x0\n";
    EXPECT_EQ(trace(network, 6), slowHead +
                                     " 116: GetFileAttributes(" + network + ") = 0x10\n"
                                     " 124: -> Returning true\n"
                                     " 540: -> Directory create test succeeded\n"
                                     " 576: -> utAccessMethodSlow() returning 0\n"
                                     "RESULT: 0 (success)\n");
    EXPECT_EQ(trace(network, 6), slowHead + "RESULT: 0 (success)\n");

    {
        ScopedAccessMethod simple("2");
        EXPECT_EQ(trace(missing, 7), "UTaccessDebug(" + missing + ",0x7)\n"
                                     "  83: _access(" + missing + ", 0x6) = 0xffffffff\n"
                                     "RESULT: -1 (fail)\n");
    }
    {
        ScopedAccessMethod medium("1");
        EXPECT_EQ(trace(file, 6), "UTaccessDebug(" + file + ",0x6)\n"
                                  " 136: utAccessMethoMedium()\n"
                                  " 197: -> Got access 0x12019f\n"
                                  "RESULT: 0 (success)\n");
        EXPECT_EQ(trace(missing, 4), "UTaccessDebug(" + missing + ",0x4)\n"
                                     " 136: utAccessMethoMedium()\n"
                                     " 155: -> GetNamedSecurityInfo failed, calling utAccessMethodSimple\n"
                                     "  83: _access(" + missing + ", 0x4) = 0xffffffff\n"
                                     "RESULT: -1 (fail)\n");
    }
    {
        ScopedAccessMethod open("3");
        EXPECT_EQ(trace(file + "/", 4), "UTaccessDebug(" + file + "/,0x4)\n"
                                        " 284: utAccessMethodCreateFile\n"
                                        " 341: -> CreateFile valid? 1\n"
                                        "RESULT: 0 (success)\n");
    }

    // A refusal by the system's check.
    folder.writeFile("secret", "x", 0);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string secret = folder.path("secret");
    const std::string refused = "UTaccessDebug(" + secret + ",0x4)\n"
                                " 585: utIsNetworkPath(" + secret + ",)\n" + local +
                                " 356: utAccessMethodComplex\n"
                                " 426: -> GetLastError() 13\n"
                                " 429: -> access_granted? NO\n"
                                "RESULT: -1 (fail)\n";
    expectAsUnprivilegedUser([&] { return trace(secret, 4) == refused; });
}
