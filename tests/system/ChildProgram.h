// Runs a test program as a child process with a chosen environment and collects what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

struct ChildOutput
{
    int exitCode = -1;
    std::string out;
    std::string err;

    /// The "name=value" lines of the standard output.
    std::map<std::string, std::string> values() const
    {
        std::map<std::string, std::string> result;
        size_t start = 0;
        while (start < out.size())
        {
            size_t end = out.find('\n', start);
            if (end == std::string::npos)
                end = out.size();
            const std::string line = out.substr(start, end - start);
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                result[line.substr(0, equals)] = line.substr(equals + 1);
            start = end + 1;
        }
        return result;
    }
};

/// This process's environment without the variables whose names start with any of the prefixes,
/// followed by the given "NAME=value" assignments.
inline std::vector<std::string> childEnvironment(const std::vector<std::string>& dropPrefixes,
                                                 const std::vector<std::string>& assignments)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& prefix : dropPrefixes)
            drop = drop || entry.compare(0, prefix.size(), prefix) == 0;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), assignments.begin(), assignments.end());
    return env;
}

/// Runs program with exactly the environment env; the standard streams go to temporary files.
inline ChildOutput runChildProgram(const std::string& program, const std::vector<std::string>& env)
{
    ChildOutput result;
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    if (!out || !err)
    {
        ADD_FAILURE() << "tmpfile failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    else
        ADD_FAILURE() << "cannot start " << program;
    posix_spawn_file_actions_destroy(&actions);
    for (auto [file, text] : {std::pair{out, &result.out}, {err, &result.err}})
    {
        rewind(file);
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
            text->append(chunk, n);
        fclose(file);
    }
    return result;
}
