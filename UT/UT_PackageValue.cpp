/*
 * Reads versions from text, compares typed values and writes a value as text. Equality first looks
 * for two operands of the same type, while the order tests start with two texts; a pair with a
 * version on one side is then compared as versions, a text on the other side being converted by
 * QVersion::fromText. A pair that fits no route ends in std::runtime_error, so callers must be
 * ready for a throw. No state is kept between calls.
 */
#include "UT_PackageValue.h"

#include "UT_NumberParse.h"
#include "UT_TextBuffer.h"

#include <cstring>
#include <stdexcept>

namespace UT_Package::utils
{

// --- Versions ---------------------------------------------------------------------------------

QVersion QVersion::fromText(const char* text) noexcept
{
    QVersion version;
    if (!text)
        return version;

    int32_t* const components[4] = {&version.major, &version.minor, &version.build,
                                     &version.patch};
    // Counts the components filled so far and so indexes the next one. A skipped '.' does not
    // advance it: "1..2" gives major 1 and minor 2.
    int count = 0;
    for (const char* c = text; *c;)
    {
        if (*c == '.')
        {
            ++c;
            continue;
        }
        // A fifth piece rejects the whole text, and the fresh version drops the four components
        // already stored. "1.2.3.4." still passes, because its last dot starts no piece.
        if (count == 4)
            return QVersion();
        // The integer reader stops at the '.' that ends the piece, so it reads the piece in
        // place; a piece without digits reads as 0.
        int32_t value = 0;
        UTparseInteger(c, nullptr, &value, 10, 0);
        *components[count++] = value;
        // Moves past whatever the integer reader left in the piece, so "19x5.1" reads 19, skips
        // "x5" and goes on with minor 1.
        while (*c && *c != '.')
            ++c;
    }
    return version;
}

bool QVersion::matches(const QVersion& pattern) const noexcept
{
    if (major != pattern.major)
        return false;
    return (pattern.minor == -1 || minor == pattern.minor) &&
           (pattern.build == -1 || build == pattern.build) &&
           (pattern.patch == -1 || patch == pattern.patch);
}

bool QVersion::operator<(const QVersion& other) const noexcept
{
    if (major != other.major)
        return major < other.major;
    if (minor != other.minor)
        return minor < other.minor;
    if (build != other.build)
        return build < other.build;
    return patch < other.patch;
}

// --- Comparisons ------------------------------------------------------------------------------

namespace
{

char ut_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ut_sameText(const std::string& a, const std::string& b, bool ignoreCase)
{
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return std::memcmp(a.data(), b.data(), a.size()) == 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (ut_upper(a[i]) != ut_upper(b[i]))
            return false;
    return true;
}

/// Byte order of two texts (unsigned bytes; on a common prefix the shorter sorts first).
int ut_textOrder(const std::string& a, const std::string& b)
{
    return a.compare(b);
}

/// The two operands as versions when one is a version and the other a version or a version
/// text; false for any other pair.
bool ut_asVersions(const Value& a, const Value& b, QVersion& va, QVersion& vb)
{
    // Two texts are turned away here even if both look like versions; at least one side must
    // already hold a QVersion.
    const QVersion* pa = a.get<QVersion>();
    const QVersion* pb = b.get<QVersion>();
    if (!pa && !pb)
        return false;
    if (pa)
        va = *pa;
    else if (const std::string* sa = a.get<std::string>())
        va = QVersion::fromText(sa->c_str());
    else
        return false;
    if (pb)
        vb = *pb;
    else if (const std::string* sb = b.get<std::string>())
        vb = QVersion::fromText(sb->c_str());
    else
        return false;
    return true;
}

} // namespace

bool Value::isEqual(const Value& a, const Value& b, bool ignoreCase)
{
    if (const std::string* sa = a.get<std::string>())
    {
        if (const std::string* sb = b.get<std::string>())
            return ut_sameText(*sa, *sb, ignoreCase);
    }
    else if (const int64_t* ia = a.get<int64_t>())
    {
        if (const int64_t* ib = b.get<int64_t>())
            return *ia == *ib;
    }
    else if (const double* da = a.get<double>())
    {
        if (const double* db = b.get<double>())
            return *da == *db;
    }
    else if (const bool* ba = a.get<bool>())
    {
        if (const bool* bb = b.get<bool>())
            return *ba == *bb;
    }
    QVersion va, vb;
    if (ut_asVersions(a, b, va, vb))
        return va.matches(vb);
    throw std::runtime_error("utils::Value::isEqual: unsupported type");
}

bool Value::isGreater(const Value& a, const Value& b)
{
    const std::string* sa = a.get<std::string>();
    const std::string* sb = b.get<std::string>();
    // Two texts are ordered byte by byte, not as numbers: "9.5" is greater than "19.0" because '9'
    // > '1'. One operand must hold a QVersion to get the version order.
    if (sa && sb)
        return ut_textOrder(*sa, *sb) > 0;
    QVersion va, vb;
    if (ut_asVersions(a, b, va, vb))
        return vb < va;
    const double* da = a.get<double>();
    const double* db = b.get<double>();
    if (da && db)
        return *da > *db;
    throw std::runtime_error("utils::Value::isGreater: unsupported types");
}

bool Value::isLess(const Value& a, const Value& b)
{
    const std::string* sa = a.get<std::string>();
    const std::string* sb = b.get<std::string>();
    if (sa && sb)
        return ut_textOrder(*sa, *sb) < 0;
    QVersion va, vb;
    if (ut_asVersions(a, b, va, vb))
        return va < vb;
    const double* da = a.get<double>();
    const double* db = b.get<double>();
    // With a NaN on either side this is false and so is isGreater, so a false result does not mean
    // greater or equal.
    if (da && db)
        return *da < *db;
    throw std::runtime_error("utils::Value::isLess: unsupported types");
}

// --- Text -------------------------------------------------------------------------------------

void Value::toText(const Value& value, UT_TextBuffer& out)
{
    out.clear();
    if (const double* d = value.get<double>())
        out.appendFormatted("{}", *d);
    else if (const int64_t* i = value.get<int64_t>())
        out.appendFormatted("{}", *i);
    else if (const bool* b = value.get<bool>())
        out.append(*b ? '1' : '0');
    else if (const std::string* s = value.get<std::string>())
        out.append(s->data(), static_cast<int64_t>(s->size()));
    else if (const QVersion* v = value.get<QVersion>())
        out.appendFormatted("{}.{}.{}.{}", v->major, v->minor, v->build, v->patch);
}

} // namespace UT_Package::utils
