// The server binary as a child process for black-box tests: started with chosen words, its
// standard output and error collected in files of a private folder, its address learnt from the
// connection file, and only this very child signalled or killed.
#pragma once

#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace mqprocess
{
/// The banner's first line and the connection file's text: "TOVIK_MQ address port port http".
struct Banner
{
    std::string address;
    int messagePort = -1;
    int messagePortAgain = -1;
    int httpPort = -1;
};

/// Parses "TOVIK_MQ a p p h\n## Message Queue Server Running" at the start of the text.
inline std::optional<Banner> parseBanner(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    Banner banner;
    if (!(in >> word) || word != "TOVIK_MQ")
        return std::nullopt;
    if (!(in >> banner.address >> banner.messagePort >> banner.messagePortAgain >> banner.httpPort))
        return std::nullopt;
    return banner;
}

inline constexpr const char* theBannerSecondLine = "## Message Queue Server Running";

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// How a child ended: its exit status (low 8 bits of the code), or the signal that ended it.
struct End
{
    int exitCode = -1;
    int signal = 0;
};

inline void PrintTo(const End& end, std::ostream* os)
{
    *os << "{exit " << end.exitCode << ", signal " << end.signal << "}";
}

/// One run of the server binary. The words follow the program name, which the child sees as
/// "tovik_mq" (the usage text prints it); a word that starts with "@/" names a path in the run's
/// own folder.
class ServerProcess
{
public:
    explicit ServerProcess(const std::vector<std::string>& words)
    {
        const std::string outPath = myFolder.path("stdout.txt");
        const std::string errPath = myFolder.path("stderr.txt");
        const int out = open(outPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        const int err = open(errPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(out, 0);
        EXPECT_GE(err, 0);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);

        std::vector<std::string> all = {"tovik_mq"};
        for (const std::string& word : words)
            all.push_back(word.compare(0, 2, "@/") == 0 ? myFolder.path(word.substr(2)) : word);
        std::vector<char*> argv;
        for (std::string& word : all)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        const int started = posix_spawn(&myPid, QUILLON_SERVER_BINARY, &actions, nullptr,
                                        argv.data(), environ);
        EXPECT_EQ(started, 0) << "cannot start " << QUILLON_SERVER_BINARY;
        if (started != 0)
            myPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out);
        close(err);
    }

    /// A child that still runs is killed; only this pid is ever signalled.
    ~ServerProcess()
    {
        if (myPid <= 0 || myEnd)
            return;
        kill(myPid, SIGKILL);
        int status = 0;
        waitpid(myPid, &status, 0);
    }

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid() const { return myPid; }
    const TestFolder& folder() const { return myFolder; }
    std::string path(const std::string& name) const { return myFolder.path(name); }

    std::string standardOutput() const { return readWholeFile(myFolder.path("stdout.txt")); }
    std::string standardError() const { return readWholeFile(myFolder.path("stderr.txt")); }

    /// Waits up to the time for the child to end; nothing when it still runs.
    std::optional<End> waitForEnd(int timeoutMs)
    {
        if (myEnd || myPid <= 0)
            return myEnd;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            int status = 0;
            const pid_t done = waitpid(myPid, &status, WNOHANG);
            if (done == myPid)
            {
                End end;
                if (WIFEXITED(status))
                    end.exitCode = WEXITSTATUS(status);
                else if (WIFSIGNALED(status))
                    end.signal = WTERMSIG(status);
                myEnd = end;
                return myEnd;
            }
            if (done < 0 && errno != EINTR)
                return std::nullopt;
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    bool isRunning() { return !waitForEnd(0).has_value(); }

    void sendSignal(int signal) const
    {
        if (myPid > 0 && !myEnd)
            kill(myPid, signal);
    }

    /// Waits up to the time for a file of this run to hold the text; true when it does.
    bool waitForText(const std::string& file, const std::string& text, int timeoutMs = 5000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            if (readWholeFile(file).find(text) != std::string::npos)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    bool waitForOutput(const std::string& text, int timeoutMs = 5000) const
    {
        return waitForText(myFolder.path("stdout.txt"), text, timeoutMs);
    }

    bool waitForError(const std::string& text, int timeoutMs = 5000) const
    {
        return waitForText(myFolder.path("stderr.txt"), text, timeoutMs);
    }

private:
    TestFolder myFolder;
    pid_t myPid = -1;
    std::optional<End> myEnd;
};

/// A server on the loopback interface and any free port, started with "-i 127.0.0.1 -p 0 -c
/// <folder>/connection.txt" and the extra words; the port comes from the connection file.
class StartedServer : public ServerProcess
{
public:
    explicit StartedServer(const std::vector<std::string>& extra = {}) : ServerProcess(wordsFor(extra))
    {
        // The file is written after the banner; its last line marks that it is complete.
        if (!waitForText(connectionFile(), theBannerSecondLine))
        {
            ADD_FAILURE() << "no connection file; stderr: " << standardError();
            return;
        }
        myBanner = parseBanner(readWholeFile(connectionFile()));
        EXPECT_TRUE(myBanner.has_value()) << readWholeFile(connectionFile());
    }

    std::string connectionFile() const { return path("connection.txt"); }
    bool started() const { return myBanner.has_value(); }
    const Banner& banner() const { return *myBanner; }
    uint16_t port() const { return myBanner ? static_cast<uint16_t>(myBanner->messagePort) : 0; }

private:
    static std::vector<std::string> wordsFor(const std::vector<std::string>& extra)
    {
        std::vector<std::string> words = {"-i", "127.0.0.1", "-p", "0", "-c", "@/connection.txt"};
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    }

    std::optional<Banner> myBanner;
};
} // namespace mqprocess
