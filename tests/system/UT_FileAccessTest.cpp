// Tests of the access checks: the existence test and the runtime's read and write test.

#include "TestFolder.h"

#include <UT/UT_FileAccess.h>

#include <gtest/gtest.h>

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

TEST(UT_FileAccess, ReadAndWriteForAnUnprivilegedUser)
{
    TestFolder folder;
    folder.writeFile("readable", "x", 0444);
    folder.writeFile("secret", "x", 0600);
    folder.makeFolder("hidden", 0700);
    folder.writeFile("hidden/inside", "x", 0644);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string readable = folder.path("readable"), secret = folder.path("secret"),
                      inside = folder.path("hidden/inside");
    expectAsUnprivilegedUser(
        [&]
        {
            bool ok = UTaccess(readable.c_str(), 4) == 0;
            errno = 0;
            ok = ok && UTaccess(readable.c_str(), 2) == -1 && errno == EACCES;
            ok = ok && UTaccess(secret.c_str(), 4) == -1 && errno == EACCES;
            // Execute alone is not tested by the runtime's check: it asks for existence.
            ok = ok && UTaccess(secret.c_str(), 1) == 0;
            // Behind a folder that may not be entered, even existence is refused.
            errno = 0;
            ok = ok && UTaccess(inside.c_str(), 0) == -1 && errno == EACCES;
            return ok;
        });
}
