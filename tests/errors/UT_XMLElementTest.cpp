// Tests of the Latin-1 conversions and the element tree copied from libxml2 nodes.

#include <UT/UT_MutableString.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_XMLElement.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

namespace
{
// The length comes from the buffer, not from a search for the terminator, so bytes behind a zero
// or a wrong stored length show up in the comparisons.
std::string text(const UT_TextBuffer& buffer)
{
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

std::string text(const UT_StringHolder& holder)
{
    return std::string(holder.c_str(), static_cast<size_t>(holder.length()));
}

/// Every byte from 1 to 255, in order: all of Latin-1 but the terminator.
std::string allLatin1()
{
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

/// A parsed document, freed at the end of the test.
struct Document
{
    // Options of 0 leave entity references in the tree as nodes of their own, which the entity
    // test depends on. A document that cannot be parsed gives a null doc; root() is then null as
    // well, and xmlFreeDoc accepts it.
    explicit Document(const std::string& xml)
        : doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "test.xml", nullptr, 0))
    {
    }
    ~Document() { xmlFreeDoc(doc); }
    xmlNode* root() const { return xmlDocGetRootElement(doc); }

    // Owned by this object: the destructor frees the nodes too, so a pointer taken from root()
    // must not be used after it.
    xmlDoc* doc;
};
} // namespace

TEST(UT_Latin1Conversion, UTF8ToLatin1FollowsTheStopAndDropRules)
{
    struct Case
    {
        const char* what;
        std::string utf8;
        std::string latin1;
    };
    // Two bytes combine as C3 A9 -> (3 << 6) | 0x29 = E9. A well-formed or overlong sequence that
    // yields no accepted character is skipped and the text goes on, while a malformed one ends the
    // output there. Literals are split before "b" because a hex escape would otherwise take the b
    // as another digit.
    const Case cases[] = {
        {"ASCII", "plain text", "plain text"},
        {"two-byte Latin-1", "caf\xC3\xA9", "caf\xE9"},
        {"lowest and highest two-byte", "\xC2\x80\xC3\xBF", "\x80\xFF"},
        {"above U+00FF dropped", "a\xE2\x82\xAC" "b", "ab"},
        {"four-byte dropped", "a\xF0\x9F\x98\x80" "b", "ab"},
        {"overlong NUL dropped, goes on", "a\xC0\x80" "b", "ab"},
        {"overlong three-byte dropped", "a\xE0\x81\xA9" "b", "ab"},
        {"surrogate dropped", "a\xED\xA0\x80" "b", "ab"},
        {"above U+10FFFF dropped", "a\xF4\x90\x80\x80" "b", "ab"},
        {"lone lead byte stops before it", "ab\xC3", "ab"},
        {"bad continuation stops before the lead", "a\xE2\x82(b", "a"},
        {"stray continuation stops", "a\x80" "b", "a"},
        {"byte F8 stops", "a\xF8" "b", "a"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer out;
        // Old content shows that the conversion replaces the buffer instead of appending to it.
        out.append("old text", 8);
        // The result is true even for the inputs that end the conversion early, so it does not
        // tell a caller that text was cut.
        EXPECT_TRUE(UTconvertUTF8ToLatin1(c.utf8.c_str(), out));
        EXPECT_EQ(text(out), c.latin1) << c.what;
        EXPECT_TRUE(out.isTerminated()) << c.what;
    }
    UT_TextBuffer out;
    out.append("old", 3);
    UTconvertUTF8ToLatin1(nullptr, out);
    EXPECT_EQ(text(out), "");
}

TEST(UT_Latin1Conversion, Latin1ToUTF8MatchesIconvAndRoundTripsEveryByte)
{
    const std::string latin1 = allLatin1();
    UT_TextBuffer utf8;
    UTconvertLatin1ToUTF8(latin1.c_str(), utf8);
    // Bytes 1 to 127 stay single and the 128 bytes from 80 to FF take two each, 383 in all.
    EXPECT_EQ(utf8.length(), 127 + 2 * 128);
    // Without the tool the length and the round trip are still checked.
    if (oracle::have("iconv"))
    {
        const oracle::Result r = oracle::run({"iconv", "-f", "LATIN1", "-t", "UTF-8"}, latin1);
        ASSERT_TRUE(r.exited());
        EXPECT_EQ(text(utf8), r.output);
    }
    UT_TextBuffer back;
    UTconvertUTF8ToLatin1(utf8.c_str(), back);
    EXPECT_EQ(text(back), latin1);

    // The buffer still holds 383 bytes from above, so this also covers shrinking to two.
    UTconvertLatin1ToUTF8("\xE9", utf8);
    EXPECT_EQ(text(utf8), "\xC3\xA9");
    UTconvertLatin1ToUTF8(nullptr, utf8);
    EXPECT_EQ(text(utf8), "");
}

TEST(UT_Latin1Conversion, MutableStringAndHolderFormsAndLockedBuffers)
{
    UT_MutableString mutableOut("before", true);
    EXPECT_TRUE(UTconvertUTF8ToLatin1("\xC3\xA9t\xC3\xA9", mutableOut));
    EXPECT_STREQ(mutableOut.c_str(), "\xE9t\xE9");
    EXPECT_FALSE(mutableOut.isBorrowed());

    UT_StringHolder holder("before");
    EXPECT_TRUE(UTconvertUTF8ToLatin1("na\xC3\xAFve", holder));
    EXPECT_EQ(text(holder), "na\xEFve");
    // Nothing that Latin-1 can hold: the null holder.
    UTconvertUTF8ToLatin1("\xE2\x82\xAC", holder);
    EXPECT_EQ(holder.length(), 0);

    // A buffer with a write pointer out is left as it is by both directions.
    UT_TextBuffer locked;
    locked.append("keep", 4);
    // Both conversions run while the lock is held, and it is released before the text is read. Had
    // either one written, "new" would stand in place of "keep".
    locked.lockForWrite(0, 4);
    UTconvertUTF8ToLatin1("new", locked);
    UTconvertLatin1ToUTF8("new", locked);
    locked.releaseLock(true);
    EXPECT_EQ(text(locked), "keep");
}

TEST(UT_XMLElement, CopiesChildrenInOrderWithNamesContentAndLines)
{
    Document document("<?xml version='1.0'?>\n"
                      "<r\xC3\xA9sum\xC3\xA9>\n"
                      "<first/><second>caf\xC3\xA9 \xE2\x82\xAC</second><!--note-->\n"
                      "<third a='1'><leaf/></third></r\xC3\xA9sum\xC3\xA9>");
    ASSERT_NE(document.root(), nullptr);
    UT_XMLElement root(document.root());

    EXPECT_EQ(text(root.name()), "r\xE9sum\xE9");
    EXPECT_EQ(root.lineNumber(), 2);
    // An element has no content of its own: its text sits in child text nodes.
    EXPECT_EQ(root.content().length(), 0);
    // Text nodes between the elements count as children too.
    const char* expected[] = {"text", "first", "second", "comment", "text", "third"};
    ASSERT_EQ(root.children().size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(root.children()[i]->name()), expected[i]) << i;

    const UT_XMLElement* second = root.children()[2];
    ASSERT_EQ(second->children().size(), 1);
    // The euro sign has no Latin-1 form and is dropped, but the space before it stays.
    EXPECT_EQ(text(second->children()[0]->content()), "caf\xE9 ");
    EXPECT_EQ(text(root.children()[3]->content()), "note");
    EXPECT_EQ(root.children()[5]->lineNumber(), 4);
    EXPECT_TRUE(root.children()[1]->children().isEmpty());
    const UT_XMLElement* third = root.children()[5];
    // Only the leaf counts: the attribute is not a child.
    ASSERT_EQ(third->children().size(), 1);
    EXPECT_TRUE(third->children()[0]->children().isEmpty());
}

TEST(UT_XMLElement, NameIsConvertedOnceAndDetachedTreesOutliveTheDocument)
{
    // On the heap, so that the document can be deleted while the element tree is still in use.
    auto* document = new Document("<root><child>text</child></root>");
    UT_XMLElement root(document->root());
    EXPECT_EQ(text(root.name()), "root");
    // The name was taken on the first call: a later change of the node does not show.
    xmlNodeSetName(document->root(), BAD_CAST "renamed");
    EXPECT_EQ(text(root.name()), "root");
    EXPECT_EQ(root.node(), document->root());

    // Detaching has to come before the delete. The child's name, content and line are first asked
    // for after the nodes are gone, so they can come only from what the elements hold themselves.
    root.detachFromNodes();
    delete document;
    EXPECT_EQ(root.node(), nullptr);
    ASSERT_EQ(root.children().size(), 1);
    const UT_XMLElement* child = root.children()[0];
    EXPECT_EQ(text(child->name()), "child");
    EXPECT_EQ(text(child->children()[0]->content()), "text");
    EXPECT_EQ(child->lineNumber(), 1);
}

TEST(UT_XMLElement, EntityReferencesAndDocumentTypesBringNoChildren)
{
    // Each reference to &b; refers to the same declaration, whose content refers to &a; ten
    // times: followed, the copy would grow with every level.
    Document document("<!DOCTYPE r [<!ENTITY a 'x'>"
                      "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
                      "<r>&b;&b;</r>");
    ASSERT_NE(document.root(), nullptr);
    // An xmlDoc begins with the same fields as an xmlNode, which makes this cast usual with
    // libxml2 and lets the tree start at the document.
    UT_XMLElement whole(reinterpret_cast<xmlNode*>(document.doc));
    ASSERT_EQ(whole.children().size(), 2); // the document type and the root
    EXPECT_TRUE(whole.children()[0]->children().isEmpty());
    EXPECT_EQ(whole.children()[0]->content().length(), 0);
    const UT_XMLElement* root = whole.children()[1];
    // One child for each reference in the text; following them would add ten references to a under
    // each.
    ASSERT_EQ(root->children().size(), 2);
    for (const UT_XMLElement* reference : root->children())
    {
        EXPECT_EQ(text(reference->name()), "b");
        EXPECT_TRUE(reference->children().isEmpty());
    }
}

TEST(UT_XMLElement, DeepTreesAreBuiltAndDestroyedWithoutRecursion)
{
    // Deeper than any stack would take one frame per level.
    Document document("<top/>");
    xmlNode* node = document.root();
    // Each new node becomes the parent of the next, giving a single chain, and node is left at its
    // deepest end for the cleanup below.
    for (int i = 0; i < 200000; ++i)
        node = xmlNewChild(node, nullptr, BAD_CAST "n", nullptr);
    {
        // The inner block destroys the copy before the chain is taken apart, so its destructor
        // runs at full depth.
        UT_XMLElement root(document.root());
        const UT_XMLElement* deepest = &root;
        int depth = 0;
        while (!deepest->children().isEmpty())
        {
            deepest = deepest->children()[0];
            ++depth;
        }
        EXPECT_EQ(depth, 200000);
        EXPECT_EQ(text(deepest->name()), "n");
        // Detaching has to cope with the full depth as well.
        root.detachFromNodes();
    }
    // libxml2 frees its own trees by recursion in places: drop the chain from its end.
    while (node != document.root())
    {
        // The parent is read first because the node is gone after xmlFreeNode, which does not
        // unlink it by itself. Only the top element is left for the document's destructor.
        xmlNode* parent = node->parent;
        xmlUnlinkNode(node);
        xmlFreeNode(node);
        node = parent;
    }
}
