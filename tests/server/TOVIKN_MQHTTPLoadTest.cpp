// The server binary under a mixed load of TCP and HTTP clients: every message type, malformed
// and truncated messages and requests, posts that wait for replies, clients killed in the
// middle of a request, more HTTP requests than workers, and a force stop in the middle of it
// all. Throughout, the posts queued for a client that stays registered must all reach it, once
// each; the server must stop when told to, and (in the sanitizer builds) report nothing.
//
// The TCP clients run as processes of their own (mq_load_client), killed when the load ends
// in the middle of whatever request they are making.
//
// Every loop is bounded in time and every request in its wait; only 127.0.0.1 is addressed.
#include "TOVIKN_HTTPTestClient.h"
#include "TOVIKN_MQServerProcess.h"
#include "TOVIKN_MQTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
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

/// How the HTTP requests of a load fared, by status.
struct Tally
{
    std::atomic<int> ok{0}, accepted{0}, badRequest{0}, tooMany{0}, stopping{0}, none{0};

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
};

/// What an HTTP client does until told to stop: requests drawn at random from all kinds. With
/// pullsOverTCP it also pulls (over TCP, the only way to pull) and replies to its own posts.
class HTTPLoadClient
{
public:
    HTTPLoadClient(const StartedServer& server, int index, Ledger& ledger, Tally& tally,
                   std::atomic<bool>& stop, std::atomic<bool>& serverStopping, bool pullsOverTCP)
        : myServer(server), myIndex(index), myLedger(ledger), myTally(tally), myStop(stop),
          myServerStopping(serverStopping), myPullsOverTCP(pullsOverTCP), myRandom(1000 + index)
    {
    }

    void run()
    {
        while (!myStop.load())
            step(int(myRandom() % 16));
        finish();
    }

private:
    UT_StringHolder address() const { return addressOf(myServer.port()); }
    uint16_t httpPort() const { return uint16_t(myServer.banner().httpPort); }
    std::string ownName(int n) const
    {
        return "load-" + std::to_string(myIndex) + "-" + std::to_string(n);
    }
    std::string nextKeeperText()
    {
        return "http-" + std::to_string(myIndex) + "-" + std::to_string(myPosts++);
    }

    void step(int action)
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
            unregister(name);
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
        // A pull is always answered while the server runs; every waiting post is replied to.
        if (myPullsOverTCP)
        {
            const Answer pulled = ask(address(), TOVIKN_MSG_PULL, 0, 0, name, u16(0xFFFF));
            for (const Answer& message : parseEmbedded(pulled.payload))
            {
                if (message.code == 0 && message.flag != 0)
                    control.post(thePath, messageHeaders(12, 1, message.replyId, name), "answer", 5000);
            }
        }
        // Unanswered, the post would hold its worker until the name goes away.
        if (poster.readResponse(500).status == 0)
            unregister(name);
    }

    /// An unregister over HTTP: completed at once, and it releases the posts parked on the name.
    void unregister(const std::string& name)
    {
        RawConnection http(httpPort(), false);
        expectOneOf(http.post(thePath, messageHeaders(9, 0, 0, name), "", 5000), {202});
    }

    void finish()
    {
        for (int n = 0; n < 2; ++n)
            unregister(ownName(n));
    }

    void expectOneOf(const Response& response, std::initializer_list<int> statuses)
    {
        myTally.count(response);
        // Under load any request may find every worker busy; no response at all only comes to
        // a client whose wait ran out, or from a server gone. A server that stops refuses
        // requests (503), and once its handler is gone NNG answers 404 itself.
        if (response.status == 0 || response.status == 429)
            return;
        if (myServerStopping.load() && (response.status == 503 || response.status == 404))
            return;
        bool found = false;
        for (int status : statuses)
            found = found || response.status == status;
        EXPECT_TRUE(found) << ::testing::PrintToString(response);
    }

    const StartedServer& myServer;
    int myIndex;
    Ledger& myLedger;
    Tally& myTally;
    std::atomic<bool>& myStop;
    std::atomic<bool>& myServerStopping;
    bool myPullsOverTCP;
    std::mt19937 myRandom;
    int myPosts = 0;
};

/// TCP clients as processes of their own (mq_load_client), killed when the load stops,
/// whatever request they are in the middle of. A keeper poster's standard output, the texts it
/// has written to the server, goes to a file.
class ClientProcesses
{
public:
    ClientProcesses(uint16_t port, int count, int firstSeed, bool keeperPosts = false)
    {
        for (int i = 0; i < count; ++i)
        {
            std::vector<std::string> words = {"mq_load_client", std::to_string(port), "30",
                                              std::to_string(firstSeed + i)};
            if (keeperPosts)
                words.push_back("keeper");
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            const std::string output = myFolder.path("out-" + std::to_string(i));
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            pid_t pid = -1;
            if (posix_spawn(&pid, QUILLON_PROG_MQ_LOAD_CLIENT, &actions, nullptr, argv.data(), environ) == 0)
                myPids.push_back(pid);
            else
                ADD_FAILURE() << "cannot start " << QUILLON_PROG_MQ_LOAD_CLIENT;
            posix_spawn_file_actions_destroy(&actions);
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

    /// The lines the processes wrote (once they are killed).
    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        for (size_t i = 0; i < 16; ++i)
        {
            std::istringstream in(readWholeFile(myFolder.path("out-" + std::to_string(i))));
            std::string line;
            while (std::getline(in, line))
                all.push_back(line);
        }
        return all;
    }

private:
    TestFolder myFolder;
    std::vector<pid_t> myPids;
};

/// The clients of a load, from construction until stop: TCP clients as processes, HTTP
/// clients as threads of this process.
class Load
{
public:
    Load(const StartedServer& server, Ledger& ledger, Tally& tally, bool pullsOverTCP)
        : myProcesses(server.port(), theTCPClients, 500)
    {
        for (int i = 0; i < theHTTPClients; ++i)
            myClients.push_back(std::make_unique<HTTPLoadClient>(server, 100 + i, ledger, tally,
                                                                 myStop, myServerStopping,
                                                                 pullsOverTCP));
        for (auto& client : myClients)
            myThreads.emplace_back([&client] { client->run(); });
    }
    ~Load() { stop(); }

    /// From here on the clients take the refusals of a server that stops.
    void serverStops() { myServerStopping = true; }

    void stop()
    {
        myStop = true;
        for (std::thread& thread : myThreads)
            thread.join();
        myThreads.clear();
        myProcesses.kill();
    }

private:
    ClientProcesses myProcesses;
    std::atomic<bool> myStop{false};
    std::atomic<bool> myServerStopping{false};
    std::vector<std::unique_ptr<HTTPLoadClient>> myClients;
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

/// Over TCP, whose workers stay free: every HTTP worker may be held by a post parked on a name
/// whose unregister a load client sent while the front end was full (its 429 is no error).
void unregisterOverTCP(const UT_StringHolder& address, const std::string& name)
{
    std::unique_ptr<TOVIKN_MessageNNG> request(TOVIKN_newMessage(TOVIKN_MSG_UNREGISTER, 0, 0, name.c_str()));
    EXPECT_EQ(request->sendTo(address, theAnswerTimeoutMs), 0) << name;
}

/// A remote kill, asked again while the server refuses it: the unregisters before it came over
/// connections of their own, and the server may take them after it.
Answer killOnceNobodyIsLeft(const UT_StringHolder& address)
{
    Answer answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do
    {
        answer = ask(address, TOVIKN_MSG_KILL, 0, 5, "killer");
        if (answer.code != 0 || answer.type != TOVIKN_MSG_KILL_REFUSED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return answer;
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
        ClientProcesses keeperPosters(server.port(), 2, 700, true);
        {
            Load load(server, ledger, tally, true);
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        keeperPosters.kill();
        for (const std::string& text : keeperPosters.lines())
            ledger.add(text);
    }
    ASSERT_TRUE(server.isRunning()) << server.standardError();
    // The load reached every road: answers, requests without answers, refusals.
    EXPECT_GT(tally.ok.load(), 0);
    EXPECT_GT(tally.accepted.load(), 0);
    EXPECT_GT(tally.badRequest.load(), 0);
    EXPECT_GT(tally.tooMany.load(), 0);
    std::cout << "HTTP 200: " << tally.ok << ", 202: " << tally.accepted << ", 400: "
              << tally.badRequest << ", 429: " << tally.tooMany << ", none: " << tally.none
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
        for (const Answer& message : parseEmbedded(pulled.payload))
        {
            if (message.code == 0 && !received.insert(std::string(message.payload.begin(),
                                                                  message.payload.end())).second)
                ++duplicates;
        }
    }
    std::cout << "posts to the keeper: " << sent.size() << std::endl;
    EXPECT_GT(sent.size(), 20u);
    EXPECT_EQ(duplicates, 0);
    std::vector<std::string> missing, unexpected;
    std::set_difference(sent.begin(), sent.end(), received.begin(), received.end(),
                        std::back_inserter(missing));
    std::set_difference(received.begin(), received.end(), sent.begin(), sent.end(),
                        std::back_inserter(unexpected));
    EXPECT_TRUE(missing.empty()) << missing.size() << " lost, the first " << missing.front().substr(4);
    // Posts whose confirmation did not come back in time may arrive too: no more than a few.
    EXPECT_LE(unexpected.size(), 4u);

    // Once nobody is registered (the killed clients' names included), a remote kill stops the
    // server cleanly.
    unregisterOverTCP(address, theKeeper);
    for (int n = 0; n < 2; ++n)
    {
        for (int seed = 500; seed < 500 + theTCPClients; ++seed)
            unregisterOverTCP(address, "client-" + std::to_string(seed) + "-" + std::to_string(n));
        for (int index = 100; index < 100 + theHTTPClients; ++index)
            unregisterOverTCP(address, "load-" + std::to_string(index) + "-" + std::to_string(n));
    }
    expectAnswer(killOnceNobodyIsLeft(address), TOVIKN_MSG_KILL_ACCEPTED, 5, "killer");
    const std::optional<End> end = server.waitForEnd(10000);
    ASSERT_TRUE(end.has_value()) << "the server did not stop";
    EXPECT_EQ(end->exitCode, 0);
    expectNoSanitizerReport(server);
}

TEST(TOVIKN_MQHTTPLoad, ForceStopDuringLoad)
{
    StartedServer server(loadWords());
    ASSERT_TRUE(server.started());
    // A registered client keeps the remote kills of the load refused.
    expectAnswer(ask(addressOf(server.port()), TOVIKN_MSG_REGISTER, 0, 0, theKeeper),
                 TOVIKN_MSG_REGISTER_ACK, 0, theKeeper);
    Ledger ledger;
    Tally tally;
    Load load(server, ledger, tally, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    load.serverStops();
    server.sendSignal(SIGTERM);
    const std::optional<End> end = server.waitForEnd(10000);
    load.stop();
    ASSERT_TRUE(end.has_value()) << "the server did not stop";
    EXPECT_EQ(end->exitCode, 1);
    EXPECT_TRUE(server.waitForOutput("Force stopping server!"));
    expectNoSanitizerReport(server);
}
