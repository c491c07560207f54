/// Waiting on a 32-bit word: the kernel's futex, private to the process.
///
/// The library's blocking lock and condition variable are built on these two calls. Both
/// operate on a `std::atomic<uint32_t>`, whose representation is the plain word.
#pragma once

#include <atomic>
#include <cstdint>

/// Sleeps while word holds expected. Returns at once when it does not, on a wake-up, or
/// spuriously; callers re-test their word.
void UTfutexWait(std::atomic<uint32_t> &word, uint32_t expected);

/// Wakes at most count threads sleeping on word.
void UTfutexWake(std::atomic<uint32_t> &word, int count);
