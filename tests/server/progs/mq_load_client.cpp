// A TCP client of the message-queue server that sends requests for a while, as a process of
// its own so that a test can kill it in the middle of a request (and because NNG's REQ side
// may hang in closing a socket whose request is still unanswered):
//
//     mq_load_client PORT SECONDS SEED          a mix of every kind of request
//     mq_load_client PORT SECONDS SEED keeper   posts to the client "keeper"
//
// Each request goes over a new REQ connection that never resends and waits a short time for
// its answer. The mix: heartbeats, register and unregister, posts with and without the reply
// flag (some cut off while waiting, some answered by this client itself after a pull), pulls,
// stray replies, types that are no request, a refused kill, and malformed and truncated
// messages, all under its own names ("client-SEED-0" and "-1"). The keeper posts carry
// "tcp-SEED-N"; each text is printed on its own line once the server has taken the post.
// Exits with 0 when the time is up.
#include <nng/nng.h>
#include <nng/protocol/reqrep0/req.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
}

Bytes message(uint16_t type, uint8_t flag, uint32_t id, const std::string& name,
              const std::string& text = "")
{
    Bytes b;
    put16(b, 0xA2B4);
    put16(b, type);
    b.push_back(flag);
    put32(b, id);
    put32(b, uint32_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (!text.empty())
    {
        put32(b, uint32_t(text.size()));
        b.insert(b.end(), text.begin(), text.end());
    }
    return b;
}

uint32_t load32(const Bytes& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

/// A REQ connection that never resends, with its waits in milliseconds.
nng_socket connectTo(const std::string& address, int waitMs)
{
    nng_socket socket = NNG_SOCKET_INITIALIZER;
    if (nng_req0_open(&socket) != 0)
        return socket;
    nng_socket_set_ms(socket, NNG_OPT_REQ_RESENDTIME, NNG_DURATION_INFINITE);
    nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, waitMs);
    nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, 1000);
    nng_dial(socket, address.c_str(), nullptr, 0);
    return socket;
}

bool send(nng_socket socket, const Bytes& bytes)
{
    return nng_send(socket, const_cast<uint8_t*>(bytes.data()), bytes.size(), 0) == 0;
}

/// The answer's bytes; empty when none came in time.
Bytes receive(nng_socket socket)
{
    void* answer = nullptr;
    size_t size = 0;
    if (nng_recv(socket, &answer, &size, NNG_FLAG_ALLOC) != 0)
        return {};
    Bytes bytes(static_cast<uint8_t*>(answer), static_cast<uint8_t*>(answer) + size);
    nng_free(answer, size);
    return bytes;
}

/// Sends the bytes on a new connection and waits up to the time for an answer. With cutOff
/// the connection is closed without waiting.
Bytes request(const std::string& address, const Bytes& bytes, int waitMs, bool cutOff = false)
{
    nng_socket socket = connectTo(address, waitMs);
    Bytes answer;
    if (send(socket, bytes) && !cutOff)
        answer = receive(socket);
    nng_close(socket);
    return answer;
}

/// A post that waits for its reply, pulled and answered by this client itself.
void replyRound(const std::string& address, const std::string& name)
{
    request(address, message(7, 0, 0, name), 2000);
    nng_socket poster = connectTo(address, 2000);
    if (send(poster, message(3, 1, 0, name, "question")))
    {
        // The pull result: its header (13 bytes and the name), then embedded messages (type,
        // flag, reply id, name, body); every waiting one is answered.
        const Bytes pulled = request(address, message(5, 0, 0, name), 2000);
        size_t at = 13 + name.size();
        while (pulled.size() >= 13 && pulled[3] == 6 && at + 11 <= pulled.size())
        {
            const size_t nameEnd = at + 11 + load32(pulled, at + 7);
            if (nameEnd + 4 > pulled.size())
                break;
            if (pulled[at + 2] != 0)
                request(address, message(12, 1, load32(pulled, at + 3), name, "answer"), 2000);
            at = nameEnd + 4 + load32(pulled, nameEnd);
        }
        if (receive(poster).empty())
            request(address, message(9, 0, 0, name), 100);
    }
    nng_close(poster);
}

/// Posts to the keeper, about 40 a second (the server handles at most about 1000 events a
/// second in all); prints each text once the server has taken the post. A post has no answer,
/// so a heartbeat follows it on the same connection once it is written: the server takes the
/// messages of one connection in order, so the heartbeat's answer says the post was taken.
void postToKeeper(const std::string& address, unsigned seed,
                  std::chrono::steady_clock::time_point end)
{
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string text = "tcp-" + std::to_string(seed) + "-" + std::to_string(n);
        nng_socket socket = connectTo(address, 5000);
        // The send descriptor turns readable again once the request is written out.
        int fd = -1;
        nng_socket_get_int(socket, NNG_OPT_SENDFD, &fd);
        if (fd >= 0 && send(socket, message(3, 0, 0, "keeper", text)))
        {
            pollfd ready = {fd, POLLIN, 0};
            int count;
            while ((count = poll(&ready, 1, 1000)) < 0 && errno == EINTR)
            {
            }
            const Bytes answer = count > 0 && send(socket, message(1, 0, 0, "keeper")) ? receive(socket) : Bytes();
            if (answer.size() >= 4 && answer[3] == 2)
            {
                std::printf("%s\n", text.c_str());
                std::fflush(stdout);
            }
        }
        nng_close(socket);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return 2;
    const std::string address = std::string("tcp://127.0.0.1:") + argv[1];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    const unsigned seed = unsigned(std::atoi(argv[3]));
    std::mt19937 random(seed);
    const std::string prefix = "client-" + std::to_string(seed) + "-";
    if (argc == 5)
    {
        postToKeeper(address, seed, end);
        return 0;
    }
    static const uint16_t theOtherTypes[] = {0, 2, 4, 6, 8, 10, 11, 13, 14, 15, 16, 17, 18, 19, 65535};

    while (std::chrono::steady_clock::now() < end)
    {
        const std::string name = prefix + std::to_string(random() % 2);
        switch (random() % 11)
        {
        case 10: replyRound(address, name); break;
        case 0: request(address, message(1, 0, 1, name), 500); break;
        case 1: request(address, message(7, 0, 0, name), 500); break;
        case 2: request(address, message(9, 0, 0, name), 100); break;
        case 3: request(address, message(3, 0, 0, name, "post"), 100); break;
        case 4:
            // Cut off while waiting; its addressee then leaves, which frees the worker.
            request(address, message(3, 1, 0, name, "cut"), 0, true);
            request(address, message(9, 0, 0, name), 100);
            break;
        case 5: request(address, message(5, 0, 0, name), 500); break;
        case 6: request(address, message(12, 1, random() % 4, name, "reply"), 500); break;
        case 7: request(address, message(theOtherTypes[random() % 15], 0, 3, name), 500); break;
        case 8:
        {
            Bytes bad = message(3, 1, 0, name, "truncated");
            bad.resize(random() % bad.size());
            request(address, bad, 100);
            break;
        }
        default:
        {
            Bytes bad = message(1, 0, 0, name);
            bad[1] = 0xB5;
            request(address, bad, 100);
            break;
        }
        }
    }
    return 0;
}
