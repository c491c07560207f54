// Runs a test body on a thread with a small stack. Work over deeply nested input that recursed
// as deep as the input goes would overflow it, where the main thread's 8 MiB might still hold
// a few hundred thousand small frames.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

namespace support
{

/// The stack the deep-input tests run on: room for ordinary work, far too small for one frame
/// per level of a 100 000-deep input.
inline constexpr std::size_t theSmallStackBytes = 2 << 20;

inline void runOnSmallStack(const std::function<void()>& body,
                            std::size_t stackBytes = theSmallStackBytes)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* data) -> void* {
        (*static_cast<const std::function<void()>*>(data))();
        return nullptr;
    };
    const int created =
        pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(created, 0);
    pthread_join(thread, nullptr);
}

/// Runs body on a thread with a stack of stackBytes in a child process, so that a body that
/// overflows the stack ends the child only, and returns the text body returned there. A child
/// that did not give a text back says how it ended instead ("killed by signal 11" for an
/// overflow; the address sanitizer reports one and exits, "exited with 1", or aborts), and
/// "no thread" stands for a stack too small for a thread.
inline std::string runInChildOnSmallStack(const std::function<std::string()>& body,
                                          std::size_t stackBytes)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        // The mark in front tells a body that returned an empty text from one that never
        // returned.
        std::string text = "no thread";
        runOnSmallStack([&] { text = "=" + body(); }, stackBytes);
        for (std::size_t at = 0; at < text.size();)
        {
            const ssize_t written = write(pipeEnds[1], text.data() + at, text.size() - at);
            if (written <= 0)
                break;
            at += static_cast<std::size_t>(written);
        }
        // The exit work of the test framework and of the sanitizers belongs to the parent.
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; child > 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
    {
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    if (child < 0)
        return "no child";
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!text.empty() && text[0] == '=')
        return text.substr(1);
    if (!text.empty())
        return text;
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

} // namespace support
