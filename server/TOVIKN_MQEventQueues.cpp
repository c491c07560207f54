// Routing received requests to the server thread's queues.
#include "TOVIKN_MQEventQueues.h"

#include "TOVIKN_MQRelay.h"
#include "TOVIKN_Message.h"

TOVIKN_MQEventQueues::~TOVIKN_MQEventQueues()
{
    clear();
}

void TOVIKN_MQEventQueues::route(TOVIKN_MQEvent* event)
{
    if (!event || !event->message)
        return;
    switch (event->message->type())
    {
    case TOVIKN_MSG_POST:
        myPost.push(event);
        break;
    case TOVIKN_MSG_PULL:
        myPull.push(event);
        break;
    case TOVIKN_MSG_REPLY:
        myReply.push(event);
        break;
    default:
        // HEARTBEAT, REGISTER, UNREGISTER and KILL, and every type that is no request: the
        // control handler answers those with UNSUPPORTED.
        myControl.push(event);
        break;
    }
    if (myServer)
        myServer->notifyEvents();
}

void TOVIKN_MQEventQueues::clear()
{
    for (Queue* queue : {&myControl, &myPost, &myPull, &myReply})
    {
        while (TOVIKN_MQEvent* event = pop(*queue))
            deleteEvent(event);
    }
}

void TOVIKN_MQEventQueues::deleteEvent(TOVIKN_MQEvent* event)
{
    if (!event)
        return;
    delete event->message;
    delete event;
}
