// Fuzzes index range patterns and bracket expansion.
//
// The input's first byte picks the element count, the offset and whether elements have
// sub-indices; the rest is the pattern and, for expansion, the word. Checked: every index
// called back lies in 0 .. count - 1 (or is not negative when the count is unknown) and every
// sub-index below its element's sub-element count; expansion stays within its limits, a word
// refused or without a group appends nothing, and the list form stores the first words of
// the array form; parseAndExpand splits and expands the text as words without failing.
#include <UT/UT_MutableString.h>
#include <UT/UT_RangePattern.h>
#include <UT/UT_StringArray.h>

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

struct Walk
{
    int32_t count;
    int32_t subElements; ///< 0: no sub-indices
    int64_t calls = 0;
};

int32_t subCount(int32_t index, void* data)
{
    const auto& w = *static_cast<Walk*>(data);
    return (index * 7 + 3) % (w.subElements + 1); // some elements have none
}

int32_t visit(int32_t index, int32_t sub, void* data)
{
    auto& w = *static_cast<Walk*>(data);
    check(index >= 0);
    if (w.count >= 1)
        check(index < w.count);
    // A pattern without sub-indices calls with -1 whether or not elements have them.
    if (w.subElements > 0 && sub != -1)
        check(sub >= 0 && sub < subCount(index, data));
    else
        check(sub == -1);
    // Long ranges are cut short: the walk's own cost is what is fuzzed.
    return ++w.calls < 20000;
}

void checkRange(const std::string& pattern, uint8_t control)
{
    static const int32_t theCounts[] = {-1, 0, 1, 5, 64};
    static const int32_t theOffsets[] = {0, 3, -2, 2147483000};
    Walk walk{theCounts[control % 5], (control >> 3) & 1 ? 1 + (control >> 4) % 4 : 0};
    // Sub-indices of an unknown count would walk up to 2^31 elements whatever the callback
    // says: the count is known for them, as their callers know it.
    if (walk.subElements > 0 && walk.count < 1)
        walk.count = 5;
    const int32_t offset = theOffsets[(control >> 6) & 3];
    UT_MutableString text(pattern.c_str());
    text.forEachInRangePattern(walk.count, &walk, visit, walk.subElements ? subCount : nullptr,
                               offset);
    check(text.buffer() == pattern.c_str()); // the text is read, never changed
}

void checkExpansion(const std::string& word)
{
    UT_StringArray out;
    const bool expanded = UTexpandBrackets(word.c_str(), out);
    check(out.size() <= UT_BRACKET_EXPANSION_LIMIT);
    int64_t bytes = 0;
    for (const UT_StringHolder& h : out)
        bytes += h.length();
    check(bytes <= UT_BRACKET_EXPANSION_BYTES);
    if (!expanded)
        check(out.size() == 0);

    char* items[3] = {};
    UT_BracketList list{items, 0, 3};
    const bool listed = UTexpandBracketsToList(word.c_str(), list);
    check(list.count >= 0 && list.count <= 3);
    // Both see the same groups; the list form is refused only where the array form is.
    if (expanded)
    {
        check(listed);
        check(list.count == std::min<int64_t>(out.size(), 3));
        for (int i = 0; i < list.count; ++i)
            check(std::strcmp(items[i], out[i].c_str()) == 0);
    }
    for (int i = 0; i < list.count; ++i)
        std::free(items[i]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    // The text up to its first NUL, in a block of exactly its size.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(std::strlen(text.c_str()));

    checkRange(text, control);
    checkExpansion(text);

    UT_MutableString words(text.c_str());
    UT_StringArray split, expanded;
    words.parseAndExpand(split, expanded);
    return 0;
}
