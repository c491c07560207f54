// The cost of classifying a path, with none and with some registered root prefixes (the path
// map registers each of its sources), on one thread and on several at once.

#include <UT/UT_PathMap.h>
#include <UT/UT_PathUtil.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
/// Registers prefixes up to count; registration is never undone, so the counts only grow.
void utRegisterPrefixes(int count)
{
    static int theRegistered = 0;
    for (; theRegistered < count; ++theRegistered)
        UTregisterPathRootPrefix(("bench" + std::to_string(theRegistered) + ":").c_str());
}

/// Paths of each kind: rooted by '/', by a drive, by "//", relative, and one that only the last
/// registered prefix roots.
void BM_IsAbsolutePath(benchmark::State& state)
{
    const int prefixes = int(state.range(0));
    if (state.thread_index() == 0)
        utRegisterPrefixes(prefixes);
    const std::string registered = prefixes ? "bench" + std::to_string(prefixes - 1) + ":/f" : "x";
    const char* paths[] = {"/usr/lib/a", "C:/work/a", "//host/share", "docs/a.txt",
                           registered.c_str()};
    for (auto _ : state)
        for (const char* path : paths)
            benchmark::DoNotOptimize(UTisAbsolutePath(path));
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(paths)));
}
BENCHMARK(BM_IsAbsolutePath)->Arg(0)->Arg(8)->Arg(64)->Threads(1)->Threads(4)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
