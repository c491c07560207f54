// Independent programs as test oracles: a command run with text on its standard input and its
// standard output collected, and the system's python3 with the modules a test needs.
//
//     if (!oracle::pythonHas({"numpy"}))
//         GTEST_SKIP() << "python3-numpy is not installed";
//     oracle::Result r = oracle::runPython("import sys; print(sys.stdin.read().upper())", "abc");
//     EXPECT_EQ(r.output, "ABC\n");
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace oracle
{
/// What a command printed on its standard output and how it ended.
struct Result
{
    std::string output;
    int status = -1;

    /// True when the command ran and exited with the code.
    bool exited(int code = 0) const { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

/// Runs argv[0] (looked up on PATH) with the words, writes input to its standard input and
/// collects its standard output; standard error goes where the test's goes. A command that
/// cannot be started gives status -1.
inline Result run(const std::vector<std::string>& argv, const std::string& input = {})
{
    Result result;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return result;
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        close(in[0]);
        close(in[1]);
        return result;
    }
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0)
    {
        close(in[1]);
        close(out[0]);
        return result;
    }

    // Feed and drain at once, so that neither side blocks on a full pipe.
    size_t written = 0;
    int to = in[1];
    if (input.empty())
    {
        close(to);
        to = -1;
    }
    else
        fcntl(to, F_SETFL, O_NONBLOCK);
    char chunk[65536];
    for (int from = out[0]; from >= 0;)
    {
        pollfd fds[2] = {{from, POLLIN, 0}, {to, POLLOUT, 0}};
        if (poll(fds, to >= 0 ? 2 : 1, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (to >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)))
        {
            const ssize_t n = write(to, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
            {
                close(to);
                to = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
        {
            const ssize_t n = read(from, chunk, sizeof(chunk));
            if (n > 0)
                result.output.append(chunk, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
            {
                close(from);
                from = -1;
            }
        }
    }
    if (to >= 0)
        close(to);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR)
    {
    }
    return result;
}

/// The python3 to run oracles with: $QUILLON_TEST_PYTHON, else Debian's /usr/bin/python3 (the
/// one that Debian's python3-numpy and friends install into), else python3 on PATH.
inline std::string python()
{
    if (const char* chosen = std::getenv("QUILLON_TEST_PYTHON"); chosen && *chosen)
        return chosen;
    if (access("/usr/bin/python3", X_OK) == 0)
        return "/usr/bin/python3";
    return "python3";
}

/// True when python() runs and can import every module named.
inline bool pythonHas(std::initializer_list<const char*> modules = {})
{
    static std::mutex lock;
    static std::map<std::string, bool> known;
    std::string script = "import sys";
    for (const char* m : modules)
        script += std::string("\nimport ") + m;
    std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(script);
    if (found == known.end())
        found = known.emplace(script, run({python(), "-c", script}).exited(0)).first;
    return found->second;
}

/// Runs the python script with input on its standard input.
inline Result runPython(const std::string& script, const std::string& input = {})
{
    return run({python(), "-c", script}, input);
}

/// True when the program is found on PATH.
inline bool have(const std::string& program)
{
    return run({"sh", "-c", "command -v '" + program + "' >/dev/null"}).exited(0);
}
} // namespace oracle
