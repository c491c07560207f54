// A registered client's queue of posts and its parked senders.
#include "TOVIKN_MQClient.h"

#include "TOVIKN_MQLog.h"
#include "TOVIKN_MQWorker.h"
#include "TOVIKN_MessageNNG.h"

#include <UT/UT_TextBuffer.h>

TOVIKN_MQClient::TOVIKN_MQClient(const UT_StringHolder& name) : myName(name) {}

TOVIKN_MQClient::~TOVIKN_MQClient()
{
    while (TOVIKN_Message* message = popMessage())
        delete message;
    myWaiters.clear();
}

uint32_t TOVIKN_MQClient::parkWaiter(TOVIKN_MQWorker* worker)
{
    const uint32_t id = myNextWaiterId++;
    myWaiters[id] = worker;
    return id;
}

TOVIKN_MQWorker* TOVIKN_MQClient::findWaiter(uint32_t id) const
{
    const auto found = myWaiters.find(id);
    return found == myWaiters.end() ? nullptr : found->second;
}

void TOVIKN_MQClient::eraseWaiter(uint32_t id)
{
    myWaiters.erase(id);
}

void TOVIKN_MQClient::notifyWaitersGone()
{
    for (const auto& [id, worker] : myWaiters)
        worker->answerWith(TOVIKN_newMessage(TOVIKN_MSG_CLIENT_GONE, 0, id, myName));
    myWaiters.clear();
}

void TOVIKN_MQClient::pushMessage(TOVIKN_Message* message)
{
    myPending.push(message);
}

TOVIKN_Message* TOVIKN_MQClient::popMessage()
{
    TOVIKN_Message* message = nullptr;
    return myPending.try_pop(message) ? message : nullptr;
}

int32_t TOVIKN_MQClient::appendPending(TOVIKN_Message* reply, int32_t n)
{
    int32_t count = 0;
    while (count < n)
    {
        TOVIKN_Message* post = popMessage();
        if (!post)
            break;
        // The embedded form cannot carry an empty body: such a post would vanish from the
        // pull result while being counted as sent.
        if (post->length() == 0)
        {
            if (TOVIKN_getLogLevel() > 1)
            {
                UT_TextBuffer text;
                text.appendFormatted("MQ server: dropping empty message for '{}'",
                                     TOVIKN_escapeLogText(myName));
                TOVIKN_logWarning(text.c_str());
            }
            dropPost(post);
            continue;
        }
        if (int32_t code = reply->appendMessage(post))
        {
            if (TOVIKN_getLogLevel() > 0)
            {
                UT_TextBuffer text;
                text.appendFormatted("MQ server: dropping message for '{}' that cannot be sent",
                                     TOVIKN_escapeLogText(myName));
                TOVIKN_logError(text.c_str(), code);
            }
            dropPost(post);
            break;
        }
        delete post;
        ++count;
    }
    return count;
}

void TOVIKN_MQClient::dropPost(TOVIKN_Message* post)
{
    // A parked post carries its waiter id as the reply id; its sender would otherwise hold a
    // worker until this client unregisters.
    if (post->replyFlag())
    {
        const uint32_t id = post->replyId();
        if (TOVIKN_MQWorker* waiter = findWaiter(id))
        {
            eraseWaiter(id);
            waiter->answerWith(TOVIKN_newMessage(TOVIKN_MSG_CLIENT_GONE, 0, id, myName));
        }
    }
    delete post;
}
