#include "UT_StartUp.h"

#include "UT_Clock.h"
#include "UT_ColorTypeTable.h"
#include "UT_CpuFeatures.h"
#include "UT_EnvControl.h"
#include "UT_OpStatus.h"
#include "UT_ThreadIndex.h"
#include "UT_ErrorLog.h"
#include "UT_UniversalLogErrorManagerSource.h"
#include "UT_UniversalLogSources.h"

#include <simd/UT_Simd.h>

// The standard streams are constructed before this unit's own start-up object.
#include <iostream>

namespace
{
bool theStartUpDone = false;

/// The names of the steps that have run, in order (constant-initialised).
constexpr int theMaxSteps = 10;
const char* theSteps[theMaxSteps] = {};
int theStepCount = 0;

void utStepDone(const char* name)
{
    if (theStepCount < theMaxSteps)
        theSteps[theStepCount++] = name;
}

/// Runs the process-wide start-up steps in order. Each step's code lives in its own module and
/// each object it makes is also created on first use, so that static initialisers that run
/// before this one find it too; this unit only fixes the order.
struct ut_StartUp
{
    ut_StartUp()
    {
        // The per-thread index slot is the loader's thread-local storage; the thread that runs
        // the start-up is the main thread, takes the first index and is recorded as such.
        UTgetMainThreadIndex();
        utStepDone("thread index");

        // The environment control: its load settles the user, home, preference, temporary and
        // desktop folders, runs the process environment's start-up, applies the configuration
        // packages and the environment file, and reads every known variable; every later
        // reader of a setting asks it.
        UT_EnvControl::instance();
        utStepDone("environment control");

        UTcolorTypeTable();
        utStepDone("colour-type table");
        // The clock's start tick first, so that the start time shares the clock's base.
        UTinitClockBase();
        utStepDone("clock base");
        UTrecordProcessStartTime();
        utStepDone("start time");
        // The universal-log source names; their sources come to life with their first sink.
        UTregisterUniversalLogSources();
        UTregisterErrorManagerLogSource();
        UTregisterErrorLogSource();
        utStepDone("log sources");
        // The record of the current operation, which the interrupt manager reports to.
        UTopStatus();
        utStepDone("operation status");

        // The processor's features, once (with the QUILLON_DISABLE_ switches), then the SIMD
        // kernels from them.
        UTdetectCpuFeatures(nullptr, nullptr);
        utStepDone("processor features");
        UTsimdDetectSSE();
        utStepDone("SIMD switch");

        theStartUpDone = true;
    }
};

ut_StartUp theStartUp;
} // namespace

bool UTstartUpDone()
{
    return theStartUpDone;
}

int UT_StartUpTesting::stepCount()
{
    return theStepCount;
}

const char* UT_StartUpTesting::stepName(int i)
{
    return i >= 0 && i < theStepCount ? theSteps[i] : nullptr;
}
