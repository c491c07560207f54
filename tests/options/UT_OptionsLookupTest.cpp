#include "UT/UT_Options.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(UT_OptionsLookup, ConversionsAndDefaults)
{
    UT_Options opts;
    opts.setFloat("neg", -2.7).setFloat("nan", std::nan("")).setBool("yes", true);
    opts.setInt64("i", 3).setVector4("v4", 1, 2, 3, 4).setStringRaw("raw", "r");
    opts.setVector2("v2", 5, 6);

    EXPECT_EQ(opts.getInt64("neg"), -2);
    EXPECT_TRUE(opts.getBool("nan"));
    EXPECT_EQ(opts.getDouble("yes"), 1.0);
    EXPECT_EQ(opts.getReal("i"), 3.0);
    EXPECT_TRUE(opts.getBool("i"));
    EXPECT_EQ(opts.getQuaternion("v4"), UT_QuaternionT<double>(1, 2, 3, 4));
    EXPECT_EQ(opts.getUV("v2").y(), 6);
    EXPECT_EQ(opts.getString("raw"), "r");
    ASSERT_NE(opts.findString("raw"), nullptr);
    EXPECT_EQ(opts.findString("i"), nullptr);

    // Missing names and other kinds give the fixed defaults.
    for (const char* name : {"missing", "raw"})
    {
        EXPECT_FALSE(opts.getBool(name)) << name;
        EXPECT_EQ(opts.getInt64(name), 0);
        EXPECT_EQ(opts.getQuaternion(name), UT_QuaternionT<double>(0, 0, 0, 1));
        EXPECT_EQ(opts.getVector3(name).x(), 0);
        EXPECT_EQ(opts.getMatrix4(name), UT_Matrix4T<double>(1));
        EXPECT_EQ(opts.getDoubleArray(name).size(), 0);
        EXPECT_TRUE(opts.getDict(name).isEmpty());
    }
    std::string text = "old";
    opts.getString("missing", text);
    EXPECT_EQ(text, "");
    opts.getString("raw", text);
    EXPECT_EQ(text, "r");
    UT_StringHolder shared("x");
    opts.getString("missing", shared);
    EXPECT_EQ(shared.length(), 0);
    EXPECT_EQ(opts.findString("missing"), nullptr);
}

TEST(UT_OptionsDeclarations, ValuesFollowTheirDeclarations)
{
    const UT_Options opts("int a", 5, "float b", 0.25, "i_vector3 v", 2.0, "i_matrix3 m", 3.0,
                          "vector3 w", 0.1, 0.2, 0.3, "int[3] ia", 1, 2, 3,
                          "i_int64[4] la", int64_t(7), "int[] none", "string[2] sa", "x",
                          static_cast<const char*>(nullptr), "int  spaced name ", -4,
                          "i_float[0] empty", 9.0, "bool t", 2, "int64 big",
                          int64_t(1) << 40, "stringraw r", static_cast<const char*>(nullptr),
                          "nosuch q", 1, "int after", 1, nullptr);
    EXPECT_EQ(opts.getType("a"), UT_OPTION_INT);
    EXPECT_EQ(opts.getInt64("a"), 5);
    EXPECT_EQ(opts.getDouble("b"), 0.25);
    EXPECT_EQ(opts.getVector3("v").z(), 2.0);
    const UT_Matrix3T<double>& m = opts.getMatrix3("m");
    EXPECT_EQ(m(1, 1), 3.0);
    EXPECT_EQ(m(0, 1), 0.0);
    EXPECT_EQ(opts.getVector3("w").x(), double(0.1f));
    EXPECT_EQ(opts.getVector3("w").z(), double(0.3f));
    const auto& ia = opts.getInt64Array("ia");
    ASSERT_EQ(ia.size(), 3);
    EXPECT_EQ(ia[2], 3);
    const auto& la = opts.getInt64Array("la");
    ASSERT_EQ(la.size(), 4);
    EXPECT_EQ(la[3], 7);
    EXPECT_EQ(opts.getType("none"), UT_OPTION_INTARRAY);
    EXPECT_EQ(opts.getInt64Array("none").size(), 0);
    const UT_StringArray& sa = opts.getStringArray("sa");
    ASSERT_EQ(sa.size(), 2);
    EXPECT_EQ(sa[0], "x");
    EXPECT_EQ(sa[1], "");
    EXPECT_EQ(opts.getInt64("spaced name "), -4);
    EXPECT_EQ(opts.getType("empty"), UT_OPTION_FLOATARRAY);
    EXPECT_EQ(opts.getDoubleArray("empty").size(), 0);
    EXPECT_TRUE(opts.getBool("t"));
    EXPECT_EQ(opts.getInt64("big"), int64_t(1) << 40);
    EXPECT_EQ(opts.getType("r"), UT_OPTION_STRINGRAW);
    // An unknown type word stops construction before its values.
    EXPECT_FALSE(opts.hasEntry("q"));
    EXPECT_FALSE(opts.hasEntry("after"));
    EXPECT_EQ(opts.entryCount(), 14);
}
