// Runs a test program with exactly the environment given (as under `env -i`, plus the
// sanitizers' settings) and collects its standard output, standard error and wait status.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

struct ut_ChildRun
{
    std::string out;
    std::string err;
    // This is the raw wait status, not an exit code. It stays -1 when the spawn fails, and
    // exited() is then false for every code, as it is for a child killed by a signal.
    int status = -1;

    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

inline std::string utReadAndClose(FILE* file)
{
    std::string text;
    // The child's descriptor is a duplicate that shares its file offset with this stream, so after
    // the child has written, the offset stands at the end and reading would give nothing.
    std::rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    return text;
}

inline ut_ChildRun utRunWithEnvironment(const std::string& program, std::vector<std::string> env,
                                        std::vector<std::string> args = {})
{
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    // These pointers refer to the strings inside env, so env must not grow or change from here
    // until the spawn.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    std::vector<char*> argv{path.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Files, unlike pipes, cannot fill up and block the child, so waiting for its exit before
    // reading anything cannot deadlock.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    pid_t pid = -1;
    ut_ChildRun run;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(pid, &run.status, 0);
    posix_spawn_file_actions_destroy(&actions);
    run.out = utReadAndClose(out);
    run.err = utReadAndClose(err);
    return run;
}
