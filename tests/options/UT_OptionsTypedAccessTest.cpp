// Typed access to the option dictionary: every setter and the entry it stores, the fetchers
// by name with their float forms, components by index, storing from text, and the merges with
// their notifications.
#include <UT/UT_MutableString.h>
#include <UT/UT_Options.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Records each call of the virtual optionChanged in order, so a test can check which names were
// announced and how often. A null name is stored as "*", which keeps the announcement of a whole
// merge apart from that of a single name. The using-declarations make the two members public here,
// whatever their access in the base.
class WatchedOptions : public UT_Options
{
public:
    using UT_Options::setNotificationsEnabled;
    using UT_Options::notificationsEnabled;
    void optionChanged(const char* name) override { calls.push_back(name ? name : "*"); }
    std::vector<std::string> calls;
};

std::string literal(const UT_Options& opts, const char* name)
{
    const UT_OptionEntry* e = opts.getEntry(name);
    if (!e)
        return "<none>";
    UT_TextBuffer out;
    e->formatValue(1, out);
    return std::string(out.c_str(), size_t(out.length()));
}
} // namespace

TEST(UT_OptionsTypedAccess, SettersStoreTheirTypes)
{
    UT_Options inner;
    inner.setInt64("a", 1);
    const UT_OptionsHolder holder(inner);
    // Both widths must end up as UT_OPTION_INTARRAY. The -1 shows that the sign survives widening,
    // and 1 << 40 that nothing is cut to 32 bits.
    const int32_t narrow[] = {-1, 2};
    const int64_t wide[] = {1LL << 40};
    // These floats are exact in binary, so they print the same after widening to double. The 0.1
    // below is not exact and prints with 17 significant digits.
    const float floats[] = {0.5f, 0.25f};
    const double doubles[] = {0.1};
    // A null text between real ones must neither end the array nor be skipped. It prints as ""
    // just like the empty string, so only the rep() check at the end of the test can tell it from
    // other texts.
    const char* texts[] = {"x", nullptr, ""};
    const UT_StringHolder holders[] = {UT_StringHolder("h")};
    UT_Array<UT_OptionsHolder> holderArray;
    holderArray.append(holder);

    UT_Options opts;
    opts.setInt64("int", -3).setBool("bool", true).setFloat("float", 0.5);
    opts.setString("string", "s").setStringRaw("raw", "r");
    opts.setVector2("v2f", UT_Vector2T<float>(0.5f, 2)).setVector2("v2", 1, 2);
    opts.setVector3("v3", UT_Vector3T<double>(1, 2, 3)).setVector3("v3xyz", 4, 5, 6);
    opts.setVector4("v4", 1, 2, 3, 4).setVector4("v4f", UT_Vector4T<float>(1, 2, 3, 4));
    opts.setUV("uv", UT_Vector2T<float>(1, 2)).setUVW("uvw", UT_Vector3T<double>(1, 2, 3));
    opts.setQuaternion("q", UT_QuaternionT<float>(0, 0, 0, 1));
    opts.setMatrix2("m2", UT_Matrix2T<float>(1, 2, 3, 4));
    // One scalar fills the diagonal and leaves the rest zero: 2 gives (2,0,0,0,2,0,0,0,2).
    opts.setMatrix3("m3", UT_Matrix3T<float>(2.0f)).setMatrix4("m4", UT_Matrix4T<double>(1.0));
    opts.setInt64Array("ints32", narrow, 2).setInt64Array("ints64", wide, 1);
    opts.setFloatArray("floats", floats, 2).setFloatArray("doubles", doubles, 1);
    opts.setStringArray("texts", texts, 3).setStringArray("holders", holders, 1);
    opts.setDict("dict", holder).setDictArray("dicts", holderArray);
    opts.setDictArray("dictsFromPointer", &holder, 1);

    // Type and text are both checked because different types print alike: "v2" and "uv" both give
    // (1,2), "v4" and "m2" both give (1,2,3,4). An array of one value keeps a trailing comma, as
    // in ("h",), while longer ones have none.
    const struct
    {
        const char* name;
        UT_OptionType type;
        const char* literal;
    } cases[] = {
        {"int", UT_OPTION_INT, "-3"},
        {"bool", UT_OPTION_BOOL, "True"},
        {"float", UT_OPTION_FLOAT, "0.5"},
        {"string", UT_OPTION_STRING, "\"s\""},
        {"raw", UT_OPTION_STRINGRAW, "r"},
        {"v2f", UT_OPTION_VECTOR2, "(0.5,2)"},
        {"v2", UT_OPTION_VECTOR2, "(1,2)"},
        {"v3", UT_OPTION_VECTOR3, "(1,2,3)"},
        {"v3xyz", UT_OPTION_VECTOR3, "(4,5,6)"},
        {"v4", UT_OPTION_VECTOR4, "(1,2,3,4)"},
        {"v4f", UT_OPTION_VECTOR4, "(1,2,3,4)"},
        {"uv", UT_OPTION_UV, "(1,2)"},
        {"uvw", UT_OPTION_UVW, "(1,2,3)"},
        {"q", UT_OPTION_QUATERNION, "(0,0,0,1)"},
        {"m2", UT_OPTION_MATRIX2, "(1,2,3,4)"},
        {"m3", UT_OPTION_MATRIX3, "(2,0,0,0,2,0,0,0,2)"},
        {"m4", UT_OPTION_MATRIX4, "(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)"},
        {"ints32", UT_OPTION_INTARRAY, "(-1,2)"},
        {"ints64", UT_OPTION_INTARRAY, "(1099511627776,)"},
        {"floats", UT_OPTION_FLOATARRAY, "(0.5,0.25)"},
        {"doubles", UT_OPTION_FLOATARRAY, "(0.10000000000000001,)"},
        {"texts", UT_OPTION_STRINGARRAY, "(\"x\",\"\",\"\")"},
        {"holders", UT_OPTION_STRINGARRAY, "(\"h\",)"},
        {"dict", UT_OPTION_DICT, "{'a':1,}"},
        {"dicts", UT_OPTION_DICTARRAY, "({'a':1,},)"},
        {"dictsFromPointer", UT_OPTION_DICTARRAY, "({'a':1,},)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opts.getType(c.name), c.type);
        EXPECT_EQ(literal(opts, c.name), c.literal);
    }
    // Dictionary entries share the caller's dictionary; arrays own exactly their values.
    EXPECT_EQ(opts.getEntry("dict")->getDict().get(), holder.get());
    EXPECT_EQ(opts.getEntry("dicts")->getDictArray()[0].get(), holder.get());
    // A capacity equal to the count of 2 shows that no spare room was reserved.
    EXPECT_EQ(opts.getEntry("ints32")->getInt64Array().capacity(), 2);
    EXPECT_EQ(opts.getEntry("texts")->getStringArray()[1].rep(), nullptr);
}

TEST(UT_OptionsTypedAccess, FetchesByName)
{
    UT_Options opts;
    opts.setInt64("big", (1LL << 32) + 5).setBool("yes", true).setFloat("real", 2.5);
    // The cast gives the null pointer an element type, which a bare nullptr lacks. With a count of
    // 0 the result is an entry that exists but holds no values.
    opts.setString("zero", "0").setInt64Array("none", static_cast<const int64_t*>(nullptr), 0);
    const int64_t seven[] = {7};
    opts.setInt64Array("seven", seven, 1);
    opts.setUV("uv", UT_Vector2T<double>(1, 2)).setVector3("xyz", 1, 2, 3);
    const double eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    opts.setFloatArray("eight", eight, 8);
    const char* texts[] = {"first"};
    opts.setStringArray("texts", texts, 1);
    opts.setMatrix3("m3", UT_Matrix3T<double>(1, 2, 3, 4, 5, 6, 7, 8, 9));
    opts.setEntry("hollow", nullptr);

    int32_t i = 0;
    // The value is 4294967301, that is 2^32 + 5, so keeping the low 32 bits leaves 5. The fetch
    // still reports success.
    EXPECT_TRUE(opts.fetchInt("big", i));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(opts.fetchInt("yes", i));
    EXPECT_EQ(i, 1);
    bool b = true;
    EXPECT_FALSE(opts.fetchBool("real", b));
    EXPECT_TRUE(b);
    // Reset to false so that the next fetch has to write true. The text "0" counts as true because
    // it is not empty; it is not read as a number.
    b = false;
    EXPECT_TRUE(opts.fetchBool("zero", b));
    EXPECT_TRUE(b);
    double d = -1;
    // An array stands in for a scalar through its first value, so the empty one fails and leaves d
    // at -1, while "seven" gives 7.
    EXPECT_FALSE(opts.fetchFloat("none", d));
    EXPECT_EQ(d, -1);
    EXPECT_TRUE(opts.fetchFloat("seven", d));
    EXPECT_EQ(d, 7.0);
    float f = -1;
    EXPECT_TRUE(opts.fetchFloat("real", f));
    EXPECT_EQ(f, 2.5f);
    // f still holds 2.5 from the fetch before, which shows that a failed fetch writes nothing.
    EXPECT_FALSE(opts.fetchFloat("texts", f));
    EXPECT_EQ(f, 2.5f);

    // Starting from 9 everywhere makes the filling visible: (1,2) becomes (1,2,0), so z is written
    // and not left over.
    UT_Vector3T<float> v3(9.0f);
    EXPECT_TRUE(opts.fetchVector3("uv", v3));
    EXPECT_EQ(v3.x(), 1.0f);
    EXPECT_EQ(v3.z(), 0.0f);
    // A missing fourth component is filled with 1, not 0: (1,2,3) becomes (1,2,3,1).
    UT_Vector4T<double> v4(9, 9, 9, 9);
    EXPECT_TRUE(opts.fetchVector4("xyz", v4));
    EXPECT_EQ(v4.w(), 1.0);
    UT_Matrix3T<float> m(7.0f);
    EXPECT_TRUE(opts.fetchMatrix3("real", m));
    EXPECT_EQ(m(1, 1), 2.5f);
    EXPECT_EQ(m(0, 1), 0.0f);
    // Eight numbers cannot fill nine cells, and no partial copy is made.
    EXPECT_FALSE(opts.fetchMatrix3("eight", m));
    EXPECT_EQ(m(2, 2), 2.5f); // left as it was
    // Unlike the vectors, a quaternion is not filled up from two components.
    UT_QuaternionT<float> q(0, 0, 0, 0);
    EXPECT_FALSE(opts.fetchQuaternion("uv", q));
    UT_Vector2T<double> v2(3.0);
    EXPECT_FALSE(opts.fetchVector2("hollow", v2));
    EXPECT_EQ(v2.x(), 3.0);

    // fetchString takes strings only; the entry's own import would take the array's first.
    UT_StringHolder s("kept");
    EXPECT_FALSE(opts.fetchString("texts", s));
    EXPECT_STREQ(s.c_str(), "kept");
    std::string text = "old";
    EXPECT_TRUE(opts.fetchString("zero", text));
    EXPECT_EQ(text, "0");
    UT_MutableString owned;
    EXPECT_TRUE(opts.fetchString("zero", owned));
    EXPECT_STREQ(owned.c_str(), "0");
    // The explicit length carries the text past its embedded zero byte. The comparison below uses
    // a std::string of length 3 for the same reason.
    opts.setString("nul", UT_StringHolder("a\0b", 3));
    EXPECT_TRUE(opts.fetchString("nul", text));
    EXPECT_EQ(text, std::string("a\0b", 3));
    UT_StringArray strings;
    // A single string is accepted as an array of one.
    EXPECT_TRUE(opts.fetchStringArray("zero", strings));
    EXPECT_EQ(strings.size(), 1);

    // A store replaces the entry whatever its type.
    opts.setString("m3", "now text");
    UT_Matrix3T<double> m3(0.0);
    EXPECT_FALSE(opts.fetchMatrix3("m3", m3));

    // Components by index.
    opts.setMatrix3("m3", UT_Matrix3T<double>(1, 2, 3, 4, 5, 6, 7, 8, 9));
    opts.setVector2("v2", 1, 2);
    // The first pair of results belongs to fetchComponent, the second to fetchIntComponent. Matrix
    // cells are numbered row by row, so index 8 of "m3" is its last cell, 9. The integer form
    // takes integers, booleans and integer arrays but refuses "v2" even where the component is a
    // whole number.
    const struct
    {
        const char* name;
        int64_t index;
        bool ok;
        double value;
        bool intOk;
        int64_t intValue;
    } components[] = {
        {"v2", 1, true, 2, false, 0},   {"v2", 2, false, 0, false, 0},
        {"v2", -1, false, 0, false, 0}, {"m3", 1, true, 2, false, 0},
        {"m3", 8, true, 9, false, 0},   {"big", 0, true, double((1LL << 32) + 5), true, (1LL << 32) + 5},
        {"big", 1, false, 0, false, 0}, {"yes", 0, true, 1, true, 1},
        {"real", 0, true, 2.5, false, 0}, {"seven", 0, true, 7, true, 7},
        {"seven", 1, false, 0, false, 0}, {"eight", 7, true, 8, false, 0},
        {"zero", 0, false, 0, false, 0}, {"texts", 0, false, 0, false, 0},
        {"hollow", 0, false, 0, false, 0}, {"missing", 0, false, 0, false, 0},
    };
    for (const auto& c : components)
    {
        SCOPED_TRACE(std::string(c.name) + "[" + std::to_string(c.index) + "]");
        // No row expects -5, so finding it afterwards proves that a failed fetch left the variable
        // alone.
        double value = -5;
        EXPECT_EQ(opts.fetchComponent(c.name, value, c.index), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -5);
        int64_t intValue = -5;
        EXPECT_EQ(opts.fetchIntComponent(c.name, intValue, c.index), c.intOk);
        EXPECT_EQ(intValue, c.intOk ? c.intValue : -5);
    }
}

TEST(UT_OptionsTypedAccess, SetFromTextTakesExactlyOneValue)
{
    WatchedOptions opts;
    EXPECT_TRUE(opts.setFromText("v", "  (1, 2)  "));
    EXPECT_EQ(opts.getType("v"), UT_OPTION_VECTOR2);
    EXPECT_TRUE(opts.setFromText("s", "'text'"));
    EXPECT_EQ(literal(opts, "s"), "\"text\"");
    // The cast on the null keeps all elements of one type, without which the braced list would not
    // compile.
    for (const char* bad : {"5 6", "5,", "", "   ", "{}", "'open", "(1,", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(bad ? bad : "null");
        EXPECT_FALSE(opts.setFromText("bad", bad));
    }
    EXPECT_FALSE(opts.hasEntry("bad"));
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"v", "s"}));
}

namespace
{
// Filter for mergeIf: true takes the slot's entry. The data pointer comes through mergeIf untyped
// and must point to a zero-terminated prefix.
bool acceptsPrefix(const UT_Options::Table::Slot& slot, void* data)
{
    const char* prefix = static_cast<const char*>(data);
    return std::strncmp(slot.key().c_str(), prefix, std::strlen(prefix)) == 0;
}
} // namespace

TEST(UT_OptionsTypedAccess, MergesAnnounceOnce)
{
    UT_Options other;
    other.setInt64("keep.a", 1).setInt64("keep.b", 2).setInt64("drop", 3);
    WatchedOptions opts;
    opts.setInt64("keep.a", 100).setInt64("mine", 4);
    opts.calls.clear();

    opts.setNotificationsEnabled(false);
    opts.merge(other);
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"*"}));
    EXPECT_TRUE(opts.notificationsEnabled()); // left on whatever it was
    // Two names were there and three come in, with "keep.a" in both: 2 + 3 - 1 = 4. The incoming
    // value wins, so 100 becomes 1 below.
    EXPECT_EQ(opts.entryCount(), 4);
    int64_t v = 0;
    EXPECT_TRUE(opts.fetchInt64("keep.a", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(opts.fetchInt64("mine", v));
    // The copies are clones: changing the source leaves them alone.
    other.setInt64("keep.b", 20);
    EXPECT_TRUE(opts.fetchInt64("keep.b", v));
    EXPECT_EQ(v, 2);

    opts.calls.clear();
    // Merging an empty dictionary is announced too, unlike a mergeIf that accepts nothing.
    opts.merge(UT_Options());
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"*"}));
    // The source is also the target here, so the merge must cope with replacing the entries it is
    // reading.
    opts.merge(opts);
    EXPECT_EQ(opts.entryCount(), 4);

    WatchedOptions filtered;
    char prefix[] = "keep.";
    filtered.mergeIf(other, acceptsPrefix, prefix);
    EXPECT_EQ(filtered.calls, (std::vector<std::string>{"*"}));
    EXPECT_EQ(filtered.entryCount(), 2);
    EXPECT_FALSE(filtered.hasEntry("drop"));
    filtered.calls.clear();
    char nothing[] = "none.";
    filtered.setNotificationsEnabled(false);
    // No name matches, so there is no announcement, yet notifications are switched on all the
    // same.
    filtered.mergeIf(other, acceptsPrefix, nothing);
    EXPECT_TRUE(filtered.calls.empty());
    EXPECT_TRUE(filtered.notificationsEnabled());
}
