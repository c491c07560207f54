// Fuzzes the text operations that read settings and command texts: command-line word
// parsing, expansion with callbacks, reference expansion with modifiers and commands, and the
// path and file-name pieces.
//
// The input's first byte picks the options; the rest is the text, and for the operations that
// take two texts, the part after its first newline is the second. Checked: every word lies in
// the string's own text and the array form stores the first words of the vector form; no
// callback is asked to run a command that the text does not hold behind a backquote; modifier
// chains are never longer than their text; a normalised path normalises to itself again.
#include <UT/UT_CommandLine.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_ReferenceExpansion.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_TextSpan.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

/// Whether the fuzzed text holds a backquote at all: only then may a command be asked for.
bool theTextHasBackquote = false;

void variable(const char* name, UT_MutableString* value)
{
    // Values that look like everything the parser treats specially.
    if (name[0] == 'Q')
        value->deepAssign("a \"b\" 'c' \\ > `d` $e");
    else if (name[0] != 'E')
        value->deepAssign(name);
}

void command(const char*, UT_MutableString* output)
{
    check(theTextHasBackquote);
    output->deepAssign("out `x` $Q");
}

const char* lookup(const char* name, void*)
{
    return name[0] == 'U' ? nullptr : "/v/al.ue x.y";
}

const char* runCommand(const char*, void*)
{
    check(theTextHasBackquote);
    return "`cmd` $Q";
}

void checkWords(const std::string& text, uint8_t control)
{
    UT_MutableString line(text.c_str());
    UT_PtrVector words;
    UT_CommandRedirections redirections;
    const int count = line.parseCommandLine(words, (control & 1) ? variable : nullptr,
                                            (control & 2) ? command : nullptr, nullptr,
                                            (control & 4) ? &redirections : nullptr);
    check(count == words.entries());
    // The words follow one another in the text, each behind the NUL of the one before.
    const char* next = line.buffer();
    for (int i = 0; i < count; ++i)
    {
        const char* w = static_cast<const char*>(words(i));
        check(w == next);
        next = w + std::strlen(w) + 1;
    }

    UT_MutableString again(text.c_str());
    char* array[4] = {};
    const int stored = again.parseCommandLine(array, 4, (control & 1) ? variable : nullptr,
                                              (control & 2) ? command : nullptr, nullptr,
                                              (control & 4) ? &redirections : nullptr);
    check(stored == std::min(count, 3) && array[stored] == nullptr);
    for (int i = 0; i < stored; ++i)
        check(std::strcmp(array[i], static_cast<const char*>(words(i))) == 0);

    UT_MutableString expanded(text.c_str());
    expanded.expandWithCallbacks(variable, (control & 2) ? command : nullptr, 0);
}

void checkExpansion(const std::string& text, uint8_t control)
{
    UT_TextBuffer out;
    out.expandReferencesFull(text.c_str(), lookup, (control & 8) ? runCommand : nullptr, nullptr,
                             (control & 16) == 0, true, (control & 32) != 0);

    check(UTmodifierLength(text.c_str()) <= static_cast<int>(text.size()));
    UT_MutableString value("/a/b.c/d.e f.g", true);
    value.applyModifiers(text.c_str());
    UT_MutableString one("x.y/z", true);
    one.applyModifier(text.c_str(), (control & 64) != 0);
}

void checkPaths(const std::string& text, const std::string& second)
{
    UT_MutableString path(text.c_str(), true);
    if (path.normalizeAbsolutePath(false))
    {
        const std::string once = path.toStdString();
        check(path.normalizeAbsolutePath(false));
        check(path.toStdString() == once);
    }
    UT_MutableString host(text.c_str(), true);
    host.normalizeAbsolutePath(true);

    UT_MutableString relative;
    relative.makeRelativePath(text.c_str(), second.c_str(), false);
    relative.makeRelativePath(text.c_str(), second.c_str(), true);

    const UT_MutableString s(text.c_str());
    UT_MutableString directory, file;
    s.splitDirectoryAndFile(directory, file);
    s.pathWithoutExtension();
    s.withExtension(second.c_str());
    s.hasExtension(second.c_str());
    s.isValidIdentifier(second.c_str());
    UT_MutableString program;
    program.setToProgramName(text.c_str(), true);

    UT_MutableString name(text.c_str(), true);
    name.takeExtensionArgument();
    name.pluralize();
    UT_MutableString renamed(second.c_str(), true);
    renamed.renameByPattern(text.c_str(), "*(1)-?(0)-*");
    renamed.renameByPattern("*", text.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(std::strlen(text.c_str()));
    theTextHasBackquote = text.find('`') != std::string::npos;

    const size_t newline = text.find('\n');
    const std::string first = text.substr(0, newline);
    const std::string second = newline == std::string::npos ? std::string() : text.substr(newline + 1);

    checkWords(text, control);
    checkExpansion(text, control);
    checkPaths(first, second);
    return 0;
}
