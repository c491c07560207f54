// Finding a file on a search path of 20 folders (a hit in the first folder, a hit in the last,
// a miss) against the same loop with std::filesystem::is_regular_file; and collecting the ".txt"
// files of a tree of 100 000 files (1 000 folders of 100 files, two levels deep) with the search
// path's collection against std::filesystem::recursive_directory_iterator. The folders are made
// once in a private temporary folder and removed at the end; every case runs with a warm cache.
#include <UT/UT_MutableString.h>
#include <UT/UT_PathMap.h>
#include <UT/UT_SearchPath.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/// The folders of the benchmarks, removed when the program ends.
struct Fixture
{
    Fixture()
    {
        // mkdtemp replaces the six X in place, so it needs a writable buffer, and root can be
        // taken from pattern only afterwards.
        std::string pattern = (fs::temp_directory_path() / "quillon-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        std::string list;
        // Builds the same folders in the same order twice: as a vector for the std::filesystem
        // loop and as a semicolon-separated list for the search path. Both contenders must see one
        // order for first and last to mean the same.
        for (int i = 0; i < 20; ++i)
        {
            const std::string folder = root + "/path" + std::to_string(i);
            fs::create_directory(folder);
            folders.push_back(folder);
            list += (i ? ";" : "") + folder;
        }
        // A hit on last.txt comes after 19 folders without it; none.txt is never made, so a miss
        // has to go through all 20.
        touch(folders.front() + "/first.txt");
        touch(folders.back() + "/last.txt");
        path = std::make_unique<UT_SearchPath>(list.c_str(), -1, nullptr, 0);

        tree = root + "/tree";
        fs::create_directory(tree);
        // 10 × 100 folders of 100 files make 100 000. Both collecting benchmarks check for that
        // number, so change them together.
        for (int a = 0; a < 10; ++a)
        {
            const std::string level1 = tree + "/d" + std::to_string(a);
            fs::create_directory(level1);
            for (int b = 0; b < 100; ++b)
            {
                const std::string level2 = level1 + "/e" + std::to_string(b);
                fs::create_directory(level2);
                for (int c = 0; c < 100; ++c)
                    touch(level2 + "/f" + std::to_string(c) + ".txt");
            }
        }
        treePath = std::make_unique<UT_SearchPath>(tree.c_str(), -1, nullptr, 0);
        UT_PathMap::instance(); // read once, outside the timed loops
    }
    // Runs when the static in fixture() is destroyed at normal program exit; an abort skips it and
    // leaves the folders behind.
    ~Fixture() { fs::remove_all(root); }

    // Makes an empty file. O_EXCL turns a name that already exists into an abort, so a repeated
    // name cannot quietly lower the file count.
    static void touch(const std::string& file)
    {
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        if (fd < 0)
            std::abort();
        // Closed at once, as 100 000 open files would exceed the usual descriptor limit.
        close(fd);
    }

    std::string root, tree;
    std::vector<std::string> folders;
    // Pointers because the search paths can be built only once the constructor body has made up
    // the folder names.
    std::unique_ptr<UT_SearchPath> path, treePath;
};

Fixture& fixture()
{
    // Built on the first call. Each benchmark calls this ahead of its timed loop, so making the
    // tree is not measured, though even a single filtered case has to wait for it.
    static Fixture theFixture;
    return theFixture;
}

void findOnPath(benchmark::State& state, const char* name)
{
    const UT_SearchPath& path = *fixture().path;
    // Kept across iterations, unlike the candidate strings of the std::filesystem loop, which are
    // built anew for each folder.
    UT_MutableString found;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(path.findFile(name, found));
        benchmark::DoNotOptimize(found.buffer());
    }
}

void findWithFilesystem(benchmark::State& state, const char* name)
{
    const std::vector<std::string>& folders = fixture().folders;
    std::string found;
    for (auto _ : state)
    {
        // Without this a miss would still show the hit of the pass before.
        found.clear();
        for (const std::string& folder : folders)
        {
            std::string candidate = folder + "/" + name;
            std::error_code error;
            // The overload with an error code returns false for a missing file instead of
            // throwing, which would swamp the cost of a miss.
            if (fs::is_regular_file(candidate, error))
            {
                found = std::move(candidate);
                // The first folder that has the file wins, so the cost grows with the position of
                // the hit.
                break;
            }
        }
        benchmark::DoNotOptimize(found.data());
    }
}

void BM_FindFileHitFirst(benchmark::State& state) { findOnPath(state, "first.txt"); }
void BM_FindFileHitLast(benchmark::State& state) { findOnPath(state, "last.txt"); }
void BM_FindFileMiss(benchmark::State& state) { findOnPath(state, "none.txt"); }
void BM_FilesystemHitFirst(benchmark::State& state) { findWithFilesystem(state, "first.txt"); }
void BM_FilesystemHitLast(benchmark::State& state) { findWithFilesystem(state, "last.txt"); }
void BM_FilesystemMiss(benchmark::State& state) { findWithFilesystem(state, "none.txt"); }

void BM_CollectFiles(benchmark::State& state)
{
    const UT_SearchPath& path = *fixture().treePath;
    const bool avoidRevisits = state.range(0) != 0;
    for (auto _ : state)
    {
        // Made inside the loop, so growing and freeing the result is timed, as it is for the
        // vector in the std::filesystem case.
        UT_StringArray out;
        const int n = path.collectFilesWithExtension(".txt", true, out, true, avoidRevisits);
        if (n != 100000)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_RecursiveDirectoryIterator(benchmark::State& state)
{
    const std::string& tree = fixture().tree;
    for (auto _ : state)
    {
        std::vector<std::string> out;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree))
        {
            const std::string& text = entry.path().native();
            const size_t dot = text.rfind('.');
            // The dot must lie in the last path component: in "/a.b/f1" a slash follows it, so
            // there is no extension. Folders such as "d0" drop out the same way, with no file type
            // query. The comparison ignores case, so ".TXT" counts too.
            if (dot != std::string::npos && text.find('/', dot) == std::string::npos &&
                strcasecmp(text.c_str() + dot, ".txt") == 0)
                out.push_back(text);
        }
        if (out.size() != 100000)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_FindFileHitFirst);
BENCHMARK(BM_FilesystemHitFirst);
BENCHMARK(BM_FindFileHitLast);
BENCHMARK(BM_FilesystemHitLast);
BENCHMARK(BM_FindFileMiss);
BENCHMARK(BM_FilesystemMiss);
// The argument is avoidRevisits, so the collection is timed without and with it.
BENCHMARK(BM_CollectFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
