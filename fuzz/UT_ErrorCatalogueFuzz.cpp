// Fuzzes the error-catalogue reader and the texts built from what it reads.
//
// The input is a catalogue file. Whatever it holds, no code beyond the bound may be made, and
// substituting a message into every text, labelled or not, must stay in bounds and give the
// text with exactly its first "%s" replaced: no conversion of the text is ever interpreted.
#include <UT/UT_Error.h>
#include <UT/UT_IStream.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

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

/// The text with its first "%s" replaced by message and each "%%" written as "%".
std::string expected(const char* text, const char* message)
{
    std::string out;
    bool done = false;
    for (const char* p = text; *p; ++p)
    {
        if (p[0] == '%' && p[1] == '%')
            out += '%', ++p;
        else if (!done && p[0] == '%' && p[1] == 's')
            out += message, ++p, done = true;
        else
            out += *p;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UT_IStream in(data, static_cast<int64_t>(size), true);
    UT_StringArray texts;
    UT_Error::parseCatalogue(in, texts);
    check(texts.size() <= UT_Error::theMaxCatalogueCode + 1);
    for (int64_t code = 0; code < texts.size(); ++code)
    {
        const char* text = texts[code].c_str();
        UT_TextBuffer out;
        UT_Error::substituteMessage(out, text, "<m>");
        check(std::string(out.c_str()) == expected(text, "<m>"));
        UT_TextBuffer empty;
        UT_Error::substituteMessage(empty, text, nullptr);
        check(std::string(empty.c_str()) == expected(text, ""));
    }
    return 0;
}
