// Tests of the mutable string: ownership through construction and assignment, deep assignment's
// block reuse, the absolute normalisation and relative-path rules, and handing the text to a
// shared string.

#include <UT/UT_MutableString.h>
#include <UT/UT_StringHolder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

TEST(UT_MutableString, ConstructionOwnsOrBorrows)
{
    const char* source = "abcdef";

    UT_MutableString borrowed(source);
    EXPECT_EQ(borrowed.buffer(), source);
    EXPECT_TRUE(borrowed.isBorrowed());

    UT_MutableString deep(source, true);
    EXPECT_NE(deep.buffer(), source);
    EXPECT_STREQ(deep.buffer(), "abcdef");
    EXPECT_FALSE(deep.isBorrowed());

    UT_MutableString deepNull(nullptr, true);
    EXPECT_EQ(deepNull.buffer(), nullptr);
    EXPECT_STREQ(deepNull.c_str(), "");

    // With a length: strncpy rules, the rest of the block zero-filled.
    UT_MutableString counted("ab", false, 4);
    EXPECT_STREQ(counted.buffer(), "ab");
    EXPECT_FALSE(counted.isBorrowed());
    UT_MutableString countedNull(nullptr, false, 3);
    EXPECT_STREQ(countedNull.buffer(), "");
    EXPECT_FALSE(countedNull.isBorrowed());
    UT_MutableString cut("abcdef", false, 3);
    EXPECT_STREQ(cut.buffer(), "abc");
}

TEST(UT_MutableString, CopiesBorrowUnlessAlwaysDeep)
{
    UT_MutableString owned("text", true);
    {
        UT_MutableString copy(owned);
        EXPECT_EQ(copy.buffer(), owned.buffer());
        EXPECT_TRUE(copy.isBorrowed());
    } // destroying the copy frees nothing
    EXPECT_STREQ(owned.buffer(), "text");
    EXPECT_FALSE(owned.isBorrowed());

    UT_MutableString fromHolder{UT_StringHolder("held")};
    EXPECT_TRUE(fromHolder.isAlwaysDeep());
    EXPECT_FALSE(fromHolder.isBorrowed());
    EXPECT_STREQ(fromHolder.buffer(), "held");
    UT_MutableString deepCopy(fromHolder);
    EXPECT_TRUE(deepCopy.isAlwaysDeep());
    EXPECT_NE(deepCopy.buffer(), fromHolder.buffer());
    EXPECT_STREQ(deepCopy.buffer(), "held");

    UT_MutableString fromNullHolder{UT_StringHolder()};
    EXPECT_STREQ(fromNullHolder.buffer(), "");
    EXPECT_TRUE(fromNullHolder.isBorrowed());
}

TEST(UT_MutableString, AssignmentFollowsTheAlwaysDeepBit)
{
    UT_MutableString plain("plain", true);
    UT_MutableString deep{UT_StringHolder("deep")};

    // Assigning an always-deep string makes the target always deep.
    plain = deep;
    EXPECT_TRUE(plain.isAlwaysDeep());
    EXPECT_NE(plain.buffer(), deep.buffer());
    EXPECT_STREQ(plain.buffer(), "deep");

    // From then on a character pointer is copied.
    const char* text = "pointer";
    plain = text;
    EXPECT_NE(plain.buffer(), text);
    EXPECT_STREQ(plain.buffer(), "pointer");

    UT_MutableString other;
    other = text;
    EXPECT_EQ(other.buffer(), text);
    EXPECT_TRUE(other.isBorrowed());

    // A copy assigned back to its origin leaves the origin owning its text.
    UT_MutableString origin("origin", true);
    UT_MutableString view(origin);
    origin = view;
    EXPECT_FALSE(origin.isBorrowed());
    EXPECT_STREQ(origin.buffer(), "origin");

    UT_MutableString& self = origin;
    origin = self;
    EXPECT_STREQ(origin.buffer(), "origin");
}

TEST(UT_MutableString, DeepAssignmentKeepsTheBlockWithinHalfToWhole)
{
    UT_MutableString s("abcdef", true);
    const char* block = s.buffer();
    s.deepAssign("abc"); // 3 >= 6 / 2
    EXPECT_EQ(s.buffer(), block);
    EXPECT_STREQ(s.buffer(), "abc");

    UT_MutableString t("abcdef", true);
    block = t.buffer();
    t.deepAssign("ab"); // below half: a new block
    EXPECT_STREQ(t.buffer(), "ab");
    t.deepAssign("abcdefgh"); // longer: a new block
    EXPECT_STREQ(t.buffer(), "abcdefgh");

    // A text that starts inside the block is never copied over it.
    UT_MutableString u("abcdef", true);
    u.deepAssign(u.buffer() + 2);
    EXPECT_STREQ(u.buffer(), "cdef");

    u.deepAssign(nullptr);
    EXPECT_EQ(u.buffer(), nullptr);
    EXPECT_FALSE(u.isBorrowed());
}

TEST(UT_MutableString, AssignCopiesAndMayReadItsOwnText)
{
    UT_MutableString s;
    s.assign(nullptr);
    EXPECT_STREQ(s.buffer(), "");
    EXPECT_FALSE(s.isBorrowed());

    s.assign("a\0bc", 4);
    EXPECT_EQ(std::memcmp(s.buffer(), "a\0bc", 5), 0);

    UT_MutableString t("hello world", true);
    t.assign(t.buffer() + 6, 5);
    EXPECT_STREQ(t.buffer(), "world");

    const char* borrowed = "shared";
    UT_MutableString u(borrowed);
    u.assign(borrowed);
    EXPECT_FALSE(u.isBorrowed());
    EXPECT_NE(u.buffer(), borrowed);
}

struct NormalizeCase
{
    const char* input;
    bool hostRules;
    bool result;
    const char* output; // the text afterwards when the result is true or the path is relative
};

TEST(UT_MutableString, NormalizeAbsolutePath)
{
    const NormalizeCase cases[] = {
        {"/a//b/./c/../d", false, true, "/a/b/d"},
        {"/", false, true, "/"},
        {"/a/..", false, true, "/"},
        {"/a/b/", false, true, "/a/b"},
        {"//a", false, true, "/a"},
        {"/a/b/../../c/.", false, true, "/c"},
        {"relative/x", false, false, "relative/x"},
        {"C:/x", false, false, "C:/x"},
        {"", false, false, ""},
        {"C:\\x\\..\\y", true, true, "C:/y"},
        {"C:", true, true, "C:"},
        {"C:/", true, true, "C:/"},
        {"C:x", true, false, "C:x"},
        {"//server/share/x", true, true, "//server/share/x"},
        {"//server/share/../x", true, true, "//server/x"},
        {"\\\\server\\share", true, true, "//server/share"},
        {"file:///x/./y", true, true, "file:///x/y"},
        {"op:/a/../b", true, true, "op:/b"},
        {"op:", true, true, "op:"},
        {"/x/../y", true, true, "/y"},
    };
    for (const NormalizeCase& c : cases)
    {
        UT_MutableString s(c.input);
        EXPECT_EQ(s.normalizeAbsolutePath(c.hostRules), c.result) << c.input;
        EXPECT_STREQ(s.buffer(), c.output) << c.input << " host " << c.hostRules;
        EXPECT_FALSE(s.isBorrowed()) << c.input;
    }

    UT_MutableString above("/..");
    EXPECT_FALSE(above.normalizeAbsolutePath(false));
    UT_MutableString aboveHost("C:/a/../..");
    EXPECT_FALSE(aboveHost.normalizeAbsolutePath(true));

    UT_MutableString null;
    EXPECT_FALSE(null.normalizeAbsolutePath(true));
    EXPECT_STREQ(null.buffer(), "");
}

struct RelativeCase
{
    const char* base;
    const char* target;
    bool hostRules;
    const char* result;
};

TEST(UT_MutableString, MakeRelativePath)
{
    const RelativeCase cases[] = {
        {"/a/b", "/a/b/c/d", false, "c/d"},
        {"/a/b/c", "/a/x", false, "../../x"},
        {"/a/b", "/a/bc", false, "../bc"},
        {"/a/b/c", "/a/b", false, ".."},
        {"/a/b", "/a/b", false, "."},
        {"/a/b/", "/a/b", false, "."},
        {"/a/b", "/a/b/", false, "."},
        {"/a/bc", "/a/b", false, "../b"},
        {"/a/b/c/d/", "/a/b", false, "../.."},
        {"/a/b/c", "/a/b/", false, ".."},
        {"/a/", "/a/x/y/", false, "x/y"},
        {"/", "/a", false, "a"},
        {"/a/b", "/c", false, "../../c"},
        {"/a/b", "relative", false, ""},
        {"relative", "/a", false, ""},
        {"C:/a/b/", "c:/a/x", true, "../x"},
        {"C:/a/file", "C:/a/x", true, "./x"},
        {"C:/a/file", "C:/a", true, "."},
        {"C:/a/file", "C:/a/file2/", true, "./file2"},
        {"C:/a/", "D:/a", true, "D:/a"},
        {"C:/", "C:/a", true, "./a"},
        {"//host/share/a/", "//host/share/b", true, "../b"},
        {"op:/x/", "op:/x/y", true, "./y"},
        {"OP:/x/", "OP:/x/y", true, ""},
        {"file:///a/", "file:///a/b", true, "./b"},
        {"C:/a/", "C:x", true, ""},
    };
    for (const RelativeCase& c : cases)
    {
        UT_MutableString s;
        s.makeRelativePath(c.base, c.target, c.hostRules);
        EXPECT_STREQ(orNull(s.buffer()), c.result)
            << c.base << " -> " << c.target << " host " << c.hostRules;
    }

    UT_MutableString s("keep", true);
    s.makeRelativePath(nullptr, "/a", false);
    EXPECT_STREQ(s.buffer(), "");
    s.makeRelativePath("/a", nullptr, true);
    EXPECT_STREQ(s.buffer(), "");
}

TEST(UT_MutableString, MakeRelativePathMayReadItsOwnText)
{
    UT_MutableString s("/a/b/c/d", true);
    s.makeRelativePath("/a/b/", s.buffer(), false);
    EXPECT_STREQ(s.buffer(), "c/d");

    UT_MutableString base("/a/x/y", true);
    base.makeRelativePath(base.buffer(), "/a/z", false);
    EXPECT_STREQ(base.buffer(), "../../z");
}

TEST(UT_MutableString, HolderAdoptsTheBlockWithoutCopying)
{
    UT_MutableString s("adopted", true);
    const char* block = s.buffer();
    UT_StringHolder holder("old value");
    holder.adoptBuffer(s);
    EXPECT_EQ(holder.c_str(), block);
    EXPECT_EQ(holder.length(), 7);
    ASSERT_NE(holder.rep(), nullptr);
    EXPECT_EQ(holder.rep()->kind(), UT_StringHolderRep::KIND_MALLOC);
    EXPECT_EQ(holder.rep()->refCount(), 1);
    EXPECT_EQ(s.buffer(), nullptr);

    // A borrowed text is copied first; the source stays untouched.
    const char* literal = "borrowed";
    UT_MutableString view(literal);
    holder.adoptBuffer(view);
    EXPECT_NE(holder.c_str(), literal);
    EXPECT_TRUE(holder == UT_StringHandle("borrowed"));

    // An empty text leaves the holder null.
    UT_MutableString empty("", true);
    holder.adoptBuffer(empty);
    EXPECT_EQ(holder.rep(), nullptr);
    EXPECT_EQ(holder.length(), 0);
    UT_MutableString null;
    UT_StringHolder other("x");
    other.adoptBuffer(null);
    EXPECT_EQ(other.length(), 0);
}

TEST(UT_MutableString, SplitDirectoryAndFile)
{
    struct Case
    {
        const char* path;
        const char* directory; // null: cleared
        const char* file;
    };
    const Case cases[] = {
        {"dir/sub/log.txt", "dir/sub", "log.txt"},
        {"/x", "/", "x"},
        {"/", "/", nullptr},
        {"dir/", "dir", nullptr},
        {"name", nullptr, "name"},
        {"", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
        {"a//b", "a/", "b"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString path(c.path, true);
        UT_MutableString directory("old", true);
        UT_MutableString file("old", true);
        path.splitDirectoryAndFile(directory, file);
        EXPECT_STREQ(orNull(directory.buffer()), orNull(c.directory)) << orNull(c.path);
        EXPECT_STREQ(orNull(file.buffer()), orNull(c.file)) << orNull(c.path);
        EXPECT_FALSE(directory.isBorrowed() && directory.buffer());
    }

    // The string itself as an output: the split reads a copy of the text.
    UT_MutableString self("logs/out.txt", true);
    UT_MutableString name;
    self.splitDirectoryAndFile(self, name);
    EXPECT_STREQ(self.buffer(), "logs");
    EXPECT_STREQ(name.buffer(), "out.txt");

    // One object for both outputs gets the whole text; this string itself stays as it is.
    UT_MutableString both;
    UT_MutableString("a/b").splitDirectoryAndFile(both, both);
    EXPECT_STREQ(both.buffer(), "a/b");
    self.splitDirectoryAndFile(self, self);
    EXPECT_STREQ(self.buffer(), "logs");
}
} // namespace
