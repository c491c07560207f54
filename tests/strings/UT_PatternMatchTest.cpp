// Tests of glob and pattern-list matching: a table of globs in both modes, agreement with a
// plain recursive matcher on random patterns (the matchers must find the same first match
// without its cost), with python3's fnmatch.fnmatchcase and bash's [[ == ]], path-mode '*'
// and '**' on a real folder tree against bash's globbing and find -path, the list rules with
// their excluded flag and offsets, captures (withdrawn when an attempt fails, and only those of
// the deciding item), the mutable-string members and the wildcard replacement of the text
// buffer.

#include <UT/UT_MutableString.h>
#include <UT/UT_PatternMatch.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"
#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// --- A plain recursive matcher, as simple as the rules: the strategies of the library must
// --- give what it gives, captures included.

struct Reference
{
    // Decides whether same() compares raw characters or their upper-case forms; match() uses it
    // for literals, escaped characters and set members alike.
    bool caseSensitive = true;
    bool pathMode = false;
    // The characters that act as operators. One left out of this string falls through to the
    // literal branch of match(), so the string must agree with what is handed to the matcher under
    // test.
    std::string special = "\\*?[";
    // Characters that end the pattern in addition to NUL. Empty means the pattern runs to its NUL;
    // "," makes match() read one item of a comma list.
    std::string terminators;
    // Both capture outputs are optional and owned by the caller. match() appends to them and never
    // clears them, so they must be empty before the first call.
    std::string* chars = nullptr;
    std::vector<std::string>* stars = nullptr;

    bool isSpecial(char c) const { return c && special.find(c) != std::string::npos; }
    // NUL ends a pattern whatever terminators holds, so the loops in match() cannot run past the
    // string.
    bool ends(char c) const { return !c || terminators.find(c) != std::string::npos; }
    bool same(char a, char b) const
    {
        // The casts matter because toupper is undefined for negative values, which a plain char
        // above 127 can be.
        return caseSensitive ? a == b : std::toupper((unsigned char)a) == std::toupper((unsigned char)b);
    }

    // Matches the whole text against the pattern up to its end. Literals, '?', sets and escapes
    // advance both pointers in the loop; only a star recurses, once for each length it could take.
    // The cost is exponential in the number of stars, so the random tests keep their strings to 9
    // characters.
    bool match(const char* t, const char* p)
    {
        for (;;)
        {
            const char c = *p;
            // The pattern is used up, so the text must be too: an empty pattern matches the empty
            // text alone. An escaped terminator does not get here, because the backslash branch
            // steps over both characters.
            if (ends(c))
                return !*t;
            if (isSpecial(c) && c == '\\')
            {
                if (!p[1])
                    return t[0] == '\\' && !t[1];
                if (!*t || !same(p[1], *t))
                    return false;
                p += 2, ++t;
            }
            else if (isSpecial(c) && c == '?')
            {
                if (!*t || (pathMode && *t == '/'))
                    return false;
                if (chars)
                    *chars += *t;
                ++p, ++t;
            }
            else if (isSpecial(c) && c == '[')
            {
                // Set members are plain characters: "[a-c]" holds 'a', '-' and 'c', and "[!a]"
                // holds '!' and 'a'. The first ']' closes the set, so "[]]" begins with an empty
                // set and fails. With the text used up no member can match, and the scan runs on
                // to the failure below.
                const char* m = p + 1;
                while (*m && *m != ']' && !(*t && same(*m, *t)))
                    ++m;
                if (!*m || *m == ']')
                    return false;
                // A member was found, but the set must also be closed: "[ab" fails against "b".
                // Terminators are not looked at here, so with ',' as terminator "[a,b]" is still
                // one set and matches ",".
                const char* close = std::strchr(m, ']');
                if (!close)
                    return false;
                p = close + 1, ++t;
            }
            else if (isSpecial(c) && c == '*')
            {
                const char* rest = p;
                // A run of stars is one star with one capture. Its length matters just in path
                // mode, where exactly one star is kept from crossing '/' and two or more cross it.
                while (*rest == '*')
                    ++rest;
                const bool single = pathMode && rest - p == 1;
                if (ends(*rest))
                {
                    // Nothing follows the star, so it must take the whole rest of the text, which
                    // a single star in path mode can do only when no '/' is left.
                    if (single)
                        return !std::strchr(t, '/');
                    if (stars)
                        stars->push_back(t);
                    return true;
                }
                const char* slash = single ? std::strchr(t, '/') : nullptr;
                const char* limit = slash ? slash : t + std::strlen(t);
                // The shortest span is tried first, so the first success defines which captures
                // are expected. "*_?.jpg" on "IMG_1_2.jpg" first tries the star as "IMG", fails at
                // the second '_', and succeeds with "IMG_1".
                for (const char* end = t; end <= limit; ++end)
                {
                    // The sizes are taken before this attempt adds anything. When it fails, both
                    // outputs are cut back to them, or captures of abandoned attempts would stay
                    // in front of the good ones.
                    const size_t charMark = chars ? chars->size() : 0;
                    const size_t starMark = stars ? stars->size() : 0;
                    if (stars)
                        stars->push_back(std::string(t, end));
                    if (match(end, rest))
                        return true;
                    if (chars)
                        chars->resize(charMark);
                    if (stars)
                        stars->resize(starMark);
                }
                return false;
            }
            else
            {
                if (!*t || !same(c, *t))
                    return false;
                ++p, ++t;
            }
        }
    }
};

// Gives a text of 0 to maxLength characters, both ends included. The alphabet must not be empty,
// since size() - 1 would wrap around to a huge index.
std::string randomText(std::mt19937& random, const std::string& alphabet, int maxLength)
{
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (int n = length(random); n > 0; --n)
        text += alphabet[pick(random)];
    return text;
}

// Collects lines into a set, so the order of a listing does not matter: bash, find and the
// directory iterator may each return entries in their own order.
std::set<std::string> lines(const std::string& text)
{
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.insert(line);
    return out;
}

// The cases fill these fields by position, so the three flags in a row read as case sensitive,
// path mode, expected result. Swapping two fields would compile without complaint.
struct GlobCase
{
    const char* text;
    const char* pattern;
    bool caseSensitive;
    bool pathMode;
    bool expected;
};
} // namespace

// --- UTglobMatch --------------------------------------------------------------------------------

TEST(UT_PatternMatch, GlobTable)
{
    const GlobCase cases[] = {
        {"abc", "a*", true, false, true},
        {"abc", "a*", true, true, true},
        {"a/c", "a*", true, true, false},
        {"a/c", "a**", true, true, true},
        {"a/c", "a***", true, true, true},
        {"a/c", "a*", true, false, true},
        {"x/y", "x/*", true, true, true},
        {"x/y/z", "x/*", true, true, false},
        {"x/y/z", "x/*/z", true, true, true},
        {"x/y/z", "x/**", true, true, true},
        {"a/b", "a?b", true, true, false},
        {"a/b", "a?b", true, false, true},
        {"b", "[abc]", true, false, true},
        {"-", "[a-c]", true, false, true},
        {"b", "[a-c]", true, false, false},
        {"b", "[]", true, false, false},
        {"b", "[ab", true, false, false},
        {"]", "[]]", true, false, false},
        {"!", "[!a]", true, false, true},
        {"a\\", "a\\", true, false, true},
        {"a\\x", "a\\", true, false, false},
        {"a", "a\\", true, false, false},
        {"*", "\\*", true, false, true},
        {"x", "\\*", true, false, false},
        {"ABC", "a?c", false, false, true},
        {"ABC", "a?c", true, false, false},
        {"ABC", "[a]*", false, false, true},
        {"", "*", true, false, true},
        {"", "", true, false, true},
        {"", "?", true, false, false},
        {"", "[a]", true, false, false},
        {"a", "", true, false, false},
        {"aXbXc", "*X*c", true, false, true},
        {"mississippi", "*ss*ip*i", true, false, true},
        {"mississippi", "*ss*ip*x", true, false, false},
        // Path mode: a single star may end on the '/' itself, which the rest then takes.
        {"ab/c", "a*/c", true, true, true},
        {"a/b/c", "a/*/*/c", true, true, false},
        {"src/sub/x.c", "**/*.c", true, true, true},
        {"x.c", "**/*.c", true, true, false},
        {"src/a/x.c", "src/*x.c", true, true, false},
        {"SRC/A.C", "src/*.c", false, true, true},
    };
    for (const GlobCase& c : cases)
        EXPECT_EQ(UTglobMatch(c.text, c.pattern, c.caseSensitive, c.pathMode), c.expected)
            << "'" << c.text << "' against '" << c.pattern << "' cs " << c.caseSensitive
            << " path " << c.pathMode;

    // A null text is not an empty one here: "" matches "*" in the table above, while null fails
    // against it in both modes.
    EXPECT_FALSE(UTglobMatch(nullptr, "*", true, false));
    EXPECT_FALSE(UTglobMatch(nullptr, "*", true, true));
    EXPECT_FALSE(UTglobMatch("a", nullptr, true, false));
}

TEST(UT_PatternMatch, GlobAgreesWithPlainRecursion)
{
    // The fixed seed makes a failing pair come back on the next run.
    std::mt19937 random(17);
    // Small alphabets make matches frequent enough to test both answers. Texts also hold the
    // operator characters, so escapes can succeed, and the single capital on each side ('A' in
    // patterns, 'B' in texts) makes the case flag change results.
    const std::string patternChars = "ab/*?[]\\A";
    const std::string textChars = "ab/\\[]*?B";
    for (int i = 0; i < 40000; ++i)
    {
        const std::string pattern = randomText(random, patternChars, 9);
        const std::string text = randomText(random, textChars, 9);
        // The mode packs two flags: bit 0 is case sensitive and bit 1 is path mode, so mode 2
        // means path mode without case.
        for (int mode = 0; mode < 4; ++mode)
        {
            Reference reference;
            reference.caseSensitive = mode & 1;
            reference.pathMode = mode & 2;
            const bool expected = reference.match(text.c_str(), pattern.c_str());
            // ASSERT stops at the first disagreement; with EXPECT one broken rule could print up
            // to 160000 failures.
            ASSERT_EQ(UTglobMatch(text.c_str(), pattern.c_str(), mode & 1, mode & 2), expected)
                << "'" << text << "' against '" << pattern << "' mode " << mode;
        }
    }
}

TEST(UT_PatternMatch, ManyStarsDoNotBacktrackWithoutEnd)
{
    // Plain recursion tries about C(200, 10) ways here.
    const std::string text(200, 'a');
    // Ten "*a" pairs over 200 equal letters. The added 'b' occurs nowhere in the text, so no
    // placement of the stars can succeed. There is no timer: a matcher that tries them all shows
    // up as a test that does not finish.
    const std::string stars = "*a*a*a*a*a*a*a*a*a*a";
    for (bool path : {false, true})
    {
        EXPECT_FALSE(UTglobMatch(text.c_str(), (stars + "b").c_str(), true, path));
        EXPECT_TRUE(UTglobMatch(text.c_str(), (stars + "*").c_str(), false, path));
    }
    // Single stars in path mode that have to give back text across many components.
    std::string path, pattern;
    for (int i = 0; i < 30; ++i)
    {
        path += "aaaaaaaa/";
        pattern += "*a*a*/";
    }
    EXPECT_TRUE(UTglobMatch(path.c_str(), pattern.c_str(), true, true));
    EXPECT_FALSE(UTglobMatch((path + "b").c_str(), (pattern + "c").c_str(), true, true));
    // A run of 3000 stars must act as a single one, without work or stack growing out of hand for
    // each star.
    EXPECT_FALSE(UTglobMatch(text.c_str(), (std::string(3000, '*') + "b").c_str(), true, false));
}

namespace
{
/// Globs that fnmatch and bash read as we do: closed, non-empty sets without ranges,
/// negation or ']' members, and no backslashes.
std::vector<std::pair<std::string, std::string>> oracleCases(bool upperTexts)
{
    std::mt19937 random(upperTexts ? 5 : 3);
    // "*" is listed twice to double its chance. Sets are whole atoms, which keeps them closed, and
    // two neighbouring "*" atoms can also form "**", which changes nothing outside path mode.
    const char* atoms[] = {"a", "b", "c", ".", "/", "*", "*", "?", "[ab]", "[c.]", "[b/]", "**"};
    std::uniform_int_distribution<int> atomCount(0, 6), atom(0, std::size(atoms) - 1);
    // No quotes, backslashes, tabs or newlines: the texts are pasted between single quotes into a
    // bash script and sent to python as tab-separated lines.
    const std::string textChars = upperTexts ? "abcABC./" : "abc./";
    std::vector<std::pair<std::string, std::string>> cases;
    for (int i = 0; i < 600; ++i)
    {
        std::string pattern;
        for (int n = atomCount(random); n > 0; --n)
            pattern += atoms[atom(random)];
        // An empty pattern would leave nothing to the right of == in the bash script, which is a
        // syntax error that would spoil the whole run.
        if (pattern.empty())
            pattern = "*";
        // Four texts for each of 600 patterns give 2400 cases.
        for (int k = 0; k < 4; ++k)
            cases.emplace_back(randomText(random, textChars, 7), pattern);
    }
    return cases;
}
} // namespace

TEST(UT_PatternMatch, GlobAgreesWithFnmatchcase)
{
    if (!oracle::pythonHas({"fnmatch"}))
        GTEST_SKIP() << "python3 is not available";
    const auto cases = oracleCases(false);
    std::string input;
    for (const auto& [text, pattern] : cases)
        input += text + "\t" + pattern + "\n";
    // The input ends in a newline, so split leaves an empty last piece, which [:-1] drops. Lines
    // with an empty text must stay, because answers are paired with cases by position alone. The
    // star of fnmatch crosses '/', hence path mode is off in the comparison.
    const oracle::Result r = oracle::runPython(
        "import sys, fnmatch\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    t, p = line.split('\\t')\n"
        "    print(1 if fnmatch.fnmatchcase(t, p) else 0)\n",
        input);
    ASSERT_TRUE(r.exited(0));
    std::istringstream answers(r.output);
    for (const auto& [text, pattern] : cases)
    {
        int expected = -1;
        answers >> expected;
        EXPECT_EQ(UTglobMatch(text.c_str(), pattern.c_str(), true, false), expected == 1)
            << "'" << text << "' against '" << pattern << "'";
    }
}

TEST(UT_PatternMatch, GlobAgreesWithBash)
{
    if (!oracle::have("bash"))
        GTEST_SKIP() << "bash is not installed";
    for (bool noCase : {false, true})
    {
        // Capitals appear in the texts only for the run without case; patterns are always lower
        // case, so there a match of 'A' with "a" depends on nocasematch.
        const auto cases = oracleCases(noCase);
        std::string script = noCase ? "shopt -s nocasematch\n" : "";
        // The pattern stands unquoted so that bash reads it as a glob; quoted, it would be
        // compared as plain text. Each line prints exactly one digit, which keeps answers and
        // cases in step.
        for (const auto& [text, pattern] : cases)
            script += "t='" + text + "'; [[ $t == " + pattern + " ]] && echo 1 || echo 0\n";
        // The whole script travels as one argument. At roughly 48 bytes a case it comes to about
        // 115 KB, and Linux limits a single argument to 128 KiB, so raising the case counts can
        // stop bash from starting.
        const oracle::Result r = oracle::run({"bash", "-c", script});
        ASSERT_TRUE(r.exited(0));
        std::istringstream answers(r.output);
        for (const auto& [text, pattern] : cases)
        {
            int expected = -1;
            answers >> expected;
            EXPECT_EQ(UTglobMatch(text.c_str(), pattern.c_str(), !noCase, false), expected == 1)
                << "'" << text << "' against '" << pattern << "' without case " << noCase;
        }
    }
}

TEST(UT_PatternMatch, PathModeStarsOnAFolderTree)
{
    if (!oracle::have("bash") || !oracle::have("find"))
        GTEST_SKIP() << "bash or find is not installed";
    TestFolder tree;
    namespace fs = std::filesystem;
    for (const char* dir : {"src", "src/sub", "src/sub/deep", "include", "docs", "src/a.d"})
        fs::create_directory(tree.path(dir));
    for (const char* file : {"src/a.c", "src/b.h", "src/sub/c.c", "src/sub/deep/d.c",
                             "include/e.h", "docs/readme.txt", "top.c", ".hidden.c",
                             "src/a.d/f.c"})
        tree.writeFile(file, "");
    // Holds folders as well as files, relative to the root and without a leading "./", which is
    // the form both shell commands below are made to print.
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(tree.root()))
        paths.push_back(fs::relative(entry.path(), tree.root()).string());

    auto ours = [&](const std::string& pattern)
    {
        std::set<std::string> found;
        for (const std::string& path : paths)
            if (UTglobMatch(path.c_str(), pattern.c_str(), true, true))
                found.insert(path);
        return found;
    };
    // A single star stays inside one component, as the shell's own globbing does.
    for (const char* pattern : {"*", "*.c", "src/*", "src/*.c", "*/*.c", "*/*/*", "src/?.?",
                                "*/sub/*", "s*/*.[ch]", "*/a.*"})
    {
        // dotglob lets '*' take the leading dot of ".hidden.c", as our matcher does. nullglob
        // turns a pattern without matches into an empty list; otherwise bash would print the
        // pattern itself, and a set with one wrong entry would come back.
        const oracle::Result r = oracle::run(
            {"bash", "-c", std::string("cd '") + tree.root() +
                               "' && shopt -s dotglob nullglob && for f in " + pattern +
                               "; do echo \"$f\"; done"});
        ASSERT_TRUE(r.exited(0));
        EXPECT_EQ(ours(pattern), lines(r.output)) << pattern;
    }
    // Two stars cross '/', as find -path's single star does.
    for (const char* pattern : {"**", "**.c", "src/**", "src/**.c", "**/*.c", "**sub**", "**/?.h"})
    {
        std::string findPattern = pattern;
        for (size_t at; (at = findPattern.find("**")) != std::string::npos;)
            findPattern.replace(at, 2, "*");
        const oracle::Result r = oracle::run(
            {"bash", "-c", std::string("cd '") + tree.root() + "' && find . -path './" +
                               findPattern + "' | sed 's|^\\./||'"});
        ASSERT_TRUE(r.exited(0));
        EXPECT_EQ(ours(pattern), lines(r.output)) << pattern;
    }
}

// --- Pattern lists ------------------------------------------------------------------------------

TEST(UT_PatternMatch, ListRulesExcludedFlagAndOffsets)
{
    // The two ask flags choose between passing a pointer and passing null, which changes the rules
    // as well as the outputs. An excluded or offset value that was not asked for is not compared.
    struct ListCase
    {
        const char* text;
        const char* patterns;
        const char* separators;
        bool askExcluded, askOffset;
        bool expected, excluded;
        int offset;
    };
    // Offsets count bytes from the start of the list to the deciding item, its '^' included: in
    // "*.c, ^test*" the second item is at 5. With "," as the only separator, "a*, ^a1" has " ^a1"
    // as its second item; the blank in front makes the '^' an ordinary character, so "a1" stays
    // included by the item at 0.
    const ListCase cases[] = {
        {"main.c", "*.c, ^test*", ", ", true, true, true, false, 0},
        {"test.c", "*.c, ^test*", ", ", true, true, false, true, 5},
        // Asked for, excluded is looked for even while nothing is included.
        {"test.h", "*.c, ^test*", ", ", true, true, false, true, 5},
        {"test.h", "*.c, ^test*", ", ", false, true, false, false, -1},
        // A plain item is not tried while the result is false... unless asked for excluded.
        {"a1", "^a*, a1", ", ", false, true, true, false, 5},
        {"a1", "^a*, a1", ", ", true, true, true, false, 5},
        // An exclusion is tried only while the result is true (or excluded is asked for).
        {"a1", "a*, ^a1, a?", ", ", true, true, true, false, 9},
        {"a1", "a*,^a1", ",", false, true, false, false, 3},
        {"a1", "a*, ^a1", ",", false, true, true, false, 0},
        // With the offset asked for, every plain item is tried and the last match reports.
        {"x", "x, y, x", ", ", false, true, true, false, 6},
        // The next item starts behind the next separator, even inside a set.
        {"b]", "[a,b]", ",", true, true, true, false, 3},
        {",", "[a,b]", ",", true, true, true, false, 0},
        {"a,b", "a\\,b", ",", false, true, true, false, 0},
        {"b", "a\\,b", ",", false, true, true, false, 3},
        // Separators in front and in runs are skipped; no separators: one item.
        {"b", " ,,a,, b ", ", ", false, true, true, false, 7},
        {"a, b", "a, b", nullptr, false, true, true, false, 0},
        {"a, b", "a, b", "", false, true, true, false, 0},
        // An item that is only '^' excludes the empty text.
        {"", "*, ^", ", ", true, true, false, true, 3},
        {"", "*", ", ", true, true, true, false, 0},
        {"", "", ", ", true, true, false, false, -1},
    };
    for (const ListCase& c : cases)
    {
        // Both outputs start with values that the call has to overwrite; 99 is not the expected
        // offset of any case.
        bool excluded = true;
        int offset = 99;
        const bool matched =
            UTmatchPatternList(UT_MutableString(c.text), c.patterns, true, c.separators,
                               c.askExcluded ? &excluded : nullptr, c.askOffset ? &offset : nullptr,
                               nullptr);
        EXPECT_EQ(matched, c.expected) << "'" << c.text << "' in '" << c.patterns << "'";
        if (c.askExcluded)
        {
            EXPECT_EQ(excluded, c.excluded) << "'" << c.text << "' in '" << c.patterns << "'";
        }
        if (c.askOffset)
        {
            EXPECT_EQ(offset, c.offset) << "'" << c.text << "' in '" << c.patterns << "'";
        }
    }

    // A null list matches nothing but still has to set both outputs, so a caller may read them
    // without checking the list first.
    bool excluded = true;
    int offset = 7;
    EXPECT_FALSE(UTmatchPatternList(UT_MutableString("a"), nullptr, true, ", ", &excluded,
                                    &offset, nullptr));
    EXPECT_FALSE(excluded);
    EXPECT_EQ(offset, -1);
    // A null text reads as the empty text.
    EXPECT_TRUE(UTmatchPatternList(UT_MutableString(), "x, *", true, ", ", nullptr, nullptr,
                                   nullptr));
    EXPECT_TRUE(UTmatchPatternListSimple(UT_MutableString("B"), "a;b", false, ';'));
    EXPECT_FALSE(UTmatchPatternListSimple(UT_MutableString("B"), "a;b", true, ';'));
    // A separator of NUL means there is none: "a;b" is then one item, which matches the text "a;b"
    // and not "b".
    EXPECT_FALSE(UTmatchPatternListSimple(UT_MutableString("b"), "a;b", true, '\0'));
    EXPECT_TRUE(UTmatchPatternListSimple(UT_MutableString("a;b"), "a;b", true, '\0'));
}

TEST(UT_PatternMatch, ItemAgreesWithPlainRecursionCapturesIncluded)
{
    std::mt19937 random(29);
    const std::string patternChars = "ab,*?[]\\";
    const std::string textChars = "ab,\\[]*?";
    for (int i = 0; i < 30000; ++i)
    {
        const std::string pattern = randomText(random, patternChars, 9);
        const std::string text = randomText(random, textChars, 9);
        for (bool separators : {false, true})
        {
            std::string chars;
            std::vector<std::string> stars;
            Reference reference;
            reference.caseSensitive = i & 1;
            // With separators on, ',' ends the item unless a backslash or a set takes it. The same
            // two strings go to the library call below, so both sides work by the same rules.
            if (separators)
                reference.special += ",", reference.terminators = ",";
            reference.chars = &chars;
            reference.stars = &stars;
            const bool expected = reference.match(text.c_str(), pattern.c_str());

            // Old content in the output shows whether captures replace what was there or are
            // appended to it.
            UT_StringHolder charText("stale");
            UT_StringArray starArray;
            UT_PatternCaptures captures(charText, starArray);
            const bool matched =
                UTmatchPatternItem(text.c_str(), pattern.c_str(), i & 1,
                                   reference.special.c_str(), reference.terminators.c_str(),
                                   &captures);
            ASSERT_EQ(matched, expected) << "'" << text << "' against '" << pattern << "'";
            // Captures are compared after a success only. The reference cuts back inside its star
            // loop but not at the top level, so a failure can leave some behind: "?b" against "aa"
            // leaves "a" in its chars.
            if (!matched)
                continue;
            ASSERT_EQ(std::string(charText.c_str(), charText.length()), chars)
                << "'" << text << "' against '" << pattern << "'";
            ASSERT_EQ(starArray.size(), int64_t(stars.size()))
                << "'" << text << "' against '" << pattern << "'";
            for (size_t k = 0; k < stars.size(); ++k)
                ASSERT_EQ(std::string(starArray[k].c_str(), starArray[k].length()), stars[k])
                    << "'" << text << "' against '" << pattern << "' star " << k;
        }
    }
}

TEST(UT_PatternMatch, CapturesAreThoseOfTheDecidingMatch)
{
    // Both outputs are used again by the calls below without being cleared in between, so each
    // call also has to get rid of the results of the one before.
    UT_StringHolder chars;
    UT_StringArray stars;
    // The first way through ("IMG", '1') fails at ".jpg": its captures are withdrawn.
    ASSERT_TRUE(UT_MutableString("IMG_1_2.jpg")
                    .matchPatternListCapture("*_?.jpg", chars, stars, true, nullptr));
    EXPECT_EQ(chars, UT_StringHolder("2"));
    ASSERT_EQ(stars.size(), 1);
    EXPECT_EQ(stars[0], UT_StringHolder("IMG_1"));

    // Items that matched before the deciding one leave nothing behind.
    ASSERT_TRUE(UT_MutableString("abc").matchPatternListCapture("a*, ^ab*, *c", chars, stars,
                                                                true, ", "));
    // For "abc" the item "a*" would capture "bc" and "^ab*" would capture "c". The last item
    // brings the text back in, so its "ab" is the one entry expected.
    ASSERT_EQ(stars.size(), 1);
    EXPECT_EQ(stars[0], UT_StringHolder("ab"));
    EXPECT_TRUE(chars.length() == 0);

    // A null list still empties both outputs.
    chars = "old";
    stars.append(UT_StringHolder("old"));
    EXPECT_FALSE(UT_MutableString("abc").matchPatternListCapture(nullptr, chars, stars, true,
                                                                 ", "));
    // The emptied holder must be a null one, with no string behind it, and not just a string of
    // length zero.
    EXPECT_TRUE(chars.rep() == nullptr && chars.length() == 0);
    EXPECT_EQ(stars.size(), 0);

    // Caller arrays stop taking entries when full; the counts say what was stored.
    char charBuffer[2];
    char* starTexts[2];
    // The counts start at -1 so that a call which does not write them is noticed.
    int charCount = -1, starCount = -1;
    // Three stars match but there is room for two: "c" is dropped, the result stays true, and the
    // count is 2, not 3.
    EXPECT_TRUE(UTmatchPatternListCapture(UT_MutableString("a-b-c"), "*-*-*", 2, charBuffer,
                                          &charCount, starTexts, &starCount, true, nullptr));
    EXPECT_EQ(charCount, 0);
    ASSERT_EQ(starCount, 2);
    EXPECT_STREQ(starTexts[0], "a");
    EXPECT_STREQ(starTexts[1], "b");
    // The stored star texts belong to the caller and are released with free. Just the first
    // starCount slots are filled; the others must not be touched.
    for (int i = 0; i < starCount; ++i)
        std::free(starTexts[i]);

    EXPECT_TRUE(UTmatchPatternListCapture(UT_MutableString("xyz.q"), "???.?", 2, charBuffer,
                                          &charCount, starTexts, &starCount, false, nullptr));
    EXPECT_EQ(charCount, 2);
    // Four characters are captured ('x', 'y', 'z', 'q') and two fit. They fill the buffer and
    // leave no room for a NUL, so the string is built from the count.
    EXPECT_EQ(std::string(charBuffer, 2), "xy");
    EXPECT_EQ(starCount, 0);
    EXPECT_FALSE(UTmatchPatternListCapture(UT_MutableString("x"), nullptr, 2, charBuffer,
                                           &charCount, starTexts, &starCount, true, nullptr));
    EXPECT_EQ(charCount, 0);
    EXPECT_EQ(starCount, 0);

    // A star that ends the item takes the rest of the text; an empty span is a null holder.
    UT_PatternCaptures record(chars, stars);
    // The number is one more than the length of the span: 1 gives an empty span and 2 gives "x"
    // from "xy". A negative number takes everything up to the NUL.
    record.addStar("tail", -1);
    record.addStar("xy", 1);
    record.addStar("xy", 2);
    ASSERT_EQ(stars.size(), 3);
    EXPECT_EQ(stars[0], UT_StringHolder("tail"));
    EXPECT_TRUE(stars[1].rep() == nullptr);
    EXPECT_EQ(stars[2], UT_StringHolder("x"));
}

TEST(UT_PatternMatch, WildcardReplacement)
{
    struct ReplacementCase
    {
        const char* replacement;
        const char* text;
        const char* patterns;
        bool expected;
        const char* result;
    };
    const ReplacementCase cases[] = {
        {"*-?.png", "IMG_1_2.jpg", "*_?.jpg", true, "IMG_1-2.png"},
        {"x.png", "anything", "*", true, "x.png"},
        {"*.png", "a.txt", "*.jpg", true, "*.png"},
        {"*.o", "main.c", "*.h, *.c", true, "main.o"},
        {"?(1)?(0)*", "ab.c", "??.*", true, "bac"},
        {"***", "a.b", "*.*", true, "abb"},
        {"*(5)x*(-1)*", "a.b", "*.*", true, "x"},
        {"?(+1)?", "abc", "???", true, "bc"},
        {"[*]", "a.b", "*.*", true, "[a]"},
        {"*(1", "a.b", "*.*", false, ""},
        {"", "a", "*", true, ""},
    };
    for (const ReplacementCase& c : cases)
    {
        UT_TextBuffer out;
        // The buffer is filled first, so the expected results also show that the expansion
        // replaces the old text.
        out.append("stale", 5);
        EXPECT_EQ(out.expandWildcardReplacement(c.replacement, c.text, c.patterns), c.expected)
            << c.replacement;
        // What the buffer holds after a failed expansion is left open here.
        if (c.expected)
        {
            EXPECT_STREQ(out.c_str(), c.result) << c.replacement;
        }
    }
}

// --- Mutable string members ---------------------------------------------------------------------

TEST(UT_PatternMatch, MutableStringSearchAndContains)
{
    struct SearchCase
    {
        const char* text;
        const char* word;
        bool wholeWord, useGlob, expected;
    };
    // For whole words '_' counts as part of a word, so "a_cat" does not contain "cat". In "cat_a
    // cat." the first hit is refused for that reason and the search must go on to the second.
    // Without globbing "c?t" is plain text and is not found in "concat".
    const SearchCase cases[] = {
        {"the cat", "cat", true, false, true},
        {"concat", "cat", true, false, false},
        {"a_cat", "cat", true, false, false},
        {"cat_a cat.", "cat", true, false, true},
        {"(cat)", "cat", true, true, true},
        {"", "cat", true, false, false},
        {"cat", "", true, false, false},
        {"concat", "cat", false, false, true},
        {"concat", "c?t", false, false, false},
        {"concat", "c?t", false, true, true},
        {"concat", "x*", false, true, false},
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(UT_MutableString(c.text).search(c.word, c.wholeWord, c.useGlob), c.expected)
            << c.text << " / " << c.word;
    EXPECT_FALSE(UT_MutableString().search("a", false, false));
    EXPECT_FALSE(UT_MutableString("a").search(nullptr, false, true));

    const UT_MutableString hello("Hello World");
    EXPECT_TRUE(hello.contains("o W"));
    EXPECT_TRUE(hello.contains("W*d"));
    EXPECT_FALSE(hello.contains("w*d"));
    EXPECT_TRUE(hello.contains("w*d", false));
    EXPECT_FALSE(hello.contains(nullptr));
    // The argument keeps its own wildcards, however long it is.
    const std::string longWord(300, '?');
    // Each '?' needs a character of its own, so 300 of them cannot fit into the 11 characters of
    // "Hello World" but do fit into 400.
    EXPECT_FALSE(hello.contains(longWord.c_str()));
    EXPECT_TRUE(UT_MutableString(std::string(400, 'x').c_str()).contains(longWord.c_str()));

    EXPECT_TRUE(hello.globMatch("H*d"));
    EXPECT_FALSE(hello.globMatch("h*d"));
    EXPECT_TRUE(hello.globMatchNoCase("h*D"));
    // A null string fails even against "*", unlike in the pattern lists, where a null text reads
    // as the empty one.
    EXPECT_FALSE(UT_MutableString().globMatch("*"));
    EXPECT_TRUE(UThasPatternChars("a b") && UThasPatternChars("a,b") && UThasPatternChars("[x"));
    // A backslash alone does not make a text count as a pattern, though blanks, commas and '[' do.
    EXPECT_FALSE(UThasPatternChars("a\\b") || UThasPatternChars(nullptr));
    // This check is narrower than the one above: '?' counts and a set in brackets does not.
    EXPECT_TRUE(UThasWildcards("a?") && !UThasWildcards("a[b]") && !UThasWildcards(nullptr));
}

TEST(UT_PatternMatch, MatchPathPatternWithPrune)
{
    struct PathCase
    {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        bool expected;
        bool prune;
    };
    const PathCase cases[] = {
        {"/a/b", "/a/*/c", true, false, false},
        {"/x", "/a/*/c", true, false, true},
        {"/a/b/c", "/a/*/c", true, true, false},
        {"/a/b/d/e", "/a/*/c", true, false, true},
        {"/proj/src/main.c", "*.c", true, true, false},
        {"main.c", "*.c", true, true, false},
        {"/proj/src/main.c", "src/*.c", true, true, false},
        {"/proj/src/main.c", "**.h", true, false, false},
        // "**" in a rooted pattern: what lies below its start may still match.
        {"/a/b/d", "/a/**/z", true, false, false},
        {"/b/x/y", "/a/**/z", true, false, true},
        // Plain patterns.
        {"/a/b", "/a/b", true, true, false},
        {"/a", "/a/b", true, false, false},
        {"/a/b/c", "/a/b", true, false, true},
        {"/x", "/a/b", true, false, true},
        {"", "/a/b", true, false, true},
        {"/A/B", "/a/b", false, true, false},
        {"/proj/main.c", "main.c", true, true, false},
        {"/proj/xmain.c", "main.c", true, false, false},
        {"main.c", "main.c", true, true, false},
        {"", "", true, false, false},
    };
    for (const PathCase& c : cases)
    {
        // Starts as the opposite of the expected value, so a call that leaves it alone fails the
        // check.
        bool prune = !c.prune;
        EXPECT_EQ(UT_MutableString(c.text).matchPathPattern(c.pattern, c.caseSensitive, &prune),
                  c.expected)
            << c.text << " / " << c.pattern;
        EXPECT_EQ(prune, c.prune) << c.text << " / " << c.pattern;
        // Passing null for prune must not change the match result.
        EXPECT_EQ(UT_MutableString(c.text).matchPathPattern(c.pattern, c.caseSensitive, nullptr),
                  c.expected);
    }
    bool prune = true;
    // A null text and a null pattern match each other, whereas two empty strings do not in the
    // table above.
    EXPECT_TRUE(UT_MutableString().matchPathPattern(nullptr, true, &prune));
    EXPECT_FALSE(prune);
    EXPECT_FALSE(UT_MutableString("/a").matchPathPattern(nullptr, true, nullptr));
}

TEST(UT_PatternMatch, MatchPatternVectorLastMatchDecides)
{
    UT_PtrVector patterns;
    // setEntry takes a non-const pointer, hence the cast. The entries are string literals, which
    // must not be written to or freed through the vector. Writing at index entries() appends.
    for (const char* p : {"*.c", "^test*", "test_main.c"})
        patterns.setEntry(patterns.entries(), const_cast<char*>(p));
    EXPECT_TRUE(UT_MutableString("main.c").matchPatternVector(patterns, false));
    // The flag is the answer when no item applies, as the two "x.h" checks show. Here "*.c"
    // includes "test.c" and "^test*" then excludes it, so the result is false in spite of the
    // flag; "test_main.c" is brought back by the third item.
    EXPECT_FALSE(UT_MutableString("test.c").matchPatternVector(patterns, true));
    EXPECT_TRUE(UT_MutableString("test_main.c").matchPatternVector(patterns, false));
    EXPECT_TRUE(UT_MutableString("x.h").matchPatternVector(patterns, true));
    EXPECT_FALSE(UT_MutableString("x.h").matchPatternVector(patterns, false));
    EXPECT_TRUE(UT_MutableString().matchPatternVector(patterns, true));
}
