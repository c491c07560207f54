// Number printing and parsing against std::to_chars / std::from_chars and snprintf / strtod,
// on the same values. Each benchmark runs over a pool of 2^18 values per iteration; the
// items/s figure counts numbers. The pool is that large on purpose: over a short pool that
// repeats, the branch predictor learns the sequence of number lengths, and code whose branches
// it can learn looks twice as fast as it is on text it has not seen.
//
// The machines this runs on are noisy: compare the best of several repetitions, e.g.
//     bench_UT_NumberBench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <UT/UT_NumberParse.h>
#include <UT/UT_NumberWrite.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Times number formatting and parsing by running competing implementations over identical pools of
// pseudo-random values. The number pools come from fixed seeds, and the text pools are printed
// from the number pools, so printing and parsing work on related data. A benchmark body fetches
// its pool by reference first and then hands a per-item lambda to runOver, which holds the timed
// loop and sets the item count. Pools are function-local statics, built on first use and constant
// afterwards, so their cost stays outside the timed loop.
constexpr size_t theCount = 262144;

/// Integers of every length: uniform bit patterns shifted right by a random amount.
const std::vector<uint64_t>& unsignedValues()
{
    // The lambda runs once, at the first call. The library may call a benchmark function several
    // times while it settles on an iteration count, and those calls then share one pool instead of
    // generating it again.
    static const std::vector<uint64_t> values = []
    {
        std::mt19937_64 rng(1);
        std::vector<uint64_t> v(theCount);
        // The shift is 0 to 63, never 64, which would be undefined for a 64-bit value. A shift of
        // 0 keeps up to 20 decimal digits, while a shift of 63 leaves just 0 or 1, so zero can
        // occur in the pool.
        for (uint64_t& x : v)
            x = rng() >> (rng() % 64);
        return v;
    }();
    return values;
}

const std::vector<int64_t>& signedValues()
{
    static const std::vector<int64_t> values = []
    {
        std::mt19937_64 rng(2);
        std::vector<int64_t> v(theCount);
        for (int64_t& x : v)
        {
            // Shifting by at least 1 clears the top bit, so the value fits int64_t and the
            // negation below cannot overflow. The most negative int64_t therefore never appears in
            // the pool.
            x = int64_t(rng() >> (1 + rng() % 63));
            // A further draw decides the sign, so it does not depend on the length chosen above.
            if (rng() & 1)
                x = -x;
        }
        return v;
    }();
    return values;
}

/// Doubles as a program meets them: half of them of any magnitude (random finite bit
/// patterns), half in a human range with a few decimals.
const std::vector<double>& doubleValues()
{
    // Even positions hold the random bit patterns and odd positions the human-range values.
    // humanDoubles() relies on this layout when it picks out the odd positions, so change both
    // together.
    static const std::vector<double> values = []
    {
        std::mt19937_64 rng(3);
        std::vector<double> v(theCount);
        for (size_t i = 0; i < theCount; ++i)
        {
            double d;
            do
            {
                // Copying the bytes reinterprets the integer as a double without breaking the
                // aliasing rules. About one pattern in 2048 has all exponent bits set, meaning
                // infinity or NaN, and is drawn again.
                uint64_t bits = rng();
                std::memcpy(&d, &bits, sizeof(d));
            } while (!std::isfinite(d));
            // The remainder 0 to 19999999 is moved to -10000000 to 9999999 and divided by 1000,
            // giving -10000 to 9999.999. A remainder of 12345678, for example, becomes 2345678 and
            // then 2345.678. The cast to int64_t must come before the subtraction, because
            // unsigned arithmetic would wrap around instead of going negative.
            if (i % 2)
                d = double(int64_t(rng() % 20000000) - 10000000) / 1000.0;
            v[i] = d;
        }
        return v;
    }();
    return values;
}

const std::vector<float>& floatValues()
{
    static const std::vector<float> values = []
    {
        std::vector<float> v;
        // A double too large for a float is scaled down so that no infinity enters the pool: 1e305
        // becomes about 1e5, and even the largest double, near 1.8e308, ends near 1.8e8.
        for (double d : doubleValues())
            v.push_back(std::isfinite(float(d)) ? float(d) : float(d * 1e-300));
        return v;
    }();
    return values;
}

// Prints each value with a printf format that must consume exactly one double. The general formats
// passed in fit the 64-byte buffer easily, as %.17g needs at most 24 characters. A fixed format
// would be cut short here, since 1e308 alone has 309 integer digits.
std::vector<std::string> texts(const char* format, const std::vector<double>& values)
{
    std::vector<std::string> t;
    for (double d : values)
    {
        char buf[64];
        std::snprintf(buf, sizeof(buf), format, d);
        t.emplace_back(buf);
    }
    return t;
}

const std::vector<std::string>& unsignedTexts()
{
    // Holds the decimal form of the very numbers the printing benchmarks use, in the same order,
    // so the parsers see the same mix of lengths and only valid, in-range input.
    static const std::vector<std::string> t = []
    {
        std::vector<std::string> r;
        for (uint64_t v : unsignedValues())
            r.push_back(std::to_string(v));
        return r;
    }();
    return t;
}

const std::vector<std::string>& signedTexts()
{
    static const std::vector<std::string> t = []
    {
        std::vector<std::string> r;
        for (int64_t v : signedValues())
            r.push_back(std::to_string(v));
        return r;
    }();
    return t;
}

const std::vector<std::string>& roundTripTexts()
{
    // Seventeen significant digits are enough to identify any double exactly, so these texts make
    // a parser do the full correctly rounded conversion.
    static const std::vector<std::string> t = texts("%.17g", doubleValues());
    return t;
}

const std::vector<std::string>& shortTexts()
{
    // Six significant digits lose precision but give short mantissas, a lighter case for a parser
    // than the 17-digit texts of the same values.
    static const std::vector<std::string> t = texts("%.6g", doubleValues());
    return t;
}

const std::vector<std::string>& floatTexts()
{
    static const std::vector<std::string> t = []
    {
        std::vector<std::string> r;
        for (float f : floatValues())
        {
            char buf[64];
            // Nine significant digits identify any float exactly. The cast to double is exact too,
            // so the text describes the float itself.
            std::snprintf(buf, sizeof(buf), "%.9g", double(f));
            r.emplace_back(buf);
        }
        return r;
    }();
    return t;
}

// One benchmark iteration is a whole pass over the pool, so ten iterations over 262144 values
// count as 2621440 items. Body is a template parameter rather than a std::function, which lets the
// compiler inline the lambda and keeps an indirect call out of the measured time.
template <typename Body> void runOver(benchmark::State& state, size_t count, Body body)
{
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
            body(i);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// ---------------------------------------------------------------------------------------------
// Integer printing

void BM_WriteUInt64_UT(benchmark::State& state)
{
    const auto& v = unsignedValues();
    // 32 bytes cover the longest results: 20 characters for a 64-bit decimal, sign included, and
    // 16 for hexadecimal, plus a terminator.
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                // DoNotOptimize keeps the returned value alive, and ClobberMemory makes the
                // compiler treat memory as observed, so the digits stored in buf are not dropped
                // as dead writes.
                benchmark::DoNotOptimize(UTwriteInteger(buf, sizeof(buf), v[i], 10, 0, 0));
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteUInt64_UT);

void BM_WriteUInt64_ToChars(benchmark::State& state)
{
    const auto& v = unsignedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                // to_chars writes no terminating null and reports the end through ptr, whereas
                // snprintf terminates its text and also interprets a format string on each call.
                benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof(buf), v[i]).ptr);
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteUInt64_ToChars);

void BM_WriteUInt64_Snprintf(benchmark::State& state)
{
    const auto& v = unsignedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%" PRIu64, v[i]));
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteUInt64_Snprintf);

void BM_WriteInt64_UT(benchmark::State& state)
{
    const auto& v = signedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(UTwriteInteger(buf, sizeof(buf), v[i], 10, 0, 0));
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteInt64_UT);

void BM_WriteInt64_ToChars(benchmark::State& state)
{
    const auto& v = signedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof(buf), v[i]).ptr);
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteInt64_ToChars);

void BM_WriteInt64_Snprintf(benchmark::State& state)
{
    const auto& v = signedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%" PRId64, v[i]));
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteInt64_Snprintf);

void BM_WriteHex64_UT(benchmark::State& state)
{
    const auto& v = unsignedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(UTwriteInteger(buf, sizeof(buf), v[i], 16, 0, 0));
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteHex64_UT);

void BM_WriteHex64_ToChars(benchmark::State& state)
{
    const auto& v = unsignedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                // to_chars gives lower-case digits without a prefix, the same text as the PRIx64
                // conversion in the snprintf case.
                benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof(buf), v[i], 16).ptr);
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteHex64_ToChars);

void BM_WriteHex64_Snprintf(benchmark::State& state)
{
    const auto& v = unsignedValues();
    char buf[32];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%" PRIx64, v[i]));
                benchmark::ClobberMemory();
            });
}
BENCHMARK(BM_WriteHex64_Snprintf);

// ---------------------------------------------------------------------------------------------
// Integer parsing

void BM_ParseUInt64_UT(benchmark::State& state)
{
    const auto& t = unsignedTexts();
    runOver(state, t.size(),
            [&](size_t i)
            {
                uint64_t v = 0;
                // The end pointer is set again for each text because its address is passed to the
                // parser.
                const char* end = t[i].data() + t[i].size();
                benchmark::DoNotOptimize(UTparseInteger(t[i].data(), &end, &v, 10, 0));
                benchmark::DoNotOptimize(v);
            });
}
BENCHMARK(BM_ParseUInt64_UT);

void BM_ParseUInt64_FromChars(benchmark::State& state)
{
    const auto& t = unsignedTexts();
    runOver(state, t.size(),
            [&](size_t i)
            {
                uint64_t v = 0;
                // from_chars is bounded by the end pointer and needs no terminator. It leaves v
                // untouched on failure, which is why v is initialised.
                benchmark::DoNotOptimize(
                    std::from_chars(t[i].data(), t[i].data() + t[i].size(), v).ptr);
                benchmark::DoNotOptimize(v);
            });
}
BENCHMARK(BM_ParseUInt64_FromChars);

void BM_ParseUInt64_Strtoull(benchmark::State& state)
{
    const auto& t = unsignedTexts();
    runOver(state, t.size(),
            [&](size_t i)
            {
                char* end;
                // strtoull has no length argument and stops at the first character that is not a
                // digit, so it needs the null-terminated c_str(). The number is the return value,
                // so no separate v has to be kept alive.
                benchmark::DoNotOptimize(std::strtoull(t[i].c_str(), &end, 10));
            });
}
BENCHMARK(BM_ParseUInt64_Strtoull);

void BM_ParseInt64_UT(benchmark::State& state)
{
    const auto& t = signedTexts();
    runOver(state, t.size(),
            [&](size_t i)
            {
                int64_t v = 0;
                const char* end = t[i].data() + t[i].size();
                benchmark::DoNotOptimize(UTparseInteger(t[i].data(), &end, &v, 10, 0));
                benchmark::DoNotOptimize(v);
            });
}
BENCHMARK(BM_ParseInt64_UT);

void BM_ParseInt64_FromChars(benchmark::State& state)
{
    const auto& t = signedTexts();
    runOver(state, t.size(),
            [&](size_t i)
            {
                int64_t v = 0;
                benchmark::DoNotOptimize(
                    std::from_chars(t[i].data(), t[i].data() + t[i].size(), v).ptr);
                benchmark::DoNotOptimize(v);
            });
}
BENCHMARK(BM_ParseInt64_FromChars);

void BM_ParseInt64_Strtoll(benchmark::State& state)
{
    const auto& t = signedTexts();
    runOver(state, t.size(),
            [&](size_t i)
            {
                char* end;
                benchmark::DoNotOptimize(std::strtoll(t[i].c_str(), &end, 10));
            });
}
BENCHMARK(BM_ParseInt64_Strtoll);

// ---------------------------------------------------------------------------------------------
// Float printing: general style with 17 and 8 significant digits, fixed with 6 decimals,
// exponent with 8, float with 9 significant digits.

struct FloatFormat
{
    // One format in the notation of each of the three printers. UTwriteFloat takes style and
    // precision, to_chars takes chars and precision, and snprintf takes only the string, which
    // repeats the precision. Change them together, or the printers will be timed on different
    // output.
    int style;
    int precision;
    std::chars_format chars;
    const char* printf;
};

// In the general style the precision counts significant digits, so 0.1 prints as
// 0.10000000000000001.
constexpr FloatFormat theGeneral17{UT_FLOAT_GENERAL, 17, std::chars_format::general, "%.17g"};
constexpr FloatFormat theGeneral8{UT_FLOAT_GENERAL, 8, std::chars_format::general, "%.8g"};
constexpr FloatFormat theFixed6{UT_FLOAT_FIXED, 6, std::chars_format::fixed, "%.6f"};
// Here the precision counts digits after the point, so 1234.5 prints as 1.23450000e+03, with nine
// significant digits.
constexpr FloatFormat theExponent8{UT_FLOAT_EXPONENT, 8, std::chars_format::scientific, "%.8e"};

template <typename T>
void writeFloatUT(benchmark::State& state, const std::vector<T>& v, FloatFormat f)
{
    // Large enough for the widest fixed output of a double: a sign, 309 integer digits, the point
    // and six decimals make 317 characters.
    char buf[400];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(
                    UTwriteFloat(buf, sizeof(buf), v[i], f.precision, f.style, 0));
                benchmark::ClobberMemory();
            });
}

template <typename T>
void writeFloatToChars(benchmark::State& state, const std::vector<T>& v, FloatFormat f)
{
    char buf[400];
    runOver(state, v.size(),
            [&](size_t i)
            {
                // Passing a precision selects printf-like output. Without it to_chars would
                // produce the shortest text that reads back exactly, which is different work from
                // what the other two printers do.
                benchmark::DoNotOptimize(
                    std::to_chars(buf, buf + sizeof(buf), v[i], f.chars, f.precision).ptr);
                benchmark::ClobberMemory();
            });
}

template <typename T>
void writeFloatSnprintf(benchmark::State& state, const std::vector<T>& v, FloatFormat f)
{
    char buf[400];
    runOver(state, v.size(),
            [&](size_t i)
            {
                benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), f.printf, double(v[i])));
                benchmark::ClobberMemory();
            });
}

// The fixed style prints every integer digit of values up to 1e308: measure it on the values
// in a human range only, as a fixed format is used for.
const std::vector<double>& humanDoubles()
{
    static const std::vector<double> values = []
    {
        std::vector<double> v;
        // Starting at 1 and stepping by 2 takes the odd positions of doubleValues(), the values
        // between -10000 and 9999.999, which fill half of the pool.
        for (size_t i = 1; i < doubleValues().size(); i += 2)
            v.push_back(doubleValues()[i]);
        std::mt19937_64 rng(4);
        // The other half is non-negative. A 53-bit integer, which a double holds exactly, is
        // divided by a power of two from 2^0 to 2^59, so results range from below 2^53, about
        // 9e15, down to small fractions.
        while (v.size() < theCount)
            v.push_back(std::ldexp(double(rng() >> 11), -int(rng() % 60)));
        return v;
    }();
    return values;
}

// Defines and registers three benchmarks per use, for example BM_WriteDoubleGeneral17_UT. The
// values argument is pasted into the function bodies, so a pool is built when its benchmark runs
// and not at registration. The last line has no semicolon because the place of use supplies it.
#define UT_FLOAT_WRITE_BENCH(name, values, format)                                                 \
    void BM_Write##name##_UT(benchmark::State& s)                                                  \
    {                                                                                              \
        writeFloatUT(s, values, format);                                                           \
    }                                                                                              \
    BENCHMARK(BM_Write##name##_UT);                                                                \
    void BM_Write##name##_ToChars(benchmark::State& s)                                             \
    {                                                                                              \
        writeFloatToChars(s, values, format);                                                      \
    }                                                                                              \
    BENCHMARK(BM_Write##name##_ToChars);                                                           \
    void BM_Write##name##_Snprintf(benchmark::State& s)                                            \
    {                                                                                              \
        writeFloatSnprintf(s, values, format);                                                     \
    }                                                                                              \
    BENCHMARK(BM_Write##name##_Snprintf)

UT_FLOAT_WRITE_BENCH(DoubleGeneral17, doubleValues(), theGeneral17);
UT_FLOAT_WRITE_BENCH(DoubleGeneral8, doubleValues(), theGeneral8);
UT_FLOAT_WRITE_BENCH(DoubleExponent8, doubleValues(), theExponent8);
UT_FLOAT_WRITE_BENCH(DoubleFixed6, humanDoubles(), theFixed6);
// The parentheses around the FloatFormat are required: the preprocessor does not group by braces
// and would split the initialiser at its commas into extra macro arguments.
UT_FLOAT_WRITE_BENCH(FloatGeneral9, floatValues(),
                     (FloatFormat{UT_FLOAT_GENERAL, 9, std::chars_format::general, "%.9g"}));

// ---------------------------------------------------------------------------------------------
// Float parsing

template <typename T> void parseFloatUT(benchmark::State& state, const std::vector<std::string>& t)
{
    runOver(state, t.size(),
            [&](size_t i)
            {
                T v{};
                const char* end = t[i].data() + t[i].size();
                // The type of v selects float or double parsing, so float texts are converted
                // directly and not through a double, which could round twice.
                benchmark::DoNotOptimize(UTparseFloat(t[i].data(), &end, &v, 0));
                benchmark::DoNotOptimize(v);
            });
}

template <typename T>
void parseFloatFromChars(benchmark::State& state, const std::vector<std::string>& t)
{
    runOver(state, t.size(),
            [&](size_t i)
            {
                T v{};
                // The default format accepts both plain and exponent notation, and the %g texts
                // contain both.
                benchmark::DoNotOptimize(
                    std::from_chars(t[i].data(), t[i].data() + t[i].size(), v).ptr);
                benchmark::DoNotOptimize(v);
            });
}

void parseDoubleStrtod(benchmark::State& state, const std::vector<std::string>& t)
{
    runOver(state, t.size(),
            [&](size_t i)
            {
                char* end;
                // strtod takes its decimal point from the current C locale, which from_chars
                // ignores.
                benchmark::DoNotOptimize(std::strtod(t[i].c_str(), &end));
            });
}

void parseFloatStrtof(benchmark::State& state, const std::vector<std::string>& t)
{
    runOver(state, t.size(),
            [&](size_t i)
            {
                char* end;
                // A separate function from the strtod one, because the C library selects the
                // result type by function name and not by argument type.
                benchmark::DoNotOptimize(std::strtof(t[i].c_str(), &end));
            });
}

void BM_ParseDouble17_UT(benchmark::State& s)
{
    parseFloatUT<double>(s, roundTripTexts());
}
BENCHMARK(BM_ParseDouble17_UT);
void BM_ParseDouble17_FromChars(benchmark::State& s)
{
    parseFloatFromChars<double>(s, roundTripTexts());
}
BENCHMARK(BM_ParseDouble17_FromChars);
void BM_ParseDouble17_Strtod(benchmark::State& s)
{
    parseDoubleStrtod(s, roundTripTexts());
}
BENCHMARK(BM_ParseDouble17_Strtod);

void BM_ParseDouble6_UT(benchmark::State& s)
{
    parseFloatUT<double>(s, shortTexts());
}
BENCHMARK(BM_ParseDouble6_UT);
void BM_ParseDouble6_FromChars(benchmark::State& s)
{
    parseFloatFromChars<double>(s, shortTexts());
}
BENCHMARK(BM_ParseDouble6_FromChars);
void BM_ParseDouble6_Strtod(benchmark::State& s)
{
    parseDoubleStrtod(s, shortTexts());
}
BENCHMARK(BM_ParseDouble6_Strtod);

void BM_ParseFloat9_UT(benchmark::State& s)
{
    parseFloatUT<float>(s, floatTexts());
}
BENCHMARK(BM_ParseFloat9_UT);
void BM_ParseFloat9_FromChars(benchmark::State& s)
{
    parseFloatFromChars<float>(s, floatTexts());
}
BENCHMARK(BM_ParseFloat9_FromChars);
void BM_ParseFloat9_Strtof(benchmark::State& s)
{
    parseFloatStrtof(s, floatTexts());
}
BENCHMARK(BM_ParseFloat9_Strtof);

} // namespace

// Supplies main, which runs the benchmarks registered during static initialisation. A benchmark
// excluded by a command-line filter never calls its pool function.
BENCHMARK_MAIN();
