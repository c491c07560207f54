/// The library's start-up unit.
///
/// Every process that links the library runs its process-wide start-up work from one place,
/// before main, in a fixed order: the environment control, the colour-type keyword table, the
/// clock's start tick and then the process start time, the universal-log source names, the
/// operation-status record, and the processor features with the SIMD switch. Each object a
/// step makes is also created on first use, so that static initialisers that run before the
/// start-up (in other units of the library) find it as well.
#pragma once

/// True once the start-up steps have run (they run before main in every process).
bool UTstartUpDone();

/// For the library's own tests: the start-up steps in the order they ran, by name ("thread
/// index", "environment control", "colour-type table", "clock base", "start time", "log
/// sources", "operation status", "processor features", "SIMD switch").
namespace UT_StartUpTesting
{
/// The number of steps that have run.
int stepCount();
/// The name of step i, or null outside [0, stepCount()).
const char* stepName(int i);
} // namespace UT_StartUpTesting
