// Runs the start-up package scan over the folders its environment names, with standard error
// on standard output, then prints "QTEST_SCAN=<value>" and the loaded packages' names in order.
#include <UT/UT_EnvControl.h>
#include <UT/UT_PackageManager.h>
#include <UT/UT_ProcessEnv.h>

#include <cstdio>
#include <unistd.h>

int main()
{
    dup2(1, 2);
    UT_EnvControl* env = UT_EnvControl::instance();
    env->loadPackages();
    std::fflush(stderr);
    const char* value = UTgetEnv("QTEST_SCAN");
    std::printf("QTEST_SCAN=%s\n", value ? value : "-");
    for (const auto& package : UT_Package::Manager::instance().packages())
        std::printf("package %s%s\n", package->name.c_str(), package->autoLoad ? " auto" : "");
    return 0;
}
