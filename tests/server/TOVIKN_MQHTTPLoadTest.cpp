// The server binary under a mixed load of TCP and HTTP clients: every message type, malformed
// and truncated messages and requests, posts that wait for replies, clients cut off in the
// middle of a request, more HTTP requests than workers, and a force stop in the middle of it
// all. Throughout, the posts queued for a client that stays registered must all reach it, once
// each; the server must stop when told to, and (in the sanitizer builds) report nothing.
//
// Every loop is bounded in time and every request in its wait; only 127.0.0.1 is addressed.
#include "TOVIKN_HTTPTestClient.h"
#include "TOVIKN_MQServerProcess.h"
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_ClientTransport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <vector>

using namespace mqhttp;
using namespace mqprocess;
using namespace mqtest;

namespace
{
constexpr const char* thePath = "api";
constexpr int theTCPClients = 6;
constexpr int theHTTPClients = 6;
/// How long a request that may stay unanswered is given.
constexpr int theShortWaitMs = 150;
/// The registered client whose queue is checked at the end.
constexpr const char* theKeeper = "keeper";

/// The posts sent to the keeper that the server has taken: the bodies the keeper must find,
/// the text as one string (the form of both a TCP post and an HTTP body).
class Ledger
{
public:
    void add(const std::string& text)
    {
        const Bytes body = str(text);
        std::lock_guard<std::mutex> lock(myLock);
        myTexts.insert(std::string(body.begin(), body.end()));
    }
    std::set<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(myLock);
        return myTexts;
    }

private:
    std::mutex myLock;
    std::set<std::string> myTexts;
};

/// How the requests of a load fared: HTTP responses by status, TCP requests by answer.
struct Tally
{
    std::atomic<int> ok{0}, accepted{0}, badRequest{0}, tooMany{0}, stopping{0}, none{0};
    std::atomic<int> tcpAnswered{0}, tcpUnanswered{0};

    void count(const Response& response)
    {
        switch (response.status)
        {
        case 200: ++ok; break;
        case 202: ++accepted; break;
        case 400: ++badRequest; break;
        case 429: ++tooMany; break;
        case 503: ++stopping; break;
        default: ++none; break;
        }
    }
    void count(const Answer& answer) { ++(answer.code == 0 ? tcpAnswered : tcpUnanswered); }
};

/// What every client does until told to stop: requests drawn at random from all kinds.
class LoadClient
{
public:
    LoadClient(const StartedServer& server, int index, Ledger& ledger, Tally& tally,
               std::atomic<bool>& stop)
        : myServer(server), myIndex(index), myLedger(ledger), myTally(tally), myStop(stop),
          myRandom(1000 + index)
    {
    }
    virtual ~LoadClient() = default;

    void run()
    {
        while (!myStop.load())
            step(int(myRandom() % 16));
        finish();
    }

protected:
    virtual void step(int action) = 0;
    /// Leaves nothing parked on the client's own names.
    virtual void finish() {}

    UT_StringHolder address() const { return addressOf(myServer.port()); }
    uint16_t httpPort() const { return uint16_t(myServer.banner().httpPort); }
    std::string ownName(int n = 0) const { return "load-" + std::to_string(myIndex) + "-" + std::to_string(n); }
    std::string nextKeeperText() { return "from-" + std::to_string(myIndex) + "-" + std::to_string(myPosts++); }

    const StartedServer& myServer;
    int myIndex;
    Ledger& myLedger;
    Tally& myTally;
    std::atomic<bool>& myStop;
    std::mt19937 myRandom;
    int myPosts = 0;
};

class TCPLoadClient : public LoadClient
{
public:
    using LoadClient::LoadClient;

protected:
    Answer ask(const UT_StringHolder& to, uint16_t type, uint8_t flag, uint32_t id,
               const std::string& name, const Bytes& payload, int timeoutMs)
    {
        Answer answer = mqtest::ask(to, type, flag, id, name, payload, timeoutMs);
        myTally.count(answer);
        return answer;
    }
    Answer askRaw(const UT_StringHolder& to, const Bytes& bytes, int timeoutMs)
    {
        Answer answer = mqtest::askRaw(to, bytes, timeoutMs);
        myTally.count(answer);
        return answer;
    }

    void step(int action) override
    {
        const std::string name = ownName(int(myRandom() % 2));
        switch (action)
        {
        case 0:
            ask(address(), TOVIKN_MSG_HEARTBEAT, 0, 1, name, {}, theShortWaitMs);
            break;
        case 1:
            ask(address(), TOVIKN_MSG_REGISTER, 0, 0, name, {}, theShortWaitMs);
            break;
        case 2:
            ask(address(), TOVIKN_MSG_UNREGISTER, 0, 0, name, {}, theShortWaitMs);
            break;
        case 3:
        {
            // A post to the keeper counts once the transport has written it.
            const std::string text = nextKeeperText();
            if (TOVIKN_postMessage("127.0.0.1", myServer.port(), theKeeper, text.c_str(), 2000) == 0)
                myLedger.add(text);
            break;
        }
        case 4:
            ask(address(), TOVIKN_MSG_POST, 0, 0, name, str("x"), theShortWaitMs);
            break;
        case 5:
            ask(address(), TOVIKN_MSG_PULL, 0, 0, name, u16(uint16_t(myRandom() % 4)), theShortWaitMs);
            break;
        case 6:
            replyRound(name);
            break;
        case 7:
            ask(address(), TOVIKN_MSG_REPLY, uint8_t(myRandom() % 2), myRandom() % 4, name,
                str("stray"), theShortWaitMs);
            break;
        case 8:
        {
            // Types that are no request, and a refused kill (the keeper is registered).
            static const uint16_t theTypes[] = {0, 2, 4, 6, 8, 10, 11, 13, 14, 15, 16, 17, 18, 19, 65535};
            ask(address(), theTypes[myRandom() % 15], 0, 3, name, {}, theShortWaitMs);
            break;
        }
        case 9:
        {
            // Malformed: a wrong magic, a single byte, a name longer than the message.
            static const Bytes theBad[] = {{0xA2, 0xB5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                           {0xA2},
                                           {0xA2, 0xB4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0xE8, 'a'}};
            askRaw(address(), theBad[myRandom() % 3], theShortWaitMs);
            break;
        }
        case 10:
        {
            // Truncated: a valid message cut at a random length.
            Bytes message = wire(TOVIKN_MSG_POST, 1, 0, name, str("truncated"));
            message.resize(myRandom() % message.size());
            askRaw(address(), message, theShortWaitMs);
            break;
        }
        case 11:
        {
            // Cut off while waiting: a parked post whose client goes away.
            Later later(address(), TOVIKN_MSG_POST, 1, 0, name, str("cut"));
            std::this_thread::sleep_for(std::chrono::milliseconds(myRandom() % 60));
            later.cutOff();
            break;
        }
        default:
            ask(address(), TOVIKN_MSG_HEARTBEAT, 0, 2, name, {}, theShortWaitMs);
            break;
        }
    }

    /// A post that waits, pulled and answered by the same client under its registered name.
    void replyRound(const std::string& name)
    {
        ask(address(), TOVIKN_MSG_REGISTER, 0, 0, name, {}, theShortWaitMs);
        Later post(address(), TOVIKN_MSG_POST, 1, 0, name, str("question"));
        const Answer pulled = ask(address(), TOVIKN_MSG_PULL, 0, 0, name, u16(1), 2000);
        const std::vector<Answer> messages = parseEmbedded(pulled.payload);
        if (pulled.code == 0 && !messages.empty() && messages[0].code == 0)
            ask(address(), TOVIKN_MSG_REPLY, 1, messages[0].replyId, name, str("answer"), 2000);
        post.take(500);
    }

    void finish() override
    {
        for (int n = 0; n < 2; ++n)
            ask(address(), TOVIKN_MSG_UNREGISTER, 0, 0, ownName(n), {}, theShortWaitMs);
    }
};

class HTTPLoadClient : public LoadClient
{
public:
    using LoadClient::LoadClient;

protected:
    void step(int action) override
    {
        const std::string name = ownName(int(myRandom() % 2));
        RawConnection http(httpPort(), false);
        switch (action)
        {
        case 0:
            expectOneOf(http.post(thePath, messageHeaders(1, 0, 1, name), "", 5000), {200, 429});
            break;
        case 1:
            http.post(thePath, messageHeaders(7, 0, 0, name), "", 5000);
            break;
        case 2:
            expectOneOf(http.post(thePath, messageHeaders(9, 0, 0, name), "", 5000), {202, 429});
            break;
        case 3:
        {
            // 202 says the post is queued for the keeper.
            const std::string text = nextKeeperText();
            const Response response = http.post(thePath, messageHeaders(3, 0, 0, theKeeper), text, 5000);
            expectOneOf(response, {202, 429});
            if (response.status == 202)
                myLedger.add(text);
            break;
        }
        case 4:
            expectOneOf(http.post(thePath, messageHeaders(5, 0, 0, name), "", 5000), {200, 429});
            break;
        case 5:
            replyRound(name);
            break;
        case 6:
        {
            // Every type, with the reply flag or without.
            const int type = 1 + int(myRandom() % 18);
            if (type != 3 && type != 9 && type != 12)
                http.post(thePath, messageHeaders(type, int(myRandom() % 2), 4, name), "x", 5000);
            break;
        }
        case 7:
        {
            // A header missing, or a type out of range.
            Headers headers = messageHeaders(int(myRandom() % 3) * 19, 0, 0, name);
            if (headers[0].second == "19")
                headers.erase(headers.begin() + 1 + int(myRandom() % 3));
            expectOneOf(http.post(thePath, headers, "", 5000), {400, 429});
            break;
        }
        case 8:
            // Not HTTP at all.
            http.sendAll("GARBAGE \x01\x02\r\n\r\n");
            http.waitClosed(500);
            break;
        case 9:
        {
            // A head cut off at a random length, then the connection reset.
            const std::string text = requestText(httpPort(), thePath, messageHeaders(3, 0, 0, name), "cut");
            http.sendAll(text.substr(0, myRandom() % text.size()));
            http.reset();
            break;
        }
        case 10:
        {
            // A parked post whose client is killed before the reply; then its addressee
            // leaves, and the worker's answer goes to a connection that is gone.
            http.sendAll(requestText(httpPort(), thePath, messageHeaders(3, 1, 0, name), "killed"));
            std::this_thread::sleep_for(std::chrono::milliseconds(myRandom() % 60));
            http.reset();
            mqtest::ask(address(), TOVIKN_MSG_UNREGISTER, 0, 0, name, {}, theShortWaitMs);
            break;
        }
        case 11:
            // A body that says it is longer than what comes.
            http.sendAll("POST /api HTTP/1.1\r\ntype: 1\r\nreply: 0\r\nreplyid: 0\r\n"
                         "clientid: x\r\nContent-Length: 100\r\n\r\nshort");
            http.reset();
            break;
        case 12:
            burst(name);
            break;
        default:
            expectOneOf(http.post(thePath, messageHeaders(1, 0, 2, name), "", 5000), {200, 429});
            break;
        }
    }

    /// More requests at once than the front end has workers.
    void burst(const std::string& name)
    {
        std::vector<std::unique_ptr<RawConnection>> connections;
        for (int i = 0; i < 12; ++i)
        {
            connections.push_back(std::make_unique<RawConnection>(httpPort(), false));
            connections.back()->sendAll(requestText(httpPort(), thePath, messageHeaders(1, 0, i, name), ""));
        }
        for (auto& connection : connections)
            expectOneOf(connection->readResponse(5000), {200, 429});
    }

    /// A post over HTTP that waits, pulled over TCP and answered over HTTP.
    void replyRound(const std::string& name)
    {
        RawConnection control(httpPort(), false);
        control.post(thePath, messageHeaders(7, 0, 0, name), "", 5000);
        RawConnection poster(httpPort(), false);
        if (!poster.sendAll(requestText(httpPort(), thePath, messageHeaders(3, 1, 0, name), "question")))
            return;
        const Answer pulled = ask(address(), TOVIKN_MSG_PULL, 0, 0, name, u16(1), 2000);
        const std::vector<Answer> messages = parseEmbedded(pulled.payload);
        if (pulled.code == 0 && !messages.empty() && messages[0].code == 0)
            control.post(thePath, messageHeaders(12, 1, messages[0].replyId, name), "answer", 5000);
        poster.readResponse(500);
    }

    void finish() override
    {
        for (int n = 0; n < 2; ++n)
            ask(address(), TOVIKN_MSG_UNREGISTER, 0, 0, ownName(n), {}, theShortWaitMs);
    }

    void expectOneOf(const Response& response, std::initializer_list<int> statuses)
    {
        myTally.count(response);
        // Under load any request may find every worker busy, or the server stopping; no
        // response at all only comes to a client whose wait ran out, or from a server gone.
        if (response.status == 0 || response.status == 429 || response.status == 503)
            return;
        bool found = false;
        for (int status : statuses)
            found = found || response.status == status;
        EXPECT_TRUE(found) << ::testing::PrintToString(response);
    }
};

/// TCP clients as processes of their own (mq_load_client), killed when the load stops,
/// whatever request they are in the middle of.
class ClientProcesses
{
public:
    ClientProcesses(uint16_t port, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            std::vector<std::string> words = {"mq_load_client", std::to_string(port), "20",
                                              std::to_string(500 + i)};
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            pid_t pid = -1;
            if (posix_spawn(&pid, QUILLON_PROG_MQ_LOAD_CLIENT, nullptr, nullptr, argv.data(), environ) == 0)
                myPids.push_back(pid);
            else
                ADD_FAILURE() << "cannot start " << QUILLON_PROG_MQ_LOAD_CLIENT;
        }
    }
    ~ClientProcesses() { kill(); }

    void kill()
    {
        for (pid_t pid : myPids)
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        myPids.clear();
    }

private:
    std::vector<pid_t> myPids;
};

/// Runs the clients until stop is set, joining them at the end: TCP clients in this process
/// (or, with tcpInProcess false, as processes of their own) and HTTP clients.
class Load
{
public:
    Load(const StartedServer& server, Ledger& ledger, Tally& tally, bool tcpInProcess = true)
    {
        // NNG's client side may hang in closing a REQ socket whose server went away with the
        // request in flight: clients that see the server stop run as processes.
        if (!tcpInProcess)
            myProcesses = std::make_unique<ClientProcesses>(server.port(), theTCPClients);
        for (int i = 0; tcpInProcess && i < theTCPClients; ++i)
            myClients.push_back(std::make_unique<TCPLoadClient>(server, i, ledger, tally, myStop));
        for (int i = 0; i < theHTTPClients; ++i)
            myClients.push_back(std::make_unique<HTTPLoadClient>(server, 100 + i, ledger, tally, myStop));
        for (auto& client : myClients)
            myThreads.emplace_back([&client] { client->run(); });
    }
    ~Load() { stop(); }

    void stop()
    {
        myStop = true;
        for (std::thread& thread : myThreads)
            thread.join();
        myThreads.clear();
        myProcesses.reset();
    }

private:
    std::unique_ptr<ClientProcesses> myProcesses;
    std::atomic<bool> myStop{false};
    std::vector<std::unique_ptr<LoadClient>> myClients;
    std::vector<std::thread> myThreads;
};

std::vector<std::string> loadWords()
{
    return {"-l", "1", "-n", "64", "-t", "0", "-w", "0", "8", thePath};
}

void expectNoSanitizerReport(const StartedServer& server)
{
    const std::string errors = server.standardError();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

/// The texts of the posts in a pull result's embedded messages.
void collectTexts(const Bytes& payload, std::set<std::string>& texts, int& duplicates)
{
    for (const Answer& message : parseEmbedded(payload))
    {
        if (message.code != 0 || message.payload.size() < 4)
            continue;
        const std::string text(message.payload.begin(), message.payload.end());
        if (!texts.insert(text).second)
            ++duplicates;
    }
}
} // namespace

TEST(TOVIKN_MQHTTPLoad, MixedLoadLosesNothingQueuedForALiveClient)
{
    StartedServer server(loadWords());
    ASSERT_TRUE(server.started());
    const UT_StringHolder address = addressOf(server.port());
    expectAnswer(ask(address, TOVIKN_MSG_REGISTER, 0, 0, theKeeper), TOVIKN_MSG_REGISTER_ACK, 0, theKeeper);

    Ledger ledger;
    Tally tally;
    {
        Load load(server, ledger, tally);
        ClientProcesses killed(server.port(), 2);
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    ASSERT_TRUE(server.isRunning()) << server.standardError();
    // The load reached every road: answers, requests without answers, refusals.
    EXPECT_GT(tally.ok.load(), 0);
    EXPECT_GT(tally.accepted.load(), 0);
    EXPECT_GT(tally.badRequest.load(), 0);
    EXPECT_GT(tally.tcpAnswered.load(), 0);
    EXPECT_GT(tally.tcpUnanswered.load(), 0);
    std::cout << "HTTP 200: " << tally.ok << ", 202: " << tally.accepted << ", 400: "
              << tally.badRequest << ", 429: " << tally.tooMany << ", none: " << tally.none
              << "; TCP answered: " << tally.tcpAnswered << ", unanswered: " << tally.tcpUnanswered
              << std::endl;

    // Every post the server took for the keeper is there, once.
    const std::set<std::string> sent = ledger.texts();
    std::set<std::string> received;
    int duplicates = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.size() < sent.size() && std::chrono::steady_clock::now() < deadline)
    {
        const Answer pulled = ask(address, TOVIKN_MSG_PULL, 0, 0, theKeeper, u16(0xFFFF));
        ASSERT_EQ(pulled.code, 0);
        collectTexts(pulled.payload, received, duplicates);
    }
    EXPECT_GT(sent.size(), 20u);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(received, sent);

    // Once nobody is registered (the killed clients' names included), a remote kill stops
    // the server cleanly.
    ask(address, TOVIKN_MSG_UNREGISTER, 0, 0, theKeeper, {}, theShortWaitMs);
    for (int i = 0; i < 2; ++i)
    {
        for (int n = 0; n < 2; ++n)
            ask(address, TOVIKN_MSG_UNREGISTER, 0, 0,
                "client-" + std::to_string(500 + i) + "-" + std::to_string(n), {}, theShortWaitMs);
    }
    expectAnswer(ask(address, TOVIKN_MSG_KILL, 0, 5, "killer"), TOVIKN_MSG_KILL_ACCEPTED, 5, "killer");
    const std::optional<End> end = server.waitForEnd(10000);
    ASSERT_TRUE(end.has_value()) << "the server did not stop";
    EXPECT_EQ(end->exitCode, 0);
    expectNoSanitizerReport(server);
}

TEST(TOVIKN_MQHTTPLoad, ForceStopDuringLoad)
{
    StartedServer server(loadWords());
    ASSERT_TRUE(server.started());
    expectAnswer(ask(addressOf(server.port()), TOVIKN_MSG_REGISTER, 0, 0, theKeeper),
                 TOVIKN_MSG_REGISTER_ACK, 0, theKeeper);
    Ledger ledger;
    Tally tally;
    Load load(server, ledger, tally, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.sendSignal(SIGTERM);
    const std::optional<End> end = server.waitForEnd(10000);
    load.stop();
    ASSERT_TRUE(end.has_value()) << "the server did not stop";
    EXPECT_EQ(end->exitCode, 1);
    EXPECT_TRUE(server.waitForOutput("Force stopping server!"));
    expectNoSanitizerReport(server);
}
