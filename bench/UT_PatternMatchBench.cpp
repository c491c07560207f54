// Matching 100 000 file names: single globs against fnmatch(3), with and without path mode
// (FNM_PATHNAME); a compiled pattern list against the plain list form and against trying each
// of its globs in turn; the regular-expression wrapper against the engine it wraps (raw
// Boost.Xpressive over pointers, called as it comes and with its results object kept from call
// to call), std::regex and RE2 on searches and whole-name matches. Every case counts the names
// that matched, and the counts agree. The wrapper's callers in the library
// stand beside them: the shell rule's keyword search over command lines, and the shared string's
// whole-text match, which compiles its pattern on every call.
#include <UT/UT_MultiMatchPattern.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PatternMatch.h>
#include <UT/UT_RegularExpression.h>
#include <UT/UT_ShellCommand.h>
#include <UT/UT_StringHolder.h>

#include <benchmark/benchmark.h>
#include <boost/xpressive/xpressive_dynamic.hpp>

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

/// The engine the wrapper is built on, unguarded, over the same pointers: called as it comes
/// (a results object of its own each time), and with one results object for every call, so
/// that it makes its stack of group states once (the engine at its best).
void BM_RegexXpressive(benchmark::State& state)
{
    namespace xp = boost::xpressive;
    const bool whole = state.range(0) != 0;
    const bool keptResults = state.range(1) != 0;
    const xp::cregex re = xp::cregex::compile(whole ? theMatchPattern : theSearchPattern,
                                              xp::regex_constants::ECMAScript);
    xp::cmatch kept;
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& name : names())
        {
            const char* begin = name.c_str();
            const char* end = begin + name.size();
            xp::cmatch fresh;
            xp::cmatch& results = keptResults ? kept : fresh;
            count += whole ? xp::regex_match(begin, end, results, re)
                           : xp::regex_search(begin, end, results, re);
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(names().size()));
}
BENCHMARK(BM_RegexXpressive)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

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

/// Command lines as the pipe processes get them: programs with names as arguments, built-ins,
/// assignments and shell keywords.
const std::vector<std::string>& commands()
{
    static const std::vector<std::string> theCommands = []
    {
        static const char* const heads[] = {"grep -n main ", "cd ", "ls -l ", "CC=gcc make -C ",
                                            "if test -f ", "wc -l ", "source ", "cat "};
        std::vector<std::string> out;
        for (size_t i = 0; i < names().size(); ++i)
            out.push_back(heads[i % 8] + names()[i]);
        return out;
    }();
    return theCommands;
}

void BM_NeedsShell(benchmark::State& state)
{
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const std::string& command : commands())
            count += UTneedsShell(command.c_str());
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(commands().size()));
}
BENCHMARK(BM_NeedsShell)->Unit(benchmark::kMillisecond);

/// A compilation and a whole-text match per name, over the first 10 000 names.
void BM_MatchesRegex(benchmark::State& state)
{
    std::vector<UT_StringHolder> holders;
    for (size_t i = 0; i < 10000; ++i)
        holders.emplace_back(names()[i].c_str());
    int64_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        for (const UT_StringHolder& name : holders)
            count += name.matchesRegex(theMatchPattern);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(holders.size()));
}
BENCHMARK(BM_MatchesRegex)->Unit(benchmark::kMillisecond);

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
