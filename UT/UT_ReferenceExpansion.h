/// Reference expansion: "$NAME", "${...}", a leading '~' and backquoted commands in a text,
/// expanded into a text buffer (UT_TextBuffer::expandReferences and expandReferencesFull), and
/// the ':' modifier chains that may follow a name.
///
///     $P with P = "/a/b/c.tar.gz":   $P:h -> /a/b    $P:t -> c.tar.gz    $P:r -> /a/b/c.tar
///                                    $P:ar -> /a/b/c    $P:e -> gz    $P:t:r -> c.tar
///                                    $P:s/a/Z/ -> /Z/b/c.tar.gz    $P:as/a/Z/ -> /Z/b/c.tZr.gz
///     $W with W = "x.c y.c":         $W:gr -> x y
///
/// A modifier is ':', any number of the flags 'g' (each word on its own) and 'a' (all: repeat,
/// or every occurrence), then one of the letters 'h' (head), 't' (tail), 'r' (root), 'e'
/// (extension), 'u' and 'l' (case), or "s/old/new" with an optional closing '/', where old and
/// new run up to the next '$', '/', ':' or the end. The modifiers themselves are members of
/// UT_MutableString (applyModifiers, applyModifier), defined with the expansion.
#pragma once

/// The number of characters at the start of text that form a valid modifier chain: the
/// longest run of valid modifiers. 0 when text does not start with one (or is null).
///
///     ":h:t rest" -> 4    ":gr" -> 3    ":s/a/b/x" -> 7    ":x" -> 0
int UTmodifierLength(const char* text);
