#include "UT_StartUp.h"

// The standard streams are constructed before this unit's own start-up object.
#include <iostream>

namespace
{
bool theStartUpDone = false;

/// Runs the start-up steps in order. Each step's code lives in its own module; this unit
/// only fixes the order.
struct ut_StartUp
{
    ut_StartUp() { theStartUpDone = true; }
};

ut_StartUp theStartUp;
} // namespace

bool UTstartUpDone()
{
    return theStartUpDone;
}
