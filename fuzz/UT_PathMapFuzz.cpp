// Fuzzes the path map's reader, which reads QUILLON_PATHMAP from the environment.
//
// The input is the dictionary text. Whatever it holds, the map must come out with unique
// sources without trailing '/', ordered so that no source is passed over for a longer one it
// leads (ignoring case), and every mapping it makes must start with an entry's target. Every map,
// whatever quotes, backslashes and blanks its texts hold, must read back from its own compact
// dump to the same dump.
#include <UT/UT_PathMap.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string dumped(const UT_PathMap* map)
{
    UT_TextBuffer out;
    map->dump(out, false);
    return std::string(out.c_str(), size_t(out.length()));
}

/// Whether a leads b as a whole folder without regard to case.
bool leads(const UT_StringHolder& a, const UT_StringHolder& b)
{
    const size_t n = size_t(a.length());
    return size_t(b.length()) > n && strncasecmp(a.c_str(), b.c_str(), n) == 0 && b.c_str()[n] == '/';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    UT_PathMap* map = UT_PathMap::instance();
    map->parse(text.c_str());

    for (int64_t i = 0; i < map->entryCount(); ++i)
    {
        const UT_PathMapEntry& e = map->entry(i);
        check(e.source.length() == 1 || e.source.length() == 0 || e.source.c_str()[e.source.length() - 1] != '/');
        check(e.target.length() <= 1 || e.target.c_str()[e.target.length() - 1] != '/');
        for (int64_t j = 0; j < map->entryCount(); ++j)
        {
            if (j == i)
                continue;
            check(std::strcmp(e.source.c_str(), map->entry(j).source.c_str()) != 0);
            if (j > i)
                check(!leads(e.source, map->entry(j).source));
        }
        UT_StringHolder out;
        const std::string path = std::string(e.source.c_str()) + "/x";
        if (map->map(out, path.c_str()))
        {
            bool fromATarget = false;
            for (int64_t j = 0; j < map->entryCount(); ++j)
                fromATarget = fromATarget || std::strncmp(out.c_str(), map->entry(j).target.c_str(),
                                                          size_t(map->entry(j).target.length())) == 0;
            check(fromATarget);
        }
    }
    const std::string first = dumped(map);
    map->parse(first.c_str());
    check(dumped(map) == first);
    return 0;
}
