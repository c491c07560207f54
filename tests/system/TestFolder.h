// A private temporary folder for tests that need real files, removed with everything in it
// when the test ends; a pipe; and a helper that runs a check as an unprivileged user.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestFolder
{
public:
    /// A new folder in parent; by default in TMPDIR, else /tmp.
    explicit TestFolder(const char* parent = nullptr)
    {
        const char* tmp = parent ? parent : std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-test-XXXXXX";
        if (mkdtemp(pattern.data()))
            myRoot = pattern;
        EXPECT_FALSE(myRoot.empty()) << "mkdtemp: " << errno;
    }

    ~TestFolder()
    {
        if (myRoot.empty())
            return;
        // Give back every permission first so that locked folders can be emptied.
        nftw(myRoot.c_str(), [](const char* path, const struct stat* st, int, FTW*)
             { if (!S_ISLNK(st->st_mode)) chmod(path, 0700); return 0; }, 16, FTW_PHYS);
        nftw(myRoot.c_str(), [](const char* path, const struct stat*, int, FTW*)
             { return remove(path); }, 16, FTW_DEPTH | FTW_PHYS);
    }

    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& root() const { return myRoot; }
    std::string path(const std::string& name) const { return myRoot + "/" + name; }

    void writeFile(const std::string& name, const std::string& text, mode_t mode = 0644) const
    {
        const std::string full = path(name);
        const int fd = open(full.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        ASSERT_GE(fd, 0) << full;
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        ASSERT_EQ(chmod(full.c_str(), mode), 0); // the umask may have taken bits away
    }

    void makeFolder(const std::string& name, mode_t mode = 0755) const
    {
        ASSERT_EQ(mkdir(path(name).c_str(), 0700), 0) << name;
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0) << name;
    }

    void makeLink(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(symlink(target.c_str(), path(name).c_str()), 0) << name;
    }

    /// Sets the access and modification times of an entry itself (links are not followed).
    void setTimes(const std::string& name, time_t access, time_t modification) const
    {
        const timespec times[2] = {{access, 0}, {modification, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

private:
    std::string myRoot;
};

/// The whole contents of a file, or "(missing)" when it cannot be opened.
inline std::string readTestFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "(missing)";
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof(block), file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    return text;
}

/// A pipe whose ends close with the object (or earlier, through closeWriter).
struct TestPipe
{
    int fds[2] = {-1, -1};
    TestPipe() { EXPECT_EQ(pipe(fds), 0); }
    ~TestPipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    int reader() const { return fds[0]; }
    int writer() const { return fds[1]; }
    void closeWriter()
    {
        close(fds[1]);
        fds[1] = -1;
    }
};

/// Runs check in a child process, as the unprivileged user "nobody" when the tests run as root
/// (permissions do not stop root), and expects it to return true. The caller makes the folders
/// on the way traversable for that user. Run by another user, the tests' own user runs the
/// check, and owns the files: a file that is to stop the check gives its owner no access either,
/// and a test whose check needs a user other than the owner skips unless it runs as root.
template <typename Check>
void expectAsUnprivilegedUser(Check check)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the check failed, 2: no unprivileged user";
}
