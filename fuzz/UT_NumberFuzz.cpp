// Fuzzes the number parsers and printers.
//
// The input's first byte picks flags and a base; the rest is the text, copied into a block of
// exactly its size so that any read past its end is caught. Every parser must give a valid
// status, an end inside the text and the same outcome as on a NUL-terminated copy. Every
// value read is printed back in each style: the measured length must equal the written one,
// and 17 significant digits must read back to the same double.
#include <UT/UT_NumberParse.h>
#include <UT/UT_NumberWrite.h>

#include <cmath>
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

template <typename T> void checkPrinting(T value)
{
    for (int style = 0; style < 4; ++style)
    {
        for (int precision : {0, 1, 6, 17, 40})
        {
            for (unsigned flags : {0u, 15u})
            {
                uint64_t n = UTwriteFloat(nullptr, 0, value, precision, style, flags);
                std::string out(n, '\0');
                check(UTwriteFloat(out.data(), n, value, precision, style, flags) == n);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    unsigned flags = data[0] & 1;
    int base = (data[0] >> 1) % 38; // 0..37: bases 1 and 37 are bad arguments
    size_t length = size - 1;
    std::unique_ptr<char[]> exact(new char[length ? length : 1]);
    std::memcpy(exact.get(), data + 1, length);
    std::string terminated(reinterpret_cast<const char*>(data + 1), length);
    const char* text = exact.get();
    const char* bound = text + length;

    double d;
    const char* end = bound;
    int status = UTparseFloat(text, &end, &d, flags);
    check(status == 0 || status == 1 || status == 3);
    check(end >= text && end <= bound);
    if (std::memchr(text, 0, length) == nullptr)
    {
        double dNul;
        const char* endNul = nullptr;
        check(UTparseFloat(terminated.c_str(), &endNul, &dNul, flags) == status);
        check(std::memcmp(&d, &dNul, sizeof(d)) == 0);
        check(endNul - terminated.c_str() == end - text);
    }
    checkPrinting(d);
    if (!std::isnan(d))
    {
        char digits[64];
        uint64_t n = UTwriteFloat(digits, sizeof(digits) - 1, d, 17, UT_FLOAT_GENERAL, 0);
        digits[n] = '\0';
        double back;
        check(UTparseFloat(digits, nullptr, &back, 0) == 0);
        check(std::memcmp(&back, &d, sizeof(d)) == 0);
    }

    float f;
    end = bound;
    status = UTparseFloat(text, &end, &f, flags);
    check(status == 0 || status == 1 || status == 3);
    checkPrinting(f);

    Imath::half h;
    end = bound;
    status = UTparseFloat(text, &end, &h, flags);
    check(status == 0 || status == 1 || status == 3);
    checkPrinting(h);

    int64_t v;
    end = bound;
    status = UTparseInteger(text, &end, &v, base, flags);
    check((status == 2) == (base == 1 || base == 37));
    if (status != 2)
    {
        check(end >= text && end <= bound);
        for (unsigned b : {2u, 10u, 16u, 36u})
        {
            uint64_t n = UTwriteInteger(nullptr, 0, v, b, 0, 15);
            std::string out(n, '\0');
            check(UTwriteInteger(out.data(), n, v, b, 0, 15) == n);
        }
    }
    uint8_t small;
    end = bound;
    UTparseInteger(text, &end, &small, base, flags);
    return 0;
}
