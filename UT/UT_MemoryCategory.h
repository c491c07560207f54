/// UT_MemoryCategory: process-wide counters of the memory that library code holds, by category.
///
/// Nine named categories, each with the bytes held now and the most ever held at once. Code that
/// owns large blocks (the JSON tiled stream buffers, spline coefficients) counts them in and out
/// of its category by index; any thread may count at any time, without a lock. The listing turns
/// the table into aligned text lines:
///
///     UTmemoryCategoryTable[UT_MEMORY_JSON].countAllocation(bytes);
///     ...
///     UTmemoryCategoryTable[UT_MEMORY_JSON].countRelease(bytes);
///
///     UT_TextBuffer text;
///     int64_t held = UTappendMemoryCategories(text, UTmemoryCategoryTable, 4, true);
///     // "    JSON              1.50 MB  2.00 MB\n"
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class UT_TextBuffer;

/// One category: its name, the bytes it holds now and the largest value that has reached.
class UT_MemoryCategory
{
public:
    constexpr explicit UT_MemoryCategory(const char* name) noexcept : myName(name) {}

    UT_MemoryCategory(const UT_MemoryCategory&) = delete;
    UT_MemoryCategory& operator=(const UT_MemoryCategory&) = delete;

    const char* name() const noexcept { return myName; }
    int64_t current() const noexcept { return myCurrent.load(std::memory_order_relaxed); }
    int64_t peak() const noexcept { return myPeak.load(std::memory_order_relaxed); }

    /// Counts n bytes in: adds them to the current count, then raises the peak to the new
    /// current count unless it is already at least that high.
    void countAllocation(int64_t n) noexcept
    {
        const int64_t now = myCurrent.fetch_add(n, std::memory_order_relaxed) + n;
        int64_t peak = myPeak.load(std::memory_order_relaxed);
        while (peak < now && !myPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed))
        {
        }
    }

    /// Counts n bytes out; the peak stays.
    void countRelease(int64_t n) noexcept { myCurrent.fetch_sub(n, std::memory_order_relaxed); }

private:
    const char* myName;
    std::atomic<int64_t> myCurrent{0};
    std::atomic<int64_t> myPeak{0};
};

/// A table of categories: {entries, count}.
struct UT_MemoryCategoryTable
{
    UT_MemoryCategory* entries;
    int count;

    UT_MemoryCategory& operator[](int index) const noexcept { return entries[index]; }
};

/// The indices of the process-wide categories.
enum UT_MemoryCategoryIndex : int
{
    UT_MEMORY_DEBUG = 0,
    UT_MEMORY_SYMBOLTABLE = 1,
    UT_MEMORY_ARRAY = 2,
    UT_MEMORY_FMALLOC = 3,
    UT_MEMORY_FMALLOCPAGES = 4,
    UT_MEMORY_RINGBUFFER = 5,
    UT_MEMORY_TAGLIST = 6,
    UT_MEMORY_SPLINE = 7, ///< spline coefficient storage
    UT_MEMORY_JSON = 8,   ///< JSON tiled stream buffers
    UT_MEMORY_CATEGORY_COUNT = 9,
};

/// The process-wide table: "Debug", "SymbolTable", "Array", "FMalloc", "FMallocPages",
/// "RingBuffer", "TagList", "Spline", "JSON", every counter 0 at load. Its storage is constant
/// initialised, so it may be counted into before main and during exit.
extern const UT_MemoryCategoryTable UTmemoryCategoryTable;

/// Writes one line without a newline, as "%*s%-15s %s %s": indent blanks, the name padded to
/// 15 columns (a longer name is not cut; a null one reads as ""), then the current and the
/// peak count each as UTmemorySizeText gives them with width 8. Writes at most room bytes, the
/// NUL included, and returns the length of the whole line, so that a null buffer with room 0
/// measures it.
///
///     "    JSON               1.50 KB     2.00 KB"   (indent 4, current 1536, peak 2048)
int UTformatMemoryCategory(char* buffer, size_t room, const char* name, int64_t current,
                           int64_t peak, int indent);

/// Appends one line and a "\n" for each category of the table whose peak is not 0, in table
/// order, or by peak, largest first, when sorted is set (equal peaks in no particular order),
/// and returns the sum of the current counts of the listed categories. Each category is read
/// once, so its line and its share of the sum agree, though counts that change meanwhile may
/// mix moments. A locked buffer receives nothing; the sum is returned all the same.
int64_t UTappendMemoryCategories(UT_TextBuffer& buffer, const UT_MemoryCategoryTable& table,
                                 int indent, bool sorted);
