#include "UT_Args.h"

#include "UT_MutableString.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

UT_Args::UT_Args()
{
    clearOptions();
}

UT_Args::UT_Args(int32_t count, const char* const* words, const char* specification)
{
    setArguments(count, words);
    clearOptions();
    if (specification && myCount > 1)
        parseOptions(specification);
}

UT_Args::~UT_Args() = default;

// --- Words ---------------------------------------------------------------------------------------

namespace
{
/// Makes a vector exactly count words: cutting at count first drops the words of an earlier,
/// longer set; then the last word sizes the vector and the rest fill in below it.
template <typename TextOf>
void utStoreWords(UT_PtrVector& vector, int32_t count, TextOf textOf)
{
    vector.setEntry(std::max(count, 0), nullptr);
    for (int32_t i = count - 1; i >= 0; --i)
        vector.setEntry(i, const_cast<char*>(textOf(i)));
}
} // namespace

void UT_Args::setArguments(int32_t count, const char* const* words)
{
    myCount = count;
    utStoreWords(myWords, count, [words](int32_t i) { return words[i]; });
}

void UT_Args::setArguments(int32_t count, const UT_StringHolder* strings)
{
    myCount = count;
    utStoreWords(myWords, count, [strings](int32_t i) { return strings[i].c_str(); });
}

void UT_Args::setArguments(int32_t count, const UT_StringHandle* strings)
{
    myCount = count;
    utStoreWords(myWords, count, [strings](int32_t i) { return strings[i].c_str(); });
}

void UT_Args::appendArgument(const char* word)
{
    ++myCount;
    myWords.setEntry(myWords.entries(), const_cast<char*>(word));
}

void UT_Args::setArgument(int32_t index, const char* word)
{
    myWords.setEntry(index, const_cast<char*>(word));
    myCount = myWords.entries();
}

// --- Options -------------------------------------------------------------------------------------

void UT_Args::clearOptions()
{
    std::memset(myFound, 0, sizeof(myFound));
    std::memset(myOptionArgs, 0, sizeof(myOptionArgs));
}

void UT_Args::parseOptions(const char* specification)
{
    clearOptions();
    if (!specification || myCount <= 1)
        return;

    const int32_t words = myWords.entries();
    auto wordAt = [&](int32_t i) { return i < words ? argumentAt(i) : nullptr; };

    int32_t i = 1;
    for (;;)
    {
        const char* word = wordAt(i);
        if (!word || word[0] != '-' || word[1] == '\0')
            break;
        if (word[1] == '-' && word[2] == '\0')
        {
            ++i;
            break;
        }

        // The letters of one word: flags may be grouped (-rs); a letter that takes arguments
        // ends the word, its rest being the first argument.
        bool unknown = false;
        for (const char* p = word + 1;;)
        {
            const unsigned char letter = static_cast<unsigned char>(*p);
            const char* entry = letter < theOptionCount && letter != ':'
                                    ? std::strchr(specification, letter) : nullptr;
            if (!entry)
            {
                unknown = true;
                break;
            }
            myFound[letter] = i;
            const char** args = myOptionArgs[letter];
            std::fill(args, args + theMaxOptionArguments, nullptr);

            int n = 0;
            while (entry[1 + n] == ':')
                ++n;
            n = std::min(n, theMaxOptionArguments);
            if (n > 0)
            {
                int k = 0;
                if (p[1])
                    args[k++] = p + 1;
                ++i;
                for (; k < n; ++k, ++i)
                {
                    args[k] = wordAt(i);
                    if (!args[k])
                    {
                        // Out of words: the option reads as not given (the arguments it
                        // took stay in its slots), nothing is compacted.
                        myFound[letter] = 0;
                        myCount = -1;
                        return;
                    }
                }
                break;
            }
            if (!*++p)
            {
                ++i;
                break;
            }
        }
        if (unknown)
            break;
    }

    // Compaction: the words behind the options move down behind word 0.
    if (i <= 1)
        return;
    int32_t moved = 0;
    for (int32_t from = i; from < words; ++from, ++moved)
        myWords.setEntry(1 + moved, myWords.items()[from]);
    myWords.setEntry(1 + moved, nullptr);
    myCount = 1 + moved;
}

void UT_Args::printOptions() const
{
    for (int c = 0; c < theOptionCount; ++c)
    {
        if (!myFound[c])
            continue;
        const char* arg = myOptionArgs[c][0];
        std::printf("%c=%s\n", c, arg ? arg : "(null)");
    }
}

// --- Command lines -------------------------------------------------------------------------------

bool UT_Args::buildCommandLine(UT_TextBuffer& buffer, int32_t start, bool withOptions) const
{
    bool separator = false;
    if (start == 0 && myCount > 0)
    {
        buffer.clear();
        const char* program = argumentAt(0);
        if (program && *program)
            buffer.append(program, static_cast<int64_t>(std::strlen(program)));
        start = 1;
        separator = true;
    }
    if (withOptions)
    {
        for (int c = 0; c < theOptionCount; ++c)
        {
            if (!myFound[c])
                continue;
            const char option[3] = {'-', static_cast<char>(c), '\0'};
            UTappendShellQuoted(buffer, option, true);
            for (int k = 0; k < theMaxOptionArguments && myOptionArgs[c][k]; ++k)
                UTappendShellQuoted(buffer, myOptionArgs[c][k], true);
        }
        separator = true;
    }
    for (int32_t i = start; i < myWords.entries(); ++i, separator = true)
        UTappendShellQuoted(buffer, argumentAt(i), separator);
    return true;
}

bool UT_Args::buildCommandLine(UT_MutableString& string, int32_t start) const
{
    UT_TextBuffer buffer;
    buildCommandLine(buffer, start, true);
    string.assign(buffer.c_str());
    return true;
}

namespace
{
/// Characters that a POSIX shell never treats specially inside a word, in any position.
bool utIsShellSafe(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("_@%+:,./-", c) != nullptr);
}
} // namespace

void UTappendShellQuoted(UT_TextBuffer& buffer, const char* word, bool separator)
{
    if (buffer.isLocked())
        return;
    if (separator)
        buffer.append(' ');
    if (!word)
        word = "";
    const size_t length = std::strlen(word);
    if (length > 0 && std::all_of(word, word + length, [](char c) { return utIsShellSafe(c); }))
    {
        buffer.append(word, static_cast<int64_t>(length));
        return;
    }

    // Inside single quotes nothing is special except the closing quote, so a quote in the word
    // closes the quoted run, adds an escaped quote and opens a new run: it's -> 'it'\''s'.
    buffer.append('\'');
    for (const char* run = word;;)
    {
        const char* quote = std::strchr(run, '\'');
        if (!quote)
        {
            buffer.append(run, static_cast<int64_t>(word + length - run));
            break;
        }
        buffer.append(run, quote - run);
        buffer.append("'\\''", 4);
        run = quote + 1;
    }
    buffer.append('\'');
}
