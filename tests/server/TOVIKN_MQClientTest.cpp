// A client record's waiter table and its queue of posts.
#include "TOVIKN_MQTestSupport.h"

#include <server/TOVIKN_MQClient.h>
#include <server/TOVIKN_MessageNNG.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mqtest;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace
{
/// A queued post as the post handler leaves it: decoded, its body the payload.
TOVIKN_Message* post(uint8_t flag, uint32_t id, const Bytes& payload)
{
    // The message is taken out of the event before the event is deleted. The worker and its answer
    // list end with this function, so the message must not depend on them. The caller passes the
    // message on to pushMessage, and the client then deletes it.
    TOVIKN_MQEvent* event = nullptr;
    std::vector<std::pair<int, int32_t>> unused;
    RecordingWorker nobody(unused, 0);
    event = eventOf(nobody, TOVIKN_MSG_POST, flag, id, "a", payload);
    TOVIKN_Message* message = event->message;
    delete event;
    return message;
}
} // namespace

TEST(TOVIKN_MQClient, WaiterIdsCountFromOneAndAreNeverReused)
{
    std::vector<std::pair<int, int32_t>> answers;
    RecordingWorker w1(answers, 1), w2(answers, 2), w3(answers, 3);
    TOVIKN_MQClient client("a");
    EXPECT_EQ(client.parkWaiter(&w1), 1u);
    EXPECT_EQ(client.parkWaiter(&w2), 2u);
    EXPECT_EQ(client.findWaiter(2), &w2);
    client.eraseWaiter(2);
    EXPECT_EQ(client.findWaiter(2), nullptr);
    EXPECT_EQ(client.findWaiter(7), nullptr);
    // Id 2 is free again, yet the next waiter gets 3. A late answer addressed to the erased waiter
    // can therefore never reach another worker.
    EXPECT_EQ(client.parkWaiter(&w3), 3u);
    // Ids 1 and 3 remain.
    EXPECT_EQ(client.waiterCount(), 2);
    EXPECT_TRUE(answers.empty());
}

TEST(TOVIKN_MQClient, NotifyWaitersGoneAnswersEachUnderItsId)
{
    std::vector<std::pair<int, int32_t>> answers;
    RecordingWorker w1(answers, 1), w2(answers, 2);
    TOVIKN_MQClient client("gone");
    client.parkWaiter(&w1);
    client.parkWaiter(&w2);
    client.notifyWaitersGone();
    EXPECT_EQ(client.waiterCount(), 0);
    // Each pair is a worker's number and the type it was answered with. The order is left open:
    // only that each waiter hears once, under its own id, matters.
    EXPECT_THAT(answers, testing::UnorderedElementsAre(std::make_pair(1, int32_t(TOVIKN_MSG_CLIENT_GONE)),
                                                       std::make_pair(2, int32_t(TOVIKN_MSG_CLIENT_GONE))));
    EXPECT_EQ(w1.lastReplyId, 1u);
    EXPECT_EQ(w2.lastReplyId, 2u);
    EXPECT_EQ(w1.receives + w2.receives, 0);
}

TEST(TOVIKN_MQClient, AppendPendingMovesPostsInPostingOrder)
{
    TOVIKN_MQClient client("a");
    for (uint32_t i = 0; i < 5; ++i)
        client.pushMessage(post(0, 10 + i, {uint8_t(i)}));
    TOVIKN_MessageNNG reply;
    // The limit takes the two oldest posts, ids 10 and 11, and leaves 12 to 14 queued. Each lands
    // in the reply with its own header, one directly after the other.
    EXPECT_EQ(client.appendPending(&reply, 2), 2);
    EXPECT_EQ(bodyOf(reply), join({embedded(TOVIKN_MSG_POST, 0, 10, "a", {0}),
                                   embedded(TOVIKN_MSG_POST, 0, 11, "a", {1})}));
    EXPECT_EQ(client.pendingCount(), 3);
    EXPECT_EQ(client.appendPending(&reply, 0), 0);
    // The result is the number of posts moved, not the limit: three were left, so 10 gives 3.
    EXPECT_EQ(client.appendPending(&reply, 10), 3);
    EXPECT_EQ(client.appendPending(&reply, 10), 0);
    // The destructor deletes what is still queued.
    client.pushMessage(post(0, 1, {1}));
}

TEST(TOVIKN_MQClient, EmptyPostsAreDroppedAndTheirSendersReleased)
{
    LogLevelScope level(2);
    std::vector<std::pair<int, int32_t>> answers;
    RecordingWorker parked(answers, 1), other(answers, 2);
    TOVIKN_MQClient client("a");
    // The two waiters get ids 1 and 2, which the empty posts below carry as their reply ids.
    const uint32_t id = client.parkWaiter(&parked);
    const uint32_t otherId = client.parkWaiter(&other);
    // With the reply flag set, the reply id names a parked waiter. Its sender would wait forever
    // if the post were dropped silently.
    client.pushMessage(post(1, id, {}));
    // Without the reply flag its reply id is the poster's own: no waiter is touched.
    client.pushMessage(post(0, otherId, {}));
    client.pushMessage(post(0, 3, {7}));

    TOVIKN_MessageNNG reply;
    CaptureStdout();
    // Dropped posts do not count towards the limit. With a limit of 1 the call passes over both
    // empty posts, moves the one with id 3 and returns 1, so all three leave the queue.
    EXPECT_EQ(client.appendPending(&reply, 1), 1);
    const std::string log = GetCapturedStdout();
    EXPECT_EQ(bodyOf(reply), embedded(TOVIKN_MSG_POST, 0, 3, "a", {7}));
    EXPECT_THAT(log, HasSubstr("Warning: MQ server: dropping empty message for 'a'\n"));
    // Asserted before answers[0] is read. A single answer also shows that the second empty post
    // released nobody.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(1, int32_t(TOVIKN_MSG_CLIENT_GONE)));
    EXPECT_EQ(parked.lastReplyId, id);
    // The answered waiter has left the table, so it cannot be answered a second time; the other
    // one is still parked under its id.
    EXPECT_EQ(client.findWaiter(id), nullptr);
    EXPECT_EQ(client.findWaiter(otherId), &other);
    EXPECT_EQ(client.pendingCount(), 0);
}
