/// UT_FileBuf: a standard stream buffer over a stdio FILE, opened by UTF-8 path.
///
/// The buffer keeps no characters of its own: it sets no get or put area, so every character
/// reaches overflow, underflow or uflow and every block reaches xsputn or xsgetn, each as one
/// stdio call on the FILE. The only buffering is the FILE's own, which setbuf adjusts.
///
///     UT_FileBuf buffer;
///     if (buffer.open("/tmp/x.txt", std::ios_base::out | std::ios_base::trunc, 1))
///         buffer.sputn("abc", 3);
///     if (!buffer.close())
///         ...   // the last writes did not reach the file
///
/// The buffer owns its FILE: close and the destructor close it.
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

    /// Opens path (UTF-8) and holds the new FILE; returns it, or null on failure. Any file held
    /// before is closed first. The mode picks the fopen mode from this table, after `app` has
    /// added `out` and `ate` and `binary` have been dropped:
    ///
    ///     in "r"   out "w"   out|trunc "w"   out|app "a"
    ///     in|out "r+"   in|out|trunc "w+"   in|out|app "a+"
    ///
    /// with a 'b' (as "rb", "r+b") when binary is 1; only this argument decides, never the
    /// `binary` bit of the mode. Any other combination fails without touching the file system.
    /// With `app` or `ate` the file is positioned at its end; if that fails, null is returned
    /// while the file stays held.
    FILE* open(const char* path, std::ios_base::openmode mode, int binary);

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
