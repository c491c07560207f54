// The HTTP front end on its own, with the test in the server thread's place: requests arrive
// as events on the queues, the test answers them through their workers, and the stop completes
// what is still open.
#include "TOVIKN_HTTPTestClient.h"
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_MQHTTPListener.h>
#include <server/TOVIKN_MQWorkerHTTP.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace mqhttp;
using namespace mqtest;

namespace
{
/// The next event on one of the queues, waiting up to a few seconds.
TOVIKN_MQEvent* nextEvent(TOVIKN_MQEventQueues& queues,
                          TOVIKN_MQEvent* (TOVIKN_MQEventQueues::*pop)())
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
    {
        if (TOVIKN_MQEvent* event = (queues.*pop)())
            return event;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}
} // namespace

TEST(TOVIKN_MQHTTPListener, CarriesRequestsToTheQueuesAndCompletesThemAtStop)
{
    LogLevelScope quiet(0);
    TOVIKN_MQEventQueues queues;
    TOVIKN_MQHTTPListener listener;
    ASSERT_EQ(listener.start("api", 0, 1, &queues), 0);
    EXPECT_TRUE(listener.isStarted());
    EXPECT_EQ(listener.workerCount(), 1);
    ASSERT_GT(listener.httpPort(), 0);
    EXPECT_EQ(listener.start("api", 0, 1, &queues), TOVIKN_ERR_ALREADY_STARTED);
    EXPECT_EQ(listener.startWorkers(&queues), TOVIKN_ERR_WORKER_STATE);

    // A request becomes an event; its worker answers it.
    RawConnection http(listener.httpPort());
    ASSERT_TRUE(http.sendAll(requestText(listener.httpPort(), "api", messageHeaders(1, 0, 9, "a"), "")));
    TOVIKN_MQEvent* event = nextEvent(queues, &TOVIKN_MQEventQueues::popControl);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->message->type(), TOVIKN_MSG_HEARTBEAT);
    EXPECT_EQ(event->worker->state(), TOVIKN_WORKER_WAITING);

    // The one worker is busy: the next request is refused at once.
    RawConnection other(listener.httpPort());
    EXPECT_EQ(other.post("api", messageHeaders(1, 0, 1, "b")).status, 429);

    TOVIKN_MQWorker* worker = event->worker;
    TOVIKN_Message* answer = event->message;
    delete event;
    ASSERT_EQ(answer->encodeHeader(TOVIKN_MSG_HEARTBEAT_ACK, 0, 9, "a"), 0);
    worker->answerWith(answer);
    expectMessage(http.readResponse(5000), TOVIKN_MSG_HEARTBEAT_ACK, 0, 9, "a");
    EXPECT_EQ(worker->state(), TOVIKN_WORKER_RECEIVING);

    // A request left open, as a parked post is, is completed by the stop.
    ASSERT_TRUE(http.sendAll(requestText(listener.httpPort(), "api", messageHeaders(3, 1, 0, "a"), "x")));
    event = nextEvent(queues, &TOVIKN_MQEventQueues::popPost);
    ASSERT_NE(event, nullptr);
    TOVIKN_MQEventQueues::deleteEvent(event);
    listener.stop();
    EXPECT_FALSE(listener.isStarted());
    const Response last = http.readResponse(2000);
    EXPECT_TRUE(last.status == 503 || http.waitClosed(2000)) << ::testing::PrintToString(last);
    // A stopped listener can be stopped again.
    listener.stop();
}

TEST(TOVIKN_MQHTTPListener, FailedStartReleasesWhatItCreated)
{
    LogLevelScope quiet(0);
    TOVIKN_MQEventQueues queues;
    TOVIKN_MQHTTPListener first;
    ASSERT_EQ(first.start("api", 0, 2, &queues), 0);

    // The port is taken: the start fails with NNG's code and holds nothing.
    TOVIKN_MQHTTPListener second;
    EXPECT_EQ(second.start("api", first.httpPort(), 2, &queues), NNG_EADDRINUSE);
    EXPECT_FALSE(second.isStarted());
    // With nothing held, it can start again on a free port.
    EXPECT_EQ(second.start("api", 0, 0, &queues), 0);
    EXPECT_EQ(second.workerCount(), 128);
}
