/// UT_RegularExpression: one compiled regular expression (ECMAScript syntax) and the text of
/// the last compilation error.
///
///     UT_RegularExpression words;
///     if (words.compile("^(cd|pwd)(?=\\s|$)", true))
///         words.search("cd /tmp");          // true
///
/// An object without a compiled expression finds nothing. "^" and "$" also match at line
/// breaks inside the text.
#pragma once

#include "UT_MutableString.h"

#include <cstdint>
#include <memory>

class UT_RegularExpression
{
public:
    UT_RegularExpression();
    ~UT_RegularExpression();
    UT_RegularExpression(const UT_RegularExpression&) = delete;
    UT_RegularExpression& operator=(const UT_RegularExpression&) = delete;

    /// Compiles pattern, case-insensitively unless caseSensitive. Empties the error text first;
    /// a failure stores the engine's message there and keeps any earlier expression. Returns
    /// whether an expression is held afterwards (so an earlier one still gives true). A null
    /// pattern compiles nothing.
    bool compile(const char* pattern, bool caseSensitive);

    /// An expression is held.
    bool isValid() const;

    /// Whether the expression matches somewhere in [text + start, stop), where stop is the end of
    /// the text for a negative end and text + end otherwise; text + start counts as the start
    /// of the input for anchors. False for a null text or without an expression.
    bool search(const char* text, int64_t start = 0, int64_t end = -1) const;

    /// The message of the last failed compilation, "" when it succeeded.
    const char* errorText() const { return myErrorText.c_str(); }

private:
    struct Compiled;
    std::unique_ptr<Compiled> myCompiled;
    UT_MutableString myErrorText;
};
