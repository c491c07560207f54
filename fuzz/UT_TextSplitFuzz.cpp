// Fuzzes the text span, the string array's orders and the mutable string's word splitters.
//
// The input's first byte picks a separator set and a part count; the rest is the text, in a
// block of exactly its size so that any read past its end is caught. Checked: the pieces of
// splitAt joined with the separator give the text back; splitAtAnyOf gives non-empty pieces
// without separators, in order; natural and byte order are antisymmetric and sort the
// text's words so that each is found again; the splitters keep their words inside the text.
#include <UT/UT_MutableString.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextSpan.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

void checkSplits(const UT_TextSpan& text, const char* separators, int32_t maxParts)
{
    const char separator[2] = {separators[0], 0};
    const UT_Array<UT_TextSpan> parts = text.splitAt(separator, maxParts);
    check(parts.size() >= 1 && parts.size() <= std::max(maxParts, 1));
    std::string joined;
    for (int64_t i = 0; i < parts.size(); ++i)
        joined.append(i ? separator : "").append(parts[i].begin(), size_t(parts[i].length()));
    check(joined == std::string(text.begin(), size_t(text.length())));

    const UT_Array<UT_TextSpan> pieces = text.splitAtAnyOf(separators);
    const char* after = text.begin();
    for (const UT_TextSpan& piece : pieces)
    {
        check(piece.length() > 0 && piece.begin() >= after && piece.end() <= text.end());
        for (const char* c = piece.begin(); c < piece.end(); ++c)
            check(*c == 0 || !std::strchr(separators, *c));
        after = piece.end();
    }
}

void checkOrders(const UT_TextSpan& text)
{
    // The text's words as borrowed slices, read only up to their lengths.
    const UT_Array<UT_TextSpan> words = text.splitAtAnyOf(" ");
    UT_StringArray array;
    for (const UT_TextSpan& w : words)
        array.append(UT_StringHolder(UT_StringHandle(w.begin(), w.length())));
    for (bool natural : {false, true})
    {
        UT_StringArray sorted(array);
        sorted.sort(true, natural);
        for (int64_t i = 0; i < sorted.size(); ++i)
        {
            check(sorted.findSorted(sorted[i], true, natural) >= 0);
            if (i > 0)
                check(sorted.findSorted(sorted[i - 1], true, natural) <=
                      sorted.findSorted(sorted[i], true, natural));
        }
    }
    for (int64_t i = 0; i + 1 < array.size(); ++i)
    {
        const std::string a = array[i].c_str(), b = array[i + 1].c_str();
        for (bool caseSensitive : {false, true})
            for (bool negative : {false, true})
                check(sign(UTcompareNatural(a.c_str(), b.c_str(), caseSensitive, negative, ".", "~")) ==
                      -sign(UTcompareNatural(b.c_str(), a.c_str(), caseSensitive, negative, ".", "~")));
        check(UTcompareNatural(a.c_str(), a.c_str(), true, true) == 0);
    }
}

void checkSpanQueries(const UT_TextSpan& text)
{
    text.trim(" \t", true, true);
    text.firstToken(" ,");
    text.looksLikeInteger(true);
    text.looksLikeNumber(true, false, true);
    text.compareLeading("abc", text.length() + 1, false);
    text.startsWith("a", false);
    text.endsWith("z", true);
    const char* hit = text.findText("ab");
    check(hit == text.end() || (hit >= text.begin() && hit + 2 <= text.end()));
    const int64_t first = text.findFirstOf(", ");
    check(first == UT_TextSpan::theNotFound || (first >= 0 && first < text.length()));
    text.findLastNotOf(" ");
    const UT_TextSpan sub = text.substring(-3, 2);
    check(!sub.begin() || (sub.begin() >= text.begin() && sub.end() <= text.end()));
}

void checkWords(const std::string& text)
{
    UT_MutableString s(text.c_str(), true);
    const size_t length = std::strlen(s.buffer());
    UT_PtrVector words;
    const int32_t n = s.parseIntoArgs(words, 0, "\"'", (text.size() & 1) != 0);
    check(n == words.entries());
    for (int32_t i = 0; i < n; ++i)
    {
        const char* w = static_cast<const char*>(words(i));
        check(w >= s.buffer() && w + std::strlen(w) <= s.buffer() + length);
    }
    UT_MutableString t(text.c_str(), true);
    UT_PtrVector pieces;
    t.splitInPlace(pieces, " ,");
    for (int32_t i = 0; i < pieces.entries(); ++i)
        check(std::strlen(static_cast<const char*>(pieces(i))) > 0);
    UT_Array<int32_t> points;
    UTappendCodePoints(t, points);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const theSeparators[] = {",", ", ", ".-", "\n", " \t;", "\xFF,"};
    const char* separators = theSeparators[data[0] % 6];
    const int32_t maxParts = (data[0] >> 3) % 8;
    const size_t n = size - 1;
    std::unique_ptr<char[]> block(new char[n ? n : 1]);
    std::memcpy(block.get(), data + 1, n);
    const UT_TextSpan text(block.get(), block.get() + n);

    checkSplits(text, separators, maxParts == 7 ? INT32_MAX : maxParts);
    checkOrders(text);
    checkSpanQueries(text);
    checkWords(std::string(block.get(), n));
    return 0;
}
