// Tests of the XML pull reader: the walk through a document with Latin-1 results, the element
// tree of the node under the cursor, reading one element's text from a file, and documents made
// to hurt a reader (external entities, entity expansion, deep nesting, truncation).

#include "TestFolder.h"

#include <UT/UT_MutableString.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_XMLElement.h>
#include <UT/UT_XMLReader.h>

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::string text(const UT_TextBuffer& buffer)
{
    // The length comes from the buffer, so a zero byte inside the text would show in a comparison
    // and not cut it short.
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

std::string text(const UT_StringHolder& holder)
{
    return std::string(holder.c_str(), static_cast<size_t>(holder.length()));
}

// Returns the buffer, so a test can fill it with old text inside the very call that is expected to
// replace that text.
UT_TextBuffer& setText(UT_TextBuffer& buffer, const std::string& value)
{
    buffer.clear();
    buffer.append(value.data(), static_cast<int64_t>(value.size()));
    return buffer;
}

/// Collects what libxml2 reports on this thread instead of letting it reach standard error.
class XMLReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { xmlSetGenericErrorFunc(&myMessages, &collect); }
    // Null brings back libxml2's default handler. Otherwise the library would keep a pointer to
    // the string of a fixture that is gone.
    void TearDown() override { xmlSetGenericErrorFunc(nullptr, nullptr); }

    /// libxml2's messages since the test began.
    const std::string& messages() const { return myMessages; }

private:
    static void collect(void* context, const char* format, ...)
    {
        // A message longer than 1023 characters is cut. The pieces are joined as they come, since
        // libxml2 may deliver one message in several calls.
        char line[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        *static_cast<std::string*>(context) += line;
    }

    std::string myMessages;
};

/// Reads to the end, touching every node the way a caller would; returns the number of nodes.
int readAll(UT_XMLReader& reader, std::string* names = nullptr)
{
    UT_TextBuffer out;
    int nodes = 0;
    while (reader.read())
    {
        ++nodes;
        reader.name(out);
        // Type 1 is the start of an element. End tags are counted as nodes but add no name, so
        // "<a><b/></a>" gives "a b ". The names are appended to what the string already holds.
        if (names && reader.nodeType() == 1)
            *names += text(out) + " ";
        reader.value(out);
        reader.readString(out);
        reader.attribute("a", out);
    }
    return nodes;
}

// A depth of 2 gives "<a><a></a></a>"; a depth of 0 gives an empty text.
std::string nested(int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}
} // namespace

TEST_F(XMLReaderTest, WalksADocumentWithLatin1Results)
{
    UT_TextBuffer document;
    // The document is UTF-8: C3 A9 has the Latin-1 form E9, while the euro sign E2 82 AC has none
    // and drops out of the results. The literal is split before the 1, which would otherwise be
    // read as part of the hexadecimal escape.
    setText(document, "<?xml version='1.0' encoding='UTF-8'?>\n"
                      "<r\xC3\xA9sum\xC3\xA9 \xC3\xA9t\xC3\xA9='caf\xC3\xA9' n='\xE2\x82\xAC" "1'>"
                      "x\xE2\x82\xACy<e/><!--c--></r\xC3\xA9sum\xC3\xA9>");
    UT_XMLReader reader;
    ASSERT_TRUE(reader.openMemory(document, "doc.xml", nullptr));
    UT_TextBuffer out;

    struct Step
    {
        // The numbers are libxml2's reader node types: 1 is an element, 3 a text, 8 a comment and
        // 15 the end of an element.
        int type;
        int depth;
        const char* name;
        const char* value;
    };
    // The empty element e gives a single step with no end node, and the end of the root has the
    // same depth as its start.
    const Step steps[] = {
        {1, 0, "r\xE9sum\xE9", ""},
        {3, 1, "#text", "xy"},
        {1, 1, "e", ""},
        {8, 1, "#comment", "c"},
        {15, 0, "r\xE9sum\xE9", ""},
    };
    for (const Step& step : steps)
    {
        ASSERT_TRUE(reader.read()) << step.name;
        EXPECT_EQ(reader.nodeType(), step.type) << step.name;
        EXPECT_EQ(reader.depth(), step.depth) << step.name;
        reader.name(out);
        EXPECT_EQ(text(out), step.name);
        reader.value(out);
        EXPECT_EQ(text(out), step.value) << step.name;
        EXPECT_EQ(reader.hasValue(), *step.value != 0) << step.name;
        if (step.depth == 0 && step.type == 1)
        {
            EXPECT_TRUE(reader.hasAttributes());
            // Attribute names go in as Latin-1; values come out in Latin-1.
            reader.attribute("\xE9t\xE9", out);
            EXPECT_EQ(text(out), "caf\xE9");
            reader.attribute("n", out);
            EXPECT_EQ(text(out), "1");
            // An attribute that is not there empties the buffer, so the caller never takes an
            // earlier result for its value.
            reader.attribute("missing", setText(out, "old"));
            EXPECT_EQ(text(out), "");
            // The string of an element is the text below it. The comment's "c" is not part of it.
            reader.readString(out);
            EXPECT_EQ(text(out), "xy");
        }
    }
    // Reading on after the end keeps giving false and does not turn the end into a failure.
    EXPECT_FALSE(reader.read());
    EXPECT_FALSE(reader.read());
    EXPECT_FALSE(reader.isFailed());
}

TEST_F(XMLReaderTest, StateBeforeAndWithoutADocument)
{
    UT_XMLReader closed;
    UT_TextBuffer out;
    // Without a document both numbers are -1. An open document that has not been read yet gives 0
    // for both, as checked further down.
    EXPECT_EQ(closed.depth(), -1);
    EXPECT_EQ(closed.nodeType(), -1);
    EXPECT_FALSE(closed.read());
    EXPECT_FALSE(closed.isFailed());
    EXPECT_FALSE(closed.hasAttributes());
    EXPECT_EQ(closed.element(), nullptr);
    closed.name(setText(out, "old"));
    EXPECT_EQ(text(out), "");
    // A buffer with a write pointer out is not emptied.
    setText(out, "locked");
    out.lockForWrite(0, 6);
    closed.value(out);
    out.releaseLock(true);
    EXPECT_EQ(text(out), "locked");

    UT_TextBuffer document;
    setText(document, "<a><b/></a>");
    UT_TextBuffer other;
    setText(other, "<other/>");
    UT_XMLReader reader;
    ASSERT_TRUE(reader.openMemory(document, nullptr, nullptr));
    EXPECT_EQ(reader.depth(), 0);
    EXPECT_EQ(reader.nodeType(), 0);
    EXPECT_EQ(reader.element(), nullptr);
    reader.name(setText(out, "old"));
    EXPECT_EQ(text(out), "");
    // A second open fails and leaves the first document being read.
    EXPECT_FALSE(reader.openMemory(other, nullptr, nullptr));
    EXPECT_FALSE(reader.openFile("/dev/null"));
    std::string names;
    // The names tell which document is being read: the second one would give "other ".
    readAll(reader, &names);
    EXPECT_EQ(names, "a b ");
    EXPECT_FALSE(reader.isFailed()); // the refused opens are not the document's failure

    UT_XMLReader missing;
    EXPECT_FALSE(missing.openFile("/nonexistent/quillon/file.xml"));
    EXPECT_EQ(missing.depth(), -1);
    EXPECT_FALSE(missing.read());
    // A first open that fails counts as a failure, whereas the reader that was never opened
    // reports none.
    EXPECT_TRUE(missing.isFailed());
}

TEST_F(XMLReaderTest, BrokenDocumentsFailWhereWholeOnesEnd)
{
    struct Case
    {
        const char* what;
        const char* xml;
        // What isFailed has to say once read has returned false.
        bool failed;
    };
    const Case cases[] = {
        {"whole", "<a><b x='1'>t</b></a>", false},
        {"empty element", "<a/>", false},
        {"cut short", "<a><b x='1'>t</b>", true},
        {"cut in a tag", "<a><b x='1'>t</b", true},
        {"mismatched end tag", "<a><b>t</c></a>", true},
        {"doubled attribute", "<a><b x='1' x='2'>t</b></a>", true},
        {"control character", "<a><b>t\x01</b></a>", true},
        {"text after the root", "<a/>junk", true},
        {"two roots", "<a/><b/>", true},
        {"undefined entity", "<a>&nope;</a>", true},
        {"nothing", "", true},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer document;
        setText(document, c.xml);
        UT_XMLReader reader;
        // A document may be refused when it is opened or while it is read. The checks below hold
        // either way.
        if (reader.openMemory(document, nullptr, nullptr))
            readAll(reader);
        // read gives false for a whole document and for a broken one alike, and only isFailed
        // tells them apart.
        EXPECT_FALSE(reader.read()) << c.what;
        EXPECT_EQ(reader.isFailed(), c.failed) << c.what;
    }
}

TEST_F(XMLReaderTest, ElementCopiesTheWholeSubtreeAndOutlivesTheCursor)
{
    // More children than libxml2 parses ahead of the cursor.
    std::string xml = "<root><list>";
    for (int i = 0; i < 2000; ++i)
        xml += "<item>v" + std::to_string(i) + "</item>";
    xml += "</list><tail>\xC3\xA9\xE2\x82\xAC</tail></root>";
    UT_TextBuffer document;
    setText(document, xml);
    UT_XMLReader reader;
    ASSERT_TRUE(reader.openMemory(document, nullptr, nullptr));
    ASSERT_TRUE(reader.read());
    // The first read reaches root and the second reaches list.
    ASSERT_TRUE(reader.read());
    // The reader keeps the tree and replaces it at the next call of element, so the pointer may be
    // used only until then. readAll does not call element.
    UT_XMLElement* list = reader.element();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(text(list->name()), "list");
    ASSERT_EQ(list->children().size(), 2000);

    // The cursor goes on into the subtree and frees the nodes behind it; the tree keeps its
    // own texts.
    std::string names;
    readAll(reader, &names);
    // "item " has 5 characters, 2000 times, and "tail " adds 5 more, 10005 in all. root and list
    // were passed before readAll began, so they are missing here.
    EXPECT_EQ(names.size(), 2000 * 5 + 5);
    EXPECT_EQ(names.substr(names.size() - 10), "item tail ");
    EXPECT_EQ(text(list->children()[1999]->name()), "item");
    EXPECT_EQ(text(list->children()[1999]->children()[0]->content()), "v1999");

    UT_XMLReader second;
    ASSERT_TRUE(second.openMemory(document, nullptr, nullptr));
    std::string seen;
    // Stops with the cursor on the start of tail, so that element is asked for that node.
    while (second.read())
    {
        UT_TextBuffer name;
        second.name(name);
        if (second.nodeType() == 1 && text(name) == "tail")
            break;
    }
    UT_XMLElement* tail = second.element();
    ASSERT_NE(tail, nullptr);
    // The tail holds an e with an acute accent and a euro sign, and only the first has a Latin-1
    // form.
    EXPECT_EQ(text(tail->children()[0]->content()), "\xE9");
    // The next call replaces the tree it made before.
    ASSERT_TRUE(second.read());
    // This variable hides the helper text() for the rest of the test. The cursor is now on the
    // text inside tail, whose tree is a single node without children.
    UT_XMLElement* text = second.element();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->children().isEmpty());
}

TEST_F(XMLReaderTest, ReadElementTextFromFiles)
{
    TestFolder folder;
    folder.writeFile("two.xml", "<doc><title>first</title><x><title>caf\xC3\xA9 <b>bold</b> "
                                "\xE2\x82\xAC</title></x></doc>");
    folder.writeFile("none.xml", "<doc><other>text</other></doc>");
    // The three broken files end after a whole title, right after its start tag, and inside the
    // start tag. What was read before the error still counts, so the first two are found.
    folder.writeFile("broken_after.xml", "<doc><title>kept</title><x>cut off");
    folder.writeFile("broken_at.xml", "<doc><x>cut <title>");
    folder.writeFile("broken_before.xml", "<doc><x>cut <tit");
    folder.writeFile("empty.xml", "");
    folder.writeFile("root.xml", "<title>root text</title>");

    struct Case
    {
        const char* file;
        const char* element;
        bool found;
        const char* out;
    };
    const Case cases[] = {
        {"two.xml", "title", true, "caf\xE9 bold "}, // the second wins, with the text below it
        {"two.xml", "b", true, "bold"},
        {"two.xml", nullptr, false, ""},
        {"none.xml", "title", false, ""},
        {"broken_after.xml", "title", true, "kept"},
        {"broken_at.xml", "title", true, ""}, // the start tag was whole
        {"broken_before.xml", "title", false, ""},
        {"empty.xml", "title", false, ""},
        {"root.xml", "title", true, "root text"},
        {"missing.xml", "title", false, ""},
    };
    for (const Case& c : cases)
    {
        // Starts with old text, so each case with an empty result also shows that the text is
        // removed, even when the file is missing.
        UT_MutableString out("previous", true);
        EXPECT_EQ(UTreadXMLElementText(folder.path(c.file).c_str(), c.element, out), c.found)
            << c.file << " " << (c.element ? c.element : "(null)");
        EXPECT_STREQ(out.c_str(), c.out) << c.file;
    }
}

TEST_F(XMLReaderTest, NothingExternalIsLoaded)
{
    TestFolder folder;
    folder.writeFile("secret.txt", "SECRET-CONTENT");
    folder.writeFile("defs.dtd", "<!ENTITY fromdtd 'SECRET-DTD'>");

    // A listener that any fetch over the network would reach.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, so the system picks a free one, and getsockname below reads which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The system completes connections to a listening socket by itself, so a fetch would be
    // noticed without any accept.
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const std::string secret = folder.path("secret.txt");
    // The ways to name something outside the document: an entity by path, by file URL and by HTTP,
    // a parameter entity, an outer DTD by path and by HTTP, and XInclude.
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY e SYSTEM '" + secret + "'>]><r a='1'>&e;<c>&e;</c></r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM 'file://" + secret + "'>]><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + folder.path("defs.dtd") + "'>%p;]><r>&fromdtd;</r>",
        "<!DOCTYPE r SYSTEM '" + folder.path("defs.dtd") + "'><r>&fromdtd;</r>",
        "<!DOCTYPE r SYSTEM '" + url + "/d.dtd'><r>x</r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM '" + url + "/e'>]><r>&e;</r>",
        "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + secret +
            "' parse='text'/><xi:include href='" + url + "/x'/></r>",
    };
    for (const std::string& xml : documents)
    {
        UT_TextBuffer document;
        setText(document, xml);
        UT_XMLReader reader;
        ASSERT_TRUE(reader.openMemory(document, folder.path("doc.xml").c_str(), nullptr));
        // Gathers the text from each way out of the reader: the value, the string, and the element
        // tree with its direct children. Whether a document reads to its end is not checked, only
        // what comes out of it.
        std::string everything;
        UT_TextBuffer out;
        while (reader.read())
        {
            reader.value(out);
            everything += text(out);
            reader.readString(out);
            everything += text(out);
            if (UT_XMLElement* tree = reader.element())
            {
                everything += text(tree->content());
                for (const UT_XMLElement* child : tree->children())
                    everything += text(child->content()) + text(child->name());
            }
        }
        EXPECT_EQ(everything.find("SECRET"), std::string::npos) << xml;
    }
    // A waiting connection makes the listener readable. The timeout of 0 only looks and does not
    // wait, so a result of 0 means that nobody connected.
    pollfd waiting{listener, POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "the reader connected to " << url;
    close(listener);
    // The error messages must not quote the files either.
    EXPECT_EQ(messages().find("SECRET"), std::string::npos);
}

namespace
{
/// libxml2's allocator with every allocation from a chosen one on refused.
struct FailingXMLAllocator
{
    // Static, because libxml2's allocation functions are passed no context through which an object
    // could be reached.
    static inline long theLeft = -1; // allocations still allowed; -1 for all
    static inline bool theRefused = false;

    static bool allow()
    {
        if (theLeft < 0)
            return true;
        // The count stays at 0, so after the first refusal all later requests are refused too.
        // With 2 allowed, the third request is the first to fail.
        if (theLeft == 0)
        {
            theRefused = true;
            return false;
        }
        --theLeft;
        return true;
    }
    static void* allocate(size_t size) { return allow() ? malloc(size) : nullptr; }
    // A refusal leaves the old block as it was, just as a failing realloc does, so the caller
    // still has to free it.
    static void* reallocate(void* block, size_t size) { return allow() ? realloc(block, size) : nullptr; }
    static char* duplicate(const char* text) { return allow() ? strdup(text) : nullptr; }
    static void dropMessage(void*, const char*, ...) {}
};
} // namespace

TEST_F(XMLReaderTest, RunningOutOfMemoryIsAFailureNotAnEnd)
{
    std::string xml = "<r>";
    for (int i = 0; i < 20; ++i)
        xml += "<item n='" + std::to_string(i) + "'>text " + std::to_string(i) + "</item>";
    xml += "</r>";
    UT_TextBuffer document;
    setText(document, xml);
    // The walk as node kinds and depths, which the reader answers without allocating.
    const auto walk = [&document](bool& failed) {
        std::string nodes;
        UT_XMLReader reader;
        if (reader.openMemory(document, nullptr, nullptr))
            while (reader.read())
                nodes += std::to_string(reader.nodeType()) + "/" + std::to_string(reader.depth()) + " ";
        failed = reader.isFailed();
        return nodes;
    };
    bool failed;
    // The reference walk, made with the usual allocator still in place.
    const std::string whole = walk(failed);
    ASSERT_FALSE(failed);

    xmlFreeFunc oldFree;
    xmlMallocFunc oldMalloc;
    xmlReallocFunc oldRealloc;
    xmlStrdupFunc oldStrdup;
    // Keeps the current functions so that they can be put back after the loop.
    ASSERT_EQ(xmlMemGet(&oldFree, &oldMalloc, &oldRealloc, &oldStrdup), 0);
    // libxml2 reports a refused allocation with its parser context as the message context, not
    // the one set for this thread, so the messages are dropped here.
    xmlSetGenericErrorFunc(nullptr, &FailingXMLAllocator::dropMessage);
    // Releasing stays plain free, which fits blocks from malloc, realloc and strdup. Only requests
    // for memory are counted.
    ASSERT_EQ(xmlMemSetup(free, &FailingXMLAllocator::allocate, &FailingXMLAllocator::reallocate,
                          &FailingXMLAllocator::duplicate),
              0);
    int failedRuns = 0;
    // Each run allows one allocation more than the run before, so the refusal moves through the
    // walk step by step. The loop ends with the first run in which nothing was refused. The 100000
    // only bounds it.
    for (long allowed = 0; allowed < 100000; ++allowed)
    {
        FailingXMLAllocator::theLeft = allowed;
        FailingXMLAllocator::theRefused = false;
        const std::string nodes = walk(failed);
        // Lifts the limit before the checks, so that it applies to the walk alone.
        FailingXMLAllocator::theLeft = -1;
        // Whatever libxml2 could not do, a shorter document never passes for the whole one.
        if (!failed)
        {
            // A refusal that libxml2 got over without an error is accepted, provided that the walk
            // is complete.
            EXPECT_EQ(nodes, whole) << "allocation " << allowed << " refused";
        }
        failedRuns += failed;
        if (!FailingXMLAllocator::theRefused)
            break;
    }
    // Put back before the last checks, since later tests in this process use libxml2 as well.
    xmlMemSetup(oldFree, oldMalloc, oldRealloc, oldStrdup);
    EXPECT_FALSE(FailingXMLAllocator::theRefused) << "the document never read through";
    // With no failed run at all, the loop would have shown nothing about how a refusal is
    // reported.
    EXPECT_GT(failedRuns, 0);
}

TEST_F(XMLReaderTest, EntityExpansionAndDeepNestingEndInAnError)
{
    // Ten levels of ten references each: 10^10 characters if it were expanded.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int level = 1; level <= 10; ++level)
    {
        // Each level refers ten times to the one below: lol1 stands for 30 characters, lol2 for
        // 300, and so on.
        laughs += "<!ENTITY lol" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i)
            laughs += "&lol" + std::to_string(level - 1) + ";";
        laughs += "'>";
    }
    // The elements on both sides of the reference show how far the reader came: after must never
    // be reached.
    laughs += "]><lolz><before/>&lol10;<after/></lolz>";

    struct Case
    {
        const char* what;
        std::string xml;
    };
    const Case cases[] = {
        {"entity expansion", laughs},
        {"100000 levels", nested(100000)},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer document;
        setText(document, c.xml);
        UT_XMLReader reader;
        ASSERT_TRUE(reader.openMemory(document, nullptr, nullptr));
        std::string names;
        int deepest = 0;
        UT_TextBuffer out;
        while (reader.read())
        {
            deepest = std::max(deepest, reader.depth());
            if (reader.nodeType() != 1)
                continue;
            reader.name(out);
            names += text(out) + " ";
            reader.readString(out);
            // The string of an element has to stay below 1048576 characters, although the entity
            // stands for far more.
            EXPECT_LT(out.length(), 1 << 20) << c.what;
            // The result is not needed. The call makes the reader build a tree from these
            // documents too.
            reader.element();
        }
        EXPECT_EQ(names.find("after"), std::string::npos) << c.what << ": read past the error";
        // Far below the 100000 levels of the second document, so the reader has to stop long
        // before the innermost element.
        EXPECT_LE(deepest, 256) << c.what;
        EXPECT_TRUE(reader.isFailed()) << c.what;
    }
    // The messages of both cases are in one string, and the refusal of the deep document has to
    // name the depth as its reason.
    EXPECT_NE(messages().find("depth"), std::string::npos) << messages();
}

TEST_F(XMLReaderTest, TruncatedDocumentsNeverHurt)
{
    // Holds one of each kind of markup, such as a declaration, a DTD, CDATA, an instruction, a
    // namespace, an entity and characters of several bytes, so that the cuts fall inside all of
    // them.
    const std::string xml =
        "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE r [<!ENTITY e 'ent'>]>\n"
        "<r a='1' b='caf\xC3\xA9'><![CDATA[cdata]]><?pi data?><!--c-->\n"
        "<x:n xmlns:x='urn:x'>&e; t\xE2\x82\xACxt<e/></x:n></r>";
    // Takes each proper prefix, from the empty text to the one that lacks only the last ">". Some
    // of them split a character in the middle of its bytes.
    for (size_t cut = 0; cut < xml.size(); ++cut)
    {
        UT_TextBuffer document;
        setText(document, xml.substr(0, cut));
        UT_XMLReader reader;
        if (!reader.openMemory(document, nullptr, nullptr))
        {
            // A prefix may be refused on opening, but then this has to count as a failure as well.
            EXPECT_TRUE(reader.isFailed()) << cut;
            continue;
        }
        UT_TextBuffer out;
        int nodes = 0;
        while (reader.read())
        {
            ++nodes;
            reader.name(out);
            reader.value(out);
            reader.readString(out);
            reader.attribute("b", out);
            if (UT_XMLElement* tree = reader.element())
                tree->name();
        }
        EXPECT_FALSE(reader.read()) << cut;
        EXPECT_TRUE(reader.isFailed()) << cut << ": a document cut short reads as a whole one";
        // The whole document has far fewer than 40 nodes, so reaching the bound would mean that
        // the cursor repeats nodes.
        EXPECT_LT(nodes, 40) << cut;
    }
    // The whole document reads through.
    UT_TextBuffer document;
    setText(document, xml);
    UT_XMLReader reader;
    ASSERT_TRUE(reader.openMemory(document, nullptr, nullptr));
    std::string names;
    readAll(reader, &names);
    // Names keep their prefix, as in x:n. The CDATA, the instruction and the comment are not
    // elements and add nothing.
    EXPECT_EQ(names, "r x:n e ");
    EXPECT_FALSE(reader.isFailed());
}
