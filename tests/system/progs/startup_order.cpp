// A program whose own static initialiser runs after the library's start-up (the library is
// initialised before the program that links it) and reports what it found ready.
#include <UT/UT_Clock.h>
#include <UT/UT_StartUp.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_ThreadId.h>
#include <simd/UT_Simd.h>

#include <cstdio>
#include <cstdlib>

namespace
{
struct Observation
{
    bool startUpDone;
    bool environmentLoaded; ///< the environment control's load set the version variable
    bool simdEnabled;
    double startTime;
    bool mainThreadFirst; ///< the main thread holds index 1 and is recorded as the main thread

    Observation()
        : startUpDone(UTstartUpDone()), environmentLoaded(getenv("QUILLON_VERSION") != nullptr),
          simdEnabled(UTsimdEnabled), startTime(UTgetProcessStartTime()),
          mainThreadFirst(UTgetThreadIndex() == 1 && UTgetMainThreadIndex() == 1 &&
                          UTgetMainThreadId() == UTgetCurrentThreadId())
    {
    }
};

const Observation theObservation;
} // namespace

int main()
{
    printf("startup=%d\nenvironment=%d\nsimd=%d\nstart_time_recorded=%d\nmain_thread_first=%d\n",
           theObservation.startUpDone, theObservation.environmentLoaded, theObservation.simdEnabled,
           theObservation.startTime > 0 && theObservation.startTime <= UTcurrentTimeSeconds(),
           theObservation.mainThreadFirst);
    return 0;
}
