// Command-line word parsing and expansion with callbacks.
#include "UT_CommandLine.h"

#include "UT_CharClass.h"
#include "UT_EnvControl.h"
#include "UT_EnvTables.h"
#include "UT_PipeProcess.h"
#include "UT_ProcessEnv.h"
#include "UT_PtrVector.h"
#include "UT_ReferenceExpansion.h"
#include "UT_TextBuffer.h"

#include <cstdio>
#include <cstring>

namespace
{
/// Braced references below this depth have their content expanded first.
constexpr int theMaxReferenceDepth = 9;
/// Ends every word in the word list; made a NUL at the end.
constexpr char theWordEnd = '\xff';

bool utIsNameChar(char c)
{
    return UTisAlnum(c) || c == '_';
}

bool utIsBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/// The value of the reference behind a '$' at p (p[1] onwards), with its modifiers applied;
/// the characters after the '$' that it takes, 0 when there is no reference.
int utSubstitute(const char* p, UT_VariableCallback variable, UT_CommandCallback command,
                 int depth, UT_MutableString& value)
{
    UT_TextBuffer name;
    UT_MutableString modifiers;
    const int taken = UTparseVariableReference(p + 1, name, variable, command, depth, modifiers);
    if (taken == 0)
        return 0;
    value = UT_MutableString();
    variable(name.c_str(), &value);
    value.applyModifiers(modifiers.buffer());
    return taken;
}

/// The command's output for the backquote at p; the characters it takes from p on.
int64_t utRunCommand(const char* p, UT_CommandCallback command, UT_MutableString& output)
{
    UT_TextBuffer text;
    const int taken = UTcollectCommandText(p + 1, text);
    output = UT_MutableString();
    command(text.c_str(), &output);
    return 1 + taken;
}

/// The end of the section that the quote at p opens: its closing quote, or the end of the
/// text. A backslash takes the character behind it along, and inside double quotes a
/// backquoted command is one piece, quotes inside it included.
const char* utSectionEnd(const char* p)
{
    const char quote = *p;
    const char* q = p + 1;
    while (*q && *q != quote)
    {
        if (*q == '\\' && q[1])
            q += 2;
        else if (*q == '`' && quote == '"')
        {
            UT_TextBuffer command;
            q += 1 + UTcollectCommandText(q + 1, command);
        }
        else
            ++q;
    }
    return q;
}

/// The redirection operators a word may be.
enum ut_Redirection
{
    UT_REDIRECT_NONE,
    UT_REDIRECT_OUTPUT,
    UT_REDIRECT_OUTPUT_AND_ERROR,
    UT_REDIRECT_INPUT,
};

struct ut_WordParser
{
    ut_WordParser(UT_VariableCallback v, UT_CommandCallback c, UT_CommandRedirections* r)
        : variable(v), command(c), redirections(r)
    {
    }

    UT_VariableCallback variable;
    UT_CommandCallback command;
    UT_CommandRedirections* redirections;

    UT_TextBuffer list;
    ut_Redirection waiting = UT_REDIRECT_NONE;
    UT_TextBuffer waitingWord;

    /// Pass 1: references and commands outside quotes substituted, values escaped.
    void substitute(const char* text, UT_TextBuffer& out) const;
    /// Pass 2: the words of the substituted text into the list.
    void split(const char* text);
    void endWord(const UT_TextBuffer& word, bool mayBeOperator);
    void addWord(const char* word, int64_t length);
};

void ut_WordParser::substitute(const char* text, UT_TextBuffer& out) const
{
    bool escaped = false;
    for (const char* p = text; *p;)
    {
        const char c = *p;
        if (escaped)
        {
            out.append(c);
            escaped = false;
            ++p;
            continue;
        }
        if (c == '\\')
        {
            out.append(c);
            escaped = true;
            ++p;
            continue;
        }
        if (c == '\'' || c == '"')
        {
            // Copied with its quotes; only commands inside double quotes run, and a command
            // runs to its own closing backquote, quotes inside it included.
            out.append(c);
            const char* q = p + 1;
            while (*q && *q != c)
            {
                if (*q == '\\' && q[1])
                {
                    out.append(q, 2);
                    q += 2;
                }
                else if (*q == '`' && c == '"' && q[1])
                {
                    if (command)
                    {
                        UT_MutableString output;
                        q += utRunCommand(q, command, output);
                        out.append(output.c_str(), output.length());
                    }
                    else
                    {
                        UT_TextBuffer commandText;
                        const int taken = UTcollectCommandText(q + 1, commandText);
                        out.append(q, 1 + taken);
                        q += 1 + taken;
                    }
                }
                else
                    out.append(*q++);
            }
            if (!*q)
                return;
            out.append(c);
            p = q + 1;
            continue;
        }
        if (c == '$' && variable)
        {
            UT_MutableString value;
            if (const int taken = utSubstitute(p, variable, command, 0, value))
            {
                if (value.isEmpty())
                    out.append("\"\"", 2);
                for (const char* v = value.c_str(); *v; ++v)
                {
                    if (*v == '"' || *v == '\'' || *v == '\\')
                        out.append('\\');
                    out.append(*v);
                }
                p += 1 + taken;
                continue;
            }
        }
        if (c == '`' && p[1])
        {
            if (command)
            {
                UT_MutableString output;
                p += utRunCommand(p, command, output);
                if (output.isEmpty())
                    out.append("\"\"", 2);
                else
                    out.append(output.c_str(), output.length());
                continue;
            }
            UT_TextBuffer commandText;
            const int taken = UTcollectCommandText(p + 1, commandText);
            out.append(p, 1 + taken);
            p += 1 + taken;
            continue;
        }
        out.append(c);
        ++p;
    }
}

void ut_WordParser::addWord(const char* word, int64_t length)
{
    list.append(word, length);
    list.append(theWordEnd);
}

void ut_WordParser::endWord(const UT_TextBuffer& word, bool mayBeOperator)
{
    if (!redirections)
    {
        addWord(word.c_str(), word.length());
        return;
    }
    UT_CommandRedirections& r = *redirections;
    if (waiting != UT_REDIRECT_NONE)
    {
        const bool append = waitingWord.length() >= 2 && waitingWord.c_str()[1] == waitingWord.c_str()[0];
        switch (waiting)
        {
        case UT_REDIRECT_OUTPUT:
            r.outputFile.assign(word.c_str(), static_cast<int32_t>(word.length()));
            r.appendOutput = append;
            break;
        case UT_REDIRECT_OUTPUT_AND_ERROR:
            r.outputAndErrorFile.assign(word.c_str(), static_cast<int32_t>(word.length()));
            r.appendOutput = append;
            break;
        default:
            r.inputFile.assign(word.c_str(), static_cast<int32_t>(word.length()));
            r.inputMode = append;
            break;
        }
        waiting = UT_REDIRECT_NONE;
        return;
    }
    if (mayBeOperator)
    {
        const char* w = word.c_str();
        const bool outputFree = r.outputFile.isEmpty() && r.outputAndErrorFile.isEmpty();
        ut_Redirection found = UT_REDIRECT_NONE;
        if (outputFree && (!std::strcmp(w, ">") || !std::strcmp(w, ">>")))
            found = UT_REDIRECT_OUTPUT;
        else if (outputFree && (!std::strcmp(w, ">&") || !std::strcmp(w, ">>&")))
            found = UT_REDIRECT_OUTPUT_AND_ERROR;
        else if (r.inputFile.isEmpty() && (!std::strcmp(w, "<") || !std::strcmp(w, "<<")))
            found = UT_REDIRECT_INPUT;
        if (found != UT_REDIRECT_NONE)
        {
            waiting = found;
            waitingWord.clear();
            waitingWord.append(w, word.length());
            return;
        }
    }
    addWord(word.c_str(), word.length());
}

void ut_WordParser::split(const char* text)
{
    UT_TextBuffer word;
    for (const char* p = text;;)
    {
        while (utIsBlank(*p))
            ++p;
        if (!*p)
            break;
        word.clear();
        bool mayBeOperator = true;
        while (*p && !utIsBlank(*p))
        {
            const char c = *p;
            if (c == '\\')
            {
                const char e = p[1];
                if (!e || utIsBlank(e))
                {
                    // A blank ends the word even right behind a backslash, which stays.
                    word.append(c);
                    ++p;
                    continue;
                }
                static const char theLetters[] = "abfnrtv";
                static const char theControls[] = "\a\b\f\n\r\t\v";
                const char* letter = std::strchr(theLetters, e);
                word.append(letter ? theControls[letter - theLetters] : e);
                mayBeOperator = false;
                p += 2;
                continue;
            }
            if (c == '\'' || c == '"')
            {
                mayBeOperator = false;
                // The section on its own, so that a reference inside it (an unclosed brace, say)
                // cannot reach the substituted text behind it.
                const char* end = utSectionEnd(p);
                UT_TextBuffer section;
                section.append(p + 1, end - (p + 1));
                for (const char* q = section.c_str(); *q; ++q)
                {
                    if (*q == '\\' && q[1])
                    {
                        const char e = q[1];
                        if (e == c || (c == '"' && (e == '$' || e == '`')))
                            word.append(e);
                        else
                            word.append(q, 2);
                        ++q;
                        continue;
                    }
                    // Commands ran in the first pass: whatever backquotes are left here came
                    // from values or outputs, or there is no command callback, so none runs.
                    if (c == '"' && *q == '$' && variable)
                    {
                        UT_MutableString value;
                        if (const int taken = utSubstitute(q, variable, nullptr, 0, value))
                        {
                            word.append(value.c_str(), value.length());
                            q += taken;
                            continue;
                        }
                    }
                    if (c == '"' && *q == '`')
                    {
                        UT_TextBuffer commandText;
                        const int taken = UTcollectCommandText(q + 1, commandText);
                        word.append(q, 1 + taken);
                        q += taken;
                        continue;
                    }
                    word.append(*q);
                }
                p = *end ? end + 1 : end;
                continue;
            }
            if (c == '`' && !command)
            {
                mayBeOperator = false;
                UT_TextBuffer commandText;
                const int taken = UTcollectCommandText(p + 1, commandText);
                word.append(p, 1 + taken);
                p += 1 + taken;
                continue;
            }
            word.append(c);
            ++p;
        }
        endWord(word, mayBeOperator);
    }
    if (waiting != UT_REDIRECT_NONE)
    {
        addWord(waitingWord.c_str(), waitingWord.length());
        waiting = UT_REDIRECT_NONE;
    }
}
} // namespace

int UTcollectCommandText(const char* text, UT_TextBuffer& command)
{
    command.clear();
    if (!text || !*text)
        return 0;
    const char* p = text;
    for (; *p && *p != '`'; ++p)
    {
        if (*p == '\\' && p[1] == '`')
        {
            command.append('`');
            ++p;
        }
        else
            command.append(*p);
    }
    return static_cast<int>(p - text) + (*p == '`' ? 1 : 0);
}

int UTparseNameAndModifiers(const char* text, UT_TextBuffer& name, UT_TextBuffer& modifiers)
{
    name.clear();
    modifiers.clear();
    if (!text)
        return 0;
    const char* p = text;
    while (utIsNameChar(*p))
        ++p;
    name.append(text, p - text);
    const int chain = UTmodifierLength(p);
    modifiers.append(p, chain);
    return static_cast<int>(p - text) + chain;
}

int UTparseVariableReference(const char* text, UT_TextBuffer& name,
                             UT_VariableCallback variable, UT_CommandCallback command, int depth,
                             UT_MutableString& modifiers)
{
    name.clear();
    modifiers = UT_MutableString();
    if (!text || !*text)
        return 0;
    UT_TextBuffer chain;
    if (text[0] == '{')
    {
        const char* close = text + 1;
        for (int open = 1; *close; ++close)
        {
            if (*close == '{')
                ++open;
            else if (*close == '}' && --open == 0)
                break;
        }
        UT_MutableString content(text + 1, true, static_cast<int32_t>(close - (text + 1)));
        if (depth < theMaxReferenceDepth)
            content.expandWithCallbacks(variable, command, depth + 1);
        UTparseNameAndModifiers(content.c_str(), name, chain);
        modifiers.assign(chain.c_str(), static_cast<int32_t>(chain.length()));
        return static_cast<int>(close - text) + (*close ? 1 : 0);
    }
    int taken;
    if (UT_EnvControl::getInt(ENV_QUILLON8_COMPATIBILITY))
    {
        const char* p = text;
        while (utIsNameChar(*p))
            ++p;
        name.append(text, p - text);
        taken = static_cast<int>(p - text);
    }
    else
    {
        taken = UTparseNameAndModifiers(text, name, chain);
        modifiers.assign(chain.c_str(), static_cast<int32_t>(chain.length()));
    }
    return name.length() == 0 ? 0 : taken;
}

void UTenvironmentCallback(const char* name, UT_MutableString* value)
{
    if (!value)
        return;
    if (const char* text = UTgetEnv(name))
        *value = text;
}

void UTcommandOutputCallback(const char* commandText, UT_MutableString* output)
{
    if (!output)
        return;
    UT_TextBuffer text;
    if (FILE* pipe = commandText ? UTopenPipeProcess(commandText, "r") : nullptr)
    {
        char piece[8191];
        for (size_t n; (n = std::fread(piece, 1, sizeof(piece), pipe)) > 0;)
            text.append(piece, static_cast<int64_t>(n));
        UTclosePipeProcess(pipe, true);
    }
    text.copyToMutableString(*output);
}

int UT_MutableString::expandWithCallbacks(UT_VariableCallback variable,
                                          UT_CommandCallback command, int depth)
{
    if (!myText)
        return 0;
    UT_TextBuffer result;
    int count = 0;
    for (const char* p = myText; *p;)
    {
        const char c = *p;
        if (c == '\\' && p[1])
        {
            result.append(p, 2);
            p += 2;
            continue;
        }
        if (c == '`' && command && p[1])
        {
            UT_MutableString output;
            p += utRunCommand(p, command, output);
            result.append(output.c_str(), output.length());
            ++count;
            continue;
        }
        if (c == '$' && variable)
        {
            UT_MutableString value;
            if (const int taken = utSubstitute(p, variable, command, depth, value))
            {
                result.append(value.c_str(), value.length());
                ++count;
                p += 1 + taken;
                continue;
            }
        }
        result.append(c);
        ++p;
    }
    if (count > 0)
        result.copyToMutableString(*this);
    return count;
}

int UT_MutableString::parseCommandLine(UT_PtrVector& words, UT_VariableCallback variable,
                                       UT_CommandCallback command, int* status,
                                       UT_CommandRedirections* redirections)
{
    if (status)
        *status = 0;
    if (redirections)
    {
        redirections->outputFile.deepAssign("");
        redirections->outputAndErrorFile.deepAssign("");
        redirections->inputFile.deepAssign("");
        redirections->appendOutput = 0;
        redirections->inputMode = 0;
    }
    words.clear();
    if (!myText)
        return 0;
    ut_WordParser parser(variable, command, redirections);
    UT_TextBuffer substituted;
    parser.substitute(myText, substituted);
    parser.split(substituted.c_str());

    // The words become this string's text, each ended by a NUL; a 0xFF byte of the text itself
    // ends a word there too.
    parser.list.copyToMutableString(*this);
    if (!myText)
        return 0;
    int count = 0;
    char* start = myText;
    for (char* c = myText; *c; ++c)
    {
        if (*c != theWordEnd)
            continue;
        *c = '\0';
        words.setEntry(words.entries(), start);
        start = c + 1;
        ++count;
    }
    return count;
}

int UT_MutableString::parseCommandLine(char** words, int capacity, UT_VariableCallback variable,
                                       UT_CommandCallback command, int* status,
                                       UT_CommandRedirections* redirections)
{
    UT_PtrVector all;
    const int count = parseCommandLine(all, variable, command, status, redirections);
    if (!words || capacity < 1)
        return 0;
    int stored = 0;
    for (; stored < count && stored < capacity - 1; ++stored)
        words[stored] = static_cast<char*>(all(stored));
    words[stored] = nullptr;
    return stored;
}
