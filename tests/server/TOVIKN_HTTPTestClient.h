// HTTP clients for tests of the server's HTTP front end, independent of NNG: a raw HTTP/1.1
// connection over a socket of the test's own (keep-alive, bytes sent as the test writes them,
// cut off whenever the test likes), and curl as a child process.
#pragma once

#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace mqhttp
{
/// Header lines of a request, in order.
using Headers = std::vector<std::pair<std::string, std::string>>;

/// The message headers of the HTTP form.
inline Headers messageHeaders(int type, int reply, long long replyId, const std::string& clientId)
{
    return {{"type", std::to_string(type)},
            {"reply", std::to_string(reply)},
            {"replyid", std::to_string(replyId)},
            {"clientid", clientId}};
}

/// One response; status 0 when none came (the time ran out, or the connection was closed).
struct Response
{
    int status = 0;
    /// Names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;

    bool has(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? "<none>" : found->second;
    }
};

inline void PrintTo(const Response& r, std::ostream* os)
{
    *os << "{status " << r.status << ",";
    for (const auto& [name, value] : r.headers)
        *os << " " << name << ": " << value << ";";
    *os << " body '" << r.body << "'}";
}

/// Expects the answer's headers and body (the HTTP form of a message).
inline void expectMessage(const Response& r, int type, int reply, long long replyId,
                          const std::string& clientId, const std::string& body = "")
{
    EXPECT_EQ(r.status, 200) << ::testing::PrintToString(r);
    EXPECT_EQ(r.header("type"), std::to_string(type));
    EXPECT_EQ(r.header("reply"), std::to_string(reply));
    EXPECT_EQ(r.header("replyid"), std::to_string(replyId));
    EXPECT_EQ(r.header("clientid"), clientId);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("content-length"), std::to_string(body.size()));
}

inline std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline std::string trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

/// Parses the status line and header lines of a response head (without the blank line).
inline Response parseHead(const std::string& head)
{
    Response response;
    std::istringstream lines(head);
    std::string line;
    if (!std::getline(lines, line))
        return response;
    std::istringstream status(line);
    std::string version;
    status >> version >> response.status;
    while (std::getline(lines, line))
    {
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            response.headers[lowerCase(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    return response;
}

/// The text of a POST of HTTP/1.1 with a Host, the headers, a Content-Length and the body.
inline std::string requestText(uint16_t port, const std::string& path, const Headers& headers,
                               const std::string& body)
{
    std::string text = "POST /" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return text + body;
}

/// A keep-alive HTTP/1.1 connection to the loopback address.
class RawConnection
{
public:
    /// A connection that is not required may fail quietly (a server that is going away).
    explicit RawConnection(uint16_t port, bool required = true) : myPort(port)
    {
        mySocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (mySocket < 0 ||
            connect(mySocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            if (required)
                ADD_FAILURE() << "cannot connect to port " << port << ": " << errno;
            close();
            return;
        }
        const int one = 1;
        setsockopt(mySocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }

    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return mySocket >= 0; }

    void close()
    {
        if (mySocket >= 0)
            ::close(mySocket);
        mySocket = -1;
    }

    /// Cuts the connection with a reset instead of an orderly close.
    void reset()
    {
        if (mySocket < 0)
            return;
        linger hard{1, 0};
        setsockopt(mySocket, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        close();
    }

    bool sendAll(const std::string& bytes)
    {
        size_t sent = 0;
        while (mySocket >= 0 && sent < bytes.size())
        {
            const ssize_t n = ::send(mySocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return mySocket >= 0;
    }

    /// Sends a POST and reads its response.
    Response post(const std::string& path, const Headers& headers, const std::string& body = "",
                  int timeoutMs = 10000)
    {
        if (!sendAll(requestText(myPort, path, headers, body)))
            return Response{};
        return readResponse(timeoutMs);
    }

    /// Reads one whole response: its head, then as many body bytes as its Content-Length says.
    Response readResponse(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t headEnd;
        while ((headEnd = myInput.find("\r\n\r\n")) == std::string::npos)
        {
            if (!readMore(deadline))
                return Response{};
        }
        Response response = parseHead(myInput.substr(0, headEnd));
        const size_t length = response.has("content-length")
                                  ? size_t(std::strtoull(response.header("content-length").c_str(), nullptr, 10))
                                  : 0;
        while (myInput.size() - headEnd - 4 < length)
        {
            if (!readMore(deadline))
                return Response{};
        }
        response.body = myInput.substr(headEnd + 4, length);
        myInput.erase(0, headEnd + 4 + length);
        return response;
    }

    /// True when the server closes the connection within the time (nothing else arrives).
    bool waitClosed(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (readMore(deadline))
        {
        }
        return myClosed;
    }

private:
    /// Appends what arrives before the deadline; false when nothing more will come in time.
    bool readMore(std::chrono::steady_clock::time_point deadline)
    {
        if (mySocket < 0 || myClosed)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{mySocket, POLLIN, 0};
        const int count = poll(&ready, 1, int(left.count()));
        if (count < 0 && errno == EINTR)
            return true;
        if (count <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = recv(mySocket, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0)
        {
            myClosed = true;
            return false;
        }
        myInput.append(buffer, size_t(n));
        return true;
    }

    uint16_t myPort;
    int mySocket = -1;
    bool myClosed = false;
    /// Bytes received and not yet taken as a response.
    std::string myInput;
};

/// The outcome of one curl run: its exit code and the response it got.
struct CurlResult
{
    int exitCode = -1;
    Response response;
};

/// One POST through curl as a child process (in a private folder for its files). An empty
/// header value is sent as such ("name;" in curl's words).
inline CurlResult curlPost(uint16_t port, const std::string& path, const Headers& headers,
                           const std::string& body = "", int timeoutSeconds = 10)
{
    TestFolder folder;
    const std::string bodyFile = folder.path("request-body");
    {
        std::ofstream out(bodyFile, std::ios::binary);
        out << body;
    }
    std::vector<std::string> words = {"curl", "-s", "-X", "POST",
                                      "-D", folder.path("head"),
                                      "-o", folder.path("body"),
                                      "--max-time", std::to_string(timeoutSeconds),
                                      "--data-binary", "@" + bodyFile,
                                      "-H", "Content-Type:", "-H", "Expect:"};
    for (const auto& [name, value] : headers)
    {
        words.push_back("-H");
        words.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    words.push_back("http://127.0.0.1:" + std::to_string(port) + "/" + path);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    CurlResult result;
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start curl";
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    auto slurp = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The head file holds every head curl read (a 100 Continue first, if any): the last one
    // counts.
    std::string head = slurp(folder.path("head"));
    const size_t last = head.rfind("HTTP/", head.size() > 5 ? head.size() - 5 : 0);
    if (last != std::string::npos)
        head = head.substr(last);
    result.response = parseHead(head);
    result.response.body = slurp(folder.path("body"));
    return result;
}
} // namespace mqhttp
