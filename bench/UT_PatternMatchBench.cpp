// Matching 100 000 file names: single globs against fnmatch(3), with and without path mode
// (FNM_PATHNAME); a compiled pattern list against the plain list form and against trying each
// of its globs in turn; the regular-expression wrapper against std::regex and RE2 on searches
// and whole-name matches. Every case counts the names that matched, and the counts agree.
#include <UT/UT_MultiMatchPattern.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PatternMatch.h>
#include <UT/UT_RegularExpression.h>

#include <benchmark/benchmark.h>

#include <fnmatch.h>

#if QUILLON_HAVE_RE2
#include <re2/re2.h>
#endif

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace
{
/// Paths of one to three folders and a name with a number and an extension.
const std::vector<std::string>& names()
{
    static const std::vector<std::string> theNames = []
    {
        static const char* const folders[] = {"src", "include", "test", "build", "docs", "lib"};
        static const char* const stems[] = {"main", "parser", "test_io", "README", "util",
                                            "Makefile", "config", "stream"};
        static const char* const extensions[] = {".cpp", ".h", ".o", ".txt", ".tmp", "", ".c"};
        std::mt19937 random(11);
        std::vector<std::string> out;
        for (int i = 0; i < 100000; ++i)
        {
            std::string name;
            for (int depth = 1 + int(random() % 3); depth > 0; --depth)
                name += std::string(folders[random() % 6]) + "/";
            name += stems[random() % 8];
            if (random() % 2)
                name += "_" + std::to_string(random() % 1000);
            name += extensions[random() % 7];
            out.push_back(name);
        }
        return out;
    }();
    return theNames;
}

const char* const theGlobs[] = {"*.cpp", "*/test_*_1*.h", "src/*.c*", "*main*.?"};
// Path-mode globs without "**", which fnmatch does not have, so both count the same names.
const char* const thePathGlobs[] = {"src/*.cpp", "*/*/test_*.h", "*/*/util_*", "lib/*/*.o"};

void BM_GlobMatch(benchmark::State& state)
{
    const bool pathMode = state.range(0) != 0;
    const char* const* globs = pathMode ? thePathGlobs : theGlobs;
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
            for (int g = 0; g < 4; ++g)
                count += UTglobMatch(name.c_str(), globs[g], true, pathMode);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()) * 4);
}
BENCHMARK(BM_GlobMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GlobFnmatch(benchmark::State& state)
{
    const bool pathMode = state.range(0) != 0;
    const char* const* globs = pathMode ? thePathGlobs : theGlobs;
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
            for (int g = 0; g < 4; ++g)
                count += fnmatch(globs[g], name.c_str(), pathMode ? FNM_PATHNAME : 0) == 0;
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()) * 4);
}
BENCHMARK(BM_GlobFnmatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// A filter list as settings hold them: many plain names and some globs of both polarities.
std::string filterList()
{
    std::string list;
    for (int i = 0; i < 40; ++i)
        list += "src/parser_" + std::to_string(i * 7) + ".cpp, ";
    list += "Makefile, README.txt, *.o, ^*/test_*, *.tmp, ^build/*, docs/*.txt";
    for (int i = 0; i < 40; ++i)
        list += ", include/util_" + std::to_string(i * 3) + ".h";
    return list;
}

void BM_ListCompiled(benchmark::State& state)
{
    UT_MultiMatchPatternPtr filter;
    UT_MultiMatchPattern::build(filter, filterList().c_str(), true, ", ");
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
            count += UT_MultiMatchPattern::match(name.c_str(), filter, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()));
}
BENCHMARK(BM_ListCompiled)->Unit(benchmark::kMillisecond);

void BM_ListPlain(benchmark::State& state)
{
    const std::string list = filterList();
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
            count += UTmatchPatternList(UT_MutableString(name.c_str()), list.c_str(), true, ", ",
                                        nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()));
}
BENCHMARK(BM_ListPlain)->Unit(benchmark::kMillisecond);

/// Each glob of the list in turn with the list's rule (the last one tried that matches
/// decides), the items split beforehand.
void BM_ListEachGlobInTurn(benchmark::State& state)
{
    struct Item
    {
        std::string glob;
        bool exclusion;
    };
    std::vector<Item> items;
    const std::string list = filterList();
    for (size_t at = 0; at < list.size();)
    {
        size_t end = list.find(", ", at);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(at, end - at);
        const bool exclusion = item[0] == '^';
        items.push_back({exclusion ? item.substr(1) : item, exclusion});
        at = end + 2;
    }
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
        {
            bool result = false;
            for (const Item& item : items)
                if (item.exclusion == result && UTglobMatch(name.c_str(), item.glob.c_str(), true, false))
                    result = !item.exclusion;
            count += result;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()));
}
BENCHMARK(BM_ListEachGlobInTurn)->Unit(benchmark::kMillisecond);

// --- Regular expressions ------------------------------------------------------------------------

const char* const theSearchPattern = "[a-z]+_[0-9]+\\.(cpp|h)";
const char* const theMatchPattern = "(src|lib)/([a-z]+/)*[a-z_]+[0-9]*\\.c(pp)?";

void BM_RegexWrapper(benchmark::State& state)
{
    const bool whole = state.range(0) != 0;
    UT_RegularExpression re;
    re.compile(whole ? theMatchPattern : theSearchPattern, true);
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
            count += whole ? re.match(name.c_str()) : re.search(name.c_str());
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()));
}
BENCHMARK(BM_RegexWrapper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RegexStd(benchmark::State& state)
{
    const bool whole = state.range(0) != 0;
    const std::regex re(whole ? theMatchPattern : theSearchPattern, std::regex::ECMAScript);
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
            count += whole ? std::regex_match(name, re) : std::regex_search(name, re);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()));
}
BENCHMARK(BM_RegexStd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if QUILLON_HAVE_RE2
void BM_RegexRE2(benchmark::State& state)
{
    const bool whole = state.range(0) != 0;
    const re2::RE2 re(whole ? theMatchPattern : theSearchPattern);
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
            count += whole ? re2::RE2::FullMatch(name, re) : re2::RE2::PartialMatch(name, re);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()));
}
BENCHMARK(BM_RegexRE2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
} // namespace

BENCHMARK_MAIN();
