// The first load of the environment control, seen from a child process that starts with an
// environment of our choosing and prints every slot it loaded.
#include "UT_EnvTestRows.h"
#include "UT_ExactEnvRun.h"

#include <UT/UT_EnvTables.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/// Runs the slot-dump program (or a copy of it) with exactly the given environment.
ut_ChildRun runDump(std::vector<std::string> env, std::string program = QUILLON_PROG_ENV_DUMP)
{
    return utRunWithEnvironment(program, std::move(env));
}

/// The dump's lines by "kind index": the value text.
std::map<std::string, std::string> slots(const std::string& out)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < out.size())
    {
        size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        const size_t second = line.find(' ', line.find(' ') + 1);
        values[line.substr(0, second)] = line.substr(second + 1);
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return values;
}

std::string key(const ut_EnvTestRow& row)
{
    const std::string kind = row.kind == "bool" ? "int" : row.kind;
    return kind + " " + std::to_string(row.index);
}

double hexValue(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

/// The installation root is given, so that the process start-up does not look for one.
const std::string theRoot = "QROOT=/opt/quillon-test";
} // namespace

// With nothing set, every slot holds its default; aliases set in the environment are ignored,
// and so are variables that a parent process handed down with an empty value. A complete table
// reports nothing.
TEST(UT_EnvControlLoad, UnsetVariablesReadTheirDefaults)
{
    std::vector<std::string> env{theRoot, "QUILLON_VERBOSE_ERROR=", "QUILLON_CONSOLE_LINES=",
                                 "QUILLON_WF_GAMMA=", "QUILLON_TERMINAL_COMMAND="};
    for (const ut_EnvTestRow& row : utEnvTestRows())
        if (row.alias != "-" && row.alias != "QUILLON_VELM_FROM_PATH")
            env.push_back(row.alias + "=1");
    const ut_ChildRun run = runDump(env);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::map<std::string, std::string> values = slots(run.out);
    EXPECT_EQ(values.size(), size_t(264 + 13 + 149));

    for (const ut_EnvTestRow& row : utEnvTestRows())
    {
        SCOPED_TRACE(row.name);
        auto found = values.find(key(row));
        ASSERT_NE(found, values.end());
        const std::string& value = found->second;
        if (row.name == "QROOT")
        {
            EXPECT_EQ(value, "=/opt/quillon-test");
            continue;
        }
        if (!row.hasDefault())
            continue;
        if (row.kind == "bool" || row.kind == "int")
            EXPECT_EQ(value, row.defaultText);
        else if (row.kind == "float")
            EXPECT_EQ(hexValue(value), double(float(utEnvTestNumber(row.defaultText))));
        else if (std::optional<std::string> def = utEnvTestString(row.defaultText))
            EXPECT_EQ(value, "=" + *def);
        else
            EXPECT_EQ(value, "-");
    }
}

// Every variable set: on/off values to the opposite of their default, numbers beyond a bound
// (clamped), strings to a text of their own. The folders that the start-up itself makes or
// scans are real ones; USER loses its blanks.
TEST(UT_EnvControlLoad, SetVariablesAreParsedAndClamped)
{
    char folder[] = "/tmp/envcontrol-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string prefs = std::string(folder) + "/19.0";
    std::vector<std::string> env{theRoot, "QUILLON_USER_PREF_DIR=" + prefs,
                                 std::string("QUILLON_TEMP_DIR=") + folder,
                                 std::string("QUILLON_PACKAGE_DIR=") + folder};
    std::map<std::string, std::string> expected{
        {"string " + std::to_string(ENV_QUILLON_USER_PREF_DIR), "=" + prefs},
        {"string " + std::to_string(ENV_QUILLON_TEMP_DIR), std::string("=") + folder},
        {"string " + std::to_string(ENV_USER), "=text_of_USER"}};
    bool low = false;
    for (const ut_EnvTestRow& row : utEnvTestRows())
    {
        if (row.name == "QROOT" || row.name == "QUILLON_USER_PREF_DIR" ||
            row.name == "QUILLON_TEMP_DIR" || row.name == "QUILLON_PACKAGE_DIR")
            continue;
        std::string value;
        if (row.kind == "bool")
        {
            const bool on = row.name == "QUILLON_EXPERIMENTAL" || row.defaultText != "1";
            value = row.name == "QUILLON_EXPERIMENTAL" ? "pomvel" : on ? "1" : "0";
            expected[key(row)] = on ? "1" : "0";
        }
        else if (row.kind == "int")
        {
            if (!row.hasBounds())
                continue;
            // Alternately far below the min and far above the max.
            low = !low;
            value = low ? "-99999999999" : "0x7FFFFFFF";
            expected[key(row)] = low ? row.minText : row.maxText;
        }
        else if (row.kind == "float")
        {
            low = !low;
            value = low ? "-1e300" : "1e300";
            char hex[64];
            std::snprintf(hex, sizeof(hex), "%a",
                          double(float(utEnvTestNumber(low ? row.minText : row.maxText))));
            expected[key(row)] = hex;
        }
        else
        {
            value = "text of " + row.name;
            expected.emplace(key(row), "=" + value);
        }
        env.push_back(row.name + "=" + value);
    }
    const ut_ChildRun run = runDump(env);
    std::remove((prefs + "/quillon.env").c_str());
    rmdir(prefs.c_str());
    rmdir(folder);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    // QUILLON_PACKAGE_VERBOSE is on, so the package scan prints its (empty: QUILLON_PACKAGE_SKIP
    // is on too) log; QUILLON_DISABLE_SSE and QUILLON_VERBOSE_ERROR are both on, so the
    // start-up's SIMD probe reports that it leaves the SSE kernels off.
    EXPECT_EQ(run.err, "= = = Quillon Package log = = =\n= = = = = = = = = = = = = = = =\n"
                       "Disabling SSE vector functions.\n");
    const std::map<std::string, std::string> values = slots(run.out);
    for (const auto& [slot, value] : expected)
    {
        auto found = values.find(slot);
        ASSERT_NE(found, values.end()) << slot;
        EXPECT_EQ(found->second, value) << slot;
    }
}

// The process start-up runs before the tables are read: a program in a folder named bin, with
// no installation root given, reads the root that the start-up derived from its location.
TEST(UT_EnvControlLoad, ProcessStartUpRunsBeforeTheTablesAreRead)
{
    char folder[] = "/tmp/envcontrol-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    const std::string program = root + "/bin/env_dump";
    ASSERT_EQ(mkdir((root + "/bin").c_str(), 0700), 0);
    {
        std::ifstream in(QUILLON_PROG_ENV_DUMP, std::ios::binary);
        std::ofstream out(program, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);

    const ut_ChildRun run = runDump({}, program);
    std::remove(program.c_str());
    rmdir((root + "/bin").c_str());
    rmdir(root.c_str());
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    EXPECT_EQ(slots(run.out)["string " + std::to_string(ENV_QROOT)], "=" + root);
}
