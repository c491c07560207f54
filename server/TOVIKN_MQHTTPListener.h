/// The HTTP front end of the server: messages as HTTP POST requests on a second port.
///
/// Each request becomes a message record from its headers ("type", "reply", "replyid",
/// "clientid") and its body, goes through the same event queues and handlers as the messages of
/// the REP socket, and is answered with the answer's fields as response headers and its first
/// string as the body. The server (TOVIKN_MQRelay) creates it on demand and owns it:
///
///     int32_t code = listener->start("report/prog1", 5001, 64, &queues);
///     ... listener->httpPort() is the bound port
///     listener->stop();
#pragma once

#include <UT/UT_StringHolder.h>

#include <cstdint>

class TOVIKN_MQEventQueues;

class TOVIKN_MQHTTPListener
{
public:
    TOVIKN_MQHTTPListener() = default;
    /// Stops the workers and releases the HTTP server when still started.
    ~TOVIKN_MQHTTPListener();
    TOVIKN_MQHTTPListener(const TOVIKN_MQHTTPListener&) = delete;
    TOVIKN_MQHTTPListener& operator=(const TOVIKN_MQHTTPListener&) = delete;

    /// Listens for POST requests on "http://*:port/path" with up to maxConnections requests
    /// in flight (128 when below 1), handing them to the queues. 0, or the code of the failure.
    int32_t start(const UT_StringHolder& path, int32_t port, int32_t maxConnections,
                  TOVIKN_MQEventQueues* queues);
    /// Closes the workers and releases the HTTP server; nothing when not started.
    void stop();

    /// The bound port once started, else 0.
    uint16_t httpPort() const { return myHTTPPort; }

private:
    uint16_t myHTTPPort = 0;
};
