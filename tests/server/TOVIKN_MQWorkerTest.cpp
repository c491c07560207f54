// The worker's state word, the send rule, and the REP worker's initialisation.
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_MQEventQueues.h>
#include <server/TOVIKN_MQWorkerAIO.h>
#include <server/TOVIKN_MessageNNG.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/reqrep0/rep.h>

#include <memory>
#include <string>

using namespace mqtest;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// `markWaiting` returns the state it found, so the caller learns from the result whether the
// change took place: a closed worker reports CLOSED and stays closed, an initialised one reports
// INITIALISED and is WAITING afterwards.
TEST(TOVIKN_MQWorker, StateChangesNeverReviveAClosedWorker)
{
    std::vector<std::pair<int, int32_t>> answers;
    TOVIKN_MQEventQueues queues;
    RecordingWorker worker(answers, 1);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_CLOSED);
    EXPECT_EQ(worker.markWaiting(), TOVIKN_WORKER_CLOSED);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_CLOSED);

    EXPECT_EQ(worker.init(&queues), 0);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_INITIALISED);
    EXPECT_TRUE(worker.isInitialised());
    EXPECT_EQ(worker.eventQueues(), &queues);
    // The error line is read from stderr, so the level is set before the capture starts; the scope
    // puts the old level back when the test ends.
    LogLevelScope level(1);
    CaptureStderr();
    // A second `init` is refused with 401 and leaves the state alone, which is why the
    // `markWaiting` below still finds INITIALISED.
    EXPECT_EQ(worker.init(&queues), 401);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("Error: MQ worker not in valid state for initializing!\n"));
    EXPECT_EQ(worker.markWaiting(), TOVIKN_WORKER_INITIALISED);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_WAITING);
    worker.close();
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_CLOSED);
    EXPECT_FALSE(worker.isInitialised());
}

// `RecordingWorker` counts `receive` calls and stores what `sendReply` gets, so the two ways out
// of `answerWith` can be told apart: null raises `receives` to 1, a real answer leaves it at 1 and
// adds one entry.
TEST(TOVIKN_MQWorker, SendRuleFallsBackToReceiving)
{
    std::vector<std::pair<int, int32_t>> answers;
    RecordingWorker worker(answers, 1);
    // No answer built: the worker serves the next request.
    worker.answerWith(nullptr);
    EXPECT_EQ(worker.receives, 1);
    worker.answerWith(TOVIKN_newMessage(TOVIKN_MSG_HEARTBEAT_ACK, 0, 4, "x"));
    EXPECT_EQ(worker.receives, 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, TOVIKN_MSG_HEARTBEAT_ACK);
}

TEST(TOVIKN_MQWorkerAIO, ClosedWorkerRefusesToReceiveOrSend)
{
    TOVIKN_MQWorkerAIO worker;
    // A refused send takes nothing: the record still belongs to this pointer, and its body is
    // compared byte for byte with the copy made before the call.
    std::unique_ptr<TOVIKN_MessageNNG> answer(TOVIKN_newMessage(TOVIKN_MSG_HEARTBEAT_ACK, 0, 1, "x"));
    const Bytes before = bodyOf(*answer);
    EXPECT_EQ(worker.receive(), 403);
    EXPECT_EQ(worker.sendReply(answer.get()), 403);
    EXPECT_EQ(bodyOf(*answer), before);
    EXPECT_EQ(worker.state(), TOVIKN_WORKER_CLOSED);
}

TEST(TOVIKN_MQWorkerAIO, CloseRightAfterSendReplyFreesTheAnswer)
{
    // The send is made on NNG's thread; a close may come before it, during it or after it
    // (here the send fails: the context has no request). The answer is freed on every road,
    // which the sanitizer build checks.
    LogLevelScope quiet(0);
    nng_socket socket;
    ASSERT_EQ(nng_rep0_open(&socket), 0);
    TOVIKN_MQEventQueues queues;
    // One round would meet only one timing of send against close; many rounds give the different
    // orders a chance to occur. The queues and the socket outlive each round's worker.
    for (int round = 0; round < 200; ++round)
    {
        TOVIKN_MQWorkerAIO worker;
        ASSERT_EQ(worker.init(socket, &TOVIKN_MQWorkerAIO::onAioDone, &queues), 0);
        worker.markWaiting();
        std::unique_ptr<TOVIKN_MessageNNG> answer(TOVIKN_newMessage(TOVIKN_MSG_HEARTBEAT_ACK, 0, 1, "x"));
        ASSERT_EQ(worker.sendReply(answer.get()), 0);
        // A null body shows that the message has left the record, even though the send itself may
        // still fail later.
        EXPECT_EQ(answer->bodyData(), nullptr);
        worker.close();
        EXPECT_EQ(worker.state(), TOVIKN_WORKER_CLOSED);
    }
    nng_close(socket);
}

// Unlike the base worker's 401, a repeated `init` here returns 0. It still logs the error and must
// not disturb a receive that is already running.
TEST(TOVIKN_MQWorkerAIO, InitTwiceAllocatesOnce)
{
    LogLevelScope level(1);
    nng_socket socket;
    ASSERT_EQ(nng_rep0_open(&socket), 0);
    TOVIKN_MQEventQueues queues;
    {
        // The inner block destroys the worker before the socket it was opened on is closed.
        TOVIKN_MQWorkerAIO worker;
        EXPECT_EQ(worker.init(socket, &TOVIKN_MQWorkerAIO::onAioDone, &queues), 0);
        EXPECT_EQ(worker.state(), TOVIKN_WORKER_INITIALISED);
        // Calling the callback by hand stands for the first completion, which takes an initialised
        // worker on to RECEIVING.
        TOVIKN_MQWorkerAIO::onAioDone(&worker);
        EXPECT_EQ(worker.state(), TOVIKN_WORKER_RECEIVING);
        CaptureStderr();
        EXPECT_EQ(worker.init(socket, &TOVIKN_MQWorkerAIO::onAioDone, &queues), 0);
        EXPECT_THAT(GetCapturedStderr(),
                    HasSubstr("Error: MQ worker not in valid state for initializing!\n\n"));
        EXPECT_EQ(worker.state(), TOVIKN_WORKER_RECEIVING);
        // Closing ends the receive in flight; the completion finds the worker closed.
        worker.close();
        EXPECT_EQ(worker.state(), TOVIKN_WORKER_CLOSED);
        EXPECT_EQ(worker.receive(), 403);
    }
    nng_close(socket);
}

// This worker was not initialised and so has no queues; the callback must report that and return
// instead of using the missing pointer.
TEST(TOVIKN_MQWorkerAIO, CompletionWithoutQueuesIsLogged)
{
    LogLevelScope level(1);
    TOVIKN_MQWorkerAIO worker;
    CaptureStderr();
    TOVIKN_MQWorkerAIO::onAioDone(&worker);
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("Error: MQ server: worker doesn't have access to server events!\n"));
}
