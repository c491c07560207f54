// Byte counts and durations for people to read: the mutable string's setFromSize and
// setFromDuration against the same texts built with fmt (format_to into a reused string) and
// with snprintf. Each peer picks the unit and the parts as the setters do; the difference is
// the number formatting and the text handling.
#include <UT/UT_MutableString.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_FMT
#include <fmt/format.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
// Times how fast byte counts and durations become readable text, giving the contenders the same
// two precomputed tables. The tables are filled from fixed seeds during static initialization, so
// no random number generation falls inside a timed loop. Each iteration formats one entry and
// steps to the next, wrapping at the end, so the reported time is the time per text. The snprintf
// and fmt loops first call sizeUnit or durationParts to split the number, and that work is timed
// along with their formatting.
constexpr int theCount = 1024;

/// Byte counts spread over every unit, from bytes to petabytes.
std::vector<int64_t> sizes()
{
    std::mt19937_64 random(132);
    std::uniform_int_distribution<int> bits(0, 52);
    std::vector<int64_t> out;
    // The shift is 11 to 63, which leaves 53 bits down to one: the values stay below 2^53 (8 PB),
    // are not negative after the cast, and can be 0 or 1.
    for (int i = 0; i < theCount; ++i)
        out.push_back(int64_t(random() >> (11 + bits(random))));
    return out;
}

/// Durations in milliseconds from a millisecond to days.
std::vector<double> durations()
{
    std::mt19937_64 random(133);
    std::uniform_real_distribution<double> exponent(0, 8.5);
    std::vector<double> out;
    // Exponents spread evenly give each power of ten a like share; the top, 10^8.5 ms, is about
    // 3.7 days, so the branch with days is reached too.
    for (int i = 0; i < theCount; ++i)
        out.push_back(std::pow(10.0, exponent(random)));
    return out;
}

const std::vector<int64_t> theSizes = sizes();
const std::vector<double> theDurations = durations();
const char* const theUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};

/// The unit and value setFromSize chooses, for the peers (counts are not negative here).
void sizeUnit(int64_t bytes, double& value, int& unit)
{
    const auto magnitude = static_cast<uint64_t>(bytes);
    // Below 2^50 the count fits a double exactly. From there on it is first cut to whole TB, and
    // the unit starts at 4 to match: 2^50 becomes 1024 TB, then 1 PB after one pass of the loop.
    value = magnitude < (uint64_t(1) << 50) ? double(magnitude) : double(magnitude >> 40);
    unit = magnitude < (uint64_t(1) << 50) ? 0 : 4;
    while (value >= 1024)
    {
        // The factor is a power of two, so scaling adds no rounding error: 1536 gives 1.5 with
        // unit 1. Even the largest int64_t ends at unit 6, the last entry of theUnits.
        value *= 1.0 / 1024;
        ++unit;
    }
}

/// The parts setFromDuration writes.
struct DurationParts
{
    int64_t days, hours, minutes;
    double seconds;
};

DurationParts durationParts(double milliseconds)
{
    const double s = milliseconds / 1000;
    DurationParts p;
    // The casts drop the fraction, and each step takes the whole part away before the next smaller
    // unit: 93784005 ms is 93784.005 s, then 1 day, 2 hours, 3 minutes and about 4.005 seconds.
    p.days = int64_t(s / 86400);
    double r = s - double(p.days) * 86400;
    p.hours = int64_t(r / 3600);
    r -= double(p.hours) * 3600;
    p.minutes = int64_t(r / 60);
    p.seconds = r - double(p.minutes) * 60;
    return p;
}

void BM_Size_MutableString(benchmark::State& state)
{
    // Declared outside the loop so that one string object takes every result, as in the peers.
    UT_MutableString text;
    int i = 0;
    for (auto _ : state)
    {
        text.setFromSize(theSizes[i], 2);
        benchmark::DoNotOptimize(text.buffer());
        i = (i + 1) % theCount;
    }
}
BENCHMARK(BM_Size_MutableString);

void BM_Size_Snprintf(benchmark::State& state)
{
    std::string text;
    int i = 0;
    for (auto _ : state)
    {
        const int64_t bytes = theSizes[i];
        char buffer[64];
        // The singular has a text of its own, since theUnits holds only the plural "bytes".
        if (bytes == 1)
            text = "1 byte";
        else
        {
            double value;
            int unit;
            sizeUnit(bytes, value, unit);
            // Plain bytes are whole and get no decimals, scaled values get two: 512 gives "512
            // bytes", 1536 gives "1.50 KB".
            std::snprintf(buffer, sizeof(buffer), "%.*f %s", unit ? 2 : 0, value, theUnits[unit]);
            text = buffer;
        }
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % theCount;
    }
}
BENCHMARK(BM_Size_Snprintf);

#ifdef QUILLON_HAVE_FMT
void BM_Size_Fmt(benchmark::State& state)
{
    std::string text;
    int i = 0;
    for (auto _ : state)
    {
        const int64_t bytes = theSizes[i];
        text.clear();
        if (bytes == 1)
            text = "1 byte";
        else
        {
            double value;
            int unit;
            sizeUnit(bytes, value, unit);
            // The inner braces take the precision from the argument after the value, as the star
            // does for snprintf.
            fmt::format_to(std::back_inserter(text), "{:.{}f} {}", value, unit ? 2 : 0,
                           theUnits[unit]);
        }
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % theCount;
    }
}
BENCHMARK(BM_Size_Fmt);
#endif

void BM_Duration_MutableString(benchmark::State& state)
{
    UT_MutableString text;
    int i = 0;
    for (auto _ : state)
    {
        text.setFromDuration(theDurations[i]);
        benchmark::DoNotOptimize(text.buffer());
        i = (i + 1) % theCount;
    }
}
BENCHMARK(BM_Duration_MutableString);

void BM_Duration_Snprintf(benchmark::State& state)
{
    std::string text;
    int i = 0;
    for (auto _ : state)
    {
        const DurationParts p = durationParts(theDurations[i]);
        // The largest part present is written without padding and the smaller ones with it, zeros
        // included: one day exactly is "1d 00h 00m 00.000s". Width 6 counts the point and three
        // decimals, so 4.005 becomes "04.005".
        char buffer[96];
        if (p.days >= 1)
            std::snprintf(buffer, sizeof(buffer), "%lldd %02lldh %02lldm %06.3fs",
                          (long long)p.days, (long long)p.hours, (long long)p.minutes, p.seconds);
        else if (p.hours >= 1)
            std::snprintf(buffer, sizeof(buffer), "%lldh %02lldm %06.3fs", (long long)p.hours,
                          (long long)p.minutes, p.seconds);
        else if (p.minutes >= 1)
            std::snprintf(buffer, sizeof(buffer), "%lldm %06.3fs", (long long)p.minutes,
                          p.seconds);
        else
            std::snprintf(buffer, sizeof(buffer), "%.3fs", p.seconds);
        text = buffer;
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % theCount;
    }
}
BENCHMARK(BM_Duration_Snprintf);

#ifdef QUILLON_HAVE_FMT
void BM_Duration_Fmt(benchmark::State& state)
{
    std::string text;
    int i = 0;
    for (auto _ : state)
    {
        const DurationParts p = durationParts(theDurations[i]);
        text.clear();
        // The iterator appends, so the text must be cleared first or each result would follow the
        // last.
        auto out = std::back_inserter(text);
        if (p.days >= 1)
            fmt::format_to(out, "{}d {:02}h {:02}m {:06.3f}s", p.days, p.hours, p.minutes,
                           p.seconds);
        else if (p.hours >= 1)
            fmt::format_to(out, "{}h {:02}m {:06.3f}s", p.hours, p.minutes, p.seconds);
        else if (p.minutes >= 1)
            fmt::format_to(out, "{}m {:06.3f}s", p.minutes, p.seconds);
        else
            fmt::format_to(out, "{:.3f}s", p.seconds);
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % theCount;
    }
}
BENCHMARK(BM_Duration_Fmt);
#endif
} // namespace

BENCHMARK_MAIN();
