// The option dictionary's stores and the conversions of its fetchers, as a table.
#include <UT/UT_Options.h>

#include <gtest/gtest.h>

TEST(UT_Options, FetchConversions)
{
    UT_Options opts;
    opts.setInt64("int", 1LL << 40).setBool("yes", true).setBool("no", false);
    opts.setString("text", "random").setString("empty", UT_StringHolder());
    opts.setInt64("zero", 0);
    EXPECT_EQ(opts.getNumOptions(), 6);

    const struct
    {
        const char* name;
        bool int64Ok;
        int64_t int64Value;
        bool boolOk;
        bool boolValue;
        bool stringOk;
    } cases[] = {
        {"int", true, 1LL << 40, true, true, false},
        {"zero", true, 0, true, false, false},
        {"yes", true, 1, true, true, false},
        {"no", true, 0, true, false, false},
        {"text", false, 0, true, true, true},
        {"empty", false, 0, true, false, true},
        {"missing", false, 0, false, false, false},
    };
    for (const auto& c : cases)
    {
        int64_t i = -7;
        EXPECT_EQ(opts.fetchInt64(c.name, i), c.int64Ok) << c.name;
        EXPECT_EQ(i, c.int64Ok ? c.int64Value : -7) << c.name << ": left as it was on failure";
        bool b = true;
        EXPECT_EQ(opts.fetchBool(c.name, b), c.boolOk) << c.name;
        if (c.boolOk)
        {
            EXPECT_EQ(b, c.boolValue) << c.name;
        }
        UT_StringHolder s("kept");
        EXPECT_EQ(opts.fetchString(c.name, s), c.stringOk) << c.name;
        if (!c.stringOk)
        {
            EXPECT_STREQ(s.c_str(), "kept");
        }
        EXPECT_EQ(opts.hasEntry(c.name), c.boolOk) << c.name;
    }

    // fetchInt keeps the low 32 bits; a store replaces the entry whatever its type.
    int32_t low = 0;
    opts.setInt64("wide", 0x1FFFFFFFE);
    EXPECT_TRUE(opts.fetchInt("wide", low));
    EXPECT_EQ(low, -2);
    opts.setString("int", "now text");
    EXPECT_EQ(opts.getOptionType("int"), UT_Options::UT_OPTION_STRING);
    UT_StringHolder text;
    EXPECT_TRUE(opts.fetchString("int", text));
    EXPECT_STREQ(text.c_str(), "now text");
    EXPECT_EQ(opts.getNumOptions(), 7);
    EXPECT_EQ(opts.getOptionType("missing"), UT_Options::UT_OPTION_INVALID);
}
