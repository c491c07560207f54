/// The message-queue server.
///
/// TOVIKN_MQRelay owns the REP socket and its listener, one message worker per allowed
/// connection, the four event queues, the table of registered clients, the server thread that
/// handles every event, the idle stopwatch and the optional HTTP front end. The road of one
/// message:
///
///     TOVIKN_MQWorkerAIO    receives it on NNG's thread and decodes it (TOVIKN_MessageNNG)
///     TOVIKN_MQEventQueues  routes it to the control, post, pull or reply queue
///     TOVIKN_MQRelay        the server thread pops it and handles it (handleControl ...)
///     TOVIKN_MQClient       keeps queued posts and parked senders of a registered name
///     TOVIKN_MQWorker       sends the answer, or receives again (answerWith)
///
/// Workers only decode and queue; the server thread alone touches the client table and answers.
/// One object exists per process:
///
///     TOVIKN_MQRelay server;
///     if (int32_t code = server.start("127.0.0.1", 0, 1024, false)) ...
///     puts(server.formatBanner().c_str());
///     server.runMainLoop();      // until an idle shutdown or an accepted remote kill
///     server.stop();
#pragma once

#include "TOVIKN_MQEventQueues.h"

#include <UT/UT_Array.h>
#include <UT/UT_ConditionVariable.h>
#include <UT/UT_ElapsedTimer.h>
#include <UT/UT_RecursiveSRWLock.h>
#include <UT/UT_StringHolder.h>

#include <boost/unordered_map.hpp>
#include <nng/nng.h>

#include <atomic>
#include <cstdint>

class TOVIKN_MQClient;
class TOVIKN_MQHTTPListener;
class TOVIKN_MQWorkerAIO;
class UT_NTThread;

enum TOVIKN_MQRelayState : int32_t
{
    TOVIKN_RELAY_STOPPED = 0,
    TOVIKN_RELAY_STARTING = 1,
    TOVIKN_RELAY_RUNNING = 2,
    TOVIKN_RELAY_STOPPING = 3,
    /// The start failed; the last error holds its code.
    TOVIKN_RELAY_ERROR = 4,
    /// An idle shutdown or an accepted remote kill; the main loop then stops the server.
    TOVIKN_RELAY_SHUTDOWN_REQUESTED = 5
};

class TOVIKN_MQRelay
{
public:
    /// A stopped server: idle limit 120 seconds, pulls answered with all they may take.
    TOVIKN_MQRelay();
    /// Stops the server.
    ~TOVIKN_MQRelay();
    TOVIKN_MQRelay(const TOVIKN_MQRelay&) = delete;
    TOVIKN_MQRelay& operator=(const TOVIKN_MQRelay&) = delete;

    // --- Start and stop ------------------------------------------------------------------------

    /// Listens on "tcp://address:port" (port 0: any free port; address "*" or empty: every
    /// interface, and the host address is detected for the banner), starts one worker per
    /// connection and the server thread. 402 when the server is not stopped, 406 for fewer than
    /// 2 connections; any other failure leaves the state ERROR with the code as the last error,
    /// and `stop` releases what was created.
    int32_t start(const UT_StringHolder& address, int32_t port, int32_t connections,
                  bool persistent);
    /// The steps of `start`: the socket and its listener, then the workers.
    int32_t startListener();
    int32_t startAIOWorkers();
    /// Starts the HTTP front end on the event queues, creating it on first use.
    int32_t startHTTP(const UT_StringHolder& path, int32_t port, int32_t maxConnections);

    /// Ends the server thread, then closes the HTTP front end, the workers (every context is
    /// closed and its handle waited for), the listener and the socket, and deletes the clients.
    /// Nothing for a server that is stopped or already stopping: when two threads call it
    /// together, one of them runs the teardown.
    void stop();
    /// The steps of `stop`.
    void stopHTTP();
    /// Lowers the listener's receive limit so that no message is read from now on.
    void refuseIncoming();
    void stopAIOWorkers();
    void stopListener();
    /// Deletes every client record (with its queued posts) without answering anybody.
    void clearClients();

    // --- State ---------------------------------------------------------------------------------

    int32_t state() const { return myState.load(std::memory_order_acquire); }
    bool isRunning() const { return state() == TOVIKN_RELAY_RUNNING; }
    /// The code of the failed start.
    int32_t lastError() const { return myLastError.load(std::memory_order_acquire); }
    /// Last error := code, state := ERROR; returns the previous state.
    int32_t setError(int32_t code);
    /// SHUTDOWN_REQUESTED, when the server is running; false otherwise.
    bool requestShutdown();

    bool isPersistent() const { return myPersistent; }
    /// The address in use (as given, or detected) and the bound message port.
    const UT_StringHolder& address() const { return myAddress; }
    uint16_t messagePort() const { return myMessagePort; }
    /// The HTTP front end's bound port; 0 without one.
    uint16_t httpPort() const;

    /// Seconds without a handled event after which the main loop shuts the server down; 0 or
    /// less switches the idle shutdown off. Ignored by a persistent server.
    void setIdleLimit(float seconds);
    float idleLimit() const { return myIdleLimit; }
    /// False: a pull is answered with one message instead of all it may take.
    void setDeliverAll(bool deliverAll) { myDeliverAll.store(deliverAll, std::memory_order_relaxed); }

    // --- Banner, connection file, main loop ----------------------------------------------------

    /// "TOVIK_MQ address port port http_port\n## Message Queue Server Running".
    UT_StringHolder formatBanner() const;
    /// Writes the banner, without a final newline, to the file (truncated). Failures are logged.
    void writeConnectionFile(const UT_StringHolder& path) const;
    /// On the main thread: checks the idle limit every 500 ms while the server runs.
    void runMainLoop();
    /// One check of the main loop, without sleeping: a running server past its idle limit logs
    /// and requests the shutdown. True when it did.
    bool checkIdleTimeout();

    // --- The server thread ---------------------------------------------------------------------

    /// Wakes the server thread (called by every route).
    void notifyEvents();
    /// The server thread's body: waits for events and handles them in passes while the server
    /// runs. Returns null.
    static void* serverThreadMain(void* server);
    /// One wait: false when it woke without pending events.
    bool waitForEvents();
    /// One pass: handles at most 50 events in total, draining the control, post, pull and reply
    /// queues in that order. Returns how many it handled.
    int32_t processEvents();

    TOVIKN_MQEventQueues& eventQueues() { return myEventQueues; }

    // --- Message handling (the server thread) ----------------------------------------------------

    /// HEARTBEAT, REGISTER, UNREGISTER, KILL; any other type is answered UNSUPPORTED.
    void handleControl(TOVIKN_MQEvent* event);
    /// POST: queued for a registered addressee; with the reply flag its sender is parked.
    void handlePost(TOVIKN_MQEvent* event);
    /// PULL: the client's queued posts as embedded messages.
    void handlePull(TOVIKN_MQEvent* event);
    /// REPLY: delivered to the sender parked under the reply id.
    void handleReply(TOVIKN_MQEvent* event);

    /// The table changes of REGISTER and UNREGISTER, with their log lines and without answers.
    void registerClient(const UT_StringHolder& name);
    void unregisterClient(const UT_StringHolder& name);
    /// The record of a registered name, or null (always for an empty name).
    TOVIKN_MQClient* findClient(const UT_StringHolder& name) const;
    int64_t clientCount() const { return static_cast<int64_t>(myClients.size()); }

    /// The local address that the route to the outside selects (a UDP probe, nothing is sent):
    /// 0, or 301 to 306 when a step of the probe fails.
    static int32_t detectHostAddress(UT_StringHolder& address);

private:
    using ClientTable = boost::unordered_map<UT_StringHolder, TOVIKN_MQClient*>;

    /// Answers the request with the type and reply id by the send rule; consumes the event.
    static void answer(TOVIKN_MQEvent* event, int32_t type, uint32_t replyId);
    /// Lets the worker receive again without an answer; consumes the event.
    static void finishWithoutAnswer(TOVIKN_MQEvent* event);
    /// Restarts the idle stopwatch (after a pass that handled events).
    void restartIdleTimer();

    /// Connections requested at start: one worker each.
    int32_t myWorkerCount = 0;
    /// The most events one pass handles.
    int32_t myEventsPerPass = 50;
    /// Owned.
    UT_Array<TOVIKN_MQWorkerAIO*> myWorkers;
    TOVIKN_MQEventQueues myEventQueues{this};
    /// Registered clients by name; the records are owned.
    ClientTable myClients;
    /// "tcp://address:port" as given to the listener.
    UT_StringHolder myListenAddress;
    UT_StringHolder myAddress;
    uint16_t myMessagePort = 0;
    nng_socket mySocket = NNG_SOCKET_INITIALIZER;
    nng_listener myListener = NNG_LISTENER_INITIALIZER;
    bool myListenerStarted = false;
    bool myWorkersStarted = false;
    bool myPersistent = false;
    /// Owned; exists from a successful start to the stop.
    UT_NTThread* myServerThread = nullptr;
    std::atomic<int32_t> myState{TOVIKN_RELAY_STOPPED};
    std::atomic<int32_t> myLastError{0};
    /// Created on demand, owned.
    TOVIKN_MQHTTPListener* myHTTP = nullptr;
    float myIdleLimit = 120.0f;
    /// Since the last pass that handled an event; guarded by the lock, since the server thread
    /// restarts it while the main thread reads it.
    UT_ElapsedTimer myIdleTimer;
    /// Guards the events-pending flag and the idle stopwatch.
    UT_RecursiveSRWLock myLock;
    /// The server thread sleeps on it until events are pending.
    UT_ConditionVariable myCondition;
    bool myEventsPending = false;
    std::atomic<bool> myDeliverAll{true};
};
