// Package information: the JSON text of loaded packages (valid for python3's json, keys in their
// order, secrets hidden), "{}" without packages, the environment map, and the variable dump.
#include "../support/Oracle.h"
#include "../support/ProcessState.h"
#include "../system/TestFolder.h"

#include <UT/UT_PackageInfo.h>
#include <UT/UT_PackageManager.h>

#include <gtest/gtest.h>

#include <string>

using UT_Package::Manager;

TEST(UT_PackageInfo, NoPackagesIsAnEmptyMap)
{
    Manager manager;
    EXPECT_EQ(UT_Package::packageInfo({}, manager), "{}");
    EXPECT_EQ(UT_Package::packageInfo({"/a.json", "/b.json"}, manager), "{}");
    // Both headings are printed even when there is nothing to list under them.
    EXPECT_STREQ(manager.variables().dump().c_str(), "===Var info===\n===Env Var values===\n");
}

TEST(UT_PackageInfo, PackagesAsJson)
{
    // The packages' variables are applied to the process: QUILLON_PATH among them.
    support::SavedVariables saved{"QUILLON_PATH", "QTEST_INFO_TOKEN", "QTEST_INFO_V"};
    saved.set("QUILLON_PACKAGE_SKIP", std::nullopt);
    TestFolder root;
    root.makeFolder("p");
    // The list under "custom" shows up below as its first element only, and "show" appears twice,
    // as the flag False and as the attribute '0'. The env entry whose value is true is not
    // accepted and leads to the two warnings.
    root.writeFile("p/full.json", R"({"version": "2.1", "show": false, "custom": ["first", "second"],
        "path": ["/q1", "/q2"],
        "env": [{"QTEST_INFO_V": "v"}, {"QTEST_INFO_TOKEN": "s3cret"}, {"var": "X", "value": true}]})");
    // An empty package shows which keys are written regardless: Version, Attributes and Warnings
    // are missing from its entry below.
    root.writeFile("p/plain.json", "{}");
    Manager manager;
    ASSERT_TRUE(manager.loadFolders([&] {
        UT_StringArray folders;
        folders.append(UT_StringHolder(root.path("p").c_str()));
        return folders;
    }()));

    const std::string all = UT_Package::packageInfo({}, manager);
    // The whole text is searched, so the secret may not leak through another field either, such as
    // an attribute or a warning.
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
    // Checked by python3's json: key order, flags, attributes, variables and warnings.
    const std::string script =
        "import json,sys\n"
        "d=json.loads(sys.stdin.read())\n"
        "print(list(d))\n"
        "print(list(d['plain']))\n"
        "f=d['full']\n"
        "print(list(f)[:6], f['Version'], f['Show'], f['Attributes'])\n"
        "e=f['Environment variables']\n"
        "print(e['QUILLON_PATH'], e['QTEST_INFO_V'], e['QTEST_INFO_TOKEN'], f['Warnings'])\n";
    // Text that is not valid JSON makes json.loads raise, and python3 then exits with a non-zero
    // code. Its dicts keep insertion order, so list() shows the keys in the order they were
    // written.
    const oracle::Result result = oracle::runPython(script, all);
    ASSERT_TRUE(result.exited(0)) << all;
    EXPECT_EQ(result.output,
              "['full', 'plain']\n"
              "['Show', 'Locked', 'Auto load', 'File path', 'Environment variables']\n"
              "['Version', 'Show', 'Locked', 'Auto load', 'File path', 'Attributes'] 2.1 False "
              "{'show': '0', 'custom': 'first'}\n"
              "['/q1', '/q2'] ['v'] ['***'] "
              "['Unsupported value for: value', 'Unsupported value for: value']\n");

    // A path that matches no loaded package still gets an entry, under the empty name, while the
    // manager without packages above answers "{}" to unknown paths.
    const std::string one = UT_Package::packageInfo({root.path("p/plain.json"), "/none.json"}, manager);
    const oracle::Result picked =
        oracle::runPython("import json,sys\nd=json.loads(sys.stdin.read())\nprint(list(d))\n", one);
    ASSERT_TRUE(picked.exited(0)) << one;
    EXPECT_EQ(picked.output, "['plain', '']\n");

    const std::string dump = manager.variables().dump().c_str();
    EXPECT_NE(dump.find("var=QTEST_INFO_V value=v type=2\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("QTEST_INFO_TOKEN : ***\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("s3cret"), std::string::npos) << dump;
    // Hiding applies to the printed texts only: the lookup still returns the real value.
    EXPECT_STREQ(manager.variables().value("QTEST_INFO_TOKEN").c_str(), "s3cret");
    EXPECT_STREQ(manager.variables().environmentValue("QTEST_INFO_V").c_str(), "v");
    // An unknown name gives an empty value rather than an error.
    EXPECT_EQ(manager.variables().value("QTEST_NOT_A_PACKAGE_VAR").length(), 0);
}
