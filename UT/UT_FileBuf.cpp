#include "UT_FileBuf.h"

#include "UT_FileUtil.h"
#include "UT_TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using std::ios_base;

/// file itself when it is a regular file or a folder, which never keep a read or a write
/// waiting; otherwise (a FIFO, a terminal, a device) a stream on its descriptor whose reads and
/// writes go on through signals, in its place. The C library's own stream would take a signal
/// that ends a wait for an error and drop what it held. file stays when the other cannot be had.
FILE* utStreamThroughSignals(FILE* file, const char* mode)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return file;
    const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return file;
    FILE* own = UTfdopenThroughSignals(fd, mode);
    if (!own)
    {
        close(fd);
        return file;
    }
    // A terminal is written a line at a time, as the C library's stream on it would be.
    if (isatty(fd))
        std::setvbuf(own, nullptr, _IOLBF, BUFSIZ);
    std::fclose(file);
    return own;
}

/// One accepted open mode and its fopen modes.
struct ut_FileMode
{
    ios_base::openmode mode;
    const char* text;
    const char* binary;
};

constexpr ut_FileMode theFileModes[] = {
    {ios_base::in, "r", "rb"},
    {ios_base::out, "w", "wb"},
    {ios_base::out | ios_base::trunc, "w", "wb"},
    {ios_base::out | ios_base::app, "a", "ab"},
    {ios_base::in | ios_base::out, "r+", "r+b"},
    {ios_base::in | ios_base::out | ios_base::trunc, "w+", "w+b"},
    {ios_base::in | ios_base::out | ios_base::app, "a+", "a+b"},
};
} // namespace

const char* UT_FileBuf::fopenMode(std::ios_base::openmode mode, int fileType)
{
    // The standard library here has no no-create bit; any bit beyond the standard ones
    // (such as a no-replace bit) matches no row.
    if (mode & ios_base::app)
        mode |= ios_base::out;
    mode &= ~(ios_base::ate | ios_base::binary);
    for (const ut_FileMode& row : theFileModes)
        if (row.mode == mode)
            return fileType == 1 ? row.binary : row.text;
    return nullptr;
}

UT_FileBuf::~UT_FileBuf()
{
    close();
}

FILE* UT_FileBuf::open(const char* path, std::ios_base::openmode mode, int fileType)
{
    if (myFile)
    {
        std::fclose(myFile);
        myFile = nullptr;
    }
    const char* stdioMode = fopenMode(mode, fileType);
    if (!stdioMode)
        return nullptr;
    myFile = UTfopen(path, stdioMode);
    if (!myFile)
        return nullptr;
    myFile = utStreamThroughSignals(myFile, stdioMode);
    if ((mode & (ios_base::app | ios_base::ate)) && fseeko(myFile, 0, SEEK_END) != 0)
        return nullptr; // the file stays held until close or the destructor
    return myFile;
}

FILE* UT_FileBuf::openTemporary()
{
    if (myFile)
        std::fclose(myFile);
    myFile = UTcreateTemporaryFile();
    return myFile;
}

bool UT_FileBuf::setSparse()
{
    if (!myFile)
        return false;
    struct stat info;
    const int fd = fileno(myFile);
    return fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

UT_FileBuf* UT_FileBuf::close()
{
    if (!myFile)
        return nullptr;
    const int result = std::fclose(myFile);
    myFile = nullptr;
    return result == 0 ? this : nullptr;
}

UT_FileBuf::int_type UT_FileBuf::overflow(int_type c)
{
    if (!myFile || std::fputc(c, myFile) != c)
        return traits_type::eof();
    return c;
}

UT_FileBuf::int_type UT_FileBuf::pbackfail(int_type c)
{
    if (!myFile || std::ungetc(c, myFile) != c)
        return traits_type::eof();
    return c;
}

UT_FileBuf::int_type UT_FileBuf::underflow()
{
    if (!myFile)
        return traits_type::eof();
    // Peek: read one character and put it back.
    const int c = std::fgetc(myFile);
    if (c == EOF || std::ungetc(c, myFile) != c)
        return traits_type::eof();
    return c;
}

UT_FileBuf::int_type UT_FileBuf::uflow()
{
    if (!myFile)
        return traits_type::eof();
    const int c = std::fgetc(myFile);
    return c == EOF ? traits_type::eof() : c;
}

std::streamsize UT_FileBuf::xsgetn(char_type* s, std::streamsize n)
{
    if (!myFile || n <= 0)
        return 0;
    return static_cast<std::streamsize>(std::fread(s, 1, static_cast<size_t>(n), myFile));
}

std::streamsize UT_FileBuf::xsputn(const char_type* s, std::streamsize n)
{
    if (!myFile || n <= 0)
        return 0;
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), myFile));
}

UT_FileBuf::pos_type UT_FileBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                         std::ios_base::openmode)
{
    const int origin = dir == ios_base::beg ? SEEK_SET : dir == ios_base::end ? SEEK_END : SEEK_CUR;
    if (!myFile || fseeko(myFile, static_cast<off_t>(off), origin) != 0)
        return pos_type(off_type(-1));
    return pos_type(static_cast<off_type>(ftello(myFile)));
}

UT_FileBuf::pos_type UT_FileBuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(static_cast<off_type>(pos), ios_base::beg, which);
}

std::streambuf* UT_FileBuf::setbuf(char_type* p, std::streamsize n)
{
    if (!myFile)
        return nullptr;
    const int buffering = (p || n) ? _IOFBF : _IONBF;
    if (std::setvbuf(myFile, p, buffering, static_cast<size_t>(n)) != 0)
        return nullptr;
    return this;
}

int UT_FileBuf::sync()
{
    if (!myFile || std::fflush(myFile) != 0)
        return -1;
    return 0;
}
