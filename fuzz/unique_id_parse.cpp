// Fuzzes the text form of unique identifiers: any text either fails to parse, leaving the
// identifier as it was, or parses to an identifier whose own text form parses back to it.
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UniqueId.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const UT_UniqueId before(1, 2, 3, 4);
    UT_UniqueId id = before;
    if (!id.parse(text.c_str()))
    {
        if (id != before)
            std::abort();
        return 0;
    }
    UT_TextBuffer form;
    id.format(form);
    UT_UniqueId again;
    if (form.length() != UT_UniqueId::theTextLength || !again.parse(form.c_str()) || again != id)
        std::abort();
    return 0;
}
