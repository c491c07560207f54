// The shell-link layout, as the format's published description gives it (all numbers
// little-endian):
//
//   header, 76 bytes: size 0x4C, class id, link flags, file attributes, creation, access and
//     write times (100 ns ticks since 1601), file size, icon index, show command, hot key and
//     ten reserved bytes
//   target id list       when the flags have 0x01: a 16-bit size, then that many bytes
//   link information     when the flags have 0x02 and not 0x100: a 32-bit size that counts
//     itself, a header of 0x1C bytes (0x24 and more with the UTF-16 offsets), the volume and
//     the local base path (flag 1) or a network share (flag 2), and the common path suffix
//   string data          one counted string (16-bit count of characters, UTF-16 with flag 0x80)
//     for each of the flags 0x04, 0x08, 0x10, 0x20, 0x40, in that order
//   extra data           blocks of a 32-bit size (counting itself) and a signature, ended by a
//     size below 4
#include "UT_Shortcut.h"

#include "UT_FileUtil.h"
#include "UT_MutableString.h"
#include "UT_TextBuffer.h"
#include "UT_XMLElement.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace
{
// Link flags.
constexpr uint32_t theHasIDList = 0x01;
constexpr uint32_t theHasLinkInfo = 0x02;
constexpr uint32_t theIsUnicode = 0x80;
constexpr uint32_t theForceNoLinkInfo = 0x100;
/// The string-data flags, in the order their strings follow each other.
constexpr uint32_t theStringFlags[] = {0x04, 0x08, 0x10, 0x20, 0x40};

// Link-information flags.
constexpr uint32_t theVolumeAndLocalPath = 0x1;
constexpr uint32_t theNetworkAndSuffix = 0x2;

constexpr uint32_t theHeaderSize = 0x4C;
constexpr unsigned char theLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
/// Link-information header sizes without and with the UTF-16 offsets.
constexpr uint32_t theLinkInfoHeaderSize = 0x1C;
constexpr uint32_t theLinkInfoUnicodeHeaderSize = 0x24;
/// A network-share block this large or larger also has UTF-16 offsets.
constexpr uint32_t theShareUnicodeSize = 0x14;
constexpr uint32_t theDriveFixed = 3;
constexpr uint32_t theShowNormal = 1;

/// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t theEpochOffset = 11644473600;
constexpr int64_t theTicksPerSecond = 10000000;

/// Files larger than this are not shortcuts (a real one is a few kilobytes).
constexpr int64_t theMaxFileSize = 16 << 20;

/// Bounds-checked little-endian reads from one block of bytes. A read that does not fit gives 0
/// (or an empty text) and marks the reader failed, so a chain of reads is checked once.
class ut_ByteReader
{
public:
    ut_ByteReader(const unsigned char* data, int64_t size) : myData(data), mySize(size) {}

    bool ok() const { return myOk; }
    int64_t size() const { return mySize; }

    bool has(int64_t offset, int64_t count)
    {
        if (offset < 0 || count < 0 || offset > mySize || count > mySize - offset)
            myOk = false;
        return myOk;
    }

    uint32_t u16(int64_t offset)
    {
        if (!has(offset, 2))
            return 0;
        return myData[offset] | (uint32_t(myData[offset + 1]) << 8);
    }

    uint32_t u32(int64_t offset)
    {
        if (!has(offset, 4))
            return 0;
        return u16(offset) | (u16(offset + 2) << 16);
    }

    /// The NUL-terminated code-page text at offset, converted to UTF-8 (read as Latin-1).
    void ansiText(int64_t offset, UT_TextBuffer& out)
    {
        if (!has(offset, 1))
            return;
        const void* end = std::memchr(myData + offset, 0, static_cast<size_t>(mySize - offset));
        if (!end)
        {
            myOk = false;
            return;
        }
        UTconvertLatin1ToUTF8(reinterpret_cast<const char*>(myData + offset), out);
    }

    /// The UTF-16 text at offset, ending at a zero unit (zeroEnded) or after count units,
    /// converted to UTF-8.
    void unicodeText(int64_t offset, int64_t count, bool zeroEnded, UT_TextBuffer& out)
    {
        if (zeroEnded)
        {
            count = 0;
            while (has(offset + 2 * count, 2) && u16(offset + 2 * count) != 0)
                ++count;
        }
        if (!has(offset, 2 * count))
            return;
        // The conversion takes a leading 0xFEFF or 0xFFFE for a byte-order mark: one of our
        // own goes first, so that a text beginning with either keeps it.
        UT_TextBuffer units;
        char16_t* text = reinterpret_cast<char16_t*>(units.lockForWrite(0, 2 * count + 4));
        text[0] = 0xFEFF;
        for (int64_t i = 0; i < count; ++i)
            text[i + 1] = static_cast<char16_t>(u16(offset + 2 * i));
        text[count + 1] = 0;
        units.releaseLockWithLength(2 * count + 4);
        out.convertUTF16ToUTF8(text);
    }

private:
    const unsigned char* myData;
    int64_t mySize;
    bool myOk = true;
};

/// Reads the path of the link-information block: the local base path, or the share's name,
/// each followed by the common path suffix; the UTF-16 forms where the block has them.
bool ut_readLinkInfoPath(ut_ByteReader& info, UT_TextBuffer& path)
{
    const uint32_t headerSize = info.u32(4);
    const uint32_t flags = info.u32(8);
    if (!info.ok() || headerSize < theLinkInfoHeaderSize || headerSize >= info.size())
        return false;
    const bool hasUnicode = headerSize >= theLinkInfoUnicodeHeaderSize;
    const uint32_t localOffset = info.u32(16);
    const uint32_t shareOffset = info.u32(20);
    const uint32_t suffixOffset = info.u32(24);
    const uint32_t localOffsetUnicode = hasUnicode ? info.u32(28) : 0;
    const uint32_t suffixOffsetUnicode = hasUnicode ? info.u32(32) : 0;

    UT_TextBuffer base;
    if (flags & theVolumeAndLocalPath)
    {
        if (localOffsetUnicode)
            info.unicodeText(localOffsetUnicode, 0, true, base);
        else
            info.ansiText(localOffset, base);
    }
    else if (flags & theNetworkAndSuffix)
    {
        const uint32_t shareSize = info.u32(shareOffset);
        if (!info.has(shareOffset, shareSize) || shareSize < theShareUnicodeSize)
            return false;
        const uint32_t nameOffset = info.u32(shareOffset + 8);
        const uint32_t nameOffsetUnicode =
            nameOffset > theShareUnicodeSize ? info.u32(shareOffset + 20) : 0;
        if (nameOffsetUnicode)
            info.unicodeText(shareOffset + int64_t(nameOffsetUnicode), 0, true, base);
        else
            info.ansiText(shareOffset + int64_t(nameOffset), base);
    }
    UT_TextBuffer suffix;
    if (suffixOffsetUnicode)
        info.unicodeText(suffixOffsetUnicode, 0, true, suffix);
    else if (suffixOffset)
        info.ansiText(suffixOffset, suffix);
    if (!info.ok())
        return false;

    path.clear();
    path.append(base.c_str(), base.length());
    if (!suffix.isEmpty())
    {
        // A share name ("\\server\share") and the path below it meet at one separator.
        if ((flags & theNetworkAndSuffix) && !(flags & theVolumeAndLocalPath) &&
            !base.isEmpty() && base.c_str()[base.length() - 1] != '\\')
            path.append('\\');
        path.append(suffix.c_str(), suffix.length());
    }
    return !path.isEmpty();
}

/// Little-endian writes at the end of a byte buffer.
void ut_put16(UT_TextBuffer& out, uint32_t v)
{
    const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    out.append(bytes, 2);
}

void ut_put32(UT_TextBuffer& out, uint32_t v)
{
    ut_put16(out, v & 0xFFFF);
    ut_put16(out, v >> 16);
}

void ut_put64(UT_TextBuffer& out, uint64_t v)
{
    ut_put32(out, static_cast<uint32_t>(v));
    ut_put32(out, static_cast<uint32_t>(v >> 32));
}

/// 100 ns ticks since 1601 of a time in seconds since 1970; 0 (no time) for 0.
uint64_t ut_fileTime(int64_t seconds)
{
    if (seconds <= 0)
        return 0;
    return static_cast<uint64_t>(seconds + theEpochOffset) * theTicksPerSecond;
}

/// The UTF-16 units of a UTF-8 text, little-endian, with the zero unit.
void ut_appendUnicode(UT_TextBuffer& out, const char* utf8)
{
    UT_TextBuffer units;
    units.convertUTF8ToUTF16(utf8);
    const auto* text = reinterpret_cast<const char16_t*>(units.c_str());
    for (const char16_t* p = text; *p; ++p)
        ut_put16(out, *p);
    ut_put16(out, 0);
}

/// What a shortcut records of the target as it is now (nothing when it does not exist).
UT_ShortcutTarget ut_describeTarget(const char* path)
{
    UT_ShortcutTarget info;
    struct stat st;
    if (stat(path, &st) != 0)
        return info;
    info.attributes =
        S_ISDIR(st.st_mode) ? UT_SHORTCUT_ATTRIBUTE_DIRECTORY : UT_SHORTCUT_ATTRIBUTE_ARCHIVE;
    info.creationTime = st.st_mtime;
    info.accessTime = st.st_atime;
    info.writeTime = st.st_mtime;
    info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    return info;
}

/// Reads a whole file of at most theMaxFileSize bytes; a pipe's too, through signals.
bool ut_readSmallFile(const char* path, UT_TextBuffer& bytes)
{
    FILE* file = UTfopen(path, "rb");
    if (!file)
        return false;
    char block[4096];
    bool ok = true;
    for (size_t n; (n = UTfreadThroughSignals(block, sizeof(block), file)) > 0;)
    {
        if (bytes.length() + int64_t(n) > theMaxFileSize)
        {
            ok = false;
            break;
        }
        bytes.append(block, static_cast<int64_t>(n));
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

thread_local bool theThreadReady = false;
} // namespace

// --- Scopes --------------------------------------------------------------------------------------

void UT_ComScope::create(UT_ComScope*& out)
{
    out = new UT_ComScope;
    // Nothing to start on this platform: readying the thread always succeeds.
    theThreadReady = true;
}

void UT_ComScope::destroy(UT_ComScope* scope)
{
    delete scope;
}

bool UT_ComScope::isThreadReady()
{
    return theThreadReady;
}

// --- The format ----------------------------------------------------------------------------------

void UTencodeShortcut(const char* path, const UT_ShortcutTarget& info, UT_TextBuffer& out)
{
    // The header.
    ut_put32(out, theHeaderSize);
    out.append(theLinkClassId, sizeof(theLinkClassId));
    ut_put32(out, theHasLinkInfo | theIsUnicode);
    ut_put32(out, info.attributes);
    ut_put64(out, ut_fileTime(info.creationTime));
    ut_put64(out, ut_fileTime(info.accessTime));
    ut_put64(out, ut_fileTime(info.writeTime));
    ut_put32(out, static_cast<uint32_t>(info.size));
    ut_put32(out, 0);             // icon index
    ut_put32(out, theShowNormal); // show command
    ut_put16(out, 0);             // hot key
    out.append("\0\0\0\0\0\0\0\0\0\0", 10);

    // The link information: a fixed volume without a label, the path in the code page (the
    // characters it has) and in UTF-16, and empty suffixes.
    UT_TextBuffer body;
    ut_put32(body, 0x10 + 1); // volume: its size, with the empty label
    ut_put32(body, theDriveFixed);
    ut_put32(body, 0); // serial number
    ut_put32(body, 0x10);
    body.append('\0');
    const uint32_t localOffset = static_cast<uint32_t>(theLinkInfoUnicodeHeaderSize + body.length());
    UT_TextBuffer ansi;
    UTconvertUTF8ToLatin1(path, ansi);
    body.append(ansi.c_str(), ansi.length() + 1);
    const uint32_t suffixOffset = static_cast<uint32_t>(theLinkInfoUnicodeHeaderSize + body.length());
    body.append('\0');
    const uint32_t localOffsetUnicode =
        static_cast<uint32_t>(theLinkInfoUnicodeHeaderSize + body.length());
    ut_appendUnicode(body, path);
    const uint32_t suffixOffsetUnicode =
        static_cast<uint32_t>(theLinkInfoUnicodeHeaderSize + body.length());
    ut_put16(body, 0);

    ut_put32(out, static_cast<uint32_t>(theLinkInfoUnicodeHeaderSize + body.length()));
    ut_put32(out, theLinkInfoUnicodeHeaderSize);
    ut_put32(out, theVolumeAndLocalPath);
    ut_put32(out, theLinkInfoUnicodeHeaderSize); // the volume follows the header
    ut_put32(out, localOffset);
    ut_put32(out, 0); // no network share
    ut_put32(out, suffixOffset);
    ut_put32(out, localOffsetUnicode);
    ut_put32(out, suffixOffsetUnicode);
    out.append(body.c_str(), body.length());

    // No extra data: the terminal block alone.
    ut_put32(out, 0);
}

bool UTdecodeShortcut(const void* bytes, int64_t size, UT_TextBuffer& pathOut,
                      uint32_t& attributesOut)
{
    ut_ByteReader file(static_cast<const unsigned char*>(bytes), size);
    if (!file.has(0, theHeaderSize) || file.u32(0) != theHeaderSize ||
        std::memcmp(static_cast<const unsigned char*>(bytes) + 4, theLinkClassId, 16) != 0)
        return false;
    const uint32_t flags = file.u32(20);
    const uint32_t attributes = file.u32(24);
    int64_t at = theHeaderSize;

    if (flags & theHasIDList)
        at += 2 + int64_t(file.u16(at));

    UT_TextBuffer path;
    if (flags & theHasLinkInfo)
    {
        const uint32_t infoSize = file.u32(at);
        if (!file.has(at, infoSize) || infoSize < theLinkInfoHeaderSize)
            return false;
        ut_ByteReader info(static_cast<const unsigned char*>(bytes) + at, infoSize);
        if (!(flags & theForceNoLinkInfo) && !ut_readLinkInfoPath(info, path))
            return false;
        at += infoSize;
    }

    // The strings and the extra blocks are not used, but a shortcut that breaks off inside
    // them is no shortcut.
    const int64_t unitSize = (flags & theIsUnicode) ? 2 : 1;
    for (uint32_t flag : theStringFlags)
    {
        if (flags & flag)
            at += 2 + unitSize * int64_t(file.u16(at));
    }
    for (;;)
    {
        const uint32_t blockSize = file.u32(at);
        if (!file.ok())
            return false;
        if (blockSize < 4)
            break;
        if (blockSize < 8 || !file.has(at, blockSize))
            return false;
        at += blockSize;
    }
    if (!file.ok() || path.isEmpty())
        return false;
    pathOut.clear();
    pathOut.append(path.c_str(), path.length());
    attributesOut = attributes;
    return true;
}

// --- Shortcut files ------------------------------------------------------------------------------

bool UTcreateShortcut(UT_ComScope*, const char* linkPath, const char* targetPath)
{
    if (!UT_ComScope::isThreadReady())
        return false;
    if (!targetPath || !*targetPath || !linkPath || !*linkPath)
        return false;
    UT_TextBuffer bytes;
    UTencodeShortcut(targetPath, ut_describeTarget(targetPath), bytes);
    FILE* file = UTfopen(linkPath, "wb");
    if (!file)
        return false;
    const size_t n = static_cast<size_t>(bytes.length());
    const bool written = std::fwrite(bytes.c_str(), 1, n, file) == n;
    return (std::fclose(file) == 0) && written;
}

bool UTresolveShortcut(UT_ComScope*, const char* linkPath, UT_MutableString& targetOut, bool,
                       bool* isDirectoryOut)
{
    if (!UT_ComScope::isThreadReady())
        return false;
    if (!linkPath || !*linkPath)
        return false;
    UT_TextBuffer bytes;
    if (!ut_readSmallFile(linkPath, bytes))
        return false;
    UT_TextBuffer target;
    uint32_t attributes = 0;
    if (!UTdecodeShortcut(bytes.c_str(), bytes.length(), target, attributes))
        return false;
    char* text = target.lockForWrite(0, target.length());
    for (char* p = text; *p; ++p)
        if (*p == '\\')
            *p = '/';
    target.releaseLock(false);
    targetOut.assign(target.c_str());
    if (isDirectoryOut)
        *isDirectoryOut = (attributes & UT_SHORTCUT_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}
