/// UT_XMLElement and the Latin-1 conversions of the XML layer.
///
/// libxml2 works in UTF-8, while the XML layer's callers work in Latin-1. The two conversions
/// translate between the encodings; UT_XMLElement is a tree copied from a libxml2 node and its
/// descendants, whose names and texts are turned into Latin-1 when first asked for:
///
///     UT_TextBuffer text;
///     UTconvertUTF8ToLatin1("caf\xC3\xA9 \xE2\x82\xAC", text);   // "caf\xE9 ": the euro sign
///                                                                 // has no Latin-1 form
///     UT_XMLElement tree(xmlDocGetRootElement(doc));
///     for (UT_XMLElement* child : tree.children())
///         print(child->name(), child->lineNumber());
///
/// A tree points at the nodes it was copied from and reads their names and texts lazily, so it
/// must not outlive them; detachFromNodes() converts every text at once and lets the tree stand
/// on its own (the XML reader does this, since it frees nodes as its cursor moves on).
///
/// Trees are built and destroyed without recursion, so a deep document never exhausts the stack.
#pragma once

#include "UT_Array.h"
#include "UT_StringHolder.h"

#include <cstdint>

class UT_MutableString;
class UT_TextBuffer;
struct _xmlNode;

/// Replaces the text of out by the Latin-1 form of a NUL-terminated UTF-8 text (null reads as
/// ""). Code points above U+00FF are dropped, as is U+FFFD, which stands for an overlong
/// sequence, a surrogate or a value above U+10FFFF; the conversion stops at a code point 0, at a
/// byte that cannot start a character and before a character whose continuation bytes are
/// missing, keeping what it converted up to there. Always true; a locked buffer is left alone.
/// text must not lie in out.
///
///     "caf\xC3\xA9"          -> "caf\xE9"
///     "a\xC0\x80" "b"        -> "ab"      (overlong NUL: U+FFFD, dropped)
///     "a\xC3"                -> "a"       (lone lead byte)
///     "a\x80" "b"            -> "a"       (stray continuation byte)
bool UTconvertUTF8ToLatin1(const char* text, UT_TextBuffer& out);
/// The same into a mutable string (an owned copy) or a new shared string (null when empty).
bool UTconvertUTF8ToLatin1(const char* text, UT_MutableString& out);
bool UTconvertUTF8ToLatin1(const char* text, UT_StringHolder& out);

/// Replaces the text of out by the UTF-8 form of a NUL-terminated Latin-1 text (null reads as
/// ""): bytes below 0x80 stay, every other byte b becomes 0xC0 | (b >> 6), 0x80 | (b & 0x3F).
/// Always true; a locked buffer is left alone. text must not lie in out.
bool UTconvertLatin1ToUTF8(const char* text, UT_TextBuffer& out);

/// One libxml2 node and, as child elements, its children in libxml2's order.
///
/// What is copied follows the kind of node: elements, attributes and documents bring their
/// children; an entity reference brings none (its libxml2 children are the entity's
/// declaration, which every reference to the entity shares, so following them would copy a
/// nested entity once per reference), nor does a document type (its children are
/// declarations). Only the node kinds that carry text (elements, text, CDATA, entity
/// references, processing instructions, comments) have content and a line number.
class UT_XMLElement
{
public:
    /// Copies node and, one element per child, everything below it. node must stay alive
    /// while the tree reads from it (until detachFromNodes).
    explicit UT_XMLElement(_xmlNode* node);
    /// Destroys the child elements, the whole tree below this one.
    ~UT_XMLElement();

    UT_XMLElement(const UT_XMLElement&) = delete;
    UT_XMLElement& operator=(const UT_XMLElement&) = delete;

    /// The node's name in Latin-1, converted on the first call that finds it not yet converted;
    /// null when the node has none (or it has no Latin-1 character), and then the conversion is
    /// tried again on the next call.
    const UT_StringHolder& name() const;
    /// The node's text content in Latin-1, converted as name() is (an element's content is null:
    /// its text lies in its text children).
    const UT_StringHolder& content() const;
    /// The node's line in its document as libxml2 keeps it, 16 bits wide (65535 for every line
    /// from there on).
    uint16_t lineNumber() const { return myLine; }
    /// The child elements, owned by this one.
    const UT_Array<UT_XMLElement*>& children() const { return myChildren; }

    /// The node this element was copied from; null once detached.
    _xmlNode* node() const { return myNode; }

    /// Converts the name and content of every element of the tree now and forgets the nodes, so
    /// that the tree can outlive the document it came from.
    void detachFromNodes();

private:
    struct LeafTag
    {
    };
    /// The element of node alone, without its children.
    UT_XMLElement(_xmlNode* node, LeafTag);

    /// Builds the elements of every node below this element's node.
    void copyDescendants();
    /// Deletes the elements below this one, deepest last, without recursing.
    void destroyDescendants() noexcept;

    _xmlNode* myNode;
    mutable UT_StringHolder myName;
    mutable UT_StringHolder myContent;
    UT_Array<UT_XMLElement*> myChildren;
    uint16_t myLine;
};
