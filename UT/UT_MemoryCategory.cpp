#include "UT_MemoryCategory.h"

#include "UT_FileUtil.h"
#include "UT_TempBuffer.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cstdio>

namespace
{
constinit UT_MemoryCategory theCategories[UT_MEMORY_CATEGORY_COUNT] = {
    UT_MemoryCategory("Debug"),   UT_MemoryCategory("SymbolTable"),  UT_MemoryCategory("Array"),
    UT_MemoryCategory("FMalloc"), UT_MemoryCategory("FMallocPages"), UT_MemoryCategory("RingBuffer"),
    UT_MemoryCategory("TagList"), UT_MemoryCategory("Spline"),       UT_MemoryCategory("JSON"),
};

/// One category as the listing read it.
struct ut_CategoryReading
{
    const char* name;
    int64_t current;
    int64_t peak;
};
} // namespace

constinit const UT_MemoryCategoryTable UTmemoryCategoryTable = {theCategories,
                                                                UT_MEMORY_CATEGORY_COUNT};

int UTformatMemoryCategory(char* buffer, size_t room, const char* name, int64_t current,
                           int64_t peak, int indent)
{
    char currentText[32];
    char peakText[32];
    UTmemorySizeText(currentText, current, 8);
    UTmemorySizeText(peakText, peak, 8);
    return std::snprintf(buffer, room, "%*s%-15s %s %s", indent, "", name ? name : "", currentText,
                         peakText);
}

int64_t UTappendMemoryCategories(UT_TextBuffer& buffer, const UT_MemoryCategoryTable& table,
                                 int indent, bool sorted)
{
    const int count = std::max(table.count, 0);

    // The counts are read once, before sorting: the comparison must see fixed values while
    // other threads go on counting.
    UT_TempBuffer<ut_CategoryReading> readings(count);
    for (int i = 0; i < count; ++i)
        readings[i] = {table[i].name(), table[i].current(), table[i].peak()};
    if (sorted)
        std::sort(readings.data(), readings.data() + count,
                  [](const ut_CategoryReading& a, const ut_CategoryReading& b) {
                      return a.peak > b.peak;
                  });

    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
    {
        const ut_CategoryReading& r = readings[i];
        if (r.peak == 0)
            continue;
        // Wrapping, not overflowing, should the counts ever be absurd.
        sum = int64_t(uint64_t(sum) + uint64_t(r.current));

        // Lines are short unless the name or the indent is long: measure first.
        const int length = UTformatMemoryCategory(nullptr, 0, r.name, r.current, r.peak, indent);
        if (length < 0)
            continue;
        UT_TempBuffer<char> line(int64_t(length) + 1);
        UTformatMemoryCategory(line.data(), size_t(length) + 1, r.name, r.current, r.peak, indent);
        buffer.append(line.data(), length);
        buffer.append('\n');
    }
    return sum;
}
