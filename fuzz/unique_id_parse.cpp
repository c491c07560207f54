// Fuzzes the text form of unique identifiers: any text either fails to parse, leaving the
// identifier as it was, or parses to an identifier whose own text form parses back to it; and
// the result is always what sscanf with the text form's format makes of the text.
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UniqueId.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/// The text form read by sscanf alone: blanks skipped, then 43 characters.
bool scanned(const char* text, unsigned words[4])
{
    while (*text == ' ' || (*text >= 9 && *text <= 13))
        ++text;
    if (std::strlen(text) < 43)
        return false;
    const std::string copy(text, 43);
    return std::sscanf(copy.c_str(), "0x%08X-0x%08X-0x%08X-0x%08X", &words[0], &words[1], &words[2],
                       &words[3]) == 4;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const UT_UniqueId before(1, 2, 3, 4);
    UT_UniqueId id = before;
    unsigned words[4];
    const bool expected = scanned(text.c_str(), words);
    if (id.parse(text.c_str()) != expected)
        std::abort();
    if (expected && id != UT_UniqueId(words[0], words[1], words[2], words[3]))
        std::abort();
    if (!expected)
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
