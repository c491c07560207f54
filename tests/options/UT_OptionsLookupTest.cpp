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
