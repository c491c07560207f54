/// UT_FormatArg: one argument of the "{}" formatter (see UT_BraceFormatter).
///
/// A 24-byte record {value, auxiliary, kind} built from the system's value types, usually by a
/// front end such as UT_TextBuffer::appendFormatted that takes the arguments as they are:
///
///     buffer.appendFormatted("{} took {:.3f} s", name, seconds);   // kinds 13 and 11
///
/// Kinds, and what they are built from:
///   1-8   int8, uint8, int16, uint16, int32, uint32, int64, uint64
///   9-11  half, float, double
///   12    NUL-terminated text (const char*, a string literal); null writes "(null)"
///   13    counted text: UT_StringHolder, UT_StringHandle, UT_StaticString, std::string,
///         std::string_view, UT_TextSpan, UT_MutableString (its text, null writing "(null)"),
///         and bool ("true" or "false")
///   14    one char
///   15    any other pointer, written as "0x" and 16 hexadecimal digits
///   16    a value type with a writer: any T for which UTbraceFormatValue(char* buffer,
///         size_t size, const T& value) exists (see ValueWriter)
/// Kind 0 is the empty argument that stands for a missing one.
///
/// A record only refers to text and custom values; they must outlive it (a front end's
/// arguments live until its call returns).
#pragma once

#include <Imath/half.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

class UT_MutableString;
class UT_StringHandle;
class UT_TextSpan;

class UT_FormatArg
{
public:
    /// Argument kinds.
    enum Kind : int32_t
    {
        KIND_NONE = 0,
        KIND_INT8 = 1,
        KIND_UINT8 = 2,
        KIND_INT16 = 3,
        KIND_UINT16 = 4,
        KIND_INT32 = 5,
        KIND_UINT32 = 6,
        KIND_INT64 = 7,
        KIND_UINT64 = 8,
        KIND_HALF = 9,
        KIND_FLOAT = 10,
        KIND_DOUBLE = 11,
        KIND_CSTRING = 12,
        KIND_COUNTED = 13,
        KIND_CHAR = 14,
        KIND_POINTER = 15,
        KIND_CUSTOM = 16
    };

    /// The writer of a kind-16 value: called with a null buffer (and size 2^64 - 1) it returns
    /// the length of the value's whole text; with a buffer it writes at most size characters,
    /// no terminator, and returns the number written.
    using ValueWriter = uint64_t (*)(char* buffer, uint64_t size, const void* value);

    /// The empty argument (kind 0).
    constexpr UT_FormatArg() noexcept = default;

    /// Integers of every width, by their own type. char is a character and bool a word.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    constexpr UT_FormatArg(T value) noexcept : myKind(integerKind<T>())
    {
        if constexpr (std::is_signed_v<T>)
            myValue.i = value;
        else
            myValue.u = value;
    }

    UT_FormatArg(Imath::half value) noexcept : myKind(KIND_HALF) { myValue.u = value.bits(); }
    constexpr UT_FormatArg(float value) noexcept : myKind(KIND_FLOAT) { myValue.f = value; }
    constexpr UT_FormatArg(double value) noexcept : myKind(KIND_DOUBLE) { myValue.d = value; }

    constexpr UT_FormatArg(const char* text) noexcept : myKind(KIND_CSTRING) { myValue.s = text; }

    /// The text of a handle in any mode; null and the sentinel give "".
    UT_FormatArg(const UT_StringHandle& text) noexcept; // defined in UT_StringHolder.h

    /// The text pointer of a mutable string (which may be null) and its length.
    UT_FormatArg(const UT_MutableString& text) noexcept; // defined in UT_MutableString.h

    UT_FormatArg(std::string_view text) noexcept : myKind(KIND_COUNTED)
    {
        myValue.s = text.data() ? text.data() : "";
        myAux.length = static_cast<int64_t>(text.size());
    }
    UT_FormatArg(const std::string& text) noexcept : UT_FormatArg(std::string_view(text)) {}

    /// The characters of a span: its begin and end - begin. Only a span itself: the texts a
    /// span can be built from have constructors of their own.
    template <std::same_as<UT_TextSpan> Span>
    UT_FormatArg(const Span& span) noexcept : myKind(KIND_COUNTED)
    {
        myValue.s = span.begin() ? span.begin() : "";
        myAux.length = span.end() - span.begin();
    }

    constexpr UT_FormatArg(bool value) noexcept : myKind(KIND_COUNTED)
    {
        myValue.s = value ? "true" : "false";
        myAux.length = value ? 4 : 5;
    }

    constexpr UT_FormatArg(char value) noexcept : myKind(KIND_CHAR) { myValue.i = value; }

    /// Any pointer but a text, written as its address.
    template <typename T>
        requires(!std::same_as<std::remove_cv_t<T>, char>)
    UT_FormatArg(T* pointer) noexcept : myKind(KIND_POINTER)
    {
        myValue.p = reinterpret_cast<const void*>(pointer);
    }

    /// A value type written by its UTbraceFormatValue; the record refers to the value.
    template <typename T>
        requires requires(char* buffer, size_t size, const T& value) {
            { UTbraceFormatValue(buffer, size, value) } -> std::convertible_to<size_t>;
        }
    UT_FormatArg(const T& value) noexcept : myKind(KIND_CUSTOM)
    {
        myValue.p = &value;
        myAux.writer = [](char* buffer, uint64_t size, const void* v) -> uint64_t
        { return UTbraceFormatValue(buffer, size, *static_cast<const T*>(v)); };
    }

    /// A custom value with its own writer.
    UT_FormatArg(const void* value, ValueWriter writer) noexcept : myKind(KIND_CUSTOM)
    {
        myValue.p = value;
        myAux.writer = writer;
    }

    Kind kind() const noexcept { return static_cast<Kind>(myKind); }
    bool isNumeric() const noexcept { return myKind >= KIND_INT8 && myKind <= KIND_DOUBLE; }

    /// The value as int64: integers as they are (uint64 reinterpreted), half, float and double
    /// truncated toward zero (NaN gives 0, values beyond the range the nearest limit); the
    /// other kinds give 0.
    int64_t asInt64() const noexcept;

    /// The value as double for kinds 1 to 11 (uint64 converted as unsigned); 0 otherwise.
    double asDouble() const noexcept;

    // The stored words, for the writers of each kind.
    /// Kinds 1-7 and 14, sign-extended.
    int64_t signedValue() const noexcept { return myValue.i; }
    /// Kinds 2, 4, 6, 8 zero-extended; kind 9 the half's 16 bits.
    uint64_t unsignedValue() const noexcept { return myValue.u; }
    float floatValue() const noexcept { return myValue.f; }
    double doubleValue() const noexcept { return myValue.d; }
    /// Kinds 12 and 13 (may be null for kind 12).
    const char* text() const noexcept { return myValue.s; }
    /// Kind 13.
    int64_t textLength() const noexcept { return myAux.length; }
    /// Kinds 15 and 16.
    const void* pointer() const noexcept { return myValue.p; }
    /// Kind 16.
    ValueWriter writer() const noexcept { return myAux.writer; }

private:
    template <typename T>
    static constexpr int32_t integerKind()
    {
        constexpr bool isSigned = std::is_signed_v<T>;
        if constexpr (sizeof(T) == 1)
            return isSigned ? KIND_INT8 : KIND_UINT8;
        else if constexpr (sizeof(T) == 2)
            return isSigned ? KIND_INT16 : KIND_UINT16;
        else if constexpr (sizeof(T) == 4)
            return isSigned ? KIND_INT32 : KIND_UINT32;
        else
        {
            static_assert(sizeof(T) == 8, "integers of up to 64 bits");
            return isSigned ? KIND_INT64 : KIND_UINT64;
        }
    }

    /// The argument's bits: integers widened to 64 bits, a float in its own 4 bytes, a half's
    /// 16-bit pattern, a text pointer, or the address of a pointer or custom value.
    union
    {
        int64_t i;
        uint64_t u;
        float f;
        double d;
        const char* s;
        const void* p;
    } myValue{.u = 0};
    /// Kind 13: the text's length; kind 16: the writer.
    union
    {
        int64_t length;
        ValueWriter writer;
    } myAux{.length = 0};
    int32_t myKind = KIND_NONE;
};

static_assert(sizeof(UT_FormatArg) == 24, "an argument is {value, auxiliary, kind}");
