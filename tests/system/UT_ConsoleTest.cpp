#include "ChildRun.h"

#include "UT/UT_Console.h"
#include "UT/UT_DialogTemplate.h"
#include "UT/UT_TextBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char* const theChild = QUILLON_PROG_CONSOLE_CHILD;

std::string textOf(const UT_Console& console)
{
    UT_TextBuffer text;
    console.copyText(text);
    return text.c_str();
}

std::string markLine(int number)
{
    std::string line = "-- " + std::to_string(number) + " ";
    line.resize(80, '-');
    return line + "\r\n";
}
} // namespace

TEST(UT_Console, LineBreaksAreStoredAsCarriageReturnAndLineFeed)
{
    UT_Console console(false, false);
    struct Case
    {
        const char* text;
        const char* stored;
        int64_t lines;
    };
    const Case cases[] = {
        {"a\rb", "a\r\nb", 2},
        {"a\nb\n", "a\r\nb\r\n", 2},
        {"a\r\nb", "a\r\nb", 2},
        {"a\n\rb", "a\r\nb", 2},
        {"a\n\nb", "a\r\n\r\nb", 3},
        {"a\r\r\nb", "a\r\n\r\nb", 3},
        {"plain", "plain", 1},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        console.clear();
        console.appendText(c.text);
        EXPECT_EQ(textOf(console), c.stored) << c.text;
        EXPECT_EQ(console.lineCount(), c.lines) << c.text;
    }
}

TEST(UT_Console, TheStoreKeepsTheLastLinesWithinItsLimits)
{
    UT_Console console(false, false);
    for (int i = 0; i < 300; ++i)
        console.appendText(("line " + std::to_string(i) + "\n").c_str());
    EXPECT_EQ(console.lineCount(), 256);
    const std::string text = textOf(console);
    EXPECT_EQ(text.rfind("line 44\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.substr(text.size() - 10), "line 299\r\n");

    // A text of many lines at once is held to the limit too.
    std::string block;
    for (int i = 0; i < 400; ++i)
        block += "b" + std::to_string(i) + "\n";
    console.appendText(block.c_str());
    EXPECT_EQ(console.lineCount(), 256);
    EXPECT_EQ(textOf(console).rfind("b144\r\n", 0), 0u);

    // The character limit drops whole lines from the front.
    console.clear();
    const std::string wide(999, 'w');
    for (int i = 0; i < 40; ++i)
        console.appendText((wide + "\n").c_str());
    EXPECT_EQ(textOf(console).size(), 31u * 1001u);
    EXPECT_LE(static_cast<int64_t>(textOf(console).size()), UT_Console::theCharacterLimit);
}

TEST(UT_Console, MarksAreNumberedFromOneAfterClear)
{
    UT_Console console(false, false);
    console.appendText("before\n");
    console.mark();
    console.mark();
    EXPECT_EQ(textOf(console), "before\r\n" + markLine(1) + markLine(2));
    EXPECT_EQ(console.markNumber(), 3);

    console.clear();
    EXPECT_EQ(textOf(console), "");
    console.mark();
    EXPECT_EQ(textOf(console), markLine(1));
    EXPECT_EQ(markLine(1).size(), 82u);
    EXPECT_EQ(markLine(1).substr(0, 6), "-- 1 -");
}

TEST(UT_Console, SetUpGivesClosedStreamsTheWindow)
{
    // All three open: nothing to do, but child processes start without windows.
    const ChildResult open = runChild(theChild, {"-", "streams"});
    EXPECT_EQ(open.output, "to stdout\nflags=8000000 own=0 window=0\n") << open.describe();

    // Only standard error closed: only it goes to the window.
    const ChildResult error = runChild(theChild, {"2", "streams"});
    EXPECT_EQ(error.output, "to stdout\nflags=8000000 own=0 window=1\nlines=1\ntext=to stderr|\n"
                            "after=ok\n")
        << error.describe();

    // Both closed: both go to the window.
    const ChildResult both = runChild(theChild, {"12", "streams"});
    EXPECT_EQ(both.output, "flags=8000000 own=0 window=1\nlines=2\ntext=to stdout|to stderr|\n"
                           "after=ok\n")
        << both.describe();

    // Switched off: no window.
    const ChildResult off = runChild(theChild, {"12", "streams"}, {"QUILLON_DISABLE_CONSOLE=1"});
    EXPECT_EQ(off.output, "flags=8000000 own=0 window=0\n") << off.describe();
}

TEST(UT_Console, TheWindowReadsWhatTheProgramWrites)
{
    // 300 lines come through the pipe in chunks of up to 1024 bytes; the last 256 stay.
    const ChildResult result = runChild(theChild, {"1", "lines"});
    EXPECT_TRUE(result.exited(0)) << result.describe();
    std::string expected = "flags=8000000 own=0 window=1\nlines=256\ntext=";
    for (int i = 44; i < 300; ++i)
        expected += "line " + std::to_string(i) + "|";
    EXPECT_EQ(result.output, expected + "\nafter=ok\n");
}

TEST(UT_Console, ZeroBytesInTheOutputDoNotEndTheWindow)
{
    const ChildResult result = runChild(theChild, {"1", "zeros"});
    EXPECT_EQ(result.output, "flags=8000000 own=0 window=1\nlines=2\ntext=beforeafter|to std|\n"
                             "after=ok\n")
        << result.describe();
}

TEST(UT_Console, AForkedCopyEndsWithoutTakingTheWindowFromItsParent)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not hold its locks across fork: the "
                    "copy can hang on one that the window's reader held";
#endif
    // The window's reader is a thread of the parent. The copy writes into the window as any
    // child does; its exit neither waits for that reader nor stops it.
    const ChildResult result = runChild(theChild, {"1", "fork"});
    EXPECT_EQ(result.output, "flags=8000000 own=0 window=1\ncopy=ended\nlines=3\n"
                             "text=before the copy|from the copy|after the copy|\nafter=ok\n")
        << result.describe();
}

TEST(UT_Console, DialogTemplateBytes)
{
    DialogTemplate dialog;
    UT_Console::buildDialogTemplate(dialog, 12);
    std::vector<uint8_t> expected = {
        0x54, 0x08, 0xCE, 0x80, // WS_POPUP, WS_CAPTION, WS_SYSMENU, WS_THICKFRAME,
                                // WS_MINIMIZEBOX, DS_CENTER, DS_SETFONT, DS_NOFAILCREATE, DS_3DLOOK
        0, 0, 0, 0,             // no extended style
        0, 0,                   // no controls
        0, 0, 0, 0, 0x59, 0x01, 0x78, 0x00, // at (0, 0), 345 by 120
        0, 0, 0, 0,             // no menu, the standard class
    };
    for (char c : std::string("Quillon Console"))
        expected.insert(expected.end(), {static_cast<uint8_t>(c), 0});
    expected.insert(expected.end(), {0, 0, 12, 0});
    for (char c : std::string("Tahoma"))
        expected.insert(expected.end(), {static_cast<uint8_t>(c), 0});
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(std::vector<uint8_t>(dialog.data(), dialog.data() + dialog.length()), expected);
}
