/// UT_Quoting: quoting and backslash escapes.
///
/// The text forms of strings put a text in double quotes when it holds white space and escape
/// the double quote and the backslash inside; displays of arbitrary bytes escape everything that
/// is not printable ASCII; and the readers of such texts decode the escapes again. The mutable
/// string's quoting members (quoteIfNeeded, quoted, quotedAuto, escapeNonPrintable,
/// expandEscapes, declared in UT_MutableString.h) are defined with the one free function here.
///
///     UT_MutableString name("a b");
///     name.quoteIfNeeded(false);                          // "a b", with the double quotes
///     UT_MutableString shown = UT_MutableString("tab\there").quoted('\'', true);
///                                                         // 'tab\there', a backslash and a t
///     shown.expandEscapes(false);                         // the tab is back, between the quotes
///     UTwriteEscapedChar(std::cout, '"');                 // writes \"
#pragma once

#include <iosfwd>

/// Writes c with a backslash in front when c is the double quote, the backslash or the NUL;
/// returns os.
std::ostream& UTwriteEscapedChar(std::ostream& os, char c);
