// Reference expansion into a text buffer, the ':' modifiers of the mutable string and the
// mutable string's own expansion.
#include "UT_ReferenceExpansion.h"

#include "UT_CharClass.h"
#include "UT_EnvControl.h"
#include "UT_EnvTables.h"
#include "UT_MutableString.h"
#include "UT_ProcessEnv.h"
#include "UT_TextBuffer.h"
#include "UT_TextSpan.h"

#include <algorithm>
#include <cstring>

// Expands text in one left-to-right pass: ut_Expansion::run copies plain characters to the output
// buffer and hands '$' references and backquoted commands to two helpers. Each helper returns the
// position to resume at, or null to end the pass, and adds to the count of replacements that the
// caller gets back. The text of a braced name goes through a nested run first, so names can be
// built from other references. A value found is padded, then edited by the modifier chain behind
// an unbraced name, and is not scanned again. Measuring a chain and applying it both step with
// utOneModifierLength, so they agree on where each modifier ends.
const char* UTenvironmentLookup(const char* name, void*)
{
    return UTgetEnv(name);
}

// --- Modifiers ----------------------------------------------------------------------------------

namespace
{
/// A character that ends the old or the new text of an "s/old/new" modifier in a chain.
bool utEndsSubstitutionText(char c)
{
    // '$' is in the set because a chain is measured in the raw text: in "$P:s/a/b$Q" the new text
    // is "b" and "$Q" is left as the next reference.
    return c == '\0' || c == '$' || c == '/' || c == ':';
}

/// The length of the one modifier at text, 0 when none starts there.
int utOneModifierLength(const char* text)
{
    if (!text || text[0] != ':')
        return 0;
    const char* p = text + 1;
    while (*p == 'g' || *p == 'a')
        ++p;
    switch (*p)
    {
    case 'e':
    case 'h':
    case 'l':
    case 'r':
    case 't':
    case 'u':
        return static_cast<int>(p + 1 - text);
    case 's':
    {
        if (p[1] != '/')
            return 0;
        const char* q = p + 2;
        while (!utEndsSubstitutionText(*q))
            ++q;
        // The middle '/' is required, so ":s/a" is no modifier. An empty old text does pass:
        // ":s//b/" measures 6, and applyModifier then leaves the string unchanged.
        if (*q != '/')
            return 0;
        for (++q; !utEndsSubstitutionText(*q);)
            ++q;
        if (*q == '/')
            ++q;
        return static_cast<int>(q - text);
    }
    default:
        return 0;
    }
}

bool utIsWhite(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}
} // namespace

int UTmodifierLength(const char* text)
{
    int total = 0;
    // The terminating zero is not a ':', so it yields 0 and the loop cannot run past the end.
    while (const int n = utOneModifierLength(text + total))
        total += n;
    return total;
}

void UT_MutableString::applyModifiers(const char* chain)
{
    if (isEmpty() || !chain || chain[0] != ':')
        return;
    // Stops at the first invalid modifier; the edits made before it stay, so ":h:x" still takes
    // the head.
    for (const char* m = chain; const int n = utOneModifierLength(m); m += n)
    {
        bool eachWord = false, all = false;
        const char* letter = m + 1;
        for (; *letter == 'g' || *letter == 'a'; ++letter)
            (*letter == 'g' ? eachWord : all) = true;
        // The modifier on its own, so that its texts end where the chain says.
        UT_TextBuffer modifier;
        // Flags are left out here and travel as eachWord and all: ":as/a/Z/" becomes "s/a/Z/". The
        // cut also matters because applyModifier does not itself stop at a '$'.
        modifier.append(letter, m + n - letter);
        if (!eachWord)
        {
            applyModifier(modifier.c_str(), all);
            continue;
        }
        UT_TextBuffer joined;
        // Points into this string's own text, which is why the result is gathered in joined and
        // written back only after the last word.
        const char* t = c_str();
        for (;;)
        {
            while (utIsWhite(*t))
                ++t;
            if (!*t)
                break;
            const char* end = t;
            while (*end && !utIsWhite(*end))
                ++end;
            UT_MutableString word(t, true, static_cast<int32_t>(end - t));
            word.applyModifier(modifier.c_str(), all);
            joined.append(word.c_str(), word.length());
            // One blank stands for each run of white space behind a word, and leading white space
            // is dropped: "  x.c   y.c" under ":gr" gives "x y". Trailing white space leaves one
            // blank.
            if (*end)
                joined.append(' ');
            t = end;
        }
        joined.copyToMutableString(*this);
    }
}

void UT_MutableString::applyModifier(const char* modifier, bool all)
{
    // The cases below write through myText and pass it to strrchr, so it must be the string's own,
    // non-null text before any of them runs.
    makeOwnedOrEmpty();
    if (!modifier)
        return;
    switch (modifier[0])
    {
    case 'h':
        // Without the flag this runs once: "a/b/c" gives "a/b". With it, cutting goes on until no
        // slash is left, giving "a". A leading slash counts too, so "/a" becomes empty.
        do
        {
            char* slash = std::strrchr(myText, '/');
            if (!slash)
                break;
            *slash = '\0';
        } while (all);
        break;
    case 't':
        if (const char* slash = std::strrchr(myText, '/'))
            deepAssign(slash + 1);
        break;
    case 'r':
        do
        {
            // Fetched anew on each turn because truncating changes what the extension is:
            // "c.tar.gz" becomes "c.tar", then "c" when all is set.
            const UT_TextSpan extension = extensionSpan();
            if (!extension.begin())
                break;
            truncate(extension.begin() - myText);
        } while (all);
        break;
    case 'e':
    {
        const UT_TextSpan extension = extensionSpan();
        // The span begins at the dot, hence the + 1. A text without an extension becomes empty.
        deepAssign(extension.begin() ? extension.begin() + 1 : "");
        break;
    }
    case 'u':
    case 'l':
    {
        const bool upper = modifier[0] == 'u';
        for (char* c = myText; *c; ++c)
        {
            // Without the flag, the first letter that has the other case changes, wherever it
            // stands: 'u' turns "aBc" into "ABc", but "ABc" into "ABC".
            if (all)
                *c = upper ? UTtoUpper(*c) : UTtoLower(*c);
            else if (upper ? (*c >= 'a' && *c <= 'z') : (*c >= 'A' && *c <= 'Z'))
            {
                *c = upper ? UTtoUpper(*c) : UTtoLower(*c);
                break;
            }
        }
        break;
    }
    case 's':
    {
        if (modifier[1] != '/' || !*myText)
            break;
        const char* old = modifier + 2;
        const char* oldEnd = old;
        while (*oldEnd && *oldEnd != '/' && *oldEnd != ':')
            ++oldEnd;
        if (*oldEnd != '/' || oldEnd == old)
            break;
        const char* with = oldEnd + 1;
        const char* withEnd = with;
        while (*withEnd && *withEnd != '/' && *withEnd != ':')
            ++withEnd;
        const std::string from(old, oldEnd), to(with, withEnd);
        // The last argument limits the number of replacements, with 0 for no limit.
        replaceText(from.c_str(), to.c_str(), all ? 0 : 1);
        break;
    }
    default:
        break;
    }
}

// --- Expansion ----------------------------------------------------------------------------------

namespace
{
/// The previous character of the expansion when there is none: the start of the text, or just
/// behind a reference or a command.
constexpr int theNoPrevious = -1;
/// The previous character after a pair of backslashes: neither a backslash nor "none".
constexpr int theEscapedBackslash = 256;

/// Braced names nest at most this deep; deeper braces are taken as they stand.
constexpr int theMaxBraceDepth = 16;
/// The widest frame number: a text may ask for any width, and padding to it costs that much.
constexpr int64_t theMaxFrameWidth = 256;

inline bool ut_isNameChar(char c)
{
    return UTisAlnum(c) || c == '_';
}

/// Appends value padded to width, as a frame number is: a signed number keeps its sign in
/// front of the '0's, a value that starts with a digit gets '0's, any other value blanks.
void ut_appendPadded(UT_TextBuffer& out, const char* value, int64_t width)
{
    const int64_t length = static_cast<int64_t>(std::strlen(value));
    const int64_t padding = width - length;
    // A value at least as wide as the field is written whole, never cut; a width of 0 therefore
    // means no padding.
    if (padding <= 0)
    {
        out.append(value, length);
        return;
    }
    // With width 4, "-7" becomes "-007", "12" becomes "0012" and "ab" gets two blanks in front. A
    // sign without a digit behind it counts as ordinary text.
    const bool signedNumber = (value[0] == '+' || value[0] == '-') && UTisDigit(value[1]);
    if (signedNumber)
        out.append(value[0]);
    const char fill = signedNumber || UTisDigit(value[0]) ? '0' : ' ';
    for (int64_t i = 0; i < padding; ++i)
        out.append(fill);
    out.append(signedNumber ? value + 1 : value, signedNumber ? length - 1 : length);
}

// Holds the settings of one call and stays constant; position, comment state and previous
// character are locals of run, so a nested run starts afresh with the same settings.
struct ut_Expansion
{
    UT_TextBuffer::ReferenceLookup lookup;
    UT_TextBuffer::CommandCallback command;
    void* userData;
    bool expandVariables;
    bool expandTilde;
    bool expandInComments;

    int run(UT_TextBuffer& out, const char* text, int depth) const;

    /// Expands the reference whose '$' is at p and returns the position behind it; null when an
    /// unclosed brace ended the expansion.
    const char* reference(UT_TextBuffer& out, const char* p, int depth, int& count) const;

    /// Runs the command whose opening backquote is at p and returns the position behind its
    /// closing one; null when there was none, which ends the expansion.
    const char* runCommand(UT_TextBuffer& out, const char* p, int& count) const;
};

const char* ut_Expansion::reference(UT_TextBuffer& out, const char* p, int depth,
                                    int& count) const
{
    UT_TextBuffer name;
    UT_TextBuffer modifiers;
    const char* next;
    if (p[1] == '{')
    {
        // Finds the matching brace by depth: in "${A${B}}" open goes 1, 2, 1, 0, and the last '}'
        // closes the name.
        const char* close = p + 2;
        for (int open = 1; *close; ++close)
        {
            if (*close == '{')
                ++open;
            else if (*close == '}' && --open == 0)
                break;
        }
        if (!*close)
        {
            out.append(p, static_cast<int64_t>(std::strlen(p)));
            return nullptr;
        }
        UT_TextBuffer inner;
        inner.append(p + 2, close - (p + 2));
        // run and reference call each other, so this limit bounds the recursion. Replacements
        // inside the name count as well: "${A$B}" adds 2 when both lookups succeed.
        if (depth < theMaxBraceDepth)
            count += run(name, inner.c_str(), depth + 1);
        else
            name.append(inner.c_str(), inner.length());
        next = close + 1;
    }
    else
    {
        next = p + 1;
        while (ut_isNameChar(*next))
            ++next;
        name.append(p + 1, next - (p + 1));
        // Only an unbraced name takes modifiers; in "${P}:h" the ":h" stays in the text. If no
        // valid chain starts at the ':', the length is 0 and the colon is copied as text.
        if (*next == ':' && !UT_EnvControl::getInt(ENV_QUILLON8_COMPATIBILITY))
        {
            const int n = UTmodifierLength(next);
            modifiers.append(next, n);
            next += n;
        }
    }

    // "F" followed only by digits is the frame number padded to that many columns.
    int64_t width = 0;
    const char* n = name.c_str();
    if (n[0] == 'F' && n[1])
    {
        const char* d = n + 1;
        while (UTisDigit(*d))
            ++d;
        if (!*d)
        {
            // Clamping after every digit keeps the product from overflowing, however many digits
            // there are: "F99999" goes 9, 99, 256, 256, 256.
            for (d = n + 1; *d; ++d)
                width = std::min<int64_t>(width * 10 + (*d - '0'), theMaxFrameWidth);
            // The lookup is asked for plain "F", so "$F4" with the value "12" gives "0012". A name
            // such as "F4a" is left whole and looked up as it stands.
            name.removeRange(1, name.length() - 1);
        }
    }

    const char* value = (lookup ? lookup : UTenvironmentLookup)(name.c_str(), userData);
    // An unknown name vanishes from the output and is not counted itself; an empty value is
    // counted.
    if (!value)
        return next;
    if (modifiers.length() == 0)
        ut_appendPadded(out, value, width);
    else
    {
        // Padding comes before the modifiers, which therefore see the zeros: "$F4:s/0/x" with the
        // value "12" gives "x012".
        UT_TextBuffer padded;
        ut_appendPadded(padded, value, width);
        UT_MutableString modified(padded.c_str(), true);
        modified.applyModifiers(modifiers.c_str());
        out.append(modified.c_str(), modified.length());
    }
    ++count;
    return next;
}

const char* ut_Expansion::runCommand(UT_TextBuffer& out, const char* p, int& count) const
{
    const char* close = p + 1;
    // A backquote behind a backslash does not close the command. The callback receives the text as
    // written, with such backslashes kept and references unexpanded.
    while (*close && !(*close == '`' && close[-1] != '\\'))
        ++close;
    UT_TextBuffer commandText;
    commandText.append(p + 1, close - (p + 1));
    // Without a closing backquote the rest of the text is the command and still runs. A null
    // result adds nothing and is not counted.
    if (const char* result = command(commandText.c_str(), userData))
    {
        out.append(result, static_cast<int64_t>(std::strlen(result)));
        ++count;
    }
    return *close ? close + 1 : nullptr;
}

int ut_Expansion::run(UT_TextBuffer& out, const char* text, int depth) const
{
    // The output is emptied before text is read, so text must not point into the same buffer.
    out.clear();
    if (!text)
        return 0;
    int count = 0;
    // An int, because the two markers must lie outside 0 to 255, the range that characters are
    // stored in through unsigned char.
    int previous = theNoPrevious;
    bool lineComment = false;
    bool blockComment = false;
    for (const char* p = text; *p;)
    {
        const char c = *p;
        // The backslash was already written on the turn before, so this turn only decides whether
        // it stays. Before a character not handled here, as in "\n", both are kept.
        if (previous == '\\')
        {
            if (c == '\\')
            {
                // The pair gives the one backslash already written.
                previous = theEscapedBackslash;
                // With the marker set, a '$' behind the pair is no longer escaped: "\\$A" gives
                // one backslash and then the value of A.
                ++p;
                continue;
            }
            if (c == '`' || c == '$' || c == '~' || c == '\'')
            {
                if (!out.isLocked())
                    out.removeRange(out.length() - 1, 1);
                out.append(c);
                previous = static_cast<unsigned char>(c);
                ++p;
                continue;
            }
        }
        if (!expandInComments)
        {
            if (lineComment || blockComment)
            {
                if (lineComment && c == '\n')
                    lineComment = false;
                else if (blockComment && c == '*' && p[1] == '/')
                {
                    out.append("*/", 2);
                    blockComment = false;
                    previous = '/';
                    p += 2;
                    continue;
                }
                out.append(c);
                previous = static_cast<unsigned char>(c);
                ++p;
                continue;
            }
            if (c == '/' && (p[1] == '/' || p[1] == '*'))
            {
                lineComment = p[1] == '/';
                blockComment = p[1] == '*';
                out.append(p, 2);
                previous = static_cast<unsigned char>(p[1]);
                p += 2;
                continue;
            }
        }
        if (c == '$' && expandVariables && (p[1] == '{' || ut_isNameChar(p[1])))
        {
            p = reference(out, p, depth, count);
            if (!p)
                return count;
            // Forgetting the last character means that a value ending in a backslash does not
            // escape what follows, and that a '~' directly behind a reference counts as a word
            // start.
            previous = theNoPrevious;
            continue;
        }
        if (c == '`' && command)
        {
            p = runCommand(out, p, count);
            if (!p)
                return count;
            previous = theNoPrevious;
            continue;
        }
        const bool wordStart =
            previous == theNoPrevious || (previous < 256 && utIsWhite(static_cast<char>(previous)));
        if (c == '~' && expandTilde && wordStart)
        {
            const char* user = p + 1;
            while (UTisAlnum(*user))
                ++user;
            // Only a bare '~' is replaced; "~name", or a home that is not set, falls through and
            // is copied as text.
            const char* home = user == p + 1 ? UT_EnvControl::getString(ENV_HOME) : nullptr;
            if (home)
            {
                out.append(home, static_cast<int64_t>(std::strlen(home)));
                ++count;
                // Not a word start, so the second '~' of "~~" stays as it is.
                previous = '~';
                ++p;
                continue;
            }
        }
        out.append(c);
        previous = static_cast<unsigned char>(c);
        ++p;
    }
    return count;
}
} // namespace

int UT_TextBuffer::expandReferencesFull(const char* text, ReferenceLookup lookup,
                                        CommandCallback command, void* userData,
                                        bool expandVariables, bool expandTilde,
                                        bool expandInComments)
{
    // Filled by position: the order must follow the fields of ut_Expansion, and the compiler would
    // not notice two swapped flags.
    const ut_Expansion expansion{lookup,          command,     userData,
                                 expandVariables, expandTilde, expandInComments};
    return expansion.run(*this, text, 0);
}

int UT_TextBuffer::expandReferences(const char* text, ReferenceLookup lookup, void* userData,
                                    bool expandTilde, bool expandInComments)
{
    // With no command callback, backquotes are copied like any other character.
    return expandReferencesFull(text, lookup, nullptr, userData, true, expandTilde,
                                expandInComments);
}

void UT_MutableString::expandReferences()
{
    // A separate buffer is needed because the string's own text is the source until the expansion
    // is done. The null lookup selects the environment.
    UT_TextBuffer expanded;
    expanded.expandReferences(c_str(), nullptr, nullptr, true, true);
    expanded.copyToMutableString(*this);
}
