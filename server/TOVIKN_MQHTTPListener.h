/// The HTTP front end of the server: messages as HTTP POST requests on a second port.
///
/// The listener runs NNG's HTTP server on "http://*:port/path" with one handler for POST. Each
/// request becomes a message record from its headers ("type", "reply", "replyid", "clientid")
/// and its body, is carried by a pooled TOVIKN_MQWorkerHTTP through the same event queues and
/// handlers as the messages of the REP socket, and is answered with the answer's fields as
/// response headers and its first string as the body:
///
///     POST /report/prog1            200  type: 2
///     type: 1                            reply: 0
///     reply: 0                           replyid: 5
///     replyid: 5                         clientid: a
///     clientid: a                        Content-Length: 0
///
/// Refusals: 400 "Bad header." (a header missing, a type outside 1..18), 400 "Bad message."
/// (the body could not be stored), 429 "Maxed http connections. Ignoring http request." (every
/// worker carries a request). Every request is completed: see TOVIKN_MQWorkerHTTP for the
/// statuses of requests the server does not answer. The server (TOVIKN_MQRelay) creates the
/// listener on demand and owns it:
///
///     int32_t code = listener->start("report/prog1", 5001, 64, &queues);
///     ... listener->httpPort() is the bound port
///     listener->stop();            // after the server thread has ended
#pragma once

#include <UT/UT_Array.h>
#include <UT/UT_StringHolder.h>

#include <nng/nng.h>
#include <nng/supplemental/http/http.h>
#include <tbb/concurrent_queue.h>

#include <cstdint>
#include <shared_mutex>

class TOVIKN_MQEventQueues;
class TOVIKN_MQWorkerHTTP;

class TOVIKN_MQHTTPListener
{
public:
    TOVIKN_MQHTTPListener() = default;
    /// Stops the workers and releases the HTTP server when still started.
    ~TOVIKN_MQHTTPListener();
    TOVIKN_MQHTTPListener(const TOVIKN_MQHTTPListener&) = delete;
    TOVIKN_MQHTTPListener& operator=(const TOVIKN_MQHTTPListener&) = delete;

    /// Listens for POST requests on "http://*:port/path" with up to maxConnections requests
    /// in flight (128 when below 1), handing them to the queues. 0, or the code of the failure
    /// (400 when already started), with everything created so far released.
    int32_t start(const UT_StringHolder& path, int32_t port, int32_t maxConnections,
                  TOVIKN_MQEventQueues* queues);
    /// Creates the pool of workers on the queues. 401 when they exist already.
    int32_t startWorkers(TOVIKN_MQEventQueues* queues);

    /// Closes the workers, then releases the HTTP server; nothing when not started. Called
    /// once the server thread has ended: no answer may be on its way.
    void stop();
    /// Lets no request take a worker any more, then closes and deletes every worker; a request
    /// a worker still carries is completed (TOVIKN_MQWorkerHTTP::close).
    void stopWorkers();
    /// The release steps of `stop`, without its log line: the handler and the HTTP server.
    /// Returns once NNG has finished with every connection.
    void releaseServer();

    /// Puts a worker that carries no request back in the free pool.
    void returnWorker(TOVIKN_MQWorkerHTTP* worker);

    /// The handler NNG runs, on its threads, for every POST to the path.
    static void onRequest(nng_aio* request);

    /// Completes the request with the status and the text as the body (none for a length of
    /// 0). A request is always completed: when the response cannot be made, NNG is told to
    /// drop the connection. 0, or the first failing code.
    static int32_t respondError(nng_aio* request, uint16_t status, const char* text,
                                size_t length);
    /// Completes the request with the response (the server takes it over): `setResponse`,
    /// then the completion; a failure completes the request with the code.
    static int32_t respond(nng_aio* request, nng_http_res* response);
    /// Hands the response to the request without completing it, giving it a Content-Length of
    /// 0 when it has no body. A failure frees the response and gives the code.
    static int32_t setResponse(nng_aio* request, nng_http_res* response);

    /// The bound port once started, else 0.
    uint16_t httpPort() const { return myHTTPPort; }
    bool isStarted() const { return myStarted; }
    /// The number of workers, the most requests carried at once.
    int32_t workerCount() const { return myWorkerCount; }

private:
    /// Steps of `start` after the URL is parsed: the server, its handler, the bound port.
    int32_t createServer(const nng_url* url);
    /// `onRequest` for this listener.
    void handleRequest(nng_aio* request, nng_http_req* http);

    /// The most requests carried at once; 128 when the given count was below 1.
    int32_t myWorkerCount = 0;
    /// Owned.
    UT_Array<TOVIKN_MQWorkerHTTP*> myWorkers;
    uint16_t myHTTPPort = 0;
    /// Held from start to stop.
    nng_http_server* myServer = nullptr;
    nng_http_handler* myHandler = nullptr;
    bool myStarted = false;
    bool myWorkersStarted = false;
    /// Workers without a request, oldest first; the handler takes from it on NNG's threads and
    /// the server thread gives back.
    tbb::concurrent_queue<TOVIKN_MQWorkerHTTP*> myFreePool;
    /// Held shared by the handler while it takes a worker and hands the request on, and
    /// exclusively by `stopWorkers` to close the gate: once closed, no request reaches a worker
    /// that is being closed, and every later request is refused with 503 at once.
    std::shared_mutex myGateLock;
    bool myGateOpen = true;
};
