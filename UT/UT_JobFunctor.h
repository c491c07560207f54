/// Job functors: how a whole-matrix or whole-vector operation runs its per-job member on the
/// job runner.
///
/// The operation writes a lambda that captures its object and operands by reference and calls
/// the member whose name ends in `Range` with them and the job information. Above its size
/// test the lambda runs once per worker thread on the job runner; below it, once in the calling
/// thread as job 0 of 1, with no functor built:
///
///     UTrunJobs(shouldMultiThread(), [this, &x, &y](const UT_JobInfo& info)
///     {
///         multiplyVectorRange(x, y, info);
///     });
///
/// The functor's handler holds the lambda itself, so it is the table pointer plus one pointer
/// per reference capture (16 bytes for one capture, 48 for five); a clone refers to the same
/// operands, and what a capture refers to is read when a job runs.
#pragma once

#include "UT_Functor.h"
#include "UT_JobRunner.h"

#include <type_traits>

namespace UT_JobFunctorDetail
{
/// A job lambda with the job functor's result: the lambda's own, or 0 when it returns nothing.
template <typename JOB> class ut_JobCall
{
public:
    explicit ut_JobCall(const JOB& job) : myJob(job) {}

    int operator()(const UT_JobInfo& info) const
    {
        if constexpr (std::is_void_v<std::invoke_result_t<const JOB&, const UT_JobInfo&>>)
        {
            myJob(info);
            return 0;
        }
        else
            return myJob(info);
    }

private:
    JOB myJob;
};
} // namespace UT_JobFunctorDetail

/// A job functor whose heap handler holds a copy of the job lambda (its captures, nothing else).
template <typename JOB> UT_JobRunner::JobFunctor UTmakeJobFunctor(const JOB& job)
{
    return UT_JobRunner::JobFunctor(UT_JobFunctorDetail::ut_JobCall<JOB>(job));
}

/// When threaded, runs the job once per worker thread on a job runner asked for -1 jobs (which
/// may still run one job, in the caller, when threading is off here or another runner runs in
/// parallel); otherwise calls it once as job 0 of 1 in the calling thread. Returns when every
/// job has finished.
template <typename JOB> void UTrunJobs(bool threaded, const JOB& job)
{
    if (!threaded)
    {
        job(UT_JobInfo(0, 1, nullptr, nullptr));
        return;
    }
    UT_JobRunner runner(-1);
    runner.run(UTmakeJobFunctor(job));
}
