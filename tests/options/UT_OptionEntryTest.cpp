// Option entries: the type table and the classes of clones, the accessors with defaults, the
// imports, the value text in its three styles, the hash and the comparison under a tolerance.
#include <UT/UT_MutableString.h>
#include <UT/UT_OptionEntry.h>
#include <UT/UT_Options.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using Vector2 = UT_Vector2T<double>;
using Vector3 = UT_Vector3T<double>;
using Vector4 = UT_Vector4T<double>;
using Quaternion = UT_QuaternionT<double>;
using Matrix2 = UT_Matrix2T<double>;
using Matrix3 = UT_Matrix3T<double>;
using Matrix4 = UT_Matrix4T<double>;

// The caller picks both the value type and the type code, because one type can serve two codes:
// Vector2 makes a plain vector with 4 and a UV with 10. Calls with two template arguments are
// written (make<Vector2, 4>)(...), since a macro such as EXPECT_EQ would otherwise split its
// arguments at the bare comma.
template <typename T, int CODE>
UT_OptionEntryPtr make(const T& value)
{
    return UT_OptionEntryPtr(new UT_OptionEntryImpl<T, CODE>(value));
}
UT_OptionEntryPtr integer(int64_t v) { return make<int64_t, UT_OPTION_INT>(v); }
UT_OptionEntryPtr boolean(bool v) { return make<bool, UT_OPTION_BOOL>(v); }
UT_OptionEntryPtr real(double v) { return make<double, UT_OPTION_FLOAT>(v); }
// Builds the named class UT_OptionString, while the clone table below expects a clone of it to be
// the plain UT_OptionEntryImpl for code 3. A raw string from raw() keeps its own class when
// cloned.
UT_OptionEntryPtr string(const char* s) { return UT_OptionEntryPtr(new UT_OptionString(UT_StringHolder(s))); }
UT_OptionEntryPtr raw(const char* s) { return UT_OptionEntryPtr(new UT_OptionStringRaw(UT_StringHolder(s))); }

// An empty list gives an entry with an empty array, which the tables use for the refusal and empty
// text cases.
UT_OptionEntryPtr ints(std::initializer_list<int64_t> values)
{
    UT_ValArray<int64_t> a;
    for (int64_t v : values)
        a.append(v);
    return UT_OptionEntryPtr(new UT_OptionInt64Array(a));
}
UT_OptionEntryPtr reals(std::initializer_list<double> values)
{
    UT_ValArray<double> a;
    for (double v : values)
        a.append(v);
    return UT_OptionEntryPtr(new UT_OptionFpreal64Array(a));
}
UT_OptionEntryPtr strings(std::initializer_list<const char*> values)
{
    UT_StringArray a;
    for (const char* v : values)
        a.append(UT_StringHolder(v));
    return UT_OptionEntryPtr(new UT_OptionStringArray(a));
}
// Two calls with the same number build two separate dictionaries, so comparing their holders tests
// equality of content and not just a shared pointer.
UT_OptionsHolder dictOf(int64_t a)
{
    UT_Options opts;
    opts.setInt64("a", a);
    return UT_OptionsHolder(opts);
}
UT_OptionEntryPtr dict(const UT_OptionsHolder& h) { return UT_OptionEntryPtr(new UT_OptionDict(h)); }
UT_OptionEntryPtr dicts(std::initializer_list<UT_OptionsHolder> values)
{
    UT_Array<UT_OptionsHolder> a;
    for (const UT_OptionsHolder& h : values)
        a.append(h);
    return UT_OptionEntryPtr(new UT_OptionDictArray(a));
}

// Returns the text of an entry in the given style, and expects the formatting to succeed. The
// tests also use it for trace labels, so an entry that cannot be formatted would fail there before
// its own checks run. The length is passed on explicitly, so the copy does not depend on a
// terminating null.
std::string text(const UT_OptionEntry& e, int style)
{
    UT_TextBuffer out;
    EXPECT_TRUE(e.formatValue(style, out));
    return std::string(out.c_str(), size_t(out.length()));
}

// Copies the first n stored components so that vectors, quaternions, matrices and arrays can be
// compared as plain lists. Matrices come out row by row. The pointer range is not checked, so n
// must not exceed the number of components held.
template <typename T>
std::vector<double> flat(const T& v, int n)
{
    return std::vector<double>(v.data(), v.data() + n);
}
} // namespace

// Runs each type through the same checks: its reported traits, then a clone that must keep the
// type, the memory use and the value. The codes in the template arguments are written as numbers,
// so a row also ties each number to its enum name.
TEST(UT_OptionEntry, TypesComponentsStorageAndCloneClasses)
{
    const struct
    {
        UT_OptionEntryPtr entry;
        UT_OptionType type;
        // Counts the numbers in a fixed-size value, so a 3 by 3 matrix gives 9. A string or a
        // dictionary counts as 1, an array as 0 because its length varies, and the bare entry
        // gives -1.
        int components;
        UT_OptionStorage storage;
        // A reference, because std::type_info cannot be copied. The object that typeid names lives
        // until the program ends, so the reference stays valid.
        const std::type_info& cloneClass;
    } cases[] = {
        {integer(1), UT_OPTION_INT, 1, UT_OPTION_STORE_INT, typeid(UT_OptionEntryImpl<int64_t, 0>)},
        {boolean(true), UT_OPTION_BOOL, 1, UT_OPTION_STORE_BOOL, typeid(UT_OptionEntryImpl<bool, 1>)},
        {real(1), UT_OPTION_FLOAT, 1, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<double, 2>)},
        {string("s"), UT_OPTION_STRING, 1, UT_OPTION_STORE_STRING, typeid(UT_OptionEntryImpl<UT_StringHolder, 3>)},
        {(make<Vector2, 4>)(Vector2(1, 2)), UT_OPTION_VECTOR2, 2, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Vector2, 4>)},
        {(make<Vector3, 5>)(Vector3(1.0)), UT_OPTION_VECTOR3, 3, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Vector3, 5>)},
        {(make<Vector4, 6>)(Vector4(1, 2, 3, 4)), UT_OPTION_VECTOR4, 4, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Vector4, 6>)},
        {(make<Quaternion, 7>)(Quaternion(0, 0, 0, 1)), UT_OPTION_QUATERNION, 4, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Quaternion, 7>)},
        {(make<Matrix3, 8>)(Matrix3(1.0)), UT_OPTION_MATRIX3, 9, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Matrix3, 8>)},
        {(make<Matrix4, 9>)(Matrix4(1.0)), UT_OPTION_MATRIX4, 16, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Matrix4, 9>)},
        {(make<Vector2, 10>)(Vector2(1, 2)), UT_OPTION_UV, 2, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Vector2, 10>)},
        {(make<Vector3, 11>)(Vector3(1.0)), UT_OPTION_UVW, 3, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Vector3, 11>)},
        {raw("r"), UT_OPTION_STRINGRAW, 1, UT_OPTION_STORE_STRING, typeid(UT_OptionStringRaw)},
        {ints({1}), UT_OPTION_INTARRAY, 0, UT_OPTION_STORE_INT, typeid(UT_OptionEntryImpl<UT_ValArray<int64_t>, 13>)},
        {reals({1}), UT_OPTION_FLOATARRAY, 0, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<UT_ValArray<double>, 14>)},
        {(make<Matrix2, 15>)(Matrix2(1.0)), UT_OPTION_MATRIX2, 4, UT_OPTION_STORE_REAL, typeid(UT_OptionEntryImpl<Matrix2, 15>)},
        {strings({"x"}), UT_OPTION_STRINGARRAY, 0, UT_OPTION_STORE_STRING, typeid(UT_OptionEntryImpl<UT_StringArray, 16>)},
        {dict(dictOf(1)), UT_OPTION_DICT, 1, UT_OPTION_STORE_DICT, typeid(UT_OptionEntryImpl<UT_OptionsHolder, 17>)},
        {dicts({dictOf(1)}), UT_OPTION_DICTARRAY, 0, UT_OPTION_STORE_DICT, typeid(UT_OptionEntryImpl<UT_Array<UT_OptionsHolder>, 18>)},
        {UT_OptionEntryPtr(new UT_OptionEntry()), UT_OPTION_INVALID, -1, UT_OPTION_STORE_INVALID, typeid(UT_OptionEntry)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.entry->getType(), c.type);
        EXPECT_EQ(c.entry->componentCount(), c.components);
        EXPECT_EQ(c.entry->storageClass(), c.storage);
        UT_OptionEntryPtr copy;
        // The addresses are compared to show that clone returns the very pointer it was given, now
        // filled, which lets a caller chain on the result.
        EXPECT_EQ(&c.entry->clone(copy), &copy);
        // Applied to a reference to a polymorphic class, typeid reports the class of the object
        // itself, so the next check sees what clone really built and not UT_OptionEntry.
        const UT_OptionEntry& cloned = *copy;
        EXPECT_TRUE(typeid(cloned) == c.cloneClass) << typeid(cloned).name();
        EXPECT_EQ(copy->getType(), c.type);
        EXPECT_EQ(copy->getMemoryUsage(false), c.entry->getMemoryUsage(false));
        // The bare entry carries no value, so only its traits are checked and the comparison is
        // left out.
        if (c.type != UT_OPTION_INVALID)
        {
            EXPECT_TRUE(copy->isEqual(*c.entry, 0.0));
        }
    }

    // A clone's array owns exactly its size; a string clone shares the representation.
    UT_ValArray<double> roomy;
    // Reserves 40 slots and uses one. The entry built from this array must report a capacity of 1,
    // so the spare slots are dropped as soon as the value is taken in.
    roomy.changeCapacity(40);
    roomy.append(1.0);
    UT_OptionFpreal64Array big(roomy);
    EXPECT_EQ(big.value().capacity(), 1);
    UT_OptionEntryPtr copy;
    // Fills the pointer once from a temporary entry, so that the clone below has to replace an
    // entry already held there.
    string("shared text")->clone(copy);
    const UT_OptionString source(UT_StringHolder("shared text"));
    source.clone(copy);
    // Both sides are char pointers, so this compares addresses and not text. Equal addresses mean
    // that the characters were not copied.
    EXPECT_EQ(copy->getString().c_str(), source.value().c_str());
}

// The get accessors cannot refuse: they return a converted value or a default. A double is cut
// toward zero, so -2.7 gives -2, while NaN gives 0 and 1e300 stops at INT64_MAX. Text is not
// parsed, so "1" gives 0, and an array is not read for its first element, as fetchInt64 would do.
TEST(UT_OptionEntry, AccessorsWithDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        UT_OptionEntryPtr entry;
        bool b;
        int64_t i;
        double d;
    } scalars[] = {
        {integer(-3), true, -3, -3.0},  {integer(0), false, 0, 0.0},
        {boolean(true), true, 1, 1.0},  {real(-2.7), true, -2, -2.7},
        {real(nan), true, 0, nan},      {real(1e300), true, INT64_MAX, 1e300},
        {string("1"), false, 0, 0.0},   {ints({5}), false, 0, 0.0},
    };
    for (const auto& c : scalars)
    {
        SCOPED_TRACE(c.entry->getType());
        EXPECT_EQ(c.entry->getBool(), c.b);
        EXPECT_EQ(c.entry->getInt64(), c.i);
        // NaN is not equal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(c.d))
        {
            EXPECT_TRUE(std::isnan(c.entry->getDouble()));
        }
        else
        {
            EXPECT_EQ(c.entry->getDouble(), c.d);
        }
    }

    // A bool entry has no vector or matrix value, so these calls show the defaults: zeros for a
    // vector, 0 0 0 1 for a quaternion and the identity for a matrix. The fetch functions differ
    // here, since fetchVector4 spreads the same true over four components.
    const UT_OptionEntryPtr b = boolean(true);
    EXPECT_EQ(flat(b->getVector4(), 4), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(flat(b->getQuaternion(), 4), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(flat(b->getMatrix3(), 9), flat(Matrix3(1.0), 9));
    EXPECT_EQ(flat(b->getMatrix4(), 16), flat(Matrix4(1.0), 16));
    // The default string has no representation at all, which is more than being empty.
    EXPECT_EQ(b->getString().rep(), nullptr);
    EXPECT_EQ(b->getString().length(), 0);
    EXPECT_TRUE(b->getInt64Array().isEmpty());
    EXPECT_TRUE(b->getDict().isEmpty());
    EXPECT_TRUE(b->getDictArray().isEmpty());

    // Types with the same number of components can be read through each other's accessors, a
    // quaternion as a four-vector and a UV as a two-vector, in unchanged order.
    const UT_OptionEntryPtr q = (make<Quaternion, 7>)(Quaternion(1, 2, 3, 4));
    EXPECT_EQ(flat(q->getVector4(), 4), (std::vector<double>{1, 2, 3, 4}));
    const UT_OptionEntryPtr uv = (make<Vector2, 10>)(Vector2(5, 6));
    EXPECT_EQ(flat(uv->getVector2(), 2), (std::vector<double>{5, 6}));
    EXPECT_EQ(flat(uv->getUV(), 2), (std::vector<double>{5, 6}));
    // A get accessor does not widen: two components read as three give the zero default, where
    // fetchVector3 would give 5, 6, 0.
    EXPECT_EQ(flat(uv->getVector3(), 3), (std::vector<double>{0, 0, 0}));
    EXPECT_STREQ(raw("raw")->getString().c_str(), "raw");
}

// The fetch functions return whether the entry can supply the kind asked for. A scalar import from
// a number array takes the first element and refuses an empty array, while an array import accepts
// the empty one. Floats are not cut to integers here, so 2.5 refuses fetchInt64. Any non-empty
// text counts as true, even "0".
TEST(UT_OptionEntry, ScalarAndArrayImports)
{
    // Each row: the entry, then what each import gives ("-" for a refusal).
    const struct
    {
        UT_OptionEntryPtr entry;
        const char* int64;
        const char* boolean;
        const char* real;
        const char* string;
        // Filled through a 32-bit array, so a larger integer keeps only its low half: 4294967297
        // is 2^32 + 1 and arrives as 1.
        const char* intArray;
        const char* realArray;
    } cases[] = {
        {integer(4294967297), "4294967297", "1", "4.29497e+09", "-", "1", "4.29497e+09"},
        {boolean(true), "1", "1", "1", "-", "1", "1"},
        {real(2.5), "-", "-", "2.5", "-", "-", "2.5"},
        {string("0"), "-", "1", "-", "0", "-", "-"},
        {string(""), "-", "0", "-", "", "-", "-"},
        {raw("x"), "-", "1", "-", "x", "-", "-"},
        {ints({7, -8}), "7", "1", "7", "-", "7 -8", "7 -8"},
        {ints({}), "-", "-", "-", "-", "", ""},
        {reals({1.5, 2}), "-", "-", "1.5", "-", "-", "1.5 2"},
        {reals({}), "-", "-", "-", "-", "-", ""},
        {strings({"first", "second"}), "-", "-", "-", "first", "-", "-"},
        {strings({}), "-", "-", "-", "-", "-", "-"},
        {(make<Vector3, 11>)(Vector3(1, 2, 3)), "-", "-", "-", "-", "-", "1 2 3"},
        {(make<Matrix2, 15>)(Matrix2(1, 2, 3, 4)), "-", "-", "-", "-", "-", "1 2 3 4"},
        {dict(dictOf(1)), "-", "-", "-", "-", "-", "-"},
    };
    // Prints integer and float arrays alike with %g, which keeps six significant digits, so
    // 4294967297 as a double reads 4.29497e+09. An empty array gives empty text, which stays
    // distinct from the "-" of a refusal.
    auto join = [](const auto& values)
    {
        std::string s;
        char piece[32];
        for (int64_t i = 0; i < values.size(); ++i)
        {
            std::snprintf(piece, sizeof(piece), "%s%g", i ? " " : "", double(values[i]));
            s += piece;
        }
        return s;
    };
    for (const auto& c : cases)
    {
        const UT_OptionEntry& e = *c.entry;
        SCOPED_TRACE(text(e, 0));
        // A marker that no row contains, so a refused import that still wrote to its target would
        // show.
        int64_t i = -99;
        EXPECT_EQ(e.fetchInt64(i) ? std::to_string(i) : "-", c.int64);
        if (!e.fetchInt64(i))
        {
            EXPECT_EQ(i, -99);
        }
        bool b = false;
        EXPECT_EQ(e.fetchBool(b) ? (b ? "1" : "0") : "-", std::string(c.boolean));
        // A one-element array serves as the scalar target, so that join can print it in the same
        // form as the table.
        UT_Array<double> d;
        d.append(-99);
        EXPECT_EQ(e.fetchFloat(d[0]) ? join(d) : "-", c.real);
        UT_StringHolder s("kept");
        // An empty string may hold a null pointer, and building a std::string from null is
        // undefined, so null is turned into empty text first.
        EXPECT_EQ(e.fetchString(s) ? std::string(s.c_str() ? s.c_str() : "") : "-", c.string);
        if (std::string(c.string) == "-")
        {
            EXPECT_STREQ(s.c_str(), "kept");
        }
        UT_Array<int32_t> narrow;
        narrow.append(42); // emptied before filling, kept on refusal
        // A refusal must leave the one marker element in place. If the size has changed the result
        // is "?", which matches no row and so fails the check.
        EXPECT_EQ(e.fetchIntArray(narrow) ? join(narrow) : (narrow.size() == 1 ? "-" : "?"),
                  c.intArray);
        UT_ValArray<int64_t> wide;
        EXPECT_EQ(e.fetchInt64Array(wide), std::string(c.intArray) != "-");
        UT_Array<double> many;
        many.append(42);
        EXPECT_EQ(e.fetchFloatArray(many) ? join(many) : (many.size() == 1 ? "-" : "?"),
                  c.realArray);
        UT_Array<float> floats;
        EXPECT_EQ(e.fetchFloatArray(floats), std::string(c.realArray) != "-");
    }

    // String arrays from strings, and dictionaries from dictionaries.
    UT_StringArray texts;
    // A single string, raw or not, is delivered as an array of one.
    EXPECT_TRUE(raw("one")->fetchStringArray(texts));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_STREQ(texts[0].c_str(), "one");
    // The import replaces the earlier content, so the size is 3 and not 4. The refusal that
    // follows must leave those three in place.
    EXPECT_TRUE(strings({"a", "b", "c"})->fetchStringArray(texts));
    EXPECT_EQ(texts.size(), 3);
    EXPECT_FALSE(integer(1)->fetchStringArray(texts));
    EXPECT_EQ(texts.size(), 3);

    const UT_OptionsHolder first = dictOf(1);
    const UT_OptionEntryPtr array = dicts({first, dictOf(2)});
    UT_OptionsHolder holder;
    EXPECT_TRUE(array->fetchDict(holder));
    // Compares the dictionary pointers, so the import must share the dictionary of the first
    // element; an equal copy would fail.
    EXPECT_EQ(holder.get(), first.get());
    EXPECT_FALSE(dicts({})->fetchDict(holder));
    UT_Array<UT_OptionsHolder> holders;
    EXPECT_TRUE(dict(first)->fetchDictArray(holders));
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders[0].get(), first.get());
    EXPECT_TRUE(array->fetchDictArray(holders));
    EXPECT_EQ(holders.size(), 2);
    EXPECT_FALSE(string("x")->fetchDict(holder));
}

// A scalar fills all components of a vector and the diagonal of a matrix, but is refused as a
// quaternion. A shorter vector is widened with 0 for the third component and 1 for the fourth, so
// (1, 2) becomes 1 2 0 1, while a longer one is not cut. An array gives its leading elements and
// must have enough of them. Matrix2 and Vector4 do not convert into each other, though both hold
// four numbers.
TEST(UT_OptionEntry, FixedSizeImports)
{
    // Each row: the entry, then the components each import gives, none for a refusal.
    using V = std::vector<double>;
    // An empty list can stand for a refusal because a successful import yields at least two
    // components.
    const V no;
    const struct
    {
        UT_OptionEntryPtr entry;
        V v2, v3, v4, quat, m2;
    } cases[] = {
        {integer(3), {3, 3}, {3, 3, 3}, {3, 3, 3, 3}, no, {3, 0, 0, 3}},
        {boolean(true), {1, 1}, {1, 1, 1}, {1, 1, 1, 1}, no, {1, 0, 0, 1}},
        {(make<Vector2, 10>)(Vector2(1, 2)), {1, 2}, {1, 2, 0}, {1, 2, 0, 1}, no, no},
        {(make<Vector2, 4>)(Vector2(1, 2)), {1, 2}, {1, 2, 0}, {1, 2, 0, 1}, no, no},
        {(make<Vector3, 11>)(Vector3(1, 2, 3)), no, {1, 2, 3}, {1, 2, 3, 1}, no, no},
        {(make<Vector4, 6>)(Vector4(1, 2, 3, 4)), no, no, {1, 2, 3, 4}, {1, 2, 3, 4}, no},
        {(make<Quaternion, 7>)(Quaternion(1, 2, 3, 4)), no, no, {1, 2, 3, 4}, {1, 2, 3, 4}, no},
        {reals({1, 2, 3}), {1, 2}, {1, 2, 3}, no, no, no},
        {ints({1, 2, 3, 4, 5}), {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {reals({1}), no, no, no, no, no},
        {string("1 2"), no, no, no, no, no},
        {(make<Matrix2, 15>)(Matrix2(1, 2, 3, 4)), no, no, no, no, {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        const UT_OptionEntry& e = *c.entry;
        SCOPED_TRACE(text(e, 0));
        // The targets start at -9, a value absent from the table, so an import that reports
        // success without writing is caught.
        Vector2 v2(-9.0);
        EXPECT_EQ(e.fetchVector2(v2) ? flat(v2, 2) : no, c.v2);
        Vector3 v3(-9.0);
        EXPECT_EQ(e.fetchVector3(v3) ? flat(v3, 3) : no, c.v3);
        Vector4 v4(-9, -9, -9, -9);
        EXPECT_EQ(e.fetchVector4(v4) ? flat(v4, 4) : no, c.v4);
        if (c.v4.empty())
        {
            EXPECT_EQ(flat(v4, 4), V(4, -9.0)) << "left as it was";
        }
        Quaternion q(-9, -9, -9, -9);
        EXPECT_EQ(e.fetchQuaternion(q) ? flat(q, 4) : no, c.quat);
        Matrix2 m2(-9.0);
        EXPECT_EQ(e.fetchMatrix2(m2) ? flat(m2, 4) : no, c.m2);
    }

    // Starts from a different diagonal, so the 3 on the diagonal can only come from the import.
    Matrix3 m3(-1.0);
    EXPECT_TRUE(integer(3)->fetchMatrix3(m3));
    EXPECT_EQ(flat(m3, 9), flat(Matrix3(3.0), 9));
    // Eight numbers are one short of a 3 by 3 matrix. The import is refused as a whole and the
    // earlier matrix stays, with no partial fill.
    EXPECT_FALSE(reals({1, 2, 3, 4, 5, 6, 7, 8})->fetchMatrix3(m3));
    EXPECT_EQ(flat(m3, 9), flat(Matrix3(3.0), 9));
    EXPECT_TRUE(reals({1, 2, 3, 4, 5, 6, 7, 8, 9})->fetchMatrix3(m3));
    // Elements fill the matrix row by row, so the second one lands in row 0, column 1.
    EXPECT_EQ(m3(0, 1), 2.0);
    // A float array shorter than the target blocks the later cases, an int array too.
    Matrix4 m4(0.0);
    EXPECT_TRUE(real(2.0)->fetchMatrix4(m4));
    EXPECT_EQ(flat(m4, 16), flat(Matrix4(2.0), 16));
    EXPECT_FALSE(ints({1, 2, 3})->fetchMatrix4(m4));
    // Unlike a short vector, a smaller matrix is not widened to a larger one.
    EXPECT_FALSE((make<Matrix3, 8>)(Matrix3(1.0))->fetchMatrix4(m4));
    EXPECT_TRUE((make<Matrix4, 9>)(Matrix4(5.0))->fetchMatrix4(m4));
    EXPECT_EQ(flat(m4, 16), flat(Matrix4(5.0), 16));
    UT_Array<double> components;
    EXPECT_TRUE((make<Matrix3, 8>)(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9))->fetchFloatArray(components));
    EXPECT_EQ(flat(components, 9), (V{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(UT_OptionEntry, ValueTextInThreeStyles)
{
    UT_Options inner;
    inner.setInt64("a", 1);
    const struct
    {
        UT_OptionEntryPtr entry;
        // Style 0 groups the digits of a single integer with commas, but not those inside an
        // array, where 1234567 stays as it is. A lone string appears without quotes or escapes,
        // while strings in an array are quoted.
        const char* style0;
        // Style 1 reads like Python: True and False, and tuples in which a single element keeps
        // its comma, as in (5,). Strings are quoted and escaped, with the byte C3 written as \xc3,
        // but a raw string is left bare.
        const char* style1;
        // Style 2 separates the parts with spaces and uses no brackets around them, so an empty
        // array gives empty text. Here a raw string is quoted too. Arrays of floats print 0.1 with
        // 17 digits in each style, while a quaternion shows 1.0000001 as 1.
        const char* style2;
    } cases[] = {
        {integer(1234567), "1,234,567", "1234567", "1234567"},
        {integer(-1234), "-1,234", "-1234", "-1234"},
        {boolean(true), "1", "True", "1"},
        {boolean(false), "0", "False", "0"},
        {real(0.1), "0.1", "0.1", "0.1"},
        {real(1e20), "1e+20", "1e+20", "1e+20"},
        {string("ab"), "ab", "\"ab\"", "\"ab\""},
        {string("a\"\\\n\xC3"), "a\"\\\n\xC3", "\"a\\\"\\\\\\n\\xc3\"", "\"a\\\"\\\\\\n\\xc3\""},
        {string(""), "", "\"\"", "\"\""},
        {raw("ab"), "ab", "ab", "\"ab\""},
        {(make<Vector2, 4>)(Vector2(1, 2.5)), "[1, 2.5]", "(1,2.5)", "1 2.5"},
        {(make<Vector3, 11>)(Vector3(1, 2, 3)), "[1, 2, 3]", "(1,2,3)", "1 2 3"},
        {(make<Vector4, 6>)(Vector4(0.1, 2, 3, 4)), "[0.1, 2, 3, 4]", "(0.1,2,3,4)", "0.1 2 3 4"},
        {(make<Quaternion, 7>)(Quaternion(0.1, 0, 0, 1)), "[0.1, 0, 0, 1]", "(0.1,0,0,1)", "0.1 0 0 1"},
        {(make<Quaternion, 7>)(Quaternion(1.0000001, 0, 0, 1)), "[1, 0, 0, 1]", "(1,0,0,1)", "1 0 0 1"},
        {(make<Matrix2, 15>)(Matrix2(1, 2, 3, 4)), "[[1, 2] [3, 4]]", "(1,2,3,4)", "1 2 3 4"},
        {(make<Matrix3, 8>)(Matrix3(2.0)), "[[2, 0, 0] [0, 2, 0] [0, 0, 2]]", "(2,0,0,0,2,0,0,0,2)", "2 0 0 0 2 0 0 0 2"},
        {(make<Matrix4, 9>)(Matrix4(1.0)),
         "[[1, 0, 0, 0] [0, 1, 0, 0] [0, 0, 1, 0] [0, 0, 0, 1]]",
         "(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
        {ints({5}), "[5]", "(5,)", "5"},
        {ints({}), "[]", "()", ""},
        {ints({1234567, -2}), "[1234567, -2]", "(1234567,-2)", "1234567 -2"},
        {reals({0.1}), "[0.10000000000000001]", "(0.10000000000000001,)", "0.10000000000000001"},
        {strings({"x", "y z"}), "[\"x\", \"y z\"]", "(\"x\",\"y z\")", "\"x\" \"y z\""},
        {dict(UT_OptionsHolder(inner)), "{'a':1,}", "{'a':1,}", "{'a':1,}"},
        {dict(UT_OptionsHolder()), "{}", "{}", "{}"},
        {dicts({UT_OptionsHolder(inner), UT_OptionsHolder()}), "[{'a':1,}, {}]", "({'a':1,},{})", "{'a':1,} {}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.style0);
        EXPECT_EQ(text(*c.entry, 0), c.style0);
        EXPECT_EQ(text(*c.entry, 1), c.style1);
        EXPECT_EQ(text(*c.entry, 2), c.style2);
    }

    // The buffer is replaced; a bare entry or another style fails with it empty, and the
    // mutable form then holds null text.
    UT_TextBuffer out;
    out.append("old", 3);
    EXPECT_TRUE(integer(7)->formatValue(0, out));
    EXPECT_STREQ(out.c_str(), "7");
    UT_OptionEntry bare;
    // The buffer still holds "7" from the call above, so the zero length below shows that a failed
    // call clears it.
    EXPECT_FALSE(bare.formatValue(0, out));
    EXPECT_EQ(out.length(), 0);
    EXPECT_FALSE(integer(7)->formatValue(3, out));
    UT_MutableString ms("x");
    EXPECT_TRUE(boolean(true)->formatValueString(1, ms));
    EXPECT_STREQ(ms.c_str(), "True");
    EXPECT_FALSE(bare.formatValueString(1, ms));
    // The string held "True" before the failed call, so a null buffer shows that the old text was
    // dropped and not kept.
    EXPECT_EQ(ms.buffer(), nullptr);
}

// Equal entries must hash alike, or a lookup or comparison that tests hashes first would miss
// them. The reverse is not required, and some of these cases show unequal entries sharing a hash.
TEST(UT_OptionEntry, HashesOfEqualEntriesAgree)
{
    // W32(type) ^ v, by the published integer hashes.
    EXPECT_EQ(boolean(true)->hash(), UT_ElementHash::mix32(1) ^ 1u);
    // The value of an integer is mixed before it is combined with the type, whereas a bool goes in
    // as a plain 0 or 1 and a string through its own hash.
    EXPECT_EQ(integer(5)->hash(), UT_ElementHash::mix32(0) ^ UT_ElementHash::mix32(5));
    EXPECT_EQ(string("ab")->hash(), UT_ElementHash::mix32(3) ^ UT_StringHolder("ab").hash());

    // Upper 32 bits of an int and the lowest four bits of a double are not hashed.
    EXPECT_EQ(integer(5)->hash(), integer(5 + (int64_t(1) << 32))->hash());
    // The comparison looks at all 64 bits, so the two values that hash alike above are still told
    // apart.
    EXPECT_FALSE(integer(5)->isEqual(*integer(5 + (int64_t(1) << 32)), 0.0));
    const double one = 1.0;
    // The next double after 1.0 differs only in its lowest bit, which lies among the bits left out
    // of the hash. The change to 1.5 sets a high bit of the mantissa and must show.
    const double next = std::nextafter(one, 2.0);
    EXPECT_EQ(real(one)->hash(), real(next)->hash());
    EXPECT_NE(real(1.0)->hash(), real(1.5)->hash());
    // +0 and -0 compare equal, so they hash alike, alone, in vectors and in arrays.
    EXPECT_TRUE(real(0.0)->isEqual(*real(-0.0), 0.0));
    EXPECT_EQ(real(0.0)->hash(), real(-0.0)->hash());
    EXPECT_EQ((make<Vector2, 4>)(Vector2(0.0, 1))->hash(), (make<Vector2, 4>)(Vector2(-0.0, 1))->hash());
    EXPECT_EQ(reals({-0.0})->hash(), reals({0.0})->hash());
    // The type takes part, and the component order.
    EXPECT_NE((make<Vector2, 4>)(Vector2(1, 2))->hash(), (make<Vector2, 10>)(Vector2(1, 2))->hash());
    EXPECT_NE((make<Vector2, 4>)(Vector2(1, 2))->hash(), (make<Vector2, 4>)(Vector2(2, 1))->hash());
    EXPECT_NE(ints({1, 2})->hash(), ints({2, 1})->hash());
    // An added empty string must change the hash, so the element count or position has to take
    // part and not just the characters.
    EXPECT_NE(strings({"a"})->hash(), strings({"a", ""})->hash());
    // The two dictionaries are built separately, so equal hashes must come from their content and
    // not from an address.
    EXPECT_EQ(dict(dictOf(1))->hash(), dict(dictOf(1))->hash());
    EXPECT_NE(dict(dictOf(1))->hash(), dict(dictOf(2))->hash());
    EXPECT_EQ(dicts({dictOf(1), dictOf(2)})->hash(), dicts({dictOf(1), dictOf(2)})->hash());

    // Two dictionaries whose only difference is the sign of a zero: equal and alike hashed,
    // so the holder's hash test cannot split them.
    UT_Options plus, minus;
    plus.setEntry("z", real(0.0));
    minus.setEntry("z", real(-0.0));
    const UT_OptionsHolder hp(plus), hm(minus);
    EXPECT_EQ(hp.hash(), hm.hash());
    EXPECT_TRUE(hp == hm);
}

// The tolerance applies to single floats and, component by component, to fixed-size values such as
// vectors and matrices. Arrays compare exactly, so 1.0 and 1.0000001 differ in an array even under
// 1.0. Entries of different types are unequal whatever the tolerance. Infinity must equal itself
// although the difference of two infinities is NaN, so a test of the difference alone would not
// do.
TEST(UT_OptionEntry, ComparisonUnderATolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        UT_OptionEntryPtr a, b;
        double tolerance;
        bool equal;
    } cases[] = {
        {real(1.0), real(1.4), 0.5, true},
        {real(1.0), real(1.6), 0.5, false},
        {real(nan), real(nan), 1.0, false},
        {real(inf), real(inf), 0.0, true},
        {real(1.0), integer(1), 1.0, false},
        {integer(3), integer(3), 0.0, true},
        {boolean(true), boolean(false), 1.0, false},
        {string("a"), string("a"), 0.0, true},
        {string("a"), raw("a"), 0.0, false},
        {raw("a"), raw("a"), 0.0, true},
        {(make<Vector3, 5>)(Vector3(1, 2, 3)), (make<Vector3, 5>)(Vector3(1, 2, 3.1)), 0.2, true},
        {(make<Vector3, 5>)(Vector3(1, 2, 3)), (make<Vector3, 5>)(Vector3(1, 2.5, 3)), 0.2, false},
        {(make<Matrix4, 9>)(Matrix4(1.0)), (make<Matrix4, 9>)(Matrix4(1.001)), 0.01, true},
        {reals({1.0}), reals({1.0000001}), 1.0, false},
        {reals({1.0, 2.0}), reals({1.0, 2.0}), 0.0, true},
        {reals({nan}), reals({nan}), 1.0, false},
        {reals({1.0}), reals({1.0, 1.0}), 1.0, false},
        {ints({1, 2}), ints({1, 2}), 0.0, true},
        {ints({1, 2}), ints({1, 3}), 5.0, false},
        {strings({"a", "b"}), strings({"a", "b"}), 0.0, true},
        {strings({"a", "b"}), strings({"a"}), 0.0, false},
        {dict(dictOf(1)), dict(dictOf(1)), 0.0, true},
        {dicts({dictOf(1)}), dicts({dictOf(1)}), 0.0, true},
        {dicts({dictOf(1)}), dicts({dictOf(2)}), 10.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(text(*c.a, 0) + " vs " + text(*c.b, 0));
        EXPECT_EQ(c.a->isEqual(*c.b, c.tolerance), c.equal);
        // The comparison must give the same answer with the sides swapped.
        EXPECT_EQ(c.b->isEqual(*c.a, c.tolerance), c.equal);
        // Only exact equality promises equal hashes. Under a tolerance of 0.5 the values 1.0 and
        // 1.4 compare equal, yet their hashes are free to differ.
        if (c.equal && c.tolerance == 0.0)
        {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }

    // A float array holding NaN equals itself only as the same entry.
    const UT_OptionEntryPtr withNan = reals({nan});
    // The same object is on both sides, so the result rests on identity; the table above shows two
    // separate arrays of NaN comparing unequal.
    EXPECT_TRUE(withNan->isEqual(*withNan, 0.0));
    EXPECT_FALSE(real(nan)->isEqual(*real(nan), 0.0));

    // Nested dictionaries compare exactly whatever the tolerance.
    UT_Options a, b;
    a.setEntry("x", real(1.0));
    b.setEntry("x", real(1.001));
    // At the top level the tolerance reaches the entries, so 1.0 and 1.001 match. Wrapped as
    // dictionary entries below, the same two dictionaries differ.
    EXPECT_TRUE(a.isEqual(b, 1.0));
    EXPECT_FALSE(dict(UT_OptionsHolder(a))->isEqual(*dict(UT_OptionsHolder(b)), 1.0));
}
