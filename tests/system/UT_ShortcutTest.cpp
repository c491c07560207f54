// Tests of shortcut files: round trips through the writer and the reader, files laid out byte by
// byte as another system writes them, the per-thread readiness, and damaged files.

#include "TestFolder.h"

#include "../support/FedPipe.h"
#include "../support/Oracle.h"
#include "../support/TimerSignals.h"

#include <UT/UT_MutableString.h>
#include <UT/UT_Shortcut.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// Little-endian fields of a shortcut being laid out by hand.
struct Bytes
{
    // Holds raw bytes, zeros included, so its length must come from size() and not from a search
    // for a NUL.
    std::string data;

    // Appends the low byte first and drops bits above 16: 0x501F becomes 1F 50. u32 builds on
    // this, low half first.
    Bytes& u16(uint32_t v)
    {
        data += char(v & 0xFF);
        data += char((v >> 8) & 0xFF);
        return *this;
    }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(const std::string& bytes)
    {
        data += bytes;
        return *this;
    }
    // The NUL becomes part of the data, so even an empty text adds one byte; the offsets computed
    // below count on it.
    Bytes& ansi(const std::string& text) { return raw(text + '\0'); }
    /// ASCII text as UTF-16LE, with or without the zero unit.
    Bytes& unicode(const std::string& text, bool zero = true)
    {
        // The cast keeps bytes from 0x80 up positive: 0xC3 becomes the unit 0x00C3, where a signed
        // char would give 0xFFC3.
        for (char c : text)
            u16(static_cast<unsigned char>(c));
        return zero ? u16(0) : *this;
    }
    uint32_t size() const { return static_cast<uint32_t>(data.size()); }
};

/// The 76-byte header with the given link flags and file attributes.
Bytes header(uint32_t flags, uint32_t attributes)
{
    Bytes b;
    // The length of 16 is given because the id contains zero bytes, at which a plain literal would
    // end. The flags then start at offset 4 + 16 = 20, which the damage test relies on.
    b.u32(0x4C).raw(std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46",
                                16));
    b.u32(flags).u32(attributes);
    for (int i = 0; i < 6; ++i)
        b.u32(0x01D0C0DE); // three times, each 8 bytes
    b.u32(1234).u32(0).u32(1).u16(0).u16(0).u32(0).u32(0);
    return b;
}

/// A link-information block with a header of 0x1C bytes, a volume and a local base path.
Bytes localLinkInfo(const std::string& path)
{
    Bytes volume;
    // The volume is four 4-byte fields and a label of five bytes with its NUL, 0x16 in all. The
    // local path therefore starts at 0x1C + 0x16 = 0x32 from the start of the block.
    volume.u32(0x10 + 6).u32(3).u32(0x1234ABCD).u32(0x10).ansi("DATA\xE9");
    const uint32_t localOffset = 0x1C + volume.size();
    // Offsets count from the start of the block, not of the file. A path of 13 bytes and its NUL
    // put the suffix at 0x32 + 14 = 0x40.
    const uint32_t suffixOffset = localOffset + static_cast<uint32_t>(path.size()) + 1;
    Bytes body;
    body.raw(volume.data).ansi(path).ansi("");
    Bytes info;
    info.u32(0x1C + body.size()).u32(0x1C).u32(1).u32(0x1C).u32(localOffset).u32(0)
        .u32(suffixOffset).raw(body.data);
    return info;
}

/// A link-information block that names a share ("\\server\share") and a path below it.
Bytes shareLinkInfo(const std::string& share, const std::string& suffix)
{
    Bytes link;
    // The share record has 0x14 bytes of fields, then the name with its NUL. For `\\server\share`
    // that is 0x14 + 15 = 0x23 bytes, so the suffix lies at 0x1C + 0x23 = 0x3F. The volume and
    // local path offsets of the block stay 0.
    link.u32(0x14 + static_cast<uint32_t>(share.size()) + 1).u32(2).u32(0x14).u32(0)
        .u32(0x00020000).ansi(share);
    const uint32_t suffixOffset = 0x1C + link.size();
    Bytes info;
    info.u32(0x1C + link.size() + static_cast<uint32_t>(suffix.size()) + 1).u32(0x1C).u32(2)
        .u32(0).u32(0).u32(0x1C).u32(suffixOffset).raw(link.data).ansi(suffix);
    return info;
}

/// The id list as a shell writes it (its items are not read), string data with a relative path
/// and a working folder, and a tracker block ahead of the terminal block.
std::string windowsShortcut(const Bytes& linkInfo, uint32_t attributes)
{
    // The flags must match the parts appended below. They add up to 0x9B; the damage test turns
    // this into 0x99 to take away the link information alone.
    Bytes b = header(0x01 | 0x02 | 0x08 | 0x10 | 0x80, attributes);
    Bytes items;
    // An item's size includes its own two bytes: 2 + 2 + 16 = 0x14 here and 2 + 2 + 3 + 18 = 0x19
    // for the next. With the closing zero the list takes 0x2F bytes.
    items.u16(0x14).u16(0x501F).raw(std::string(16, '\x11'));  // a root folder item
    items.u16(0x19).u16(0x002F).raw("C:\\").raw(std::string(18, '\0'));
    items.u16(0);
    b.u16(items.size()).raw(items.data);
    b.raw(linkInfo.data);
    // The count is in 16-bit units and no zero unit follows. Eleven characters and the two bytes
    // `xx`, which form one more unit, make 12; a wrong count would shift everything after it.
    b.u16(12).unicode("..\\docs\\a.t", false).raw(std::string(2, 'x'));
    b.u16(7).unicode("C:\\test", false);
    // The block size covers the size field, the signature and the payload: 4 + 4 + 0x58 = 0x60.
    // With the four zero bytes that end the file, this block starts 0x64 bytes before the end.
    b.u32(0x60).u32(0xA0000003).raw(std::string(0x58, '\x22'));
    b.u32(0);
    return b.data;
}

bool resolve(const std::string& link, UT_MutableString& target, bool* isFolder = nullptr)
{
    // Each call has its own scope around a single resolve, so callers need none; a null isFolder
    // is passed on as it is.
    UT_ComScope* scope;
    UT_ComScope::create(scope);
    const bool ok = UTresolveShortcut(scope, link.c_str(), target, false, isFolder);
    UT_ComScope::destroy(scope);
    return ok;
}
} // namespace

TEST(UT_Shortcut, FolderAndFileShortcutsRoundTrip)
{
    TestFolder folder;
    folder.makeFolder("tools caf\xC3\xA9 \xE2\x82\xAC");
    folder.writeFile("notes.txt", "12345");
    const std::string folderTarget = folder.path("tools caf\xC3\xA9 \xE2\x82\xAC");
    const std::string fileTarget = folder.path("notes.txt");
    const std::string missingTarget = folder.path("gone/file.txt");
    // A UTF-16 path whose first unit reads like a byte-order mark keeps it.
    const std::string markTarget = "\xEF\xBF\xBE" "relative/\xEF\xBB\xBF" "x";

    UT_ComScope* scope;
    UT_ComScope::create(scope);
    struct Case
    {
        // The table refers to the strings above instead of copying them, so they must live as long
        // as it does.
        const std::string& target;
        const char* link;
        bool isFolder;
    };
    const Case cases[] = {
        {folderTarget, "folder.lnk", true},
        {fileTarget, "file.LNK", false},
        {missingTarget, "missing.lnk", false},
        {markTarget, "mark.lnk", false},
    };
    for (const Case& c : cases)
    {
        const std::string link = folder.path(c.link);
        ASSERT_TRUE(UTcreateShortcut(scope, link.c_str(), c.target.c_str())) << c.link;
        UT_MutableString target;
        // Starts as the opposite of the expected answer, so a call that succeeds without setting
        // it fails the check below.
        bool isFolder = !c.isFolder;
        ASSERT_TRUE(UTresolveShortcut(scope, link.c_str(), target, true, &isFolder)) << c.link;
        EXPECT_STREQ(target.c_str(), c.target.c_str());
        EXPECT_EQ(isFolder, c.isFolder) << c.link;
        // The answer must be the same with the fourth argument false and without asking for the
        // folder flag.
        UT_MutableString again;
        EXPECT_TRUE(UTresolveShortcut(scope, link.c_str(), again, false));
        EXPECT_STREQ(again.c_str(), c.target.c_str());
    }
    // Writing again replaces the shortcut.
    const std::string link = folder.path("folder.lnk");
    // folder.lnk now changes from a folder to a file, so both the path and the folder flag must be
    // renewed; isFolder starts as true for that reason.
    ASSERT_TRUE(UTcreateShortcut(scope, link.c_str(), fileTarget.c_str()));
    UT_MutableString target;
    bool isFolder = true;
    ASSERT_TRUE(UTresolveShortcut(scope, link.c_str(), target, false, &isFolder));
    EXPECT_STREQ(target.c_str(), fileTarget.c_str());
    EXPECT_FALSE(isFolder);
    UT_ComScope::destroy(scope);
}

TEST(UT_Shortcut, AnIndependentReaderReadsWhatIsWritten)
{
    if (!oracle::have("lnkinfo"))
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    TestFolder folder;
    folder.makeFolder("target \xC3\xA9");
    const std::string target = folder.path("target \xC3\xA9");
    const std::string link = folder.path("t.lnk");
    UT_ComScope* scope;
    UT_ComScope::create(scope);
    ASSERT_TRUE(UTcreateShortcut(scope, link.c_str(), target.c_str()));
    // The shortcut is finished before the external tool opens it, and the tool needs no scope.
    UT_ComScope::destroy(scope);
    const oracle::Result r = oracle::run({"lnkinfo", link});
    ASSERT_TRUE(r.exited()) << r.output;
    EXPECT_NE(r.output.find("Local path\t\t\t: " + target + "\n"), std::string::npos) << r.output;
    // The target exists as a folder when the shortcut is written, so its folder attribute must be
    // recorded in the file.
    EXPECT_NE(r.output.find("FILE_ATTRIBUTE_DIRECTORY"), std::string::npos) << r.output;
}

TEST(UT_Shortcut, ReadsShortcutsLaidOutAsTheShellWritesThem)
{
    TestFolder folder;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* target;
        bool isFolder;
    };
    // Bytes 0x80 and up of the code page read as Latin-1.
    const Case cases[] = {
        {"local file", windowsShortcut(localLinkInfo("C:\\test\\a\xE9.txt"), 0x20),
         "C:/test/a\xC3\xA9.txt", false},
        {"local folder", windowsShortcut(localLinkInfo("D:\\Projects"), 0x10 | 0x01),
         "D:/Projects", true},
        {"network share", windowsShortcut(shareLinkInfo("\\\\server\\share", "docs\\x.txt"), 0x20),
         "//server/share/docs/x.txt", false},
    };
    for (const Case& c : cases)
    {
        folder.writeFile("windows.lnk", c.bytes);
        UT_MutableString target;
        bool isFolder = !c.isFolder;
        EXPECT_TRUE(resolve(folder.path("windows.lnk"), target, &isFolder)) << c.what;
        EXPECT_STREQ(target.c_str(), c.target) << c.what;
        EXPECT_EQ(isFolder, c.isFolder) << c.what;
        // Removed so that no case can pass by reading the file of the one before it.
        ASSERT_EQ(remove(folder.path("windows.lnk").c_str()), 0);
    }

    // The UTF-16 offsets of a longer link-information header win over the code-page path.
    Bytes volume;
    volume.u32(0x11).u32(3).u32(0).u32(0x10).ansi("");
    Bytes body;
    body.raw(volume.data).ansi("C:\\x?y").ansi("").unicode("C:\\x\xC3y").unicode("");
    // The longer header has nine fields, 0x24 bytes, and the volume takes 0x11, which puts the
    // code-page path at 0x35. It fills 7 bytes and its empty suffix one, so the UTF-16 path starts
    // at 0x3D, an odd offset that rules out reading it as aligned units. Its 14 bytes put the
    // UTF-16 suffix at 0x4B.
    const uint32_t localOffset = 0x24 + volume.size();
    Bytes info;
    info.u32(0x24 + body.size()).u32(0x24).u32(1).u32(0x24).u32(localOffset).u32(0)
        .u32(localOffset + 7).u32(localOffset + 8).u32(localOffset + 8 + 14).raw(body.data);
    // With these flags there is no id list and no string data: the link information follows the
    // header directly, and the zero size ends the file.
    Bytes file = header(0x02 | 0x80, 0x20);
    file.raw(info.data).u32(0);
    UT_TextBuffer target;
    uint32_t attributes = 0;
    ASSERT_TRUE(UTdecodeShortcut(file.data.data(), file.size(), target, attributes));
    // The unit 0x00C3 becomes C3 83 in UTF-8, while the code-page path would have shown `?`.
    // Decoding keeps the backslashes; the forward slashes expected above come from
    // UTresolveShortcut.
    EXPECT_EQ(std::string(target.c_str()), "C:\\x\xC3\x83y");
    EXPECT_EQ(attributes, 0x20u);
}

TEST(UT_Shortcut, AShortcutReadFromAPipeArrivesThroughSignals)
{
    // The file comes in pieces through a pipe, named by its descriptor: the reads wait for
    // each piece while signals come.
    support::FedPipe pipe(windowsShortcut(localLinkInfo("C:\\test\\piped.txt"), 0x20), 37);
    UT_MutableString target;
    bool resolved;
    long signals;
    {
        // The count is read while the timer still exists, and the block ends its life before the
        // checks run.
        support::TimerSignals timer;
        resolved = resolve("/dev/fd/" + std::to_string(fileno(pipe.reader())), target);
        signals = timer.handled();
    }
    // Without at least one handled signal the test would say nothing about interrupted reads.
    EXPECT_GT(signals, 0);
    EXPECT_TRUE(resolved);
    EXPECT_STREQ(target.c_str(), "C:/test/piped.txt");
}

TEST(UT_Shortcut, DamagedFilesAreRefused)
{
    const std::string good = windowsShortcut(localLinkInfo("C:\\test\\a.txt"), 0x20);
    UT_TextBuffer target;
    uint32_t attributes = 0;
    // The undamaged bytes must be accepted first; otherwise the refusals below could have some
    // other cause.
    ASSERT_TRUE(UTdecodeShortcut(good.data(), static_cast<int64_t>(good.size()), target,
                                 attributes));
    // Cut anywhere, the file is refused.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        target.clear();
        target.append("old", 3);
        EXPECT_FALSE(UTdecodeShortcut(good.data(), static_cast<int64_t>(cut), target, attributes))
            << cut;
        // A refused file must leave the caller's buffer as it was, so decoding may not write to it
        // before the whole file has been checked.
        EXPECT_STREQ(target.c_str(), "old");
    }

    // The link information follows the header and the id list; in it the path lies at 0x32
    // (13 bytes and a NUL), the empty suffix at 0x40, and the string data follows at 0x41.
    const size_t linkInfo = 76 + 2 + 0x2F;
    // Takes the bytes by value, so `good` stays intact, and overwrites as many bytes as it
    // inserts, so all later offsets still hold.
    auto patch = [](std::string bytes, size_t at, const std::string& with)
    { return bytes.replace(at, with.size(), with); };
    auto patched = [&](size_t at, const std::string& with) { return patch(good, at, with); };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each entry breaks one rule. The link block is 0x41 bytes long, so a local path offset of
    // 0x41 points just past its end. To leave the path without an end, both its NUL and that of
    // the empty suffix are overwritten, or the second would end it. An extra block size of 0x61
    // instead of 0x60 reaches into the closing size and leaves three bytes where four are due.
    const Case cases[] = {
        {"header size", patched(0, std::string("\x4D", 1))},
        {"class id", patched(4, std::string("\x02", 1))},
        {"no link information", patched(20, std::string("\x99", 1))},
        {"link information beyond the file", patched(linkInfo, std::string("\xFF\xFF", 2))},
        {"link information header too small", patched(linkInfo + 4, std::string("\x10", 1))},
        {"local path beyond the block", patched(linkInfo + 16, std::string("\x41", 1))},
        {"local path without its end",
         patch(patched(linkInfo + 0x32 + 13, "x"), linkInfo + 0x40, "x")},
        {"string data beyond the file", patched(linkInfo + 0x41 + 1, std::string("\xFF", 1))},
        {"extra block of 5 bytes", patched(good.size() - 0x64, std::string("\x05", 1))},
        {"extra block beyond the file", patched(good.size() - 0x64, std::string("\x61", 1))},
        {"id list beyond the file", patched(76, std::string("\xFF\xFF", 2))},
    };
    for (const Case& c : cases)
    {
        // Guards the table: a change of length would move the later parts and test something else.
        ASSERT_EQ(c.bytes.size(), good.size()) << c.what;
        EXPECT_FALSE(UTdecodeShortcut(c.bytes.data(), static_cast<int64_t>(c.bytes.size()),
                                      target, attributes))
            << c.what;
    }

    // The same through the files.
    TestFolder folder;
    folder.writeFile("cut.lnk", good.substr(0, good.size() - 1));
    folder.writeFile("text.lnk", "not a shortcut at all, but long enough to hold a header ......");
    folder.writeFile("empty.lnk", "");
    // missing.lnk is never written, so it stands for a file that cannot be opened.
    for (const char* name : {"cut.lnk", "text.lnk", "empty.lnk", "missing.lnk"})
    {
        UT_MutableString out("unchanged", true);
        EXPECT_FALSE(resolve(folder.path(name), out)) << name;
        EXPECT_STREQ(out.c_str(), "unchanged");
    }
    UT_MutableString out;
    EXPECT_FALSE(resolve(folder.root(), out)) << "a folder";
}

TEST(UT_Shortcut, WorksOnlyOnThreadsThatHaveAScope)
{
    TestFolder folder;
    const std::string link = folder.path("x.lnk");
    const std::string target = folder.root();
    // Readiness belongs to a thread and outlasts its scope, so the checks need new threads; the
    // one running the tests may have had a scope already. Joining at once keeps the captured
    // references valid and makes the shortcut exist before the second thread looks for it.
    std::thread([&]
                {
                    UT_MutableString out("unchanged", true);
                    EXPECT_FALSE(UT_ComScope::isThreadReady());
                    EXPECT_FALSE(UTcreateShortcut(nullptr, link.c_str(), target.c_str()));
                    EXPECT_EQ(access(link.c_str(), F_OK), -1) << "no file without a scope";
                    UT_ComScope* scope;
                    UT_ComScope::create(scope);
                    UT_ComScope::destroy(scope);
                    // The thread stays ready after its scope is gone.
                    EXPECT_TRUE(UT_ComScope::isThreadReady());
                    // Once the thread is ready, a null scope is accepted, and this call leaves the
                    // shortcut the next thread tries to read.
                    EXPECT_TRUE(UTcreateShortcut(nullptr, link.c_str(), target.c_str()));
                })
        .join();
    std::thread([&]
                {
                    UT_MutableString out("unchanged", true);
                    // The file exists by now, so the refusal comes from this thread never having
                    // had a scope.
                    EXPECT_FALSE(UTresolveShortcut(nullptr, link.c_str(), out, false));
                    EXPECT_STREQ(out.c_str(), "unchanged");
                })
        .join();

    UT_ComScope* scope;
    UT_ComScope::create(scope);
    UT_MutableString out;
    // The scope is valid here, so these refusals can only come from the arguments: an empty or
    // null path, or a folder that does not exist and is not created.
    EXPECT_FALSE(UTcreateShortcut(scope, "", target.c_str()));
    EXPECT_FALSE(UTcreateShortcut(scope, link.c_str(), ""));
    EXPECT_FALSE(UTcreateShortcut(scope, nullptr, target.c_str()));
    EXPECT_FALSE(UTresolveShortcut(scope, "", out, false));
    EXPECT_FALSE(UTcreateShortcut(scope, folder.path("no/such/folder/x.lnk").c_str(),
                                  target.c_str()));
    UT_ComScope::destroy(scope);
}
