#include "UT_ShellCommand.h"

#include "UT_ChildProcess.h"
#include "UT_ProcessEnv.h"
#include "UT_RegularExpression.h"
#include "UT_TextBuffer.h"

#include <cstring>
#include <pthread.h>

namespace
{
/// Commands that begin with these need the shell.
const char* const theShellKeywordPattern =
    "^(\\S*=\\S*|!|\\{|\\}|\\[|\\]|case|do|done|elif|else|esac|fi|for|function|if|in|select|then|"
    "until|while|alloc|autoload|bind|bindkey|builtin|bye|caller|cap|chdir|clone|comparguments|"
    "compcall|compctl|compdescribe|compfiles|compgen|compgen|compgroups|complete|compquote|"
    "comptags|comptry|compvalues|declare|dirs|disable|disown|dosh|echotc|echoti|help|history|hist|"
    "hist|let|local|login|logout|map|mapfile|popd|print|pushd|readarray|repeat|savehistory|source|"
    "shopt|stop|suspend|typeset|whence|type|ulimit|alias|bg|cd|command|false|fc|fg|getopts|hash|"
    "jobs|kill|newgrp|pwd|read|true|umask|unalias|wait)(?=\\s|$)";

// Compiled once, through pthread_once rather than a function-local static: a copy forked while
// another thread compiles would wait on the static's guard for good, where pthread_once
// compiles again in the copy.
pthread_once_t theKeywordsOnce = PTHREAD_ONCE_INIT;
const UT_RegularExpression* theKeywords = nullptr;

void utCompileShellKeywords()
{
    UT_RegularExpression* keywords = new UT_RegularExpression;
    keywords->compile(theShellKeywordPattern, true);
    theKeywords = keywords;
}

const UT_RegularExpression& utShellKeywords()
{
    pthread_once(&theKeywordsOnce, utCompileShellKeywords);
    return *theKeywords;
}

bool utIsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool utIsNameChar(char c)
{
    return utIsNameStart(c) || (c >= '0' && c <= '9');
}

/// Outside quotes these make a command need the shell. Bytes from 128 on never do.
bool utIsShellSpecial(char c)
{
    return c != '\0' && std::strchr("\n\r&()*;<>?[]`|", c) != nullptr;
}

bool utIsBlank(char c)
{
    return c == ' ' || c == '\t';
}

/// The value of the reference at at, written as part of a word; blanks outside quotes part
/// words as the shell's word splitting does. Null for a malformed reference.
const char* utWriteReference(UT_CommandLineWriter& writer, const char* at, bool quoted)
{
    UT_TextBuffer value;
    const char* next = UTexpandVariableReference(value, at);
    if (!next)
        return nullptr;
    for (int64_t i = 0; i < value.length(); ++i)
    {
        const char c = value.c_str()[i];
        if (!quoted && utIsBlank(c))
            writer.separator(c);
        else
            writer.literal(c);
    }
    return next;
}
} // namespace

bool UTneedsShell(const char* command)
{
    if (!command)
        return false;
    if (*command != '$')
        return utShellKeywords().search(command);
    UT_TextBuffer word;
    const char* rest = UTexpandVariableReference(word, command);
    if (!rest)
        return false;
    const char* end = rest;
    while (*end && *end != ' ' && !(*end >= 9 && *end <= 13))
        ++end;
    word.append(rest, end - rest);
    return utShellKeywords().search(word.c_str());
}

bool UTtranslateShellCommand(UT_TextBuffer& out, const char* command)
{
    if (UTneedsShell(command))
        return false;
    out.clear();
    if (!command || !*command)
        return true;

    UT_CommandLineWriter line(out);
    bool inSingle = false;
    bool inDouble = false;
    const char* at = command;
    while (*at)
    {
        const char c = *at;
        if (c == '"')
        {
            if (inSingle)
                line.literal('"');
            else
            {
                inDouble = !inDouble;
                line.quote();
            }
            ++at;
            continue;
        }
        if (c == '\'')
        {
            if (inDouble)
                line.literal('\'');
            else
            {
                inSingle = !inSingle;
                line.quote();
            }
            ++at;
            continue;
        }
        if (c == '#' && !inSingle && !inDouble)
            break;
        if (c == '$' && !inSingle)
        {
            at = utWriteReference(line, at, inDouble);
            if (!at)
                return false;
            continue;
        }
        if (c == '\\')
        {
            const char next = at[1];
            if (inSingle)
            {
                line.literal('\\');
                ++at;
            }
            else if (inDouble)
            {
                if (next == '"' || next == '\\' || next == '$' || next == '`')
                {
                    line.literal(next);
                    at += 2;
                }
                else
                {
                    // The backslash stays, and the next character is read as usual.
                    line.literal('\\');
                    ++at;
                }
            }
            else if (next == '\n')
                at += 2;
            else if (next == '\r')
                at += at[2] == '\n' ? 3 : 2;
            else if (next == '\0')
                ++at;
            else
            {
                line.literal(next);
                at += 2;
            }
            continue;
        }
        if (!inSingle && !inDouble)
        {
            if (utIsShellSpecial(c))
                return false;
            if (utIsBlank(c))
            {
                line.separator(c);
                ++at;
                continue;
            }
        }
        line.literal(c);
        ++at;
    }
    return !inSingle && !inDouble;
}

void UTbuildShellCommand(UT_TextBuffer& out, const char* command)
{
    out.clear();
    out.append("/bin/csh -f -c ", 15);
    UT_CommandLineWriter line(out);
    line.quote();
    for (const char* at = command ? command : ""; *at; ++at)
    {
        if (*at == '!')
            line.literal('\\');
        line.literal(*at);
    }
    line.quote();
}

const char* UTexpandVariableReference(UT_TextBuffer& out, const char* at)
{
    if (!at || *at != '$')
        return nullptr;
    const bool braced = at[1] == '{';
    const char* name = at + (braced ? 2 : 1);
    if (!utIsNameStart(*name))
        return nullptr;
    const char* end = name + 1;
    while (utIsNameChar(*end))
        ++end;
    if (braced && *end != '}')
        return nullptr;

    char stackName[128];
    const int64_t length = end - name;
    UT_TextBuffer longName;
    const char* key = stackName;
    if (length < static_cast<int64_t>(sizeof(stackName)))
    {
        std::memcpy(stackName, name, static_cast<size_t>(length));
        stackName[length] = '\0';
    }
    else
    {
        longName.append(name, length);
        key = longName.c_str();
    }
    const char* value = UTgetEnv(key);
    if (value && *value)
        out.append(value, static_cast<int64_t>(std::strlen(value)));
    return braced ? end + 1 : end;
}
