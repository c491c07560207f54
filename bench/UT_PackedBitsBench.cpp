// Packed bits against boost::dynamic_bitset (64-bit blocks) on 1M bits: AND with another array,
// complementing, counting the ones, setting a range, comparing two equal arrays, finding the one
// set bit near the end, and appending bits one at a time. The argument is the bit count.
//
// Compare the best of several repetitions on a shared machine, e.g.
//     bench_UT_PackedBitsBench --benchmark_repetitions=5
//         --benchmark_enable_random_interleaving=true
#include <UT/UT_PackedBits.h>

#include <benchmark/benchmark.h>
#include <boost/dynamic_bitset.hpp>

#include <random>

namespace
{
using Bitset = boost::dynamic_bitset<uint64_t>;

// Runs each bit operation on UT_PackedBits and on the boost bitset in turn, with matching code and
// equal data. randomPair derives both forms from one seed, and each benchmark then works on one
// member of the pair. Most report bytes through setBytes, while the append benchmarks report bits
// as items. The size of 1048576 bits is 131072 bytes or 16384 words of 64 bits.
constexpr int64_t theBits = 1 << 20;

/// The same random bits in both forms.
struct Pair
{
    UT_PackedBits ours;
    Bitset theirs;
};

// Equal n and seed give equal bits, which the comparison benchmarks rely on. Ours is filled a word
// at a time, then copied bit by bit into the peer.
Pair randomPair(int64_t n, unsigned seed)
{
    Pair p{UT_PackedBits(n), Bitset(size_t(n))};
    std::mt19937_64 rng(seed);
    // Rounds up to whole words: n = 100 gives 163 / 64 = 2.
    for (int64_t w = 0; w < (n + 63) / 64; ++w)
        p.ours.words()[w] = rng();
    // A random last word also fills positions past n; with n = 100 that is 28 of its bits. They
    // are cleared so that only the n real bits carry data.
    p.ours.clearUnusedBits();
    for (int64_t i = 0; i < n; ++i)
        p.theirs[size_t(i)] = p.ours.getBit(i);
    return p;
}

void setBytes(benchmark::State& state, int64_t n)
{
    // Eight bits make a byte, and n is the number of bits handled per pass.
    state.SetBytesProcessed(state.iterations() * n / 8);
}

void BM_AndOurs(benchmark::State& state)
{
    // Different seeds, so that the operands differ at the start.
    Pair a = randomPair(state.range(0), 1), b = randomPair(state.range(0), 2);
    for (auto _ : state)
    {
        a.ours &= b.ours;
        // (a & b) | b equals b, so from the end of the first pass on a holds the bits of b. The
        // cost of whole-word operations does not depend on these values.
        a.ours |= b.ours; // keeps the bits from draining to zero
        benchmark::DoNotOptimize(a.ours.words());
    }
    setBytes(state, state.range(0));
}

void BM_AndBoost(benchmark::State& state)
{
    Pair a = randomPair(state.range(0), 1), b = randomPair(state.range(0), 2);
    for (auto _ : state)
    {
        a.theirs &= b.theirs;
        a.theirs |= b.theirs;
        benchmark::DoNotOptimize(a.theirs);
    }
    // One pass of n bits is counted for the two operations together, as on our side, so the two
    // figures compare directly.
    setBytes(state, state.range(0));
}

void BM_ToggleAllOurs(benchmark::State& state)
{
    Pair a = randomPair(state.range(0), 1);
    for (auto _ : state)
    {
        // Each pass undoes the one before, so the data alternates between two states.
        a.ours.toggleAll();
        benchmark::DoNotOptimize(a.ours.words());
    }
    setBytes(state, state.range(0));
}

void BM_ToggleAllBoost(benchmark::State& state)
{
    Pair a = randomPair(state.range(0), 1);
    for (auto _ : state)
    {
        a.theirs.flip();
        benchmark::DoNotOptimize(a.theirs);
    }
    setBytes(state, state.range(0));
}

void BM_CountOurs(benchmark::State& state)
{
    const Pair a = randomPair(state.range(0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.ours.countOnes());
    setBytes(state, state.range(0));
}

void BM_CountBoost(benchmark::State& state)
{
    const Pair a = randomPair(state.range(0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.theirs.count());
    setBytes(state, state.range(0));
}

// The second range lies inside the first and clears most of what it set, so each pass has to write
// both ones and zeros. The offsets are not multiples of 64, which brings in partial words at the
// edges.
void BM_SetRangeOurs(benchmark::State& state)
{
    Pair a = randomPair(state.range(0), 1);
    const int64_t n = state.range(0);
    for (auto _ : state)
    {
        a.ours.setRange(3, n - 7, true);
        a.ours.setRange(5, n - 11, false);
        benchmark::DoNotOptimize(a.ours.words());
    }
    setBytes(state, 2 * n);
}

void BM_SetRangeBoost(benchmark::State& state)
{
    Pair a = randomPair(state.range(0), 1);
    // Unsigned, so n - 11 would wrap round for fewer than 11 bits; any size registered for this
    // benchmark must be at least that.
    const size_t n = size_t(state.range(0));
    for (auto _ : state)
    {
        // The arguments are position and length. For 1048576 bits this sets 3 to 1048571, and the
        // next call clears 5 to 1048569.
        a.theirs.set(3, n - 7, true);
        a.theirs.set(5, n - 11, false);
        benchmark::DoNotOptimize(a.theirs);
    }
    // Two ranges of nearly n bits are written per pass, hence the factor 2.
    setBytes(state, 2 * int64_t(n));
}

void BM_EqualOurs(benchmark::State& state)
{
    // The same seed twice gives equal arrays, so the comparison finds no difference at which it
    // could stop early.
    const Pair a = randomPair(state.range(0), 1), b = randomPair(state.range(0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.ours == b.ours);
    setBytes(state, state.range(0));
}

void BM_EqualBoost(benchmark::State& state)
{
    const Pair a = randomPair(state.range(0), 1), b = randomPair(state.range(0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.theirs == b.theirs);
    setBytes(state, state.range(0));
}

void BM_FindFirstOurs(benchmark::State& state)
{
    UT_PackedBits bits(state.range(0));
    // For 1048576 bits this is bit 1048573, in the last of 16384 words, so the search must pass
    // 16383 empty ones first. The size must be at least 3.
    bits.setBit(state.range(0) - 3, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(bits.findFirst());
    setBytes(state, state.range(0));
}

void BM_FindFirstBoost(benchmark::State& state)
{
    // The constructor leaves all bits zero, so the one set below is the only hit.
    Bitset bits(size_t(state.range(0)));
    bits[size_t(state.range(0) - 3)] = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(bits.find_first());
    setBytes(state, state.range(0));
}

// Position i equals the current size, so every insert lands at the end. The array is new in each
// pass, which puts its growth and release on the clock.
void BM_AppendOurs(benchmark::State& state)
{
    for (auto _ : state)
    {
        UT_PackedBits bits;
        for (int64_t i = 0; i < state.range(0); ++i)
            bits.insert(i, i & 1);
        benchmark::DoNotOptimize(bits.words());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AppendBoost(benchmark::State& state)
{
    for (auto _ : state)
    {
        Bitset bits;
        // push_back is the peer's way to append; the values alternate 0, 1 as on our side.
        for (int64_t i = 0; i < state.range(0); ++i)
            bits.push_back(i & 1);
        benchmark::DoNotOptimize(bits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The argument reaches the benchmarks as state.range(0), so other sizes can be added here without
// touching their bodies.
BENCHMARK(BM_AndOurs)->Arg(theBits);
BENCHMARK(BM_AndBoost)->Arg(theBits);
BENCHMARK(BM_ToggleAllOurs)->Arg(theBits);
BENCHMARK(BM_ToggleAllBoost)->Arg(theBits);
BENCHMARK(BM_CountOurs)->Arg(theBits);
BENCHMARK(BM_CountBoost)->Arg(theBits);
BENCHMARK(BM_SetRangeOurs)->Arg(theBits);
BENCHMARK(BM_SetRangeBoost)->Arg(theBits);
BENCHMARK(BM_EqualOurs)->Arg(theBits);
BENCHMARK(BM_EqualBoost)->Arg(theBits);
BENCHMARK(BM_FindFirstOurs)->Arg(theBits);
BENCHMARK(BM_FindFirstBoost)->Arg(theBits);
BENCHMARK(BM_AppendOurs)->Arg(theBits);
BENCHMARK(BM_AppendBoost)->Arg(theBits);
} // namespace

BENCHMARK_MAIN();
