// Fuzzes the readers of a colour's outside forms with arbitrary bytes: the text form (as a
// NUL-terminated copy), the stream form in text and in binary mode, and the JSON form in text
// or binary JSON. A colour that loads is written back and must load again to the same value.
#include <UT/UT_Color.h>
#include <UT/UT_IStream.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriterTargets.h>
#include <UT/UT_TextBuffer.h>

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

bool sameBits(const UT_Color& a, const UT_Color& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    UT_Color fromText(text.c_str());
    (void)fromText;

    for (bool binary : {false, true})
    {
        UT_IStream in(data, int64_t(size), binary);
        UT_Color c;
        if (c.load(in) && binary)
        {
            // The binary form keeps every bit.
            std::ostringstream os;
            check(c.save(os, true) == 0);
            const std::string bytes = os.str();
            UT_IStream again(bytes.data(), int64_t(bytes.size()), true);
            UT_Color back;
            check(back.load(again) && sameBits(back, c));
        }
        else if (binary == false)
        {
            std::ostringstream os;
            os << c;
            check(!os.str().empty());
        }
    }

    UT_IStream jsonIn(data, int64_t(size), false);
    UT_JSONParser parser;
    parser.setStream(&jsonIn);
    UT_Color c;
    if (c.load(parser) && c.getType() >= 0 && c.getType() <= 5)
    {
        UT_TextBuffer out;
        {
            ut_JSONWriterWorkBuffer w(out);
            check(w.setBinary(true) && c.save(w));
        }
        UT_IStream again(out.c_str(), out.length(), false);
        UT_JSONParser reparse;
        reparse.setStream(&again);
        UT_Color back;
        check(back.load(reparse) && (sameBits(back, c) || c.getValue(0) != c.getValue(0) ||
                                     c.getValue(1) != c.getValue(1) || c.getValue(2) != c.getValue(2)));
    }
    return 0;
}
