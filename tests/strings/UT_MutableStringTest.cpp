// Tests of the mutable string: ownership through construction, assignment and moves, deep
// assignment's block reuse, appending and the editing table, tests and numbers, printf, the
// text form, the word splitters (against python3's shlex), the absolute normalisation and
// relative-path rules, and handing the text to a shared string.

#include <UT/UT_IStream.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_OStreamRef.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_TextSpan.h>

#include "../support/Oracle.h"
#include "../support/ShellLines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Turns a null pointer into visible text, so that a null result and an expected null compare equal
// in EXPECT_STREQ yet still differ from "", and a null case can be streamed into a failure
// message, which a null char pointer cannot.
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

TEST(UT_MutableString, ConstructionOwnsOrBorrows)
{
    const char* source = "abcdef";

    UT_MutableString borrowed(source);
    // Compares addresses, not characters: the plain constructor keeps the caller's pointer, so the
    // source has to outlive the string.
    EXPECT_EQ(borrowed.buffer(), source);
    EXPECT_TRUE(borrowed.isBorrowed());

    UT_MutableString deep(source, true);
    EXPECT_NE(deep.buffer(), source);
    EXPECT_STREQ(deep.buffer(), "abcdef");
    EXPECT_FALSE(deep.isBorrowed());

    UT_MutableString deepNull(nullptr, true);
    // A deep copy of null stays null. Only c_str() turns it into an empty text, so code that must
    // tell null from "" has to ask buffer().
    EXPECT_EQ(deepNull.buffer(), nullptr);
    EXPECT_STREQ(deepNull.c_str(), "");

    // With a length: strncpy rules, the rest of the block zero-filled.
    UT_MutableString counted("ab", false, 4);
    EXPECT_STREQ(counted.buffer(), "ab");
    // The deep argument is false here, yet giving a length is enough to make the string own its
    // block.
    EXPECT_FALSE(counted.isBorrowed());
    UT_MutableString countedNull(nullptr, false, 3);
    // A null source with a length gives an owned empty text, unlike the deep copy of null above,
    // which has no text at all.
    EXPECT_STREQ(countedNull.buffer(), "");
    EXPECT_FALSE(countedNull.isBorrowed());
    UT_MutableString cut("abcdef", false, 3);
    // Three characters of "abcdef" fill the count, and a terminator still follows them, which
    // strncpy alone would not supply.
    EXPECT_STREQ(cut.buffer(), "abc");
}

TEST(UT_MutableString, CopiesBorrowUnlessAlwaysDeep)
{
    UT_MutableString owned("text", true);
    {
        // The inner scope destroys the copy before the checks on owned below. A copy that freed
        // the shared block would leave owned pointing at released memory.
        UT_MutableString copy(owned);
        EXPECT_EQ(copy.buffer(), owned.buffer());
        EXPECT_TRUE(copy.isBorrowed());
    } // destroying the copy frees nothing
    EXPECT_STREQ(owned.buffer(), "text");
    EXPECT_FALSE(owned.isBorrowed());

    // The holder is a temporary that dies at the end of this declaration, so the string needs a
    // copy of its own; building from a holder also sets the always-deep bit.
    UT_MutableString fromHolder{UT_StringHolder("held")};
    EXPECT_TRUE(fromHolder.isAlwaysDeep());
    EXPECT_FALSE(fromHolder.isBorrowed());
    EXPECT_STREQ(fromHolder.buffer(), "held");
    UT_MutableString deepCopy(fromHolder);
    // The bit travels with copy construction, so a copy of an always-deep string gets its own
    // block instead of borrowing.
    EXPECT_TRUE(deepCopy.isAlwaysDeep());
    EXPECT_NE(deepCopy.buffer(), fromHolder.buffer());
    EXPECT_STREQ(deepCopy.buffer(), "held");

    // The braces matter: in parentheses, UT_StringHolder() would be read as a parameter type and
    // the line would declare a function. A null holder gives the empty text without an owned
    // block.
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
    // The target takes over the bit along with the text, and keeps it for the later assignment
    // from a plain pointer.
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
    // Without the bit, the same assignment only stores the pointer.
    EXPECT_EQ(other.buffer(), text);
    EXPECT_TRUE(other.isBorrowed());

    // A copy assigned back to its origin leaves the origin owning its text.
    UT_MutableString origin("origin", true);
    UT_MutableString view(origin);
    // Both strings hold the same address. Freeing origin's old block before taking the pointer
    // from view would leave origin with released memory, so an assignment of the same text must
    // not free it.
    origin = view;
    EXPECT_FALSE(origin.isBorrowed());
    EXPECT_STREQ(origin.buffer(), "origin");

    UT_MutableString& self = origin;
    origin = self;
    EXPECT_STREQ(origin.buffer(), "origin");
}

TEST(UT_MutableString, DeepAssignmentKeepsTheBlockWithinHalfToWhole)
{
    // The block is kept while the new length lies between half the old length and the whole of it;
    // outside that range a new one is taken. With 6 characters, lengths 3 to 6 stay in place.
    UT_MutableString s("abcdef", true);
    const char* block = s.buffer();
    s.deepAssign("abc"); // 3 >= 6 / 2
    EXPECT_EQ(s.buffer(), block);
    EXPECT_STREQ(s.buffer(), "abc");

    UT_MutableString t("abcdef", true);
    block = t.buffer();
    t.deepAssign("ab"); // below half: a new block
    // Only the text is checked, because an allocator may hand out the address of a block that was
    // just freed, so a changed pointer cannot be demanded.
    EXPECT_STREQ(t.buffer(), "ab");
    t.deepAssign("abcdefgh"); // longer: a new block
    EXPECT_STREQ(t.buffer(), "abcdefgh");

    // A text that starts inside the block is never copied over it.
    UT_MutableString u("abcdef", true);
    // The source "cdef" has 4 characters, which is at least 6 / 2, so the length rule alone would
    // keep the block. The overlap has to overrule it.
    u.deepAssign(u.buffer() + 2);
    EXPECT_STREQ(u.buffer(), "cdef");

    u.deepAssign(nullptr);
    EXPECT_EQ(u.buffer(), nullptr);
    // A null text counts as not borrowed, so isBorrowed() being false does not prove that a text
    // is owned; buffer() has to be tested as well.
    EXPECT_FALSE(u.isBorrowed());
}

TEST(UT_MutableString, AssignCopiesAndMayReadItsOwnText)
{
    UT_MutableString s;
    // Here null becomes an owned empty text, whereas deepAssign(nullptr) leaves a null one.
    s.assign(nullptr);
    EXPECT_STREQ(s.buffer(), "");
    EXPECT_FALSE(s.isBorrowed());

    s.assign("a\0bc", 4);
    // With a count, an embedded zero byte is copied like any other. EXPECT_STREQ would stop after
    // "a", so five bytes are compared: the four counted ones and the terminator.
    EXPECT_EQ(std::memcmp(s.buffer(), "a\0bc", 5), 0);

    UT_MutableString t("hello world", true);
    // The source starts at offset 6 of the string's own block, so it must be read before that
    // block is freed or overwritten.
    t.assign(t.buffer() + 6, 5);
    EXPECT_STREQ(t.buffer(), "world");

    const char* borrowed = "shared";
    UT_MutableString u(borrowed);
    // Assigning the very pointer the string already borrows must still make a copy; treating it as
    // a self-assignment would leave the string tied to the caller's memory.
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
    // In the first row the empty part and "." are dropped and ".." takes "c" away, which leaves
    // "/a/b/d". Host rules turn backslashes into slashes, want a slash after a drive ("C:x" is
    // refused, a bare "C:" is not) and keep a leading "//server": a ".." may remove the share but
    // leaves the server. Without host rules "//a" folds to "/a" and "C:/x" is just a relative
    // path.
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
        // The string ends up owning its text even when the path is refused or needs no change,
        // since the input is a literal that must not be written into.
        EXPECT_FALSE(s.isBorrowed()) << c.input;
    }

    UT_MutableString above("/..");
    // A ".." with nothing left to remove is refused instead of being stopped at the root. Only the
    // result is checked, as the text after such a refusal is not promised.
    EXPECT_FALSE(above.normalizeAbsolutePath(false));
    UT_MutableString aboveHost("C:/a/../..");
    // The first ".." removes "a" and the second would climb above the drive root.
    EXPECT_FALSE(aboveHost.normalizeAbsolutePath(true));

    UT_MutableString null;
    EXPECT_FALSE(null.normalizeAbsolutePath(true));
    // A null string is refused too, but comes back as an empty text and not as null.
    EXPECT_STREQ(null.buffer(), "");
}

// One base and target pair. An empty result stands for a refusal, for example when either path is
// relative.
struct RelativeCase
{
    const char* base;
    const char* target;
    bool hostRules;
    const char* result;
};

TEST(UT_MutableString, MakeRelativePath)
{
    // Whole components are compared: from "/a/b/c" to "/a/x" the common part is "/a", two
    // components of the base remain, and the answer is "../../x"; "/a/b" is no parent of "/a/bc".
    // Under host rules a base without a trailing slash names a file, so its directory counts and
    // "C:/a/file" to "C:/a/x" gives "./x". Drive letters match in either case, but "OP:" is not
    // accepted for "op:". On different drives the target itself is the answer.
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

    // The old text shows that a null argument clears the string instead of leaving it as it was.
    UT_MutableString s("keep", true);
    s.makeRelativePath(nullptr, "/a", false);
    EXPECT_STREQ(s.buffer(), "");
    s.makeRelativePath("/a", nullptr, true);
    EXPECT_STREQ(s.buffer(), "");
}

TEST(UT_MutableString, MakeRelativePathMayReadItsOwnText)
{
    UT_MutableString s("/a/b/c/d", true);
    // The target is the string's own text, so the result has to be complete before the old block
    // is released.
    s.makeRelativePath("/a/b/", s.buffer(), false);
    EXPECT_STREQ(s.buffer(), "c/d");

    UT_MutableString base("/a/x/y", true);
    // Now the base is the string's own text: below the common "/a" it has "x" and "y", hence two
    // "..".
    base.makeRelativePath(base.buffer(), "/a/z", false);
    EXPECT_STREQ(base.buffer(), "../../z");
}

TEST(UT_MutableString, HolderAdoptsTheBlockWithoutCopying)
{
    UT_MutableString s("adopted", true);
    const char* block = s.buffer();
    UT_StringHolder holder("old value");
    holder.adoptBuffer(s);
    // The same address shows that the block changed hands. The string is null afterwards, so
    // exactly one of the two will free it.
    EXPECT_EQ(holder.c_str(), block);
    EXPECT_EQ(holder.length(), 7);
    // ASSERT stops the test here, since the next lines dereference rep().
    ASSERT_NE(holder.rep(), nullptr);
    EXPECT_EQ(holder.rep()->kind(), UT_StringHolderRep::KIND_MALLOC);
    // A malloc block with a single reference is the state in which a string can later take the
    // block back with adopt().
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
    // The holder still holds "borrowed" on entry, so the null rep also shows that adopting an
    // empty text drops the previous one.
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
    // The split is at the last slash, which belongs to neither part, except that the root keeps
    // its own: "/x" gives "/" and "x". Only one slash is taken off, so "a//b" leaves "a/". A part
    // without characters is cleared to null, not set to "".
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
        // Both outputs start with a text, so a row that expects null proves that the output was
        // cleared and not merely left alone.
        UT_MutableString directory("old", true);
        UT_MutableString file("old", true);
        path.splitDirectoryAndFile(directory, file);
        EXPECT_STREQ(orNull(directory.buffer()), orNull(c.directory)) << orNull(c.path);
        EXPECT_STREQ(orNull(file.buffer()), orNull(c.file)) << orNull(c.path);
        // A directory that has text must own it, since it is only the front of the path and needs
        // a terminator of its own. The null text is exempt.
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
    // The source is a temporary, so the result must not borrow from it.
    UT_MutableString("a/b").splitDirectoryAndFile(both, both);
    EXPECT_STREQ(both.buffer(), "a/b");
    self.splitDirectoryAndFile(self, self);
    EXPECT_STREQ(self.buffer(), "logs");
}
// --- Moves, the other assignments and the static empty string ---------------------------------

UT_MutableString ownedText(const char* text)
{
    // Returning the local elides or moves it. A return by copy would borrow from s, whose block is
    // freed when the function ends.
    UT_MutableString s(text, true);
    return s;
}

TEST(UT_MutableString, MovesTakeTheTextOver)
{
    UT_MutableString a = ownedText("moved");
    EXPECT_STREQ(a.buffer(), "moved");
    EXPECT_FALSE(a.isBorrowed());

    const char* block = a.buffer();
    UT_MutableString b(std::move(a));
    EXPECT_EQ(b.buffer(), block);
    EXPECT_FALSE(b.isBorrowed());
    // Reading the moved-from string is intended: it must be null, so that its destructor does not
    // free the block b now owns.
    EXPECT_EQ(a.buffer(), nullptr);

    UT_MutableString c("old", true);
    c = std::move(b);
    EXPECT_EQ(c.buffer(), block);
    EXPECT_EQ(b.buffer(), nullptr);

    // A vector that grows moves its strings: their texts stay valid (a copy would borrow from
    // the string about to be destroyed).
    std::vector<UT_MutableString> many;
    // One hundred insertions force the vector to reallocate several times. For a copyable type,
    // std::vector moves its elements on growth only if the move constructor is noexcept, so
    // dropping that from the string would silently bring the borrowing copies back.
    for (int i = 0; i < 100; ++i)
        many.push_back(ownedText(std::to_string(i).c_str()));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(many[i].toStdString(), std::to_string(i));

    // Moving a borrowed text into an always-deep string copies it.
    const char* literal = "literal";
    UT_MutableString deep{UT_StringHolder("x")};
    deep = UT_MutableString(literal);
    // The always-deep bit belongs to the target and wins over the move: taking the pointer over
    // would leave the string borrowing the literal.
    EXPECT_NE(deep.buffer(), literal);
    EXPECT_STREQ(deep.buffer(), "literal");
}

TEST(UT_MutableString, AssignmentFromOtherTypes)
{
    UT_MutableString s;
    // The std::string is gone after this statement, so its characters have to be copied.
    s = std::string("from std");
    EXPECT_STREQ(s.buffer(), "from std");
    EXPECT_FALSE(s.isBorrowed());
    EXPECT_EQ(s.toStdString(), "from std");
    // A null string converts to an empty std::string, which must not be constructed from a null
    // pointer.
    EXPECT_EQ(UT_MutableString().toStdString(), "");

    UT_MutableString plain("plain");
    plain = UT_StringHolder("held");
    EXPECT_STREQ(plain.buffer(), "held");
    EXPECT_FALSE(plain.isBorrowed());
    // Assigning a holder copies the text but leaves the always-deep bit unset, unlike constructing
    // from one.
    EXPECT_FALSE(plain.isAlwaysDeep());
    plain = UT_StringHolder();
    EXPECT_STREQ(plain.buffer(), "");
    EXPECT_TRUE(plain.isBorrowed());

    const char* text = "abcdef";
    // Spans are half open: from text + 1 up to but not including text + 4 are the three characters
    // "bcd". They have no terminator of their own, hence the copy.
    UT_MutableString fromSpan(UT_TextSpan(text + 1, text + 4));
    EXPECT_STREQ(fromSpan.buffer(), "bcd");
    EXPECT_TRUE(fromSpan.isAlwaysDeep());
    EXPECT_FALSE(fromSpan.isBorrowed());
    UT_MutableString emptySpan{UT_TextSpan()};
    EXPECT_STREQ(emptySpan.buffer(), "");
    fromSpan.assign(UT_TextSpan(text + 3, text + 6));
    EXPECT_STREQ(fromSpan.buffer(), "def");
    fromSpan.assign(UT_TextSpan(fromSpan.buffer() + 1, fromSpan.buffer() + 2)); // its own text
    EXPECT_STREQ(fromSpan.buffer(), "e");

    // Adopting a holder's sole malloc block takes that very block.
    UT_TextBuffer buffer;
    // 3000 characters, long enough for the text buffer to hold them in a heap block, which moving
    // the buffer into the holder passes on. The address check below depends on that.
    for (int i = 0; i < 300; ++i)
        buffer.append("0123456789", 10);
    UT_StringHolder held(std::move(buffer));
    const char* block = held.c_str();
    UT_MutableString adopter("was here", true);
    adopter.adopt(held);
    EXPECT_EQ(adopter.buffer(), block);
    EXPECT_EQ(held.length(), 0);
    // The holder is empty by now, so adopting from it again drops the text and leaves null.
    adopter.adopt(held);
    EXPECT_EQ(adopter.buffer(), nullptr);

    UT_MutableString& empty = UTemptyMutableString();
    // Both calls return the same object. The reference is not const, so a write through it would
    // be seen by every other user of the empty string.
    EXPECT_EQ(&empty, &UTemptyMutableString());
    EXPECT_STREQ(empty.buffer(), "");
    EXPECT_TRUE(empty.isBorrowed());
    EXPECT_FALSE(empty.isAlwaysDeep());
}

TEST(UT_MutableString, FormatArgument)
{
    UT_TextBuffer out;
    const UT_MutableString text("abc");
    const UT_MutableString none;
    // The format width applies to the string's text, so "abc" in a field of 5 gets two spaces in
    // front, and a null string prints as "(null)".
    out.appendFormatted("[{}|{:>5}|{}]", text, text, none);
    EXPECT_STREQ(out.c_str(), "[abc|  abc|(null)]");
}

// --- Appending and prepending -----------------------------------------------------------------

TEST(UT_MutableString, AppendAndPrepend)
{
    UT_MutableString s("abc", true);
    s += "def";
    EXPECT_STREQ(s.buffer(), "abcdef");
    // Appending null to a string that has text changes nothing, and so does a null holder below.
    s += nullptr;
    EXPECT_STREQ(s.buffer(), "abcdef");
    s += UT_StringHolder("!");
    s += UT_StringHolder();
    EXPECT_STREQ(s.buffer(), "abcdef!");

    // Its own text, owned or borrowed, and a piece of it.
    UT_MutableString owned("ab", true);
    // The source is the block that has to grow, so it must be read before that block is released:
    // "ab" becomes "abab". Offset 3 in the next append is the last "b".
    owned += owned.buffer();
    EXPECT_STREQ(owned.buffer(), "abab");
    owned += owned.buffer() + 3;
    EXPECT_STREQ(owned.buffer(), "ababb");
    const char* literal = "xy";
    UT_MutableString borrowed(literal);
    borrowed += borrowed.buffer();
    EXPECT_STREQ(borrowed.buffer(), "xyxy");
    EXPECT_FALSE(borrowed.isBorrowed());
    // The borrowed string moved to a block of its own before growing; the literal it pointed at is
    // unchanged.
    EXPECT_STREQ(literal, "xy");

    // A null or empty text deep-assigns.
    UT_MutableString null;
    null += nullptr;
    // There was nothing to append, yet the string now owns an empty text. After += a string can
    // therefore be relied on to have one.
    EXPECT_STREQ(null.buffer(), "");
    EXPECT_FALSE(null.isBorrowed());
    UT_MutableString emptyBorrowed("");
    emptyBorrowed += "";
    EXPECT_FALSE(emptyBorrowed.isBorrowed());

    UT_MutableString c;
    c.append('x');
    c.append("yzw", 2);
    // A null text is ignored even with a positive count, a count of 0 adds nothing, and a negative
    // count means the whole text, so only 'x', "yz" and "!" arrive.
    c.append(nullptr, 3);
    c.append("q", 0);
    c.append("!", -1);
    EXPECT_STREQ(c.buffer(), "xyz!");
    UT_MutableString counted;
    counted.append("abc", 2);
    EXPECT_STREQ(counted.buffer(), "ab");
    counted.append(counted.buffer(), -1);
    EXPECT_STREQ(counted.buffer(), "abab");

    UT_MutableString p("cd");
    p.prepend("ab");
    EXPECT_STREQ(p.buffer(), "abcd");
    p.prepend('>');
    EXPECT_STREQ(p.buffer(), ">abcd");
    p.prepend(p.buffer());
    EXPECT_STREQ(p.buffer(), ">abcd>abcd");
    UT_MutableString q("abc", true);
    // The source is "bc" inside the string's own text. Shifting the text right to make room first
    // would change what that pointer reads, so the result is built from the unchanged text.
    q.prepend(q.buffer() + 1);
    EXPECT_STREQ(q.buffer(), "bcabc");
    q.prepend("");
    q.prepend(nullptr);
    EXPECT_STREQ(q.buffer(), "bcabc");
    UT_MutableString r;
    r.prepend('z');
    EXPECT_STREQ(r.buffer(), "z");
}

// --- Editing ----------------------------------------------------------------------------------

struct EditCase
{
    const char* initial; // borrowed by the string (null: the null string)
    // All edits share one signature. Those that return nothing report 0 in their row, so only the
    // text and the ownership say anything about them.
    std::function<int64_t(UT_MutableString&)> edit;
    int64_t result;
    const char* expected; // null: the null text
    bool owned;           // the text is owned afterwards
};

TEST(UT_MutableString, EditingTable)
{
    using S = UT_MutableString;
    // replaceRange returns the change in length: 3 characters replaced by "XY" give -1. A range
    // outside the text is refused with 0, but position 7 of a 7-character text is valid and
    // appends. replaceText counts matches from left to right without overlap, so "aaaaa" holds
    // "aa" twice and ends as "bba"; its last argument limits the count, with 0 or -1 for no limit.
    // The whitespace edits return 1 if the text changed.
    const EditCase cases[] = {
        {"abcdefg", [](S& s) { return s.replaceRange(2, 3, "XY"); }, -1, "abXYfg", true},
        {"abcdefg", [](S& s) { return s.replaceRange(5, 3, "X"); }, 0, "abcdefg", false},
        {"abcdefg", [](S& s) { return s.replaceRange(-1, 1, "X"); }, 0, "abcdefg", false},
        {"abcdefg", [](S& s) { return s.replaceRange(7, 0, "!!"); }, 2, "abcdefg!!", true},
        {"abc", [](S& s) { return s.replaceRange(0, 3, nullptr); }, -3, "", true},
        {nullptr, [](S& s) { return s.replaceRange(0, 0, "new"); }, 3, "new", true},
        {"banana", [](S& s) { return s.replaceChar('a', 'x', false); }, 1, "bxnana", true},
        {"banana", [](S& s) { return s.replaceChar('a', 'x', true); }, 3, "bxnxnx", true},
        {"banana", [](S& s) { return s.replaceChar('q', 'x', true); }, 0, "banana", false},
        {"banana", [](S& s) { return s.replaceChar('\0', 'x', true); }, 0, "banana", false},
        {"aaaaa", [](S& s) { return s.replaceText("aa", "b", 0); }, 2, "bba", true},
        {"aaaaa", [](S& s) { return s.replaceText("aa", "b", 1); }, 1, "baaa", true},
        {"a-b-c", [](S& s) { return s.replaceText("-", "", -1); }, 2, "abc", true},
        {"a-b-c", [](S& s) { return s.replaceText("+", "", 0); }, 0, "a-b-c", false},
        {"a-b-c", [](S& s) { return s.replaceText("", "x", 0); }, 0, "a-b-c", false},
        {"abcdef", [](S& s) { s.truncate(2); return 0; }, 0, "ab", true},
        {"abcdef", [](S& s) { s.truncate(10); return 0; }, 0, "abcdef", true},
        {"abcdef", [](S& s) { s.truncate(-1); return 0; }, 0, "abcdef", false},
        {nullptr, [](S& s) { s.truncate(0); return 0; }, 0, "", true},
        {"a//", [](S& s) { s.stripTrailing('/'); return 0; }, 0, "a", true},
        {"abc", [](S& s) { s.stripTrailing('/'); return 0; }, 0, "abc", false},
        {"v123", [](S& s) { s.stripTrailingDigits(); return 0; }, 0, "v", true},
        {"123", [](S& s) { s.stripTrailingDigits(); return 0; }, 0, "", true},
        {"a \t\n", [](S& s) { s.stripTrailingWhitespace(); return 0; }, 0, "a", true},
        {"  a b  ", [](S& s) { return s.trimWhitespace(); }, 1, "a b", true},
        {"ab", [](S& s) { return s.trimWhitespace(); }, 0, "ab", true},
        {"   ", [](S& s) { return s.trimWhitespace(); }, 1, "", true},
        {"", [](S& s) { return s.trimWhitespace(); }, 0, "", false},
        {" a  \tb ", [](S& s) { return s.collapseWhitespace(true); }, 1, "a b", true},
        {" a  \tb ", [](S& s) { return s.collapseWhitespace(false); }, 1, "ab", true},
        {"a b  c", [](S& s) { return s.collapseWhitespace(true); }, 1, "a b c", true},
        {"ab", [](S& s) { return s.collapseWhitespace(true); }, 0, "ab", true},
        {"a\\b\\c", [](S& s) { s.backslashesToSlashes(); return 0; }, 0, "a/b/c", true},
        {"a/b", [](S& s) { s.backslashesToSlashes(); return 0; }, 0, "a/b", false},
        {"3d-view", [](S& s) { return s.makeValidIdentifier(""); }, 2, "_3d_view", true},
        {"", [](S& s) { return s.makeValidIdentifier(nullptr); }, 0, "", false},
        {"", [](S& s) { return s.makeValidIdentifier(""); }, 1, "_", true},
        {"a.b", [](S& s) { return s.makeValidIdentifier("."); }, 0, "a.b", false},
        {"-x", [](S& s) { return s.makeValidIdentifier("-"); }, 1, "_-x", true},
        {"\xC3\xA9", [](S& s) { return s.makeValidIdentifier(nullptr); }, 2, "__", true},
        {nullptr, [](S& s) { return s.makeValidIdentifier(""); }, 0, nullptr, false},
    };
    int row = 0;
    for (const EditCase& c : cases)
    {
        // The string borrows the literal, so an edit has to make its own copy before it writes.
        UT_MutableString s(c.initial);
        // For identifiers the result counts the edits: "3d-view" gets a leading underscore and
        // loses its "-", which makes 2. An extra allowed character is still not accepted in front,
        // so "-x" becomes "_-x". Bytes are judged singly, so the two-byte "\xC3\xA9" turns into
        // two underscores.
        EXPECT_EQ(c.edit(s), c.result) << "row " << row;
        EXPECT_STREQ(orNull(s.buffer()), orNull(c.expected)) << "row " << row;
        // Ownership is fixed row by row because it does not simply follow from a change: trimming
        // "ab" alters nothing but leaves an owned text, while a replaceChar without a match leaves
        // the literal borrowed.
        EXPECT_EQ(s.buffer() && !s.isBorrowed(), c.owned) << "row " << row;
        if (s.isBorrowed())
        {
            // A string that still borrows must point at the very literal it was given.
            EXPECT_EQ(s.buffer(), c.initial) << "row " << row;
        }
        ++row;
    }
}

TEST(UT_MutableString, EditingGrowsAndReadsItsOwnText)
{
    UT_MutableString s("abc", true);
    // One character of "abc" is replaced by all of "abc": "a" + "abc" + "c" is two longer. The
    // replacement has to be read from the text as it was before the edit.
    EXPECT_EQ(s.replaceRange(1, 1, s.buffer()), 2); // the replacement is its own text
    EXPECT_STREQ(s.buffer(), "aabcc");
    // Both matches are replaced by the original "aabcc". Working on the text while it changes
    // would give the second match a different replacement.
    EXPECT_EQ(s.replaceText("c", s.buffer(), 0), 2);
    EXPECT_STREQ(s.buffer(), "aabaabccaabcc");

    // Long results go through a heap block of the text buffer.
    UT_MutableString big(std::string(3000, 'a').c_str(), true);
    EXPECT_EQ(big.replaceText("a", "bb", 0), 3000);
    EXPECT_EQ(big.length(), 6000);
}

TEST(UT_MutableString, Substring)
{
    const UT_MutableString s("abcdef");
    UT_MutableString dest("old", true);
    EXPECT_EQ(s.substring(dest, 1, 3), 3);
    EXPECT_STREQ(dest.buffer(), "bcd");
    EXPECT_FALSE(dest.isBorrowed());
    // The length 0 means the rest of the text, so an empty piece cannot be asked for this way.
    EXPECT_EQ(s.substring(dest, 4, 0), 2); // 0: to the end
    EXPECT_STREQ(dest.buffer(), "ef");
    // A length past the end is cut to what is there: 6 - 4 = 2 characters.
    EXPECT_EQ(s.substring(dest, 4, 10), 2);
    EXPECT_STREQ(dest.buffer(), "ef");

    // Out of range: 0, with dest already emptied.
    EXPECT_EQ(s.substring(dest, 6, 1), 0);
    // Start 6 equals the length and is already out of range here, whereas replaceRange accepts
    // that position.
    EXPECT_EQ(dest.buffer(), nullptr);
    UT_MutableString dest2("x", true);
    EXPECT_EQ(s.substring(dest2, -1, 1), 0);
    EXPECT_EQ(dest2.buffer(), nullptr);
    EXPECT_EQ(UT_MutableString().substring(dest2, 0, 1), 0);

    // A dest whose text is the very text changes nothing.
    UT_MutableString view(s);
    EXPECT_EQ(s.substring(view, 0, 2), 0);
    EXPECT_STREQ(view.buffer(), "abcdef");
}

// --- Tests and comparison, numbers --------------------------------------------------------------

TEST(UT_MutableString, TestsAndComparison)
{
    const UT_MutableString path("Folder/File.TXT");
    EXPECT_TRUE(path.hasPrefix("Folder", true));
    EXPECT_FALSE(path.hasPrefix("folder", true));
    EXPECT_TRUE(path.hasPrefix("folder", false));
    EXPECT_TRUE(path.hasSuffix(".TXT", true));
    EXPECT_TRUE(path.hasSuffix(".txt", false));
    // A suffix longer than the text has to fail on its length, before any character in front of
    // the text is read.
    EXPECT_FALSE(path.hasSuffix("x/Folder/File.TXT", true));
    const char* prefix = "Fold";
    EXPECT_TRUE(path.hasPrefix(UT_TextSpan(prefix, nullptr), true)); // no end: strlen
    // An empty prefix never counts as a match here, unlike std::string_view::starts_with, which
    // accepts it.
    EXPECT_FALSE(path.hasPrefix(UT_TextSpan(prefix, prefix), true));   // empty span
    EXPECT_FALSE(path.hasPrefix(UT_TextSpan(), true));
    EXPECT_FALSE(UT_MutableString().hasPrefix("a", true));
    EXPECT_FALSE(UT_MutableString("").hasSuffix("a", true));

    struct Compare
    {
        const char* text;
        const char* holder;
        bool caseSensitive;
        int expected;
    };
    // Null and "" compare equal, and both sort before any other text. The "\xE9" row fixes that
    // bytes compare as unsigned: 0xE9 is 233 and sorts after "z" (122), while as a signed char it
    // would be negative and sort before it.
    const Compare compares[] = {
        {"abc", "abd", true, -1}, {"abd", "abc", true, 1},   {"abc", "abc", true, 0},
        {"abc", "ABC", false, 0}, {"abc", "ABC", true, 1},   {nullptr, nullptr, true, 0},
        {"", nullptr, true, 0},   {nullptr, "a", true, -1},  {"ab", "abc", true, -1},
        {"\xE9", "z", true, 1},   {"a", "", false, 1},
    };
    for (const Compare& c : compares)
    {
        const int r = UT_MutableString(c.text).compare(UT_StringHolder(c.holder), c.caseSensitive);
        // Reduces the result to its sign, as only that matters: a return of 5 or of 1 both become
        // 1.
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << orNull(c.text) << " vs " << orNull(c.holder);
    }
    // A holder borrowing a slice is read up to its length only.
    const char slice[] = "abcX";
    EXPECT_EQ(UT_MutableString("abc").compare(UT_StringHolder(UT_StringHandle(slice, 3)), true), 0);

    struct Number
    {
        const char* text;
        // space allows blanks around the number but not inside it, noDigits lets a text without
        // digits pass, and underscore allows '_' between digits but not in front.
        bool space, noDigits, underscore;
        bool expected;
    };
    // Only the shape is tested: "1e", "--5" and "1e+-5" pass, so true does not promise that the
    // whole text converts. A second point or a second exponent fails, and null and empty texts
    // fail even with every flag set.
    const Number numbers[] = {
        {" -1.5e+3 ", true, false, false, true}, {"1 2", true, false, false, false},
        {"1_000", false, false, true, true},     {"_1", false, false, true, false},
        {"1e", false, false, false, true},       {"5.", false, false, false, true},
        {"1.2.3", false, false, false, false},   {"1e2e3", false, false, false, false},
        {"--5", false, false, false, true},      {"1e+-5", false, false, false, true},
        {"-", false, false, false, false},       {"-", false, true, false, true},
        {nullptr, true, true, true, false},      {"", true, true, true, false},
    };
    for (const Number& c : numbers)
        EXPECT_EQ(UT_MutableString(c.text).looksLikeNumber(c.space, c.noDigits, c.underscore),
                  c.expected)
            << orNull(c.text);

    // Parsing skips leading blanks and stops at the first character that is no digit. A value
    // beyond 32 bits is held at the limit instead of wrapping, and a text without digits gives 0.
    EXPECT_EQ(UT_MutableString("42abc").parseInt32(), 42);
    EXPECT_EQ(UT_MutableString(" -7").parseInt32(), -7);
    EXPECT_EQ(UT_MutableString("99999999999").parseInt32(), INT32_MAX);
    EXPECT_EQ(UT_MutableString("x").parseInt32(), 0);
    EXPECT_EQ(UT_MutableString().parseInt32(), 0);
}

TEST(UT_MutableString, Numbers)
{
    // Groups after the first need their leading zeros, or 1001 would come out as "1,1". INT64_MIN
    // is the hard case: its magnitude is one more than INT64_MAX, so negating it as a signed value
    // would overflow.
    const std::pair<int64_t, const char*> grouped[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1001, "1,001"},
        {-12345678, "-12,345,678"},
        {1000000, "1,000,000"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    UT_MutableString s;
    for (const auto& [value, text] : grouped)
    {
        s.setFromIntGrouped(value);
        EXPECT_STREQ(s.buffer(), text);
    }
    s.setFromInt(INT64_MIN);
    EXPECT_STREQ(s.buffer(), "-9223372036854775808");
    s.setFromInt(0);
    EXPECT_STREQ(s.buffer(), "0");

    // Setting texts of similar length keeps the block.
    UT_MutableString counter("1000", true);
    const char* block = counter.buffer();
    // "1001" is as long as "1000", and "99" has 2 of 4 characters, which is just half, so both
    // texts fit the rule for keeping the block.
    counter.setFromInt(1001);
    counter.setFromInt(99);
    EXPECT_EQ(counter.buffer(), block);
    EXPECT_STREQ(counter.buffer(), "99");
}

// --- printf and the text form -------------------------------------------------------------------

TEST(UT_MutableString, Printf)
{
    UT_MutableString s("borrowed");
    // Returns the number of characters written, as printf does, and replaces the borrowed text
    // with an owned one.
    EXPECT_EQ(s.printf("%d-%s", 42, "x"), 4);
    EXPECT_STREQ(s.buffer(), "42-x");
    EXPECT_FALSE(s.isBorrowed());

    const std::string text(1000, 'q');
    // 1000 characters and the two brackets. The result is far longer than the old text, so its
    // size must come from the formatting itself.
    EXPECT_EQ(s.printf("<%s>", text.c_str()), 1002);
    EXPECT_EQ(s.toStdString(), "<" + text + ">");

    // The text may be an argument of its own printf: the old text is freed only afterwards.
    EXPECT_EQ(s.printf("%.3s!", s.buffer()), 4);
    // "%.3s" reads the first three characters of the old text, "<qq", and "!" follows.
    EXPECT_STREQ(s.buffer(), "<qq!");

    // A wide character that the C locale cannot convert is a formatting error.
    EXPECT_EQ(s.printf("%ls", L"\u00e9"), -1);
    // A formatting error leaves the string null; the old text is not kept. The case needs the
    // process to be in the "C" locale, in which every program starts.
    EXPECT_EQ(s.buffer(), nullptr);
}

TEST(UT_MutableString, WriteToInTextForm)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    // Blanks such as a space, a tab or a form feed cause quoting, and so does an empty text, which
    // would otherwise vanish. A double quote or backslash is escaped but does not cause quoting by
    // itself. Null and "" are both written as a pair of quotes, so reading back cannot tell them
    // apart.
    const Case cases[] = {
        {"a b", "\"a b\""},     {"", "\"\""},          {nullptr, "\"\""},
        {"a\"b", "a\\\"b"},     {"a\rb", "a\rb"},      {"back\\slash", "back\\\\slash"},
        {"t\tq", "\"t\tq\""},   {"v\vf\f", "\"v\vf\f\""}, {"plain", "plain"},
        {"\"x y\"", "\"\\\"x y\\\"\""},
    };
    for (const Case& c : cases)
    {
        std::ostringstream os;
        EXPECT_TRUE(UT_MutableString(c.text).writeTo(os));
        EXPECT_EQ(os.str(), c.written) << orNull(c.text);
        std::ostringstream viaOperator;
        viaOperator << UT_MutableString(c.text);
        EXPECT_EQ(viaOperator.str(), c.written);
    }
    std::ostringstream failed;
    // The stream is broken before the write, so the false result comes from the stream's state and
    // not from the text.
    failed.setstate(std::ios::badbit);
    EXPECT_FALSE(UT_MutableString("x").writeTo(failed));
}

TEST(UT_MutableString, ReadsBackBothForms)
{
    // Each text written in binary form through a stream and through a stream reference, and in
    // text form, and read back in the same form; a carriage return is no reason to quote, so it
    // would end a text token and is left out. The long text needs a 32-bit length.
    const std::string longText(70000, 'L');
    for (const bool binary : {true, false})
    {
        const char* const texts[] = {"plain", "a b", "", "a\"b", "back\\slash", "t\tq",
                                     "\"x y\"", binary ? longText.c_str() : "last"};
        std::ostringstream os, viaRef;
        for (const char* t : texts)
        {
            EXPECT_TRUE(UT_MutableString(t).writeTo(os, binary));
            EXPECT_TRUE(UT_MutableString(t).writeTo(UT_OStreamRef(viaRef), binary));
            if (!binary)
            {
                // Text tokens end at a blank. The binary form carries lengths instead, and an
                // extra byte there would be taken for part of the next length.
                os << ' ';
                viaRef << ' ';
            }
        }
        // EXPECT_TRUE on the comparison keeps a failure from printing the 70000-character text,
        // which EXPECT_EQ would do.
        EXPECT_TRUE(os.str() == viaRef.str());

        const std::string data = os.str();
        UT_IStream in(data.data(), static_cast<int64_t>(data.size()), binary);
        for (const char* t : texts)
        {
            UT_MutableString back("stale", true);
            // After a failed read the remaining texts would be out of step with the stream, so the
            // test stops at the first one.
            ASSERT_TRUE(back.readFrom(in)) << (binary ? "binary" : "text");
            EXPECT_TRUE(std::strcmp(back.c_str(), t) == 0) << (binary ? "binary " : "text ")
                                                            << std::string(t).substr(0, 20);
        }
        UT_MutableString none("stale", true);
        EXPECT_FALSE(none.readFrom(in));
        // A read at the end of the data clears the string, so the stale text cannot be mistaken
        // for a result.
        EXPECT_EQ(none.buffer(), nullptr);
    }

    // The binary form starts at 16 bits; a null text is length 0.
    std::ostringstream os;
    UT_MutableString(nullptr).writeTo(os, true);
    UT_MutableString("ab").writeTo(os, true);
    // The lengths are big-endian: 0 0 for the null text, then 0 2 and "ab". The literal is split
    // because \x would otherwise take 'a' and 'b' as further hex digits, and the size 6 is given
    // because the zero bytes would end the text at once.
    EXPECT_EQ(os.str(), std::string("\0\0\0\x02" "ab", 6));
    std::ostringstream viaOperator;
    UT_OStreamRef ref(viaOperator);
    ref << UT_MutableString("a b");
    EXPECT_EQ(viaOperator.str(), "\"a b\"");
    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(UT_MutableString("x").writeTo(UT_OStreamRef(failed), true));
}

// --- Words --------------------------------------------------------------------------------------

std::vector<std::string> words(const UT_PtrVector& v)
{
    // The entries point into the block of the string that was split, so they are copied here and
    // that string must still be alive.
    std::vector<std::string> out;
    for (int32_t i = 0; i < v.entries(); ++i)
        out.emplace_back(static_cast<const char*>(v(i)));
    return out;
}

TEST(UT_MutableString, ParseIntoArgs)
{
    using V = std::vector<std::string>;
    struct Case
    {
        const char* text;
        int32_t skip;
        bool keepQuotes;
        V expected;
    };
    // In the first row the quotes go, the escaped ' inside single quotes becomes a plain one, and
    // a doubled backslash becomes one. keepQuotes leaves the quotes in place but still resolves
    // the escapes. A backslash before any other character stays, although an escaped space no
    // longer ends the word. An unclosed quote runs to the end of the text, and an empty pair of
    // quotes is a word of its own.
    const Case cases[] = {
        {"a \"b c\" 'd\\'e' f\\\\g", 0, false, {"a", "b c", "d'e", "f\\g"}},
        {"a \"b c\" 'd\\'e' f\\\\g", 1, false, {"b c", "d'e", "f\\g"}},
        {"a \"b c\" 'd\\'e' f\\\\g", 0, true, {"a", "\"b c\"", "'d'e'", "f\\g"}},
        {"x\\\"y", 0, false, {"x\"y"}},         // an escaped quote outside quotes
        {"a\\ b", 0, false, {"a\\ b"}},         // the backslash stays, the space is kept
        {"\"in \\x quotes\"", 0, false, {"in \\x quotes"}},
        {"\"open ended", 0, false, {"open ended"}},
        {"a\"\"b \"\"", 0, false, {"ab", ""}},
        {"  lead\t\ttrail  ", 0, false, {"lead", "trail"}},
        {" \t ", 0, false, {}},
        {"", 0, false, {}},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text, true);
        UT_PtrVector v;
        // The call has to clear this entry even in the rows that yield no words, or the size check
        // fails.
        v.setEntry(0, &v); // not empty on entry
        EXPECT_EQ(s.parseIntoArgs(v, c.skip, "\"'", c.keepQuotes), int32_t(c.expected.size()))
            << c.text;
        EXPECT_EQ(words(v), c.expected) << c.text;
        for (int32_t i = 0; i < v.entries(); ++i)
        {
            const char* w = static_cast<const char*>(v(i));
            // The words are not copies but lie in the string's own block. An empty last word may
            // sit on the final terminator, hence <=. The length comes from c.text, because the
            // split writes terminators into the buffer and strlen there would stop early.
            EXPECT_TRUE(w >= s.buffer() && w <= s.buffer() + std::strlen(c.text));
        }
    }

    UT_MutableString null;
    UT_PtrVector v;
    EXPECT_EQ(null.parseIntoArgs(v, 0, "\"", false), 0);

    // The array form: at most capacity - 1 words and a null behind them.
    char* array[3] = {nullptr, nullptr, nullptr};
    UT_MutableString four("w x y z", true);
    // With a capacity of 3 one slot is kept for the null, so "y" and "z" are dropped and the count
    // is that of the stored words.
    EXPECT_EQ(four.parseIntoArgs(array, 3, "\"", false), 2);
    EXPECT_STREQ(array[0], "w");
    EXPECT_STREQ(array[1], "x");
    EXPECT_EQ(array[2], nullptr);
    // Starts as a pointer that is not null, which shows that the terminator is written even when
    // there is no room for a word.
    char* one[1] = {reinterpret_cast<char*>(1)};
    EXPECT_EQ(UT_MutableString("a b", true).parseIntoArgs(one, 1, "\"", false), 0);
    EXPECT_EQ(one[0], nullptr);

    // Borrowed text, here a string literal, is split in a copy of the string's own.
    const char* literal = "p q";
    UT_MutableString borrowed(literal);
    UT_PtrVector w;
    EXPECT_EQ(borrowed.parseIntoArgs(w, 0, "\"", false), 2);
    EXPECT_NE(borrowed.buffer(), literal);
    EXPECT_STREQ(literal, "p q");
}

TEST(UT_MutableString, ParseIntoArgsAgreesWithShlex)
{
    if (!oracle::pythonHas({"shlex"}))
        GTEST_SKIP() << "python3 is not available";
    const std::vector<std::string> lines = shellLines::random(300, 8);
    std::vector<std::vector<std::string>> expected;
    // ASSERT, because the loop below indexes expected by line and cannot run without the reference
    // result.
    ASSERT_TRUE(shellLines::shlexSplit(lines, expected));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        UT_MutableString s(lines[i].c_str(), true);
        UT_PtrVector v;
        s.parseIntoArgs(v, 0, "\"", false);
        EXPECT_EQ(words(v), expected[i]) << lines[i];
    }
}

TEST(UT_MutableString, SplitInPlace)
{
    UT_MutableString s(",a,,b,", true);
    UT_PtrVector v;
    // Empty pieces are skipped, so the leading, doubled and trailing commas add no words.
    EXPECT_EQ(s.splitInPlace(v, ","), 2);
    EXPECT_EQ(words(v), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(static_cast<const char*>(v(0)), s.buffer() + 1); // in place

    UT_MutableString multi("a b;c", true);
    UT_PtrVector m;
    // The second argument is a set of characters, each of which separates by itself, not one
    // separator string.
    EXPECT_EQ(multi.splitInPlace(m, " ;"), 3);
    EXPECT_EQ(words(m), (std::vector<std::string>{"a", "b", "c"}));

    // Separators only, or nothing: 0 and the words are left alone.
    UT_PtrVector kept;
    kept.setEntry(0, &kept);
    EXPECT_EQ(UT_MutableString(",,,", true).splitInPlace(kept, ","), 0);
    EXPECT_EQ(UT_MutableString().splitInPlace(kept, ","), 0);
    // The earlier entry survives a split that finds nothing, whereas parseIntoArgs clears the
    // vector in that case.
    EXPECT_EQ(kept.entries(), 1);

    UT_MutableString whole("no separators", true);
    UT_PtrVector w;
    // Without separators the whole text is a single word.
    EXPECT_EQ(whole.splitInPlace(w, nullptr), 1);
    EXPECT_EQ(words(w), (std::vector<std::string>{"no separators"}));

    // A string literal is never written into: the string splits its own copy.
    const char* literal = "x:y";
    UT_MutableString borrowed(literal);
    UT_PtrVector b;
    EXPECT_EQ(borrowed.splitInPlace(b, ":"), 2);
    EXPECT_EQ(words(b), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(borrowed.isBorrowed());
    EXPECT_STREQ(literal, "x:y");
}
} // namespace

namespace
{
/// Random '/' paths of a few components, some of them "." and "..", with doubled and trailing
/// slashes when messy, else already normal.
std::vector<std::string> randomPaths(size_t count, bool messy, unsigned seed)
{
    static const char* const messyParts[] = {"a", "b", "cd", "a.b", ".", "..", "", "x"};
    static const char* const cleanParts[] = {"a", "b", "cd", "a.b", "x", "ab"};
    // The output of std::mt19937 is fixed by the standard and is reduced with % instead of a
    // library distribution, so a seed gives the same paths on every platform.
    std::mt19937 random(seed);
    std::vector<std::string> out;
    // Counts accepted paths, not attempts, since some are rejected below.
    while (out.size() < count)
    {
        std::string path;
        // n starts at 0 to 5 and 0 is included, so a path has 1 to 6 components. It must be
        // signed, as an unsigned n would never fall below 0.
        for (int n = int(random() % 6); n >= 0; --n)
            path += "/" + std::string(messy ? messyParts[random() % 8] : cleanParts[random() % 6]);
        if (messy && random() % 4 == 0)
            path += "/";
        // A leading "//" is kept by POSIX and folded here; both are right for their rules.
        if (path.compare(0, 2, "//") == 0)
            continue;
        out.push_back(path);
    }
    return out;
}
} // namespace

TEST(UT_MutableString, NormalizeAgreesWithPosixpath)
{
    if (!oracle::pythonHas({"posixpath"}))
        GTEST_SKIP() << "python3 is not installed";
    const std::vector<std::string> paths = randomPaths(400, true, 5);
    std::string input;
    // One path per line works because no component contains a newline. The last newline leaves an
    // empty piece after the split, which the script cuts off.
    for (const std::string& p : paths)
        input += p + "\n";
    // normpath stops ".." at the root, where the text-only form refuses: those are marked.
    const oracle::Result r = oracle::runPython(
        "import sys, posixpath\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    depth, above = 0, False\n"
        "    for part in line.split('/'):\n"
        "        if part == '..':\n"
        "            depth -= 1\n"
        "            above = above or depth < 0\n"
        "        elif part not in ('', '.'):\n"
        "            depth += 1\n"
        "    print('ABOVE' if above else posixpath.normpath(line))\n",
        input);
    ASSERT_TRUE(r.exited());
    std::istringstream expected(r.output);
    int above = 0;
    for (const std::string& p : paths)
    {
        std::string want;
        // A line is read for every path before any continue, which keeps the answers in step with
        // the paths.
        std::getline(expected, want);
        UT_MutableString s(p.c_str());
        const bool ok = s.normalizeAbsolutePath(false);
        // The marker cannot be confused with a path, since every real answer starts with a slash.
        if (want == "ABOVE")
        {
            EXPECT_FALSE(ok) << p;
            ++above;
            continue;
        }
        EXPECT_TRUE(ok) << p;
        EXPECT_EQ(s.toStdString(), want) << p;
    }
    // Makes sure that the seed really produces paths that climb above the root; otherwise the
    // refusals could go untested unnoticed.
    EXPECT_GT(above, 10);
}

TEST(UT_MutableString, RelativePathAgreesWithRelpath)
{
    if (!oracle::pythonHas({"os"}))
        GTEST_SKIP() << "python3 is not installed";
    // relpath normalises its arguments first; these are normal already.
    const std::vector<std::string> bases = randomPaths(200, false, 6);
    // The seed differs from that of the bases; with equal seeds both lists would be the same and
    // every answer would be ".".
    const std::vector<std::string> targets = randomPaths(200, false, 7);
    std::string input;
    // Base and target alternate line by line. The script takes them in pairs and passes them to
    // relpath in the opposite order, target first.
    for (size_t i = 0; i < bases.size(); ++i)
        input += bases[i] + "\n" + targets[i] + "\n";
    const oracle::Result r = oracle::runPython(
        "import sys, os.path\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "for i in range(0, len(lines) - 1, 2):\n"
        "    print(os.path.relpath(lines[i + 1], lines[i]))\n",
        input);
    ASSERT_TRUE(r.exited());
    std::istringstream expected(r.output);
    for (size_t i = 0; i < bases.size(); ++i)
    {
        std::string want;
        std::getline(expected, want);
        UT_MutableString s;
        s.makeRelativePath(bases[i].c_str(), targets[i].c_str(), false);
        EXPECT_EQ(s.toStdString(), want) << bases[i] << " -> " << targets[i];
    }
}

TEST(UT_MutableString, PathPieces)
{
    struct Case
    {
        const char* path;
        const char* withoutExtension; // null: the null string
        const char* fileName;
    };
    // Only the last dot of the last component counts: "a.b/c" stays whole and "a/b.tar.gz" loses
    // just ".gz". A leading dot counts as well, so "dir/.cshrc" leaves "dir/", and ".cshrc" alone
    // leaves nothing and gives the null string. A trailing slash means an empty file name, not a
    // null one.
    const Case cases[] = {
        {"a.b/c", "a.b/c", "c"},        {"a/b.tar.gz", "a/b.tar", "b.tar.gz"},
        {".cshrc", nullptr, ".cshrc"},  {"dir/.cshrc", "dir/", ".cshrc"},
        {"dir/", "dir/", ""},           {"plain", "plain", "plain"},
        {"x.", "x", "x."},              {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        const UT_MutableString s(c.path);
        const UT_MutableString stem = s.pathWithoutExtension();
        // The stem has the always-deep bit even when it is null, so it does not depend on the
        // lifetime of the path.
        EXPECT_TRUE(stem.isAlwaysDeep());
        EXPECT_STREQ(orNull(stem.buffer()), orNull(c.withoutExtension)) << orNull(c.path);
        EXPECT_STREQ(orNull(s.fileName()), orNull(c.fileName)) << orNull(c.path);
        if (c.path && c.fileName)
        {
            // The name is a pointer into the path, not a copy: in "a.b/c" it starts at 5 - 1 = 4.
            // It is valid only as long as the path's text.
            EXPECT_EQ(s.fileName(), c.path + std::strlen(c.path) - std::strlen(c.fileName));
        }
    }

    EXPECT_TRUE(UT_MutableString("/a").isRootedPath(false));
    EXPECT_FALSE(UT_MutableString("C:/a").isRootedPath(false));
    EXPECT_TRUE(UT_MutableString("C:/a").isRootedPath(true));
    // A drive without a slash after it is relative to that drive's current directory, so it is not
    // rooted even under host rules.
    EXPECT_FALSE(UT_MutableString("C:a").isRootedPath(true));
    EXPECT_FALSE(UT_MutableString().isRootedPath(false));
    EXPECT_FALSE(UT_MutableString().isRootedPath(true));
}

TEST(UT_MutableString, ProgramNames)
{
    struct Case
    {
        const char* path;
        bool convert;
        const char* name;
    };
    // convert turns backslashes into slashes first, so the part after the last slash can be found;
    // without it such a path loses only its extension. The ending ".exe" is dropped in either case
    // of letters, but only at the very end, so "tool.exe.bak" is kept.
    const Case cases[] = {
        {"C:\\bin\\Tool.EXE", true, "Tool"},
        {"C:\\bin\\Tool.EXE", false, "C:\\bin\\Tool"},
        {"tool.exe.bak", false, "tool.exe.bak"},
        {"/usr/bin/tovik_mq", false, "tovik_mq"},
        {"/opt/x/run.exe", false, "run"},
        {".exe", false, ""},
        {"dir/", false, ""},
        {nullptr, false, nullptr},
    };
    for (const Case& c : cases)
    {
        // The earlier text shows that a null path clears the string.
        UT_MutableString s("old");
        s.setToProgramName(c.path, c.convert);
        EXPECT_STREQ(orNull(s.buffer()), orNull(c.name)) << orNull(c.path);
    }
    // The string's own text may be the path.
    UT_MutableString self("/a/b/prog.exe", true);
    // The name lies inside the block that is being replaced, so it has to be copied out before the
    // block is released.
    self.setToProgramName(self.buffer(), false);
    EXPECT_STREQ(self.buffer(), "prog");

    // The name is compared without regard to case, after the directory and the ".exe" are removed.
    EXPECT_TRUE(UTisProgramNamed("/usr/bin/FROBNIK.exe", "frobnik", false));
    EXPECT_TRUE(UTisProgramNamed("C:\\x\\mq.exe", "MQ", true));
    // Without conversion the backslashes are ordinary characters, so the name is still "C:\x\mq"
    // and does not match.
    EXPECT_FALSE(UTisProgramNamed("C:\\x\\mq.exe", "mq", false));
    EXPECT_TRUE(UTisProgramNamed(nullptr, nullptr, false));
    // Null matches only null here, not the empty text, although compare() treats the two as equal.
    EXPECT_FALSE(UTisProgramNamed(nullptr, "", false));
    EXPECT_FALSE(UTisProgramNamed("/bin/ls", nullptr, false));
}
