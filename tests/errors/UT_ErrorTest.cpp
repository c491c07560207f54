// Tests of error records: catalogue files, the cache, labels and the texts of a record.

#include <UT/UT_EnvControl.h>
#include <UT/UT_Error.h>
#include <UT/UT_IStream.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_SearchPath.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The previous argument is a severity: when it equals the record's own, the label gives way to
// blanks, so passing 0 asks for the full label in these tests.
std::string messageText(const UT_Error& record, int32_t previous, bool labels)
{
    UT_MutableString out;
    record.messageText(out, previous, labels);
    return out.toStdString();
}

std::string formattedText(const UT_Error& record)
{
    UT_TextBuffer out;
    record.formattedText(out);
    return out.c_str();
}

/// A catalogue file in a private folder; the record's type word is its full path, which stays
/// alive as long as the fixture.
class CatalogueTest : public ::testing::Test
{
protected:
    /// Writes the catalogue and returns its path, a type word of its own.
    const char* catalogue(const std::string& name, const std::string& text)
    {
        myFolder.writeFile(name, text);
        // Each path sits in its own heap string because the pointer handed out must survive growth
        // of the vector; a short string stored directly would take its inline characters to a new
        // address.
        myPaths.push_back(std::make_unique<std::string>(myFolder.path(name)));
        return myPaths.back()->c_str();
    }

    TestFolder myFolder;
    std::vector<std::unique_ptr<std::string>> myPaths;
};
} // namespace

TEST_F(CatalogueTest, LinesCodesAndEscapes)
{
    // In the file, the line of code 7 holds a double backslash, \n, \t, the unknown \q and a lone
    // backslash at its end. The first three are translated, the last two stay as written. The two
    // texts of code 4 are joined with nothing between them.
    const char* type = catalogue("lines",
                                 "# a comment\n"
                                 "\n"
                                 "1 plain text\n"
                                 "2\ttab separated\n"
                                 "3\n"
                                 "4 first,\n"
                                 "4 second\n"
                                 "6 crlf ends\r\n"
                                 "7 a\\\\b a\\nb a\\tb a\\qb end\\\n"
                                 "not a code line\n"
                                 "   8 after blanks\n"
                                 "9x glued\n"
                                 "70000 too large\n"
                                 "99999999999999999999 far too large\n"
                                 "10 \r\n");
    struct Case
    {
        int32_t code;
        bool found;
        const char* text; // null: a code without a text
    };
    // The largest accepted code, 10, sets the range: 0 and 5 have no line yet are found, while 11
    // is not. The character right after the digits is dropped whatever it is, so "9x glued" leaves
    // " glued". 70000 must not stretch the range, or 11 would be found.
    const Case cases[] = {
        {0, true, nullptr},          {1, true, "plain text"},   {2, true, "tab separated"},
        {3, true, ""},               {4, true, "first,second"}, {5, true, nullptr},
        {6, true, "crlf ends"},      {7, true, "a\\b a\nb a\tb a\\qb end\\"},
        {8, true, "after blanks"},   {9, true, " glued"},        {10, true, ""},
        {11, false, nullptr},        {-1, false, nullptr},      {70000, false, nullptr},
    };
    for (const Case& c : cases)
    {
        // The old value tells two outcomes apart: a code that is not found must leave the output
        // alone, and a found code without a text must clear it.
        UT_StringHolder text("unchanged");
        EXPECT_EQ(UT_Error::catalogueText(text, type, c.code), c.found) << c.code;
        if (!c.found)
            EXPECT_STREQ(text.c_str(), "unchanged") << c.code;
        else if (!c.text)
            EXPECT_EQ(text.length(), 0) << c.code;
        else
            EXPECT_STREQ(text.c_str(), c.text) << c.code;
    }
}

TEST_F(CatalogueTest, LabelsByPreviousSeverity)
{
    const char* type = catalogue("labels", "1 one line\n2 first\\nsecond\n3 ends\\n\n5 a\\n\\nb\n");
    struct Case
    {
        int32_t code, severity, previous;
        bool labels;
        const char* text;
    };
    const std::string b13(13, ' ');
    // Labels are padded to 13 characters and continuation lines get 13 blanks, even when the
    // severity has no label, as with severity 1. A blank line inside the text is indented too, but
    // a newline at the very end is not followed by blanks, as code 3 shows.
    const Case cases[] = {
        {1, 3, 0, true, "Warning:     one line"},
        {1, 4, 0, true, "Error:       one line"},
        {1, 5, 0, true, "Fatal error: one line"},
        {1, 4, 4, true, "             one line"},
        {1, 2, 0, true, "one line"},
        {1, 4, 0, false, "one line"},
        {2, 3, 0, true, "Warning:     first\n             second"},
        {2, 3, 3, true, "             first\n             second"},
        {2, 1, 0, true, "first\n             second"},
        {3, 4, 0, true, "Error:       ends\n"},
        {5, 4, 0, true, "Error:       a\n             \n             b"},
        {4, 4, 0, true, ""}, // inside the range without a line
    };
    for (const Case& c : cases)
    {
        UT_MutableString out;
        // Code 4 returns true as well: the result says that the code is in range, not that it has
        // a text.
        ASSERT_TRUE(UT_Error::labelledCatalogueText(out, type, c.code, c.severity, c.previous, c.labels));
        EXPECT_EQ(out.toStdString(), c.text) << c.code << " " << c.severity << " " << c.previous;
    }
    EXPECT_EQ(std::strlen(UT_Error::severityLabel(3)), 13u);
    EXPECT_EQ(std::strlen(UT_Error::severityLabel(4)), 13u);
    EXPECT_EQ(std::strlen(UT_Error::severityLabel(5)), 13u);
    EXPECT_EQ(UT_Error::severityLabel(2), nullptr);
}

TEST_F(CatalogueTest, MessagesAreSubstitutedNeverFormatted)
{
    // Catalogue texts come from disk: only the first "%s" takes the message.
    const char* type = catalogue("subst", "1 Unable to open %s\n"
                                          "2 %n%d %s %s %x %%s 100%%\n"
                                          "3 no conversion\n");
    struct Case
    {
        int32_t code;
        const char* message;
        const char* text;
    };
    // In code 2 the first "%s" becomes "m", the second stays, and "%%s" comes out as "%s". The
    // other conversions are copied, since a printf-style call would read arguments that do not
    // exist for them. A null message counts as empty.
    const Case cases[] = {
        {1, "/tmp/x", "Unable to open /tmp/x"},
        {1, nullptr, "Unable to open "},
        {2, "m", "%n%d m %s %x %s 100%"},
        {3, "m", "no conversion"},
    };
    for (const Case& c : cases)
    {
        UT_Error record(type, c.code, c.message, 4, nullptr);
        EXPECT_EQ(formattedText(record), c.text) << c.code;
        EXPECT_EQ(messageText(record, 0, false), c.text) << c.code;
        EXPECT_EQ(messageText(record, 0, true), std::string("Error:       ") + c.text) << c.code;
    }
}

TEST_F(CatalogueTest, SystemAndUnknownTexts)
{
    UT_Error system("System", 2, "/no/such", 4, nullptr);
    // For "System" the code is an errno value, described by the C library, and a message that is
    // not empty follows in parentheses. No label appears, although labels are on and the severity
    // is 4.
    EXPECT_EQ(messageText(system, 0, true), std::string(strerrordesc_np(2)) + " (/no/such)");
    UT_Error bare("System", 2, "", 4, nullptr);
    EXPECT_EQ(messageText(bare, 0, true), strerrordesc_np(2));
    UT_Error odd("System", 123456, nullptr, 4, nullptr);
    EXPECT_EQ(messageText(odd, 0, true), "Unknown Error");
    // formattedText looks "System" up like any other type word.
    EXPECT_EQ(formattedText(system), "System: unknown error: 2");

    const char* type = catalogue("small", "1 one\n");
    UT_Error missingCode(type, 7, "m", 4, nullptr);
    // The fallback names only the type word and the code: the message "m" is dropped, and
    // messageText puts no label in front.
    const std::string unknown = std::string(type) + ": unknown error: 7";
    EXPECT_EQ(messageText(missingCode, 0, true), unknown);
    EXPECT_EQ(formattedText(missingCode), unknown);
    UT_Error missingFile("NoSuchCatalogueAnywhere", 3, nullptr, 4, nullptr);
    EXPECT_EQ(formattedText(missingFile), "NoSuchCatalogueAnywhere: unknown error: 3");
}

TEST_F(CatalogueTest, ReadOnceMissingRetried)
{
    // No file is written yet, so the first lookup fails; that failure must not be remembered, or
    // the lookup after the write would fail too.
    const std::string path = myFolder.path("later");
    UT_StringHolder text;
    EXPECT_FALSE(UT_Error::catalogueText(text, path.c_str(), 1));
    myFolder.writeFile("later", "1 now here\n");
    ASSERT_TRUE(UT_Error::catalogueText(text, path.c_str(), 1));
    EXPECT_STREQ(text.c_str(), "now here");
    // A catalogue that was read stays, even when its file changes or goes.
    std::remove(path.c_str());
    myFolder.writeFile("later", "1 changed\n2 more\n");
    ASSERT_TRUE(UT_Error::catalogueText(text, path.c_str(), 1));
    EXPECT_STREQ(text.c_str(), "now here");
    EXPECT_FALSE(UT_Error::catalogueText(text, path.c_str(), 2));
    std::remove(path.c_str());
    EXPECT_TRUE(UT_Error::catalogueText(text, path.c_str(), 1));
}

TEST_F(CatalogueTest, FoundOnTheMainPath)
{
    myFolder.makeFolder("error");
    myFolder.writeFile("error/ErrorTestWord", "5 from the main path: %s\n");
    const char* before = std::getenv("QUILLON_PATH");
    const std::string saved = before ? before : "";
    // The order matters: first the environment, then UT_EnvControl, then the search path that
    // depends on them. The restore at the end repeats the three steps.
    UTsetEnv("QUILLON_PATH", myFolder.root().c_str());
    UT_EnvControl::updateVariable("QUILLON_PATH", nullptr);
    UT_SearchPath::rebuildKind(0);

    UT_Error record("ErrorTestWord", 5, "x", 3, nullptr);
    // EXPECT rather than ASSERT lets the restore below run after a failure; returning here would
    // leave later tests with the changed path.
    EXPECT_EQ(messageText(record, 0, true), "Warning:     from the main path: x");

    UTsetEnv("QUILLON_PATH", before ? saved.c_str() : nullptr);
    UT_EnvControl::updateVariable("QUILLON_PATH", nullptr);
    UT_SearchPath::rebuildKind(0);
}

TEST_F(CatalogueTest, ThreadsLoadOneCatalogueTogether)
{
    const char* type = catalogue("shared", "1 shared text\n");
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so no lock is needed. A failed lookup leaves the element empty, which the final
    // comparison reports.
    std::vector<std::string> seen(8);
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            UT_StringHolder text;
            if (UT_Error::catalogueText(text, type, 1))
                seen[t] = text.c_str();
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& text : seen)
        EXPECT_EQ(text, "shared text");
}

TEST(UT_Error, ConstructionAndMemory)
{
    std::string message = "owned";
    UT_Error record("Common", 4, message.c_str(), 3, nullptr);
    message[0] = 'X';
    EXPECT_STREQ(record.getMessage(), "owned");
    EXPECT_TRUE(record.getLocation().isDefault());
    // The type word is borrowed; the message counts its bytes and its NUL.
    EXPECT_EQ(record.getMemoryUsage(true), int64_t(sizeof(UT_Error)) + 6);
    EXPECT_EQ(record.getMemoryUsage(false), 6);

    UT_Error noMessage("Common", 4, nullptr, 3, nullptr);
    EXPECT_EQ(noMessage.getMessage(), nullptr);
    // A null message still counts one byte, so the located record below has to exceed 1 to show
    // that its location is counted.
    EXPECT_EQ(noMessage.getMemoryUsage(false), 1);

    UT_UniversalLogSourceLocation where;
    where.slsource = UT_StringHolder("file.txt");
    where.slline = 12;
    UT_Error located("Common", 4, nullptr, 3, &where);
    EXPECT_STREQ(located.getLocation().slsource.c_str(), "file.txt");
    EXPECT_EQ(located.getLocation().slline, 12);
    EXPECT_EQ(located.getLocation().slsource.c_str(), where.slsource.c_str()); // shared
    EXPECT_GT(located.getMemoryUsage(false), 1);
}

TEST(UT_Error, ParserOnAStream)
{
    const std::string text = "12 x\n# c\n3 y\n";
    UT_IStream in(text.data(), int64_t(text.size()), true);
    UT_StringArray texts;
    UT_Error::parseCatalogue(in, texts);
    // The size is the largest code plus one, 12 + 1, even though the smaller code 3 comes later in
    // the stream.
    ASSERT_EQ(texts.size(), 13);
    EXPECT_STREQ(texts[12].c_str(), "x");
    EXPECT_STREQ(texts[3].c_str(), "y");
}
