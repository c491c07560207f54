/// The message worker of the REP socket: one NNG context and one asynchronous I/O handle, so
/// that the server has as many requests in flight as it has workers.
///
/// NNG runs the completion routine `onAioDone` on its own threads after every receive and send.
/// It decodes a received message, wraps it into an event with this worker and routes it to the
/// server thread, which later answers through `sendReply` or lets the worker receive again:
///
///     INITIALISED --first completion--> RECEIVING --message decoded--> WAITING (event routed)
///     RECEIVING --receive or decode error--> RECEIVING
///     WAITING --sendReply--> SENDING --send completed--> RECEIVING
///     WAITING --no answer, failed send--> RECEIVING
///     any --close--> CLOSED
#pragma once

#include "TOVIKN_MQWorker.h"

#include <nng/nng.h>

class TOVIKN_MessageNNG;

class TOVIKN_MQWorkerAIO : public TOVIKN_MQWorker
{
public:
    /// The completion routine NNG calls with the worker.
    using Completion = void (*)(void*);

    TOVIKN_MQWorkerAIO() = default;
    /// Releases the context and the handle like `close`, waiting for a completion in progress.
    ~TOVIKN_MQWorkerAIO() override;

    /// The base initialisation, then the handle (with the completion routine) and a context on
    /// the socket. A worker that was not CLOSED allocates nothing and gives 0 (the base logs).
    /// An allocation failure is logged and returned.
    int32_t init(nng_socket socket, Completion completion, TOVIKN_MQEventQueues* queues);

    /// RECEIVING, and a receive on the context. 403 on a closed worker.
    int32_t receive() override;
    /// SENDING, and a send of the record's body on the context, made on one of NNG's threads;
    /// the body moves to the handle.
    /// 403 on a closed worker, 101 for a record without a body (nothing is sent).
    int32_t sendReply(TOVIKN_Message* record) override;
    /// CLOSED, then the context is closed and the handle freed once any completion in progress
    /// has returned; then the base close.
    void close() override;

    /// The result of the last completed receive or send.
    int32_t aioResult() const;
    /// A new record holding the received message; its error field is the decoding result (101
    /// when the handle held no message).
    TOVIKN_MessageNNG* takeMessage();

    /// The completion routine: by the worker's state, passes a received request on to the server
    /// thread, or receives again after a send.
    static void onAioDone(void* worker);

private:
    /// `close` without resetting the initialised flag: the destructor's release.
    void releaseTransport();
    /// A receive completed: route the request, or log and receive again.
    void onReceived();
    /// A send completed: log a failure and receive again.
    void onSent();
    /// On NNG's thread: the send of the answer that `sendReply` left in the handle.
    static void onSendTurn(void* worker);

    nng_ctx myContext = NNG_CTX_INITIALIZER;
    /// Owned; null until init and after close.
    nng_aio* myAio = nullptr;
    /// Owned: hands a send to NNG's threads (see `sendReply`).
    nng_aio* mySendTurn = nullptr;
};
