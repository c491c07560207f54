/// Values and versions of the package system.
///
/// Every typed value the package system works with (a setting read from a package file, a
/// package variable, the result of a condition) is one `UT_Package::utils::Value`: a Boost.Any
/// that is empty or holds exactly one bool, std::string, double, int64_t or `QVersion`. The
/// expression language compares values with the three operations below, which know which
/// pairs of types they can compare and throw std::runtime_error for any other pair:
///
///     using UT_Package::utils::Value;
///     Value os("Windows"), version(UT_Package::utils::theProductVersion);
///     Value::isEqual(os, Value("windows"), true);        // true: case ignored
///     Value::isGreater(version, Value("19.0"));          // true: 19.0.622.0 > 19.0
///     Value::isLess(Value(true), Value(false));          // throws "...: unsupported types"
///
/// A version is four int32 components, major, minor, build and patch; -1 marks a component
/// that was not given. When a version is compared for equality the right operand is the
/// pattern: its missing components match anything, its major must always match.
#pragma once

#include <boost/any.hpp>

#include <cstdint>
#include <string>
#include <typeinfo>

class UT_TextBuffer;

namespace UT_Package::utils
{

/// A four-component version {major, minor, build, patch}; -1 marks a missing component.
struct QVersion
{
    int32_t major = -1;
    int32_t minor = -1;
    int32_t build = -1;
    int32_t patch = -1;

    /// Reads a version text: the pieces between '.' (empty pieces skipped) give major, minor,
    /// build and patch in turn, each read as a base-10 integer that stops at its first
    /// non-digit (no digit reads 0, values beyond int32 are clamped); the components without a
    /// piece stay -1. More than four pieces, or none (a null, empty or all-dots text), give a
    /// version with all four components -1.
    ///
    ///     "19.0" -> 19 0 -1 -1    "19.x" -> 19 0 -1 -1    "1.2.3.4.5" -> -1 -1 -1 -1
    static QVersion fromText(const char* text) noexcept;

    /// Equality with a pattern: the majors must be equal (whatever the pattern's is); each
    /// other component of the pattern that is -1 matches anything, any other must be equal.
    bool matches(const QVersion& pattern) const noexcept;

    /// The version order: the first component (major, minor, build, patch) in which the two
    /// differ decides, as signed integers, so a missing component sorts below every given one.
    bool operator<(const QVersion& other) const noexcept;

    bool operator==(const QVersion& other) const noexcept = default;
};

/// The version of the product this build belongs to.
inline constexpr QVersion theProductVersion{19, 0, 622, 0};

/// The dynamically typed value: empty, or one bool, std::string, double, int64_t or QVersion,
/// copied by cloning. The typed accessors throw boost::bad_any_cast for any other type (and
/// for an empty value); the comparisons test the type before they read.
class Value
{
public:
    Value() noexcept = default;
    Value(bool value) : myValue(value) {}
    Value(std::string text) : myValue(std::move(text)) {}
    /// A string value; a null text gives the empty string.
    Value(const char* text) : myValue(std::string(text ? text : "")) {}
    Value(double value) : myValue(value) {}
    Value(int64_t value) : myValue(value) {}
    Value(const QVersion& version) : myValue(version) {}
    /// Not provided: an int would silently pick one of bool, double or int64_t.
    Value(int) = delete;

    bool empty() const noexcept { return myValue.empty(); }
    const std::type_info& type() const noexcept { return myValue.type(); }
    void clear() noexcept { myValue = boost::any(); }

    /// Whether the value holds a T (exactly that type).
    template <typename T> bool holds() const noexcept { return myValue.type() == typeid(T); }
    /// The held T, or null when the value holds something else or nothing.
    template <typename T> const T* get() const noexcept { return boost::any_cast<T>(&myValue); }

    bool asBool() const { return boost::any_cast<bool>(myValue); }
    const std::string& asString() const { return boost::any_cast<const std::string&>(myValue); }
    double asDouble() const { return boost::any_cast<double>(myValue); }
    int64_t asInt64() const { return boost::any_cast<int64_t>(myValue); }
    const QVersion& asVersion() const { return boost::any_cast<const QVersion&>(myValue); }

    /// The Boost.Any itself.
    const boost::any& any() const noexcept { return myValue; }
    boost::any& any() noexcept { return myValue; }

    /// Equality by the pair of held types: two strings (ignoreCase compares the bytes after
    /// upper-casing ASCII letters), two int64s, two doubles (NaN equals nothing), two bools, or
    /// a version and a version or version text, where b is the pattern (QVersion::matches).
    /// Any other pair, or an empty side: std::runtime_error
    /// "utils::Value::isEqual: unsupported type".
    static bool isEqual(const Value& a, const Value& b, bool ignoreCase);

    /// a > b for two strings (byte order over the common length, then the longer), two versions
    /// or a version and a version text, or two doubles. Any other pair: std::runtime_error
    /// "utils::Value::isGreater: unsupported types".
    static bool isGreater(const Value& a, const Value& b);

    /// a < b, the mirror of isGreater. Any other pair: std::runtime_error
    /// "utils::Value::isLess: unsupported types".
    static bool isLess(const Value& a, const Value& b);

    /// Replaces out's text by the value as text: a double or int64 as "{}" writes it, a bool as
    /// "1" or "0", a string as itself, a version as "major.minor.build.patch" (-1 for a missing
    /// component); an empty value leaves out empty.
    static void toText(const Value& value, UT_TextBuffer& out);

private:
    boost::any myValue;
};

} // namespace UT_Package::utils
