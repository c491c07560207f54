// Tests of error managers: report forms, the list limit, records moved between managers,
// stacks and scoped managers, and the hooks into the performance monitors.

#include <UT/UT_Error.h>
#include <UT/UT_ErrorManager.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_OldPerformance.h>
#include <UT/UT_PerfMonEvent.h>
#include <UT/UT_PerfMonTypes.h>
#include <UT/UT_Performance.h>
#include <UT/UT_ThreadIndex.h>

#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Returns the joined texts as a std::string for easy comparison. A filter of 0 takes all records,
// another value only those of exactly that severity; count, if given, receives how many were used.
std::string texts(UT_ErrorManager& manager, int32_t filter, bool labels, int32_t* count = nullptr)
{
    UT_MutableString out;
    const int32_t n = manager.messagesText(out, filter, labels);
    if (count)
        *count = n;
    return out.toStdString();
}

/// A catalogue of three texts named by its full path, so no search path is needed.
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each line holds a code and its text. The %s of entry 4 is filled with the reported
        // string, so reporting code 4 with "x" reads "again x".
        myFolder.writeFile("cat", "1 first\n2 second\n3 third\n4 again %s\n");
        myType = myFolder.path("cat");
    }
    // The pointer belongs to myType and stays valid as long as the fixture does.
    const char* type() const { return myType.c_str(); }

    TestFolder myFolder;
    std::string myType;
};
} // namespace

TEST_F(ManagerTest, ReportForms)
{
    struct Case
    {
        const char* name;
        int32_t (*report)(UT_ErrorManager&);
        const char* type;
        int32_t code, severity;
        // Whether the report must set the mark for common code 22.
        bool mark22;
    };
    // The mark depends on type, code and severity together: Common 22 sets it at severities 1 and
    // 4 but not as a warning, and Common 5 does not set it. The system forms take their code from
    // errno, which is set right before the call so that nothing in between can change it.
    const Case cases[] = {
        {"severity1", [](UT_ErrorManager& m) { return m.reportSeverity1("Mod", 7, "m", nullptr); }, "Mod", 7, 1, false},
        {"severity2", [](UT_ErrorManager& m) { return m.reportSeverity2("Mod", 7, "m", nullptr); }, "Mod", 7, 2, false},
        {"warning", [](UT_ErrorManager& m) { return m.reportWarning("Mod", 7, "m", nullptr); }, "Mod", 7, 3, false},
        {"error", [](UT_ErrorManager& m) { return m.reportError("Mod", 7, "m", nullptr); }, "Mod", 7, 4, false},
        {"fatal", [](UT_ErrorManager& m) { return m.reportFatal("Mod", 7, "m", nullptr); }, "Mod", 7, 5, false},
        {"report", [](UT_ErrorManager& m) { return m.report("Mod", 7, "m", 2, nullptr); }, "Mod", 7, 2, false},
        {"common1", [](UT_ErrorManager& m) { return m.reportCommonSeverity1(22, "m"); }, "Common", 22, 1, true},
        {"commonWarning", [](UT_ErrorManager& m) { return m.reportCommonWarning(22, "m"); }, "Common", 22, 3, false},
        {"commonError", [](UT_ErrorManager& m) { return m.reportCommonError(22, "m"); }, "Common", 22, 4, true},
        {"commonError5", [](UT_ErrorManager& m) { return m.reportCommonError(5, "m"); }, "Common", 5, 4, false},
        {"common22", [](UT_ErrorManager& m) { return m.reportCommon22(); }, "Common", 22, 4, true},
        {"systemError", [](UT_ErrorManager& m) { errno = ENOENT; return m.reportSystemError("m"); }, "System", ENOENT, 4, false},
        {"systemWarning", [](UT_ErrorManager& m) { errno = EACCES; return m.reportSystemWarning("m"); }, "System", EACCES, 3, false},
    };
    for (const Case& c : cases)
    {
        UT_ErrorManager manager;
        manager.setNoErrorLog(true);
        // The manager is empty, so the returned severity is that of this one report.
        EXPECT_EQ(c.report(manager), c.severity) << c.name;
        // Stops the test on failure, because the record is dereferenced next.
        ASSERT_EQ(manager.recordCount(), 1) << c.name;
        const UT_Error* record = manager.record(0);
        EXPECT_STREQ(record->getType(), c.type) << c.name;
        EXPECT_EQ(record->getCode(), c.code) << c.name;
        EXPECT_EQ(record->getSeverity(), c.severity) << c.name;
        EXPECT_EQ(manager.hasFlag(UT_ErrorManager::FLAG_COMMON_CODE_22), c.mark22) << c.name;
        EXPECT_FALSE(manager.hasFlag(UT_ErrorManager::FLAG_ALL_READ)) << c.name;
        EXPECT_EQ(manager.changeCount(), 1) << c.name;

        // Severity-only managers keep nothing but the severity and the mark.
        UT_ErrorManager only;
        // The same report returns the same severity in this mode and sets the same mark, but no
        // record is stored.
        only.setSeverityOnly(true);
        EXPECT_EQ(c.report(only), c.severity) << c.name;
        EXPECT_EQ(only.recordCount(), 0) << c.name;
        EXPECT_EQ(only.hasFlag(UT_ErrorManager::FLAG_COMMON_CODE_22), c.mark22) << c.name;
    }
}

TEST_F(ManagerTest, ListLimitAndOverflowRecord)
{
    UT_ErrorManager manager;
    manager.setNoErrorLog(true);
    // Fills the list to its limit with codes 0 to 39.
    for (int i = 0; i < 40; ++i)
        manager.reportError("Mod", i, nullptr, nullptr);
    EXPECT_EQ(manager.recordCount(), 40);
    manager.reportError("Mod", 40, nullptr, nullptr);
    ASSERT_EQ(manager.recordCount(), 41);
    EXPECT_STREQ(manager.record(40)->getType(), "Common");
    // Code 40 itself was not stored: the overflow record, Common 23 at severity 4, took its place
    // as the last entry.
    EXPECT_EQ(manager.record(40)->getCode(), 23);
    EXPECT_EQ(manager.record(40)->getSeverity(), 4);
    manager.reportError("Mod", 41, nullptr, nullptr);
    manager.reportWarning("Mod", 42, nullptr, nullptr);
    EXPECT_EQ(manager.recordCount(), 41);
    // Dropped reports still count as changes: 40 + 1 + 2 = 43 calls, against 41 records.
    EXPECT_EQ(manager.changeCount(), 43);
    // A higher severity than any before always gets in.
    EXPECT_EQ(manager.reportFatal("Mod", 43, nullptr, nullptr), 5);
    // The list held nothing above severity 4, so the fatal report goes in behind the overflow
    // record, at index 41.
    ASSERT_EQ(manager.recordCount(), 42);
    EXPECT_EQ(manager.record(41)->getCode(), 43);

    // takeRecords stores up to 400 and never appends the overflow record.
    UT_ErrorManager source, target;
    source.setNoErrorLog(true);
    // Uses store with a limit of 1000 to get past the 40 that the report forms allow.
    for (int i = 0; i < 450; ++i)
        source.store(new UT_Error("Mod", i, nullptr, 4, nullptr), 1000, false);
    EXPECT_EQ(source.recordCount(), 450);
    // The result counts the records gone through, 450, not the 400 that found room.
    EXPECT_EQ(target.takeRecords(source, 0, -1, 0, true), 450);
    EXPECT_EQ(target.recordCount(), 400);
    EXPECT_EQ(target.findRecord("Common", 23), -1);
}

TEST_F(ManagerTest, SeverityAndEventCount)
{
    UT_ErrorManager manager;
    manager.setNoErrorLog(true);
    // The count goes on across managers and tests, so only differences from this value mean
    // anything.
    const int32_t before = UTerrorEventCount();
    manager.reportError("Mod", 1, nullptr, nullptr);
    manager.reportFatal("Mod", 2, nullptr, nullptr); // severity 5 does not count
    manager.reportError("Mod", 3, nullptr, nullptr);
    EXPECT_EQ(UTerrorEventCount(), before + 2);
    manager.clear();
    // Clearing counts as one event if there was a severity to clear. The second clear finds
    // severity 0 and adds nothing.
    EXPECT_EQ(UTerrorEventCount(), before + 3);
    manager.clear(); // highest severity 0 now
    EXPECT_EQ(UTerrorEventCount(), before + 3);
    EXPECT_EQ(manager.highestSeverity(), 0);
    EXPECT_TRUE(manager.hasFlag(UT_ErrorManager::FLAG_ALL_READ));

    manager.reportFatal("Mod", 1, nullptr, nullptr);
    manager.reportWarning("Mod", 2, nullptr, nullptr);
    // Lowers the fatal record from 5 to 4 and leaves the warning at 3, since it is already below
    // the cap.
    manager.capSeverities(4);
    EXPECT_EQ(manager.highestSeverity(), 4);
    EXPECT_EQ(manager.record(0)->getSeverity(), 4);
    // Fetched before the removal, because removeRecord only takes the record off the list. It then
    // belongs to the caller, who deletes it below.
    UT_Error* taken = manager.record(0);
    EXPECT_EQ(manager.removeRecord(0), 0);
    // An index past the end removes nothing and gives -1.
    EXPECT_EQ(manager.removeRecord(5), -1);
    // The severity 4 record is gone, so the remaining warning decides.
    EXPECT_EQ(manager.highestSeverity(), 3); // recomputed after the removal
    delete taken;
}

TEST_F(ManagerTest, MessagesDuplicatesAndFind)
{
    UT_ErrorManager manager;
    manager.setNoErrorLog(true);
    manager.reportError(type(), 1, nullptr, nullptr);
    manager.reportWarning(type(), 2, nullptr, nullptr);
    manager.reportWarning(type(), 3, nullptr, nullptr);
    int32_t count = 0;
    // A label is printed only where the severity changes. The third text follows another warning,
    // so it gets 13 spaces instead, the width of a label column.
    EXPECT_EQ(texts(manager, 0, true, &count),
              "Error:       first\nWarning:     second\n             third");
    EXPECT_EQ(count, 3);
    // Getting the texts is what marks the records as read.
    EXPECT_TRUE(manager.hasFlag(UT_ErrorManager::FLAG_ALL_READ));
    EXPECT_EQ(texts(manager, 3, true, &count), "Warning:     second\n             third");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(texts(manager, 0, false), "first\nsecond\nthird");
    // The result is an index into the list; an unknown code or a null type gives -1.
    EXPECT_EQ(manager.findRecord(type(), 3), 2);
    EXPECT_EQ(manager.findRecord(type(), 9), -1);
    EXPECT_EQ(manager.findRecord(nullptr, 3), -1);

    // Texts A, B, A keep B and the last A.
    UT_ErrorManager dups;
    dups.setNoErrorLog(true);
    dups.reportError(type(), 4, "a", nullptr);
    dups.reportWarning(type(), 4, "b", nullptr);
    dups.reportSeverity1(type(), 4, "a", nullptr);
    // Only the text is compared, not the severity: the error and the severity 1 record both read
    // "again a", and the later one stays even though it is the milder.
    dups.removeDuplicateTexts();
    ASSERT_EQ(dups.recordCount(), 2);
    EXPECT_STREQ(dups.record(0)->getMessage(), "b");
    EXPECT_EQ(dups.record(1)->getSeverity(), 1);
}

TEST_F(ManagerTest, TakeRecords)
{
    UT_UniversalLogSourceLocation where;
    where.slline = 5;
    // Gives four records with codes 1, 2, 3 and 22 and severities 3, 4, 3 and 4. The last one also
    // sets the mark.
    auto fill = [&](UT_ErrorManager& m) {
        m.setNoErrorLog(true);
        m.report("Mod", 1, "a", 3, &where);
        m.report("Mod", 2, "b", 4, &where);
        m.report("Mod", 3, "c", 3, &where);
        m.reportCommon22();
    };
    {
        UT_ErrorManager source, target;
        fill(source);
        // Looks at indexes 0 to 2 for severity 3 and finds codes 1 and 3. The final true asks for
        // copies, so the source keeps its four records.
        EXPECT_EQ(target.takeRecords(source, 0, 2, 3, true), 2);
        EXPECT_EQ(source.recordCount(), 4);
        ASSERT_EQ(target.recordCount(), 2);
        EXPECT_EQ(target.record(1)->getCode(), 3);
        EXPECT_TRUE(target.record(0)->getLocation().isDefault()); // copies lose the location
        // The mark comes along even though record 22, at index 3, lies outside the range.
        EXPECT_TRUE(target.hasFlag(UT_ErrorManager::FLAG_COMMON_CODE_22));
    }
    {
        UT_ErrorManager source, target;
        fill(source);
        // Moves indexes 1 and 2, codes 2 and 3, and the source closes the gap: 1 and 22 remain.
        EXPECT_EQ(target.takeRecords(source, 1, 2, 0, false), 2);
        ASSERT_EQ(source.recordCount(), 2);
        EXPECT_EQ(source.record(0)->getCode(), 1);
        EXPECT_EQ(source.record(1)->getCode(), 22);
        EXPECT_EQ(target.record(0)->getLocation().slline, 5); // the record itself moved
        EXPECT_EQ(target.highestSeverity(), 4);
    }
    {
        // A last index past the end is clamped; a first index past it takes nothing.
        UT_ErrorManager source, target;
        fill(source);
        // The last index 1000 becomes 3, so two records move and two stay. A last index of -1 in
        // the calls below means up to the end, but first indexes 3 and 2 are both past the two
        // records left.
        EXPECT_EQ(target.takeRecords(source, 2, 1000, 0, false), 2);
        EXPECT_EQ(source.recordCount(), 2);
        EXPECT_EQ(target.takeRecords(source, 3, -1, 0, false), 0);
        EXPECT_EQ(target.takeRecords(source, 2, -1, 0, false), 0);
    }
    {
        // A severity-only source hands over its severity and mark.
        UT_ErrorManager source, target;
        source.setSeverityOnly(true);
        source.reportCommonError(22, nullptr);
        // The source's severity is 4, so filter 3 does not match and nothing is handed over.
        // Filter 4 matches, yet the result is 0 again because there are no records to count.
        EXPECT_EQ(target.takeRecords(source, 0, -1, 3, false), 0);
        EXPECT_EQ(target.highestSeverity(), 0);
        EXPECT_EQ(target.takeRecords(source, 0, -1, 4, false), 0);
        EXPECT_EQ(target.highestSeverity(), 4);
        EXPECT_TRUE(target.hasFlag(UT_ErrorManager::FLAG_COMMON_CODE_22));
        EXPECT_EQ(source.highestSeverity(), 0); // cleared
    }
}

TEST_F(ManagerTest, StacksAndScopedManagers)
{
    // Each thread has its own stack, so a new thread is sure to start with an empty one, whatever
    // earlier tests left on this one.
    std::thread([] {
        EXPECT_EQ(UT_ErrorManager::stackDepth(), 0);
        // Asking for the current manager on an empty stack creates one; asking again returns the
        // same one.
        UT_ErrorManager* first = UT_ErrorManager::current();
        EXPECT_EQ(UT_ErrorManager::stackDepth(), 1);
        EXPECT_EQ(UT_ErrorManager::current(), first);
        first->setNoErrorLog(true);
        UTreportWarning("Mod", 1);
        EXPECT_EQ(UTerrorSeverity(), 3);
        EXPECT_EQ(UTfindErrorRecord("Mod", 1), 0);
        UT_ErrorManager::popAndDelete();
        UT_ErrorManager::popAndDelete(); // empty: nothing
        EXPECT_EQ(UTerrorSeverity(), 0); // a new, empty manager
        EXPECT_EQ(UT_ErrorManager::pushNew(), 1);
        UT_ErrorManager::popAndDelete();

        UT_ErrorManager* bottom = UT_ErrorManager::current();
        {
            // Puts itself on top of the stack and leaves it at the end of the block, so reports
            // made in between do not reach bottom.
            UT_ScopedErrorManager scope;
            EXPECT_EQ(UT_ErrorManager::current(), &scope);
            EXPECT_EQ(scope.threadIndex(), UTgetThreadIndex());
            scope.setNoErrorLog(true);
            UTreportError("Mod", 2);
            EXPECT_EQ(scope.recordCount(), 1);
            EXPECT_EQ(bottom->findRecord("Mod", 2), -1);
            {
                UT_ErrorManager lent;
                // Given another manager, it puts that one on the stack instead of itself. The lent
                // manager is declared first and so outlives the loan.
                UT_ScopedErrorManager lending(&lent);
                EXPECT_EQ(UT_ErrorManager::current(), &lent);
                lending.deactivate();
                EXPECT_EQ(UT_ErrorManager::current(), &scope);
                // While inactive it belongs to no stack, which the index -1 shows.
                EXPECT_EQ(lending.threadIndex(), -1);
                // The loan ended with deactivate: activating again pushes the scoped manager
                // itself, not lent.
                lending.activate();
                EXPECT_EQ(UT_ErrorManager::current(), &lending);
            }
            EXPECT_EQ(UT_ErrorManager::current(), &scope);
        }
        EXPECT_EQ(UT_ErrorManager::current(), bottom);

        // Pushed on another thread's stack by its index.
        const int32_t me = UTgetThreadIndex();
        // The index is read outside and captured, since asking for it inside would give the new
        // thread's own. The join keeps the two threads from using the stack at the same time.
        std::thread([me, bottom] {
            UT_ScopedErrorManager remote(me);
            EXPECT_EQ(UT_ErrorManager::currentOf(me), &remote);
            remote.deactivate();
            EXPECT_EQ(UT_ErrorManager::currentOf(me), bottom);
        }).join();
    }).join();
}

namespace
{
struct ut_SeenLines
{
    std::vector<std::string> lines;
};

// The data pointer comes back just as it was registered, so it must point to a ut_SeenLines for
// the cast to hold.
void utOldLine(int32_t, void* data, const char* text, int32_t)
{
    static_cast<ut_SeenLines*>(data)->lines.push_back(text);
}

void utErrorEvent(void* data, UT_PerfMonEvent* event)
{
    static_cast<ut_SeenLines*>(data)->lines.push_back(event->getDetail());
}
} // namespace

TEST_F(ManagerTest, ErrorsReachThePerformanceMonitors)
{
    UT_OldPerformance* old = UToldPerformanceInstance(true);
    ut_SeenLines oldLines;
    // Both monitors keep a pointer to a local variable of this test, so both have to be unhooked
    // before it returns.
    old->setCallback(utOldLine, &oldLines);
    old->setOutputMode(1);
    old->setEnabled(true);
    old->setFlag(UT_OldPerformance::FLAG_REPORT_ERRORS, true);

    UT_Performance* perf = UTperformanceInstance(true);
    ut_SeenLines events;
    UT_PerfMonRecordOptions options;
    options.setErrors(1);
    perf->addEventListener(&events, utErrorEvent, options);

    UT_ErrorManager manager;
    manager.setNoErrorLog(true);
    // Only severity 4 reaches the monitors: the warning at 3 and the fatal report at 5 leave no
    // line in either.
    manager.reportError(type(), 4, "x", nullptr);
    manager.reportWarning(type(), 4, "w", nullptr);
    manager.reportFatal(type(), 4, "f", nullptr);

    // The listener is identified by the same data and function it was added with.
    perf->removeEventListener(&events, utErrorEvent);
    old->setEnabled(false);
    old->setCallback(nullptr, nullptr);
    ASSERT_EQ(events.lines.size(), 1u);
    // The event carries the label and the finished catalogue text. The older monitor's line is
    // only searched for the text, as it may hold more.
    EXPECT_EQ(events.lines[0], "Error:       again x");
    ASSERT_EQ(oldLines.lines.size(), 1u);
    EXPECT_NE(oldLines.lines[0].find("again x"), std::string::npos) << oldLines.lines[0];
}
