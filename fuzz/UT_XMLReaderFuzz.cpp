// Fuzzes the XML reader and the Latin-1 conversions.
//
// The input is read as a document: every node is asked for its name, value, text and an
// attribute, and every seventh node is copied into an element tree whose texts are read back;
// after the reader stops, every question is asked once more. Whatever the bytes, the reader
// must end without a crash, a leak or a read of freed memory, and within libxml2's limits.
//
// The same bytes, cut at their first NUL, go through the conversions: the Latin-1 form is never
// longer than the UTF-8 text, and Latin-1 to UTF-8 and back gives the Latin-1 text again.
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_XMLElement.h>
#include <UT/UT_XMLReader.h>

#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void ignore(void*, const char*, ...) {}

void askEverything(UT_XMLReader& reader, UT_TextBuffer& out)
{
    reader.nodeType();
    reader.depth();
    reader.name(out);
    reader.value(out);
    reader.readString(out);
    reader.attribute("a", out);
    reader.attribute("\xE9", out);
    reader.hasAttributes();
    reader.hasValue();
}

void readTree(const UT_XMLElement* tree)
{
    if (!tree)
        return;
    int64_t total = tree->name().length() + tree->content().length();
    for (const UT_XMLElement* child : tree->children())
        total += child->name().length() + child->content().length() + child->lineNumber();
    check(total >= 0);
}

void checkConversions(const std::string& utf8)
{
    UT_TextBuffer latin1;
    UTconvertUTF8ToLatin1(utf8.c_str(), latin1);
    check(latin1.length() <= static_cast<int64_t>(utf8.size()));
    check(static_cast<int64_t>(std::strlen(latin1.c_str())) == latin1.length());
    UT_TextBuffer back;
    UTconvertLatin1ToUTF8(latin1.c_str(), back);
    UT_TextBuffer again;
    UTconvertUTF8ToLatin1(back.c_str(), again);
    check(again.length() == latin1.length() &&
          std::memcmp(again.c_str(), latin1.c_str(), static_cast<size_t>(latin1.length())) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    xmlSetGenericErrorFunc(nullptr, ignore);
    UT_TextBuffer document;
    document.append(data, static_cast<int64_t>(size));
    {
        UT_XMLReader reader;
        UT_TextBuffer out;
        if (reader.openMemory(document, "fuzz.xml", nullptr))
        {
            int nodes = 0;
            while (reader.read())
            {
                askEverything(reader, out);
                if (++nodes % 7 == 1)
                    readTree(reader.element());
            }
            askEverything(reader, out);
            readTree(reader.element());
            check(!reader.read());
        }
    }
    checkConversions(std::string(reinterpret_cast<const char*>(data), size).c_str());
    return 0;
}
