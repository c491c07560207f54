/*
 * Expands format texts with brace fields such as "{0:>8}" into a bounded buffer, a stream or a
 * file. formatRange copies the literal runs and, at each field, selects the argument, parses the
 * spec and writes the value, with one cursor handed from step to step. The writers turn a value
 * into text and pass it to writePadded, which cuts and pads it. A field that cannot be parsed or
 * has no argument ends the formatting, and the answer is the count reached so far. The numbering
 * of automatic fields lives in myNextIndex, so one formatter object must not run two formats at
 * the same time.
 */
#include "UT_BraceFormatter.h"

#include "UT_NumberParse.h"
#include "UT_NumberWrite.h"
#include "UT_TempBuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <ostream>
#include <type_traits>

// --- UT_FormatArg -------------------------------------------------------------------------------

namespace
{
/// Truncation toward zero that stays defined: NaN gives 0, values beyond the range the limit.
int64_t ut_truncateToInt64(double v)
{
    // Tested first, since a NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v))
        return 0;
    // The bound is 2^63, which a double holds exactly while INT64_MAX it does not; hence >= and
    // not >.
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Takes the raw bits of a half as the argument stores them; the low 16 count.
float ut_halfToFloat(uint64_t bits)
{
    Imath::half h;
    h.setBits(static_cast<uint16_t>(bits));
    return static_cast<float>(h);
}
} // namespace

// Unsigned values above INT64_MAX wrap to negative ones, so UINT64_MAX gives -1; a nested width
// then counts as 0, and a code point is clamped to 0. Kinds that are not numbers give 0 rather
// than fail.
int64_t UT_FormatArg::asInt64() const noexcept
{
    switch (myKind)
    {
    case KIND_INT8:
    case KIND_INT16:
    case KIND_INT32:
    case KIND_INT64:
        return myValue.i;
    case KIND_UINT8:
    case KIND_UINT16:
    case KIND_UINT32:
    case KIND_UINT64:
        return static_cast<int64_t>(myValue.u);
    case KIND_HALF:
        return ut_truncateToInt64(ut_halfToFloat(myValue.u));
    case KIND_FLOAT:
        return ut_truncateToInt64(myValue.f);
    case KIND_DOUBLE:
        return ut_truncateToInt64(myValue.d);
    default:
        return 0;
    }
}

// 64-bit integers beyond 2^53 may be rounded here, as a double has no room for all their digits.
double UT_FormatArg::asDouble() const noexcept
{
    switch (myKind)
    {
    case KIND_INT8:
    case KIND_INT16:
    case KIND_INT32:
    case KIND_INT64:
        return static_cast<double>(myValue.i);
    case KIND_UINT8:
    case KIND_UINT16:
    case KIND_UINT32:
    case KIND_UINT64:
        return static_cast<double>(myValue.u);
    case KIND_HALF:
        return ut_halfToFloat(myValue.u);
    case KIND_FLOAT:
        return myValue.f;
    case KIND_DOUBLE:
        return myValue.d;
    default:
        return 0;
    }
}

// --- The field loop -----------------------------------------------------------------------------

namespace
{
/// The argument of a field whose argument is missing: it stops formatting.
constexpr UT_FormatArg theEmptyArgument;

/// Room for the text of one field; larger texts go to the heap.
constexpr int64_t theScratchSize = 256;

inline bool ut_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool ut_isAlign(char c)
{
    return c == '<' || c == '>' || c == '^' || c == '=';
}

/// Sets the alignment of an align character; '=' only for numeric kinds.
void ut_setAlign(UT_FormatSpec& spec, char c, const UT_FormatArg& arg)
{
    switch (c)
    {
    case '<':
        spec.align = UT_FormatSpec::ALIGN_LEFT;
        break;
    case '>':
        spec.align = UT_FormatSpec::ALIGN_RIGHT;
        break;
    case '^':
        spec.align = UT_FormatSpec::ALIGN_CENTRE;
        break;
    default:
        // For an argument that is not numeric the '=' is still consumed by the caller, but the
        // alignment stays as it was. Callers pass align characters only, so nothing else ends up
        // in this branch.
        if (arg.isNumeric())
            spec.align = UT_FormatSpec::ALIGN_NUMERIC;
        break;
    }
}

/// Reads the decimal number at cursor (a digit) and moves cursor behind it.
template <typename T>
T ut_readNumber(const char*& cursor, const char* end)
{
    // Indexes, widths and precisions are short: up to 18 digits cannot overflow. Longer runs
    // go to the parser, which clamps.
    const char* p = cursor;
    // Unsigned 64 bits, and 18 digits stay below 2^63, so the cast to either a signed or an
    // unsigned 64-bit T keeps the value.
    uint64_t digits = 0;
    while (p < end && ut_isDigit(*p) && p - cursor < 18)
        digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    // The loop ends either behind the number or in front of a 19th digit; only the second case
    // goes on to the parser.
    if (p == end || !ut_isDigit(*p))
    {
        cursor = p;
        return static_cast<T>(digits);
    }
    T value = 0;
    const char* stop = end;
    // Starts again at cursor, not at p, so that the parser sees the whole run of digits; stop
    // comes back as the place where it ended.
    UTparseInteger(cursor, &stop, &value, 10, 0);
    cursor = stop;
    return value;
}

/// The sign flags of the number printers: "always signed" for '+' and ' '.
inline unsigned ut_signFlag(const UT_FormatSpec& spec)
{
    // Both signs ask the printer for a '+'; the blank one is put in afterwards by
    // ut_applySpaceSign, which keeps the text's length.
    return spec.sign != UT_FormatSpec::SIGN_NEGATIVE ? unsigned(UT_WRITE_SIGN) : 0u;
}

/// With the blank sign, the printer's leading '+' becomes a blank.
inline void ut_applySpaceSign(const UT_FormatSpec& spec, char* text, uint64_t n)
{
    // Only the first character is looked at: "+5" becomes " 5", "-5" stays, and the '+' of an
    // exponent further on is not touched.
    if (spec.sign == UT_FormatSpec::SIGN_SPACE && n > 0 && text[0] == '+')
        text[0] = ' ';
}
} // namespace

uint64_t UT_BraceFormatter::formatToBuffer(UT_FormatOutput& out, const char* format,
                                           const UT_FormatArg* args, uint64_t count)
{
    if (!format || !*format)
        return 0;
    return formatRange(out, format, format + std::strlen(format), args, count);
}

// The counted form needs no terminating zero. A zero byte in the literal text is copied like any
// other character, while one in a spec makes the field fail.
uint64_t UT_BraceFormatter::formatToBuffer(UT_FormatOutput& out, const char* format,
                                           uint64_t formatLength, const UT_FormatArg* args,
                                           uint64_t count)
{
    if (!format || formatLength == 0)
        return 0;
    return formatRange(out, format, format + formatLength, args, count);
}

template <typename Output>
uint64_t UT_BraceFormatter::formatRange(Output& out, const char* p, const char* end,
                                        const UT_FormatArg* args, uint64_t count)
{
    // Each call numbers its fields from the start. The value is above 0 once an automatic index
    // was used, -1 once an explicit one was, and 0 while neither has been.
    myNextIndex = 0;
    uint64_t total = 0;
    // Start of the run that is scanned but not yet copied; it moves only after a doubled brace or
    // a field.
    const char* literal = p;
    while (p < end)
    {
        const char c = *p;
        if (c != '{' && c != '}')
        {
            ++p;
            continue;
        }
        if (p + 1 < end && p[1] == c)
        {
            // A doubled brace: the run up to and including the first one, then skip the second.
            const uint64_t run = static_cast<uint64_t>(p + 1 - literal);
            // For "a{{b" this copies "a{" in one piece and the scan goes on at "b". A count below
            // the run's length means the output took less, and formatting stops.
            if (copyLiteral(out, literal, p + 1, total) < run)
                return total;
            p += 2;
            literal = p;
            continue;
        }
        // A lone '}' stops formatting, and the run before it is dropped.
        if (c == '}')
            return total;
        // The run goes out before the field is examined, so a bad field keeps the text in front of
        // it: "ab{x" still yields "ab", while "ab}" yields nothing.
        if (copyLiteral(out, literal, p, total) < static_cast<uint64_t>(p - literal))
            return total;
        // The field's steps move a cursor of their own, so that the scan's stays in a register.
        const char* cursor = p + 1;
        const UT_FormatArg& arg = selectArgument(cursor, end, args, count);
        // KIND_NONE serves as the failure signal of selectArgument, so an argument of that kind in
        // the caller's array stops the formatting as well.
        if (arg.kind() == UT_FormatArg::KIND_NONE)
            return total;
        UT_FormatSpec spec;
        if (!parseSpec(cursor, end, arg, spec, args, count))
            return total;
        total += writeField(out, spec, arg);
        // parseSpec left the cursor behind the field's closing brace, where both the scan and the
        // next literal run begin.
        p = literal = cursor;
    }
    copyLiteral(out, literal, end, total);
    return total;
}

// Leaves the cursor behind an explicit index, or on the ':' or '}' of an automatic field, which
// the caller still has to read. The reference answered is to the caller's array or to a constant
// that lives as long as the program.
const UT_FormatArg& UT_BraceFormatter::selectArgument(const char*& cursor, const char* end,
                                                      const UT_FormatArg* args, uint64_t count)
{
    if (cursor >= end)
        return theEmptyArgument;
    if (ut_isDigit(*cursor))
    {
        // An explicit index, allowed only while no automatic one has been used.
        if (myNextIndex > 0)
            return theEmptyArgument;
        const uint64_t index = ut_readNumber<uint64_t>(cursor, end);
        // From here on an automatic field is refused: "{0} {1}" works, "{0} {}" stops at its
        // second field.
        myNextIndex = -1;
        return index < count ? args[index] : theEmptyArgument;
    }
    if (*cursor == ':' || *cursor == '}')
    {
        if (myNextIndex < 0)
            return theEmptyArgument;
        // Nested fields draw from the same counter after the field around them: in "{:{}}" the
        // value is argument 0 and its width argument 1.
        const uint64_t index = static_cast<uint64_t>(myNextIndex++);
        return index < count ? args[index] : theEmptyArgument;
    }
    // Names and blanks are not indexes, so "{x}" and "{ }" end here.
    return theEmptyArgument;
}

// Reads the inside of a nested "{}" or "{2}" used as width or precision; the caller has already
// stepped over the opening brace. A nested field cannot have a spec of its own, because '}' must
// follow the index at once.
bool UT_BraceFormatter::readNestedValue(const char*& cursor, const char* end,
                                        const UT_FormatArg* args, uint64_t count,
                                        int64_t& value)
{
    const UT_FormatArg& arg = selectArgument(cursor, end, args, count);
    if (arg.kind() == UT_FormatArg::KIND_NONE || cursor >= end || *cursor != '}')
        return false;
    ++cursor;
    // The low 32 bits as a signed number; zero or less counts as 0.
    const int64_t v = arg.asInt64();
    // Traced: 2^32 + 5 gives 5, 2^31 turns negative and gives 0, -3 gives 0, and a float of 4.9
    // gives 4.
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(v));
    value = v > 0 && low > 0 ? low : 0;
    return true;
}

bool UT_BraceFormatter::parseSpec(const char*& cursor, const char* end, const UT_FormatArg& arg,
                                  UT_FormatSpec& spec, const UT_FormatArg* args, uint64_t count)
{
    // The scan works on a copy of the cursor, stored back at the end.
    const char* p = cursor;
    const bool parsed = parseSpecAt(p, end, arg, spec, args, count);
    cursor = p;
    return parsed;
}

// The parts have a fixed order: fill and align, sign, '#', ',', '0', width, precision, type. A
// part out of place is taken for the type letter, so "{:,8d}" parses, but "{:8,d}" reads ',' as
// the type and fails on the 'd'. In "{:*>+8.3f}" the fill is '*', the alignment right, the sign
// always shown, the width 8, the precision 3 and the type 'f'.
bool UT_BraceFormatter::parseSpecAt(const char*& p, const char* end, const UT_FormatArg& arg,
                                    UT_FormatSpec& spec, const UT_FormatArg* args,
                                    uint64_t count)
{
    // Set before the spec is read, so that an explicit alignment replaces it; other kinds keep the
    // default of UT_FormatSpec.
    if (arg.isNumeric())
        spec.align = UT_FormatSpec::ALIGN_RIGHT;
    // The formatter's flag turns grouping on for all its fields; a ',' in the spec can add
    // grouping but nothing there removes it.
    spec.grouping = (myFlags & FLAG_GROUP_DIGITS) ? 1 : 0;
    if (p >= end)
        return false;
    if (*p == '}')
    {
        ++p;
        return true;
    }
    if (*p != ':')
        return false;
    ++p;

    // Fill and align. A '}' right behind the colon ends the field and is never a fill.
    if (p + 1 < end && *p != '}' && *p != '\0' && ut_isAlign(p[1]))
    {
        // An opening brace is refused as a fill, so "{:{<5}" fails instead of being read as a
        // nested width.
        if (*p == '{')
            return false;
        spec.fill = *p;
        ut_setAlign(spec, p[1], arg);
        p += 2;
    }
    else if (p < end && ut_isAlign(*p))
        ut_setAlign(spec, *p++, arg);
    // A field may end right after its alignment. The later parts are all optional too, and each
    // tests p against end before it reads.
    if (p < end && *p == '}')
    {
        ++p;
        return true;
    }

    if (p < end && (*p == ' ' || *p == '+' || *p == '-'))
    {
        spec.sign = *p == ' '   ? UT_FormatSpec::SIGN_SPACE
                    : *p == '+' ? UT_FormatSpec::SIGN_ALWAYS
                                : UT_FormatSpec::SIGN_NEGATIVE;
        ++p;
    }
    if (p < end && *p == '#')
    {
        spec.alternate = 1;
        ++p;
    }
    if (p < end && *p == ',')
    {
        spec.grouping = 1;
        ++p;
    }
    if (p < end && *p == '0')
    {
        // Replaces any fill and alignment given before, so "{:*<06}" pads with zeros on the left.
        // The kind is not tested: the text "ab" becomes "0000ab", and "-ab" becomes "-000ab",
        // since writePadded keeps a leading sign in front.
        spec.align = UT_FormatSpec::ALIGN_NUMERIC;
        spec.fill = '0';
        ++p;
    }

    if (p < end && ut_isDigit(*p))
        spec.width = ut_readNumber<uint64_t>(p, end);
    else if (p < end && *p == '{')
    {
        int64_t width;
        if (!readNestedValue(++p, end, args, count, width))
            return false;
        spec.width = static_cast<uint64_t>(width);
    }

    if (p < end && *p == '.')
    {
        ++p;
        // Stays -1 for a '.' with no number behind it, and the precision is then ignored. A nested
        // value of zero or less arrives as 0, which is a precision in its own right.
        int64_t precision = -1;
        if (p < end && ut_isDigit(*p))
            precision = ut_readNumber<int64_t>(p, end);
        else if (p < end && *p == '{' && !readNestedValue(++p, end, args, count, precision))
            return false;
        if (precision >= 0)
        {
            const int kind = arg.kind();
            // Relies on half, float and double being neighbours in the enumeration; a kind placed
            // between them would get a float precision. For the remaining kinds the number limits
            // the length of the text, so "{:.2}" of the integer 1234 writes "12".
            if (kind >= UT_FormatArg::KIND_HALF && kind <= UT_FormatArg::KIND_DOUBLE)
                spec.floatPrecision = precision;
            else
                spec.maxLength = precision;
        }
    }

    // Any single character is accepted here. What it means is settled by the writer of the
    // argument's kind, which treats an unknown letter as its default.
    if (p < end && *p != '\0' && *p != '}')
        spec.type = *p++;
    if (p < end && *p == '}')
    {
        ++p;
        return true;
    }
    // The text ended inside the field, or something other than '}' follows the type.
    return false;
}

// --- Stream and file output ---------------------------------------------------------------------

namespace
{
/// The sink of the stream form.
class ut_StreamSink
{
public:
    explicit ut_StreamSink(std::ostream& os) noexcept : myStream(os) {}
    // The sink has no fill, which writePadded needs; a field therefore gets here already padded,
    // through ut_FieldText.
    uint64_t write(const char* bytes, uint64_t n)
    {
        return static_cast<uint64_t>(UT_BraceFormatter::writeToStream(myStream, bytes, bytes + n));
    }

private:
    std::ostream& myStream;
};

/// The sink of the file form.
class ut_FileSink
{
public:
    // The file is borrowed: the sink neither flushes nor closes it.
    explicit ut_FileSink(FILE* file) noexcept : myFile(file) {}
    uint64_t write(const char* bytes, uint64_t n)
    {
        return static_cast<uint64_t>(UT_BraceFormatter::writeToFile(myFile, bytes, bytes + n));
    }

private:
    FILE* myFile;
};

/// The pieces of one field, gathered in 256 bytes of stack (more on the heap), so that a sink
/// receives the padded field in one write.
class ut_FieldText
{
public:
    ut_FieldText() noexcept = default;
    ~ut_FieldText()
    {
        // Runs as well when a writer throws halfway through a field, so the heap block is freed on
        // that path too.
        if (myData != myInline)
            std::free(myData);
    }
    // myData may point into the object's own array: a plain copy would point into the other
    // object, or free the same heap block twice.
    ut_FieldText(const ut_FieldText&) = delete;
    ut_FieldText& operator=(const ut_FieldText&) = delete;

    uint64_t write(const char* bytes, uint64_t n)
    {
        // room may move the data, so its pointer is used at once, and bytes must not lie inside
        // this object. Unlike a sink, this takes all n bytes or throws.
        std::memcpy(room(n), bytes, n);
        mySize += n;
        return n;
    }
    uint64_t fill(char c, uint64_t n)
    {
        std::memset(room(n), c, n);
        mySize += n;
        return n;
    }

    const char* data() const noexcept { return myData; }
    uint64_t size() const noexcept { return mySize; }

private:
    /// Where the next n bytes go.
    char* room(uint64_t n)
    {
        // Written as a subtraction because mySize + n could overflow; mySize does not exceed
        // myCapacity.
        if (n > myCapacity - mySize)
            grow(n);
        return myData + mySize;
    }

    void grow(uint64_t n)
    {
        // Keeps mySize + n within half the 64-bit range, so that neither the sum nor a later
        // doubling wraps.
        if (n > UINT64_MAX / 2 - mySize)
            throw std::bad_alloc();
        // At least doubles, so many small pieces cause few moves: with 250 bytes held, 10 more
        // raise 256 to 512, while 1000 more raise it to 1250.
        const uint64_t capacity = std::max(myCapacity * 2, mySize + n);
        char* block = static_cast<char*>(
            myData == myInline ? std::malloc(capacity) : std::realloc(myData, capacity));
        // myData is not changed yet: after a failed realloc the old block is still valid, and the
        // destructor frees it.
        if (!block)
            throw std::bad_alloc();
        // The inline array did not come from malloc and cannot be passed to realloc, so the first
        // move copies by hand; realloc carries the contents over in later ones.
        if (myData == myInline)
            std::memcpy(block, myInline, mySize);
        myData = block;
        myCapacity = capacity;
    }

    char myInline[theScratchSize];
    char* myData = myInline;
    uint64_t mySize = 0;
    uint64_t myCapacity = theScratchSize;
};
} // namespace

int64_t UT_BraceFormatter::writeToStream(std::ostream& os, const char* begin, const char* end)
{
    if (begin == end || !os.good())
        return 0;
    // Goes straight to the stream's buffer, so the stream's own width and fill play no part. A
    // short write shows in the answer only; the stream's state is not changed.
    return static_cast<int64_t>(os.rdbuf()->sputn(begin, end - begin));
}

int64_t UT_BraceFormatter::writeToFile(FILE* file, const char* begin, const char* end)
{
    // Both flags last until they are cleared, so a file that once failed or was read to its end
    // takes nothing before that.
    if (begin == end || std::ferror(file) || std::feof(file))
        return 0;
    return static_cast<int64_t>(std::fwrite(begin, 1, static_cast<size_t>(end - begin), file));
}

uint64_t UT_BraceFormatter::formatToStream(std::ostream& os, const char* format,
                                           const UT_FormatArg* args, uint64_t count)
{
    if (!format || !*format)
        return 0;
    ut_StreamSink sink(os);
    return formatRange(sink, format, format + std::strlen(format), args, count);
}

uint64_t UT_BraceFormatter::formatToFile(FILE* file, const char* format, const UT_FormatArg* args,
                                         uint64_t count)
{
    if (!format || !*format)
        return 0;
    ut_FileSink sink(file);
    return formatRange(sink, format, format + std::strlen(format), args, count);
}

// Writes one value with a ready spec, without parsing a format; the automatic numbering is not
// touched.
uint64_t UT_BraceFormatter::writeArgumentToStream(std::ostream& os, const UT_FormatSpec& spec,
                                                  const UT_FormatArg& arg) const
{
    ut_StreamSink sink(os);
    return writeField(sink, spec, arg);
}

// The bounded output can fill and takes the pieces directly. For a stream or file they are
// gathered first, and the answer is what the sink took of the whole, not the size of the field. An
// empty field does not call the sink.
template <typename Output>
uint64_t UT_BraceFormatter::writeField(Output& out, const UT_FormatSpec& spec,
                                       const UT_FormatArg& arg) const
{
    if constexpr (std::is_same_v<Output, UT_FormatOutput>)
        return writeArgument(out, spec, arg);
    else
    {
        ut_FieldText field;
        writeArgument(field, spec, arg);
        return field.size() > 0 ? out.write(field.data(), field.size()) : 0;
    }
}

// --- Writers ------------------------------------------------------------------------------------

template <typename Output>
uint64_t UT_BraceFormatter::writeArgument(Output& out, const UT_FormatSpec& spec,
                                          const UT_FormatArg& arg) const
{
    switch (arg.kind())
    {
    case UT_FormatArg::KIND_INT8:
    case UT_FormatArg::KIND_UINT8:
    case UT_FormatArg::KIND_INT16:
    case UT_FormatArg::KIND_UINT16:
    case UT_FormatArg::KIND_INT32:
    case UT_FormatArg::KIND_UINT32:
    case UT_FormatArg::KIND_INT64:
    case UT_FormatArg::KIND_UINT64:
        return writeInteger(out, spec, arg);
    case UT_FormatArg::KIND_HALF:
    case UT_FormatArg::KIND_FLOAT:
    case UT_FormatArg::KIND_DOUBLE:
        return writeFloat(out, spec, arg);
    case UT_FormatArg::KIND_CSTRING:
    case UT_FormatArg::KIND_COUNTED:
    case UT_FormatArg::KIND_CHAR:
        return writeString(out, spec, arg);
    case UT_FormatArg::KIND_POINTER:
        return writePointer(out, spec, arg);
    case UT_FormatArg::KIND_CUSTOM:
        return writeCustom(out, spec, arg);
    // formatRange stops before an argument without a kind gets this far; through
    // writeArgumentToStream it ends here and writes nothing.
    default:
        return 0;
    }
}

namespace
{
/// UTwriteInteger of an integer argument's own type.
uint64_t ut_writeIntegerArg(char* buffer, uint64_t room, const UT_FormatArg& arg, unsigned base,
                            int minDigits, unsigned flags)
{
    // Both views are read ahead of the switch, and each case uses the one that matches its kind.
    const int64_t s = arg.signedValue();
    const uint64_t u = arg.unsignedValue();
    switch (arg.kind())
    {
    case UT_FormatArg::KIND_INT8:
        return UTwriteInteger(buffer, room, static_cast<int8_t>(s), base, minDigits, flags);
    case UT_FormatArg::KIND_UINT8:
        return UTwriteInteger(buffer, room, static_cast<uint8_t>(u), base, minDigits, flags);
    case UT_FormatArg::KIND_INT16:
        return UTwriteInteger(buffer, room, static_cast<int16_t>(s), base, minDigits, flags);
    case UT_FormatArg::KIND_UINT16:
        return UTwriteInteger(buffer, room, static_cast<uint16_t>(u), base, minDigits, flags);
    case UT_FormatArg::KIND_INT32:
        return UTwriteInteger(buffer, room, static_cast<int32_t>(s), base, minDigits, flags);
    case UT_FormatArg::KIND_UINT32:
        return UTwriteInteger(buffer, room, static_cast<uint32_t>(u), base, minDigits, flags);
    case UT_FormatArg::KIND_INT64:
        return UTwriteInteger(buffer, room, s, base, minDigits, flags);
    // writeArgument sends integer kinds only, so what is left is the unsigned 64-bit one.
    default:
        return UTwriteInteger(buffer, room, u, base, minDigits, flags);
    }
}

/// UTwriteFloat of a float argument's own type.
uint64_t ut_writeFloatArg(char* buffer, uint64_t room, const UT_FormatArg& arg, int precision,
                          int style, unsigned flags)
{
    switch (arg.kind())
    {
    case UT_FormatArg::KIND_HALF:
    {
        Imath::half h;
        h.setBits(static_cast<uint16_t>(arg.unsignedValue()));
        return UTwriteFloat(buffer, room, h, precision, style, flags);
    }
    case UT_FormatArg::KIND_FLOAT:
        return UTwriteFloat(buffer, room, arg.floatValue(), precision, style, flags);
    default:
        return UTwriteFloat(buffer, room, arg.doubleValue(), precision, style, flags);
    }
}

/// Runs a number printer into the 256-byte scratch, or, when its text does not fit there,
/// measures it and runs it again into a heap block; then hands the text to use(text, n).
template <typename Printer, typename Use>
uint64_t ut_withPrintedText(Printer print, Use use)
{
    char scratch[theScratchSize];
    const uint64_t n = print(scratch, theScratchSize);
    // A text that fills the scratch exactly may have been cut, so 256 counts as not fitting and
    // 255 is the longest used from the stack.
    if (n < theScratchSize)
        return use(scratch, n);
    // A null buffer asks the printer for the full length. The printer may thus run three times and
    // has to give the same text each time.
    const uint64_t needed = print(nullptr, 0);
    UT_TempBuffer<char> block(static_cast<int64_t>(needed));
    return use(block.data(), print(block.data(), needed));
}
} // namespace

template <typename Output>
uint64_t UT_BraceFormatter::writeInteger(Output& out, const UT_FormatSpec& spec,
                                         const UT_FormatArg& arg) const
{
    unsigned base = 10;
    unsigned flags = 0;
    switch (spec.type)
    {
    case 'b':
        base = 2;
        break;
    case 'B':
        base = 2;
        flags |= UT_WRITE_UPPER;
        break;
    case 'o':
        base = 8;
        break;
    case 'x':
        base = 16;
        break;
    case 'X':
        base = 16;
        flags |= UT_WRITE_UPPER;
        break;
    case 'c':
        // Leaves before the flags are gathered: sign, prefix and grouping do not apply to a
        // character.
        return writeCodePoint(out, spec, arg);
    // Every other letter, 'd' among them, prints in decimal.
    default:
        break;
    }
    if (spec.alternate)
        flags |= UT_WRITE_ALTERNATE;
    if (spec.grouping)
        flags |= UT_WRITE_GROUP;
    flags |= ut_signFlag(spec);
    // A zero fill pads with digits: the printer puts the zeros after the sign and prefix.
    const int minDigits =
        spec.fill == '0' ? static_cast<int>(std::min<uint64_t>(spec.width, INT_MAX)) : 0;
    // With a zero fill the digits usually reach the width already, leaving writePadded nothing to
    // do. The alignment then has no effect: "{:0<6}" of 42 gives "000042", not "420000".
    return ut_withPrintedText(
        [&](char* buffer, uint64_t room)
        { return ut_writeIntegerArg(buffer, room, arg, base, minDigits, flags); },
        [&](char* text, uint64_t n)
        {
            ut_applySpaceSign(spec, text, n);
            return writePadded(out, spec, text, n);
        });
}

template <typename Output>
uint64_t UT_BraceFormatter::writeFloat(Output& out, const UT_FormatSpec& spec,
                                       const UT_FormatArg& arg) const
{
    int style = UT_FLOAT_GENERAL;
    unsigned flags = 0;
    switch (spec.type)
    {
    case 'e':
        style = UT_FLOAT_EXPONENT;
        break;
    case 'E':
        style = UT_FLOAT_EXPONENT;
        flags |= UT_WRITE_UPPER;
        break;
    case 'f':
        style = UT_FLOAT_FIXED;
        break;
    case 'F':
        style = UT_FLOAT_FIXED;
        flags |= UT_WRITE_UPPER;
        break;
    // Differs from the default general style in its capitals only; 'g' needs no case of its own.
    case 'G':
        flags |= UT_WRITE_UPPER;
        break;
    case 'x':
        style = UT_FLOAT_HEX;
        break;
    case 'X':
        style = UT_FLOAT_HEX;
        flags |= UT_WRITE_UPPER;
        break;
    case '%':
        return writePercent(out, spec, arg);
    default:
        break;
    }
    // Never the alternate flag: the hexadecimal style carries no "0x".
    if (spec.grouping)
        flags |= UT_WRITE_GROUP;
    flags |= ut_signFlag(spec);
    int precision;
    // An explicit 0 counts as given. Without a precision the default grows with what the type can
    // hold: 4 for half, 6 for float, 8 for double.
    if (spec.floatPrecision >= 0)
        precision = static_cast<int>(std::min<int64_t>(spec.floatPrecision, INT_MAX));
    else
        precision = arg.kind() == UT_FormatArg::KIND_HALF    ? 4
                    : arg.kind() == UT_FormatArg::KIND_FLOAT ? 6
                                                             : 8;
    // Zeros are not asked of the printer, unlike for integers; writePadded puts them in. The text
    // "-1.5" under "{:08}" becomes "-00001.5", while "{:0<8}" pads 1.5 on the right.
    return ut_withPrintedText(
        [&](char* buffer, uint64_t room)
        { return ut_writeFloatArg(buffer, room, arg, precision, style, flags); },
        [&](char* text, uint64_t n)
        {
            ut_applySpaceSign(spec, text, n);
            return writePadded(out, spec, text, n);
        });
}

template <typename Output>
uint64_t UT_BraceFormatter::writePercent(Output& out, const UT_FormatSpec& spec,
                                         const UT_FormatArg& arg) const
{
    // Reached from writeFloat only, so an integer with type '%' prints as a plain decimal. A
    // double of 0.256 gives "25.60%" with the default precision of 2.
    const double x = arg.asDouble() * 100;
    const int precision =
        spec.floatPrecision >= 0 ? static_cast<int>(std::min<int64_t>(spec.floatPrecision, INT_MAX))
                                 : 2;
    unsigned flags = ut_signFlag(spec);
    if (spec.grouping)
        flags |= UT_WRITE_GROUP;
    // The printer's text and the '%' behind it, in one piece.
    auto print = [&](char* buffer, uint64_t room) -> uint64_t
    {
        // The measuring call has to count the '%' too, or the heap block would be one byte short.
        if (!buffer)
            return UTwriteFloat(nullptr, 0, x, precision, UT_FLOAT_FIXED, flags) + 1;
        // One byte is held back for the '%', so buffer[n] stays inside the room. A number cut at
        // 255 characters then answers 256, which is how ut_withPrintedText learns that it did not
        // fit.
        const uint64_t n = UTwriteFloat(buffer, room - 1, x, precision, UT_FLOAT_FIXED, flags);
        buffer[n] = '%';
        return n + 1;
    };
    return ut_withPrintedText(print,
                              [&](char* text, uint64_t n)
                              {
                                  ut_applySpaceSign(spec, text, n);
                                  return writePadded(out, spec, text, n);
                              });
}

template <typename Output>
uint64_t UT_BraceFormatter::writeCodePoint(Output& out, const UT_FormatSpec& spec,
                                           const UT_FormatArg& arg) const
{
    // Clamped before the cast so that large values cannot wrap: 2^32 + 65 would otherwise come out
    // as 'A'. Negative values become code point 0.
    const int64_t value = std::clamp<int64_t>(arg.asInt64(), 0, INT32_MAX);
    const auto cp = static_cast<uint32_t>(value);
    char bytes[4];
    // The first call only asks for the length. A UTF-8 sequence has at most 4 bytes, which is the
    // size of the array.
    const size_t n = UTencodeUTF8(nullptr, 0, cp);
    // A value without a UTF-8 form writes nothing, not even padding.
    if (n == 0)
        return 0;
    UTencodeUTF8(bytes, sizeof(bytes), cp);
    return writePadded(out, spec, bytes, n);
}

template <typename Output>
uint64_t UT_BraceFormatter::writeString(Output& out, const UT_FormatSpec& spec,
                                        const UT_FormatArg& arg) const
{
    static constexpr char theNullText[] = "(null)";
    if (arg.kind() == UT_FormatArg::KIND_CHAR)
    {
        const char c = static_cast<char>(arg.signedValue());
        return writePadded(out, spec, &c, 1);
    }
    const char* text = arg.text();
    // Tested before the counted case, so a null text shows the same whatever its length says. The
    // replacement is cut and padded like other text: "{:.3}" gives "(nu".
    if (!text)
        return writePadded(out, spec, theNullText, sizeof(theNullText) - 1);
    // The length comes with the argument, so the text may hold zero bytes and needs none at its
    // end.
    if (arg.kind() == UT_FormatArg::KIND_COUNTED)
        return writePadded(out, spec, text, static_cast<uint64_t>(arg.textLength()));
    // Only as much of the text is measured as the field can show.
    const size_t n = spec.maxLength >= 0 ? strnlen(text, static_cast<size_t>(spec.maxLength))
                                         : std::strlen(text);
    return writePadded(out, spec, text, n);
}

template <typename Output>
uint64_t UT_BraceFormatter::writePointer(Output& out, const UT_FormatSpec& spec,
                                         const UT_FormatArg& arg) const
{
    // Room to spare: the prefix and 16 hexadecimal digits take 18 characters. The spec's type,
    // sign and grouping are not consulted, only its padding and maximum length.
    char text[32];
    const auto address = reinterpret_cast<uintptr_t>(arg.pointer());
    const uint64_t n = UTwriteInteger(text, sizeof(text), static_cast<uint64_t>(address), 16, 16,
                                      UT_WRITE_ALTERNATE);
    return writePadded(out, spec, text, n);
}

template <typename Output>
uint64_t UT_BraceFormatter::writeCustom(Output& out, const UT_FormatSpec& spec,
                                        const UT_FormatArg& arg) const
{
    const UT_FormatArg::ValueWriter writer = arg.writer();
    // Without a writer not even the padding is written.
    if (!writer)
        return 0;
    // The writer runs twice, first with a null buffer to learn the length and then to write, so it
    // must accept null and answer the full length.
    uint64_t size = writer(nullptr, UT_FormatOutput::theUnbounded, arg.pointer());
    // Cut before the buffer is made, so that a long value under a small limit needs little memory.
    if (spec.maxLength >= 0)
        size = std::min(size, static_cast<uint64_t>(spec.maxLength));
    UT_TempBuffer<char> text(static_cast<int64_t>(size));
    const uint64_t written = writer(text.data(), size, arg.pointer());
    // A writer may answer its full length although it was given less room. With a limit of 3 and a
    // text of 10, the count is brought back to the 3 bytes the buffer holds.
    return writePadded(out, spec, text.data(), std::min(written, size));
}

template <typename Output>
uint64_t UT_BraceFormatter::writePadded(Output& out, const UT_FormatSpec& spec, const char* text,
                                        uint64_t n) const
{
    // The limit comes before the width: "{:>6.3}" of "abcdef" pads "abc" with three blanks on the
    // left.
    if (spec.maxLength >= 0)
        n = std::min(n, static_cast<uint64_t>(spec.maxLength));
    // The width is a minimum, so longer text goes out whole; past this test pad is at least 1 and
    // the subtraction cannot wrap.
    if (n >= spec.width)
        return out.write(text, n);
    // The piece of exactly width bytes goes out part by part, without being assembled.
    const uint64_t pad = spec.width - n;
    switch (spec.align)
    {
    case UT_FormatSpec::ALIGN_LEFT:
    {
        const uint64_t taken = out.write(text, n);
        return taken + out.fill(spec.fill, pad);
    }
    case UT_FormatSpec::ALIGN_CENTRE:
    {
        // An odd remainder goes behind the text: of 3 fill characters one stands before it and two
        // after.
        const uint64_t before = pad / 2;
        uint64_t taken = out.fill(spec.fill, before);
        taken += out.write(text, n);
        return taken + out.fill(spec.fill, pad - before);
    }
    case UT_FormatSpec::ALIGN_NUMERIC:
        // The sign stays in front of the fill: "-42" in width 6 with '*' gives "-***42". A "0x"
        // prefix is not recognised, so the fill goes before it.
        if (n > 0 && (text[0] == '+' || text[0] == '-' || text[0] == ' '))
        {
            uint64_t taken = out.write(text, 1);
            taken += out.fill(spec.fill, pad);
            return taken + out.write(text + 1, n - 1);
        }
        // Without a sign, numeric alignment is the same as right alignment.
        [[fallthrough]];
    default:
    {
        const uint64_t taken = out.fill(spec.fill, pad);
        return taken + out.write(text, n);
    }
    }
}

// The engine's steps for the bounded output.
template uint64_t UT_BraceFormatter::formatRange(UT_FormatOutput&, const char*, const char*,
                                                 const UT_FormatArg*, uint64_t);
// The templates are defined in this source file, so other files can link only to the
// instantiations named here; those for the stream and file sinks arise from their use above. A
// changed signature must be changed in this list as well.
template uint64_t UT_BraceFormatter::writeArgument(UT_FormatOutput&, const UT_FormatSpec&,
                                                   const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writeInteger(UT_FormatOutput&, const UT_FormatSpec&,
                                                  const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writeFloat(UT_FormatOutput&, const UT_FormatSpec&,
                                                const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writePercent(UT_FormatOutput&, const UT_FormatSpec&,
                                                  const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writeCodePoint(UT_FormatOutput&, const UT_FormatSpec&,
                                                    const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writeString(UT_FormatOutput&, const UT_FormatSpec&,
                                                 const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writePointer(UT_FormatOutput&, const UT_FormatSpec&,
                                                  const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writeCustom(UT_FormatOutput&, const UT_FormatSpec&,
                                                 const UT_FormatArg&) const;
template uint64_t UT_BraceFormatter::writePadded(UT_FormatOutput&, const UT_FormatSpec&,
                                                 const char*, uint64_t) const;
