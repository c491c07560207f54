#include "../support/ProcessState.h"
#include "../support/TimerSignals.h"
#include "ChildRun.h"
#include "Eventually.h"
#include "TestFolder.h"

#include "UT/UT_ChildProcess.h"
#include "UT/UT_Desktop.h"
#include "UT/UT_DialogTemplate.h"
#include "UT/UT_EnvControl.h"
#include "UT/UT_MutableString.h"
#include "UT/UT_NetAddress.h"
#include "UT/UT_ProcessEnv.h"
#include "UT/UT_TempFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <pty.h>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const char* const theChild = QUILLON_PROG_DESKTOP_CHILD;

/// The children of this process that are not among earlier: running, or ended and not reaped.
std::vector<support::ChildProcess> childrenSince(const std::set<pid_t>& earlier)
{
    std::vector<support::ChildProcess> later;
    for (const support::ChildProcess& child : support::childProcesses())
        if (!earlier.count(child.pid))
            later.push_back(child);
    return later;
}

std::set<pid_t> childIds()
{
    std::set<pid_t> ids;
    for (const support::ChildProcess& child : support::childProcesses())
        ids.insert(child.pid);
    return ids;
}

/// The number of descriptors this process has open.
int openDescriptors()
{
    DIR* listing = opendir("/proc/self/fd");
    if (!listing)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(listing))
        count += entry->d_name[0] != '.';
    closedir(listing);
    return count - 1; // the listing's own
}

/// Fails the test when a child it started without waiting for it is still there at its end,
/// running or not reaped: the library reaps such children once they end, and the test's are
/// short-lived programs of its own.
class LibraryReapsStartedChildren
{
public:
    LibraryReapsStartedChildren() : myEarlier(childIds()) {}
    ~LibraryReapsStartedChildren()
    {
        EXPECT_TRUE(eventually([this] { return childrenSince(myEarlier).empty(); }))
            << childrenSince(myEarlier).size() << " children were left";
    }
    LibraryReapsStartedChildren(const LibraryReapsStartedChildren&) = delete;
    LibraryReapsStartedChildren& operator=(const LibraryReapsStartedChildren&) = delete;

private:
    std::set<pid_t> myEarlier;
};

/// A program that writes each of its arguments after the first on a line of its own into the
/// file named by its first argument.
std::string makeRecorder(TestFolder& folder, const std::string& name = "record")
{
    const std::string path = folder.path(name);
    std::ofstream(path) << "#!/bin/sh\nout=$1; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                           "> \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    chmod(path.c_str(), 0755);
    return path;
}

/// The file's text once it exists (a program started without waiting writes it), or "" after
/// five seconds.
std::string awaitFile(const std::string& path)
{
    for (int i = 0; i < 500; ++i)
    {
        std::ifstream in(path);
        if (in)
        {
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

/// Standard input from /dev/null for one test, so that boxes take their default answers.
class NoTerminal
{
public:
    NoTerminal() : mySaved(dup(0))
    {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        close(null);
    }
    ~NoTerminal()
    {
        dup2(mySaved, 0);
        close(mySaved);
    }

private:
    int mySaved;
};

/// Standard input on a pseudo-terminal for the scope, typed into through master().
class TerminalInput
{
public:
    TerminalInput() : mySaved(dup(0))
    {
        int slave = -1;
        if (openpty(&myMaster, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        dup2(slave, 0);
        close(slave);
        std::clearerr(stdin);
    }
    ~TerminalInput()
    {
        // What the stream still holds came from the terminal: it goes with it.
        __fpurge(stdin);
        std::clearerr(stdin);
        dup2(mySaved, 0);
        close(mySaved);
        if (myMaster >= 0)
            close(myMaster);
    }
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    /// The terminal's other side, or -1 when none could be had.
    int master() const { return myMaster; }

private:
    int mySaved;
    int myMaster = -1;
};
} // namespace

TEST(UT_Desktop, MailUserComesFromAuthorThenUser)
{
    // Without USER in the environment, the environment control's default: the user's name.
    const struct passwd* account = getpwuid(geteuid());
    const std::string theUser = account ? account->pw_name : "nobody";
    struct Case
    {
        std::optional<std::string> author, user;
        const char* plain;
        const char* safe;
    };
    const Case cases[] = {
        {"ada@example.org", "bob", "ada", "ada"},
        {"ada", "bob", "ada", "ada"},
        {"@example.org", "bob", "bob", "bob"},
        {std::nullopt, "bob", "bob", "bob"},
        {std::nullopt, "ann smith", "ann smith", "ann_smith"},
        {"3d.artist@x.org", std::nullopt, "3d.artist", "_3d.artist"},
        {"j-doe+tag@x.org", std::nullopt, "j-doe+tag", "j-doe_tag"},
        {std::nullopt, std::nullopt, theUser.c_str(), theUser.c_str()},
        {"@x.org", std::nullopt, theUser.c_str(), theUser.c_str()},
    };
    for (const Case& c : cases)
    {
        support::SavedVariables vars{{"QUILLON_AUTHOR", c.author}, {"USER", c.user}};
        UT_MutableString plain, safe;
        UTgetMailUser(plain, false);
        UTgetMailUser(safe, true);
        EXPECT_STREQ(plain.c_str(), c.plain) << c.author.value_or("(unset)");
        EXPECT_STREQ(safe.c_str(), c.safe) << c.author.value_or("(unset)");
    }
}

TEST(UT_Desktop, MailAccountIsKeptFromTheFirstCall)
{
    support::SavedVariables first{{"QUILLON_AUTHOR", "grace hopper@navy.mil"}};
    UT_MutableString plain, safe, user, domain;
    UTgetMailAccount(plain, false);
    UTgetMailAccount(safe, true);
    // Later changes of the environment do not reach the account.
    support::SavedVariables second{{"QUILLON_AUTHOR", "other@else.where"}};
    UT_MutableString plainAgain, safeAgain;
    UTgetMailAccount(plainAgain, false);
    UTgetMailAccount(safeAgain, true);
    EXPECT_STREQ(plain.c_str(), plainAgain.c_str());
    EXPECT_STREQ(safe.c_str(), safeAgain.c_str());
    EXPECT_STREQ(plain.c_str(), "grace hopper@navy.mil");
    EXPECT_STREQ(safe.c_str(), "grace_hopper@navy.mil");
}

TEST(UT_Desktop, EditorSelectionAndItsWindowedRule)
{
    struct Case
    {
        std::optional<std::string> visual, editor;
        const char* command;
        bool windowed;
    };
    const Case cases[] = {
        {"gedit", "nano", "gedit", true},
        {std::nullopt, "notepad", "notepad", true},
        {std::nullopt, "notepad++", "notepad++", false},
        {std::nullopt, "emacs -nw", "emacs -nw", false},
        {std::nullopt, std::nullopt, "vi", false},
    };
    for (const Case& c : cases)
    {
        support::SavedVariables vars{{"VISUAL", c.visual}, {"EDITOR", c.editor}};
        bool windowed = !c.windowed;
        EXPECT_STREQ(UTgetTextEditor(windowed), c.command);
        EXPECT_EQ(windowed, c.windowed) << c.command;
    }
}

TEST(UT_Desktop, FileNamesReachTheProgramAsOneArgument)
{
    TestFolder folder;
    LibraryReapsStartedChildren reaper;
    const std::string recorder = makeRecorder(folder);
    const std::string tricky = folder.path("my file's \"draft\" v2.txt");

    {
        const std::string args = folder.path("editor-args");
        support::SavedVariables vars{{"VISUAL", std::nullopt},
                                     {"EDITOR", "'" + recorder + "' " + args}};
        UTopenInEditor(tricky.c_str(), true);
        EXPECT_EQ(awaitFile(args), tricky + "\n");
    }
    {
        const std::string args = folder.path("browser-args");
        support::SavedVariables vars{{"QUILLON_WEB_BROWSER_COMMAND", recorder + " " + args}};
        UTopenDocument("file:///a b/index.html");
        EXPECT_EQ(awaitFile(args), "file:///a b/index.html\n");
    }
    {
        // Without a document the browser command runs alone.
        const std::string args = folder.path("browser-empty");
        support::SavedVariables vars{{"QUILLON_WEB_BROWSER_COMMAND", recorder + " " + args}};
        UTopenDocument("");
        EXPECT_EQ(awaitFile(args), "");
        std::ifstream in(args);
        EXPECT_TRUE(in.good()) << "the browser ran without an argument";
    }
}

TEST(UT_Desktop, FoldersOpenWithTheDesktopOpener)
{
    TestFolder folder;
    LibraryReapsStartedChildren reaper;
    const std::string args = folder.path("opener-args");
    const std::string bin = folder.path("bin");
    mkdir(bin.c_str(), 0700);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args
                                     << ".part' && mv '" << args << ".part' '" << args << "'\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    support::SavedVariables vars{{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                 {"QUILLON_WEB_BROWSER_COMMAND", std::nullopt}};

    UTrevealPath("C:\\Shots\\take 2\\frame.exr");
    EXPECT_EQ(awaitFile(args), "C:/Shots/take 2\n");
    unlink(args.c_str());
    UTopenDocument("/docs/read me.pdf");
    EXPECT_EQ(awaitFile(args), "/docs/read me.pdf\n");
}

TEST(UT_Desktop, CommandsAndScriptsReportTheirExitCodes)
{
    LibraryReapsStartedChildren reaper;
    EXPECT_EQ(UTrunScript("sh -c 'exit 3'", false), 3);
    EXPECT_EQ(UTrunScript("no-such-program-quillon", false), -1);
    EXPECT_TRUE(UTrunCommand("true", true));
    EXPECT_FALSE(UTrunCommand("false", true));
    EXPECT_TRUE(UTrunCommand("false", false)) << "without waiting only the start counts";
    EXPECT_FALSE(UTrunCommand("   ", true));

    // Script files are written to the temporary folder, which a process fixes on first use:
    // each runs in a child whose folder is a private one, so that other tests running at the
    // same time cannot leave script files where this one looks for leftovers. The script ends
    // with "exit $status": the last command's status is the script's.
    TestFolder folder;
    const struct
    {
        const char* script;
        const char* output;
    } scripts[] = {
        {"test -d /", "code=0\n"},
        {"test -d /no/such/folder", "code=1\n"},
        {"set x = 5\nexit $x", "code=5\n"},
    };
    for (const auto& c : scripts)
    {
        const ChildResult result =
            runChild(theChild, {"script", c.script},
                     {"QUILLON_TEMP_DIR=" + folder.root(), "SHELL=/bin/csh"});
        EXPECT_TRUE(result.exited(0)) << c.script << ": " << result.describe();
        EXPECT_EQ(result.output, c.output) << c.script;
    }

    // The script files are gone afterwards.
    DIR* dir = opendir(folder.root().c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir))
        EXPECT_EQ(std::string(entry->d_name).find(".csh"), std::string::npos) << entry->d_name;
    closedir(dir);
}

TEST(UT_Desktop, ChildrenNobodyWaitsForLeaveNeitherZombiesNorDescriptors)
{
    TestFolder folder;
    const std::string bin = folder.path("bin");
    mkdir(bin.c_str(), 0700);
    ASSERT_EQ(symlink("/bin/true", (bin + "/xdg-open").c_str()), 0);
    const char* path = std::getenv("PATH");
    support::SavedVariables vars{{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                 {"SHELL", "true"},
                                 {"VISUAL", std::nullopt},
                                 {"EDITOR", "true"}};

    // Children the program waits for, through the library and on its own, end while the
    // library reaps the ones nobody waits for: each keeps its exit status for its waiter.
    const int waited = UTstartCommand("sh -c 'exit 7'", false);
    ASSERT_GT(waited, 0);
    pid_t own = -1;
    const char* const ownArgv[] = {"sh", "-c", "exit 9", nullptr};
    ASSERT_EQ(
        posix_spawnp(&own, "sh", nullptr, nullptr, const_cast<char* const*>(ownArgv), UTenviron()),
        0);

    struct Case
    {
        const char* entry;
        std::optional<std::string> browser; ///< QUILLON_WEB_BROWSER_COMMAND
        int calls;
        void (*call)();
    };
    const Case cases[] = {
        {"UTrunCommand", std::nullopt, 2000, [] { EXPECT_TRUE(UTrunCommand("true", false)); }},
        {"UTrunCommand detached", std::nullopt, 20,
         [] { EXPECT_TRUE(UTrunCommand("true", false, true)); }},
        {"UTrunShell", std::nullopt, 20, [] { EXPECT_TRUE(UTrunShell(false)); }},
        {"UTopenInEditor", std::nullopt, 20, [] { UTopenInEditor("notes.txt", false); }},
        {"UTopenDocument with a browser command", "true", 20, [] { UTopenDocument("index.html"); }},
        {"UTopenDocument with the desktop opener", std::nullopt, 20,
         [] { UTopenDocument("index.html"); }},
        {"UTopenFolder", std::nullopt, 20, [] { UTopenFolder("/tmp", nullptr); }},
        {"UTrevealPath", std::nullopt, 20, [] { UTrevealPath("/tmp/a.txt"); }},
    };
    for (const Case& c : cases)
    {
        support::SavedVariables browser{{"QUILLON_WEB_BROWSER_COMMAND", c.browser}};
        const std::set<pid_t> earlier = childIds();
        const int descriptors = openDescriptors();
        for (int i = 0; i < c.calls; ++i)
            c.call();
        EXPECT_TRUE(eventually(
            [&] { return childrenSince(earlier).empty() && openDescriptors() <= descriptors; }))
            << c.entry << ": " << childrenSince(earlier).size() << " children and "
            << openDescriptors() - descriptors << " descriptors more are left";
    }

    EXPECT_EQ(UTwaitForProcess(waited), 7);
    int status = 0;
    ASSERT_EQ(waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
}

TEST(UT_Desktop, AScriptThatCannotBeWrittenGivesOne)
{
    TestFolder folder;
    const std::string marker = folder.path("ran");
    // The start-up makes a missing temporary folder (or ends the process): this one exists, but
    // no file can be made in it, not even by the superuser.
    const ChildResult result =
        runChild(theChild, {"script", "touch " + marker}, {"QUILLON_TEMP_DIR=/proc", "SHELL=/bin/csh"});
    EXPECT_TRUE(result.exited(0)) << result.describe();
    EXPECT_EQ(result.output, "code=1\n");
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "nothing was started";

    // With SHELL unset the script runs under csh.
    const ChildResult csh = runChild(theChild, {"script", "set v = 7\nexit $v"},
                                     {"QUILLON_TEMP_DIR=" + folder.root()}, 0, {"SHELL"});
    EXPECT_EQ(csh.output, "code=7\n") << csh.describe();
}

TEST(UT_Desktop, BoxesWithoutATerminalTakeTheirDefaults)
{
    NoTerminal noTerminal;
    testing::internal::CaptureStderr();
    UTshowWarning("Disk almost full.", "Quillon");
    const bool yes = UTaskYesNo("Save the scene?", "Quillon");
    const bool ok = UTshowLongText("line one\nline two");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Quillon: Disk almost full.\nQuillon: Save the scene?\nline one\nline two\n");
    EXPECT_TRUE(yes);
    EXPECT_TRUE(ok);

    TestFolder folder;
    const std::string args = folder.path("browser-args");
    {
        // Off: nothing is shown and nothing opened.
        support::SavedVariables vars{
            {"QUILLON_INTERACTIVE_ASSERTS", "0"},
            {"QUILLON_WEB_BROWSER_COMMAND", makeRecorder(folder) + " " + args}};
        testing::internal::CaptureStderr();
        UTaskOpenDocument("Read the manual?", "manual.html", "Help");
        UTaskOpenDocument("Read the manual?", nullptr, "Help");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    {
        // On: the default answers (OK, Yes) open nothing either.
        support::SavedVariables vars{
            {"QUILLON_INTERACTIVE_ASSERTS", "1"},
            {"QUILLON_WEB_BROWSER_COMMAND", makeRecorder(folder) + " " + args}};
        testing::internal::CaptureStderr();
        UTaskOpenDocument("See the notes.", "notes.html", "Help");
        UTaskOpenDocument("Read the manual?", nullptr, "Help");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "See the notes.\nHelp: Read the manual?\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(access(args.c_str(), F_OK), 0) << "no browser was started";
}

TEST(UT_Desktop, BoxesReadTheTerminalThroughSignals)
{
    // The answer is typed only once signals have come while the box waits for it.
    struct Case
    {
        const char* what;
        std::function<bool()> ask;
        const char* typed;
    };
    const Case cases[] = {
        {"yes or no", [] { return UTaskYesNo("Save the scene?", "Quillon"); }, "no\n"},
        {"long text", [] { return UTshowLongText("line one\nline two"); }, "help\n"},
    };
    for (const Case& c : cases)
    {
        TerminalInput terminal;
        if (terminal.master() < 0)
            GTEST_SKIP() << "no pseudo-terminal";
        testing::internal::CaptureStderr();
        bool answer;
        long signals;
        {
            support::TimerSignals timer;
            std::thread typist(
                [&]
                {
                    timer.awaitMore(20);
                    const ssize_t length = ssize_t(std::strlen(c.typed));
                    EXPECT_EQ(write(terminal.master(), c.typed, size_t(length)), length);
                });
            answer = c.ask();
            typist.join();
            signals = timer.handled();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_GT(signals, 0) << c.what;
        EXPECT_FALSE(answer) << c.what << ": the typed answer was not read";
    }
}

namespace
{
void putWord(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void putLong(std::vector<uint8_t>& out, uint32_t v)
{
    putWord(out, static_cast<uint16_t>(v));
    putWord(out, static_cast<uint16_t>(v >> 16));
}
/// ASCII text as UTF-16 units with the zero unit.
void putText(std::vector<uint8_t>& out, const std::string& text)
{
    for (char c : text)
        putWord(out, static_cast<uint8_t>(c));
    putWord(out, 0);
}
void align4(std::vector<uint8_t>& out)
{
    while (out.size() % 4)
        out.push_back(0);
}
void putItem(std::vector<uint8_t>& out, uint32_t style, int16_t x, int16_t y, int16_t w,
             int16_t h, uint16_t id, uint16_t atom, const std::string& text)
{
    align4(out);
    putLong(out, style);
    putLong(out, 0);
    for (int16_t v : {x, y, w, h})
        putWord(out, static_cast<uint16_t>(v));
    putWord(out, id);
    putWord(out, 0xFFFF);
    putWord(out, atom);
    putText(out, text);
    putWord(out, 0);
}
} // namespace

TEST(UT_Desktop, LongTextTemplateBytes)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    const std::string title(self, std::min<size_t>(static_cast<size_t>(n), 260));

    DialogTemplate dialog;
    UTbuildLongTextTemplate(dialog, "Some text");

    std::vector<uint8_t> expected;
    putLong(expected, 0x80000000u | 0x00C00000u | 0x1000 | 0x80 | 0x40);
    putLong(expected, 0x8);
    putWord(expected, 3);
    for (int16_t v : {5, 5, 280, 80})
        putWord(expected, static_cast<uint16_t>(v));
    putWord(expected, 0);
    putWord(expected, 0);
    putText(expected, title);
    putWord(expected, 8);
    putText(expected, "Tahoma");
    putItem(expected, 0x10000000u | 0x800 | 0x4, 5, 5, 270, 50, 1002, 0x81, "Some text");
    putItem(expected, 0x10000000u | 0x1, 5, 60, 50, 15, 1000, 0x80, "&OK");
    putItem(expected, 0x10000000u, 60, 60, 50, 15, 1001, 0x80, "&Help");
    putWord(expected, 0);

    const std::vector<uint8_t> actual(dialog.data(), dialog.data() + dialog.length());
    EXPECT_EQ(actual, expected);
    EXPECT_GE(dialog.capacity(), dialog.length());
}

TEST(UT_Desktop, TemplateTextsAreUTF16AndItemsAligned)
{
    DialogTemplate dialog;
    // Without DS_SETFONT there is no font; a title of odd length leaves the items to align.
    dialog.setHeader(0, 0, 0, 0, 10, 10, "\xC3\xA9t\xC3\xA9", 9, "Ignored");
    EXPECT_EQ(dialog.length(), 22 + 8);
    EXPECT_EQ(dialog.data()[22], 0xE9);
    EXPECT_EQ(dialog.data()[23], 0x00);
    dialog.addItem(DialogTemplate::theButtonClass, "", 0, 1, 2, 3, 4, 7);
    EXPECT_EQ(dialog.length(), 32 + 22 + 2 + 2) << "item at 32, an empty text is one zero unit";
    EXPECT_EQ(dialog.data()[30], 0) << "padding is zero";
    EXPECT_EQ(dialog.data()[8], 1) << "item count";
}
