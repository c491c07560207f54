/// The message worker of the HTTP front end: carries one HTTP request at a time to the server
/// thread and writes the answer back as the response.
///
/// The listener (TOVIKN_MQHTTPListener) keeps a pool of these. Its handler takes a free worker,
/// makes the request a message record (`messageFromRequest`), leaves the request's handle with
/// the worker and routes the event; the server thread later answers through `sendReply`, or
/// lets the worker go with `receive`. Either way the request is completed before the worker
/// goes back to the pool, so that no request is ever left open:
///
///     sendReply   200 with the answer's fields as headers and its first string as the body
///                 (500 when the answer cannot be converted)
///     receive     202 without a body, for a request the server does not answer (a post
///                 without the reply flag, an unregister)
///     close       503 without a body, for a request still pending when the server stops
///
///     INITIALISED (in the pool) --request taken--> WAITING (event routed)
///     WAITING --sendReply--> SENDING --response written--> RECEIVING (back in the pool)
///     WAITING --receive--> RECEIVING (back in the pool)
///     any --close--> CLOSED
#pragma once

#include "TOVIKN_MQWorker.h"

#include <nng/nng.h>
#include <nng/supplemental/http/http.h>

class TOVIKN_MessageNNG;
class TOVIKN_MQHTTPListener;

class TOVIKN_MQWorkerHTTP : public TOVIKN_MQWorker
{
public:
    TOVIKN_MQWorkerHTTP() = default;
    /// Completes a request still pending, as `close` does.
    ~TOVIKN_MQWorkerHTTP() override;

    /// The base initialisation, then the listener whose pool the worker returns to. 0, or the
    /// base's 401 for a worker that was not CLOSED.
    int32_t init(TOVIKN_MQEventQueues* queues, TOVIKN_MQHTTPListener* listener);

    /// RECEIVING: a pending request that got no answer is completed with 202, then the worker
    /// goes back to the listener's pool. 403 on a closed worker.
    int32_t receive() override;
    /// SENDING: writes the answer as the response to the pending request, which is then
    /// complete, and goes back to the pool. 403 on a closed worker, 402 without a pending
    /// request. An answer that cannot be converted gives the conversion's code; the caller
    /// then lets the worker `receive`, which completes the request with 500.
    int32_t sendReply(TOVIKN_Message* record) override;
    /// CLOSED: a request still pending is completed with 503; the listener is forgotten.
    void close() override;
    /// A pull result's embedded messages have no HTTP form.
    bool carriesEmbeddedMessages() const override { return false; }

    /// A new record made from the request's headers and body (TOVIKN_MessageNNG::
    /// fromHTTPRequest); its error field holds the result.
    TOVIKN_MessageNNG* messageFromRequest(nng_http_req* request) const;

    /// The handle of the request the worker carries, set by the listener's handler before the
    /// event is routed; null when none.
    nng_aio* pendingRequest() const { return myPendingRequest; }
    void setPendingRequest(nng_aio* request) { myPendingRequest = request; }

private:
    /// Completes the pending request with the status and no body, and forgets it.
    void completePending(uint16_t status);

    /// Not owned; null before init and after close.
    TOVIKN_MQHTTPListener* myListener = nullptr;
    /// The NNG handler's handle of the request being carried (not owned); null when none.
    nng_aio* myPendingRequest = nullptr;
    /// The status `receive` completes the pending request with: 202, or 500 after an answer
    /// that could not be converted.
    uint16_t myNoAnswerStatus = 202;
};
