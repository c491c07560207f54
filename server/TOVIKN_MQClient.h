/// A registered client: its name, the posts queued for it and the senders parked on it.
///
/// A post with the reply flag parks its sender's worker under a fresh waiter id, which travels
/// with the queued post as its reply id; the client's REPLY with that id is then delivered
/// through the parked worker as the sender's answer. The server thread alone uses a record.
///
///     uint32_t id = client->parkWaiter(worker);  // 1, 2, 3, ... per client
///     post->setReplyId(id);
///     client->pushMessage(post);                   // the client owns the post now
///     ...
///     int32_t sent = client->appendPending(pullResult, 10);
#pragma once

#include <UT/UT_StringHolder.h>

#include <boost/unordered_map.hpp>
#include <tbb/concurrent_queue.h>

#include <cstdint>

class TOVIKN_Message;
class TOVIKN_MQWorker;

class TOVIKN_MQClient
{
public:
    explicit TOVIKN_MQClient(const UT_StringHolder& name);
    /// Deletes the pending messages and forgets the parked senders without answering them.
    ~TOVIKN_MQClient();
    TOVIKN_MQClient(const TOVIKN_MQClient&) = delete;
    TOVIKN_MQClient& operator=(const TOVIKN_MQClient&) = delete;

    const UT_StringHolder& name() const { return myName; }

    /// Parks the worker under the next waiter id and returns the id. Ids are never reused
    /// within one record (until the 32-bit counter wraps).
    uint32_t parkWaiter(TOVIKN_MQWorker* worker);
    /// The worker parked under the id, or null.
    TOVIKN_MQWorker* findWaiter(uint32_t id) const;
    void eraseWaiter(uint32_t id);
    int64_t waiterCount() const { return static_cast<int64_t>(myWaiters.size()); }

    /// Answers every parked sender with CLIENT_GONE (its waiter id as the reply id), then
    /// forgets them all.
    void notifyWaitersGone();

    /// Queues the record after the others; the client owns it from now on.
    void pushMessage(TOVIKN_Message* message);
    /// The oldest queued record (the caller owns it), or null.
    TOVIKN_Message* popMessage();
    int64_t pendingCount() const { return static_cast<int64_t>(myPending.unsafe_size()); }

    /// Moves up to n queued posts, oldest first, into the reply as embedded messages and returns
    /// how many went in. A post that cannot be embedded (an empty payload) is not counted: it is
    /// dropped with a warning, and a sender parked on it is answered CLIENT_GONE, since no reply
    /// can come. A failed append stops the moves; that post is dropped the same way.
    int32_t appendPending(TOVIKN_Message* reply, int32_t n);

private:
    /// Deletes a post that never reaches the client and releases the sender parked on it.
    void dropPost(TOVIKN_Message* post);

    UT_StringHolder myName;
    /// Queued posts, in posting order; owned.
    tbb::concurrent_queue<TOVIKN_Message*> myPending;
    /// The id the next park gets.
    uint32_t myNextWaiterId = 1;
    /// Parked senders by waiter id; the workers are not owned.
    boost::unordered_map<uint32_t, TOVIKN_MQWorker*> myWaiters;
};
