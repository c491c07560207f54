// The HTTP front end: NNG's HTTP server, one POST handler and a pool of HTTP workers.
//
// The handler runs on NNG's threads, several at once; it only takes a free worker, makes the
// record and routes the event, like the completion routine of a REP worker. NNG's server waits
// for every handler's request to be completed before it stops, so every request is completed
// on every road: by its answer, at once by a refusal, or by the worker's close at stop.
#include "TOVIKN_MQHTTPListener.h"

#include "TOVIKN_MQEventQueues.h"
#include "TOVIKN_MQLog.h"
#include "TOVIKN_MQWorkerHTTP.h"
#include "TOVIKN_MessageNNG.h"

#include <UT/UT_TextBuffer.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
/// The most bytes of a body the handler collects (4 MiB); NNG refuses larger ones itself.
constexpr size_t theMaxBodySize = 0x400000;
/// The workers of a front end started with a count below 1.
constexpr int32_t theDefaultWorkerCount = 128;

constexpr uint16_t theBadRequestStatus = 400;
constexpr uint16_t theTooManyStatus = 429;
constexpr uint16_t theStoppingStatus = 503;

constexpr char theMaxedText[] = "Maxed http connections. Ignoring http request.";
constexpr char theBadHeaderText[] = "Bad header.";
constexpr char theBadMessageText[] = "Bad message.";

void logErrorIf(int32_t code, const char* text)
{
    if (code != 0 && TOVIKN_logsErrors())
        TOVIKN_logError(text, code);
}
} // namespace

TOVIKN_MQHTTPListener::~TOVIKN_MQHTTPListener()
{
    stopWorkers();
    if (myStarted)
        releaseServer();
}

// --- Start -----------------------------------------------------------------------------------

int32_t TOVIKN_MQHTTPListener::start(const UT_StringHolder& path, int32_t port,
                                     int32_t maxConnections, TOVIKN_MQEventQueues* queues)
{
    if (myStarted || myServer || myHandler)
    {
        if (TOVIKN_logsErrors())
            TOVIKN_logError("MQ server: HTTP already started!");
        return TOVIKN_ERR_ALREADY_STARTED;
    }
    if (TOVIKN_logsInfo())
        TOVIKN_logInfo("MQ server: starting HTTP listener!");

    // Longer text is cut, as the buffer of the address has always been 256 bytes.
    char address[256];
    std::snprintf(address, sizeof(address), "http://*:%u/%s", static_cast<unsigned>(port),
                  path.c_str());
    nng_url* url = nullptr;
    if (int32_t code = nng_url_parse(&url, address))
    {
        if (TOVIKN_logsErrors())
        {
            UT_TextBuffer text;
            text.appendFormatted("MQ server: failed to parse given url {}", address);
            TOVIKN_logError(text.c_str(), code);
        }
        return code;
    }
    const int32_t code = createServer(url);
    nng_url_free(url);
    if (code != 0)
    {
        releaseServer();
        return code;
    }

    myWorkerCount = maxConnections < 1 ? theDefaultWorkerCount : maxConnections;
    if (int32_t failed = startWorkers(queues))
    {
        logErrorIf(failed, "MQ server: failed to start http workers");
        stopWorkers();
        releaseServer();
        return failed;
    }
    if (TOVIKN_logsInfo())
    {
        UT_TextBuffer text;
        text.appendFormatted("MQ server: HTTP listener started at port {} with max connections {}",
                             myHTTPPort, myWorkerCount);
        TOVIKN_logInfo(text.c_str());
    }
    myStarted = true;
    return 0;
}

int32_t TOVIKN_MQHTTPListener::createServer(const nng_url* url)
{
    int32_t code = nng_http_server_hold(&myServer, url);
    if (code != 0)
    {
        myServer = nullptr;
        logErrorIf(code, "MQ server: failed to create http server instance");
        return code;
    }
    code = nng_http_handler_alloc(&myHandler, url->u_path, onRequest);
    if (code != 0)
    {
        myHandler = nullptr;
        logErrorIf(code, "MQ server: failed to allocate http handle");
        return code;
    }
    if ((code = nng_http_handler_set_method(myHandler, "POST")))
    {
        logErrorIf(code, "MQ server: failed to set handler method");
        return code;
    }
    if ((code = nng_http_handler_collect_body(myHandler, true, theMaxBodySize)))
    {
        logErrorIf(code, "MQ server: failed to allocate http body");
        return code;
    }
    if ((code = nng_http_handler_set_data(myHandler, this, nullptr)))
    {
        logErrorIf(code, "MQ server: failed to set http handler data");
        return code;
    }
    if ((code = nng_http_server_add_handler(myServer, myHandler)))
    {
        logErrorIf(code, "MQ server: failed to add http handler");
        return code;
    }
    if ((code = nng_http_server_start(myServer)))
    {
        logErrorIf(code, "MQ server: failed to start http server");
        return code;
    }
    nng_sockaddr address;
    std::memset(&address, 0, sizeof(address));
    if ((code = nng_http_server_get_addr(myServer, &address)))
    {
        logErrorIf(code, "MQ server: failed to get http address for port");
        return code;
    }
    // The port field lies at the same place in the IPv4 and IPv6 forms.
    myHTTPPort = ntohs(address.s_family == NNG_AF_INET6 ? address.s_in6.sa_port
                                                        : address.s_in.sa_port);
    return 0;
}

int32_t TOVIKN_MQHTTPListener::startWorkers(TOVIKN_MQEventQueues* queues)
{
    if (myWorkers.size() > 0 || myWorkersStarted)
    {
        if (TOVIKN_logsErrors())
            TOVIKN_logError("MQ server: HTTP workers already started!\n");
        return TOVIKN_ERR_WORKER_STATE;
    }
    myWorkersStarted = true;
    if (TOVIKN_logsInfo())
        TOVIKN_logInfo("MQ server: starting HTTP workers");
    for (int32_t i = 0; i < myWorkerCount; ++i)
    {
        auto* worker = new TOVIKN_MQWorkerHTTP;
        worker->init(queues, this);
        myWorkers.append(worker);
        myFreePool.push(worker);
    }
    std::unique_lock gate(myGateLock);
    myGateOpen = true;
    return 0;
}

// --- Requests --------------------------------------------------------------------------------

void TOVIKN_MQHTTPListener::onRequest(nng_aio* request)
{
    auto* http = static_cast<nng_http_req*>(nng_aio_get_input(request, 0));
    auto* handler = static_cast<nng_http_handler*>(nng_aio_get_input(request, 1));
    auto* listener = static_cast<TOVIKN_MQHTTPListener*>(nng_http_handler_get_data(handler));
    if (TOVIKN_logsInfo())
    {
        UT_TextBuffer text;
        text.appendFormatted("Received http request: {}",
                             TOVIKN_escapeLogText(nng_http_req_get_uri(http)));
        TOVIKN_logInfo(text.c_str());
    }
    listener->handleRequest(request, http);
}

void TOVIKN_MQHTTPListener::handleRequest(nng_aio* request, nng_http_req* http)
{
    std::shared_lock gate(myGateLock);
    if (!myGateOpen)
    {
        respondError(request, theStoppingStatus, nullptr, 0);
        return;
    }
    TOVIKN_MQWorkerHTTP* worker = nullptr;
    if (!myFreePool.try_pop(worker))
    {
        if (TOVIKN_logsErrors())
            TOVIKN_logError(theMaxedText);
        respondError(request, theTooManyStatus, theMaxedText, sizeof(theMaxedText) - 1);
        return;
    }

    TOVIKN_MessageNNG* record = worker->messageFromRequest(http);
    if (record->error() == 0)
    {
        // The answer follows from the server thread, through the worker's sendReply.
        worker->setPendingRequest(request);
        auto* event = new TOVIKN_MQEvent{record, worker};
        worker->markWaiting();
        worker->eventQueues()->route(event);
        return;
    }

    const bool badHeader = record->error() == TOVIKN_ERR_BAD_HTTP_HEADER;
    const char* text = badHeader ? theBadHeaderText : theBadMessageText;
    const size_t length = badHeader ? sizeof(theBadHeaderText) - 1 : sizeof(theBadMessageText) - 1;
    if (TOVIKN_logsWarnings())
        TOVIKN_logWarning(text);
    delete record;
    // Back in the pool before the client has the response and may send its next request.
    returnWorker(worker);
    respondError(request, theBadRequestStatus, text, length);
}

void TOVIKN_MQHTTPListener::returnWorker(TOVIKN_MQWorkerHTTP* worker)
{
    myFreePool.push(worker);
}

int32_t TOVIKN_MQHTTPListener::respondError(nng_aio* request, uint16_t status, const char* text,
                                            size_t length)
{
    nng_http_res* response = nullptr;
    int32_t code = nng_http_res_alloc(&response);
    if (code == 0)
        code = nng_http_res_set_status(response, status);
    if (code == 0 && length > 0)
        code = nng_http_res_copy_data(response, text, length);
    if (code != 0)
    {
        if (response)
            nng_http_res_free(response);
        nng_aio_finish(request, code);
        return code;
    }
    return respond(request, response);
}

int32_t TOVIKN_MQHTTPListener::respond(nng_aio* request, nng_http_res* response)
{
    const int32_t code = setResponse(request, response);
    nng_aio_finish(request, code);
    return code;
}

int32_t TOVIKN_MQHTTPListener::setResponse(nng_aio* request, nng_http_res* response)
{
    // Keep-alive clients find the end of a response by its length, also when it has no body.
    void* data = nullptr;
    size_t size = 0;
    nng_http_res_get_data(response, &data, &size);
    int32_t code = size == 0 ? nng_http_res_set_header(response, "Content-Length", "0") : 0;
    if (code == 0)
        code = nng_aio_set_output(request, 0, response);
    if (code != 0)
        nng_http_res_free(response);
    return code;
}

// --- Stop ------------------------------------------------------------------------------------

void TOVIKN_MQHTTPListener::stop()
{
    stopWorkers();
    if (!myStarted)
        return;
    if (TOVIKN_logsInfo())
        TOVIKN_logInfo("MQ server: stopping http!");
    releaseServer();
}

void TOVIKN_MQHTTPListener::stopWorkers()
{
    {
        // Waits for the handlers that are handing a request on; later ones are refused.
        std::unique_lock gate(myGateLock);
        myGateOpen = false;
    }
    if (!myWorkersStarted)
        return;
    if (TOVIKN_logsInfo())
        TOVIKN_logInfo("MQ server: stopping HTTP workers");
    myFreePool.clear();
    for (TOVIKN_MQWorkerHTTP* worker : myWorkers)
    {
        worker->close();
        delete worker;
    }
    myWorkers.clear();
    myWorkersStarted = false;
}

void TOVIKN_MQHTTPListener::releaseServer()
{
    if (myServer && myHandler)
        nng_http_server_del_handler(myServer, myHandler);
    // Releasing the last hold stops the server, which returns once every connection is done
    // with its request; only then is the handler no longer in use.
    if (myServer)
        nng_http_server_release(myServer);
    if (myHandler)
        nng_http_handler_free(myHandler);
    myServer = nullptr;
    myHandler = nullptr;
    myStarted = false;
}
