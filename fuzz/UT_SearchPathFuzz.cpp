// Fuzzes the splitting of search-path lists, which come from the environment.
//
// The input up to its first NUL byte is the list; what follows is the default text. Every
// piece must be free of ';' and of white space at either end, "&" pieces of the list are
// replaced by the default text's pieces, and splitting must never read past either text.
#include <UT/UT_SearchPath.h>

#include <cctype>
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string list = input.substr(0, nul);
    const bool withDefault = nul != std::string::npos;
    const std::string fallback = withDefault ? input.substr(nul + 1) : std::string();
    const std::string defaultText = fallback.substr(0, fallback.find('\0'));

    UT_StringArray pieces;
    UTsplitPathList(list.c_str(), pieces, withDefault ? defaultText.c_str() : nullptr);
    for (const UT_StringHolder& piece : pieces)
    {
        const std::string text = piece.c_str();
        check(text.find(';') == std::string::npos);
        check(text.empty() || (!std::isspace(static_cast<unsigned char>(text.front())) &&
                               !std::isspace(static_cast<unsigned char>(text.back()))));
    }
    // Without a default text nothing stands in for "&", so there is one piece per non-empty
    // stretch between separators.
    if (!withDefault)
    {
        size_t stretches = 0;
        for (size_t start = 0; start <= list.size();)
        {
            size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            stretches += end > start;
            start = end + 1;
        }
        check(static_cast<size_t>(pieces.size()) == stretches);
    }
    return 0;
}
