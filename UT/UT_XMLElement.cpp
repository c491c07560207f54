#include "UT_XMLElement.h"

#include "UT_MutableString.h"
#include "UT_TextBuffer.h"
#include "UT_UTF8.h"

#include <libxml/tree.h>

#include <cstring>
#include <new>

// --- Latin-1 conversions -------------------------------------------------------------------------

namespace
{
/// The number of Latin-1 bytes the UTF-8 text converts to.
int64_t ut_latin1Length(const unsigned char* p)
{
    int64_t count = 0;
    for (uint32_t cp; UTdecodeUTF8(p, cp);)
        count += cp < 256;
    return count;
}

/// Writes the Latin-1 form of the UTF-8 text to dest, without a NUL; returns its end.
char* ut_writeLatin1(const unsigned char* p, char* dest)
{
    for (;;)
    {
        // Most text is ASCII: one test and one store per byte.
        if (const unsigned char c = *p; c - 1u < 0x7Fu)
        {
            *dest++ = static_cast<char>(c);
            ++p;
            continue;
        }
        uint32_t cp;
        if (!UTdecodeUTF8(p, cp))
            return dest;
        if (cp < 256)
            *dest++ = static_cast<char>(cp);
    }
}
} // namespace

bool UTconvertUTF8ToLatin1(const char* text, UT_TextBuffer& out)
{
    if (out.isLocked())
        return true;
    const auto* utf8 = reinterpret_cast<const unsigned char*>(text ? text : "");
    // The Latin-1 form is never longer than the UTF-8 text: when the text fits the buffer as
    // it is, so does the result, and the counting pass that sizes the room can be skipped.
    const auto bytes = static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(utf8)));
    const int64_t room = bytes < out.capacity() ? bytes : ut_latin1Length(utf8);
    char* const start = out.lockForWrite(0, room);
    char* const end = ut_writeLatin1(utf8, start);
    *end = '\0';
    out.releaseLockWithLength(end - start);
    return true;
}

bool UTconvertUTF8ToLatin1(const char* text, UT_MutableString& out)
{
    UT_TextBuffer latin1;
    UTconvertUTF8ToLatin1(text, latin1);
    out.assign(latin1.c_str());
    return true;
}

bool UTconvertUTF8ToLatin1(const char* text, UT_StringHolder& out)
{
    UT_TextBuffer latin1;
    UTconvertUTF8ToLatin1(text, latin1);
    out = UT_StringHolder(std::move(latin1));
    return true;
}

bool UTconvertLatin1ToUTF8(const char* text, UT_TextBuffer& out)
{
    if (out.isLocked())
        return true;
    const auto* latin1 = reinterpret_cast<const unsigned char*>(text ? text : "");
    int64_t count = 0;
    for (const unsigned char* p = latin1; *p; ++p)
        count += *p < 0x80 ? 1 : 2;
    char* dest = out.lockForWrite(0, count);
    for (const unsigned char* p = latin1; *p; ++p)
    {
        const unsigned char b = *p;
        if (b < 0x80)
        {
            *dest++ = static_cast<char>(b);
            continue;
        }
        *dest++ = static_cast<char>(0xC0 | (b >> 6));
        *dest++ = static_cast<char>(0x80 | (b & 0x3F));
    }
    *dest = '\0';
    out.releaseLockWithLength(count);
    return true;
}

// --- Element tree --------------------------------------------------------------------------------

namespace
{
/// Whether the node is a plain xmlNode, with content and a line. Attributes, documents, document
/// types, declarations and namespaces are other structures that share only the first fields.
bool ut_hasNodeFields(const xmlNode* node)
{
    switch (node->type)
    {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return true;
    default:
        return false;
    }
}

/// Whether the node's children are nodes of its content, to be copied.
bool ut_hasContentChildren(const xmlNode* node)
{
    switch (node->type)
    {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return true;
    default:
        return false;
    }
}

const char* ut_nodeName(const xmlNode* node)
{
    // A namespace declaration keeps other fields where a node keeps its name.
    if (!node || node->type == XML_NAMESPACE_DECL)
        return nullptr;
    return reinterpret_cast<const char*>(node->name);
}

const char* ut_nodeContent(const xmlNode* node)
{
    if (!node || !ut_hasNodeFields(node))
        return nullptr;
    return reinterpret_cast<const char*>(node->content);
}

/// Fills holder from the node's UTF-8 text while it is still null.
const UT_StringHolder& ut_convertOnce(UT_StringHolder& holder, const char* utf8)
{
    if (holder.length() == 0 && utf8)
        UTconvertUTF8ToLatin1(utf8, holder);
    return holder;
}
} // namespace

UT_XMLElement::UT_XMLElement(xmlNode* node, LeafTag)
    : myNode(node), myLine(node && ut_hasNodeFields(node) ? node->line : 0)
{
}

UT_XMLElement::UT_XMLElement(xmlNode* node) : UT_XMLElement(node, LeafTag{})
{
    try
    {
        copyDescendants();
    }
    catch (...)
    {
        destroyDescendants();
        throw;
    }
}

UT_XMLElement::~UT_XMLElement()
{
    destroyDescendants();
}

void UT_XMLElement::copyDescendants()
{
    // Elements whose children are still to be copied: a stack on the heap in place of
    // recursion, so that the depth of the document does not matter.
    UT_Array<UT_XMLElement*> pending;
    pending.append(this);
    while (!pending.isEmpty())
    {
        UT_XMLElement* parent = pending.last();
        pending.popBack();
        if (!parent->myNode || !ut_hasContentChildren(parent->myNode))
            continue;
        for (xmlNode* child = parent->myNode->children; child; child = child->next)
        {
            auto* element = new UT_XMLElement(child, LeafTag{});
            parent->myChildren.append(element);
            pending.append(element);
        }
    }
}

void UT_XMLElement::destroyDescendants() noexcept
{
    // Each element taken off the stack hands its children to the stack before it is deleted,
    // so every destructor below finds no children and nothing recurses.
    UT_Array<UT_XMLElement*> doomed;
    doomed.swap(myChildren);
    while (!doomed.isEmpty())
    {
        UT_XMLElement* element = doomed.last();
        doomed.popBack();
        for (UT_XMLElement* child : element->myChildren)
            doomed.append(child);
        element->myChildren.clear();
        delete element;
    }
}

const UT_StringHolder& UT_XMLElement::name() const
{
    return ut_convertOnce(myName, ut_nodeName(myNode));
}

const UT_StringHolder& UT_XMLElement::content() const
{
    return ut_convertOnce(myContent, ut_nodeContent(myNode));
}

void UT_XMLElement::detachFromNodes()
{
    UT_Array<UT_XMLElement*> pending;
    pending.append(this);
    while (!pending.isEmpty())
    {
        UT_XMLElement* element = pending.last();
        pending.popBack();
        element->name();
        element->content();
        element->myNode = nullptr;
        for (UT_XMLElement* child : element->myChildren)
            pending.append(child);
    }
}
