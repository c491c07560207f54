// Tests of the temporary folders and files: the private folder under the system's temporary
// folder and when it is refused, QUILLON_TEMP_DIR, folder texts, reserved and anonymous files.

#include "TestFolder.h"

#include <UT/UT_MutableString.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TempFile.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{
using Values = std::map<std::string, std::string>;

/// Runs the child program with exactly the given environment and one argument ("folders" or
/// "names"), and reads its name=value lines.
Values runChild(const std::vector<std::string>& environment, const char* what = "folders")
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(QUILLON_PROG_TEMPDIR_CHILD), const_cast<char*>(what),
                    nullptr};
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

    Values values;
    for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1)
    {
        const std::string line = output.substr(start, end - start);
        const size_t equals = line.find('=');
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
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
        Values folders = runChild({"TMPDIR=" + tmpdir});
        EXPECT_EQ(folders["temp"], root + "/quillon_temp") << tmpdir;
        EXPECT_EQ(folders["default"], folders["temp"]);
        EXPECT_EQ(folders["exported"], folders["temp"]);
        EXPECT_TRUE(S_ISDIR(modeOf(folders["temp"])));
        EXPECT_EQ(modeOf(folders["temp"]) & 07777, 0700u);
    }
    // A folder of the user's that others may enter is closed to them.
    ASSERT_EQ(chmod(folder.path("quillon_temp").c_str(), 0777), 0);
    EXPECT_EQ(runChild({"TMPDIR=" + root})["temp"], root + "/quillon_temp");
    EXPECT_EQ(modeOf(folder.path("quillon_temp")) & 07777, 0700u);

    // A missing system folder is created with its parents.
    Values nested = runChild({"TMPDIR=" + root + "/new/tmp"});
    EXPECT_EQ(nested["temp"], root + "/new/tmp/quillon_temp");
    EXPECT_TRUE(S_ISDIR(modeOf(nested["temp"])));
}

// A private folder that is a link, or belongs to someone else, is not used: the system folder
// itself serves, and the link and its target stay as they were.
TEST(UT_TempFile, ForeignPrivateFolderIsRefused)
{
    TestFolder folder;
    folder.makeFolder("elsewhere", 0777);
    folder.makeFolder("linked");
    folder.makeLink(folder.path("elsewhere"), "linked/quillon_temp");
    EXPECT_EQ(runChild({"TMPDIR=" + folder.path("linked")})["temp"], folder.path("linked"));
    EXPECT_TRUE(S_ISLNK(modeOf(folder.path("linked/quillon_temp"))));
    EXPECT_EQ(modeOf(folder.path("elsewhere")) & 07777, 0777u);

    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    folder.makeFolder("taken");
    folder.makeFolder("taken/quillon_temp", 0777);
    ASSERT_EQ(chown(folder.path("taken/quillon_temp").c_str(), 65534, 65534), 0);
    EXPECT_EQ(runChild({"TMPDIR=" + folder.path("taken")})["temp"], folder.path("taken"));
    EXPECT_EQ(modeOf(folder.path("taken/quillon_temp")) & 07777, 0777u);
}

// The folder from the environment is taken in the cached form. The environment control's
// start-up (not this module) makes it, privately.
TEST(UT_TempFile, FolderFromTheEnvironment)
{
    TestFolder folder;
    Values folders =
        runChild({"TMPDIR=" + folder.root(), "QUILLON_TEMP_DIR=" + folder.root() + "\\scratch\\"});
    EXPECT_EQ(folders["temp"], folder.root() + "/scratch");
    EXPECT_EQ(folders["exported"], folders["temp"]);
    EXPECT_EQ(folders["default"], folder.root() + "/quillon_temp");
    EXPECT_EQ(modeOf(folder.path("scratch")), S_IFDIR | 0700u);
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

// Temporary paths are the process id and a counter from 0 in the temporary folder, with the
// extension of the name; nothing is created. makeFolder makes the folder, privately.
TEST(UT_TempFile, TemporaryPathsCountFromZero)
{
    TestFolder folder;
    const std::string temp = folder.path("made/here");
    Values names = runChild({"QUILLON_TEMP_DIR=" + temp}, "names");
    const std::string stem = temp + "/qroot" + names["pid"];
    EXPECT_EQ(names["path0"], stem + "-0.tmp.c.d");
    EXPECT_EQ(names["path1"], stem + "-1.tmp.c.d");
    EXPECT_EQ(names["made"], stem + "-2.tmp");
    EXPECT_EQ(modeOf(temp) & 07777, 0700u);
    EXPECT_EQ(modeOf(names["path0"]), 0u);
    // The name was reserved and removed again.
    EXPECT_EQ(names["nameOk"], "1");
    EXPECT_EQ(names["name"].rfind(temp + "/job", 0), 0u) << names["name"];
    EXPECT_EQ(modeOf(names["name"]), 0u);

    // A temporary folder that cannot be made: no path from makeFolder, no name. (The start-up
    // makes the folder; the child puts a file in the place of its parent before it asks.)
    Values refused = runChild({"QUILLON_TEMP_DIR=" + folder.path("file/below")}, "names-blocked");
    EXPECT_EQ(refused["made"], "");
    EXPECT_EQ(refused["path0"], folder.path("file/below") + "/qroot" + refused["pid"] + "-0.tmp.c.d");
    EXPECT_EQ(refused["name"], "(null)");
    EXPECT_EQ(refused["nameOk"], "0");
}

TEST(UT_TempFile, TemporaryPathExtensionAndForms)
{
    const std::string stem = std::string(UTtempDirectory()) + "/qroot" + std::to_string(getpid()) + "-";
    const struct
    {
        const char* name;
        const char* extension;
    } cases[] = {
        {"data/scene.tar.gz", ".tar.gz"}, {"a.b/c", ""},     {"plain", ""},    {nullptr, ""},
        {".profile", ".profile"},         {"dir/x.", "."},   {"a/b/", ""},
    };
    long previous = -1;
    for (const auto& c : cases)
    {
        UT_MutableString path;
        UTtempFilePath(path, c.name);
        const std::string text = path.c_str();
        ASSERT_EQ(text.rfind(stem, 0), 0u) << text;
        const std::string tail = std::string(".tmp") + c.extension;
        ASSERT_TRUE(text.ends_with(tail)) << text;
        const long counter = std::stol(text.substr(stem.size()));
        if (previous >= 0)
        {
            EXPECT_EQ(counter, previous + 1) << text;
        }
        previous = counter;
    }

    // The three result types give the same form; a text buffer locked for writing is left alone.
    UT_StringHolder holder;
    UTtempFilePath(holder, "x.y");
    EXPECT_EQ(std::string(holder.c_str()), stem + std::to_string(previous + 1) + ".tmp.y");
    UT_TextBuffer buffer;
    UTtempFilePath(buffer, false, "x.y");
    EXPECT_EQ(std::string(buffer.c_str()), stem + std::to_string(previous + 2) + ".tmp.y");
    buffer.lockForWrite(0, 10);
    UTtempFilePath(buffer, "z");
    buffer.releaseLock(true);
    EXPECT_EQ(std::string(buffer.c_str()), stem + std::to_string(previous + 2) + ".tmp.y");
}

TEST(UT_TempFile, TemporaryFileNames)
{
    TestFolder folder;
    const std::string root = folder.root();

    UT_MutableString name;
    ASSERT_TRUE(UTgetTempFileNameIn(name, root.c_str(), "job", true));
    const std::string withId = name.c_str();
    EXPECT_EQ(withId.size(), root.size() + 5 + 43) << withId;
    EXPECT_EQ(withId.rfind(root + "/job-0x", 0), 0u) << withId;
    ASSERT_TRUE(UTgetTempFileNameIn(name, root.c_str(), nullptr, true));
    EXPECT_EQ(std::string(name.c_str()).rfind(root + "/qroot-0x", 0), 0u);
    EXPECT_NE(withId, name.c_str());

    ASSERT_TRUE(UTgetTempFileNameIn(name, root.c_str(), "job", false));
    EXPECT_EQ(std::string(name.c_str()).rfind(root + "/job", 0), 0u);
    // Neither form leaves anything behind.
    DIR* listing = opendir(root.c_str());
    ASSERT_NE(listing, nullptr);
    int entries = 0;
    while (dirent* entry = readdir(listing))
        entries += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    closedir(listing);
    EXPECT_EQ(entries, 0);

    UT_MutableString kept("kept", true);
    EXPECT_FALSE(UTgetTempFileNameIn(kept, folder.path("missing").c_str(), "job", false));
    EXPECT_STREQ(kept.c_str(), "kept");
}

TEST(UT_TempFile, DesktopAndDocumentsFolders)
{
    TestFolder folder;
    const std::string home = folder.path("home");
    folder.makeFolder("home");
    folder.makeFolder("home/Desktop");
    const std::vector<std::string> base = {"TMPDIR=" + folder.root(), "HOME=" + home + "/"};

    // Without settings: $HOME/Desktop exists, $HOME/Documents does not.
    Values plain = runChild(base);
    EXPECT_EQ(plain["desktop"], home + "/Desktop");
    EXPECT_EQ(plain["documents"], plain["temp"]);

    // The user's folder settings win, below $HOME or absolute; a setting that names a missing
    // folder gives no desktop.
    folder.makeFolder("config");
    folder.makeFolder("home/Schreibtisch");
    folder.makeFolder("docs");
    folder.writeFile("config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                              "XDG_DOCUMENTS_DIR=\"" + folder.path("docs") + "\"\n");
    std::vector<std::string> configured = base;
    configured.push_back("XDG_CONFIG_HOME=" + folder.path("config"));
    Values set = runChild(configured);
    EXPECT_EQ(set["desktop"], home + "/Schreibtisch");
    EXPECT_EQ(set["documents"], folder.path("docs"));

    ASSERT_EQ(rmdir(folder.path("home/Schreibtisch").c_str()), 0);
    EXPECT_EQ(runChild(configured)["desktop"], "");
}

TEST(UT_TempFile, MakeParentDirectory)
{
    TestFolder folder;
    folder.writeFile("file", "x");
    EXPECT_TRUE(UTmakeParentDirectory("name.txt"));
    EXPECT_TRUE(UTmakeParentDirectory("/name.txt"));
    EXPECT_TRUE(UTmakeParentDirectory(folder.path("p/q/r.txt").c_str()));
    EXPECT_TRUE(S_ISDIR(modeOf(folder.path("p/q"))));
    EXPECT_EQ(modeOf(folder.path("p/q/r.txt")), 0u);
    EXPECT_FALSE(UTmakeParentDirectory(folder.path("file/below/r.txt").c_str()));
}
