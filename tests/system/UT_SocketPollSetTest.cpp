// The socket poll set on socket pairs: entries and kinds, a closed peer reads as readable, a
// closed handle fails the poll, the 97th entry moves to the heap; the select sets and their
// wait.
#include "../support/ProcessState.h"

#include <UT/UT_SocketPollSet.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace
{
// These are the numbers to ask with. In UT_SocketPollResult::kinds the same kinds are single bits:
// 0x1 for readable, 0x4 for error and 0x8 for hang-up.
constexpr int32_t R = UT_SocketPollSet::theReadKind;
constexpr int32_t W = UT_SocketPollSet::theWriteKind;
constexpr int32_t E = UT_SocketPollSet::theErrorKind;
constexpr int32_t H = UT_SocketPollSet::theHangUpKind;

/// A connected pair of stream sockets, closed at the end of the scope.
struct SocketPair
{
    // -1 marks an end that is not open. closeEnd relies on it, so a test may close an end early
    // and the destructor will not close that number a second time, when it could already belong to
    // another descriptor.
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~SocketPair() { closeBoth(); }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    // The source has to give up both numbers, or its destructor would close descriptors the new
    // object still uses.
    SocketPair(SocketPair&& other) noexcept : fd{other.fd[0], other.fd[1]}
    {
        other.fd[0] = other.fd[1] = -1;
    }

    void closeEnd(int i)
    {
        if (fd[i] >= 0)
            ::close(fd[i]);
        fd[i] = -1;
    }
    void closeBoth()
    {
        closeEnd(0);
        closeEnd(1);
    }
    // A failed ASSERT_GT returns from send only; the calling test records the failure and carries
    // on.
    void send(int i, const char* text) { ASSERT_GT(::write(fd[i], text, strlen(text)), 0); }
};
} // namespace

TEST(UT_SocketPollSet, EntriesAndRequestedKinds)
{
    UT_SocketPollSet set;
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.poll(-1), 0) << "an empty set returns at once, whatever the time-out";

    // Three refusals that must leave the set empty: a negative handle, an empty list of kinds, and
    // setKinds for a socket that was never added.
    EXPECT_FALSE(set.add(-1, R));
    EXPECT_FALSE(set.addMany(5, {}));
    EXPECT_FALSE(set.setKinds(5, {R}));

    // One entry per socket: kinds add up; errors and hang-ups ask for nothing.
    EXPECT_TRUE(set.add(5, R));
    EXPECT_TRUE(set.add(5, W));
    EXPECT_TRUE(set.addMany(6, {E, H}));
    // An unknown kind is not refused. The socket gets an entry that asks for no events, as the
    // third entry shows below.
    EXPECT_TRUE(set.add(7, 99));
    ASSERT_EQ(set.entries().size(), 3);
    EXPECT_EQ(set.entries()[0].fd, 5);
    EXPECT_EQ(set.entries()[0].events, POLLIN | POLLOUT);
    // poll() reports errors and hang-ups whether asked or not, so those kinds set no bits in
    // events.
    EXPECT_EQ(set.entries()[1].events, 0);
    EXPECT_EQ(set.entries()[2].events, 0);

    // setKinds replaces where add merges: POLLIN from the first add is gone and only POLLOUT
    // remains.
    EXPECT_TRUE(set.setKinds(5, {W}));
    EXPECT_EQ(set.entries()[0].events, POLLOUT);
    // Socket 6 is present, so it is the empty list that is refused here.
    EXPECT_FALSE(set.setKinds(6, {}));

    // Removal keeps the order of the others; absent handles change nothing.
    set.remove(6);
    set.remove(42);
    set.remove(-1);
    ASSERT_EQ(set.entries().size(), 2);
    EXPECT_EQ(set.entries()[0].fd, 5);
    EXPECT_EQ(set.entries()[1].fd, 7);
    EXPECT_TRUE(set.contains(7));
    EXPECT_FALSE(set.contains(6));

    // The target starts with other constructor arguments and an entry of its own, so the checks
    // prove that assignment replaces both: mode() reads 0 and socket 9 is gone.
    UT_SocketPollSet copy(1, 2);
    copy.add(9, R);
    copy = set;
    EXPECT_EQ(copy.mode(), 0);
    EXPECT_EQ(copy.entries().size(), 2);
    EXPECT_EQ(copy.entries()[0].events, POLLOUT);

    set.clear();
    EXPECT_TRUE(set.isEmpty());
}

TEST(UT_SocketPollSet, ClosedPeerReadsAsReadable)
{
    SocketPair pair;
    UT_SocketPollSet set;
    set.add(pair.fd[0], R);
    // Nothing was sent and the peer is open, so a time-out of 0 finds no event and does not wait.
    EXPECT_EQ(set.poll(0), 0);
    EXPECT_FALSE(set.hasEvent(pair.fd[0], R));

    pair.closeEnd(1);
    ASSERT_EQ(set.poll(1000), 1);
    EXPECT_TRUE(set.hasEvent(pair.fd[0], R));
    EXPECT_TRUE(set.hasEvent(pair.fd[0], H));
    // Writing was never asked for, and 16 is no known kind; both read as false rather than as an
    // error.
    EXPECT_FALSE(set.hasEvent(pair.fd[0], W));
    EXPECT_FALSE(set.hasEvent(pair.fd[0], 16));
    // closeEnd(1) has set this end to -1, so the question is about a handle the set does not hold.
    EXPECT_FALSE(set.hasEvent(pair.fd[1], R));

    // Asked for nothing but errors, the socket still reports its hang-up (and so reads).
    UT_SocketPollSet errorsOnly;
    errorsOnly.add(pair.fd[0], E);
    ASSERT_EQ(errorsOnly.poll(1000), 1);
    EXPECT_TRUE(errorsOnly.hasEvent(pair.fd[0], H));
    EXPECT_TRUE(errorsOnly.hasEvent(pair.fd[0], R));

    UT_SocketPollResult result;
    // The upper four bits are filled beforehand to show that getResult rewrites only the lower
    // four: 0xA0 with 0x1 and 0x8 gives 0xA9.
    result.kinds = 0xA0;
    EXPECT_TRUE(errorsOnly.getResult(pair.fd[0], result));
    EXPECT_EQ(result.handle, pair.fd[0]);
    EXPECT_EQ(result.kinds, 0xA0 | 0x1 | 0x8) << "readable and hang-up; upper bits kept";

    // The call returns false but still fills the result. From 0xFF the upper 0xF0 stays and the
    // lower four bits become 0x4, giving 0xF4.
    result.kinds = 0xFF;
    EXPECT_FALSE(errorsOnly.getResult(77, result));
    EXPECT_EQ(result.handle, 77);
    EXPECT_EQ(result.kinds, 0xF4) << "an absent socket reads as error only";
}

TEST(UT_SocketPollSet, ClosedHandleFailsThePoll)
{
    SocketPair a, b;
    // One socket is ready on purpose: the closed handle must fail the whole poll, even though
    // there is an event to report.
    b.send(1, "x");
    UT_SocketPollSet set;
    set.add(a.fd[0], R);
    set.add(b.fd[0], R);
    // closeEnd overwrites the member with -1, so the number is kept for the later remove. Nothing
    // may open a descriptor before the failing polls, or the number could be valid again.
    const int closed = a.fd[0];
    a.closeEnd(0);

    UT_Array<UT_SocketPollResult> results;
    // A made-up result shows what happens to the caller's array: a failed poll leaves it alone, a
    // successful one replaces it.
    results.append(UT_SocketPollResult{0x3, 1234});
    EXPECT_FALSE(set.pollResults(results, 0));
    ASSERT_EQ(results.size(), 1) << "left untouched";
    EXPECT_EQ(results[0].handle, 1234);
    EXPECT_EQ(set.poll(0), -1);

    set.remove(closed);
    ASSERT_TRUE(set.pollResults(results, 0));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].handle, b.fd[0]);
    EXPECT_EQ(results[0].kinds, 0x1);
}

TEST(UT_SocketPollSet, NinetySeventhEntryMovesToTheHeap)
{
    // The pairs keep 200 descriptors open at once, and the sockets stay open until the end because
    // the set stores only their numbers.
    std::vector<SocketPair> pairs(100);
    UT_SocketPollSet set;
    for (int i = 0; i < 96; ++i)
        set.add(pairs[i].fd[0], R);
    EXPECT_FALSE(set.entries().isHeapBuffer()) << "96 sockets fit in the object";
    for (int i = 96; i < 100; ++i)
        set.add(pairs[i].fd[0], R);
    EXPECT_TRUE(set.entries().isHeapBuffer());
    ASSERT_EQ(set.entries().size(), 100);
    for (int i = 0; i < 100; ++i)
    {
        // The move to the heap must carry the first 96 entries over unchanged and in order.
        ASSERT_EQ(set.entries()[i].fd, pairs[i].fd[0]) << i;
        ASSERT_EQ(set.entries()[i].events, POLLIN) << i;
    }

    // One ready socket from before the move and one from after it, so both parts of the array are
    // searched.
    pairs[3].send(1, "x");
    pairs[96].send(1, "y");
    ASSERT_EQ(set.poll(1000), 2);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(set.hasEvent(pairs[i].fd[0], R), i == 3 || i == 96) << i;

    UT_Array<UT_SocketPollResult> results;
    // The bytes were not read, so a second poll with no waiting finds the same two sockets. Only
    // ready sockets are listed, in the order of the entries.
    ASSERT_TRUE(set.pollResults(results, 0));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].handle, pairs[3].fd[0]);
    EXPECT_EQ(results[1].handle, pairs[96].fd[0]);
}

TEST(UTselectSet, AddRemoveAndAFullSet)
{
    UT_SelectSet set;
    UTselectSetClear(set);
    // The result is the index of the handle: 100 lands at 0 and 163 at 63, which fills the set.
    for (int32_t h = 0; h < 64; ++h)
        ASSERT_EQ(UTselectSetAdd(set, 100 + h), static_cast<uint32_t>(h));
    EXPECT_EQ(UTselectSetAdd(set, 105), 5u) << "a handle already there keeps its index";
    // A full set answers with its count, 64, which is no valid index, and stores nothing.
    EXPECT_EQ(UTselectSetAdd(set, 500), 64u) << "full";
    EXPECT_EQ(set.count, 64u);
    EXPECT_FALSE(UTselectSetContains(set, 500));

    UTselectSetRemove(set, 100);
    UTselectSetRemove(set, 999);
    EXPECT_EQ(set.count, 63u);
    EXPECT_EQ(set.handles[0], 101) << "the gap is closed";
    // Removing 100 from index 0 moves the others down by one, so 163 goes from 63 to 62 and the
    // next add gets index 63.
    EXPECT_EQ(set.handles[62], 163);
    EXPECT_FALSE(UTselectSetContains(set, 100));
    EXPECT_EQ(UTselectSetAdd(set, 500), 63u);

    UTselectSetClear(set);
    EXPECT_EQ(set.count, 0u);
}

TEST(UTselectSet, WaitLeavesTheReadyHandles)
{
    SocketPair quiet, ready, gone;
    ready.send(1, "x");
    gone.closeEnd(1);

    UT_SelectSet reads, writes;
    UTselectSetClear(reads);
    UTselectSetClear(writes);
    UTselectSetAdd(reads, quiet.fd[0]);
    UTselectSetAdd(reads, ready.fd[0]);
    UTselectSetAdd(reads, gone.fd[0]);
    UTselectSetAdd(writes, quiet.fd[0]);
    // The sets are both input and output, and the result adds up over them: two readable handles
    // plus one writable make 3. The quiet socket leaves reads but stays in writes, where it is
    // ready.
    EXPECT_EQ(UTselectWait(0, &reads, &writes, nullptr, 1000), 3);
    ASSERT_EQ(reads.count, 2u);
    EXPECT_EQ(reads.handles[0], ready.fd[0]);
    EXPECT_EQ(reads.handles[1], gone.fd[0]) << "a closed peer reads as readable";
    ASSERT_EQ(writes.count, 1u);

    // Nothing ready: the time-out passes and the sets come back empty.
    UTselectSetClear(reads);
    UTselectSetAdd(reads, quiet.fd[0]);
    timeval zero{0, 0};
    EXPECT_EQ(UTselectWait(0, &reads, nullptr, nullptr, &zero), 0);
    EXPECT_EQ(reads.count, 0u);

    // A handle that is not open fails the wait and leaves the sets alone.
    UTselectSetAdd(reads, quiet.fd[0]);
    const int closed = gone.fd[0];
    gone.closeEnd(0);
    UTselectSetAdd(reads, closed);
    // Cleared first, so that EBADF can only come from this wait.
    errno = 0;
    EXPECT_EQ(UTselectWait(0, &reads, nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(reads.count, 2u);

    timeval negative{-1, 0};
    EXPECT_EQ(UTselectWait(0, nullptr, nullptr, nullptr, &negative), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(UTselectSet, HandlesAboveTheSystemSetSize)
{
    // The system's fd_set has no room for descriptors from FD_SETSIZE on, so a wait built on it
    // could not take this handle. The limit must be one higher than the number itself, since
    // descriptors count from 0.
    const int high = FD_SETSIZE + 100;
    support::DescriptorLimit limit(high + 1);
    if (!limit.reached())
        GTEST_SKIP() << "the hard limit of open descriptors (" << limit.hardLimit()
                     << ") is not above " << high;
    SocketPair pair;
    // dup2 picks the number directly, without opening hundreds of files to reach it. Both numbers
    // name the same socket, so the byte sent below is readable at high.
    ASSERT_EQ(::dup2(pair.fd[0], high), high);
    pair.send(1, "x");
    UT_SelectSet reads;
    UTselectSetClear(reads);
    UTselectSetAdd(reads, high);
    EXPECT_EQ(UTselectWait(high + 1, &reads, nullptr, nullptr, 1000), 1);
    EXPECT_TRUE(UTselectSetContains(reads, high));
    ::close(high);
}
