// Runs a test program as a child process with its standard output on a pipe, optionally sends it
// a signal once it has printed "ready", and collects its output and wait status.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildResult
{
    std::string output;
    int status = 0;

    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killedBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
    std::string describe() const
    {
        if (WIFEXITED(status))
            return "exit " + std::to_string(WEXITSTATUS(status)) + ", output:\n" + output;
        if (WIFSIGNALED(status))
            return "signal " + std::to_string(WTERMSIG(status)) + ", output:\n" + output;
        return "status " + std::to_string(status);
    }
};

/// Runs program with the arguments. The child's environment is this one without the variables
/// named in unset or set by extra, plus the "NAME=value" texts of extra; it starts with no
/// signal blocked or ignored. With a signal, it is sent to the child after its "ready" line.
inline ChildResult runChild(const char* program, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra = {}, int signal = 0,
                            const std::vector<std::string>& unset = {})
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
    {
        ADD_FAILURE() << "pipe";
        return result;
    }

    // A variable that extra sets replaces the inherited one (the first of two would win).
    std::vector<std::string> dropped = unset;
    for (const std::string& assignment : extra)
        dropped.push_back(assignment.substr(0, assignment.find('=')));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        bool drop = false;
        for (const std::string& name : dropped)
            drop = drop || (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
        if (!drop)
            env.push_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The child starts with no signal blocked and every signal at its default action, whatever
    // the process that runs the tests inherited or its library set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program, &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0)
    {
        close(fds[0]);
        ADD_FAILURE() << "posix_spawn " << program << ": " << std::strerror(rc);
        return result;
    }

    bool sent = signal == 0;
    char chunk[512];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof(chunk))) != 0;)
    {
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        result.output.append(chunk, static_cast<size_t>(n));
        if (!sent && result.output.find("ready\n") != std::string::npos)
        {
            kill(pid, signal);
            sent = true;
        }
    }
    close(fds[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR)
    {
    }
    return result;
}
