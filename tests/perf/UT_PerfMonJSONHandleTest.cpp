// The profile file: a recorded profile written and read back, and the reader's refusal of each
// kind of malformed file with its own message.
#include "../support/Oracle.h"
#include "../system/TestFolder.h"

#include <UT/UT_IStream.h>
#include <UT/UT_PerfMonJSONHandle.h>
#include <UT/UT_PerfMonProfile.h>
#include <UT/UT_PerfMonStatDefinition.h>
#include <UT/UT_PerfMonStats.h>
#include <UT/UT_PerfMonTimedEvent.h>
#include <UT/UT_StringArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>
#include <sstream>
#include <string>

namespace
{
// Each profile that a reader fills in these tests is built with these options. The recorded
// profile takes a null pointer for its options instead.
const UT_PerfMonRecordOptions theAllOff(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

// The outcome of one load from memory: the reader's return value together with its messages, each
// ended by a line break.
struct Loaded
{
    bool ok;
    std::string errors; // joined by '\n'
};

// Runs the reader on text in memory, so a case needs no file; the name given to the reader is not
// opened here. The stream is given a pointer into the text and its length, so the text has to
// outlive the load.
Loaded loadText(UT_PerfMonProfile& profile, const std::string& text)
{
    UT_PerfMonJSONHandle reader("mem.json", &profile);
    UT_IStream stream(text.data(), int64_t(text.size()), false);
    UT_StringArray errors;
    // The load runs while this object is being initialised and fills the error array, which is why
    // the messages are copied only afterwards.
    Loaded out{reader.loadFromStream(stream, errors), ""};
    for (const UT_StringHolder& e : errors)
        out.errors += std::string(e.c_str()) + "\n";
    return out;
}

// Returns the whole content as it stands, so two files can be compared exactly. A file that cannot
// be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files one finished event with a chosen value, so the statistics do not depend on the clock. The
// value must be set before addEvent(), and the event is destroyed on return, so the profile can
// rely only on what it takes during that call.
void fileTimed(UT_PerfMonProfile& p, const char* path, double value, int32_t frame)
{
    UT_PerfMonTimedEvent e(1, "Cook", path, true, UT_PERFMON_CATEGORY_COOK,
                           UT_PERFMON_OBJECT_NODES, "ICON", nullptr, frame);
    e.stopWithValue(value);
    p.addEvent(&e);
}

/// Every node of the tree as "path|type|icon|children" with its values, depth first.
std::string describe(const UT_PerfMonStats* node)
{
    std::ostringstream out;
    // Null names, paths and icons are written as empty text, because a null character pointer must
    // not be sent to a stream. A null and an empty string therefore look the same in the
    // comparison.
    out << (node->name() ? node->name() : "") << '|' << (node->path() ? node->path() : "") << '|'
        << node->objectType() << '|' << (node->icon() ? node->icon() : "") << '|'
        << node->children().size() << '\n';
    std::vector<std::string> lines; // the order of names follows the file: compare them sorted
    for (const UT_StringHolder& n : node->statNames())
    {
        // One line per stat: its total, then thread, frame and value for each place that has it. A
        // stat with 2 on frame -1 and 1.5 on frame 5 of thread 0 shows 3.5, then [0,-1]2 and
        // [0,5]1.5. Numbers print with the stream's default six significant digits.
        std::ostringstream line;
        line << "  " << n.c_str() << '=' << node->statValue(n);
        for (const auto& [thread, frames] : node->threadStats())
            for (const auto& [frame, stats] : frames)
            {
                const auto v = stats.find(n);
                // A frame need not hold a value for each stat name; those without one are left out
                // of the line.
                if (v != stats.end())
                    line << " [" << thread << ',' << frame << "]" << v->value();
            }
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& l : lines)
        out << l << '\n';
    // Children are written in their stored order and not sorted, so a round trip that reorders
    // them counts as a difference.
    for (const UT_PerfMonStats* child : node->children())
        out << describe(child);
    return out.str();
}

// The smallest definitions array the reader accepts: a name and a type. Cases that need "Cook" to
// be a known stat put it before their stats map.
const std::string theCookDefinition = "[{\"name\":\"Cook\",\"type\":\"cumulative_time\"}]";
// The two attributes a root node must have, without the surrounding braces so that a case can
// append more members. The root needs no path, whereas a child without one is refused.
const std::string theRoot = "\"name\":\"Total Statistics\",\"type\":\"Other\"";
} // namespace

TEST(UT_PerfMonJSONHandleTest, ASavedProfileReadsBackTheSame)
{
    TestFolder dir;
    UT_PerfMonProfile recorded(3, "run1", nullptr);
    // Two nodes and two frames: item1 is filed on frames 1 and 4 and item2 on frame 4. This gives
    // the frame range 1 to 4 and a node whose maximum differs from its sum.
    fileTimed(recorded, "/scene/group/item1", 5.0, 1);
    fileTimed(recorded, "/scene/group/item2", 2.5, 4);
    fileTimed(recorded, "/scene/group/item1", 1.0, 4);
    const std::string path = dir.path("run1.json");
    ASSERT_TRUE(recorded.saveJSON(path.c_str()));
    const std::string text = readFile(path);
    // The whole profile is written on a single line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Python's parser checks the file independently of the reader under test, so a mistake shared
    // by writer and reader would still show. The step is skipped where Python or its json module
    // is not available.
    if (oracle::pythonHas({"json"}))
    {
        const oracle::Result r = oracle::runPython(
            "import json, sys\nd = json.load(sys.stdin)\nprint(d['name'], len(d['stat_definitions']),"
            " d['stats']['name'], d['stats']['children'][0]['name'])",
            text);
        EXPECT_EQ(r.output, "run1 8 Total Statistics Nodes\n");
    }

    // The id differs and the title is null, so the title checked below can come only from the
    // file.
    UT_PerfMonProfile loaded(7, nullptr, &theAllOff);
    UT_PerfMonJSONHandle reader(path.c_str(), &loaded);
    UT_StringArray errors;
    ASSERT_TRUE(reader.load(errors)) << (errors.size() ? errors[0].c_str() : "");
    EXPECT_EQ(errors.size(), 0);
    EXPECT_STREQ(loaded.title(), "run1");
    EXPECT_EQ(loaded.minFrame(), 1);
    EXPECT_EQ(loaded.maxFrame(), 4);
    // This has to stop the test on a mismatch, because the loop below indexes both arrays with the
    // size of the first.
    ASSERT_EQ(loaded.statDefinitions().size(), recorded.statDefinitions().size());
    for (int64_t i = 0; i < loaded.statDefinitions().size(); ++i)
        EXPECT_EQ(*loaded.statDefinitions()[i], *recorded.statDefinitions()[i]);
    EXPECT_EQ(describe(loaded.totalStats()), describe(recorded.totalStats()));
    const UT_PerfMonStats* item1 = loaded.findStats("/scene/group/item1", UT_PERFMON_OBJECT_NODES);
    ASSERT_NE(item1, nullptr);
    // The larger of 5.0 and 1.0. A reader that added the frames up would give 6.0 here.
    EXPECT_EQ(item1->statValue("Cook (Max)"), 5.0);
    // Grouping nodes can also be found after loading, by their own path and object type.
    EXPECT_NE(loaded.findStats("Nodes", UT_PERFMON_OBJECT_NODES), nullptr);

    // Saving the loaded profile gives the same file.
    const std::string again = dir.path("again.json");
    ASSERT_TRUE(loaded.saveJSON(again.c_str()));
    // Comparing the bytes also covers what describe() cannot show, such as the order of the stat
    // names and the full form of the numbers.
    EXPECT_EQ(readFile(again), text);
}

TEST(UT_PerfMonJSONHandleTest, MalformedFilesAreRefusedWithTheirMessage)
{
    const std::string d = theCookDefinition;
    // Cases go from the outer map inwards: profile attributes, stat definitions, the root node,
    // children, then values by thread and frame. Many leave out required members because the fault
    // under test is met first. The "%s" case checks that a name from the file is printed as it is
    // and not used as a format. Names are trimmed before the check for emptiness, so " " counts as
    // empty.
    struct Case
    {
        std::string text;
        // Looked for as a part of the collected errors, so further messages around it do not fail
        // the case.
        const char* message;
    } cases[] = {
        {"[1]", "Got unexpected token '['.  Expected '{' to begin profile map."},
        {"{\"name\":2.5}", "Got invalid value type for 'name' profile attribute.  Expected string "
                           "type."},
        {"{\"stat_definitions\":{}}",
         "Got unexpected token '{'. Expected '(' to begin the stat definitions array."},
        {"{\"stat_definitions\":[2.5]}",
         "Got unexpected token '2.50'.  Expected '{' to begin stat definition or ')' to end stat "
         "definitions array."},
        {"{\"%s\":1}", "Got unknown profile attribute, '%s'."},
        {"{\"stat_definitions\":[{\"bad\":1}]}", "Got unknown stat definition attribute, 'bad'."},
        {"{\"stat_definitions\":[{\"is_diff\":true}]}", "Got unexpected boolean token."},
        {"{\"stat_definitions\":[{\"is_diff\":\"1\"}]}",
         "Got invalid value type for 'is_diff' stat definition attribute.  Expected integer type."},
        {"{\"stat_definitions\":[{\"name\":1}]}",
         "Got invalid value type for 'name' stat definition attribute.  Expected string type."},
        {"{\"stat_definitions\":[{\"category\":\"Nope\"}]}",
         "Got unknown stat definition category 'Nope'."},
        {"{\"stat_definitions\":[{\"type\":\"nope\"}]}", "Got unknown stat definition type 'nope'."},
        {"{\"stat_definitions\":[{\"type\":\"self_time\"}]}", "'name' stats attribute cannot be "
                                                              "empty."},
        {"{\"stat_definitions\":[{\"name\":\"x\"}]}", "Missing required 'type' stats attribute."},
        {"{\"stats\":[]}", "Got unexpected token '['.  Expected '{' to begin root stats map."},
        {"{\"stats\":{\"what\":1}}", "Got unknown stats attribute, 'what'."},
        {"{\"stats\":{\"type\":\"Planets\"}}", "Got unknown stats object type 'Planets'."},
        {"{\"stats\":{\"name\":3}}", "Got invalid value type for 'name' stats attribute.  Expected "
                                     "string type."},
        {"{\"stats\":{\"type\":\"Other\"}}", "Missing required 'name' stats attribute."},
        {"{\"stats\":{\"name\":\" \",\"type\":\"Other\"}}",
         "'name' stats attribute cannot be empty."},
        {"{\"stats\":{\"name\":\"r\"}}", "Missing required 'type' stats attribute."},
        {"{\"stats\":{" + theRoot + ",\"children\":{}}}",
         "Got unexpected token '{'.  Expected '[' to begin stats children array."},
        {"{\"stats\":{" + theRoot + ",\"children\":[1]}}",
         "Got unexpected token '1'.  Expected '{' to begin child stats map or ']' to end stats "
         "children array."},
        {"{\"stats\":{" + theRoot + ",\"children\":[{\"name\":\"c\",\"type\":\"Nodes\"}]}}",
         "Missing required 'path' stats attribute."},
        {"{\"stats\":{" + theRoot +
             ",\"children\":[{\"name\":\"c\",\"path\":\"\",\"type\":\"Nodes\"}]}}",
         "'path' stats attribute cannot be empty."},
        {"{\"stats\":{\"global_stats\":[]}}",
         "Got unexpected token '['.  Expected '{' to begin global stats map."},
        {"{\"stats\":{\"global_stats\":{\"Cook\":1}}}",
         "Got unknown stat name, 'Cook' that is not registered with the profile."},
        {"{\"stat_definitions\":" + d + ",\"stats\":{\"global_stats\":{\"Cook\":\"1\"}}}",
         "Got unexpected token '1'.  Numerical value expected for stats data."},
        {"{\"stats\":{\"stats\":[]}}",
         "Got unexpected token '['.  Expected '{' to begin stats thread info map."},
        {"{\"stats\":{\"stats\":{\"abc\":{}}}}", "Got invalid thread id, 'abc'."},
        {"{\"stats\":{\"stats\":{\"00\":{}}}}", "Got invalid thread id, '00'."},
        {"{\"stats\":{\"stats\":{\"0\":[]}}}",
         "Got unexpected token '['.  Expected '{' to begin stats frame info map."},
        {"{\"stats\":{\"stats\":{\"0\":{\"x\":{}}}}}", "Got invalid frame number, 'x'."},
        {"{\"stats\":{\"stats\":{\"0\":{\"1\":[]}}}}",
         "Got unexpected token '['.  Expected '{' to begin stats data map."},
        {"{\"stats\":{\"stats\":{\"0\":{\"1\":{\"Cook\":1}}}}}",
         "Got unknown stat name, 'Cook' that is not registered with the profile."},
        {"{\"stat_definitions\":" + d + ",\"stats\":{\"stats\":{\"0\":{\"1\":{\"Cook\":[]}}}}}",
         "Got unexpected token '['.  Numerical value expected for stats data."},
        {"{\"stats\":{" + theRoot + "},\"stat_definitions\":[]}",
         "'name' stats attribute cannot be empty."},
        {"{\"name\":\"  \",\"stats\":{" + theRoot + "},\"stat_definitions\":[]}",
         "'name' stats attribute cannot be empty."},
        {"{\"name\":\"t\",\"stat_definitions\":[]}", "Missing required 'stats' stats attribute."},
        {"{\"name\":\"t\",\"stats\":{" + theRoot + "}}",
         "Missing required 'stat_definitions' stats attribute."},
        {"{\"name\":null}", "Got unexpected null token."},
        // A second definitions array takes the names of the first with it.
        {"{\"stat_definitions\":" + d + ",\"stat_definitions\":[],\"stats\":{" + theRoot +
             ",\"global_stats\":{\"Cook\":1}}}",
         "Got unknown stat name, 'Cook' that is not registered with the profile."},
    };
    for (const Case& c : cases)
    {
        // A new profile for each case keeps definitions or nodes of one case from affecting the
        // next.
        UT_PerfMonProfile p(1, nullptr, &theAllOff);
        const Loaded r = loadText(p, c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.errors.find(c.message), std::string::npos)
            << c.text << "\n  gave: " << r.errors << "  wanted: " << c.message;
        // Several cases hold a valid root or part of a child before the fault. The profile's own
        // tree must still have no children after a refusal.
        EXPECT_EQ(p.totalStats()->children().size(), 0) << c.text; // nothing handed over
    }
}

TEST(UT_PerfMonJSONHandleTest, AcceptedVariants)
{
    // Members in another order, trimmed strings, is_diff 7, thread key 0, frame -1, a second
    // tree replacing the first.
    UT_PerfMonProfile p(1, nullptr, &theAllOff);
    // Thread 0 has 2 on frame -1 and 1.5 on frame 5, while the child node has only a global value
    // of 3. The title comes last, after the stats that belong to it, so the reader cannot depend
    // on seeing it first.
    const std::string text =
        "{\"stat_definitions\":[{\"name\":\" Cook \",\"type\":\"cumulative_time\",\"is_diff\":7,"
        "\"category\":\"Cook\"}],"
        "\"stats\":{\"name\":\"old\",\"type\":\"Other\"},"
        "\"stats\":{\"type\":\"Other\",\"name\":\"Total Statistics\",\"stats\":{\"0\":{\"-1\":"
        "{\"Cook\":2},\"5\":{\"Cook\":1.5}}},\"children\":[{\"name\":\"Nodes\",\"path\":\"Nodes\","
        "\"type\":\"Nodes\",\"icon\":\"I\",\"global_stats\":{\"Cook\":3}}]},"
        "\"name\":\" t \"}";
    const Loaded r = loadText(p, text);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_STREQ(p.title(), "t");
    // One definition is expected, as in the file. The test must stop here if there is none, since
    // the next line takes the first element.
    ASSERT_EQ(p.statDefinitions().size(), 1);
    const UT_PerfMonStatDefinition& d = *p.statDefinitions()[0];
    EXPECT_STREQ(d.name().c_str(), "Cook");
    // The file gives an integer and not a boolean; 7 reads as true.
    EXPECT_TRUE(d.isDiff());
    EXPECT_EQ(d.category(), UT_PERFMON_CATEGORY_COOK);
    EXPECT_EQ(p.minFrame(), 5); // -1 holds the values of no frame
    EXPECT_EQ(p.maxFrame(), 5);
    UT_PerfMonStats* root = p.totalStats();
    // The first tree was named "old", so this name shows that the second one took its place.
    EXPECT_STREQ(root->name(), "Total Statistics");
    // The root has no global value, so its total is built from the frames: 2 + 1.5 = 3.5. Frame -1
    // counts here although it is left out of the frame range, and the child's 3 is not added.
    EXPECT_EQ(root->statValue("Cook"), 3.5);
    const UT_PerfMonStats* nodes = p.findStats("Nodes", UT_PERFMON_OBJECT_NODES);
    ASSERT_NE(nodes, nullptr);
    EXPECT_STREQ(nodes->icon(), "I");
    // With no values by thread or frame, the global value from the file is the node's total.
    EXPECT_EQ(nodes->statValue("Cook"), 3.0);

}

TEST(UT_PerfMonJSONHandleTest, AMissingFileGivesOneMessage)
{
    TestFolder dir;
    const std::string path = dir.path("none.json");
    UT_PerfMonProfile p(1, nullptr, &theAllOff);
    UT_PerfMonJSONHandle reader(path.c_str(), &p);
    UT_StringArray errors;
    EXPECT_FALSE(reader.load(errors));
    // Stops the test if no message came, because the next check reads the first one.
    ASSERT_EQ(errors.size(), 1);
    // The full text is compared, so the message must name the path exactly as it was given to the
    // reader.
    EXPECT_EQ(std::string(errors[0].c_str()),
              "Could not open '" + path + "'.  Please make sure that the file exists.");

    // A file that ends early is incomplete.
    UT_PerfMonProfile q(1, nullptr, &theAllOff);
    // The closing brace of the profile map is missing. Only a refusal with some message is
    // required; its wording is left open.
    const Loaded r = loadText(q, "{\"name\":\"t\"");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.errors.empty());
}
