// Fuzzes reference expansion and path-list splitting.
//
// The input's first byte picks the flags; the rest is the text up to its first NUL, and what
// follows the NUL is the value every lookup answers (none when there is no NUL). The expansion
// must end in a terminated text, count only what it expanded and leave a text without any
// special character as it is. Splitting must give pieces without ';' and no more than the text
// has pieces.
#include <UT/UT_SearchPath.h>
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

const char* lookUp(const char*, void* userData)
{
    return static_cast<const std::string*>(userData)->empty()
               ? nullptr
               : static_cast<const std::string*>(userData)->c_str();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    const std::string text = rest.substr(0, nul);
    std::string value = nul == std::string::npos ? "" : rest.substr(nul + 1);
    value = value.substr(0, value.find('\0'));

    UT_TextBuffer out;
    const int count = out.expandReferences(text.c_str(), lookUp, &value, flags & 1, flags & 2);
    check(count >= 0);
    check(out.c_str()[out.length()] == '\0');
    if (text.find_first_of("$~\\") == std::string::npos)
    {
        check(count == 0);
        check(std::string(out.c_str(), static_cast<size_t>(out.length())) == text);
    }

    UT_StringArray pieces;
    UTsplitPathList(text.c_str(), pieces, (flags & 4) ? value.c_str() : nullptr);
    size_t separators = 0;
    for (const char c : text)
        separators += c == ';';
    size_t valuePieces = 1;
    for (const char c : value)
        valuePieces += c == ';';
    check(static_cast<size_t>(pieces.size()) <= (separators + 1) * ((flags & 4) ? valuePieces : 1));
    for (const UT_StringHolder& piece : pieces)
        check(std::strchr(piece.c_str(), ';') == nullptr);
    return 0;
}
