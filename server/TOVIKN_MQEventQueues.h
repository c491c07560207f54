/// The server's events and the four queues that carry them from the workers to the server
/// thread.
///
/// A worker that has received a request wraps it with itself into a TOVIKN_MQEvent and routes
/// it; the server thread pops the events and hands each to the handler of its queue
/// (TOVIKN_MQRelay):
///
///     control   HEARTBEAT, REGISTER, UNREGISTER, KILL, and every type no other queue takes
///     post      POST
///     pull      PULL
///     reply     REPLY
///
/// The queues are lock-free, safe for many producers (NNG's threads, the HTTP handler) and the
/// one consumer; routing wakes the server thread.
#pragma once

#include <tbb/concurrent_queue.h>

class TOVIKN_Message;
class TOVIKN_MQRelay;
class TOVIKN_MQWorker;

/// One received request and the worker that must answer it. Created by the worker's completion
/// code; the handler that takes it deletes it.
struct TOVIKN_MQEvent
{
    TOVIKN_Message* message;
    TOVIKN_MQWorker* worker;
};

class TOVIKN_MQEventQueues
{
public:
    /// Empty queues that wake the server, when one is given.
    explicit TOVIKN_MQEventQueues(TOVIKN_MQRelay* server = nullptr) : myServer(server) {}
    /// Deletes the events still queued, and their messages, without answering anybody.
    ~TOVIKN_MQEventQueues();
    TOVIKN_MQEventQueues(const TOVIKN_MQEventQueues&) = delete;
    TOVIKN_MQEventQueues& operator=(const TOVIKN_MQEventQueues&) = delete;

    /// Queues the event by its message type and wakes the server thread. An event without a
    /// message is ignored.
    void route(TOVIKN_MQEvent* event);

    /// The oldest event of a queue, or null when it is empty; never waits.
    TOVIKN_MQEvent* popControl() { return pop(myControl); }
    TOVIKN_MQEvent* popPost() { return pop(myPost); }
    TOVIKN_MQEvent* popPull() { return pop(myPull); }
    TOVIKN_MQEvent* popReply() { return pop(myReply); }

    /// Deletes every queued event and its message without answering anybody.
    void clear();

    /// Deletes the event and its message.
    static void deleteEvent(TOVIKN_MQEvent* event);

private:
    using Queue = tbb::concurrent_queue<TOVIKN_MQEvent*>;

    static TOVIKN_MQEvent* pop(Queue& queue)
    {
        TOVIKN_MQEvent* event = nullptr;
        return queue.try_pop(event) ? event : nullptr;
    }

    Queue myControl;
    Queue myPost;
    Queue myPull;
    Queue myReply;
    /// Woken after each routed event; not owned.
    TOVIKN_MQRelay* myServer;
};
