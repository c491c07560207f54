#include "UT_FileUtil.h"

FILE* UTfopen(const char* path, const char* mode)
{
    if (!path || !*path || !mode || !*mode)
        return nullptr;
    // Linux takes the UTF-8 path as it is.
    return std::fopen(path, mode);
}

void UTmemorySizeText(char* buffer, size_t room, int64_t size, int width)
{
    // The magnitude as unsigned, so that the most negative count has one too.
    const uint64_t bytes = size < 0 ? 0 - static_cast<uint64_t>(size) : static_cast<uint64_t>(size);
    const char* unit;
    int shift;
    if (bytes <= 0xFFFFF)
    {
        unit = "KB";
        shift = 10;
    }
    else if (bytes <= 0x3FFFFFFF)
    {
        unit = "MB";
        shift = 20;
    }
    else if (bytes <= 0xFFFFFFFFFF)
    {
        unit = "GB";
        shift = 30;
    }
    else if (bytes <= 0x3FFFFFFFFFFFF)
    {
        unit = "TB";
        shift = 40;
    }
    else
    {
        unit = "PB";
        shift = 50;
    }
    const double value = static_cast<double>(bytes) / static_cast<double>(uint64_t(1) << shift);
    if (width <= 0)
        std::snprintf(buffer, room, "%.2f %s", value, unit);
    else
        std::snprintf(buffer, room, "%*.2f %s", width, value, unit);
}
