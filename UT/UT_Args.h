/// UT_Args: a program's argument words and the single-letter options parsed from them.
///
/// The parser works like the classic POSIX option scanner, but an option may take up to four
/// arguments. The option specification lists each option letter followed by one ':' per
/// argument it takes:
///
///     UT_Args args(argc, argv, "i:p:n:l:g:c:w:::rst:");   // w takes three words, r and s none
///     if (args.argc() > 1) usage();                        // words left that are not options
///     if (args.found('p')) port = args.optionArgument('p', 0);
///
/// After a parse the recognised options sit in two tables indexed by the letter, and the word
/// vector is compacted so that only the program name (word 0) and the words behind the options
/// remain. A parse that runs out of words for an option's arguments leaves the count at -1 and
/// the option not given (the arguments it did take stay readable), and compacts nothing.
///
/// The words are not copied: they must outlive the object, and option arguments point into
/// them (a glued argument such as "-p8080" points just behind the letter).
#pragma once

#include "UT_PtrVector.h"

#include <cstdint>

class UT_MutableString;
class UT_StringHandle;
class UT_StringHolder;
class UT_TextBuffer;

class UT_Args
{
public:
    /// Option letters are 7-bit: one table entry per character code.
    static constexpr int theOptionCount = 128;
    /// The most arguments one option takes; more ':' in a specification count as this many.
    static constexpr int theMaxOptionArguments = 4;

    /// No words, count 0.
    UT_Args();
    /// Stores the words as setArguments does and parses them with the option string when one
    /// is given and the count is above 1.
    UT_Args(int32_t count, const char* const* words, const char* specification = nullptr);
    /// Frees the vector's heap storage, never the words.
    virtual ~UT_Args();

    UT_Args(const UT_Args&) = delete;
    UT_Args& operator=(const UT_Args&) = delete;

    // --- Words ----------------------------------------------------------------------------------

    /// Makes the vector exactly words[0 .. count - 1] (words of an earlier set behind them are
    /// dropped), storing the last word first. A null word cuts the vector there.
    void setArguments(int32_t count, const char* const* words);
    /// The same from count shared strings, taking each one's text ("" for a null string). The
    /// strings must stay unchanged while the object uses them.
    void setArguments(int32_t count, const UT_StringHolder* strings);
    void setArguments(int32_t count, const UT_StringHandle* strings);

    /// Adds one to the count and stores the word behind the vector's last word.
    void appendArgument(const char* word);
    /// Stores the word at index (growing the vector with nulls as needed); the count becomes
    /// the vector's, so a null word cuts the arguments there.
    void setArgument(int32_t index, const char* word);

    /// The number of words, the program name included; -1 after a parse that ran out of words
    /// for an option's arguments.
    int32_t argc() const { return myCount; }
    /// The null-terminated word vector.
    const char* const* argv() const { return reinterpret_cast<const char* const*>(myWords.items()); }
    /// The word at index i of the (compacted) vector; the entry at the vector's end is null. No
    /// bounds check.
    const char* argumentAt(int32_t i) const { return static_cast<const char*>(myWords.items()[i]); }

    // --- Options --------------------------------------------------------------------------------

    /// Clears both tables, then records the options at the front of the words and compacts the
    /// rest down behind word 0. The parse stops at the first word that is not an option ("-"
    /// alone included), after a "--" word, and at a letter the option string lacks (that word
    /// stays, and letters before it in the same word stay recorded). ':' is never an option.
    /// Nothing is parsed when the option string is null or the count is 1 or less.
    void parseOptions(const char* specification);

    /// The index of the word in which the letter last stood; 0 when it was not given.
    int32_t found(int letter) const { return isOption(letter) ? myFound[letter] : 0; }
    /// Argument k (0..3) of the letter; null when absent.
    const char* optionArgument(int letter, int k) const
    {
        return isOption(letter) && k >= 0 && k < theMaxOptionArguments ? myOptionArgs[letter][k] : nullptr;
    }

    /// Writes "%c=%s\n" to standard output for every given letter, in character-code order,
    /// with its first argument ("(null)" when it has none).
    void printOptions() const;

    // --- Command lines --------------------------------------------------------------------------

    /// Rebuilds a command line in a POSIX shell's quoting. From start 0 (with a positive count)
    /// the buffer is emptied and gets word 0 unquoted; with options, each given letter follows
    /// as "-c" with its arguments; then the words from start (or 1) to the end. Returns true.
    bool buildCommandLine(UT_TextBuffer& buffer, int32_t start, bool withOptions) const;
    /// The same, always with the options, into a mutable string (an owned copy).
    bool buildCommandLine(UT_MutableString& string, int32_t start) const;

private:
    static bool isOption(int letter) { return letter >= 0 && letter < theOptionCount; }

    /// Empties both tables.
    void clearOptions();

    int32_t myCount = 0;                                          ///< words, or -1 (see argc)
    UT_PtrVector myWords;                                         ///< the words, null-terminated
    int32_t myFound[theOptionCount];                              ///< word index per letter, 0 = not given
    const char* myOptionArgs[theOptionCount][theMaxOptionArguments]; ///< arguments per letter
};

/// Appends one word to a text buffer so that a POSIX shell reads it back as that one word: a
/// word of only letters, digits and "_@%+:,./-" is appended as it is; any other word (the empty
/// word included) is wrapped in single quotes, each single quote inside written as '\''. With
/// separator, one blank goes first. Nothing is appended while the buffer is locked.
///
///     plain -> plain      a b -> 'a b'      it's -> 'it'\''s'      (empty) -> ''
void UTappendShellQuoted(UT_TextBuffer& buffer, const char* word, bool separator);
