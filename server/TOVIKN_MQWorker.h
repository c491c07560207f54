/// The message worker: carries one request at a time from a transport to the server thread and
/// carries the answer back.
///
/// A worker receives a request, hands it to the server thread as an event (TOVIKN_MQEventQueues)
/// and waits; the server thread answers through it with `sendReply`, or lets it serve the next
/// request with `receive`. TOVIKN_MQWorkerAIO serves the REP socket, TOVIKN_MQWorkerHTTP the HTTP
/// front end. The state word says who acts on the worker:
///
///     CLOSED       nobody; receive and sendReply give 403
///     INITIALISED  the server start, which makes it receive
///     RECEIVING    the transport (a receive is in flight)
///     WAITING      the server thread owns the request
///     SENDING      the transport (an answer is in flight)
///
/// A state change never brings a closed worker back to life: every change other than `close`
/// is refused once the worker is CLOSED.
#pragma once

#include <atomic>
#include <cstdint>

class TOVIKN_Message;
class TOVIKN_MQEventQueues;

enum TOVIKN_MQWorkerState : int32_t
{
    TOVIKN_WORKER_CLOSED = 0,
    TOVIKN_WORKER_INITIALISED = 1,
    TOVIKN_WORKER_RECEIVING = 2,
    TOVIKN_WORKER_WAITING = 3,
    TOVIKN_WORKER_SENDING = 4
};

class TOVIKN_MQWorker
{
public:
    /// CLOSED, not initialised, no event queues.
    TOVIKN_MQWorker() = default;
    TOVIKN_MQWorker(const TOVIKN_MQWorker&) = delete;
    TOVIKN_MQWorker& operator=(const TOVIKN_MQWorker&) = delete;
    virtual ~TOVIKN_MQWorker() = default;

    /// Leaves the worker CLOSED and not initialised.
    virtual void close();
    /// Sends the record's body as the answer to the request the worker holds; the record keeps
    /// no body when it succeeds. 403 on a closed worker.
    virtual int32_t sendReply(TOVIKN_Message* record) = 0;
    /// Serves the next request. 403 on a closed worker.
    virtual int32_t receive() = 0;
    /// False for a worker whose transport cannot carry the embedded messages of a pull result
    /// (the HTTP front end); such a pull is refused before any message is taken.
    virtual bool carriesEmbeddedMessages() const { return true; }

    /// From CLOSED: INITIALISED, keeping the queues; 0. From any other state: logs and gives 401.
    int32_t init(TOVIKN_MQEventQueues* queues);

    /// The server thread now owns the request: WAITING, unless the worker is closed. Returns the
    /// previous state (CLOSED, unchanged, for a closed worker).
    int32_t markWaiting();

    /// The send rule: hands the answer to the transport; when there is no answer, or it cannot
    /// be sent, the worker serves the next request instead. The record is deleted either way.
    void answerWith(TOVIKN_Message* answer);

    int32_t state() const { return myState.load(std::memory_order_acquire); }
    bool isInitialised() const { return myInitialised; }
    TOVIKN_MQEventQueues* eventQueues() const { return myEventQueues; }

protected:
    /// Moves to the state unless the worker is closed; false (nothing changed) when it is.
    bool enterState(int32_t state);

    /// TOVIKN_MQWorkerState; atomic, since the transport's threads and the server thread both
    /// change it.
    std::atomic<int32_t> myState{TOVIKN_WORKER_CLOSED};
    bool myInitialised = false;
    /// Where received requests go; not owned.
    TOVIKN_MQEventQueues* myEventQueues = nullptr;
};
