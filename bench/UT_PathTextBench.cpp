// Normalising 1M absolute paths (doubled slashes, "." and ".." components, trailing slashes)
// with the mutable string's normalizeAbsolutePath, with and without host rules, against
// std::filesystem::path::lexically_normal. Each case starts from the text and ends with a
// normal path of its own, allocation included.
#include <UT/UT_MutableString.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
const std::vector<std::string>& paths()
{
    static const std::vector<std::string> thePaths = []
    {
        static const char* const parts[] = {"usr", "lib", "share", "x86_64-linux-gnu", ".",
                                            "..",  "",    "include", "quillon", "a.b"};
        std::mt19937 random(17);
        std::vector<std::string> out;
        out.reserve(1000000);
        while (out.size() < 1000000)
        {
            std::string path;
            for (int n = 2 + int(random() % 7); n > 0; --n)
            {
                path += '/';
                path += parts[random() % 10];
            }
            path += random() % 3 ? "/file.txt" : "/";
            // Keep to paths whose ".." stay below the root, which both read alike.
            int depth = 0;
            bool above = false;
            for (size_t at = 1; at <= path.size();)
            {
                size_t end = path.find('/', at);
                if (end == std::string::npos)
                    end = path.size();
                const std::string part = path.substr(at, end - at);
                depth += part == ".." ? -1 : (part.empty() || part == "." ? 0 : 1);
                above = above || depth < 0;
                at = end + 1;
            }
            if (!above)
                out.push_back(path);
        }
        return out;
    }();
    return thePaths;
}

void BM_NormalizeAbsolutePath(benchmark::State& state)
{
    const bool hostRules = state.range(0) != 0;
    paths(); // made before the clock runs
    int64_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        for (const std::string& p : paths())
        {
            UT_MutableString s(p.c_str());
            s.normalizeAbsolutePath(hostRules);
            bytes += s.length();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * int64_t(paths().size()));
}
BENCHMARK(BM_NormalizeAbsolutePath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LexicallyNormal(benchmark::State& state)
{
    paths();
    int64_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        for (const std::string& p : paths())
        {
            const std::filesystem::path normal = std::filesystem::path(p).lexically_normal();
            bytes += int64_t(normal.native().size());
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * int64_t(paths().size()));
}
BENCHMARK(BM_LexicallyNormal)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
