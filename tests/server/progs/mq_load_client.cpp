// A TCP client of the message-queue server that sends a mix of requests for a while, as a
// process of its own so that a test can kill it in the middle of a request:
//
//     mq_load_client PORT SECONDS SEED
//
// Each request goes over a new REQ connection that never resends and waits a short time for
// its answer: heartbeats, register and unregister, posts with and without the reply flag,
// pulls, replies, types that are no request, a refused kill, and malformed and truncated
// messages. The names are its own ("client-SEED-..."). Exits with 0 when the time is up.
#include <nng/nng.h>
#include <nng/protocol/reqrep0/req.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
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

/// Sends the bytes on a new connection and waits up to the time for an answer (dropped).
/// With cutOff the connection is closed without waiting.
void request(const std::string& address, const Bytes& bytes, int waitMs, bool cutOff = false)
{
    nng_socket socket;
    if (nng_req0_open(&socket) != 0)
        return;
    nng_socket_set_ms(socket, NNG_OPT_REQ_RESENDTIME, NNG_DURATION_INFINITE);
    nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, waitMs);
    nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, 1000);
    if (nng_dial(socket, address.c_str(), nullptr, 0) == 0 &&
        nng_send(socket, const_cast<uint8_t*>(bytes.data()), bytes.size(), 0) == 0 && !cutOff)
    {
        void* answer = nullptr;
        size_t size = 0;
        if (nng_recv(socket, &answer, &size, NNG_FLAG_ALLOC) == 0)
            nng_free(answer, size);
    }
    nng_close(socket);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string address = std::string("tcp://127.0.0.1:") + argv[1];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    const unsigned seed = unsigned(std::atoi(argv[3]));
    std::mt19937 random(seed);
    const std::string prefix = "client-" + std::to_string(seed) + "-";
    static const uint16_t theOtherTypes[] = {0, 2, 4, 6, 8, 10, 11, 13, 14, 15, 16, 17, 18, 19, 65535};

    while (std::chrono::steady_clock::now() < end)
    {
        const std::string name = prefix + std::to_string(random() % 2);
        switch (random() % 10)
        {
        case 0: request(address, message(1, 0, 1, name), 500); break;
        case 1: request(address, message(7, 0, 0, name), 500); break;
        case 2: request(address, message(9, 0, 0, name), 100); break;
        case 3: request(address, message(3, 0, 0, name, "post"), 100); break;
        case 4: request(address, message(3, 1, 0, name, "cut"), 0, true); break;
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
