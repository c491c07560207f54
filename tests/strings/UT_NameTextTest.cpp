// Tests of the mutable string's name operations: identifier checks against the repair they
// predict, plurals, extensions and file-name pieces, extension arguments and renaming by
// wildcard patterns.

#include <UT/UT_MutableString.h>
#include <UT/UT_TextSpan.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// The case tables hold null texts, and a null char pointer must not be streamed into a failure
// message, so this gives it a printable form first.
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

// Copies the characters so that EXPECT_EQ can compare them with a table entry. A span whose begin
// is null reads as "(empty)", which keeps "no such piece" apart from a short but real one: the
// extension of "name." reads as ".".
std::string spanText(const UT_TextSpan& span)
{
    return span.begin() ? std::string(span.begin(), span.end()) : std::string("(empty)");
}
} // namespace

TEST(UT_NameText, Identifiers)
{
    struct Case
    {
        const char* text;
        // Null and "" are different inputs here: the empty text is valid with null but not with
        // "".
        const char* allowed;
        bool valid;
    };
    // An allowed character counts only after the first position: with "." allowed, "a.b" is valid
    // and ".ab" is not. A leading underscore makes a following digit acceptable, as "_9lives"
    // shows against "9lives".
    const Case cases[] = {
        {"9lives", nullptr, false}, {"_9lives", nullptr, true}, {"a.b", ".", true},
        {"a.b", nullptr, false},    {".ab", ".", false},        {"", nullptr, true},
        {"", "", false},            {"a b", nullptr, false},    {"\xc3\xa9", nullptr, false},
        {nullptr, ".", true},
    };
    for (const Case& c : cases)
    {
        const UT_MutableString s(c.text);
        EXPECT_EQ(s.isValidIdentifier(c.allowed), c.valid) << orNull(c.text);
        // Valid exactly when the repair would change nothing.
        if (c.text)
        {
            UT_MutableString repaired(c.text, true);
            EXPECT_EQ(repaired.makeValidIdentifier(c.allowed) == 0, c.valid) << c.text;
        }
    }

    UT_MutableString s("a-b c");
    EXPECT_TRUE(s.underscoreNonAlnum());
    EXPECT_STREQ(s.buffer(), "a_b_c");
    const char* text = "ab_9";
    UT_MutableString clean(text);
    EXPECT_FALSE(clean.underscoreNonAlnum());
    EXPECT_EQ(clean.buffer(), text) << "nothing to change keeps the borrow";
    UT_MutableString borrowed(text);
    // The assignment drops the borrow, so the edit has to act on the assigned characters and not
    // on text.
    borrowed = "x.y";
    EXPECT_TRUE(borrowed.underscoreNonAlnum());
    EXPECT_STREQ(borrowed.buffer(), "x_y");
    EXPECT_FALSE(UT_MutableString().underscoreNonAlnum());
}

TEST(UT_NameText, Plurals)
{
    // Several rows exist to stop a rule from reaching too far: "human" must not follow "man", nor
    // "house" follow "mouse". Case matters too: "BOX" gets a plain s where "box" gets es, and
    // "MOUSE" stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"mouse", "mice"},       {"house", "houses"},       {"MOUSE", "MOUSE"},
        {"child", "children"},   {"man", "men"},            {"human", "humans"},
        {"knife", "knives"},     {"fife", "fifes"},         {"wildlife", "wildlife"},
        {"thief", "thieves"},    {"torus", "tori"},         {"ox", "oxen"},
        {"box", "boxes"},        {"church", "churches"},    {"photo", "photoes"},
        {"day", "days"},         {"city", "cities"},        {"poly", "polys"},
        {"monopoly", "monopolies"}, {"bus", "buses"},       {"a", "a"},
        {"cat", "cats"},         {"Woman", "Women"},        {"BOX", "BOXs"},
    };
    for (const auto& [word, plural] : cases)
    {
        UT_MutableString s(word);
        s.pluralize();
        EXPECT_STREQ(s.buffer(), plural) << word;
    }
    // A default-constructed string has a null buffer, and the plural must leave it null.
    UT_MutableString null;
    null.pluralize();
    EXPECT_EQ(null.buffer(), nullptr);
}

TEST(UT_NameText, Extensions)
{
    struct Case
    {
        const char* text;
        const char* extension;
        const char* fileName;
        const char* withJpg;
    };
    // The extension starts at the last dot of the last path component, so the dot in "/a.b/c" does
    // not count and "c.tar.gz" loses just ".gz". A name that is one leading dot and a word is
    // extension throughout: ".profile" becomes ".jpg".
    const Case cases[] = {
        {"/a.b/c", "(empty)", "c", "/a.b/c.jpg"},
        {"/a/c.tar.gz", ".gz", "c.tar.gz", "/a/c.tar.jpg"},
        {".profile", ".profile", ".profile", ".jpg"},
        {"dir/file.txt", ".txt", "file.txt", "dir/file.jpg"},
        {"dir.d/file", "(empty)", "file", "dir.d/file.jpg"},
        {"name.", ".", "name.", "name.jpg"},
        {nullptr, "(empty)", "(empty)", ".jpg"},
    };
    for (const Case& c : cases)
    {
        const UT_MutableString s(c.text);
        EXPECT_EQ(spanText(s.extensionSpan()), c.extension) << orNull(c.text);
        EXPECT_EQ(spanText(s.fileNameSpan()), c.fileName) << orNull(c.text);
        const UT_MutableString renamed = s.withExtension("jpg");
        EXPECT_TRUE(renamed.isAlwaysDeep());
        EXPECT_STREQ(renamed.buffer(), c.withJpg) << orNull(c.text);
    }
    // A null extension removes the old one but still leaves the dot.
    EXPECT_STREQ(UT_MutableString("dir/file.txt").withExtension(nullptr).buffer(), "dir/file.");

    // The comparison ignores case but wants the dot in the argument. Null and "" are both matched
    // by a name without an extension.
    EXPECT_TRUE(UT_MutableString("photo.JPG").hasExtension(".jpg"));
    EXPECT_FALSE(UT_MutableString("photo.JPG").hasExtension("jpg"));
    EXPECT_FALSE(UT_MutableString("photo.jpeg").hasExtension(".jpg"));
    EXPECT_TRUE(UT_MutableString("photo").hasExtension(nullptr));
    EXPECT_TRUE(UT_MutableString("photo").hasExtension(""));
}

TEST(UT_NameText, ExtensionArguments)
{
    struct Case
    {
        const char* text;
        const char* left;
        const char* argument; // null: the empty string
    };
    // The parentheses must follow an extension in the last path component, so "noext(3)" and
    // "dir(1)/file" stay whole. A blank before them goes too, and a '-' after the first character
    // ends the argument: "-a-b" gives "-a".
    const Case cases[] = {
        {"image.pic(3)", "image.pic", "3"},
        {"image.pic (-3)", "image.pic", "-3"},
        {"file.ext(a-b)", "file.ext", "a"},
        {"file.ext(-a-b)", "file.ext", "-a"},
        {"dir(1)/file", "dir(1)/file", nullptr},
        {"file.ext", "file.ext", nullptr},
        {"noext(3)", "noext(3)", nullptr},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        // This call also shortens s, so the expected remainder is checked after it.
        const UT_MutableString argument = s.takeExtensionArgument();
        EXPECT_STREQ(s.buffer(), c.left) << c.text;
        if (c.argument)
        {
            EXPECT_STREQ(argument.buffer(), c.argument) << c.text;
            EXPECT_TRUE(argument.isAlwaysDeep());
        }
        else
        {
            EXPECT_EQ(argument.buffer(), nullptr) << c.text;
            EXPECT_FALSE(argument.isAlwaysDeep());
        }
    }
}

TEST(UT_NameText, RenameByPattern)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        // When false, the text must also be left as it was.
        bool renamed;
        const char* result;
    };
    // Each wildcard in the first pattern captures a piece, numbered from 0. For "a_b" and "*_*"
    // these are "a" and "b", so "*(1)_*(0)" builds "b_a". A wildcard beyond the captures repeats
    // the last one ("a-b-b"), a number out of range adds nothing ("*(5)x" gives "x"), and an
    // unclosed "(" makes the rename fail.
    const Case cases[] = {
        {"holiday.jpg", "*.jpg", "thumb_*.png", true, "thumb_holiday.png"},
        {"a_b", "*_*", "*(1)_*(0)", true, "b_a"},
        {"IMG_1_2.jpg", "*_?.jpg", "*-?.png", true, "IMG_1-2.png"},
        {"ab.c", "??.*", "?(1)?(0)*", true, "bac"},
        {"a_b", "*_*", "*-*-*", true, "a-b-b"},
        {"a_b", "*_*", "*(5)x", true, "x"},
        {"x.txt", "*.jpg", "*.png", false, "x.txt"},
        {"x.jpg", "*.jpg", "fixed.name", true, "fixed.name"},
        {"x.jpg", "*.jpg", "*(1.png", false, "x.jpg"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        EXPECT_EQ(s.renameByPattern(c.from, c.to), c.renamed) << c.text << " " << c.to;
        EXPECT_STREQ(s.buffer(), c.result) << c.text << " " << c.to;
    }
}
