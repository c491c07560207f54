/// UT_MatlabName: the variable name under which the sparse matrices write themselves as a
/// MATLAB statement. The statement is run by whoever reads it, so only an identifier may stand
/// before its "=":
///
///     UTmatlabIdentifier(UT_MutableString("my matrix"));   // "my_matrix"
///     UTmatlabIdentifier(UT_MutableString("x=1;A"));       // "x_1_A"
#pragma once

#include <string>

class UT_MutableString;

/// The name as a MATLAB identifier: every character other than an ASCII letter, digit or
/// underscore becomes an underscore, an "m" goes in front when the result would not start
/// with a letter (an empty name gives "m"), and the result is cut to 63 characters.
std::string UTmatlabIdentifier(const UT_MutableString& name);
