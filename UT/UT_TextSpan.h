/// UT_TextSpan: a view of a run of characters that live elsewhere.
///
/// A span does not own its characters and promises no NUL at its end; the text must outlive it.
///
///     const char* text = "RGB colour";
///     UT_TextSpan word(text, text + 3);   // "RGB"
///     word.length();                      // 3
#pragma once

#include <cstdint>
#include <cstring>

class UT_TextSpan
{
public:
    /// The empty span {null, null}.
    constexpr UT_TextSpan() noexcept = default;

    /// [begin, end).
    constexpr UT_TextSpan(const char* begin, const char* end) noexcept : myBegin(begin), myEnd(end)
    {
    }

    /// The characters of a NUL-terminated text (without the NUL); a null text gives {null, null}.
    UT_TextSpan(const char* text) noexcept
        : myBegin(text), myEnd(text ? text + std::strlen(text) : nullptr)
    {
    }

    constexpr const char* begin() const noexcept { return myBegin; }
    constexpr const char* end() const noexcept { return myEnd; }
    constexpr int64_t length() const noexcept { return myEnd - myBegin; }
    constexpr bool isEmpty() const noexcept { return myBegin == myEnd; }

private:
    const char* myBegin = nullptr; ///< the first character
    const char* myEnd = nullptr;   ///< one past the last character
};
