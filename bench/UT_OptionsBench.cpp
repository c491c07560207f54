// The option dictionary against std::unordered_map<std::string, std::variant<...>>: setting 1M
// typed options by name into a fresh dictionary, setting them again over the present ones
// (each store replaces the entry), and getting each back as its type. The values cycle through
// 64-bit integers, bools, doubles and strings; names are 6 to 14 characters, so that std::string keeps
// them inline. Both sides get their names prebuilt: ours as holders whose hashes are cached,
// as the library's names are, the peer's as std::string.
//
// ns_per_op is the time per option. Compare the best of several repetitions on a shared
// machine, e.g.
//     bench_UT_OptionsBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <UT/UT_Options.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace
{
// Times one fixed set of options through both containers, so that the two sides differ only in the
// container under test. data() builds the names, values and lookup order once, and each benchmark
// fetches them before its timed loop. The setAll overloads choose the value type from the index
// modulo 4, and the get benchmarks recover that type from the stored index, so both must keep the
// same mapping. report turns the number of passes into a time per option. The count is 1048576, a
// multiple of 4, so each type gets 262144 options.
constexpr size_t theCount = 1 << 20;

using PeerValue = std::variant<int64_t, bool, double, std::string>;
using PeerMap = std::unordered_map<std::string, PeerValue>;

// Every vector holds theCount elements. names, holders, texts and textHolders are indexed by
// option number i; the lookup vectors are indexed by position k, with lookupNames[k] equal to
// names[order[k]].
struct Data
{
    std::vector<std::string> names;
    std::vector<UT_StringHolder> holders;
    std::vector<size_t> order;                  ///< a random order of the indices
    std::vector<std::string> lookupNames;      ///< names in that order
    std::vector<UT_StringHolder> lookupHolders; ///< the same, as holders of their own
    std::vector<std::string> texts;             ///< string values
    std::vector<UT_StringHolder> textHolders;
};

// The static is filled by the lambda on the first call and shared read-only by all benchmarks
// after that. Calling this inside a timed loop would charge the first pass with the generation.
const Data& data()
{
    static const Data theData = []
    {
        Data d;
        // The fixed seed gives the same names in every run, so repetitions work on the same input.
        std::mt19937_64 rng(9);
        // The array's size counts the terminating zero, hence the minus one when a character is
        // drawn: 37 characters can occur.
        static const char theChars[] = "abcdefghijklmnopqrstuvwxyz_0123456789";
        std::unordered_map<std::string, int> seen;
        // Runs until there are theCount distinct names, not for a fixed number of draws. A
        // repeated name would be stored twice under different indices, and the later value could
        // have another type than the one a lookup expects.
        while (d.names.size() < theCount)
        {
            // The remainder is 0 to 8, which gives the lengths 6 to 14.
            std::string text(6 + rng() % 9, ' ');
            for (char& c : text)
                c = theChars[rng() % (sizeof(theChars) - 1)];
            // emplace reports false in second when the text was drawn before; that draw is
            // dropped.
            if (seen.emplace(text, 0).second)
                d.names.push_back(text);
        }
        for (size_t i = 0; i < theCount; ++i)
            d.order.push_back(i);
        std::shuffle(d.order.begin(), d.order.end(), rng);
        for (size_t i = 0; i < theCount; ++i)
        {
            d.lookupNames.push_back(d.names[d.order[i]]);
            d.holders.emplace_back(d.names[i].c_str());
            // The result is ignored: the call is made here so that hashing happens before any
            // clock runs.
            d.holders.back().hash();
            d.lookupHolders.emplace_back(d.lookupNames[i].c_str());
            d.lookupHolders.back().hash();
            // The texts repeat every 1000 indices. String options have i % 4 == 3, so they use 250
            // of them: "value3", "value7" and so on up to "value999".
            d.texts.push_back("value" + std::to_string(i % 1000));
            d.textHolders.emplace_back(d.texts.back().c_str());
        }
        return d;
    }();
    return theData;
}

// Inserts on an empty dictionary and replaces on a filled one. A name always gets the same type
// and value, so repeated calls leave the same contents.
void setAll(UT_Options& opts, const Data& d)
{
    for (size_t i = 0; i < theCount; ++i)
    {
        switch (i % 4)
        {
        case 0: opts.setInt64(d.holders[i], int64_t(i)); break;
        case 1: opts.setBool(d.holders[i], i & 2); break;
        // Here i is even, so the half is a whole number: i = 6 stores 3.0. The get benchmarks can
        // therefore cast it to an integer without loss.
        case 2: opts.setFloat(d.holders[i], double(i) * 0.5); break;
        default: opts.setString(d.holders[i], d.textHolders[i]); break;
        }
    }
}

// insert_or_assign overwrites the value of a present key, where emplace would leave the old one
// and the repeated pass would store nothing. Each value is wrapped with its exact type, because
// the get benchmark asks the variant for that very alternative.
void setAll(PeerMap& map, const Data& d)
{
    for (size_t i = 0; i < theCount; ++i)
    {
        switch (i % 4)
        {
        case 0: map.insert_or_assign(d.names[i], PeerValue(int64_t(i))); break;
        case 1: map.insert_or_assign(d.names[i], PeerValue(bool(i & 2))); break;
        case 2: map.insert_or_assign(d.names[i], PeerValue(double(i) * 0.5)); break;
        default: map.insert_or_assign(d.names[i], PeerValue(d.texts[i])); break;
        }
    }
}

void report(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
    // kIsRate divides the option count by the measured time and kInvert flips the quotient, which
    // leaves seconds per option. Two passes in 0.2 s are 2097152 options, about 95 ns each,
    // printed as 95n with an SI prefix.
    state.counters["ns_per_op"] = benchmark::Counter(
        double(state.iterations()) * double(theCount),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each pass starts from a new dictionary, so the cost of growing it is part of the figure.
void BM_SetFresh_UT_Options(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
    {
        UT_Options opts;
        setAll(opts, d);
        benchmark::DoNotOptimize(opts.entryCount());
        state.PauseTiming();
        // Emptied while the clock is stopped, so that releasing the entries is not counted; the
        // destructor, which runs after timing resumes, then finds an empty dictionary.
        opts.clear();
        state.ResumeTiming();
    }
    report(state);
}

void BM_SetFresh_StdUnorderedMapVariant(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
    {
        PeerMap map;
        setAll(map, d);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        // As above, the nodes are destroyed off the clock; only what an empty map still holds is
        // released on it.
        map.clear();
        state.ResumeTiming();
    }
    report(state);
}

void BM_SetAgain_UT_Options(benchmark::State& state)
{
    const Data& d = data();
    UT_Options opts;
    // This untimed call inserts the names, so the timed ones find every key present.
    setAll(opts, d);
    for (auto _ : state)
        setAll(opts, d);
    report(state);
}

void BM_SetAgain_StdUnorderedMapVariant(benchmark::State& state)
{
    const Data& d = data();
    PeerMap map;
    // After this the map no longer gains keys, so no timed pass has to grow it.
    setAll(map, d);
    for (auto _ : state)
        setAll(map, d);
    report(state);
}

// order[k] is the index under which the k-th looked-up name was stored, so its remainder tells
// which typed fetch fits. With order[k] = 6 the case is 2, the fetch yields 3.0 and 3 is added to
// the sum.
void BM_Get_UT_Options(benchmark::State& state)
{
    const Data& d = data();
    UT_Options opts;
    setAll(opts, d);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t k = 0; k < theCount; ++k)
        {
            const UT_StringHolder& name = d.lookupHolders[k];
            // The outputs are reset for every option, so a fetch that leaves its output untouched
            // adds 0 and not the previous value.
            int64_t i = 0;
            bool b = false;
            double x = 0;
            UT_StringHolder s;
            switch (d.order[k] % 4)
            {
            case 0: opts.fetchInt64(name, i); sum += i; break;
            case 1: opts.fetchBool(name, b); sum += b; break;
            case 2: opts.fetchFloat(name, x); sum += int64_t(x); break;
            default: opts.fetchString(name, s); sum += s.length(); break;
            }
        }
        // Using the sum keeps the compiler from dropping the fetches that feed it.
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

// Two checks stand between a name and its value: find must hit, and get_if returns null when the
// variant holds another type. Either failure adds nothing to the sum.
void BM_Get_StdUnorderedMapVariant(benchmark::State& state)
{
    const Data& d = data();
    PeerMap map;
    setAll(map, d);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t k = 0; k < theCount; ++k)
        {
            const auto it = map.find(d.lookupNames[k]);
            if (it == map.end())
                continue;
            switch (d.order[k] % 4)
            {
            case 0:
                if (const int64_t* i = std::get_if<int64_t>(&it->second))
                    sum += *i;
                break;
            case 1:
                if (const bool* b = std::get_if<bool>(&it->second))
                    sum += *b;
                break;
            case 2:
                if (const double* x = std::get_if<double>(&it->second))
                    sum += int64_t(*x);
                break;
            default:
                if (const std::string* s = std::get_if<std::string>(&it->second))
                    sum += int64_t(s->size());
                break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}
} // namespace

// The unit applies to the time of a whole pass over all options; ns_per_op is computed separately.
BENCHMARK(BM_SetFresh_UT_Options)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFresh_StdUnorderedMapVariant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetAgain_UT_Options)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetAgain_StdUnorderedMapVariant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get_UT_Options)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get_StdUnorderedMapVariant)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
