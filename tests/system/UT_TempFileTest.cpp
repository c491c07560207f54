// Tests of the temporary folders and files: the private folder under the system's temporary
// folder and when it is refused, QUILLON_TEMP_DIR, folder texts, reserved and anonymous files.

#include "TestFolder.h"

#include <UT/UT_MutableString.h>
#include <UT/UT_TempFile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{
struct Folders
{
    std::string effective;
    std::string defaultFolder;
    std::string exported;
};

/// Runs the child program with exactly the given environment and reads its three lines.
Folders runChild(const std::vector<std::string>& environment)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(QUILLON_PROG_TEMPDIR_CHILD), nullptr};
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char chunk[1024];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof(chunk))) > 0;)
        output.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Folders folders;
    std::string* lines[] = {&folders.effective, &folders.defaultFolder, &folders.exported};
    size_t start = 0;
    for (std::string* line : lines)
    {
        const size_t end = output.find('\n', start);
        if (end == std::string::npos)
            break;
        *line = output.substr(start, end - start);
        start = end + 1;
    }
    return folders;
}

mode_t modeOf(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}
} // namespace

TEST(UT_TempFile, PrivateFolderUnderTheSystemFolder)
{
    TestFolder folder;
    const std::string root = folder.root();
    for (const std::string& tmpdir : {root, root + "/"})
    {
        const Folders folders = runChild({"TMPDIR=" + tmpdir});
        EXPECT_EQ(folders.effective, root + "/quillon_temp") << tmpdir;
        EXPECT_EQ(folders.defaultFolder, folders.effective);
        EXPECT_EQ(folders.exported, folders.effective);
        EXPECT_TRUE(S_ISDIR(modeOf(folders.effective)));
        EXPECT_EQ(modeOf(folders.effective) & 07777, 0700u);
    }
    // A folder of the user's that others may enter is closed to them.
    ASSERT_EQ(chmod(folder.path("quillon_temp").c_str(), 0777), 0);
    EXPECT_EQ(runChild({"TMPDIR=" + root}).effective, root + "/quillon_temp");
    EXPECT_EQ(modeOf(folder.path("quillon_temp")) & 07777, 0700u);

    // A missing system folder is created with its parents.
    const Folders nested = runChild({"TMPDIR=" + root + "/new/tmp"});
    EXPECT_EQ(nested.effective, root + "/new/tmp/quillon_temp");
    EXPECT_TRUE(S_ISDIR(modeOf(nested.effective)));
}

// A private folder that is a link, or belongs to someone else, is not used: the system folder
// itself serves, and the link and its target stay as they were.
TEST(UT_TempFile, ForeignPrivateFolderIsRefused)
{
    TestFolder folder;
    folder.makeFolder("elsewhere", 0777);
    folder.makeFolder("linked");
    folder.makeLink(folder.path("elsewhere"), "linked/quillon_temp");
    const Folders linked = runChild({"TMPDIR=" + folder.path("linked")});
    EXPECT_EQ(linked.effective, folder.path("linked"));
    EXPECT_TRUE(S_ISLNK(modeOf(folder.path("linked/quillon_temp"))));
    EXPECT_EQ(modeOf(folder.path("elsewhere")) & 07777, 0777u);

    folder.makeFolder("taken");
    folder.makeFolder("taken/quillon_temp", 0777);
    ASSERT_EQ(chown(folder.path("taken/quillon_temp").c_str(), 65534, 65534), 0);
    EXPECT_EQ(runChild({"TMPDIR=" + folder.path("taken")}).effective, folder.path("taken"));
    EXPECT_EQ(modeOf(folder.path("taken/quillon_temp")) & 07777, 0777u);
}

TEST(UT_TempFile, FolderFromTheEnvironmentIsNotCreated)
{
    TestFolder folder;
    const Folders folders =
        runChild({"TMPDIR=" + folder.root(), "QUILLON_TEMP_DIR=" + folder.root() + "\\scratch\\"});
    EXPECT_EQ(folders.effective, folder.root() + "/scratch");
    EXPECT_EQ(folders.exported, folders.effective);
    EXPECT_EQ(folders.defaultFolder, folder.root() + "/quillon_temp");
    EXPECT_EQ(modeOf(folder.path("scratch")), 0u);
}

TEST(UT_TempFile, NormalizeFolderText)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"C:\\Users\\x\\Temp\\", "C:/Users/x/Temp"},
        {"/tmp/", "/tmp"},
        {"/tmp//", "/tmp/"},
        {"/tmp", "/tmp"},
        {"/", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
    {
        char* text = UTnormalizeFolderText(c.text);
        EXPECT_STREQ(text, c.expected) << (c.text ? c.text : "(null)");
        std::free(text);
    }
}

TEST(UT_TempFile, ReservedFilesAreNewAndPrivate)
{
    TestFolder folder;
    UT_MutableString first, second;
    ASSERT_TRUE(UTmakeTempFile(first, folder.root().c_str(), "job"));
    ASSERT_TRUE(UTmakeTempFile(second, folder.root().c_str(), nullptr));
    const std::string name = first.c_str();
    EXPECT_EQ(name.rfind(folder.root() + "/job", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(std::string(second.c_str()).rfind(folder.root() + "/qroot", 0), 0u);
    EXPECT_STRNE(first.c_str(), second.c_str());
    struct stat status;
    ASSERT_EQ(lstat(first.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    UT_MutableString untouched("kept", true);
    errno = 0;
    EXPECT_FALSE(UTmakeTempFile(untouched, folder.path("missing").c_str(), "job"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_STREQ(untouched.c_str(), "kept");
}

TEST(UT_TempFile, AnonymousFile)
{
    FILE* file = UTcreateTemporaryFile();
    ASSERT_NE(file, nullptr);
    struct stat status;
    ASSERT_EQ(fstat(fileno(file), &status), 0);
    EXPECT_EQ(status.st_nlink, 0u);
    EXPECT_GE(std::fputs("data", file), 0);
    std::rewind(file);
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof(back), file), 4u);
    EXPECT_STREQ(back, "data");
    std::fclose(file);
}
