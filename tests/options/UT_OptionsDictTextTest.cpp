// The dictionary text: the reader's accepted and refused texts, merging and its notification,
// the writer's exact form in both orders, names holding quotes, a round trip over every entry
// type with the conversions the text implies, Python's literal reader as an oracle, and numbers
// that keep their point in a host program's decimal-comma locale.
#include "../support/DecimalCommaLocale.h"
#include "../support/Oracle.h"

#include <UT/UT_Options.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records notifications in order, with "*" standing for a null name, so a test can compare both
// their number and their kind with a list.
class WatchedOptions : public UT_Options
{
public:
    void optionChanged(const char* name) override { calls.push_back(name ? name : "*"); }
    std::vector<std::string> calls;
};

std::string literal(const UT_OptionEntry* e)
{
    if (!e)
        return "<none>";
    UT_TextBuffer out;
    e->formatValue(1, out);
    // The length is passed along so that the result does not depend on a terminator or stop at an
    // embedded NUL.
    return std::string(out.c_str(), size_t(out.length()));
}

// Returns the text even when the writer reports that it left something out; complete receives that
// report and may be null when a test does not need it.
std::string dictText(const UT_Options& opts, bool sorted, bool* complete = nullptr)
{
    UT_TextBuffer out;
    const bool ok = opts.appendDictText(out, sorted);
    if (complete)
        *complete = ok;
    return std::string(out.c_str(), size_t(out.length()));
}
} // namespace

TEST(UT_OptionsDictText, ReaderAcceptsAndRefuses)
{
    WatchedOptions opts;
    EXPECT_TRUE(opts.loadFromDictString("{}"));
    // The exact text {} succeeds without a notification, while the same braces around a space
    // announce a change once, as the next check shows.
    EXPECT_TRUE(opts.calls.empty());
    EXPECT_TRUE(opts.loadFromDictString("{ }"));
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"*"}));

    opts.setInt64("b", 9);
    // The set call above makes notifications of its own, which must not be mixed with those of the
    // load.
    opts.calls.clear();
    // Packs several accepted forms into one text: both kinds of quotes, an empty name, a repeated
    // name and a comma before the closing brace. The later value of a wins, giving 2, and b
    // changes from the integer 9 to a string.
    EXPECT_TRUE(opts.loadFromDictString("{'a':1, \"b\": 'x', '':(1,2),'a':2,\t}"));
    // The whole merge is announced once with a null name, however many entries it touched.
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"*"}));
    EXPECT_EQ(opts.entryCount(), 3);
    EXPECT_EQ(literal(opts.getEntry("a")), "2");
    EXPECT_EQ(literal(opts.getEntry("b")), "\"x\"");
    EXPECT_EQ(literal(opts.getEntry("")), "(1,2)");
    EXPECT_TRUE(opts.loadFromDictString("{'c':3}"));
    // Loading merges: c joins the three entries already there, and none of them is removed.
    EXPECT_EQ(opts.entryCount(), 4);

    // Every refusal leaves the dictionary as it was and announces nothing.
    const char* refused[] = {
        "{'a':1 'b':2}", "{a:1}",       "{'a' 1}",      "{'a':}",        "{'a':1}}",
        "{'a':{'b':1}}", "{'a':1} ",    "{'a':1}\n",    " {'a':1}",      "{",
        "}",             "",            "{'a':1,,}",    "{'a",           "{'a':1,'b'}",
        "{'x':1, 'a':(1,(2,3))}",       "{'x':5, 'y':abc}",              "{'a':5 6}",
    };
    opts.calls.clear();
    // Taken once before the loop, so a change made by any of the refused texts would also show up
    // in the rows after it. Rows that set x before their error check that no leading pair is kept.
    const UT_Options before(opts);
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        EXPECT_FALSE(opts.loadFromDictString(text));
        EXPECT_TRUE(opts.isEqual(before, 0.0));
    }
    EXPECT_FALSE(opts.loadFromDictString(nullptr));
    // Covers the whole list as well as the null pointer, because calls was last cleared before the
    // loop.
    EXPECT_TRUE(opts.calls.empty());
}

TEST(UT_OptionsDictText, NamesWithAndWithoutEscapes)
{
    // The name each text reads as, without and with escaped names; null where it is refused.
    const struct
    {
        // Without escapes a backslash is an ordinary character and the first matching quote ends
        // the name. With them, only a backslash before a quote or another backslash is dropped, so
        // \n and \x41 stay as written. The text {'C:\':1} shows the difference: plainly read the
        // name is C:\, but as an escape the quote belongs to the name, which then never ends.
        const char* text;
        const char* plain;
        const char* escaped;
    } cases[] = {
        {R"({'a\\b':1})", R"(a\\b)", R"(a\b)"},
        {R"({"a\"b":1})", nullptr, R"(a"b)"},
        {R"({'a\'b':1})", nullptr, "a'b"},
        {R"({"a\'b":1})", R"(a\'b)", "a'b"},
        {R"({'a\"b':1})", R"(a\"b)", R"(a"b)"},
        {R"({'a\nb\x41':1})", R"(a\nb\x41)", R"(a\nb\x41)"},
        {R"({'C:\':1})", R"(C:\)", nullptr},
        {R"({'C:\\':1})", R"(C:\\)", R"(C:\)"},
        {R"({'a\\\'b':1})", nullptr, R"(a\'b)"},
        {R"({' a b ':1})", " a b ", " a b "},
    };
    for (const auto& c : cases)
        for (const bool escaped : {false, true})
        {
            const char* name = escaped ? c.escaped : c.plain;
            UT_Options opts;
            // The printed flag, 0 or 1, tells which of the two readings of the row failed.
            EXPECT_EQ(opts.loadFromDictString(c.text, escaped), name != nullptr) << c.text << escaped;
            if (!name)
                continue;
            ASSERT_EQ(opts.entryCount(), 1) << c.text << escaped;
            // Finding the value under the expected spelling proves the name exactly, since a
            // single stray backslash would make the lookup return nothing.
            EXPECT_EQ(literal(opts.getEntry(name)), "1") << c.text << escaped;
        }
}

TEST(UT_OptionsDictText, WriterFormsAndQuotedNames)
{
    UT_Options opts;
    opts.setInt64("b", 2).setInt64("a", 1).setString("c", "x y").setBool("d", false);
    // A comma follows the last pair too; the reader accepts it, so the writer's own output can be
    // loaded.
    EXPECT_EQ(dictText(opts, true), "{'a':1,'b':2,'c':\"x y\",'d':False,}");
    // Slot order holds the same pairs.
    const std::string unsorted = dictText(opts, false);
    // The order of the slots is not fixed by this test, so only the lengths are compared here and
    // the contents after reading back.
    EXPECT_EQ(unsorted.size(), dictText(opts, true).size());
    UT_Options back;
    EXPECT_TRUE(back.loadFromDictString(unsorted.c_str()));
    EXPECT_TRUE(back.isEqual(opts, 0.0));
    EXPECT_EQ(dictText(UT_Options(), false), "{}");

    // The buffer is appended to, not replaced.
    UT_TextBuffer out;
    out.append("x=", 2);
    EXPECT_TRUE(back.appendDictText(out, true));
    EXPECT_EQ(std::string(out.c_str()), "x=" + dictText(opts, true));

    // A single quote in a name moves the name into double quotes, so that it reads back; a
    // name holding both quotes is left out and the writer reports it.
    UT_Options quoted;
    // The third name is the dangerous one: inside single quotes, a':5,'b would read as two pairs,
    // a with 5 and b with 3.
    quoted.setInt64("it's", 1).setInt64("say \"hi\"", 2).setInt64("a':5,'b", 3);
    bool complete = false;
    std::string text = dictText(quoted, true, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(text, "{\"a':5,'b\":3,\"it's\":1,'say \"hi\"':2,}");
    UT_Options read;
    EXPECT_TRUE(read.loadFromDictString(text.c_str()));
    EXPECT_TRUE(read.isEqual(quoted, 0.0));
    // With both kinds of quotes in the name, neither can enclose it, and the writer adds no
    // escapes to names.
    quoted.setInt64("both ' and \"", 4);
    text = dictText(quoted, true, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(text.find("both"), std::string::npos);
    // Loading merges, so without this the three entries read earlier would satisfy the count below
    // by themselves.
    read.clear();
    EXPECT_TRUE(read.loadFromDictString(text.c_str()));
    EXPECT_EQ(read.entryCount(), 3);

    // Nested dictionary text quotes its names the same way.
    UT_Options outer;
    // The holder takes the dictionary after the name with both quotes was added, so the nested
    // text has the same name to leave out.
    outer.setDict("n", UT_OptionsHolder(quoted));
    const std::string nested = literal(outer.getEntry("n"));
    EXPECT_NE(nested.find("\"it's\":1,"), std::string::npos);
    EXPECT_EQ(nested.find("both"), std::string::npos);
}

TEST(UT_OptionsDictText, RoundTripOverEveryType)
{
    UT_Options inner;
    inner.setInt64("a", 1);
    UT_Options opts;
    // Five elements are used because sequences of 2, 3, 4, 9 or 16 numbers read back as vectors or
    // matrices. The array pair, with two elements, shows that happening.
    const int64_t five[] = {1, 2, 3, 4, 5};
    const int64_t two[] = {1, 2};
    const double halves[] = {1.5, 2.5, 3.5, 4.5, 5.5};
    const double wholes[] = {1, 2, 3, 4, 5};
    const char* texts[] = {"p q", "it's"};
    opts.setInt64("int", -12345678901LL).setBool("bool", true).setFloat("float", 2.5);
    opts.setFloat("whole", 5.0).setFloat("tenth", 0.1).setString("string", "tab\there \"q\"");
    opts.setVector2("v2", 1.5, 2).setVector3("v3", 1, 2, 3).setVector4("v4", 1, 2, 3, 4);
    opts.setUV("uv", UT_Vector2T<double>(1, 2)).setUVW("uvw", UT_Vector3T<double>(1, 2, 3));
    opts.setQuaternion("quat", UT_QuaternionT<double>(0, 0, 0, 1));
    opts.setMatrix2("m2", UT_Matrix2T<double>(1, 2, 3, 4));
    opts.setMatrix3("m3", UT_Matrix3T<double>(2.0)).setMatrix4("m4", UT_Matrix4T<double>(1.0));
    opts.setInt64Array("ints", five, 5).setInt64Array("pair", two, 2);
    opts.setInt64Array("noInts", five, 0).setFloatArray("halves", halves, 5);
    opts.setFloatArray("wholes", wholes, 5).setStringArray("texts", texts, 2);
    opts.setStringArray("noTexts", texts, 0).setDictArray("noDicts", nullptr, 0);
    // The literal is split so that \0 does not take the digits 1 and 2 into one octal escape. The
    // six bytes are a, NUL, 1, 2, a backslash and 0. In the text, \x00 takes exactly two digits,
    // so the following 12 stays separate.
    opts.setString("nul", UT_StringHolder("a\0" "12\\0", 6)); // NUL before digits

    // Each name with the type and literal it reads back as.
    const struct
    {
        // The text carries no type names, so the reader chooses by shape and value. A UV pair
        // becomes a vector2, a quaternion or a 2x2 matrix a vector4, a float without a fraction an
        // integer, and an empty array of whatever kind a dictionary array.
        const char* name;
        UT_OptionType type;
        const char* literal;
    } expected[] = {
        {"int", UT_OPTION_INT, "-12345678901"},
        {"bool", UT_OPTION_BOOL, "True"},
        {"float", UT_OPTION_FLOAT, "2.5"},
        {"whole", UT_OPTION_INT, "5"},
        {"tenth", UT_OPTION_FLOAT, "0.1"},
        {"string", UT_OPTION_STRING, "\"tab\\there \\\"q\\\"\""},
        {"v2", UT_OPTION_VECTOR2, "(1.5,2)"},
        {"v3", UT_OPTION_VECTOR3, "(1,2,3)"},
        {"v4", UT_OPTION_VECTOR4, "(1,2,3,4)"},
        {"uv", UT_OPTION_VECTOR2, "(1,2)"},
        {"uvw", UT_OPTION_VECTOR3, "(1,2,3)"},
        {"quat", UT_OPTION_VECTOR4, "(0,0,0,1)"},
        {"m2", UT_OPTION_VECTOR4, "(1,2,3,4)"},
        {"m3", UT_OPTION_MATRIX3, "(2,0,0,0,2,0,0,0,2)"},
        {"m4", UT_OPTION_MATRIX4, "(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)"},
        {"ints", UT_OPTION_INTARRAY, "(1,2,3,4,5)"},
        {"pair", UT_OPTION_VECTOR2, "(1,2)"},
        {"noInts", UT_OPTION_DICTARRAY, "()"},
        {"halves", UT_OPTION_FLOATARRAY, "(1.5,2.5,3.5,4.5,5.5)"},
        {"wholes", UT_OPTION_INTARRAY, "(1,2,3,4,5)"},
        {"texts", UT_OPTION_STRINGARRAY, "(\"p q\",\"it's\")"},
        {"noTexts", UT_OPTION_DICTARRAY, "()"},
        {"noDicts", UT_OPTION_DICTARRAY, "()"},
        {"nul", UT_OPTION_STRING, "\"a\\x0012\\\\0\""},
    };
    const std::string text = dictText(opts, false);
    UT_Options back;
    ASSERT_TRUE(back.loadFromDictString(text.c_str())) << text;
    // Equal counts show that no entry was dropped or added, which the loop over expected names
    // alone would not.
    EXPECT_EQ(back.entryCount(), opts.entryCount());
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(back.getType(e.name), e.type);
        EXPECT_EQ(literal(back.getEntry(e.name)), e.literal);
    }

    // A raw string is written bare and a nested dictionary as a dictionary: neither reads back.
    for (const char* kind : {"raw", "dict"})
    {
        UT_Options odd;
        // A valid neighbour for the odd entry: it must not be stored either, so the target stays
        // empty.
        odd.setInt64("x", 1);
        if (std::string(kind) == "raw")
            odd.setStringRaw("r", "abc");
        else
            odd.setDict("d", UT_OptionsHolder(inner));
        UT_Options target;
        EXPECT_FALSE(target.loadFromDictString(dictText(odd, true).c_str())) << kind;
        EXPECT_EQ(target.entryCount(), 0);
    }
}

TEST(UT_OptionsDictText, PythonReadsTheWriterAsALiteral)
{
    UT_Options opts;
    const double halves[] = {0.5, 1.5, 2.5, 3.5, 4.5};
    // Splitting the first text ends the hex escape after 07; otherwise the b would be read as a
    // further hex digit. The second text is two bytes above 127.
    const char* texts[] = {"a\x07" "b", "\xC3\xA9"};
    opts.setInt64("int", 1234567).setBool("no", false).setFloat("f", -0.25);
    opts.setString("s", "quote \" back \\ nl \n").setVector3("v", 1, 2, 3);
    opts.setFloatArray("fa", halves, 5).setStringArray("sa", texts, 2);
    // A one-element array needs its trailing comma in the text, because Python reads ("a") as a
    // plain string. Its result as a JSON list shows that a tuple was read.
    opts.setStringArray("one", texts, 1).setInt64("it's", 7);
    const std::string text = dictText(opts, true);
    // The script takes the text from standard input and evaluates it as a literal only. Tuples
    // become lists so that JSON can hold them, and sorted keys keep the output independent of the
    // order of the pairs.
    const oracle::Result r = oracle::runPython(
        "import ast, json, sys\n"
        "d = ast.literal_eval(sys.stdin.read())\n"
        "assert isinstance(d, dict)\n"
        "def plain(v):\n"
        "    if isinstance(v, tuple): return [plain(x) for x in v]\n"
        "    if isinstance(v, bytes): return list(v)\n"
        "    return v\n"
        "print(json.dumps({k: plain(v) for k, v in d.items()}, sort_keys=True))\n",
        text);
    ASSERT_TRUE(r.exited()) << text;
    // Bytes above 127 are written as \x escapes, which Python reads as the characters of
    // those codes.
    EXPECT_EQ(r.output,
              "{\"f\": -0.25, \"fa\": [0.5, 1.5, 2.5, 3.5, 4.5], \"int\": 1234567, "
              "\"it's\": 7, \"no\": false, \"one\": [\"a\\u0007b\"], "
              "\"s\": \"quote \\\" back \\\\ nl \\n\", "
              "\"sa\": [\"a\\u0007b\", \"\\u00c3\\u00a9\"], \"v\": [1, 2, 3]}\n");
}

TEST(UT_OptionsDictText, NumbersKeepTheirPointInADecimalCommaLocale)
{
    UT_Options opts;
    // Chosen to show different number forms: a fraction without an exact binary value, a negative
    // exponent, and a number long enough for digit grouping.
    const double array[] = {0.1, -2.5e-300, 1234567.25};
    opts.setFloat("f", 1.5).setInt64("i", 1234567).setVector3("v", 1.25, 2.5, 3.75);
    opts.setFloatArray("a", array, 3).setQuaternion("q", UT_QuaternionT<double>(0.5, 0, 0, 1));
    opts.setMatrix2("m", UT_Matrix2T<double>(0.5, 1e20, -3.25, 4));
    // Every entry in the three styles, then the dictionary text.
    const auto texts = [&opts]
    {
        std::vector<std::string> all;
        for (const char* name : {"f", "i", "v", "a", "q", "m"})
            for (int style = 0; style < 3; ++style)
            {
                UT_TextBuffer out;
                EXPECT_TRUE(opts.getEntry(name)->formatValue(style, out)) << name;
                // Each text is prefixed with its entry's name so that a mismatch says where it
                // arose. The inner sum is formed first because name is a plain pointer, which
                // cannot be added to a literal.
                all.push_back(name + (":" + std::string(out.c_str(), size_t(out.length()))));
            }
        all.push_back(dictText(opts, true));
        return all;
    };
    // The reference has to be taken before the locale object below exists; both calls then run the
    // same code over the same entries.
    const std::vector<std::string> plain = texts();

    support::DecimalCommaLocale comma;
    // Where such a locale cannot be made active there is nothing to compare, so the test is
    // skipped with the reason.
    if (!comma.active())
        GTEST_SKIP() << comma.reason();
    EXPECT_EQ(texts(), plain);
    const std::string text = dictText(opts, true);
    // Array elements are written with up to 17 significant digits, so 0.1 appears as
    // 0.10000000000000001. A decimal comma here would also be taken for an element separator.
    EXPECT_EQ(text, "{'a':(0.10000000000000001,-2.5e-300,1234567.25),'f':1.5,"
                    "'i':1234567,'m':(0.5,1e+20,-3.25,4),'q':(0.5,0,0,1),"
                    "'v':(1.25,2.5,3.75),}");
    UT_Options back;
    // Reading happens under the comma locale as well; a parser that followed it would stop at the
    // point in 1.5.
    ASSERT_TRUE(back.loadFromDictString(text.c_str()));
    EXPECT_EQ(back.getDouble("f"), 1.5);
    const UT_Vector3T<double>& v = back.getVector3("v");
    EXPECT_EQ(std::vector<double>({v.x(), v.y(), v.z()}), std::vector<double>({1.25, 2.5, 3.75}));
}
