// Tests of the overridden-file check over the main search path (folders a, b and c of a test
// folder) and of the line removal it uses, with a prompt that records its questions.

#include "../support/ProcessState.h"
#include "TestFolder.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_OverriddenFiles.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_SearchPath.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
/// Answers from a list, in order, and keeps the questions.
struct RecordingPrompt : UT_OverridePrompt
{
    std::vector<int> answers;
    std::vector<std::string> questions;

    int ask(const char* question) override
    {
        questions.push_back(question);
        const size_t i = questions.size() - 1;
        return i < answers.size() ? answers[i] : 0;
    }
};

mode_t modeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

time_t modificationTime(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

/// A main search path of the folders a, b and c, searched in that order.
class OverriddenFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"a", "b", "c"})
            myFolder.makeFolder(name);
        setMainPath(myFolder.path("a") + ";" + myFolder.path("b") + ";" + myFolder.path("c"));
    }
    void TearDown() override
    {
        UTsetEnv("QUILLON_PATH", nullptr);
        UTsetEnv("QUILLON_OVERRIDE_TEST", nullptr);
        UT_EnvControl::updateVariable("QUILLON_PATH", nullptr);
        UT_SearchPath::rebuildKind(0);
    }

    static void setMainPath(const std::string& value)
    {
        UT_EnvControl::updateVariable("QUILLON_PATH", value.c_str());
        UT_SearchPath::get(0);
        UT_SearchPath::rebuildKind(0);
    }

    std::string path(const std::string& name) const { return myFolder.path(name); }

    TestFolder myFolder;
};
} // namespace

TEST(UT_OverriddenFilesLines, RemoveLinesWithPrefix)
{
    TestFolder folder;
    const struct
    {
        std::string contents;
        const char* prefix;
        int count;
        std::string after;
    } cases[] = {
        {"A=1\nB=2\nA=3\n", "A=", 2, "B=2\n"},
        {"A=1\r\nB=2\r\nA=3", "A=", 2, "B=2\n"},
        {"B=2\n\nC", "A=", 0, "B=2\n\nC"},
        {"AB\nA\n", "AB", 1, "A\n"},
        {"x\ny\n", "", 2, ""},
        {"x\ny\n", nullptr, 2, ""},
        {"", "A", 0, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "f" + std::to_string(n++);
        folder.writeFile(name, c.contents);
        // A dry run counts and changes nothing, not even the time.
        folder.setTimes(name, 1000000000, 1000000000);
        EXPECT_EQ(UTremoveLinesWithPrefix(folder.path(name).c_str(), c.prefix, true), c.count) << name;
        EXPECT_EQ(readTestFile(folder.path(name)), c.contents) << name;
        EXPECT_EQ(modificationTime(folder.path(name)), 1000000000) << name;

        EXPECT_EQ(UTremoveLinesWithPrefix(folder.path(name).c_str(), c.prefix, false), c.count) << name;
        EXPECT_EQ(readTestFile(folder.path(name)), c.after) << name;
        if (c.count == 0)
        {
            EXPECT_EQ(modificationTime(folder.path(name)), 1000000000) << name;
        }
    }
    EXPECT_EQ(UTremoveLinesWithPrefix(folder.path("missing").c_str(), "A", false), 0);
    EXPECT_EQ(readTestFile(folder.path("missing")), "(missing)");

    // A file that cannot be written: -1, and it stays as it was.
    folder.writeFile("locked", "A=1\nB=2\n", 0444);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string locked = folder.path("locked");
    expectAsUnprivilegedUser([&] { return UTremoveLinesWithPrefix(locked.c_str(), "A", false) == -1; });
    EXPECT_EQ(readTestFile(locked), "A=1\nB=2\n");
}

TEST_F(OverriddenFiles, DeletesTheFilesThatOverride)
{
    for (const char* name : {"a/f", "b/f", "c/f", "a/other"})
        myFolder.writeFile(name, "x");
    EXPECT_EQ(UTcheckOverriddenFiles(nullptr, path("c").c_str(), nullptr, "f", "file", 0, nullptr), 0);
    EXPECT_EQ(readTestFile(path("a/f")), "(missing)");
    EXPECT_EQ(readTestFile(path("b/f")), "(missing)");
    EXPECT_EQ(readTestFile(path("c/f")), "x");
    EXPECT_EQ(readTestFile(path("a/other")), "x");

    // With the folder itself included, its own copy goes too; only folders before it count.
    myFolder.writeFile("a/f", "x");
    EXPECT_EQ(UTcheckOverriddenFiles(nullptr, path("b").c_str(), "", "f", "file",
                                     UT_OVERRIDE_INCLUDE_FOLDER, ""),
              0);
    EXPECT_EQ(readTestFile(path("a/f")), "(missing)");
    EXPECT_EQ(readTestFile(path("c/f")), "x");
}

TEST_F(OverriddenFiles, FolderNotOnThePathTouchesNothing)
{
    myFolder.writeFile("a/f", "x");
    myFolder.makeFolder("elsewhere");
    EXPECT_EQ(UTcheckOverriddenFiles(nullptr, path("elsewhere").c_str(), nullptr, "f", "file", 0,
                                     nullptr),
              -1);
    EXPECT_EQ(readTestFile(path("a/f")), "x");
}

// The folder and the path's folders compare with references expanded and made absolute; the
// candidates are looked for in the subfolder.
TEST_F(OverriddenFiles, FoldersCompareInTheirAbsoluteForm)
{
    UTsetEnv("QUILLON_OVERRIDE_TEST", myFolder.root().c_str());
    setMainPath("${QUILLON_OVERRIDE_TEST}/a;" + path("b") + ";" + path("c"));
    myFolder.makeFolder("a/sub");
    myFolder.makeFolder("b/sub");
    for (const char* name : {"a/sub/f", "b/sub/f", "a/f"})
        myFolder.writeFile(name, "x");
    support::CurrentDirectory inside(path("a"));
    EXPECT_EQ(UTcheckOverriddenFiles(nullptr, "../b", "sub", "f", "file", 0, nullptr), 0);
    EXPECT_EQ(readTestFile(path("a/sub/f")), "(missing)");
    EXPECT_EQ(readTestFile(path("b/sub/f")), "x");
    EXPECT_EQ(readTestFile(path("a/f")), "x");
    EXPECT_EQ(UTcheckOverriddenFiles(nullptr, "$QUILLON_OVERRIDE_TEST/c", "sub", "f", "file", 0,
                                     nullptr),
              0);
    EXPECT_EQ(readTestFile(path("b/sub/f")), "(missing)");
}

TEST_F(OverriddenFiles, AsksBeforeEachChange)
{
    for (const char* name : {"a/f", "b/f"})
        myFolder.writeFile(name, "x");
    RecordingPrompt prompt;
    prompt.answers = {0, 1};
    EXPECT_EQ(UTcheckOverriddenFiles(&prompt, path("c").c_str(), nullptr, "f", "shelf",
                                     UT_OVERRIDE_ASK, nullptr),
              0);
    ASSERT_EQ(prompt.questions.size(), 2u);
    EXPECT_EQ(prompt.questions[0], "Your new shelf is overridden by " + path("a/f") +
                                       "\nDelete " + path("a/f") + "?\n");
    EXPECT_EQ(readTestFile(path("a/f")), "x");
    EXPECT_EQ(readTestFile(path("b/f")), "(missing)");

    // Without a prompt the answer is no.
    EXPECT_EQ(UTcheckOverriddenFiles(nullptr, path("c").c_str(), nullptr, "f", "shelf",
                                     UT_OVERRIDE_ASK, nullptr),
              0);
    EXPECT_EQ(readTestFile(path("a/f")), "x");
}

// With a line prefix only the overriding lines go, and a file without them is not asked about.
TEST_F(OverriddenFiles, RemovesOverridingLines)
{
    myFolder.writeFile("a/env", "K=1\nL=2\nK=3\n");
    myFolder.writeFile("b/env", "L=5\n");
    RecordingPrompt prompt;
    prompt.answers = {1};
    EXPECT_EQ(UTcheckOverriddenFiles(&prompt, path("c").c_str(), nullptr, "env", "setting",
                                     UT_OVERRIDE_ASK, "K="),
              0);
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0], "Your new setting is overridden by a line in " + path("a/env") +
                                       "\nRemove the line from " + path("a/env") + "?\n");
    EXPECT_EQ(readTestFile(path("a/env")), "L=2\n");
    EXPECT_EQ(readTestFile(path("b/env")), "L=5\n");
}

// A file its owner may not write gets only the owner's write bit while it is edited (never
// everyone's), and its mode back afterwards.
TEST_F(OverriddenFiles, EditedFilesKeepTheirMode)
{
    myFolder.writeFile("a/env", "K=1\nL=2\n", 0444);
    EXPECT_EQ(UTcheckOverriddenFiles(nullptr, path("c").c_str(), nullptr, "env", "setting", 0, "K="), 0);
    EXPECT_EQ(readTestFile(path("a/env")), "L=2\n");
    EXPECT_EQ(modeOf(path("a/env")), 0444u);

    // A FIFO holds the check inside the edit: its open waits for this side, which looks at the
    // mode meanwhile, feeds the lines and reads back what is kept.
    const std::string fifo = path("b/env");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0440), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0440), 0);
    // Should the check never reach the FIFO, the opens below would wait for ever: the alarm ends
    // the test instead.
    alarm(30);
    std::thread check([&] {
        UTcheckOverriddenFiles(nullptr, path("c").c_str(), nullptr, "env", "setting", 0, "K=");
    });
    // The owner may write only once the check has added the write bit (root may at any time).
    for (int i = 0; i < 3000 && modeOf(fifo) != 0640u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(modeOf(fifo), 0640u);
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string lines = "K=7\nM=8\n";
    ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(writer);
    const int reader = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::string kept;
    char chunk[64];
    for (ssize_t n; (n = read(reader, chunk, sizeof(chunk))) > 0;)
        kept.append(chunk, static_cast<size_t>(n));
    close(reader);
    check.join();
    alarm(0);
    EXPECT_EQ(kept, "M=8\n");
    EXPECT_EQ(modeOf(fifo), 0440u);
}
