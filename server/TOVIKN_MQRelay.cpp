// The message-queue server: start and stop, the server thread, and the handling of every
// message by its queue.
//
// Threads: the main thread starts and stops the server and runs the main loop; NNG's threads run
// the workers' completion routines, which only route events; the server thread alone handles
// them, and so alone touches the client table, the client records and the parked workers. After
// the server thread has ended, `stop` owns them all.
#include "TOVIKN_MQRelay.h"

#include "TOVIKN_MQClient.h"
#include "TOVIKN_MQHTTPListener.h"
#include "TOVIKN_MQLog.h"
#include "TOVIKN_MQWorkerAIO.h"
#include "TOVIKN_MessageNNG.h"

#include <UT/UT_Clock.h>
#include <UT/UT_OFStream.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_NTThread.h>

#include <nng/protocol/reqrep0/rep.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
bool logsInfo()
{
    return TOVIKN_getLogLevel() > 2;
}

bool logsWarnings()
{
    return TOVIKN_getLogLevel() > 1;
}

bool logsErrors()
{
    return TOVIKN_getLogLevel() > 0;
}

/// The port of a socket address, in host order; 0 for a family without one.
uint16_t portOf(const nng_sockaddr& address)
{
    switch (address.s_family)
    {
    case NNG_AF_INET:
        return ntohs(address.s_in.sa_port);
    case NNG_AF_INET6:
        return ntohs(address.s_in6.sa_port);
    default:
        return 0;
    }
}
} // namespace

TOVIKN_MQRelay::TOVIKN_MQRelay()
{
    myClients.max_load_factor(1.0f);
}

TOVIKN_MQRelay::~TOVIKN_MQRelay()
{
    stop();
    // Records made by direct registerClient calls on a server that never started.
    clearClients();
}

// --- Start -----------------------------------------------------------------------------------------

int32_t TOVIKN_MQRelay::start(const UT_StringHolder& address, int32_t port, int32_t connections,
                              bool persistent)
{
    int32_t current = TOVIKN_RELAY_STOPPED;
    if (state() != TOVIKN_RELAY_STOPPED)
    {
        if (logsErrors())
        {
            UT_TextBuffer text;
            text.appendFormatted(
                "MQ server: must be in stopped state for starting (current state: {})!", state());
            TOVIKN_logError(text.c_str());
        }
        return TOVIKN_ERR_NOT_STOPPED;
    }
    if (connections < 2)
    {
        if (logsErrors())
        {
            UT_TextBuffer text;
            text.appendFormatted(
                "MQ server: number of connections must be at least 2 (num_connections: {})!",
                connections);
            TOVIKN_logError(text.c_str());
        }
        return TOVIKN_ERR_TOO_FEW_CONNECTIONS;
    }
    // Only one start leaves STOPPED.
    if (!myState.compare_exchange_strong(current, TOVIKN_RELAY_STARTING))
        return TOVIKN_ERR_NOT_STOPPED;

    myPersistent = persistent;
    myAddress = address;
    if (logsInfo())
    {
        UT_TextBuffer text;
        text.appendFormatted(
            "MQ server: using ip={}, toviknet_port={}, max_connections={}, persistent={}.",
            address, port, connections, persistent);
        TOVIKN_logInfo(text.c_str());
    }
    UT_TextBuffer listenAddress;
    listenAddress.appendFormatted("tcp://{}:{}", address, port);
    myListenAddress = UT_StringHolder(std::move(listenAddress));
    myWorkerCount = connections;

    int32_t code = startListener();
    if (code == 0)
        code = startAIOWorkers();
    if (code != 0)
    {
        setError(code);
        return code;
    }

    myState.store(TOVIKN_RELAY_RUNNING, std::memory_order_release);
    myServerThread = UTnewOSThread(1, true);
    if (!myServerThread->launchDefault(&TOVIKN_MQRelay::serverThreadMain, this))
    {
        if (logsErrors())
            TOVIKN_logError("MQ server: unable to start server thread!");
        delete myServerThread;
        myServerThread = nullptr;
        setError(TOVIKN_ERR_ALREADY_STARTED);
        return TOVIKN_ERR_ALREADY_STARTED;
    }
    if (!myPersistent && myIdleLimit > 0)
        restartIdleTimer();
    return 0;
}

int32_t TOVIKN_MQRelay::startListener()
{
    if (myListenerStarted)
    {
        if (logsErrors())
            TOVIKN_logError("MQ server: listener already started!");
        return TOVIKN_ERR_ALREADY_STARTED;
    }
    if (logsInfo())
        TOVIKN_logInfo("MQ server: starting listeners!");
    if (int32_t code = nng_rep0_open(&mySocket))
    {
        mySocket = NNG_SOCKET_INITIALIZER;
        if (logsErrors())
            TOVIKN_logError("MQ server: failed to open socket for server!", code);
        return code;
    }
    if (int32_t code = nng_listen(mySocket, myListenAddress.c_str(), &myListener, 0))
    {
        nng_close(mySocket);
        mySocket = NNG_SOCKET_INITIALIZER;
        if (logsErrors())
            TOVIKN_logError("MQ server: failed to create listener for server!", code);
        return code;
    }
    // A failed query only loses the port.
    nng_sockaddr bound{};
    if (int32_t code = nng_listener_get_addr(myListener, NNG_OPT_LOCADDR, &bound))
    {
        if (logsErrors())
            TOVIKN_logError("MQ server: failed to get socket address!", code);
    }

    if (!myAddress.length() || myAddress == "*")
    {
        if (int32_t code = detectHostAddress(myAddress))
        {
            if (logsErrors())
                TOVIKN_logError("MQ server: failed to get host IP address!", code);
            myAddress = "127.0.0.1";
        }
    }
    myMessagePort = portOf(bound);
    if (logsInfo())
    {
        UT_TextBuffer text;
        text.appendFormatted("MQ server: IP={}, relay port={}", myAddress, myMessagePort);
        TOVIKN_logInfo(text.c_str());
    }
    myListenerStarted = true;
    return 0;
}

int32_t TOVIKN_MQRelay::detectHostAddress(UT_StringHolder& address)
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
        return TOVIKN_ERR_HOST_SOCKET;
    // Connecting a datagram socket sends nothing: it only picks the route, and with it the
    // local address. 1.0.0.127 (not the loopback address) lies outside this host.
    sockaddr_in outside{};
    outside.sin_family = AF_INET;
    outside.sin_port = htons(9);
    const uint8_t outsideBytes[4] = {0x01, 0x00, 0x00, 0x7F};
    std::memcpy(&outside.sin_addr, outsideBytes, sizeof(outsideBytes));
    if (connect(probe, reinterpret_cast<const sockaddr*>(&outside), sizeof(outside)) != 0)
    {
        ::close(probe);
        return TOVIKN_ERR_HOST_CONNECT;
    }
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    const int found = getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size);
    ::close(probe);
    if (found != 0)
        return TOVIKN_ERR_HOST_LOCAL_ADDRESS;
    char text[22];
    if (!inet_ntop(local.sin_family, &local.sin_addr, text, sizeof(text)))
    {
        if (errno == EAFNOSUPPORT)
            return TOVIKN_ERR_HOST_ADDRESS_FAMILY;
        if (errno == ENOSPC)
            return TOVIKN_ERR_HOST_ADDRESS_SPACE;
        return TOVIKN_ERR_HOST_ADDRESS_TEXT;
    }
    address = text;
    return 0;
}

int32_t TOVIKN_MQRelay::startAIOWorkers()
{
    if (myWorkers.size() > 0 || myWorkersStarted)
    {
        if (logsErrors())
            TOVIKN_logError("MQ server: AIO workers already started!");
        return TOVIKN_ERR_WORKER_STATE;
    }
    myWorkersStarted = true;
    if (logsInfo())
        TOVIKN_logInfo("MQ server: starting AIO workers");
    for (int32_t i = 0; i < myWorkerCount; ++i)
    {
        auto* worker = new TOVIKN_MQWorkerAIO;
        if (worker->init(mySocket, &TOVIKN_MQWorkerAIO::onAioDone, &myEventQueues) != 0)
        {
            // The workers created so far are closed by stop.
            delete worker;
            return TOVIKN_ERR_WORKER_STATE;
        }
        myWorkers.append(worker);
    }
    // Every worker is INITIALISED: its completion routine makes it receive.
    for (TOVIKN_MQWorkerAIO* worker : myWorkers)
        TOVIKN_MQWorkerAIO::onAioDone(worker);
    return 0;
}

int32_t TOVIKN_MQRelay::startHTTP(const UT_StringHolder& path, int32_t port,
                                  int32_t maxConnections)
{
    if (!myHTTP)
        myHTTP = new TOVIKN_MQHTTPListener;
    return myHTTP->start(path, port, maxConnections, &myEventQueues);
}

// --- Stop ------------------------------------------------------------------------------------------

void TOVIKN_MQRelay::stop()
{
    // One caller moves the state to STOPPING and runs the teardown; a second caller (the
    // force-stop signal beside the main thread) finds it stopping and returns.
    int32_t current = state();
    do
    {
        if (current == TOVIKN_RELAY_STOPPED || current == TOVIKN_RELAY_STOPPING)
            return;
    } while (!myState.compare_exchange_weak(current, TOVIKN_RELAY_STOPPING));
    if (logsInfo())
        TOVIKN_logInfo("MQ server: stopping");

    if (myServerThread)
    {
        {
            UT_RecursiveLockScope scope(myLock);
            if (!myEventsPending)
            {
                myEventsPending = true;
                myCondition.wakeOne();
            }
        }
        myServerThread->waitForJobState(0);
        delete myServerThread;
        myServerThread = nullptr;
    }
    {
        UT_RecursiveLockScope scope(myLock);
        myEventsPending = false;
    }

    stopHTTP();
    delete myHTTP;
    myHTTP = nullptr;
    // Every context is closed and its handle waited for before the socket closes: NNG can
    // hang in closing a socket with requests in flight.
    refuseIncoming();
    stopAIOWorkers();
    stopListener();
    // Requests routed after the server thread's last pass have nobody left to answer them.
    myEventQueues.clear();
    clearClients();
    {
        UT_RecursiveLockScope scope(myLock);
        if (myIdleTimer.isRunning())
            myIdleTimer.stop();
    }
    myState.store(TOVIKN_RELAY_STOPPED, std::memory_order_release);
    if (logsInfo())
        TOVIKN_logInfo("MQ server: stopped");
}

void TOVIKN_MQRelay::stopHTTP()
{
    if (myHTTP)
        myHTTP->stop();
}

void TOVIKN_MQRelay::refuseIncoming()
{
    // NNG 1.5.2's TCP transport can lose the read of a message body when the connection is
    // closed just after the message's length was read, and the close then waits for it for
    // ever. With a limit of one byte, a message whose length arrives from now on is refused at
    // once, and its connection closed cleanly; nobody would answer it anyway.
    if (myListenerStarted)
        nng_listener_set_size(myListener, NNG_OPT_RECVMAXSZ, 1);
}

void TOVIKN_MQRelay::stopAIOWorkers()
{
    if (!myWorkersStarted)
        return;
    if (logsInfo())
        TOVIKN_logInfo("MQ server: stopping AIO workers");
    for (TOVIKN_MQWorkerAIO* worker : myWorkers)
    {
        worker->close();
        delete worker;
    }
    myWorkers.clear();
    myWorkersStarted = false;
}

void TOVIKN_MQRelay::stopListener()
{
    if (!myListenerStarted)
        return;
    if (logsInfo())
        TOVIKN_logInfo("MQ server: stopping listeners!");
    nng_listener_close(myListener);
    nng_close(mySocket);
    myListener = NNG_LISTENER_INITIALIZER;
    mySocket = NNG_SOCKET_INITIALIZER;
    myListenerStarted = false;
}

void TOVIKN_MQRelay::clearClients()
{
    for (auto& [name, client] : myClients)
        delete client;
    myClients.clear();
}

// --- State -----------------------------------------------------------------------------------------

int32_t TOVIKN_MQRelay::setError(int32_t code)
{
    myLastError.store(code, std::memory_order_release);
    return myState.exchange(TOVIKN_RELAY_ERROR, std::memory_order_acq_rel);
}

bool TOVIKN_MQRelay::requestShutdown()
{
    // Never over a stop in progress: a second stop would then run the teardown again.
    int32_t running = TOVIKN_RELAY_RUNNING;
    return myState.compare_exchange_strong(running, TOVIKN_RELAY_SHUTDOWN_REQUESTED);
}

uint16_t TOVIKN_MQRelay::httpPort() const
{
    return myHTTP ? myHTTP->httpPort() : 0;
}

void TOVIKN_MQRelay::setIdleLimit(float seconds)
{
    myIdleLimit = seconds;
    UT_RecursiveLockScope scope(myLock);
    if (seconds <= 0)
    {
        if (myIdleTimer.isRunning())
            myIdleTimer.stop();
        return;
    }
    if (logsInfo())
    {
        UT_TextBuffer text;
        text.appendFormatted("MQ server: setting idle kill time: {} seconds", seconds);
        TOVIKN_logInfo(text.c_str());
    }
    if (!myPersistent && !myIdleTimer.isRunning())
        myIdleTimer.start();
}

void TOVIKN_MQRelay::restartIdleTimer()
{
    UT_RecursiveLockScope scope(myLock);
    myIdleTimer.start();
}

// --- Banner, connection file, main loop ------------------------------------------------------------

UT_StringHolder TOVIKN_MQRelay::formatBanner() const
{
    UT_TextBuffer text;
    text.appendFormatted("TOVIK_MQ {} {} {} {}\n## Message Queue Server Running", myAddress,
                         myMessagePort, myMessagePort, httpPort());
    return UT_StringHolder(std::move(text));
}

void TOVIKN_MQRelay::writeConnectionFile(const UT_StringHolder& path) const
{
    UT_OFStream file(path.c_str(), std::ios_base::out | std::ios_base::trunc, 1);
    if (file.fail())
    {
        if (logsErrors())
        {
            UT_TextBuffer text;
            text.appendFormatted("MQ server: unable to write to connection file: {}", path);
            TOVIKN_logError(text.c_str());
        }
        return;
    }
    const UT_StringHolder banner = formatBanner();
    file.write(banner.c_str(), banner.length());
    // Flushed before the close, so that a failed write shows in the bad flag; a failure of the
    // close alone only sets the fail flag.
    file.flush();
    file.close();
    if (file.bad() && logsErrors())
    {
        UT_TextBuffer text;
        text.appendFormatted("MQ server: error writing connection file: {}", path);
        TOVIKN_logError(text.c_str());
    }
}

void TOVIKN_MQRelay::runMainLoop()
{
    if (!isRunning())
        return;
    do
    {
        UTsleep(500);
        checkIdleTimeout();
    } while (isRunning());
}

bool TOVIKN_MQRelay::checkIdleTimeout()
{
    const float limit = myIdleLimit;
    if (!isRunning() || myPersistent || limit <= 0)
        return false;
    double elapsed;
    {
        UT_RecursiveLockScope scope(myLock);
        elapsed = myIdleTimer.elapsed();
    }
    if (elapsed < double(limit))
        return false;
    if (logsErrors())
    {
        UT_TextBuffer text;
        text.appendFormatted("MQ server: automatically shutting down MQ due to no network "
                             "activity in last {} seconds",
                             static_cast<int64_t>(elapsed));
        TOVIKN_logError(text.c_str());
    }
    return requestShutdown();
}

// --- The server thread -----------------------------------------------------------------------------

void TOVIKN_MQRelay::notifyEvents()
{
    UT_RecursiveLockScope scope(myLock);
    if (myEventsPending)
        return;
    myEventsPending = true;
    myCondition.wakeOne();
}

void* TOVIKN_MQRelay::serverThreadMain(void* data)
{
    auto* server = static_cast<TOVIKN_MQRelay*>(data);
    while (server->isRunning())
    {
        if (!server->waitForEvents())
            continue;
        if (!server->isRunning())
            break;
        if (server->processEvents() > 0 && !server->myPersistent)
            server->restartIdleTimer();
        UTsleep(50);
    }
    return nullptr;
}

bool TOVIKN_MQRelay::waitForEvents()
{
    UT_RecursiveLockScope scope(myLock);
    // A flag that is already set stays set: the passes then go on without waiting, one every
    // 50 ms, until a wait finds it clear.
    if (myEventsPending)
        return true;
    myLock.waitForCondition(myCondition);
    if (!myEventsPending)
        return false;
    myEventsPending = false;
    return true;
}

int32_t TOVIKN_MQRelay::processEvents()
{
    // At most one pass worth of events in total, control first: a flood of posts never delays
    // a heartbeat, a register or a kill.
    int32_t handled = 0;
    auto drain = [&](TOVIKN_MQEvent* (TOVIKN_MQEventQueues::*pop)(),
                     void (TOVIKN_MQRelay::*handle)(TOVIKN_MQEvent*))
    {
        while (handled < myEventsPerPass)
        {
            TOVIKN_MQEvent* event = (myEventQueues.*pop)();
            if (!event)
                return;
            (this->*handle)(event);
            ++handled;
        }
    };
    drain(&TOVIKN_MQEventQueues::popControl, &TOVIKN_MQRelay::handleControl);
    drain(&TOVIKN_MQEventQueues::popPost, &TOVIKN_MQRelay::handlePost);
    drain(&TOVIKN_MQEventQueues::popPull, &TOVIKN_MQRelay::handlePull);
    drain(&TOVIKN_MQEventQueues::popReply, &TOVIKN_MQRelay::handleReply);
    return handled;
}

// --- Message handling --------------------------------------------------------------------------
//
// An answer is the request record itself with a new header (the request's client name, reply
// flag 0) and an empty payload, unless stated otherwise. The send rule (TOVIKN_MQWorker::
// answerWith) then hands it to the worker, or lets the worker receive again.

void TOVIKN_MQRelay::answer(TOVIKN_MQEvent* event, int32_t type, uint32_t replyId)
{
    TOVIKN_Message* request = event->message;
    TOVIKN_MQWorker* worker = event->worker;
    delete event;
    if (request->encodeHeader(type, 0, replyId, request->clientName()) != 0)
    {
        delete request;
        request = nullptr;
    }
    worker->answerWith(request);
}

void TOVIKN_MQRelay::finishWithoutAnswer(TOVIKN_MQEvent* event)
{
    TOVIKN_MQWorker* worker = event->worker;
    delete event->message;
    delete event;
    worker->receive();
}

TOVIKN_MQClient* TOVIKN_MQRelay::findClient(const UT_StringHolder& name) const
{
    if (!name.length())
        return nullptr;
    const auto found = myClients.find(name);
    return found == myClients.end() ? nullptr : found->second;
}

void TOVIKN_MQRelay::registerClient(const UT_StringHolder& name)
{
    if (!name.length() || findClient(name))
        return;
    myClients.emplace(name, new TOVIKN_MQClient(name));
    if (logsInfo())
    {
        UT_TextBuffer text;
        text.appendFormatted("MQ server: registering client '{}'", TOVIKN_escapeLogText(name));
        TOVIKN_logInfo(text.c_str());
    }
}

void TOVIKN_MQRelay::unregisterClient(const UT_StringHolder& name)
{
    TOVIKN_MQClient* client = findClient(name);
    if (!client)
        return;
    client->notifyWaitersGone();
    myClients.erase(name);
    delete client;
    if (logsInfo())
    {
        UT_TextBuffer text;
        text.appendFormatted("MQ server: unregistering client '{}'", TOVIKN_escapeLogText(name));
        TOVIKN_logInfo(text.c_str());
    }
}

void TOVIKN_MQRelay::handleControl(TOVIKN_MQEvent* event)
{
    TOVIKN_Message* request = event->message;
    request->setReadPos(0);
    const uint32_t replyId = request->replyId();
    switch (request->type())
    {
    case TOVIKN_MSG_HEARTBEAT:
        if (logsInfo())
            TOVIKN_logInfo("MQ server: received heartbeat");
        answer(event, TOVIKN_MSG_HEARTBEAT_ACK, replyId);
        return;

    case TOVIKN_MSG_REGISTER:
        if (!request->clientName().length())
        {
            answer(event, TOVIKN_MSG_UNKNOWN_CLIENT, 0);
            return;
        }
        registerClient(request->clientName());
        answer(event, TOVIKN_MSG_REGISTER_ACK, 0);
        return;

    case TOVIKN_MSG_UNREGISTER:
        unregisterClient(request->clientName());
        finishWithoutAnswer(event);
        return;

    case TOVIKN_MSG_KILL:
    {
        if (logsInfo())
            TOVIKN_logInfo("MQ server: remote kill server received");
        if (myPersistent || !myClients.empty())
        {
            if (logsWarnings())
            {
                UT_TextBuffer text;
                text.appendFormatted("MQ server: ignoring server kill. IsPersistent={}, N Clients={}",
                                     myPersistent, clientCount());
                TOVIKN_logWarning(text.c_str());
            }
            answer(event, TOVIKN_MSG_KILL_REFUSED, replyId);
            return;
        }
        // The state changes before the answer goes out: the main thread may see the answer's
        // effect at its next check and stop the server, which ends the transfer.
        TOVIKN_MQWorker* worker = event->worker;
        delete event;
        if (request->encodeHeader(TOVIKN_MSG_KILL_ACCEPTED, 0, replyId, request->clientName()) != 0)
        {
            delete request;
            request = nullptr;
        }
        requestShutdown();
        worker->answerWith(request);
        return;
    }

    default:
        answer(event, TOVIKN_MSG_UNSUPPORTED, replyId);
        return;
    }
}

void TOVIKN_MQRelay::handlePost(TOVIKN_MQEvent* event)
{
    TOVIKN_Message* request = event->message;
    request->setReadPos(0);
    TOVIKN_MQClient* client = findClient(request->clientName());
    if (!client)
    {
        if (request->replyFlag())
            answer(event, TOVIKN_MSG_UNKNOWN_CLIENT, 0);
        else
            finishWithoutAnswer(event);
        return;
    }
    TOVIKN_MQWorker* worker = event->worker;
    delete event;
    if (request->replyFlag())
    {
        // The sender's worker stays parked until the reply, or CLIENT_GONE, goes out through it.
        // The waiter id travels with the post as its reply id.
        request->setReplyId(client->parkWaiter(worker));
        client->pushMessage(request);
        return;
    }
    client->pushMessage(request);
    worker->receive();
}

void TOVIKN_MQRelay::handlePull(TOVIKN_MQEvent* event)
{
    TOVIKN_Message* request = event->message;
    request->setReadPos(0);
    // The HTTP form cannot carry embedded messages: refused before any message is taken.
    if (!event->worker->carriesEmbeddedMessages())
    {
        answer(event, TOVIKN_MSG_UNSUPPORTED, request->replyId());
        return;
    }
    TOVIKN_MQClient* client = findClient(request->clientName());
    if (!client)
    {
        answer(event, TOVIKN_MSG_UNKNOWN_CLIENT, 0);
        return;
    }
    uint16_t count = 0;
    if (request->readU16(count) != 0)
        count = 10;

    TOVIKN_MQWorker* worker = event->worker;
    delete event;
    // The answer replaces the request's payload; no message is taken unless it can go out.
    const UT_StringHolder name = request->clientName();
    if (request->encodeHeader(TOVIKN_MSG_PULL_RESULT, 0, 0, name) != 0)
    {
        delete request;
        worker->answerWith(nullptr);
        return;
    }
    const bool deliverAll = myDeliverAll.load(std::memory_order_relaxed);
    const int32_t sent = client->appendPending(request, deliverAll ? count : 1);
    if (sent > 0 && logsInfo())
    {
        UT_TextBuffer text;
        if (deliverAll)
            text.appendFormatted("MQ server: sent '{}' {} messages (msg size = {})",
                                 TOVIKN_escapeLogText(name), sent, request->length());
        else
            text.appendFormatted("MQ server: sent '{}' 1 message (msg size = {})",
                                 TOVIKN_escapeLogText(name), request->length());
        TOVIKN_logInfo(text.c_str());
    }
    worker->answerWith(request);
}

void TOVIKN_MQRelay::handleReply(TOVIKN_MQEvent* event)
{
    TOVIKN_Message* request = event->message;
    request->setReadPos(0);
    const bool wantsAnswer = request->replyFlag() != 0;
    const uint32_t replyId = request->replyId();
    TOVIKN_MQClient* client = findClient(request->clientName());
    if (!client)
    {
        if (wantsAnswer)
            answer(event, TOVIKN_MSG_UNKNOWN_CLIENT, replyId);
        else
            finishWithoutAnswer(event);
        return;
    }
    TOVIKN_MQWorker* waiter = client->findWaiter(replyId);
    bool delivered = false;
    if (waiter)
    {
        client->eraseWaiter(replyId);
        // The parked sender's answer: the reply's header (type 12, the replier's flag, reply id
        // and name) and its payload.
        TOVIKN_Message* copy = request->clone();
        delivered = copy && waiter->sendReply(copy) == 0;
        delete copy;
        if (!delivered)
            waiter->receive();
    }
    if (!wantsAnswer)
    {
        finishWithoutAnswer(event);
        return;
    }
    answer(event, delivered ? TOVIKN_MSG_REPLY_DELIVERED : TOVIKN_MSG_REPLY_FAILED, replyId);
}
