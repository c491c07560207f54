// The process environment: writes under the lock, the once-per-process start-up (seen from
// child processes started from folders named "bin" and otherwise), and the folder-chain
// creation.
#include <UT/UT_ProcessEnv.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <netdb.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
/// A private temporary folder, removed with everything in it at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "ut_procenv_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        // The kernel names the executable by its resolved path: compare with that form.
        myPath = fs::canonical(pattern).string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(myPath, ignored);
    }
    const std::string& path() const { return myPath; }

private:
    std::string myPath;
};

/// Copies a file into folder (created with its parents) and returns the copy's path.
std::string copyInto(const std::string& file, const std::string& folder)
{
    fs::create_directories(folder);
    fs::path target = fs::path(folder) / fs::path(file).filename();
    fs::copy_file(file, target, fs::copy_options::overwrite_existing);
    return target.string();
}

/// The path of the library this test loaded.
std::string libraryPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&UTgetEnv), &info) || !info.dli_fname)
        return {};
    return fs::absolute(info.dli_fname).string();
}

/// Runs a program with exactly the given environment and returns the variables it printed
/// (nullopt for those it reports unset).
std::map<std::string, std::optional<std::string>> runChild(const std::string& program,
                                                           const std::vector<std::string>& env,
                                                           const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0)
    {
        close(fds[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    std::string output;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof(chunk))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            output.append(chunk, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;

    std::map<std::string, std::optional<std::string>> vars;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        std::string line = output.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            vars[line] = std::nullopt;
        else
            vars[line.substr(0, equals)] = line.substr(equals + 1);
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return vars;
}

/// Passes the sanitizers' settings on to a child.
void addSanitizerOptions(std::vector<std::string>& env)
{
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

/// One start-up seen from a child: where its program (and, optionally, a copy of the library)
/// lies below the temporary folder, its environment and what it must print. "@" stands for
/// the temporary folder; a missing value means "not set".
struct StartupCase
{
    const char* name;
    const char* programFolder;
    const char* libraryFolder; // null: the build's own library
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> expected;
};

const std::optional<std::string> unset;

std::map<std::string, std::optional<std::string>> derivedFrom(const std::string& root,
                                                               const std::string& path)
{
    return {{"QUILLON_VERSION", "19.0.622"},
            {"QROOT", root},
            {"QLN", root},
            {"QLNB", root + "/bin"},
            {"QLNQLN", root + "/quillon"},
            {"QLNQLNC", root + "/quillon/config"},
            {"QLNQLNP", root + "/quillon/python3.7libs"},
            {"QLNT", root + "/toolkit"},
            {"QLNTB", root + "/toolkit/bin"},
            {"PATH", path},
            {"PYTHONSTARTUP", unset}};
}

std::map<std::string, std::optional<std::string>> noRoot()
{
    return {{"QUILLON_VERSION", "19.0.622"}, {"QROOT", unset},       {"QLN", unset},
            {"QLNB", unset},                 {"QLNQLNP", unset},     {"QLNTB", unset},
            {"PATH", "/usr/bin:/bin"},       {"PYTHONSTARTUP", unset}};
}

std::vector<StartupCase> startupCases()
{
    const std::string basePath = "PATH=/usr/bin:/bin";
    const std::string startup = "PYTHONSTARTUP=/home/u/startup.py";
    auto inst = [](std::map<std::string, std::optional<std::string>> m,
                   std::map<std::string, std::optional<std::string>> changes) {
        for (auto& [k, v] : changes)
            m[k] = v;
        return m;
    };
    return {
        {"program in bin", "inst/bin", nullptr, {basePath, startup}, {},
         derivedFrom("@/inst", "@/inst/bin:@/inst/toolkit/bin:/usr/bin:/bin")},
        {"folder with a blank", "with blank/bin", nullptr, {basePath, startup}, {},
         derivedFrom("@/with blank", "@/with blank/bin:@/with blank/toolkit/bin:/usr/bin:/bin")},
        {"upper-case Bin", "inst/Bin", nullptr, {basePath, startup}, {}, noRoot()},
        {"bin64", "inst/bin64", nullptr, {basePath, startup}, {}, noRoot()},
        {"root set by the user", "inst/bin", nullptr,
         {basePath, startup, "QROOT=/opt/q", "QLNB=/custom", "QUILLON_VERSION=1.0"}, {},
         inst(derivedFrom("/opt/q", "/usr/bin:/bin"), {{"QLNB", "/custom"}})},
        {"derived variable set by the user", "inst/bin", nullptr,
         {basePath, startup, "QLNB=/custom"}, {},
         inst(derivedFrom("@/inst", "/custom:@/inst/toolkit/bin:/usr/bin:/bin"),
              {{"QLNB", "/custom"}})},
        {"empty root from the parent", "inst/bin", nullptr, {basePath, startup, "QROOT="}, {},
         derivedFrom("@/inst", "@/inst/bin:@/inst/toolkit/bin:/usr/bin:/bin")},
        {"no PATH: the reference stays", "inst/bin", nullptr, {startup}, {},
         derivedFrom("@/inst", "@/inst/bin:@/inst/toolkit/bin:%PATH%")},
        {"second call changes nothing", "inst/bin", nullptr, {basePath, startup}, {"again"},
         inst(derivedFrom("@/inst", "@/inst/bin:@/inst/toolkit/bin:/usr/bin:/bin"),
              {{"QROOT", "/elsewhere"}, {"QLN", unset}})},
        {"library in bin", "app", "lib/bin", {basePath, startup}, {},
         derivedFrom("@/lib", "@/lib/bin:@/lib/toolkit/bin:/usr/bin:/bin")},
        {"library in bin64", "app", "lib/bin64", {basePath, startup}, {}, noRoot()},
    };
}
} // namespace

TEST(UT_ProcessEnv, StartupSeenFromChildProcesses)
{
    const std::string library = libraryPath();
    ASSERT_FALSE(library.empty());
    for (const StartupCase& c : startupCases())
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string& root = temp.path();
        std::string program = copyInto(QUILLON_PROG_PROCENV_CHILD, root + "/" + c.programFolder);
        std::vector<std::string> env = c.env;
        addSanitizerOptions(env);
        std::string loadedLibrary = library;
        if (c.libraryFolder)
        {
            loadedLibrary = copyInto(library, root + "/" + c.libraryFolder);
            env.push_back("LD_LIBRARY_PATH=" + root + "/" + c.libraryFolder);
        }

        auto vars = runChild(program, env, c.args);
        EXPECT_EQ(vars["library"], loadedLibrary);
        for (const auto& [name, value] : c.expected)
        {
            std::optional<std::string> want;
            if (value)
                want = replaceAll(*value, "@", root);
            EXPECT_EQ(vars[name], want) << name;
        }
    }
}

TEST(UT_ProcessEnv, SetUnsetAndPut)
{
    const char* name = "UT_PROCENV_TEST_VARIABLE";
    std::string long_value(3000, 'x');
    // UTsetEnv answers whether the environment holds what it was asked for (the sweep of the
    // environment suite covers the system short of memory); the other writes answer nothing.
    const std::optional<bool> none;
    const auto answerless = [](auto write) {
        return [write]() -> std::optional<bool> {
            write();
            return std::nullopt;
        };
    };
    struct Case
    {
        const char* what;
        std::optional<std::string> before;
        std::function<std::optional<bool>()> write;
        std::optional<std::string> after;
        std::optional<bool> answer;
    } cases[] = {
        {"set", unset, [&] { return UTsetEnv(name, "abc"); }, "abc", true},
        {"replace", "old", [&] { return UTsetEnv(name, "new"); }, "new", true},
        {"3000 characters", unset, [&] { return UTsetEnv(name, long_value.c_str()); }, long_value, true},
        {"null value removes", "old", [&] { return UTsetEnv(name, nullptr); }, unset, true},
        {"empty value removes", "old", [&] { return UTsetEnv(name, ""); }, unset, true},
        {"removing an unset one", unset, [&] { return UTsetEnv(name, ""); }, unset, true},
        {"empty name refused", "old", [&] { return UTsetEnv("", "x"); }, "old", false},
        {"null name refused", "old", [&] { return UTsetEnv(nullptr, "x"); }, "old", false},
        {"name with '=' refused", "old", [&] { return UTsetEnv("UT_PROCENV_TEST_VARIABLE=a", "b"); }, "old", false},
        {"unset", "old", answerless([&] { UTunsetEnv(name); }), unset, none},
        {"unset when not set", unset, answerless([&] { UTunsetEnv(name); }), unset, none},
        {"put", unset, answerless([&] { UTputEnv("UT_PROCENV_TEST_VARIABLE=a=b"); }), "a=b", none},
        {"put empty removes", "old", answerless([&] { UTputEnv("UT_PROCENV_TEST_VARIABLE="); }), unset, none},
        {"put without '='", "old", answerless([&] { UTputEnv("UT_PROCENV_TEST_VARIABLE"); }), "old", none},
        {"put without a name", "old", answerless([&] { UTputEnv("=x"); }), "old", none},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.before)
            setenv(name, c.before->c_str(), 1);
        else
            unsetenv(name);
        EXPECT_EQ(c.write(), c.answer);
        const char* value = UTgetEnv(name);
        EXPECT_EQ(value ? std::optional<std::string>(value) : unset, c.after);
        bool inEnviron = false;
        for (char** e = UTenviron(); *e; ++e)
            inEnviron |= std::string(*e).starts_with(std::string(name) + "=");
        EXPECT_EQ(inEnviron, c.after.has_value());
    }
    unsetenv(name);
    EXPECT_EQ(UTgetEnv(nullptr), nullptr);
}

TEST(UT_ProcessEnv, RegistryVariablesAreNeverFound)
{
    setenv("UT_PROCENV_REGISTRY", "/x", 1);
    EXPECT_EQ(UTsetEnvFromRegistry("UT_PROCENV_REGISTRY", "SOFTWARE\\X", "Home", "/bin"), 1);
    unsetenv("UT_PROCENV_REGISTRY");
    EXPECT_EQ(UTsetEnvFromRegistry("UT_PROCENV_REGISTRY", "SOFTWARE\\X", "Home", "/bin"), 2);
    EXPECT_EQ(UTgetEnv("UT_PROCENV_REGISTRY"), nullptr);
}

TEST(UT_ProcessEnv, NetworkAnswerIsKept)
{
    bool first = UTstartupNetwork();
    char host[256] = {};
    bool resolvable = false;
    if (gethostname(host, sizeof(host) - 1) == 0)
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        resolvable = getaddrinfo(host, nullptr, &hints, &found) == 0;
        if (found)
            freeaddrinfo(found);
    }
    EXPECT_EQ(first, resolvable);
    EXPECT_EQ(UTstartupNetwork(), first);
}

TEST(UT_ProcessEnv, CreateDirectories)
{
    TempFolder temp;
    const std::string root = temp.path();
    std::ofstream(root + "/file") << "x";
    fs::create_directory(root + "/d:");

    struct Case
    {
        const char* path; // below the temporary folder
        bool result;
        std::vector<const char*> folders; // that exist afterwards
    } cases[] = {
        {"/a/b/c", true, {"/a", "/a/b", "/a/b/c"}},
        {"/x/y/", true, {"/x", "/x/y"}},
        {"/m//n", true, {"/m", "/m//n"}},
        {"/a/b", true, {"/a/b"}},
        {"/d:/one/two/", true, {"/d:/one", "/d:/one/two"}},
        {"/e:/one", false, {}},
        {"/file/sub", false, {}},
        {"/file", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string path = root + c.path;
        EXPECT_EQ(UTcreateDirectories(path.c_str(), 0755), c.result);
        for (const char* folder : c.folders)
            EXPECT_TRUE(fs::is_directory(root + folder)) << folder;
    }
    // The part before the ':' is never created.
    EXPECT_FALSE(fs::exists(root + "/e:"));
    EXPECT_FALSE(UTcreateDirectories(nullptr, 0));
}
