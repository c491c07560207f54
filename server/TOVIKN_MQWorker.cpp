// The worker base: its state word and the send rule.
#include "TOVIKN_MQWorker.h"

#include "TOVIKN_MQLog.h"
#include "TOVIKN_Message.h"

void TOVIKN_MQWorker::close()
{
    myState.store(TOVIKN_WORKER_CLOSED, std::memory_order_release);
    myInitialised = false;
}

int32_t TOVIKN_MQWorker::init(TOVIKN_MQEventQueues* queues)
{
    int32_t expected = TOVIKN_WORKER_CLOSED;
    if (!myState.compare_exchange_strong(expected, TOVIKN_WORKER_INITIALISED,
                                         std::memory_order_acq_rel))
    {
        if (TOVIKN_getLogLevel() > 0)
            TOVIKN_logError("MQ worker not in valid state for initializing!\n");
        return TOVIKN_ERR_WORKER_STATE;
    }
    myInitialised = true;
    myEventQueues = queues;
    return 0;
}

bool TOVIKN_MQWorker::enterState(int32_t state)
{
    // A compare-and-swap, so that a close on another thread is never overwritten.
    int32_t current = myState.load(std::memory_order_acquire);
    while (current != TOVIKN_WORKER_CLOSED)
    {
        if (myState.compare_exchange_weak(current, state, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

int32_t TOVIKN_MQWorker::markWaiting()
{
    int32_t current = myState.load(std::memory_order_acquire);
    while (current != TOVIKN_WORKER_CLOSED &&
           !myState.compare_exchange_weak(current, TOVIKN_WORKER_WAITING, std::memory_order_acq_rel))
    {
    }
    return current;
}

void TOVIKN_MQWorker::answerWith(TOVIKN_Message* answer)
{
    // A worker must never be lost: if the answer does not go out, the worker takes the next
    // request instead.
    const bool sent = answer && sendReply(answer) == 0;
    delete answer;
    if (!sent)
        receive();
}
