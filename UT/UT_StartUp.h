/// The library's start-up unit.
///
/// Every process that links the library runs its process-wide start-up work from one place,
/// before main, in a fixed order: the environment control, the colour-type keyword table, the
/// clock's start tick and then the process start time, and the processor features with the SIMD
/// switch. Each object a step makes is also created on first use, so that static initialisers
/// that run before the start-up (in other units of the library) find it as well.
#pragma once

/// True once the start-up steps have run (they run before main in every process).
bool UTstartUpDone();
