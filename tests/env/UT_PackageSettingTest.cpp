// Setting entries: JSON snippets of a package's "env", "path" and attribute keys read into entry
// trees, with the warnings each form gives, the package-path replacement and the hand-over of
// the values to the package variables.
#include "../support/ProcessState.h"

#include <UT/UT_Package.h>
#include <UT/UT_PackageVariables.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using UT_Package::Entry;
using UT_Package::Package;

namespace
{

// Strings are quoted and bools and numbers are not, so the text "1" shows as '1' and the number 1
// as 1. The trees can then tell whether a JSON value kept its type.
std::string valueText(const UT_Package::utils::Value& value)
{
    if (const bool* b = value.get<bool>())
        return *b ? "true" : "false";
    if (const std::string* s = value.get<std::string>())
        return "'" + *s + "'";
    UT_TextBuffer text;
    UT_Package::utils::Value::toText(value, text);
    return text.c_str();
}

/// An entry tree as "name/type/method=values(children)"; "!" marks an inactive entry and "-"
/// an entry without a name.
std::string tree(const Entry& entry)
{
    std::string out = entry.active ? "" : "!";
    // Type and method follow as plain numbers, so the expected trees pin the numeric values of
    // both enumerations.
    out += entry.name.length() ? entry.name.c_str() : "-";
    out += "/" + std::to_string(entry.type) + "/" + std::to_string(entry.method);
    // An entry without values gets no "=" at all, while one holding an empty string shows "=''".
    for (int64_t i = 0; i < entry.values.size(); ++i)
        out += (i ? "," : "=") + valueText(entry.values[i]);
    if (entry.children.size())
    {
        out += "(";
        for (int64_t i = 0; i < entry.children.size(); ++i)
            out += (i ? " " : "") + tree(entry.children[i]);
        out += ")";
    }
    return out;
}

/// The package read from text, named "pkg" in folder "/pkgs".
std::shared_ptr<Package> read(const std::string& json)
{
    // The package is filled from memory, so neither the folder nor the file has to exist. The
    // folder only matters where the package path is substituted.
    auto package = std::make_shared<Package>(UT_StringHolder("/pkgs"), UT_StringHolder("pkg.json"));
    package->parseText(json.data(), static_cast<int64_t>(json.size()));
    return package;
}

// Entries of all settings are joined with " | ". A setting that produced no entry leaves no trace,
// so an empty result means that nothing was read.
std::string trees(const Package& package)
{
    std::string out;
    for (const auto& setting : package.settings)
        for (const Entry& entry : setting->entries())
            out += (out.empty() ? "" : " | ") + tree(entry);
    return out;
}

/// The variables a package sets: evaluated, registered and processed.
struct Processed
{
    // The order matters: evaluation prepares the entries, registration makes the package known to
    // the variables, and only then are the values handed over. The log is attached first so that
    // it is in place for all three steps.
    explicit Processed(Package& package)
    {
        vars.setLog(&log);
        package.evaluate();
        package.registerPackage(vars);
        package.process(vars);
    }

    // Declared before the variables, which are given its address, so that it is destroyed after
    // them.
    UT_Package::Log log;
    UT_Package::Variables vars;
};

std::string lines(const UT_StringArray& messages)
{
    std::string out;
    for (const UT_StringHolder& m : messages)
        out += std::string(out.empty() ? "" : "; ") + m.c_str();
    return out;
}

} // namespace

TEST(UT_PackageSetting, EnvSnippetsGiveEntryTreesAndWarnings)
{
    // An env value gives one entry for the array, one for each object and one for each value:
    // [{"QTEST_ONE": "text"}] is -/0/2(-/0/2(QTEST_ONE/2/2='text')). Method 1 is "append"; 2 is
    // used where none is given or the word is not known, such as "Append" with a capital.
    // QUILLON_PATH has type 1, PATH and PYTHONPATH have 0, and other names have 2 unless their
    // value is an array, which gives 0.
    struct Case
    {
        const char* env;
        const char* tree;
        const char* warnings;
    };
    // The conditions compare with 1.0, so the expected trees hold for any running application from
    // 1.0 upwards. A condition that fails drops its value without a warning and leaves the
    // surrounding entry empty.
    const Case cases[] = {
        {R"([{"var": "PATH", "method": "append", "value": ["/a", "/b"]}])",
         "-/0/1(-/0/1(PATH/0/1(PATH/0/1='/a' PATH/0/1='/b')))", ""},
        {R"([{"QTEST_ONE": "text"}])", "-/0/2(-/0/2(QTEST_ONE/2/2='text'))", ""},
        // Every key of a named object makes an entry of its own.
        {R"([{"QTEST_ONE": "1", "PATH": 2}])", "-/0/2(-/0/2(QTEST_ONE/2/2='1' PATH/0/2=2))", ""},
        {R"([{"QTEST_ONE": ["/x", "/y"]}])",
         "-/0/2(-/0/2(QTEST_ONE/0/2(QTEST_ONE/0/2='/x' QTEST_ONE/0/2='/y')))", ""},
        {R"([{"var": "QUILLON_PATH", "value": "/q"}, {"var": "PYTHONPATH", "value": "/p"}])",
         "-/0/2(-/0/2(QUILLON_PATH/1/2='/q') -/0/2(PYTHONPATH/0/2='/p'))", ""},
        // Failed keys are reported a second time by the entry-key reader.
        {R"([{"var": "QTEST_M", "method": "Append", "value": "v"}])",
         "-/0/2(-/0/2(QTEST_M/2/2='v'))",
         "Unsupported method value: Append; Unsupported method value: Append"},
        {R"([{"var": "QTEST_V", "value": true}])", "-/0/2(-/0/2(QTEST_V/2/2))",
         "Unsupported value for: value; Unsupported value for: value"},
        {R"([{"var": 3, "value": "v"}])", "-/0/2(-/0/2(-/2/2='v'))", "Unsupported value for: var"},
        // The condition key comes after "method", which does not lex.
        {R"([{"method": "append", "quillon_version >= '1.0'": "/c"}])", "-/0/1(-/0/1='/c')", ""},
        {R"([{"quillon_version < '1.0'": "/c"}])", "-/0/2", ""},
        {R"([{"quillon_version >= '1.0'": 7}, {"quillon_version >= '1.0'": false}])",
         "-/0/2(-/0/2=7 -/0/2=false)", ""},
        // A holding condition with an array: read again as a named object.
        {R"([{"quillon_version >= '1.0'": ["/a"]}])",
         "-/0/2(-/0/2(quillon_version >= '1.0'/0/2(quillon_version >= '1.0'/0/2='/a')))",
         "Unrecoverable error for rule: quillon_version >= '1.0'"},
        {R"([{"QTEST_FLAG": "quillon_version >= '1.0'"}])",
         "-/0/2(-/0/2(QTEST_FLAG/2/2=true))", ""},
        {R"([1, "/a", null])", "-/0/2(-/0/2='/a')",
         "Unsupported value for: ; Unsupported value for: "},
        {R"([{}])", "-/0/2", ""},
        {R"([{"QTEST_B": true}])", "-/0/2", "Unsupported value for: QTEST_B"},
        {R"({"var": "X"})", "", "Unsupported value for: env"},
    };
    for (const Case& c : cases)
    {
        auto package = read(std::string(R"({"env": )") + c.env + "}");
        // The trees are compared straight after reading, without evaluation. Conditions on
        // quillon_version are thus already settled while the JSON is being read.
        EXPECT_EQ(trees(*package), c.tree) << c.env;
        EXPECT_EQ(lines(package->ownLog().warnings()), c.warnings) << c.env;
        // Unusable values are warnings only. Even the snippets that yield no entries do not mark
        // the package as failed.
        EXPECT_FALSE(package->ownLog().hasErrors()) << c.env;
    }
}

TEST(UT_PackageSetting, ListAndAttributeForms)
{
    // The "path" key is shorthand for the variable QUILLON_PATH and takes its name and type.
    // Attribute keys differ in what they keep: "requires" entries carry their key as name,
    // "package_file" and "enable" entries have none. An "enable" text that is not an expression
    // gives an inactive entry with an empty string, not a warning, while a number there is
    // refused.
    struct Case
    {
        const char* json;
        const char* tree;
        // The wording depends on the reader: list forms such as "path" write "Unsupported value
        // for: path" with a colon, attributes such as "enable" write it without one.
        const char* warnings;
    };
    const Case cases[] = {
        {R"({"path": "/p"})", "QUILLON_PATH/1/2='/p'", ""},
        {R"({"path": ["/p", "/q"]})", "QUILLON_PATH/1/2(QUILLON_PATH/1/2='/p' QUILLON_PATH/1/2='/q')",
         ""},
        {R"({"path": {"quillon_version < '1.0'": "/p"}})", "", ""},
        {R"({"path": 4})", "", "Unsupported value for: path"},
        {R"({"package_path": [2, "/x"]})", "-/0/2(-/0/2='/x')", "Unsupported value for: "},
        {R"({"package_file": "a.json"})", "-/2/2='a.json'", ""},
        {R"({"requires": ["a", "b"]})", "requires/0/2(requires/0/2='a' requires/0/2='b')", ""},
        {R"({"recommends": {"quillon_version < '1.0'": "a"}})", "", "Unsupported value for recommends"},
        {R"({"enable": "quillon_version >= '1.0'"})", "-/2/2=true", ""},
        {R"({"enable": "sometimes"})", "!-/2/2=''", ""},
        {R"({"enable": 0})", "", "Unsupported value for enable"},
        {R"({"process_order": "first"})", "", "Unsupported value for process_order"},
        {R"({"custom": 1.5, "other": "quillon_version >= '1.0'", "flag": true})",
         "-/2/2=1.5 | -/2/2=true", "Unsupported value for flag"},
    };
    for (const Case& c : cases)
    {
        auto package = read(c.json);
        EXPECT_EQ(trees(*package), c.tree) << c.json;
        EXPECT_EQ(lines(package->ownLog().warnings()), c.warnings) << c.json;
    }
}

TEST(UT_PackageSetting, PackagePathReferencesAreReplacedInEveryForm)
{
    support::SavedVariables saved{"QUILLON_PACKAGE_PATH"};
    // Deliberately different from the package's folder: if the environment were used for the
    // replacement, "/somewhere/else" would appear in the tree.
    UTsetEnv("QUILLON_PACKAGE_PATH", "/somewhere/else");
    // Covers both spellings, two references within one string, and values that are not strings.
    // The number 5 and the bool have to pass through the replacement unchanged.
    auto package = read(R"({"path": ["$QUILLON_PACKAGE_PATH/bin", "${QUILLON_PACKAGE_PATH}/lib",
                              "$QUILLON_PACKAGE_PATH/a;${QUILLON_PACKAGE_PATH}/b"],
                            "env": [{"QTEST_N": 5}, {"QTEST_T": "quillon_version >= '1.0'"}]})");
    package->evaluate();
    // The env entries come first although "path" is written first in the JSON, so the order of the
    // settings is not the order of the text.
    EXPECT_EQ(trees(*package),
              "-/0/2(-/0/2(QTEST_N/2/2=5) -/0/2(QTEST_T/2/2=true)) | "
              "QUILLON_PATH/1/2(QUILLON_PATH/1/2='/pkgs/bin' QUILLON_PATH/1/2='/pkgs/lib' "
              "QUILLON_PATH/1/2='/pkgs/a;/pkgs/b')");
    // Set before the load, the variable is gone after the package's evaluation.
    EXPECT_EQ(UTgetEnv("QUILLON_PACKAGE_PATH"), nullptr);
}

TEST(UT_PackageSetting, ProcessHandsValuesOverNestedFirst)
{
    auto package = read(R"({"env": [{"var": "PATH", "method": "append", "value": ["/a", "/b"]},
                                    {"QTEST_PLAIN": "x"}],
                            "path": "/q"})");
    // The package is held by the shared pointer above, which outlives the variables that it
    // registers with.
    Processed processed(*package);
    const UT_Package::Variables& vars = processed.vars;
    // Ends the test early if a value is missing, because the next lines index the array and
    // dereference a lookup.
    ASSERT_EQ(vars.values().size(), 3);
    // Appending adds /a and then /b, each followed by the separator, including the last. PATH uses
    // ":" while QUILLON_PATH, a SearchPath variable, uses ";", hence "/q;" below.
    EXPECT_STREQ(vars.values()[0].c_str(), "/a:/b:");
    EXPECT_STREQ(vars.values()[1].c_str(), "x");
    EXPECT_STREQ(vars.values()[2].c_str(), "/q;");
    EXPECT_EQ(vars.find(UT_StringHolder("QUILLON_PATH"))->type, UT_Package::SearchPath);
    ASSERT_EQ(vars.packageFolders().size(), 1);
    EXPECT_STREQ(vars.packageFolders()[0].c_str(), "/pkgs");
    // The key is the file name without ".json", not the full path.
    EXPECT_EQ(vars.registeredPackages().count(UT_StringHolder("pkg")), 1u);
}

TEST(UT_PackageSetting, NamedObjectSetsEveryKey)
{
    // Each key of an object without entry keys is a variable of its own, with its own value
    // and type, in file order; a bool or null value drops the whole object.
    struct Case
    {
        const char* env;
        std::vector<std::pair<const char*, const char*>> values; // null: no package sets it
        const char* warnings;
    };
    // The array for QC names no method, so each element goes in front of the earlier ones: /c,
    // then /d, gives "/d:/c:". With "append" the order would be kept. An object as a value, as for
    // QA, sets only the names inside it. A holding condition used as a value arrives as "1". A
    // "var" that is not a string is no longer an entry key and becomes a variable called var.
    const Case cases[] = {
        {R"([{"QA": "1", "QB": "2", "QC": "3"}])", {{"QA", "1"}, {"QB", "2"}, {"QC", "3"}}, ""},
        {R"([{"var": "QV", "value": "v"}, {"QA": "a", "QB": "b"}])",
         {{"QV", "v"}, {"QA", "a"}, {"QB", "b"}}, ""},
        {R"([{"QA": "a", "QN": 5, "QR": 2.5}])", {{"QA", "a"}, {"QN", "5"}, {"QR", "2.5"}}, ""},
        // A path variable's type stays with its own key.
        {R"([{"QUILLON_PATH": "/q", "QB": "b", "QC": ["/c", "/d"]}])",
         {{"QUILLON_PATH", "/q;"}, {"QB", "b"}, {"QC", "/d:/c:"}}, ""},
        {R"([{"QA": {"QB": "b", "QC": "c"}, "QD": "quillon_version >= '1.0'"}])",
         {{"QA", nullptr}, {"QB", "b"}, {"QC", "c"}, {"QD", "1"}}, ""},
        {R"([{"var": 4, "QA": "a"}])", {{"var", "4"}, {"QA", "a"}}, "Unsupported value for: var"},
        {R"([{"QA": "a", "QB": true, "QC": "c"}, {"QD": "d"}])",
         {{"QA", nullptr}, {"QB", nullptr}, {"QC", nullptr}, {"QD", "d"}},
         "Unsupported value for: QB"},
        {R"([{"QA": "a", "QB": null}])", {{"QA", nullptr}, {"QB", nullptr}},
         "Unsupported value for: QB"},
    };
    for (const Case& c : cases)
    {
        auto package = read(std::string(R"({"env": )") + c.env + "}");
        Processed processed(*package);
        const UT_Package::Variables& vars = processed.vars;
        for (const auto& [name, expected] : c.values)
        {
            // A lookup that returns null means the variable was never set, which differs from one
            // set to an empty text. Dropping is per object: the true value of QB takes QA and QC
            // with it, but QD in the next object is still set.
            if (!expected)
                EXPECT_EQ(vars.find(UT_StringHolder(name)), nullptr) << c.env << ": " << name;
            else
                EXPECT_STREQ(vars.value(name).c_str(), expected) << c.env << ": " << name;
        }
        // Read after processing, so this also shows that evaluating and processing add no warnings
        // of their own to the package's log.
        EXPECT_EQ(lines(package->ownLog().warnings()), c.warnings) << c.env;
    }
}
