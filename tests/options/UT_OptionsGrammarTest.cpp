// The value grammar and the declaration grammar of the option dictionary, as tables of texts;
// deeply nested sequences fail without recursing; integers beyond int64 read as floats.
#include <UT/UT_Options.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Gives the entry's text in style 1, the quoted form. It takes a reference, so callers have to
// rule out a null entry first.
std::string literal(const UT_OptionEntry& e)
{
    UT_TextBuffer out;
    e.formatValue(1, out);
    return std::string(out.c_str(), size_t(out.length()));
}
} // namespace

TEST(UT_OptionsGrammar, ValueTexts)
{
    // Each row: the text, the entry's type (INVALID for no entry) and its literal text.
    const struct
    {
        // A leading 0 means octal, so 010 is 8, while 08 is no octal number and falls back to a
        // float. Sequences of 2, 3, 4, 9 and 16 numbers become vectors and matrices, other lengths
        // arrays. Such an array holds integers when all its values are whole and fit int64: 1.0 to
        // 5.0 give integers, but 1e300 forces floats. In strings, an octal escape takes at most
        // three digits, so \0618 is the character 1 followed by 8.
        const char* text;
        UT_OptionType type;
        const char* literal;
    } cases[] = {
        {"5", UT_OPTION_INT, "5"},
        {"  -7  ", UT_OPTION_INT, "-7"},
        {"5.0", UT_OPTION_FLOAT, "5"},
        {"1e3", UT_OPTION_FLOAT, "1000"},
        {"010", UT_OPTION_INT, "8"},
        {"0x1F", UT_OPTION_INT, "31"},
        {"0b101", UT_OPTION_INT, "5"},
        {"08", UT_OPTION_FLOAT, "8"},
        {".5", UT_OPTION_FLOAT, "0.5"},
        {"inf", UT_OPTION_FLOAT, "inf"},
        {"9223372036854775807", UT_OPTION_INT, "9223372036854775807"},
        // Beyond int64 the text reads as the float it is, never as a clamped integer.
        {"99999999999999999999", UT_OPTION_FLOAT, "1e+20"},
        {"-9223372036854775809", UT_OPTION_FLOAT, "-9.22337e+18"},
        {"1e999", UT_OPTION_FLOAT, "inf"},
        {"true", UT_OPTION_BOOL, "True"},
        {"TRUE", UT_OPTION_BOOL, "True"},
        {"False", UT_OPTION_BOOL, "False"},
        {"Trueish", UT_OPTION_INVALID, ""},
        {"(1, 2)", UT_OPTION_VECTOR2, "(1,2)"},
        {"[1.5, 2]", UT_OPTION_VECTOR2, "(1.5,2)"},
        {"(1,2,3)", UT_OPTION_VECTOR3, "(1,2,3)"},
        {"[ 1 , 2 , 3 , 4 ]", UT_OPTION_VECTOR4, "(1,2,3,4)"},
        {"(1,0,0,0,1,0,0,0,1)", UT_OPTION_MATRIX3, "(1,0,0,0,1,0,0,0,1)"},
        {"(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", UT_OPTION_MATRIX4,
         "(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)"},
        {"(1, 2, 3, 4, 5)", UT_OPTION_INTARRAY, "(1,2,3,4,5)"},
        {"(1.0, 2.0, 3.0, 4.0, 5.0)", UT_OPTION_INTARRAY, "(1,2,3,4,5)"},
        {"(1.5, 2, 3, 4, 5)", UT_OPTION_FLOATARRAY, "(1.5,2,3,4,5)"},
        {"(1e300, 1, 2, 3, 4)", UT_OPTION_FLOATARRAY, "(1.0000000000000001e+300,1,2,3,4)"},
        {"(7,)", UT_OPTION_INTARRAY, "(7,)"},
        {"()", UT_OPTION_DICTARRAY, "()"},
        {"( )", UT_OPTION_DICTARRAY, "()"},
        {"('a', 'b')", UT_OPTION_STRINGARRAY, "(\"a\",\"b\")"},
        {"[\"a\", 'b',]", UT_OPTION_STRINGARRAY, "(\"a\",\"b\")"},
        {"(1 2)", UT_OPTION_INVALID, ""},
        {"(1, 2]", UT_OPTION_INVALID, ""},
        {"(,1)", UT_OPTION_INVALID, ""},
        {"(1,,2)", UT_OPTION_INVALID, ""},
        {"(1, 2", UT_OPTION_INVALID, ""},
        {"((1,2),(3,4))", UT_OPTION_INVALID, ""},
        {"(1, (2))", UT_OPTION_INVALID, ""},
        {"(True, False)", UT_OPTION_INVALID, ""},
        {"('a', 1)", UT_OPTION_INVALID, ""},
        {"(1, 'a')", UT_OPTION_INVALID, ""},
        {"(1, {})", UT_OPTION_INVALID, ""},
        {"{'a': 1}", UT_OPTION_INVALID, ""},
        {"'ab'", UT_OPTION_STRING, "\"ab\""},
        {"\"it's\"", UT_OPTION_STRING, "\"it's\""},
        {"''", UT_OPTION_STRING, "\"\""},
        {"'a\\nb\\t'", UT_OPTION_STRING, "\"a\\nb\\t\""},
        {"'\\'\\\"\\\\'", UT_OPTION_STRING, "\"'\\\"\\\\\""},
        {"'a\\qb'", UT_OPTION_STRING, "\"a\\\\qb\""},
        {"'\\v'", UT_OPTION_STRING, "\"\\\\v\""},
        {"'\\x41\\101\\0618'", UT_OPTION_STRING, "\"AA18\""},
        {"'\\7'", UT_OPTION_STRING, "\"\\x07\""},
        {"'\\x4'", UT_OPTION_INVALID, ""},
        {"'abc", UT_OPTION_INVALID, ""},
        {"'abc\\", UT_OPTION_INVALID, ""},
        {"'\\12", UT_OPTION_INVALID, ""},
        {"5 x", UT_OPTION_INVALID, ""},
        {"5x", UT_OPTION_INVALID, ""},
        {"x", UT_OPTION_INVALID, ""},
        {"-", UT_OPTION_INVALID, ""},
        {"", UT_OPTION_INVALID, ""},
        {"   ", UT_OPTION_INVALID, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        // Zero for both the separator and the closer means that neither can end the value, so the
        // text must hold one value and nothing but white space around it.
        const UT_OptionEntryPtr entry = UT_Options::parseValue(&cursor, 0, 0);
        if (c.type == UT_OPTION_INVALID)
        {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getType(), c.type);
        EXPECT_EQ(literal(*entry), c.literal);
        // The cursor must reach the end of the text, which includes white space after the value,
        // as in the row with -7.
        EXPECT_EQ(*cursor, '\0');
    }

    // A separator after the value is consumed, a closer is not; both end the value.
    const char* list = "3, 4";
    // The comma is the separator and there is no closer. The cursor ends just past the comma,
    // leaving the space before 4 for the next call.
    UT_OptionEntryPtr three = UT_Options::parseValue(&list, ',', 0);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getInt64(), 3);
    EXPECT_STREQ(list, " 4");
    const char* closed = "'x' )";
    EXPECT_NE(UT_Options::parseValue(&closed, ',', ')'), nullptr);
    // The white space before the closer is skipped but the closer itself stays, so that a caller
    // can check for it.
    EXPECT_STREQ(closed, ")");
    const char* none = "  ,5";
    // An empty value before a separator is refused, and the cursor rests on the comma instead of
    // passing it.
    EXPECT_EQ(UT_Options::parseValue(&none, ',', 0), nullptr);
    EXPECT_STREQ(none, ",5");

    // A string's bytes may hold NUL.
    const char* nul = "'a\\0b'";
    const UT_OptionEntryPtr withNul = UT_Options::parseValue(&nul, 0, 0);
    ASSERT_NE(withNul, nullptr);
    // The bytes are a, NUL and b; a length measured up to the first NUL would be 1.
    EXPECT_EQ(withNul->getString().length(), 3);
}

TEST(UT_OptionsGrammar, NestingFailsAtTheFirstInnerOpener)
{
    // Elements are never sequences, so the reader refuses the second opener at once: deep
    // nesting costs neither stack nor time.
    for (const char opener : {'(', '['})
    {
        // A million levels would exhaust an ordinary stack if the reader used one call per opener.
        std::string deep(1000000, opener);
        deep += "1";
        // The matching closers make the text balanced, so it is refused for its nesting and not
        // for a missing bracket.
        deep += std::string(1000000, opener == '(' ? ')' : ']');
        const char* cursor = deep.c_str();
        EXPECT_EQ(UT_Options::parseValue(&cursor, 0, 0), nullptr);
        // Exactly one character was consumed, which proves that the reader stopped at the second
        // opener and did not scan the rest.
        EXPECT_EQ(cursor, deep.c_str() + 1);
    }
}

TEST(UT_OptionsGrammar, Declarations)
{
    // Each row: the text, the type (INVALID when it is no declaration), components, value
    // count, int64 flag and the rest after the word and its white space.
    const struct
    {
        // The prefix i_ keeps the components but sets the value count to 1, so i_vector3 gives 3
        // and 1 where vector4 gives 4 and 4. Both int and int64 have the integer type and differ
        // only in the flag. A bracketed number turns the type into its array and becomes the
        // component count, with empty brackets giving 0. A null rest marks a text that is no
        // declaration.
        const char* text;
        int32_t type;
        int32_t components;
        int32_t values;
        bool int64;
        const char* rest;
    } cases[] = {
        {"int x", UT_OPTION_INT, 1, 1, false, "x"},
        {"int64 size", UT_OPTION_INT, 1, 1, true, "size"},
        {"bool\tb", UT_OPTION_BOOL, 1, 1, false, "b"},
        {"float f", UT_OPTION_FLOAT, 1, 1, false, "f"},
        {"string s", UT_OPTION_STRING, 1, 1, false, "s"},
        {"stringraw r", UT_OPTION_STRINGRAW, 1, 1, false, "r"},
        {"vector2 v", UT_OPTION_VECTOR2, 2, 2, false, "v"},
        {"vector4 v", UT_OPTION_VECTOR4, 4, 4, false, "v"},
        {"quaternion q", UT_OPTION_QUATERNION, 4, 4, false, "q"},
        {"matrix3 m", UT_OPTION_MATRIX3, 9, 9, false, "m"},
        {"matrix4 m", UT_OPTION_MATRIX4, 16, 16, false, "m"},
        {"uv  \n t", UT_OPTION_UV, 2, 2, false, "t"},
        {"uvw t", UT_OPTION_UVW, 3, 3, false, "t"},
        {"i_vector3 p", UT_OPTION_VECTOR3, 3, 1, false, "p"},
        {"float[3] w", UT_OPTION_FLOATARRAY, 3, 3, false, "w"},
        {"i_float[4] w", UT_OPTION_FLOATARRAY, 4, 1, false, "w"},
        {"int64[2] a", UT_OPTION_INTARRAY, 2, 2, true, "a"},
        {"string[12] n", UT_OPTION_STRINGARRAY, 12, 12, false, "n"},
        {"int[] x", UT_OPTION_INTARRAY, 0, 0, false, "x"},
        {"int[ x", UT_OPTION_INTARRAY, 0, 0, false, "x"},
        {"int[3 x", UT_OPTION_INVALID, 0, 0, false, nullptr},
        {"int64x y", UT_OPTION_INVALID, 0, 0, false, nullptr},
        {"vector3", UT_OPTION_INVALID, 0, 0, false, nullptr},
        {"matrix2 m", UT_OPTION_INVALID, 0, 0, false, nullptr},
        {"dict d", UT_OPTION_INVALID, 0, 0, false, nullptr},
        {"Int x", UT_OPTION_INVALID, 0, 0, false, nullptr},
        {"", UT_OPTION_INVALID, 0, 0, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // No row expects 99, so an output that an accepted declaration leaves unwritten fails its
        // check. The flag starts as true for the same reason, as accepted rows other than the two
        // int64 ones expect false.
        int32_t type = 99, components = 99, values = 99;
        bool int64 = true;
        const char* rest = UT_Options::parseDeclaration(c.text, type, components, values, int64);
        // For a refused text only the null result is checked; its outputs are not compared.
        if (!c.rest)
        {
            EXPECT_EQ(rest, nullptr);
            continue;
        }
        ASSERT_NE(rest, nullptr);
        EXPECT_STREQ(rest, c.rest);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(components, c.components);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(int64, c.int64);
    }
    int32_t type, components, values;
    bool int64;
    // A null text is refused like a malformed one.
    EXPECT_EQ(UT_Options::parseDeclaration(nullptr, type, components, values, int64), nullptr);
    // The variable was left uninitialized, so this holds only if the parser sets the type before
    // it returns null.
    EXPECT_EQ(type, UT_OPTION_INVALID);
}
