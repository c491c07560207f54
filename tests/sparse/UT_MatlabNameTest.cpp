// The MATLAB variable names of the sparse matrices' text export.
#include <UT/UT_MatlabName.h>
#include <UT/UT_MutableString.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

// Expects one underscore for each byte that is not an ASCII letter, digit or underscore, so a
// two-byte UTF-8 letter gives two, and a leading m where the result would not start with a letter.
TEST(UT_MatlabName, EveryNameBecomesAnIdentifier)
{
    const struct
    {
        const char* name;
        std::string identifier;
    } cases[] = {
        {"A", "A"},
        {"stiffness_2", "stiffness_2"},
        {"my matrix", "my_matrix"},
        {"x=1;system('rm -rf ~');A", "x_1_system__rm__rf_____A"},
        {"", "m"},
        {"2nd", "m2nd"},
        {"_x", "m_x"},
        {"a\"b\\c", "a_b_c"},
        {"\xC3\xA9t\xC3\xA9", "m__t__"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTmatlabIdentifier(UT_MutableString(c.name)), c.identifier) << c.name;
    // MATLAB names hold at most 63 characters, so 80 are cut to 63.
    EXPECT_EQ(UTmatlabIdentifier(UT_MutableString(std::string(80, 'q').c_str())), std::string(63, 'q'));
    EXPECT_EQ(UTmatlabIdentifier(UT_MutableString()), "m");
}

} // namespace
