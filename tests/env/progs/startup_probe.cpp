// Prints what the start-up left behind, one "key=value" line each ("(null)" for no value):
//   slot NAME, env NAME and default NAME   for the variables the start-up works on
//   env QTEST_...                          every variable of the environment named so
//   streams                                the limit of open standard streams
//   packages                               the loaded packages in order ("name*" when disabled)
//   steps                                  the start-up steps in the order they ran
// With the argument "partial" it then applies the NAME=VALUE arguments that follow to the
// environment, reloads every variable (the partial pass) and prints the lines again, each
// behind "partial ".
#include <UT/UT_EnvControl.h>
#include <UT/UT_PackageManager.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_StartUp.h>
#include <UT/UT_StdioLimit.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

void dump(const char* prefix)
{
    for (const int32_t index : {ENV_USER, ENV_HOME, ENV_QUILLON_USER_PREF_DIR, ENV_QUILLON_TEMP_DIR,
                                ENV_QUILLON_DESKTOP_DIR, ENV_QUILLON_OS, ENV_QUILLON_AUTHOR,
                                ENV_QUILLON_TERMINAL_COMMAND})
    {
        const char* name = UT_EnvControl::stringVariableName(index);
        std::printf("%sslot %s=%s\n", prefix, name, orNull(UT_EnvControl::getString(index)));
        std::printf("%senv %s=%s\n", prefix, name, orNull(UTgetEnv(name)));
        for (const UT_EnvStringEntry* row = UTenvStringTable; row->name; ++row)
            if (row->index == index)
                std::printf("%sdefault %s=%s\n", prefix, name, orNull(row->defaultValue));
    }
    for (char** e = UTenviron(); *e; ++e)
        if (std::strncmp(*e, "QTEST_", 6) == 0)
            std::printf("%senv %s\n", prefix, *e);
    std::printf("%sstreams=%d\n", prefix, UTmaxOpenStreams());

    std::string names;
    UT_Package::Manager& manager = UT_Package::Manager::instance();
    for (const auto& package : manager.packages())
        names += (names.empty() ? "" : ",") + std::string(package->name.c_str()) +
                 (package->autoLoad ? "" : "!");
    for (const auto& package : manager.disabledPackages())
        names += (names.empty() ? "" : ",") + std::string(package->name.c_str()) + "*";
    std::printf("%spackages=%s\n", prefix, names.c_str());

    std::string steps;
    for (int i = 0; i < UT_StartUpTesting::stepCount(); ++i)
        steps += (i ? "," : "") + std::string(UT_StartUpTesting::stepName(i));
    std::printf("%ssteps=%s\n", prefix, steps.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    dump("");
    if (argc > 1 && std::strcmp(argv[1], "partial") == 0)
    {
        for (int i = 2; i < argc; ++i)
            UTputEnv(argv[i]);
        UT_EnvControl::updateVariable(nullptr, nullptr);
        dump("partial ");
    }
    std::fflush(stdout);
    return 0;
}
