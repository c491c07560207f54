// Makes the library work with a given number of worker threads for one scope: UTmaxWorkerThreads
// answers that count (as on a machine with that many processors) and the task scheduler runs at
// most that many threads. The loops' piece counts and the job runner's job count follow from it
// whatever the machine has.
#pragma once

#include <UT/UT_ThreadLimits.h>

#include <tbb/global_control.h>

#include <cstddef>

namespace support
{

class WorkerThreads
{
public:
    explicit WorkerThreads(int count)
        : myProcessors(count),
          myLimit(tbb::global_control::max_allowed_parallelism, std::size_t(count))
    {
    }

private:
    /// Put in force before the scheduler limit and lifted after it.
    struct Processors
    {
        explicit Processors(int count) { UT_ThreadLimitsTesting::setProcessorCount(count); }
        ~Processors() { UT_ThreadLimitsTesting::setProcessorCount(0); }
        Processors(const Processors&) = delete;
        Processors& operator=(const Processors&) = delete;
    };

    Processors myProcessors;
    tbb::global_control myLimit;
};

} // namespace support
