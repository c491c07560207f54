// The HTTP worker: one request at a time, completed on every road before the worker goes back
// to the pool.
//
// NNG's HTTP server waits for every handler's request to be completed before it can stop, so a
// request that is never completed would hang the server's stop (and keep its client waiting).
#include "TOVIKN_MQWorkerHTTP.h"

#include "TOVIKN_MQHTTPListener.h"
#include "TOVIKN_MQLog.h"
#include "TOVIKN_MessageNNG.h"

namespace
{
/// Statuses of requests that get no answer of the server's own.
constexpr uint16_t theNoAnswerStatus = 202;        // Accepted
constexpr uint16_t theBadAnswerStatus = 500;       // Internal Server Error
constexpr uint16_t theStoppingStatus = 503;        // Service Unavailable
} // namespace

TOVIKN_MQWorkerHTTP::~TOVIKN_MQWorkerHTTP()
{
    if (myPendingRequest)
        completePending(theStoppingStatus);
}

int32_t TOVIKN_MQWorkerHTTP::init(TOVIKN_MQEventQueues* queues, TOVIKN_MQHTTPListener* listener)
{
    if (int32_t code = TOVIKN_MQWorker::init(queues))
        return code;
    myListener = listener;
    return 0;
}

int32_t TOVIKN_MQWorkerHTTP::receive()
{
    if (!enterState(TOVIKN_WORKER_RECEIVING))
        return TOVIKN_ERR_WORKER_CLOSED;
    // The server lets the request go without an answer: it was accepted (or its answer could
    // not be converted).
    nng_aio* unanswered = myPendingRequest;
    const uint16_t status = myNoAnswerStatus;
    myPendingRequest = nullptr;
    myNoAnswerStatus = theNoAnswerStatus;
    // Back in the pool before the request is completed: its client may send the next one as
    // soon as it has the response. From here on another thread may own the worker.
    if (myListener)
        myListener->returnWorker(this);
    if (unanswered)
        TOVIKN_MQHTTPListener::respondError(unanswered, status, nullptr, 0);
    return 0;
}

int32_t TOVIKN_MQWorkerHTTP::sendReply(TOVIKN_Message* record)
{
    if (!enterState(TOVIKN_WORKER_SENDING))
        return TOVIKN_ERR_WORKER_CLOSED;
    if (!myPendingRequest)
        return TOVIKN_ERR_NOT_STOPPED;

    // Status 200, the response's default. When the answer has no HTTP form, the request stays
    // pending for the caller's receive, which completes it with 500.
    auto* answer = dynamic_cast<TOVIKN_MessageNNG*>(record);
    nng_http_res* response = nullptr;
    int32_t code = nng_http_res_alloc(&response);
    if (code == 0)
        code = answer ? answer->toHTTPResponse(response) : TOVIKN_ERR_NO_MESSAGE;
    if (code == 0)
        code = TOVIKN_MQHTTPListener::setResponse(myPendingRequest, response);
    else if (response)
        nng_http_res_free(response);
    if (code != 0)
    {
        myNoAnswerStatus = theBadAnswerStatus;
        return code;
    }

    nng_aio* request = myPendingRequest;
    myPendingRequest = nullptr;
    receive();
    nng_aio_finish(request, 0);
    return 0;
}

void TOVIKN_MQWorkerHTTP::close()
{
    myState.store(TOVIKN_WORKER_CLOSED, std::memory_order_release);
    if (myInitialised && myPendingRequest)
        completePending(theStoppingStatus);
    myListener = nullptr;
    TOVIKN_MQWorker::close();
}

TOVIKN_MessageNNG* TOVIKN_MQWorkerHTTP::messageFromRequest(nng_http_req* request) const
{
    auto* record = new TOVIKN_MessageNNG;
    record->fromHTTPRequest(request);
    return record;
}

void TOVIKN_MQWorkerHTTP::completePending(uint16_t status)
{
    nng_aio* request = myPendingRequest;
    myPendingRequest = nullptr;
    TOVIKN_MQHTTPListener::respondError(request, status, nullptr, 0);
}
