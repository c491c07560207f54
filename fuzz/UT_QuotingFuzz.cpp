// Fuzzes quoting, escape decoding and the word splitters.
//
// The input is the text (up to its first NUL). Checked: quoted forms of every kind decode back
// to the text; escapeNonPrintable writes printable ASCII only and decodes back; expandEscapes of
// any text never grows it; quoteIfNeeded's result is the text or the text form writeTo writes;
// the tokenizer's and the splitters' words lie inside the text and hold no separator.
#include <UT/UT_MutableString.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_WordSplit.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkRoundTrips(const std::string& text)
{
    const UT_MutableString source(text.c_str());
    for (char quote : {'"', '\'', '`'})
    {
        for (bool nonPrintable : {false, true})
        {
            const UT_MutableString q = source.quoted(quote, nonPrintable);
            check(q.length() >= 2 && q.c_str()[0] == quote && q.c_str()[q.length() - 1] == quote);
            UT_MutableString inner(q.c_str() + 1, true, int32_t(q.length() - 2));
            inner.expandEscapes(nonPrintable);
            check(inner.toStdString() == text);
        }
        UT_MutableString escaped(text.c_str(), true);
        escaped.escapeNonPrintable(quote);
        for (const char* c = escaped.c_str(); *c; ++c)
            check(*c >= 0x20 && *c < 0x7F);
        escaped.expandEscapes(true);
        check(escaped.toStdString() == text);
    }

    for (bool extended : {false, true})
    {
        UT_MutableString decoded(text.c_str(), true);
        decoded.expandEscapes(extended);
        check(decoded.length() <= int64_t(text.size()));
    }

    UT_MutableString needed(text.c_str(), true);
    needed.quoteIfNeeded(true);
    std::ostringstream form;
    source.writeTo(form);
    check(needed.toStdString() == text || needed.toStdString() == form.str());
}

template <typename Words>
void checkInside(const std::string& copy, const Words& words, int32_t n, const char* separators)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const char* w = static_cast<const char*>(words[i]);
        check(w >= copy.data() && w <= copy.data() + copy.size());
        for (const char* c = w; *c; ++c)
            check(!std::strchr(separators, *c));
    }
}

void checkSplitters(const std::string& text)
{
    std::string copy = text;
    UT_PtrVector words;
    const int32_t n = UTtokenizeInPlace(copy.data(), words, text.size() & 1);
    check(n == words.entries());
    for (int32_t i = 0; i < n; ++i)
    {
        const char* w = static_cast<const char*>(words(i));
        check(w >= copy.data() && w <= copy.data() + copy.size());
    }

    UT_MutableString a(text.c_str(), true);
    char* array[5];
    const int32_t stored = a.splitAtChars(array, 5, ",; ");
    check(stored >= 0 && stored <= 4 && array[stored] == nullptr);
    std::string owned(a.c_str());
    for (int32_t i = 0; i < stored; ++i)
        check(*array[i] && !std::strpbrk(array[i], ",; "));

    UT_MutableString b(text.c_str(), true);
    UT_PtrVector pieces;
    const int32_t count = b.splitAtChar(pieces, ':');
    int64_t total = count > 0 ? count - 1 : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const char* w = static_cast<const char*>(pieces(i));
        check(!std::strchr(w, ':'));
        total += int64_t(std::strlen(w));
    }
    // The pieces and the separators between them make up the text, less a final ':'.
    check(total == int64_t(text.size()) - (!text.empty() && text.back() == ':'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    checkRoundTrips(text);
    checkSplitters(text);
    return 0;
}
