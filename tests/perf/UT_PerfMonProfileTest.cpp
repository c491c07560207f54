// The profile: filing events into the statistics tree, the definitions it registers, the frame
// range, the comma-separated table (in a decimal-comma locale too), and the comparison of two
// profiles.
#include "../support/DecimalCommaLocale.h"
#include "../support/Oracle.h"
#include "../system/TestFolder.h"

#include <UT/UT_PerfMonJSONHandle.h>
#include <UT/UT_PerfMonProfile.h>
#include <UT/UT_PerfMonStatDefinition.h>
#include <UT/UT_PerfMonStats.h>
#include <UT/UT_PerfMonTimedEvent.h>
#include <UT/UT_PerfMonMemoryEvent.h>
#include <UT/UT_StringArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
// Files events with fixed values into profiles, so that no result depends on a clock, then reads
// the resulting nodes, definitions and totals back by path and name. The table tests mostly skip
// events and set statistics straight on nodes, with one expected text shared by two of them. The
// save tests write a profile out and read it back, and the comparison tests fill two source
// profiles before createDiff derives a third from them, whose statistic names carry the labels of
// both sources.
std::vector<std::string> definitionNames(const UT_PerfMonProfile& p)
{
    std::vector<std::string> out;
    for (const UT_PerfMonStatDefinition* d : p.statDefinitions())
        out.emplace_back(d->name().c_str());
    return out;
}

/// Files a stopped timed event with a fixed value.
void fileTimed(UT_PerfMonProfile& p, const char* label, const char* path, int32_t objectType,
               double value, int32_t frame, const char* icon = nullptr,
               int32_t category = UT_PERFMON_CATEGORY_COOK)
{
    // The event lives only until this helper returns, so the tests rely on addEvent taking what it
    // needs during the call.
    UT_PerfMonTimedEvent e(1, label, path, true, category, objectType, icon, nullptr, frame);
    // The value has to be fixed before filing, since addEvent is handed a finished event.
    e.stopWithValue(value);
    p.addEvent(&e);
}

void fileMemory(UT_PerfMonProfile& p, const char* label, const char* path, double value,
                int32_t frame)
{
    UT_PerfMonMemoryEvent e(1, label, path, true, UT_PERFMON_CATEGORY_GENERAL,
                            UT_PERFMON_OBJECT_NODES, nullptr, nullptr, frame);
    e.stopWithValue(value);
    p.addEvent(&e);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, which then fails the caller's
    // comparison.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* iconOf(UT_PerfMonProfile& p, const char* path, int32_t type)
{
    const UT_PerfMonStats* n = p.findStats(path, type);
    // The text tells a missing node apart from a node whose icon is null, which one test expects.
    return n ? n->icon() : "(no node)";
}

/// Two nodes with a time, a count and a memory size for the table export.
void fillTableProfile(UT_PerfMonProfile& p)
{
    // The order of registration is the order of the table's columns.
    p.registerStatDefinition("Cook", 1, UT_PERFMON_CUMULATIVE_TIME, false);
    p.registerStatDefinition("Cook Count", 1, UT_PERFMON_EVENT_COUNT, false);
    p.registerStatDefinition("Mem", 0, UT_PERFMON_CUMULATIVE_MEMORY, false);
    UT_PerfMonStats* a = p.findOrCreateStats("/a", UT_PERFMON_OBJECT_NODES, nullptr);
    UT_PerfMonStats* b = p.findOrCreateStats("/b", UT_PERFMON_OBJECT_NODES, nullptr);
    // The table prints six significant digits, so this value comes out as 1.23457e+06.
    a->setGlobalStat("Cook", 1234567.0);
    // Memory is set in bytes and exported in units of 1024: 3072 becomes 3.
    a->setGlobalStat("Mem", 3072.0);
    b->setGlobalStat("Cook", 0.5);
    // The first node has no count and this one no memory; those cells stay empty in the table
    // instead of showing 0.
    b->setGlobalStat("Cook Count", 2.0);
}

// Depth first, each node before its children, children in reverse order.
const char* const theTableOfFillTableProfile = "Objects, Cook - ms, Cook Count, Mem - Kb\n"
                                               "Total Statistics, , , \n"
                                               "Nodes, , , \n"
                                               "/b, 0.5, 2, \n"
                                               "/a, 1.23457e+06, , 3\n";
} // namespace

TEST(UT_PerfMonProfileTest, ANewProfileHasAnEmptyRoot)
{
    // With no title given, the display title is made from the number: "Profile 4".
    UT_PerfMonProfile p(4, nullptr, nullptr);
    UT_PerfMonStats* root = p.totalStats();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name(), "Total Statistics");
    EXPECT_EQ(root->objectType(), UT_PERFMON_OBJECT_OTHER);
    EXPECT_EQ(root->children().size(), 0);
    EXPECT_TRUE(p.statDefinitions().size() == 0);
    for (int32_t c = 0; c < 8; ++c)
        EXPECT_EQ(p.categoryStatNames(c)->size(), 0);
    // Categories run from 0 to 7. The values just outside give null, whereas a valid category
    // without statistics gives an empty list.
    EXPECT_EQ(p.categoryStatNames(8), nullptr);
    EXPECT_EQ(p.categoryStatNames(-1), nullptr);
    EXPECT_EQ(p.minFrame(), -1);
    EXPECT_EQ(p.maxFrame(), -1);
    UT_MutableString title;
    p.displayTitle(title);
    EXPECT_STREQ(title.c_str(), "Profile 4");
}

TEST(UT_PerfMonProfileTest, FilingBuildsTheTreeAndTheDefinitions)
{
    UT_PerfMonProfile p(1, "run", nullptr);
    p.start();
    fileTimed(p, "Cook", "/scene/group/item1", UT_PERFMON_OBJECT_NODES, 5.0, 1, "NODE_icon");
    // A single event registers eight definitions: six derived from its label and the two time
    // totals shared by all timed labels.
    EXPECT_EQ(definitionNames(p),
              (std::vector<std::string>{"Cook", "Cook (Self)", "Cook Count", "Cook (Avg)",
                                        "Cook (Min)", "Cook (Max)", "Time", "Time (Self)"}));
    // The six label statistics belong to the event's category, while the two totals go to the
    // general one.
    EXPECT_EQ(p.categoryStatNames(UT_PERFMON_CATEGORY_COOK)->size(), 6);
    EXPECT_EQ(p.categoryStatNames(UT_PERFMON_CATEGORY_GENERAL)->size(), 2);

    // One filed path creates a node for each of its prefixes, below a node for the object type,
    // which in turn hangs from the root.
    UT_PerfMonStats* item1 = p.findStats("/scene/group/item1", UT_PERFMON_OBJECT_NODES);
    UT_PerfMonStats* group = p.findStats("/scene/group", UT_PERFMON_OBJECT_NODES);
    UT_PerfMonStats* scene = p.findStats("/scene", UT_PERFMON_OBJECT_NODES);
    ASSERT_TRUE(item1 && group && scene);
    EXPECT_STREQ(item1->name(), "item1");
    EXPECT_STREQ(group->name(), "group");
    EXPECT_STREQ(scene->name(), "scene");
    EXPECT_EQ(item1->parent(), group);
    EXPECT_EQ(group->parent(), scene);
    UT_PerfMonStats* nodes = scene->parent();
    ASSERT_NE(nodes, nullptr);
    EXPECT_STREQ(nodes->name(), "Nodes");
    EXPECT_EQ(nodes->parent(), p.totalStats());
    // A type node has no path, so it is looked up by its display name together with its own type.
    EXPECT_EQ(p.findStats("Nodes", UT_PERFMON_OBJECT_NODES), nodes);
    EXPECT_STREQ(item1->icon(), "NODE_icon");
    EXPECT_EQ(group->icon(), nullptr); // the recorder's icon hook answers none
    // This answers true although the icon is null, so it must not be read as a promise of a usable
    // icon string.
    EXPECT_TRUE(group->hasIcon());

    // A second object under the same group adds one node; min and max are global extremes.
    fileTimed(p, "Cook", "/scene/group/item2", UT_PERFMON_OBJECT_NODES, 3.0, 1);
    EXPECT_EQ(group->children().size(), 2);
    // With this event and the next, item1 holds 5, 3 and 4 over two frames: minimum 3, maximum 5,
    // count 3 and average 12 / 3 = 4.
    fileTimed(p, "Cook", "/scene/group/item1", UT_PERFMON_OBJECT_NODES, 3.0, 2);
    fileTimed(p, "Cook", "/scene/group/item1", UT_PERFMON_OBJECT_NODES, 4.0, 2);
    p.totalStats();
    // The node pointers were taken before more events were filed, so these reads also need nodes
    // to stay in place while the tree grows.
    EXPECT_EQ(item1->statValue("Cook (Min)"), 3.0);
    EXPECT_EQ(item1->statValue("Cook (Max)"), 5.0);
    EXPECT_EQ(item1->statValue("Cook Count"), 3.0);
    EXPECT_EQ(item1->statValue("Cook (Avg)"), 4.0);
    // The group has no events of its own; its total comes from its children, 5 + 3 + 3 + 4 = 15.
    EXPECT_EQ(group->statValue("Cook"), 15.0);
    EXPECT_EQ(p.totalStats()->statValue("Time"), 15.0);

    // Sub data is a leaf of its own.
    fileTimed(p, "Cook", "/scene/group/{Sub Data}", UT_PERFMON_OBJECT_NODES, 1.0, 1);
    const UT_PerfMonStats* sub = p.findStats("/scene/group/{Sub Data}", UT_PERFMON_OBJECT_NODES);
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->name(), "{Sub Data}");
    EXPECT_EQ(sub->parent(), group);

    // Viewports: every ancestor without a filled brace group takes the icon.
    fileTimed(p, "Draw", "/view/{pane}", UT_PERFMON_OBJECT_VIEWPORTS, 1.0, 1, "V",
              UT_PERFMON_CATEGORY_DRAW);
    // The braced node itself does not get the icon the event carried; its parent does.
    EXPECT_EQ(iconOf(p, "/view/{pane}", UT_PERFMON_OBJECT_VIEWPORTS), nullptr);
    EXPECT_STREQ(iconOf(p, "/view", UT_PERFMON_OBJECT_VIEWPORTS), "V");

    // Memory events: the label and its self name, carried like cumulative time.
    fileMemory(p, "Memory Growth", "/scene/group/item2", 2048.0, 1);
    EXPECT_EQ(p.findStatDefinition("Memory Growth")->type(), UT_PERFMON_CUMULATIVE_MEMORY);
    EXPECT_EQ(p.findStatDefinition("Memory Growth (Self)")->type(), UT_PERFMON_SELF_MEMORY);
    // The 2048 bytes were filed two levels further down and are carried up to this node.
    EXPECT_EQ(p.findNodeStats("/scene")->statValue("Memory Growth"), 2048.0);
}

TEST(UT_PerfMonProfileTest, FrameEventsLandInUnaccounted)
{
    UT_PerfMonProfile p(1, "run", nullptr);
    fileTimed(p, "Frame", "", UT_PERFMON_OBJECT_FRAMES, 10.0, 3, nullptr,
              UT_PERFMON_CATEGORY_GENERAL);
    fileTimed(p, "Frame", "", UT_PERFMON_OBJECT_FRAMES, 4.0, 3, nullptr,
              UT_PERFMON_CATEGORY_GENERAL);
    // The event has an empty path and the frames type, yet its statistics are found under a fixed
    // name and the type for other objects.
    UT_PerfMonStats* u = p.findStats("Unaccounted", UT_PERFMON_OBJECT_OTHER);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->parent()->name(), "Other");
    // The outer key 0 stands for all threads and the inner key is the frame; at() throws if either
    // was not recorded.
    const auto& frame3 = u->threadStats().at(0).at(3);
    EXPECT_EQ(frame3.find("Time")->value(), 14.0);       // accumulates
    EXPECT_EQ(frame3.find("Time (Self)")->value(), 4.0); // replaced
    // The label of a frame event does not become a statistic; only its time is kept.
    EXPECT_EQ(p.findStatDefinition("Frame"), nullptr);
}

TEST(UT_PerfMonProfileTest, ThreadStatisticsFollowTheThreadTasksSwitch)
{
    for (const bool threadTasks : {false, true})
    {
        UT_PerfMonRecordOptions options;
        options.setThreadTasks(threadTasks);
        UT_PerfMonProfile p(1, "run", &options);
        int32_t thread = 0;
        // Filed from a thread of its own, so that its index is not the all-threads key 0.
        std::thread(
            [&]
            {
                // The event is created inside the new thread so that it takes that thread's index.
                UT_PerfMonTimedEvent e(1, "Cook", "/a", true, UT_PERFMON_CATEGORY_COOK,
                                       UT_PERFMON_OBJECT_NODES, nullptr, nullptr, 1);
                e.stopWithValue(2.0);
                // Written in the other thread and read only after join, so the plain variable
                // needs no lock.
                thread = e.getThreadIndex();
                p.addEvent(&e);
            })
            .join();
        // With index 0 the per-thread entry and the all-threads entry would be the same one, and
        // the checks below could not tell them apart.
        ASSERT_NE(thread, 0);
        const UT_PerfMonStats* a = p.findStats("/a", UT_PERFMON_OBJECT_NODES);
        // With the switch on there is one entry for all threads and one for this thread; with it
        // off only the first.
        EXPECT_EQ(a->threadStats().size(), threadTasks ? 2u : 1u);
        // Asking for a thread that has no entry gives 0 and is not an error.
        EXPECT_EQ(a->threadStatTotal("Cook", thread), threadTasks ? 2.0 : 0.0);
        EXPECT_EQ(a->threadStatTotal("Cook", 0), 2.0);
    }
}

TEST(UT_PerfMonProfileTest, StateAndFrameRange)
{
    UT_PerfMonProfile p(1, "run", nullptr);
    // Frame -1 is "no frame": it leaves the range alone.
    for (int32_t frame : {7, 3, -1, 5})
        fileTimed(p, "Cook", "/a", UT_PERFMON_OBJECT_NODES, 1.0, frame);
    // Had -1 been taken as a frame, the minimum would be -1 instead of 3.
    EXPECT_EQ(p.minFrame(), 3);
    EXPECT_EQ(p.maxFrame(), 7);

    p.start();
    EXPECT_TRUE(p.isActive());
    EXPECT_EQ(p.findStats("/a", UT_PERFMON_OBJECT_NODES), nullptr); // start clears
    fileTimed(p, "Cook", "/a", UT_PERFMON_OBJECT_NODES, 1.0, 1);
    p.start(); // a second start keeps the statistics
    EXPECT_NE(p.findStats("/a", UT_PERFMON_OBJECT_NODES), nullptr);
    // Recording can be switched off without ending the run: the profile is then started but not
    // active.
    p.setRecording(false);
    EXPECT_FALSE(p.isActive());
    EXPECT_TRUE(p.isStarted());
    p.stop();
    EXPECT_NE(p.findStats("/a", UT_PERFMON_OBJECT_NODES), nullptr);
    p.start(); // after stop: cleared again
    EXPECT_EQ(p.findStats("/a", UT_PERFMON_OBJECT_NODES), nullptr);
    const UT_PerfMonStatDefinition* first = p.registerStatDefinition("x", 1, 0, false);
    // Registering a known name returns the existing definition and ignores the new arguments, so
    // the category stays 1.
    EXPECT_EQ(p.registerStatDefinition("x", 2, 1, true), first);
    EXPECT_EQ(p.findStatDefinition("x")->category(), 1);
}

TEST(UT_PerfMonProfileTest, ExportTable)
{
    TestFolder dir;
    UT_PerfMonProfile p(1, "run", nullptr);
    fillTableProfile(p);
    const std::string path = dir.path("t.csv");
    ASSERT_TRUE(p.exportTable(path.c_str()));
    EXPECT_EQ(readFile(path), theTableOfFillTableProfile);
    // The folder in this path does not exist, so the file cannot be created and the export has to
    // report it.
    EXPECT_FALSE(p.exportTable(dir.path("missing/t.csv").c_str()));
}

TEST(UT_PerfMonProfileTest, ExportTableKeepsThePointInADecimalCommaLocale)
{
    // A decimal comma would also split each number into two fields.
    TestFolder dir;
    UT_PerfMonProfile p(1, "run", nullptr);
    fillTableProfile(p);
    support::DecimalCommaLocale comma;
    // Without such a locale in force the test would pass while checking nothing, so it is skipped.
    if (!comma.active())
        GTEST_SKIP() << comma.reason();
    const std::string path = dir.path("t.csv");
    ASSERT_TRUE(p.exportTable(path.c_str()));
    EXPECT_EQ(readFile(path), theTableOfFillTableProfile);
}

TEST(UT_PerfMonProfileTest, SavesThatLoseBytesFail)
{
    // /dev/full takes no byte, as a full disk: a small file fails only at its close, a large
    // one at a write; either way both savers answer false. The same saves to a file answer
    // true and read back.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not there to write to";
    struct Saver
    {
        const char* name;
        // A pointer to member lets both savers run through the same checks; the name serves for
        // messages and as the file name.
        bool (UT_PerfMonProfile::*save)(const char*);
    };
    const Saver savers[] = {{"saveJSON", &UT_PerfMonProfile::saveJSON},
                            {"exportTable", &UT_PerfMonProfile::exportTable}};
    TestFolder dir;
    // One node makes the small file and 3000 nodes the large one.
    for (int nodes : {1, 3000})
    {
        UT_PerfMonProfile p(1, "run", nullptr);
        for (int i = 0; i < nodes; ++i)
            fileTimed(p, "Cook", ("/scene/item" + std::to_string(i)).c_str(), UT_PERFMON_OBJECT_NODES,
                      1.5 + i, 1);
        const std::string last = "/scene/item" + std::to_string(nodes - 1);
        for (const Saver& saver : savers)
        {
            const std::string what = std::string(saver.name) + ", " + std::to_string(nodes) + " nodes";
            EXPECT_FALSE((p.*saver.save)("/dev/full")) << what;
            const std::string path = dir.path(saver.name);
            ASSERT_TRUE((p.*saver.save)(path.c_str())) << what;
            if (saver.save == &UT_PerfMonProfile::exportTable)
            {
                // A row for every node: the root, "Nodes", "/scene" and the items.
                const std::string table = readFile(path);
                // The fourth extra line is the header: 1 node gives 5 lines, 3000 nodes give 3004.
                EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), nodes + 4) << what;
                // The newline before and the comma after make the path match as a complete first
                // field, not as part of a longer one.
                EXPECT_NE(table.find("\n" + last + ", "), std::string::npos) << what;
                continue;
            }
            // Loading into a separate, empty profile means that whatever is found there came from
            // the file.
            UT_PerfMonProfile loaded(2, nullptr, nullptr);
            UT_PerfMonJSONHandle reader(path.c_str(), &loaded);
            UT_StringArray errors;
            ASSERT_TRUE(reader.load(errors)) << what;
            EXPECT_EQ(loaded.statDefinitions().size(), p.statDefinitions().size()) << what;
            const UT_PerfMonStats* item = loaded.findStats(last.c_str(), UT_PERFMON_OBJECT_NODES);
            ASSERT_NE(item, nullptr) << what;
            // For 3000 nodes this is 1.5 + 2999 = 3000.5, which a double holds exactly, so plain
            // equality is enough.
            EXPECT_EQ(item->statValue("Cook"), 1.5 + (nodes - 1)) << what;
        }
    }
}

TEST(UT_PerfMonProfileTest, ExportTableQuotesFieldsThatNeedIt)
{
    if (!oracle::pythonHas({"csv"}))
        GTEST_SKIP() << "python3 is not installed";
    TestFolder dir;
    UT_PerfMonProfile p(1, "run", nullptr);
    // A comma and quotes in a name force the field to be quoted and its inner quotes to be
    // escaped.
    p.registerStatDefinition("Cook, \"fast\"", 1, UT_PERFMON_EVENT_COUNT, false);
    UT_PerfMonStats* n = p.findOrCreateStats("/a,b/\"c\"", UT_PERFMON_OBJECT_NODES, nullptr);
    n->setGlobalStat("Cook, \"fast\"", 7.0);
    const std::string path = dir.path("q.csv");
    ASSERT_TRUE(p.exportTable(path.c_str()));
    // An independent reader parses the table. It must skip the space after each comma, because a
    // quote that follows a space would otherwise not open a quoted field.
    const oracle::Result r = oracle::runPython(
        "import csv, sys\n"
        "for row in csv.reader(sys.stdin, skipinitialspace=True):\n"
        "    print('|'.join(row))\n",
        readFile(path));
    ASSERT_EQ(r.status, 0) << r.output;
    // Joining with a bar shows where the fields split. The path is cut at its slash, so "/a,b" is
    // a parent row with an empty cell, and its comma does not split it.
    EXPECT_EQ(r.output, "Objects|Cook, \"fast\"\n"
                        "Total Statistics|\n"
                        "Nodes|\n"
                        "/a,b|\n"
                        "/a,b/\"c\"|7\n");
}

TEST(UT_PerfMonProfileTest, ComparisonOfTwoProfiles)
{
    UT_PerfMonProfile a(1, "run1", nullptr);
    UT_PerfMonProfile b(4, nullptr, nullptr);
    fileTimed(a, "Cook", "/scene/x", UT_PERFMON_OBJECT_NODES, 4.0, 2);
    fileTimed(a, "Cook", "/scene/x", UT_PERFMON_OBJECT_NODES, 1.0, 9);
    // All events of this profile carry no frame, unlike those of the first, which lie in frames 2
    // and 9.
    fileTimed(b, "Cook", "/scene/x", UT_PERFMON_OBJECT_NODES, 6.0, -1);
    fileTimed(b, "Cook", "/scene/y", UT_PERFMON_OBJECT_NODES, 2.0, -1);
    fileTimed(b, "Draw", "/view", UT_PERFMON_OBJECT_VIEWPORTS, 3.0, -1, nullptr,
              UT_PERFMON_CATEGORY_DRAW);
    b.setMinFrame(-1);
    b.setMaxFrame(-1);

    UT_PerfMonProfile p(9, nullptr, nullptr);
    p.start();
    p.createDiff(a, b);
    EXPECT_TRUE(p.isDiff());
    // A source without a title is named by its display title, here and in the statistic names.
    EXPECT_STREQ(p.title(), "run1 vs Profile 4");
    EXPECT_STREQ(p.diffLabel(false)->c_str(), "run1");
    EXPECT_STREQ(p.diffLabel(true)->c_str(), "Profile 4");
    // The range joins both sources by plain minimum and maximum, min(2, -1) and max(9, -1), so
    // here a -1 is not passed over as it is when events are filed.
    EXPECT_EQ(p.minFrame(), -1);
    EXPECT_EQ(p.maxFrame(), 9);

    // Type nodes: A's first, then the type only B has.
    const UT_PerfMonStats* root = p.totalStats();
    ASSERT_EQ(root->children().size(), 2);
    EXPECT_STREQ(root->children()[0]->name(), "Nodes");
    EXPECT_STREQ(root->children()[1]->name(), "Viewports");

    // A node only B has hangs under the comparison node of its parent path.
    const UT_PerfMonStats* x = p.findStats("/scene/x", UT_PERFMON_OBJECT_NODES);
    const UT_PerfMonStats* y = p.findStats("/scene/y", UT_PERFMON_OBJECT_NODES);
    const UT_PerfMonStats* scene = p.findStats("/scene", UT_PERFMON_OBJECT_NODES);
    ASSERT_TRUE(x && y && scene);
    EXPECT_EQ(y->parent(), scene);
    EXPECT_EQ(scene->parent(), root->children()[0]);
    // The first profile's two events add up, 4 + 1 = 5, and the difference is second minus first:
    // 6 - 5 = 1.
    EXPECT_EQ(x->statValue("Cook : run1"), 5.0);
    EXPECT_EQ(x->statValue("Cook : Profile 4"), 6.0);
    EXPECT_EQ(x->statValue("Cook Difference"), 1.0);
    // A node missing from the first profile counts as 0 there, so the difference is 2 - 0.
    EXPECT_EQ(y->statValue("Cook Difference"), 2.0);

    // Difference definitions: A's, then B's new ones, each once.
    std::vector<std::string> expected;
    // The first profile brings eight names; the second adds only its six for "Draw", since the
    // others are already there.
    for (const char* n : {"Cook", "Cook (Self)", "Cook Count", "Cook (Avg)", "Cook (Min)",
                          "Cook (Max)", "Time", "Time (Self)", "Draw", "Draw (Self)",
                          "Draw Count", "Draw (Avg)", "Draw (Min)", "Draw (Max)"})
        expected.push_back(std::string(n) + " Difference");
    EXPECT_EQ(definitionNames(p), expected);
    for (const UT_PerfMonStatDefinition* d : p.statDefinitions())
        EXPECT_TRUE(d->isDiff());

    // The largest absolute values; the queries find the two labelled values of a statistic.
    EXPECT_EQ(p.diffMaxAbsValue("Cook : Profile 4"), 8.0); // the root's total
    EXPECT_EQ(p.diffMaxAbsValue("unseen"), 0.0);
    EXPECT_DOUBLE_EQ(p.relativeChange(x, "Cook Difference"), 6.0 / 5.0 - 1.0);
    EXPECT_DOUBLE_EQ(p.fractionOfTotal(x, "Cook Difference"), 6.0 / 5.0 - 1.0);
    // With no value on the first side there is nothing to divide by, and the answer is 0.
    EXPECT_EQ(p.relativeChange(y, "Cook Difference"), 0.0); // only one side
    EXPECT_EQ(p.relativeChange(x, "Cook"), 0.0);            // no such definition here
    int32_t first, second;
    p.findLabelledStats(first, second, x, "Cook (Self) Difference");
    // Both indexes are checked before they are used to subscript the name list; the first belongs
    // to the first profile's value.
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_STREQ(x->statNames()[first].c_str(), "Cook (Self) : run1");
    EXPECT_STREQ(x->statNames()[second].c_str(), "Cook (Self) : Profile 4");
    // Over one frame of A alone: 4 then 0 on B's side.
    EXPECT_EQ(p.relativeChangeInRange(x, "Cook Difference", 2, 2, 0), -1.0);
}

TEST(UT_PerfMonProfileTest, RelativeChangeAndFractionOfTotal)
{
    UT_PerfMonProfile p(1, nullptr, nullptr);
    UT_PerfMonProfile a(2, "A", nullptr), b(3, "B", nullptr);
    p.createDiff(a, b); // empty profiles give the labels
    // Empty sources bring no definitions, so the one being asked about is registered by hand.
    p.registerStatDefinition("Cook Difference", 1, UT_PERFMON_CUMULATIVE_TIME, true);
    // This node stands outside the profile's tree; the query needs only its labelled values and
    // the profile's labels.
    UT_PerfMonStats n;
    n.setGlobalStat("Cook : A", 4.0);
    n.setGlobalStat("Cook : B", 6.0);
    // The change is relative to the first value: 6 / 4 - 1 = 0.5.
    EXPECT_DOUBLE_EQ(p.relativeChange(&n, "Cook Difference"), 0.5);
    n.setGlobalStat("Cook : A", 0.0);
    // A first value that is present but 0 gives 1, a full increase, instead of a division by zero.
    EXPECT_EQ(p.relativeChange(&n, "Cook Difference"), 1.0);

    // A self time is measured against the cumulative total of its base.
    UT_PerfMonProfile r(1, "r", nullptr);
    fileTimed(r, "Cook", "/a", UT_PERFMON_OBJECT_NODES, 2.0, 1);
    fileTimed(r, "Cook", "/b", UT_PERFMON_OBJECT_NODES, 6.0, 1);
    const UT_PerfMonStats* a1 = r.findNodeStats("/a");
    // The cook total is 2 + 6 = 8, so this node's share is 2 / 8 = 0.25.
    EXPECT_DOUBLE_EQ(r.fractionOfTotal(a1, "Cook (Self)"), 0.25);
    EXPECT_DOUBLE_EQ(r.fractionOfTotalInRange(a1, "Cook", 1, 1, 0), 0.25);
    // Nothing was filed in frames 2 to 3, so the total is 0 and the share is given as 0.
    EXPECT_EQ(r.fractionOfTotalInRange(a1, "Cook", 2, 3, 0), 0.0);
    EXPECT_EQ(r.fractionOfTotal(a1, "unknown"), 0.0);
}
