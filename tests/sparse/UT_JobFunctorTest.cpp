#include <UT/UT_JobFunctor.h>
#include <UT/UT_ThreadIndex.h>

#include <tests/support/WorkerThreads.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using JobFunctor = UT_JobRunner::JobFunctor;

/// Stands for a matrix with per-job members: each job writes its share of the rows.
struct Rows
{
    int64_t count;

    /// out[row] = row * x + job + 1 over the job's share, no further than rowLimit.
    void scaleRange(const std::vector<int64_t>& x, std::vector<int64_t>& out, int64_t* partials,
                    int64_t rowLimit, const UT_JobInfo& info) const
    {
        int64_t start, end;
        info.splitRange(std::min(count, rowLimit), start, end);
        for (int64_t row = start; row < end; ++row)
        {
            out[size_t(row)] = row * x[0] + info.job() + 1;
            partials[info.job()] += row;
        }
    }
};

/// Stands for a per-job member that the smaller handlers call.
template <typename... A> void touch(const A&...) {}

int64_t handlerBytes(const JobFunctor& functor, bool inclusive)
{
    return functor.impl()->memoryUsage(inclusive);
}
} // namespace

/// A job functor's handler is its table pointer and one pointer per capture, and reports that
/// size only when asked inclusively.
TEST(UT_JobFunctor, HandlersReportTheirSize)
{
    const Rows rows{10};
    std::vector<int64_t> x(1, 3), y(10);
    int64_t* partials = nullptr;
    int64_t limit = 10;
    const JobFunctor functors[] = {
        UTmakeJobFunctor([&rows](const UT_JobInfo& info) { touch(rows, info); }),
        UTmakeJobFunctor([&rows, &x](const UT_JobInfo& info) { touch(rows, x, info); }),
        UTmakeJobFunctor([&rows, &x, &y](const UT_JobInfo& info) { touch(rows, x, y, info); }),
        UTmakeJobFunctor([&rows, &x, &y, &partials](const UT_JobInfo& info)
                         { touch(rows, x, y, partials, info); }),
        UTmakeJobFunctor([&rows, &x, &y, &partials, &limit](const UT_JobInfo& info)
                         { rows.scaleRange(x, y, partials, limit, info); }),
    };
    for (int captures = 1; captures <= 5; ++captures)
    {
        SCOPED_TRACE(captures);
        const JobFunctor& functor = functors[captures - 1];
        EXPECT_EQ(handlerBytes(functor, true), 8 + 8 * captures);
        EXPECT_EQ(handlerBytes(functor, false), 0);
        const JobFunctor copy(functor);
        EXPECT_NE(copy.impl(), functor.impl());
        EXPECT_EQ(handlerBytes(copy, true), 8 + 8 * captures);
    }
}

/// A clone writes what the handler it came from writes for the same job, also once that handler
/// is gone; the partial-sums pointer and the row limit are read when a job runs, not when the
/// functor is made.
TEST(UT_JobFunctor, ClonesShareTheOperandsAndReadThemWhenRun)
{
    const Rows rows{12};
    std::vector<int64_t> x(1, 3);
    std::vector<int64_t> first(12, -1), second(12, -1);
    std::vector<int64_t> firstPartials(4, 0), secondPartials(4, 0);
    std::vector<int64_t>* out = &first;
    int64_t* partials = nullptr;
    int64_t limit = 0;

    auto original = std::make_unique<JobFunctor>(
        UTmakeJobFunctor([&rows, &x, &out, &partials, &limit](const UT_JobInfo& info)
                         { rows.scaleRange(x, *out, partials, limit, info); }));
    partials = firstPartials.data();
    limit = 10;
    for (int job = 0; job < 4; ++job)
        EXPECT_EQ((*original)(UT_JobInfo(job, 4, nullptr, nullptr)), 0);

    const std::unique_ptr<JobFunctor::Impl> clone(original->impl()->clone());
    original.reset();
    out = &second;
    partials = secondPartials.data();
    for (int job = 0; job < 4; ++job)
        EXPECT_EQ(clone->invoke(UT_JobInfo(job, 4, nullptr, nullptr)), 0);

    EXPECT_EQ(first, second);
    EXPECT_EQ(firstPartials, secondPartials);
    EXPECT_EQ(first[9], 9 * 3 + 3 + 1); // row 9 is job 3's of 10 rows
    EXPECT_EQ(first[10], -1);           // beyond the row limit
    EXPECT_EQ(firstPartials[0], 0 + 1);
}

/// Threaded, the job runs once per worker thread as job k of 8 and the shares cover the rows
/// once; unthreaded, it runs once as job 0 of 1 in the caller; both write the same rows.
TEST(UT_JobFunctor, RunsOncePerWorkerOrOnceInTheCaller)
{
    struct Seen
    {
        int job, jobs;
        int32_t thread;
    };
    const Rows rows{100000};
    std::vector<int64_t> x(1, 2);
    const auto run = [&](bool threaded, std::vector<int64_t>& out, std::vector<Seen>& seen)
    {
        std::vector<int64_t> partials(8, 0);
        int64_t* sums = partials.data();
        int64_t limit = rows.count;
        std::mutex lock;
        UTrunJobs(threaded,
                  [&](const UT_JobInfo& info)
                  {
                      rows.scaleRange(x, out, sums, limit, info);
                      const std::lock_guard<std::mutex> guard(lock);
                      seen.push_back({info.job(), info.numJobs(), UTgetThreadIndex()});
                  });
    };

    const support::WorkerThreads workers(8);
    std::vector<int64_t> threadedOut(size_t(rows.count), -1), serialOut(size_t(rows.count), -1);
    std::vector<Seen> threadedSeen, serialSeen;
    run(true, threadedOut, threadedSeen);
    run(false, serialOut, serialSeen);

    ASSERT_EQ(threadedSeen.size(), 8u);
    std::sort(threadedSeen.begin(), threadedSeen.end(),
              [](const Seen& a, const Seen& b) { return a.job < b.job; });
    for (int job = 0; job < 8; ++job)
    {
        EXPECT_EQ(threadedSeen[size_t(job)].job, job);
        EXPECT_EQ(threadedSeen[size_t(job)].jobs, 8);
    }
    ASSERT_EQ(serialSeen.size(), 1u);
    EXPECT_EQ(serialSeen[0].job, 0);
    EXPECT_EQ(serialSeen[0].jobs, 1);
    EXPECT_EQ(serialSeen[0].thread, UTgetThreadIndex());

    // Each row was written by the job whose share holds it, and by no other.
    for (int64_t row = 0; row < rows.count; ++row)
    {
        const int64_t job = row * 8 / rows.count;
        ASSERT_EQ(threadedOut[size_t(row)] - 2 * row - 1, job) << row;
        ASSERT_EQ(serialOut[size_t(row)], 2 * row + 1) << row;
    }
}
