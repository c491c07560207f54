// Peers of a message-queue server for the server tests: clients that send requests through the
// client transport over real REQ sockets, the expected bytes written out by hand (so that the
// server's codec is not checked against itself), and a worker that records what the server
// does with it.
#pragma once

#include <server/TOVIKN_MQLog.h>
#include <server/TOVIKN_MQEventQueues.h>
#include <server/TOVIKN_MQRelay.h>
#include <server/TOVIKN_MQWorker.h>
#include <server/TOVIKN_MessageNNG.h>

#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>
#include <nng/nng.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace mqtest
{
using Bytes = std::vector<uint8_t>;

/// Time-outs: an answer that must come, and a request that must stay unanswered.
inline constexpr int theAnswerTimeoutMs = 10000;
inline constexpr int theSilenceTimeoutMs = 200;

inline Bytes u16(uint16_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes u32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

/// A string field: length, then the bytes.
inline Bytes str(const std::string& s)
{
    return join({u32(uint32_t(s.size())), text(s)});
}

/// The bytes of a whole message: magic, type, reply flag, reply id, name, payload.
inline Bytes wire(uint16_t type, uint8_t flag, uint32_t id, const std::string& name,
                  const Bytes& payload = {})
{
    return join({u16(0xA2B4), u16(type), Bytes{flag}, u32(id), str(name), payload});
}

/// An embedded message of a pull result.
inline Bytes embedded(uint16_t type, uint8_t flag, uint32_t id, const std::string& name,
                      const Bytes& body)
{
    return join({u16(type), Bytes{flag}, u32(id), str(name), u32(uint32_t(body.size())), body});
}

inline Bytes bodyOf(const TOVIKN_Message& message)
{
    const uint8_t* data = message.bodyData();
    return data ? Bytes(data, data + message.length()) : Bytes();
}

/// A record whose body is exactly the bytes (which need not be a valid message).
inline std::unique_ptr<TOVIKN_MessageNNG> rawRecord(const Bytes& bytes)
{
    auto record = std::make_unique<TOVIKN_MessageNNG>();
    record->appendBytes(bytes.data(), bytes.size());
    return record;
}

/// A decoded answer, or the code of a failed exchange (NNG_ETIMEDOUT: no answer came).
struct Answer
{
    int32_t code = -1;
    int32_t type = 0;
    uint8_t flag = 0;
    uint32_t replyId = 0;
    std::string name;
    Bytes payload;
};

inline Answer answerOf(int32_t code, const TOVIKN_MessageNNG& record)
{
    Answer answer;
    answer.code = code;
    if (code != 0)
        return answer;
    answer.type = record.type();
    answer.flag = record.replyFlag();
    answer.replyId = record.replyId();
    answer.name = record.clientName().c_str();
    answer.payload = bodyOf(record);
    return answer;
}

inline void PrintTo(const Answer& a, std::ostream* os)
{
    *os << "{code " << a.code << ", type " << a.type << ", flag " << int(a.flag) << ", id "
        << a.replyId << ", name '" << a.name << "', " << a.payload.size() << " payload bytes}";
}

/// Expects an answer of the type, reply id and name with an empty payload (or the given one).
inline void expectAnswer(const Answer& a, int32_t type, uint32_t replyId, const std::string& name,
                         const Bytes& payload = {}, uint8_t flag = 0)
{
    EXPECT_EQ(a.code, 0) << (a.code ? nng_strerror(a.code) : "");
    EXPECT_EQ(a.type, type);
    EXPECT_EQ(a.flag, flag);
    EXPECT_EQ(a.replyId, replyId);
    EXPECT_EQ(a.name, name);
    EXPECT_EQ(a.payload, payload);
}

/// The server's address for clients.
inline UT_StringHolder addressOf(uint16_t port)
{
    UT_TextBuffer address;
    address.appendFormatted("tcp://127.0.0.1:{}", port);
    return UT_StringHolder(address);
}

/// Sends the raw bytes over a connection of their own and waits for the answer.
inline Answer askRaw(const UT_StringHolder& address, const Bytes& bytes,
                     int timeoutMs = theAnswerTimeoutMs)
{
    std::unique_ptr<TOVIKN_MessageNNG> record = rawRecord(bytes);
    const int32_t code = record->requestFrom(address, timeoutMs);
    return answerOf(code, *record);
}

inline Answer ask(const UT_StringHolder& address, uint16_t type, uint8_t flag, uint32_t id,
                  const std::string& name, const Bytes& payload = {},
                  int timeoutMs = theAnswerTimeoutMs)
{
    return askRaw(address, wire(type, flag, id, name, payload), timeoutMs);
}

/// The embedded messages of a pull result's payload, each as an answer with code 0 (the body
/// as its payload); a last entry with code -1 when the payload does not end with a whole one.
inline std::vector<Answer> parseEmbedded(const Bytes& payload)
{
    auto load32 = [&](size_t at) {
        return (uint32_t(payload[at]) << 24) | (uint32_t(payload[at + 1]) << 16) |
               (uint32_t(payload[at + 2]) << 8) | payload[at + 3];
    };
    std::vector<Answer> messages;
    size_t at = 0;
    while (at < payload.size())
    {
        Answer m;
        if (payload.size() - at < 11)
            break;
        m.type = (payload[at] << 8) | payload[at + 1];
        m.flag = payload[at + 2];
        m.replyId = load32(at + 3);
        const size_t nameEnd = at + 11 + load32(at + 7);
        if (nameEnd + 4 > payload.size())
            break;
        m.name.assign(payload.begin() + at + 11, payload.begin() + nameEnd);
        const size_t bodyEnd = nameEnd + 4 + load32(nameEnd);
        if (bodyEnd > payload.size())
            break;
        m.payload.assign(payload.begin() + nameEnd + 4, payload.begin() + bodyEnd);
        m.code = 0;
        messages.push_back(std::move(m));
        at = bodyEnd;
    }
    if (at < payload.size())
        messages.push_back(Answer{});
    return messages;
}

/// The number of embedded messages in a pull result's payload; -1 when it is not a sequence
/// of whole embedded messages.
inline int countEmbedded(const Bytes& payload)
{
    const std::vector<Answer> messages = parseEmbedded(payload);
    if (!messages.empty() && messages.back().code != 0)
        return -1;
    return int(messages.size());
}

/// Pulls for the name until the results hold count embedded messages in all (or the time runs
/// out), and returns them joined. Posts sent on other connections arrive in their own time.
inline Bytes pullUntil(const UT_StringHolder& address, const std::string& name, int count)
{
    Bytes all;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(theAnswerTimeoutMs);
    while (countEmbedded(all) < count && std::chrono::steady_clock::now() < end)
    {
        const Answer a = ask(address, TOVIKN_MSG_PULL, 0, 0, name, u16(0xFFFF));
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(a.type, TOVIKN_MSG_PULL_RESULT);
        if (a.code != 0 || a.type != TOVIKN_MSG_PULL_RESULT)
            break;
        all = join({all, a.payload});
    }
    EXPECT_EQ(countEmbedded(all), count);
    return all;
}

/// A request whose answer comes later: sent at construction, its answer collected by `take`.
class Later
{
public:
    Later(const UT_StringHolder& address, const Bytes& bytes) : myRecord(rawRecord(bytes))
    {
        myCode = myRecord->requestAsync(address, -1);
    }
    Later(const UT_StringHolder& address, uint16_t type, uint8_t flag, uint32_t id,
          const std::string& name, const Bytes& payload = {})
        : Later(address, wire(type, flag, id, name, payload))
    {
    }

    int32_t sendCode() const { return myCode; }

    /// True once the answer has arrived, waiting up to the time.
    bool arrived(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!myRecord->isAsyncIdle())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    /// The answer; a time-out when none came in time.
    Answer take(int timeoutMs = theAnswerTimeoutMs)
    {
        if (!arrived(timeoutMs))
            return answerOf(NNG_ETIMEDOUT, *myRecord);
        const int32_t code = myRecord->waitAsync();
        return answerOf(code, *myRecord);
    }

    /// Closes the connection without waiting for the answer: the client is cut off.
    void cutOff() { myRecord->cancelAsync(); }

private:
    std::unique_ptr<TOVIKN_MessageNNG> myRecord;
    int32_t myCode = 0;
};

/// A worker that keeps what the server does with it: the answers' types and reply ids in the
/// order they were sent, shared by several workers, and its receives.
class RecordingWorker : public TOVIKN_MQWorker
{
public:
    RecordingWorker(std::vector<std::pair<int, int32_t>>& answers, int tag, bool embeds = true)
        : myAnswers(answers), myTag(tag), myEmbeds(embeds)
    {
    }

    int32_t sendReply(TOVIKN_Message* record) override
    {
        myAnswers.push_back({myTag, record->type()});
        lastReplyId = record->replyId();
        record->freeBody();
        return 0;
    }
    int32_t receive() override
    {
        ++receives;
        return 0;
    }
    bool carriesEmbeddedMessages() const override { return myEmbeds; }

    int receives = 0;
    uint32_t lastReplyId = 0;

private:
    std::vector<std::pair<int, int32_t>>& myAnswers;
    int myTag;
    bool myEmbeds;
};

/// An event as a worker routes it: a decoded request and the worker.
inline TOVIKN_MQEvent* eventOf(TOVIKN_MQWorker& worker, uint16_t type, uint8_t flag, uint32_t id,
                               const UT_StringHolder& name, const Bytes& payload = {})
{
    TOVIKN_MessageNNG* message = TOVIKN_newMessage(type, flag, id, name);
    message->appendBytes(payload.data(), payload.size());
    // As a worker hands it on: decoded, the body holding the payload only.
    message->decodeHeader();
    return new TOVIKN_MQEvent{message, &worker};
}

/// Keeps the process-wide log level as a test found it.
class LogLevelScope
{
public:
    explicit LogLevelScope(int32_t level) : myLevel(TOVIKN_getLogLevel())
    {
        TOVIKN_setLogLevel(level);
    }
    ~LogLevelScope() { TOVIKN_setLogLevel(myLevel); }

private:
    int32_t myLevel;
};

/// A started server on the loopback interface, any free port, stopped at the end.
class Server
{
public:
    explicit Server(int32_t connections = 16, bool persistent = false, bool deliverAll = true)
    {
        myRelay.setDeliverAll(deliverAll);
        myCode = myRelay.start("127.0.0.1", 0, connections, persistent);
    }
    ~Server() { myRelay.stop(); }

    int32_t startCode() const { return myCode; }
    TOVIKN_MQRelay& relay() { return myRelay; }
    UT_StringHolder address() const { return addressOf(myRelay.messagePort()); }

private:
    TOVIKN_MQRelay myRelay;
    int32_t myCode = 0;
};

/// Ends the process when the work it watches makes no progress for a while: a hang in NNG's
/// close cannot be undone, and the test must fail rather than stall the run.
class Watchdog
{
public:
    explicit Watchdog(const char* what, int limitSeconds = 20)
        : myWhat(what), myLimit(limitSeconds), myThread([this] { watch(); })
    {
    }
    ~Watchdog()
    {
        myDone.store(true);
        myThread.join();
    }
    void progress() { myProgress.fetch_add(1, std::memory_order_relaxed); }

private:
    void watch()
    {
        int64_t last = -1;
        auto lastChange = std::chrono::steady_clock::now();
        while (!myDone.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const int64_t now = myProgress.load(std::memory_order_relaxed);
            if (now != last)
            {
                last = now;
                lastChange = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(myLimit))
            {
                std::fprintf(stderr, "FAILED: %s made no progress for %d s (a close hung)\n", myWhat, myLimit);
                std::fflush(stderr);
                _exit(1);
            }
        }
    }

    const char* myWhat;
    int myLimit;
    std::atomic<bool> myDone{false};
    std::atomic<int64_t> myProgress{0};
    std::thread myThread;
};
} // namespace mqtest
