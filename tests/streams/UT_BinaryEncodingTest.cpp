// The big-endian element writers against python3's struct with '>' formats.
#include "../support/Oracle.h"

#include <UT/UT_BinaryEncoding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

TEST(UT_BinaryEncoding, ElementsAreBigEndian)
{
    if (!oracle::pythonHas({"struct"}))
        GTEST_SKIP() << "python3 is not installed";
    const std::vector<int32_t> i32 = {1, -2, 0x12345678};
    const std::vector<uint64_t> u64 = {1, 0xFEDCBA9876543210u};
    const std::vector<double> f64 = {1.0, -0.0, 1e300};
    std::vector<float> many(5000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<float>(i) * 0.5f - 7.0f;
    const float single = 1.0f;
    const uint32_t none = 5;
    std::ostringstream os;
    UTwriteBinary(os, i32.data(), 3);
    UTwriteBinary(os, u64.data(), 2);
    UTwriteBinary(os, f64.data(), 3);
    UTwriteBinary(os, many.data(), static_cast<int64_t>(many.size()));
    UTwriteBinary(os, &single, 1);
    UTwriteBinary(os, &none, 0);
    UTwriteBinaryElements(os, &none, 1, 3); // no such width: nothing
    const std::string script = R"(
import struct
many = [i * 0.5 - 7.0 for i in range(5000)]
out = struct.pack('>3i', 1, -2, 0x12345678) + struct.pack('>2Q', 1, 0xFEDCBA9876543210)
out += struct.pack('>3d', 1.0, -0.0, 1e300) + struct.pack('>5000f', *many) + struct.pack('>f', 1.0)
print(out.hex())
)";
    const oracle::Result r = oracle::runPython(script);
    ASSERT_TRUE(r.exited()) << r.output;
    std::string hex;
    for (const unsigned char c : os.str())
    {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_EQ(hex + "\n", r.output);
}
