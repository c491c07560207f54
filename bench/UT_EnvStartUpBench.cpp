// The cost of the library's start-up as the server pays it: the server binary started with
// 0, 10 or 200 configuration packages in its preference folder, timed from the exec until the
// process has ended. The server is given a stray word, so that right after its start-up (the
// environment control's full load, packages and environment file included) main prints the
// usage and exits; that tail is a few microseconds. The peer is the exec of /bin/true, the
// floor any process start pays on this machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

/// A private folder with one preference folder per package count, removed at exit.
struct ut_BenchFolders
{
    fs::path root;
    ut_BenchFolders()
    {
        char pattern[] = "/tmp/quillon-startup-bench-XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "home");
        for (const int count : {0, 10, 200})
        {
            const fs::path packages = root / ("p" + std::to_string(count)) / "quillon19.0" / "packages";
            fs::create_directories(packages);
            for (int i = 0; i < count; ++i)
            {
                const std::string n = std::to_string(i);
                std::ofstream(packages / ("bench" + n + ".json"))
                    << "{\"env\": [{\"QBENCH_A" << n << "\": \"a" << n << "\"}, {\"QBENCH_B" << n
                    << "\": \"$QBENCH_A" << n << "/b\"}]}\n";
            }
        }
    }
    ~ut_BenchFolders()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

ut_BenchFolders& folders()
{
    static ut_BenchFolders theFolders;
    return theFolders;
}

/// Starts program with the arguments and the environment, its output to /dev/null, and waits.
bool run(const char* program, std::vector<std::string> args, std::vector<std::string> env)
{
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
}

void BM_ServerStartUp(benchmark::State& state)
{
    const fs::path& root = folders().root;
    const std::string prefs = (root / ("p" + std::to_string(state.range(0))) / "quillon__QVER__").string();
    const std::vector<std::string> env = {"HOME=" + (root / "home").string(),
                                          "PATH=/usr/bin:/bin", "QUILLON_USER_PREF_DIR=" + prefs};
    // The first run writes the environment file's template; the runs timed read it.
    run(QUILLON_SERVER_BINARY, {"stray"}, env);
    for (auto _ : state)
        if (!run(QUILLON_SERVER_BINARY, {"stray"}, env))
        {
            state.SkipWithError("the server did not start");
            break;
        }
    state.counters["packages"] = static_cast<double>(state.range(0));
}

void BM_ExecTrue(benchmark::State& state)
{
    for (auto _ : state)
        run("/bin/true", {}, {"PATH=/usr/bin:/bin"});
}
} // namespace

BENCHMARK(BM_ServerStartUp)->Arg(0)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExecTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
