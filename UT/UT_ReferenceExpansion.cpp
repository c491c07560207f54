#include "UT_ReferenceExpansion.h"

#include "UT_EnvControl.h"
#include "UT_InlineArray.h"
#include "UT_ProcessEnv.h"

#include <cassert>
#include <cstring>

namespace
{

/// No previous character: the start of a text, or just behind a reference.
constexpr int theNoCharacter = -1;

/// One text being expanded: the whole text (the outermost frame, written into the caller's
/// buffer) or the text between the braces of a "${...}" reference, whose result becomes the
/// reference's name. Inner frames write their results one behind the other into a scratch
/// buffer, the innermost last, so that nesting needs no stack and no buffer of its own.
struct ut_ExpansionFrame
{
    /// Where this frame's result begins in the scratch buffer (inner frames only).
    int64_t outStart;
    /// Braces opened in this frame's text and not closed yet: a '}' at depth 0 ends the frame.
    int64_t depth;
    /// The previous character (theNoCharacter or the byte as unsigned).
    int previous;
    /// The previous character is a backslash that escapes the next one.
    bool previousEscapes;
    bool inLineComment;
    bool inBlockComment;
};

bool ut_isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ut_isNameChar(char c)
{
    return ut_isAlnum(c) || c == '_';
}

/// Whether the '{' at text[open] has a matching '}' before end; every brace counts.
bool ut_bracesClose(const char* text, int64_t open, int64_t end)
{
    int64_t depth = 1;
    for (int64_t i = open + 1; i < end; ++i)
    {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return true;
    }
    return false;
}

/// Copies one character of a frame's text to its result, keeping the frame's brace count.
void ut_copy(ut_ExpansionFrame& frame, UT_TextBuffer& out, char c)
{
    out.append(c);
    if (c == '{')
        ++frame.depth;
    else if (c == '}' && frame.depth > 0)
        --frame.depth;
    frame.previous = static_cast<unsigned char>(c);
    frame.previousEscapes = false;
}

/// Looks the name at scratch[start..] up and appends its value to out (which may be scratch
/// itself, where the value lands behind the name), then removes the name. Returns 1 when the
/// name had a value, else 0.
int ut_substitute(UT_TextBuffer& scratch, int64_t start, UT_TextBuffer& out,
                  UT_TextBuffer::ReferenceLookup lookup, void* userData)
{
    const int64_t nameLength = scratch.length() - start;
    const char* value = lookup(scratch.c_str() + start, userData);
    if (value)
        out.append(value, static_cast<int64_t>(std::strlen(value)));
    scratch.removeRange(start, nameLength);
    return value ? 1 : 0;
}

} // namespace

const char* UTenvironmentLookup(const char* name, void* /*userData*/)
{
    return UTgetEnv(name);
}

int UT_TextBuffer::expandReferences(const char* text, ReferenceLookup lookup, void* userData,
                                    bool expandTilde, bool expandInComments)
{
    clear();
    if (!text)
        return 0;
    if (!lookup)
        lookup = UTenvironmentLookup;

    const int64_t n = static_cast<int64_t>(std::strlen(text));
    UT_TextBuffer scratch;
    UT_InlineArray<ut_ExpansionFrame, 8> frames;
    frames.append(ut_ExpansionFrame{0, 0, theNoCharacter, false, false, false});
    int count = 0;

    for (int64_t i = 0; i < n;)
    {
        const bool inner = frames.size() > 1;
        ut_ExpansionFrame& frame = frames.last();
        UT_TextBuffer& out = inner ? scratch : *this;
        const char c = text[i];

        // The '}' that ends a braced name comes first: the name's text was cut at it before
        // anything inside was read.
        if (inner && c == '}' && frame.depth == 0)
        {
            const int64_t start = frame.outStart;
            frames.popBack();
            UT_TextBuffer& parentOut = frames.size() > 1 ? scratch : *this;
            count += ut_substitute(scratch, start, parentOut, lookup, userData);
            frames.last().previous = theNoCharacter;
            frames.last().previousEscapes = false;
            ++i;
            continue;
        }

        // Comment text is copied as it stands.
        if (frame.inLineComment || frame.inBlockComment)
        {
            const int before = frame.previous;
            ut_copy(frame, out, c);
            if (frame.inLineComment && c == '\n')
                frame.inLineComment = false;
            else if (frame.inBlockComment && c == '/' && before == '*')
                frame.inBlockComment = false;
            ++i;
            continue;
        }

        if (frame.previousEscapes)
        {
            if (c == '\\')
            {
                // Two backslashes give one, and the character behind them is not escaped.
                frame.previousEscapes = false;
                ++i;
                continue;
            }
            if (c == '$' || c == '~' || c == '`' || c == '\'')
            {
                out.removeRange(out.length() - 1, 1);
                ut_copy(frame, out, c);
                ++i;
                continue;
            }
        }

        if (!expandInComments && c == '/' && (text[i + 1] == '/' || text[i + 1] == '*'))
        {
            // Both characters are taken at once, so that "/*/" does not close at once.
            const bool block = text[i + 1] == '*';
            ut_copy(frame, out, c);
            ut_copy(frame, out, text[i + 1]);
            frame.previous = theNoCharacter;
            frame.inBlockComment = block;
            frame.inLineComment = !block;
            i += 2;
            continue;
        }

        if (c == '$')
        {
            const char next = text[i + 1];
            if (next == '{')
            {
                // Inner texts are balanced by construction; only an outermost "${" can be left
                // open, and then the rest is copied unchanged and the expansion ends.
                if (!inner && !ut_bracesClose(text, i + 1, n))
                {
                    append(text + i, n - i);
                    break;
                }
                frames.append(ut_ExpansionFrame{scratch.length(), 0, theNoCharacter, false, false,
                                                false});
                i += 2;
                continue;
            }
            if (ut_isNameChar(next))
            {
                int64_t end = i + 1;
                while (ut_isNameChar(text[end]))
                    ++end;
                const int64_t start = scratch.length();
                scratch.append(text + i + 1, end - i - 1);
                count += ut_substitute(scratch, start, out, lookup, userData);
                frame.previous = theNoCharacter;
                frame.previousEscapes = false;
                i = end;
                continue;
            }
            ut_copy(frame, out, c);
            ++i;
            continue;
        }

        if (c == '~' && expandTilde &&
            (frame.previous == theNoCharacter || frame.previous == ' ' ||
             (frame.previous >= 9 && frame.previous <= 13)))
        {
            int64_t end = i + 1;
            while (ut_isAlnum(text[end]))
                ++end;
            const char* home = end == i + 1 ? UT_EnvControl::getString(ENV_HOME) : nullptr;
            if (home)
            {
                out.append(home, static_cast<int64_t>(std::strlen(home)));
                ++count;
                frame.previous = '~';
                frame.previousEscapes = false;
                ++i;
                continue;
            }
            for (; i < end; ++i)
                ut_copy(frame, out, text[i]);
            continue;
        }

        ut_copy(frame, out, c);
        frame.previousEscapes = c == '\\';
        ++i;
    }
    assert(frames.size() == 1 || !"an open brace was checked to close");
    return count;
}
