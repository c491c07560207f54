// A TCP client of the message-queue server that sends requests for a while, as a process of
// its own so that a test can kill it in the middle of a request:
//
//     mq_load_client PORT SECONDS SEED          a mix of every kind of request
//     mq_load_client PORT SECONDS SEED keeper   posts to the client "keeper"
//
// Each request goes over a new REQ connection (TOVIKN_RequestSocket: it never resends, and its
// close cannot hang) and waits a short time for its answer. The mix: heartbeats, register and
// unregister, posts with and without the reply flag (some cut off while waiting, some answered
// by this client itself after a pull), pulls, stray replies, types that are no request, a
// refused kill, and malformed and truncated messages, all under its own names ("client-SEED-0"
// and "-1"). The keeper posts carry "tcp-SEED-N"; each text is printed on its own line once the
// server has taken the post. Exits with 0 when the time is up.
#include <server/TOVIKN_RequestSocket.h>

#include <nng/nng.h>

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

constexpr int theSendWaitMs = 1000;

/// A REQ connection with its waits in milliseconds. A refused connection costs the time that a
/// send waits for one, so that the client of a stopped server does not spin.
void connectTo(TOVIKN_RequestSocket& socket, const std::string& address, int waitMs)
{
    if (socket.open(address.c_str()) != 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(theSendWaitMs));
        return;
    }
    socket.setReceiveTimeout(waitMs);
    socket.setSendTimeout(theSendWaitMs);
}

bool send(TOVIKN_RequestSocket& socket, const Bytes& bytes)
{
    nng_msg* request = nullptr;
    if (!socket.isOpen() || nng_msg_alloc(&request, 0) != 0)
        return false;
    if (nng_msg_append(request, bytes.data(), bytes.size()) == 0 && socket.send(request) == 0)
        return true;
    nng_msg_free(request);
    return false;
}

/// The answer's bytes; empty when none came in time.
Bytes receive(TOVIKN_RequestSocket& socket)
{
    nng_msg* answer = nullptr;
    if (!socket.isOpen() || socket.receive(answer) != 0)
        return {};
    const auto* data = static_cast<const uint8_t*>(nng_msg_body(answer));
    Bytes bytes(data, data + nng_msg_len(answer));
    nng_msg_free(answer);
    return bytes;
}

/// Sends the bytes on a new connection and waits up to the time for an answer. With cutOff
/// the connection is closed without waiting.
Bytes request(const std::string& address, const Bytes& bytes, int waitMs, bool cutOff = false)
{
    TOVIKN_RequestSocket socket;
    connectTo(socket, address, waitMs);
    Bytes answer;
    if (send(socket, bytes) && !cutOff)
        answer = receive(socket);
    return answer;
}

/// A post that waits for its reply, pulled and answered by this client itself.
void replyRound(const std::string& address, const std::string& name)
{
    request(address, message(7, 0, 0, name), 2000);
    TOVIKN_RequestSocket poster;
    connectTo(poster, address, 2000);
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
        TOVIKN_RequestSocket socket;
        connectTo(socket, address, 5000);
        if (send(socket, message(3, 0, 0, "keeper", text)) && socket.waitUntilWritten(1000))
        {
            const Bytes answer = send(socket, message(1, 0, 0, "keeper")) ? receive(socket) : Bytes();
            if (answer.size() >= 4 && answer[3] == 2)
            {
                std::printf("%s\n", text.c_str());
                std::fflush(stdout);
            }
        }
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
