// Posting to a message-queue server: builds a POST and hands it to the record's transport.
#include "TOVIKN_ClientTransport.h"

#include <UT/UT_TextBuffer.h>

namespace
{
UT_StringHolder serverAddress(const UT_StringHolder& host, uint16_t port)
{
    UT_TextBuffer address;
    TOVIKN_formatAddress(address, host, port);
    return UT_StringHolder(address);
}

/// A new POST of the text to the name; a failure of a step is left in the error field.
TOVIKN_MessageNNG* newPost(uint8_t replyFlag, const UT_StringHolder& name,
                           const UT_StringHolder& text)
{
    auto* post = new TOVIKN_MessageNNG;
    int32_t code = post->encodeHeader(TOVIKN_MSG_POST, replyFlag, 0, name);
    if (code == 0)
        code = post->appendString(text);
    post->setError(code);
    return post;
}
} // namespace

void TOVIKN_formatAddress(UT_TextBuffer& address, const UT_StringHolder& host, uint16_t port)
{
    address.clear();
    address.appendFormatted("tcp://{}:{}", host, port);
}

int32_t TOVIKN_postMessage(const UT_StringHolder& host, uint16_t port, const UT_StringHolder& name,
                           const UT_StringHolder& text, int32_t timeoutMs)
{
    TOVIKN_MessageNNG* post = newPost(0, name, text);
    int32_t code = post->error();
    if (code == 0)
        code = post->sendTo(serverAddress(host, port), timeoutMs);
    TOVIKN_deleteMessage(post);
    return code;
}

TOVIKN_MessageNNG* TOVIKN_requestPost(const UT_StringHolder& host, uint16_t port,
                                      const UT_StringHolder& name, const UT_StringHolder& text,
                                      int32_t timeoutMs)
{
    TOVIKN_MessageNNG* post = newPost(1, name, text);
    if (post->error() == 0)
        post->setError(post->requestFrom(serverAddress(host, port), timeoutMs));
    return post;
}

TOVIKN_MessageNNG* TOVIKN_postAsync(const UT_StringHolder& host, uint16_t port,
                                    const UT_StringHolder& name, const UT_StringHolder& text,
                                    int32_t timeoutMs)
{
    TOVIKN_MessageNNG* post = newPost(1, name, text);
    if (post->error() == 0)
        post->setError(post->requestAsync(serverAddress(host, port), timeoutMs));
    return post;
}
