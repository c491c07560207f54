// The REP-socket worker: its context, its handle and the completion routine.
//
// The completion routine runs on NNG's threads and never blocks: it decodes, allocates the
// event and pushes it on a lock-free queue. Exactly one party acts on a worker at a time: NNG
// while it is RECEIVING or SENDING, the server thread while it is WAITING.
#include "TOVIKN_MQWorkerAIO.h"

#include "TOVIKN_MQEventQueues.h"
#include "TOVIKN_MQLog.h"
#include "TOVIKN_MessageNNG.h"

#include <UT/UT_TextBuffer.h>

namespace
{
/// Frees a message that a completed receive, or a send that failed or was cut short, left
/// with the handle.
void freeLeftMessage(nng_aio* aio)
{
    if (nng_msg* left = nng_aio_get_msg(aio))
    {
        nng_aio_set_msg(aio, nullptr);
        nng_msg_free(left);
    }
}
} // namespace

TOVIKN_MQWorkerAIO::~TOVIKN_MQWorkerAIO()
{
    releaseTransport();
}

int32_t TOVIKN_MQWorkerAIO::init(nng_socket socket, Completion completion,
                                 TOVIKN_MQEventQueues* queues)
{
    // Only a worker that was CLOSED allocates: a second init would leak the first handle.
    if (TOVIKN_MQWorker::init(queues) != 0)
        return 0;
    if (int32_t code = nng_aio_alloc(&myAio, completion, this))
    {
        myAio = nullptr;
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("Worker allocating aio failed!\n", code);
        return code;
    }
    if (int32_t code = nng_aio_alloc(&mySendTurn, &TOVIKN_MQWorkerAIO::onSendTurn, this))
    {
        mySendTurn = nullptr;
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("Worker allocating aio failed!\n", code);
        return code;
    }
    if (int32_t code = nng_ctx_open(&myContext, socket))
    {
        myContext = NNG_CTX_INITIALIZER;
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("Worker opening socket failed!\n", code);
        return code;
    }
    return 0;
}

int32_t TOVIKN_MQWorkerAIO::receive()
{
    if (!enterState(TOVIKN_WORKER_RECEIVING))
        return TOVIKN_ERR_WORKER_CLOSED;
    nng_ctx_recv(myContext, myAio);
    return 0;
}

int32_t TOVIKN_MQWorkerAIO::sendReply(TOVIKN_Message* record)
{
    if (!enterState(TOVIKN_WORKER_SENDING))
        return TOVIKN_ERR_WORKER_CLOSED;
    auto* message = dynamic_cast<TOVIKN_MessageNNG*>(record);
    if (!message)
        return TOVIKN_ERR_NO_MESSAGE;
    if (int32_t code = message->moveBodyToAio(myAio))
        return code;
    // The send itself runs on one of NNG's threads: on TCP it writes the answer to the
    // connection at once, and the server thread has the next answers to make. From here on the
    // completion routine may run at any moment.
    if (nng_aio_begin(mySendTurn))
        nng_aio_finish(mySendTurn, 0);
    return 0;
}

void TOVIKN_MQWorkerAIO::onSendTurn(void* argument)
{
    auto* worker = static_cast<TOVIKN_MQWorkerAIO*>(argument);
    // A worker closed meanwhile keeps the answer in its handle, and frees it there.
    if (nng_aio_result(worker->mySendTurn) != 0 || worker->state() != TOVIKN_WORKER_SENDING)
        return;
    nng_ctx_send(worker->myContext, worker->myAio);
}

void TOVIKN_MQWorkerAIO::close()
{
    releaseTransport();
    TOVIKN_MQWorker::close();
}

void TOVIKN_MQWorkerAIO::releaseTransport()
{
    // CLOSED first: a completion that runs from now on does nothing.
    myState.store(TOVIKN_WORKER_CLOSED, std::memory_order_release);
    if (!myInitialised)
        return;
    // A send that is due is made, or never will be, before the context closes.
    if (mySendTurn)
        nng_aio_stop(mySendTurn);
    nng_ctx_close(myContext);
    myContext = NNG_CTX_INITIALIZER;
    if (!myAio)
        return;
    // Waits until a completion in progress has returned.
    nng_aio_stop(myAio);
    freeLeftMessage(myAio);
    nng_aio_free(myAio);
    myAio = nullptr;
    nng_aio_free(mySendTurn);
    mySendTurn = nullptr;
}

int32_t TOVIKN_MQWorkerAIO::aioResult() const
{
    return nng_aio_result(myAio);
}

TOVIKN_MessageNNG* TOVIKN_MQWorkerAIO::takeMessage()
{
    auto* record = new TOVIKN_MessageNNG;
    record->fromAio(myAio);
    return record;
}

// --- Completion ----------------------------------------------------------------------------------

void TOVIKN_MQWorkerAIO::onAioDone(void* argument)
{
    auto* worker = static_cast<TOVIKN_MQWorkerAIO*>(argument);
    if (!worker->myEventQueues)
    {
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("MQ server: worker doesn't have access to server events!");
        return;
    }
    const int32_t state = worker->state();
    switch (state)
    {
    case TOVIKN_WORKER_CLOSED:
    case TOVIKN_WORKER_WAITING:
        return;
    case TOVIKN_WORKER_INITIALISED:
        worker->receive();
        return;
    case TOVIKN_WORKER_RECEIVING:
        worker->onReceived();
        return;
    case TOVIKN_WORKER_SENDING:
        worker->onSent();
        return;
    default:
        if (TOVIKN_getLogLevel() > 0)
        {
            UT_TextBuffer text;
            text.appendFormatted("MQ server: worker callback unsupported state: {}", state);
            TOVIKN_logError(text.c_str());
        }
        return;
    }
}

void TOVIKN_MQWorkerAIO::onReceived()
{
    if (int32_t code = aioResult())
    {
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("MQ server: message was not received successfully!", code);
        receive();
        return;
    }
    TOVIKN_MessageNNG* record = takeMessage();
    if (record->error() != 0)
    {
        // The request is dropped; its client waits on its REQ socket until it gives up.
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("MQ server: unable to parse received message!");
        delete record;
        receive();
        return;
    }
    auto* event = new TOVIKN_MQEvent{record, this};
    // The server thread owns the request from here on. A worker closed meanwhile (the server
    // is stopping) has nobody left to answer through.
    if (markWaiting() == TOVIKN_WORKER_CLOSED)
    {
        TOVIKN_MQEventQueues::deleteEvent(event);
        return;
    }
    myEventQueues->route(event);
}

void TOVIKN_MQWorkerAIO::onSent()
{
    if (int32_t code = aioResult())
    {
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("MQ server: message was not sent successfully!", code);
        freeLeftMessage(myAio);
    }
    receive();
}
