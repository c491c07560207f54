// Package values and versions: version texts, matching and order, the three comparisons by
// pair of types (with the pairs they refuse), and values as text.
#include <UT/UT_PackageValue.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

using UT_Package::utils::QVersion;
using UT_Package::utils::Value;

namespace
{

std::string text(const Value& v)
{
    // The buffer starts with old content, so a toText that appended instead of replacing would
    // show up in every comparison, even that of an empty value.
    UT_TextBuffer out;
    out.append("stale", 5);
    Value::toText(v, out);
    return std::string(out.c_str(), static_cast<size_t>(out.length()));
}

/// The message of the runtime_error that f throws, or "" when it throws none.
std::string failure(const std::function<void()>& f)
{
    // Just runtime_error is turned into text. An exception of another type leaves this function
    // and fails the test, so a wrong type cannot pass for a wrong message.
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

// The complete version that the tests below compare against; all four components are given, so
// none of them is -1.
const QVersion theProduct{19, 0, 622, 0};

} // namespace

TEST(UT_PackageValue, VersionsFromText)
{
    // Text is cut at the dots and empty pieces are skipped, so "..19...5." gives 19 and 5. A piece
    // counts up to its first character that is no digit: "7b" is 7 and "x" is 0. Numbers too large
    // stop at INT32_MAX, and components not given are -1. A fifth piece makes the whole version
    // missing instead of being dropped.
    struct Case
    {
        const char* text;
        QVersion expected;
    } cases[] = {
        {"19.0", {19, 0, -1, -1}},
        {"19.0.622", {19, 0, 622, -1}},
        {"19.0.622.7", {19, 0, 622, 7}},
        {"19.x", {19, 0, -1, -1}},
        {"1.2.3.4.5", {-1, -1, -1, -1}},
        {"..19...5.", {19, 5, -1, -1}},
        {"19.-2. 3", {19, -2, 3, -1}},
        {"7b.99999999999", {7, INT32_MAX, -1, -1}},
        {"", {-1, -1, -1, -1}},
        {"...", {-1, -1, -1, -1}},
        {nullptr, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVersion::fromText(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(UT_PackageValue, VersionMatchingAndOrder)
{
    // The pattern's missing components match anything; its major never does.
    EXPECT_TRUE(theProduct.matches({19, -1, -1, -1}));
    EXPECT_TRUE(theProduct.matches({19, 0, 622, -1}));
    EXPECT_FALSE(theProduct.matches({19, 0, 621, -1}));
    EXPECT_FALSE(theProduct.matches({-1, -1, -1, -1}));
    // Matching has a direction: here the missing components are on the side being tested, and -1
    // does not fit the pattern's 0.
    EXPECT_FALSE((QVersion{19, -1, -1, -1}).matches(theProduct));

    EXPECT_TRUE((QVersion{19, 0, 622, -1}) < theProduct); // -1 sorts below 0
    EXPECT_TRUE(theProduct < (QVersion{19, 5, -1, -1}));
    // Components compare as numbers from the major down, so 2 comes before 10 and the nines after
    // it do not count.
    EXPECT_TRUE((QVersion{2, 9, 9, 9}) < (QVersion{10, 0, 0, 0}));
    // The order is strict, as sorting needs: a version is not less than itself.
    EXPECT_FALSE(theProduct < theProduct);
}

TEST(UT_PackageValue, IsEqualByPairOfTypes)
{
    const Value version(theProduct);
    struct Case
    {
        Value a, b;
        bool ignoreCase, expected;
    } cases[] = {
        {Value("ABC"), Value("abc"), true, true},
        {Value("ABC"), Value("abc"), false, false},
        {Value("abc"), Value("abcd"), true, false},
        {Value("\xc3\xa9"), Value("\xc3\x89"), true, false}, // only ASCII letters fold
        {Value(""), Value(""), false, true},
        {Value(int64_t{5}), Value(int64_t{5}), false, true},
        {Value(2.5), Value(2.5), false, true},
        {Value(std::nan("")), Value(std::nan("")), false, false},
        {Value(true), Value(false), false, false},
        {version, Value("19"), false, true},
        {Value("19"), version, false, false}, // the version is the pattern: nothing is missing
        {version, Value("20.0"), false, false},
        {version, Value(QVersion{19, -1, -1, -1}), false, true},
        {Value("19.0.622.0"), version, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value::isEqual(c.a, c.b, c.ignoreCase), c.expected)
            << text(c.a) << " == " << text(c.b);
}

TEST(UT_PackageValue, IsGreaterAndIsLess)
{
    const Value version(theProduct);
    // There is no ignoreCase for ordering: 'a' is 0x61 and 'A' is 0x41, so lower case is the
    // greater.
    EXPECT_TRUE(Value::isGreater(Value("abc"), Value("ABC")));
    EXPECT_FALSE(Value::isGreater(Value("ABC"), Value("abc")));
    // When one text begins with the whole of the other, the longer one is greater.
    EXPECT_TRUE(Value::isGreater(Value("ab"), Value("a")));
    EXPECT_TRUE(Value::isGreater(Value("\x80"), Value("z"))); // bytes compare unsigned
    EXPECT_FALSE(Value::isGreater(Value("a"), Value("a")));
    EXPECT_TRUE(Value::isLess(Value(""), Value("a")));
    EXPECT_TRUE(Value::isLess(Value("z"), Value("\x80")));

    // "19.0.622" parses to 19.0.622.-1, and 0 is greater than -1 in the last place. Ordering knows
    // no wildcards, so a version can be greater than a text that isEqual accepts as its match.
    EXPECT_TRUE(Value::isGreater(version, Value("19.0.622")));
    EXPECT_TRUE(Value::isGreater(version, Value("19.0")));
    EXPECT_FALSE(Value::isGreater(Value("19.0"), version));
    EXPECT_TRUE(Value::isGreater(Value("20"), version)); // a text on the left is a version too
    EXPECT_TRUE(Value::isLess(version, Value("19.5")));
    EXPECT_TRUE(Value::isLess(Value("19.0.622"), version));
    EXPECT_FALSE(Value::isLess(version, version));
    EXPECT_TRUE(Value::isGreater(version, Value(""))); // no piece: every component -1

    EXPECT_TRUE(Value::isGreater(Value(2.0), Value(1.5)));
    EXPECT_TRUE(Value::isLess(Value(-1.0), Value(0.0)));
    // NaN compares false with every number; it is no error, unlike the pairs in the next test.
    EXPECT_FALSE(Value::isLess(Value(std::nan("")), Value(0.0)));
}

TEST(UT_PackageValue, UnsupportedPairsThrow)
{
    // The full texts are compared, and they differ in more than the method's name: isEqual says
    // "type", the other two say "types".
    const std::string equal = "utils::Value::isEqual: unsupported type";
    const std::string greater = "utils::Value::isGreater: unsupported types";
    const std::string less = "utils::Value::isLess: unsupported types";
    const Value version(theProduct), empty, s("x"), b(true), i(int64_t{1}), d(1.0);

    EXPECT_EQ(failure([&] { Value::isEqual(s, b, true); }), equal);
    EXPECT_EQ(failure([&] { Value::isEqual(empty, s, true); }), equal);
    // Two values that hold nothing are not equal either; the comparison is refused.
    EXPECT_EQ(failure([&] { Value::isEqual(empty, empty, false); }), equal);
    // Integers and doubles are not converted into each other, so 1 and 1.0 cannot be compared.
    EXPECT_EQ(failure([&] { Value::isEqual(i, d, false); }), equal);
    // Text is parsed when it meets a version, but a bool is not.
    EXPECT_EQ(failure([&] { Value::isEqual(version, b, false); }), equal);
    EXPECT_EQ(failure([&] { Value::isGreater(b, b); }), greater);
    EXPECT_EQ(failure([&] { Value::isGreater(version, b); }), greater);
    // Integers can be tested for equality but have no order here, even among themselves.
    EXPECT_EQ(failure([&] { Value::isGreater(i, i); }), greater);
    EXPECT_EQ(failure([&] { Value::isGreater(s, empty); }), greater);
    EXPECT_EQ(failure([&] { Value::isLess(i, i); }), less);
    EXPECT_EQ(failure([&] { Value::isLess(d, s); }), less);
    EXPECT_EQ(failure([&] { Value::isLess(empty, version); }), less);
}

TEST(UT_PackageValue, ValuesAsText)
{
    EXPECT_EQ(text(Value(true)), "1");
    EXPECT_EQ(text(Value(false)), "0");
    EXPECT_EQ(text(Value()), "");
    EXPECT_EQ(text(Value("a b")), "a b");
    EXPECT_EQ(text(Value(int64_t{-42})), "-42");
    EXPECT_EQ(text(Value(0.5)), "0.5");
    EXPECT_EQ(text(Value(theProduct)), "19.0.622.0");
    // Missing components are written out as -1, so the text always shows four numbers.
    EXPECT_EQ(text(Value(QVersion::fromText("19.0"))), "19.0.-1.-1");
}

TEST(UT_PackageValue, TypedAccessors)
{
    const Value s("text");
    EXPECT_TRUE(s.holds<std::string>());
    EXPECT_EQ(s.asString(), "text");
    // get answers a wrong type with a null pointer, while the as... accessors throw. Code that is
    // unsure of the type should ask with get or holds.
    EXPECT_EQ(s.get<bool>(), nullptr);
    EXPECT_THROW(s.asBool(), boost::bad_any_cast);
    EXPECT_THROW(Value().asVersion(), boost::bad_any_cast);
    // A null C string is stored as an empty text, not as an empty value; asString would throw on
    // the latter.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).asString(), "");

    // Copies clone: changing one leaves the other.
    Value a("one");
    Value b = a;
    // any() gives write access to what the value holds, so a shared content would change b as
    // well.
    a.any() = std::string("two");
    EXPECT_EQ(b.asString(), "one");
}
