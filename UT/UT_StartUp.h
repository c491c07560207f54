/// The library's start-up unit.
///
/// Every process that links the library runs its process-wide start-up work from one place,
/// before main, in a fixed order: the per-thread index slot, the environment control, the
/// colour-space keyword table, the process start time, the universal-log sources, the
/// operation-status object, the processor features with the SIMD switch, and the clock base.
/// Objects that are created on first use stay so; only the ordered steps live here.
#pragma once

/// True once the start-up steps have run (they run before main in every process).
bool UTstartUpDone();
