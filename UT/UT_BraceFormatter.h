/// UT_BraceFormatter: the "{}" formatter, the system's main way of building messages.
///
/// A format text holds literal text and fields; "{{" and "}}" stand for one brace each. A field
///
///     "{" [index] [":" [[fill] align] [sign] ["#"] [","] ["0"] [width] ["." precision] [type]] "}"
///
/// writes one argument (a UT_FormatArg). The index is a decimal number; without one the
/// arguments are taken in order (the first field fixes the mode for the whole format, and a
/// field of the other mode stops formatting). align is '<' left, '>' right, '^' centre or '='
/// numeric (sign first, fill between sign and digits; numeric kinds only); numbers default to
/// right, everything else to left. sign is '-' (negative only), '+' (always) or ' ' (a blank
/// for non-negative values). '#' asks for the "0b", "0" or "0x" prefix of integers; ',' groups
/// digits; '0' pads with zeros (for integers the zeros count as digits, after the sign and
/// prefix). width and precision are decimal numbers or a nested "{" [index] "}" that takes its
/// value from an argument. The precision is the number of digits of floats and the maximum
/// length of everything else.
///
/// Types: integers 'b' 'B' 'o' 'x' 'X', 'c' (the value as a UTF-8 character) and anything else
/// decimal; floats 'e' 'E' (exponent), 'f' 'F' (fixed), 'g' 'G' or none (general, default
/// precision 4 for half, 6 for float, 8 for double), 'x' 'X' (hexadecimal, without "0x") and
/// '%' (times 100, fixed with 2 decimals, and a '%'). Type, sign, '#' and ',' do not apply to
/// texts, characters, pointers and custom values.
///
/// Formatting reports no errors: a lone '}', a missing argument, a field of the other index
/// mode or a malformed specification stops it, and the result is the text before that point
/// (the literal run in front of a lone '}' is dropped too). A full output stops it at the next
/// literal run.
///
///     UT_FormatArg args[] = {UT_FormatArg(42), UT_FormatArg("x")};
///     char text[32];
///     UT_FormatOutput out(text, sizeof(text));
///     uint64_t n = UT_BraceFormatter().formatToBuffer(out, "{:>5}|{}", args);   // "   42|x"
///
/// Most code formats through a front end instead: UT_TextBuffer::appendFormatted and
/// UT_StringHolder::setFormatted measure, size their storage once and write in place.
///
/// The same engine writes into a std::ostream (formatToStream, and UTformat in UT_StreamFormat.h)
/// or a stdio FILE (formatToFile): each literal run and each padded field goes to the sink in
/// one write, and formatting ends where the sink takes less than a whole literal run (a stream
/// that is not good takes nothing). There is no measuring pass.
#pragma once

#include "UT_FormatArg.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>

/// A bounded output: a character pointer (null = count only) and the room left. Every write
/// takes what fits, moves on by as much and reports the number of bytes taken.
class UT_FormatOutput
{
public:
    /// The room of a count-only output.
    static constexpr uint64_t theUnbounded = ~uint64_t(0);

    UT_FormatOutput(char* pointer, uint64_t room) noexcept : myPointer(pointer), myRoom(room) {}

    uint64_t write(const char* bytes, uint64_t n) noexcept
    {
        if (n > myRoom)
            n = myRoom;
        if (myPointer)
        {
            copy(myPointer, bytes, n);
            myPointer += n;
        }
        myRoom -= n;
        return n;
    }

    /// Writes n copies of c.
    uint64_t fill(char c, uint64_t n) noexcept
    {
        if (n > myRoom)
            n = myRoom;
        if (myPointer)
        {
            if (n <= 16)
                for (uint64_t i = 0; i < n; ++i)
                    myPointer[i] = c;
            else
                std::memset(myPointer, c, n);
            myPointer += n;
        }
        myRoom -= n;
        return n;
    }

    char* pointer() const noexcept { return myPointer; }
    uint64_t room() const noexcept { return myRoom; }

private:
    /// Most pieces are a few bytes (a blank, a number): they are copied without a call.
    static void copy(char* to, const char* from, uint64_t n) noexcept
    {
        if (n > 16)
            std::memcpy(to, from, n);
        else if (n >= 8)
        {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        }
        else if (n >= 4)
        {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        }
        else
            for (uint64_t i = 0; i < n; ++i)
                to[i] = from[i];
    }

    char* myPointer;
    uint64_t myRoom;
};

/// One field's specification, with its defaults.
struct UT_FormatSpec
{
    enum Align : int32_t
    {
        ALIGN_LEFT = 0,
        ALIGN_CENTRE = 1,
        ALIGN_RIGHT = 2,
        ALIGN_NUMERIC = 3 ///< sign first, then fill, then the rest
    };
    enum Sign : int32_t
    {
        SIGN_NEGATIVE = 0, ///< '-': a sign only for negative values
        SIGN_ALWAYS = 1,   ///< '+'
        SIGN_SPACE = 2     ///< ' ': a blank in place of '+'
    };

    uint64_t width = 0;
    /// The precision of non-float kinds: the text is cut to this many bytes; -1 for none.
    int64_t maxLength = -1;
    /// The precision of float kinds; -1 for the kind's default.
    int64_t floatPrecision = -1;
    int32_t align = ALIGN_LEFT;
    int32_t sign = SIGN_NEGATIVE;
    uint8_t alternate = 0;
    uint8_t grouping = 0;
    char fill = ' ';
    /// The presentation type, 0 for none.
    char type = 0;
};

class UT_BraceFormatter
{
public:
    /// Flag bit: group digits by default, as if every field said ','.
    static constexpr uint8_t FLAG_GROUP_DIGITS = 2;

    /// A formatter without default grouping, as the system always makes them.
    constexpr UT_BraceFormatter() noexcept = default;
    explicit constexpr UT_BraceFormatter(uint8_t flags) noexcept : myFlags(flags) {}

    /// Formats a NUL-terminated format with count arguments into out and returns the number of
    /// bytes produced (written, or counted when out has a null pointer); less than the whole
    /// text when out filled up or a bad field stopped formatting. A null or empty format gives
    /// 0.
    uint64_t formatToBuffer(UT_FormatOutput& out, const char* format, const UT_FormatArg* args,
                            uint64_t count);

    /// The same with the arguments as one array.
    template <size_t N>
    uint64_t formatToBuffer(UT_FormatOutput& out, const char* format,
                            const UT_FormatArg (&args)[N])
    {
        return formatToBuffer(out, format, args, N);
    }

    /// The same for a format of formatLength bytes that need not be NUL-terminated; nothing
    /// at or past its end is read.
    uint64_t formatToBuffer(UT_FormatOutput& out, const char* format, uint64_t formatLength,
                            const UT_FormatArg* args, uint64_t count);

    // --- Stream and file output --------------------------------------------------------------

    /// Formats into the stream's buffer and returns the sum of the counts it took: 0 for a null
    /// or empty format, and for a stream that is not good (whose state stays as it was). The
    /// stream's width, fill, precision and flags have no effect.
    uint64_t formatToStream(std::ostream& os, const char* format, const UT_FormatArg* args,
                            uint64_t count);

    /// The same with the arguments as one array.
    template <size_t N>
    uint64_t formatToStream(std::ostream& os, const char* format, const UT_FormatArg (&args)[N])
    {
        return formatToStream(os, format, args, N);
    }
    template <typename Array>
        requires requires(const Array& a) {
            { a.data() } -> std::convertible_to<const UT_FormatArg*>;
            a.size();
        }
    uint64_t formatToStream(std::ostream& os, const char* format, const Array& args)
    {
        return formatToStream(os, format, args.data(), static_cast<uint64_t>(args.size()));
    }

    /// Formats into a stdio file, as formatToStream does into a stream; a file with its error
    /// or end-of-file indicator set takes nothing.
    uint64_t formatToFile(FILE* file, const char* format, const UT_FormatArg* args,
                          uint64_t count);

    /// The stream sink: writes [begin, end) through the stream's buffer (sputn) and returns the
    /// count it took; 0, writing nothing, for an empty range or a stream that is not good. The
    /// stream's state is never changed and its formatting settings are not used; a tied stream
    /// is not flushed.
    static int64_t writeToStream(std::ostream& os, const char* begin, const char* end);

    /// The file sink: fwrite of [begin, end) and its result; 0, writing nothing, for an empty
    /// range or a file with its error or end-of-file indicator set.
    static int64_t writeToFile(FILE* file, const char* begin, const char* end);

    /// The steps of the stream form, for printers that run the field loop themselves: the
    /// specification is read as for any output, and a field goes to the stream in one write.
    bool parseSpecForStream(const char*& cursor, const char* end, const UT_FormatArg& arg,
                            UT_FormatSpec& spec, const UT_FormatArg* args, uint64_t count)
    {
        return parseSpec(cursor, end, arg, spec, args, count);
    }
    uint64_t writeArgumentToStream(std::ostream& os, const UT_FormatSpec& spec,
                                   const UT_FormatArg& arg) const;

    // --- The steps of one field --------------------------------------------------------------
    // cursor moves through a format that ends at end; the writers take any output with the
    // write and fill operations of UT_FormatOutput (they are instantiated for it).

    /// Selects the argument of the field whose '{' lies just before cursor: an explicit index
    /// (cursor moves behind it) or the next automatic one. A missing or out-of-range argument,
    /// or a field of the other index mode, gives the empty argument (kind 0).
    const UT_FormatArg& selectArgument(const char*& cursor, const char* end,
                                       const UT_FormatArg* args, uint64_t count);

    /// Reads a field's format spec at cursor (at ':' or '}') into spec and moves cursor
    /// behind the field's '}'. False for a malformed format spec.
    bool parseSpec(const char*& cursor, const char* end, const UT_FormatArg& arg,
                   UT_FormatSpec& spec, const UT_FormatArg* args, uint64_t count);

    /// Writes one argument by its kind and returns the count taken by out; kinds outside 1 to
    /// 16 write nothing.
    template <typename Output>
    uint64_t writeArgument(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;

    template <typename Output>
    uint64_t writeInteger(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;
    template <typename Output>
    uint64_t writeFloat(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;
    template <typename Output>
    uint64_t writePercent(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;
    template <typename Output>
    uint64_t writeCodePoint(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;
    template <typename Output>
    uint64_t writeString(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;
    template <typename Output>
    uint64_t writePointer(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;
    template <typename Output>
    uint64_t writeCustom(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;

    /// Writes n bytes of text padded to the field's width (after cutting them to its maximum
    /// length).
    template <typename Output>
    uint64_t writePadded(Output& out, const UT_FormatSpec& spec, const char* text,
                         uint64_t n) const;

    /// Writes the literal run [begin, end), adds the count taken to total and returns it.
    template <typename Output>
    uint64_t copyLiteral(Output& out, const char* begin, const char* end, uint64_t& total) const
    {
        const uint64_t taken = out.write(begin, static_cast<uint64_t>(end - begin));
        total += taken;
        return taken;
    }

private:
    template <typename Output>
    uint64_t formatRange(Output& out, const char* format, const char* end,
                         const UT_FormatArg* args, uint64_t count);

    /// Writes one field: straight into a bounded output, or gathered first and handed to a
    /// stream or file sink in one write.
    template <typename Output>
    uint64_t writeField(Output& out, const UT_FormatSpec& spec, const UT_FormatArg& arg) const;

    bool parseSpecAt(const char*& p, const char* end, const UT_FormatArg& arg,
                     UT_FormatSpec& spec, const UT_FormatArg* args, uint64_t count);

    /// Reads a nested "{" [index] "}" width or precision at cursor (behind its '{'); false when
    /// its argument is missing or the field is not closed.
    bool readNestedValue(const char*& cursor, const char* end, const UT_FormatArg* args,
                         uint64_t count, int64_t& value);

    /// The next automatic index; -1 once an explicit index was used.
    int64_t myNextIndex = 0;
    uint8_t myFlags = 0;
};

/// True when file is not the standard error stream.
inline bool UTisNotStandardError(FILE* file) noexcept
{
    return file != stderr;
}

/// The UTF-8 form of a code point: returns its byte count (1 to 4), or 0 for a surrogate or a
/// value from 0x110000 on. The bytes are stored only when out is not null and room is at least
/// the count, so a caller asks with a null pointer first.
inline size_t UTencodeUTF8(char* out, int64_t room, uint32_t cp) noexcept
{
    unsigned char bytes[4];
    size_t n;
    if (cp < 0x80)
    {
        bytes[0] = static_cast<unsigned char>(cp);
        n = 1;
    }
    else if (cp < 0x800)
    {
        bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 2;
    }
    else if (cp < 0x10000)
    {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return 0;
        bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 3;
    }
    else if (cp < 0x110000)
    {
        bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    else
        return 0;
    if (out && room >= static_cast<int64_t>(n))
        std::memcpy(out, bytes, n);
    return n;
}
