#include "UT_XMLReader.h"

#include "UT_MutableString.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"
#include "UT_XMLElement.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <mutex>

namespace
{
/// Parser options of every document: nothing from the network, and (by leaving out
/// XML_PARSE_NOENT and XML_PARSE_DTDLOAD) no external entities, no external document type and
/// no entity replacement. XML_PARSE_HUGE stays off, so libxml2's depth and expansion limits
/// hold.
constexpr int theParserOptions = XML_PARSE_NONET;

/// libxml2 asks for one initialisation before any thread uses it.
void ut_initParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

/// Stores the Latin-1 form of a text libxml2 handed over and frees it; without a text, empties
/// out (unless it is locked).
void ut_takeText(xmlChar* text, UT_TextBuffer& out)
{
    if (!text)
    {
        out.clear();
        return;
    }
    UTconvertUTF8ToLatin1(reinterpret_cast<const char*>(text), out);
    xmlFree(text);
}
} // namespace

UT_XMLReader::~UT_XMLReader()
{
    delete myElement;
    if (myReader)
        xmlFreeTextReader(myReader);
}

bool UT_XMLReader::openFile(const char* path)
{
    if (myReader)
        return false;
    if (!path)
    {
        myFailed = true;
        return false;
    }
    ut_initParser();
    myReader = xmlReaderForFile(path, nullptr, theParserOptions);
    myFailed = !myReader;
    return myReader != nullptr;
}

bool UT_XMLReader::openMemory(const UT_TextBuffer& text, const char* url, const char* encoding)
{
    if (myReader)
        return false;
    if (text.length() > INT_MAX)
    {
        myFailed = true;
        return false;
    }
    ut_initParser();
    myReader = xmlReaderForMemory(text.c_str(), static_cast<int>(text.length()), url, encoding,
                                  theParserOptions);
    myFailed = !myReader;
    return myReader != nullptr;
}

bool UT_XMLReader::read()
{
    if (!myReader || myFinished)
        return false;
    // After an error libxml2's reader may hand out nodes again from a broken state, so the
    // first end, or error, is final.
    const int status = xmlTextReaderRead(myReader);
    if (status == 1)
        return true;
    myFinished = true;
    myFailed = status != 0;
    return false;
}

int UT_XMLReader::nodeType() const
{
    return myReader ? xmlTextReaderNodeType(myReader) : -1;
}

int UT_XMLReader::depth() const
{
    return myReader ? xmlTextReaderDepth(myReader) : -1;
}

void UT_XMLReader::name(UT_TextBuffer& out) const
{
    ut_takeText(myReader ? xmlTextReaderName(myReader) : nullptr, out);
}

void UT_XMLReader::value(UT_TextBuffer& out) const
{
    ut_takeText(myReader ? xmlTextReaderValue(myReader) : nullptr, out);
}

void UT_XMLReader::readString(UT_TextBuffer& out) const
{
    ut_takeText(myReader ? xmlTextReaderReadString(myReader) : nullptr, out);
}

void UT_XMLReader::attribute(const char* name, UT_TextBuffer& out) const
{
    if (!myReader || !name)
        return ut_takeText(nullptr, out);
    UT_TextBuffer utf8;
    UTconvertLatin1ToUTF8(name, utf8);
    ut_takeText(xmlTextReaderGetAttribute(myReader, reinterpret_cast<const xmlChar*>(utf8.c_str())),
                out);
}

bool UT_XMLReader::hasAttributes() const
{
    return myReader && xmlTextReaderHasAttributes(myReader) == 1;
}

bool UT_XMLReader::hasValue() const
{
    return myReader && xmlTextReaderHasValue(myReader) == 1;
}

UT_XMLElement* UT_XMLReader::element()
{
    delete myElement;
    myElement = nullptr;
    if (!myReader)
        return nullptr;
    // Without the expansion the node would have only the children libxml2 happened to parse so
    // far. A document that breaks off inside the subtree keeps what was read before the break.
    xmlTextReaderExpand(myReader);
    xmlNode* node = xmlTextReaderCurrentNode(myReader);
    if (!node)
        return nullptr;
    myElement = new UT_XMLElement(node);
    // The reader frees the nodes behind its cursor, so the tree must not read from them later.
    myElement->detachFromNodes();
    return myElement;
}

bool UTreadXMLElementText(const char* path, const char* elementName, UT_MutableString& out)
{
    out.assign("");
    UT_XMLReader reader;
    if (!reader.openFile(path))
        return false;
    const UT_StringHandle wanted(elementName);
    UT_TextBuffer name;
    UT_TextBuffer text;
    bool found = false;
    while (reader.read())
    {
        const int type = reader.nodeType();
        if (type == 0)
            return false;
        if (type != 1)
            continue;
        reader.name(name);
        if (UT_StringHandle(name) != wanted)
            continue;
        reader.readString(text);
        out.assign(text.c_str());
        found = true;
    }
    return found;
}
