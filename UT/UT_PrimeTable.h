/// The prime table: the capacities of the library's open-addressing tables.
///
/// 137 primes from 5 to 1211322300767; from 89 on each is about 1.2 times the one before, so a
/// table grown to the next prime above twice its size wastes little room.
///
///     UTprimeAbove(10);   // 11
///     UTprimeBelow(11);   // 5: strictly below
#pragma once

#include <cstdint>

/// The first table prime strictly greater than n (5 for every n below 5, negative n included);
/// n itself when n is at least the last prime, 1211322300767.
int64_t UTprimeAbove(int64_t n);

/// The largest table prime strictly less than n; 5 when n is at most 5; n itself when n is
/// greater than the last prime.
int64_t UTprimeBelow(int64_t n);
