/// UT_FileBuf: a standard stream buffer over a stdio FILE, opened by UTF-8 path.
///
/// Every file the library writes through a standard output stream goes through this buffer
/// (under UT_OFStream): the server's connection file, the JSON writer's files, saved option
/// dictionaries, the error log. The buffer keeps no characters of its own: it sets no get or
/// put area, so every character reaches overflow, underflow or uflow and every block reaches
/// xsputn or xsgetn, each as one stdio call on the FILE. The only buffering is the FILE's own,
/// which setbuf adjusts.
///
///     UT_FileBuf buffer;
///     if (buffer.open("/tmp/x.txt", std::ios_base::out | std::ios_base::trunc, 1))
///         buffer.sputn("abc", 3);
///     if (!buffer.close())
///         ...   // the last writes did not reach the file
///
///     UT_FileBuf scratch;
///     scratch.openTemporary();   // an anonymous file, gone once closed
///
/// The buffer owns its FILE: close, the next open and the destructor close it. File type 1
/// opens in binary mode and any other value in text mode; Linux makes no difference between
/// the two, but the fopen modes keep it.
///
/// A path that leads to something other than a regular file or a folder (a FIFO, a terminal, a
/// device) gets a FILE of UTfdopenThroughSignals on the descriptor that the open made: signals
/// that come while one of its reads or writes waits end none of them, where the C library's
/// stream would fail and drop what it held. Such a FILE has no descriptor of its own.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdio>
#include <ios>
#include <streambuf>

class UT_FileBuf : public std::streambuf, UT_NonCopyableNS::UT_NonCopyable
{
public:
    UT_FileBuf() = default;
    /// Closes the file if one is still open; the outcome is not reported.
    ~UT_FileBuf() override;

    /// Opens path (UTF-8, through UTfopen) and holds the new FILE (see above for one that is
    /// not a regular file); returns it, or null on failure with errno set by the open. Any file
    /// held before is closed first (the outcome is not reported), and stays closed when the new
    /// open fails. The fopen mode comes from fopenMode; a combination it does not accept fails
    /// without touching the file system. With `app` or `ate` the file is positioned at its end;
    /// if that fails, null is returned while the file stays held (close or the destructor
    /// closes it).
    FILE* open(const char* path, std::ios_base::openmode mode, int fileType);

    /// The fopen mode that open uses, or null for a combination it does not accept. The mode
    /// is first normalised: `app` adds `out`, then `ate` and `binary` are dropped. The result
    /// must be one of
    ///
    ///     in "r"   out "w"   out|trunc "w"   out|app "a"
    ///     in|out "r+"   in|out|trunc "w+"   in|out|app "a+"
    ///
    /// with a 'b' ("rb", "wb", "ab", "r+b", "w+b", "a+b") when fileType is 1; only this argument
    /// decides, never the `binary` bit of the mode. So `out` alone truncates, `in|app` gives
    /// "a+", `trunc` without `out` fails and so does any bit outside the standard ones.
    static const char* fopenMode(std::ios_base::openmode mode, int fileType);

    /// Closes any held file (the outcome is not reported) and holds a new anonymous temporary
    /// file of UTcreateTemporaryFile instead, open for reading and writing in binary mode and
    /// removed from the disk when closed. Returns it, or null with nothing held.
    FILE* openTemporary();

    /// Marks the held file sparse, so that ranges never written take no room on the disk.
    /// Linux file systems keep unwritten ranges as holes without being asked, so this only
    /// checks that a regular file is held: false when no file is held or it is not a regular
    /// file (a pipe, a terminal).
    bool setSparse();

    /// Closes the held file. Returns this buffer when fclose succeeded; null when no file was
    /// held or fclose failed. The file is forgotten either way.
    UT_FileBuf* close();

protected:
    // Each works on the held FILE. Without one, the transfers report end of file or 0 bytes
    // and the seeks position -1.
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    std::streambuf* setbuf(char_type* p, std::streamsize n) override;
    int sync() override;

private:
    /// The open FILE, null while none is held.
    FILE* myFile = nullptr;
};
