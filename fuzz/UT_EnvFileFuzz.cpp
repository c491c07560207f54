// Fuzzes the environment-file reader: the input is written to a file and read with and without
// overrides; the process environment is put back after each run. Checks: an existing file
// always reads (true), reading ends, and every variable left in the environment reads back.
#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

extern char** environ;

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::map<std::string, std::string> snapshot()
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return vars;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/quillon-envfuzz-XXXXXX";
        const int fd = mkstemp(name);
        check(fd >= 0);
        close(fd);
        return std::string(name);
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const std::map<std::string, std::string> before = snapshot();
    check(UT_EnvControl::parseEnvironmentFile(path.c_str(), true));
    check(UT_EnvControl::parseEnvironmentFile(path.c_str(), false));

    const std::map<std::string, std::string> after = snapshot();
    for (const auto& [name, value] : after)
    {
        check(UTgetEnv(name.c_str()) != nullptr);
        if (!before.count(name))
            UTunsetEnv(name.c_str());
    }
    for (const auto& [name, value] : before)
        UTsetEnv(name.c_str(), value.c_str());
    return 0;
}
