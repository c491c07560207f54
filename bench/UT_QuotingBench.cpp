// Quoting a million short words: the mutable string's quoted (a new string with escapes for the
// quote, the backslash and every byte that is not printable) against fmt's debug format "{:?}",
// which quotes and escapes a string the same way into a new std::string; and quoteIfNeeded in
// place against appending the quoted form to a text buffer.
#include <UT/UT_MutableString.h>
#include <UT/UT_TextBuffer.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_FMT
#include <fmt/format.h>
#endif

#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int theWords = 1000000;

/// Words of 3 to 12 characters, mostly letters and digits; about one in eight holds a blank,
/// a quote, a backslash or a control character.
std::vector<std::string> words()
{
    std::mt19937 random(134);
    std::uniform_int_distribution<int> length(3, 12), letter(0, 61), odd(0, 63);
    const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const char specials[] = {' ', '"', '\\', '\t', '\n', '\x01'};
    std::vector<std::string> out;
    out.reserve(theWords);
    for (int i = 0; i < theWords; ++i)
    {
        std::string w;
        for (int n = length(random); n > 0; --n)
        {
            const int o = odd(random);
            w += o < 6 ? specials[o] : alphabet[letter(random)];
        }
        out.push_back(w);
    }
    return out;
}

const std::vector<std::string>& theWordList()
{
    static const std::vector<std::string> list = words();
    return list;
}

void BM_Quoted_MutableString(benchmark::State& state)
{
    const auto& list = theWordList();
    for (auto _ : state)
    {
        for (const std::string& w : list)
        {
            const UT_MutableString q = UT_MutableString(w.c_str()).quoted('"', true);
            benchmark::DoNotOptimize(q.buffer());
        }
    }
    state.SetItemsProcessed(state.iterations() * theWords);
}
BENCHMARK(BM_Quoted_MutableString)->Unit(benchmark::kMillisecond);

#ifdef QUILLON_HAVE_FMT
void BM_Quoted_FmtDebug(benchmark::State& state)
{
    const auto& list = theWordList();
    for (auto _ : state)
    {
        for (const std::string& w : list)
        {
            const std::string q = fmt::format("{:?}", fmt::string_view(w));
            benchmark::DoNotOptimize(q.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * theWords);
}
BENCHMARK(BM_Quoted_FmtDebug)->Unit(benchmark::kMillisecond);
#endif

void BM_QuoteIfNeeded_MutableString(benchmark::State& state)
{
    const auto& list = theWordList();
    for (auto _ : state)
    {
        for (const std::string& w : list)
        {
            UT_MutableString q(w.c_str()); // borrowed: only words that need quotes are copied
            q.quoteIfNeeded(false);
            benchmark::DoNotOptimize(q.buffer());
        }
    }
    state.SetItemsProcessed(state.iterations() * theWords);
}
BENCHMARK(BM_QuoteIfNeeded_MutableString)->Unit(benchmark::kMillisecond);

void BM_AppendQuoted_TextBuffer(benchmark::State& state)
{
    const auto& list = theWordList();
    for (auto _ : state)
    {
        UT_TextBuffer all;
        for (const std::string& w : list)
            all.appendQuoted(w.c_str(), false);
        benchmark::DoNotOptimize(all.c_str());
    }
    state.SetItemsProcessed(state.iterations() * theWords);
}
BENCHMARK(BM_AppendQuoted_TextBuffer)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
