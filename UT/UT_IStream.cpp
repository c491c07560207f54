#include "UT_IStream.h"

#include "UT_FileUtil.h"
#include "UT_NumberParse.h"
#include "UT_PlatformUtil.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
/// Bytes of the window; requests of this size or more bypass it.
constexpr int64_t theWindowSize = 0x10000;

bool utIsWhite(int c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool utIsDigit(int c)
{
    return c >= '0' && c <= '9';
}

/// floor(x + 0.5) as a 64-bit integer, saturated at the type's limits; NaN gives 0.
int64_t utRoundToInt64(double x)
{
    const double r = std::floor(x + 0.5);
    if (std::isnan(r))
        return 0;
    if (r >= 9223372036854775808.0)
        return INT64_MAX;
    if (r < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

/// The token a non-finite word stands for: the largest double after the word's sign.
void utSetLargestDouble(UT_TextBuffer& target, const char* sign)
{
    target.clear();
    target.appendPrintf("%s%g", sign, DBL_MAX);
}
} // namespace

UT_IStream::UT_IStream() = default;

UT_IStream::UT_IStream(const char* name, const UT_Options*, bool buffered)
{
    if (name && *name)
        openSource(name, buffered);
}

UT_IStream::~UT_IStream()
{
    if (myFile)
        std::fclose(myFile);
}

void UT_IStream::openSource(const char* name, bool buffered)
{
    // A new source: nothing of the old one's error or window stays.
    myCur = myEnd = nullptr;
    mySourceFailed = false;
    myErrorNumber = 0;
    myFailed = false;
    myLabel = name;
    myLabelNamesFile = true;
    myBuffered = buffered;
    myFile = UTfopen(name, "rb");
    if (!myFile)
    {
        setSourceError();
        myFailed = true;
    }
}

bool UT_IStream::closeSource()
{
    myCur = myEnd = nullptr;
    if (!myFile)
        return true;
    const bool closed = std::fclose(myFile) == 0;
    myFile = nullptr;
    if (closed)
        return true;
    setSourceError();
    myFailed = true;
    return false;
}

void UT_IStream::setSourceError()
{
    if (mySourceFailed)
        return;
    mySourceFailed = true;
    myErrorNumber = errno;
}

bool UT_IStream::atEnd() const
{
    if (myFailed)
        return true;
    if (myCur < myEnd)
        return false;
    return !myFile || std::feof(myFile);
}

const char* UT_IStream::fileName() const
{
    return myLabelNamesFile ? myLabel.c_str() : "";
}

bool UT_IStream::refill(bool requestEnd)
{
    myCur = myEnd = nullptr;
    if (mySourceFailed || !myBuffered || !myFile)
        return false;
    if (!myWindow)
        myWindow.reset(new char[theWindowSize]);
    const size_t count = std::fread(myWindow.get(), 1, theWindowSize, myFile);
    // Clearing the end indicator lets a later read see data that arrives meanwhile.
    if (count > 0 || !requestEnd)
        std::clearerr(myFile);
    myCur = myWindow.get();
    myEnd = myCur + count;
    return count > 0;
}

int64_t UT_IStream::readDirect(void* out, int64_t n)
{
    if (!myFile || n <= 0)
        return 0;
    const size_t count = std::fread(out, 1, static_cast<size_t>(n), myFile);
    if (count == 0)
        setSourceError();
    return static_cast<int64_t>(count);
}

int64_t UT_IStream::readBytes(void* out, int64_t n)
{
    if (myFailed || n <= 0)
        return 0;
    char* to = static_cast<char*>(out);
    int64_t copied = 0;
    if (!mySourceFailed)
    {
        if (n == 1 && myCur < myEnd)
        {
            *to = *myCur++;
            return 1;
        }
        if (!myBuffered)
            copied = readDirect(to, n);
        else
        {
            while (copied < n)
            {
                if (myCur == myEnd)
                {
                    if (n - copied >= theWindowSize)
                    {
                        myCur = myEnd = nullptr;
                        break;
                    }
                    if (!refill(false))
                        break;
                }
                const int64_t take = std::min<int64_t>(myEnd - myCur, n - copied);
                std::memcpy(to + copied, myCur, static_cast<size_t>(take));
                myCur += take;
                copied += take;
            }
            if (copied < n)
                copied += readDirect(to + copied, n - copied);
        }
    }
    if (mySourceFailed)
        setFailed();
    return copied;
}

bool UT_IStream::readUntilChar(UT_TextBuffer& target, char delimiter)
{
    if (myFailed || mySourceFailed)
        return false;
    target.clear();
    bool scanned = false;
    for (;;)
    {
        if (myCur == myEnd && !refill(!scanned))
            break;
        scanned = true;
        const char* found =
            static_cast<const char*>(std::memchr(myCur, delimiter, static_cast<size_t>(myEnd - myCur)));
        target.append(myCur, (found ? found : myEnd) - myCur);
        if (!found)
        {
            myCur = myEnd;
            continue;
        }
        myCur = found + 1;
        if (delimiter == '\n' && target.length() > 0 && target.c_str()[target.length() - 1] == '\r')
            target.removeRange(target.length() - 1, 1);
        return true;
    }
    if (mySourceFailed)
    {
        setFailed();
        return false;
    }
    return scanned;
}

bool UT_IStream::readRemaining(UT_TextBuffer& target)
{
    if (myFailed || mySourceFailed)
        return false;
    target.clear();
    bool appended = false;
    for (;;)
    {
        if (myCur == myEnd && !refill(!appended))
            break;
        target.append(myCur, myEnd - myCur);
        myCur = myEnd;
        appended = true;
    }
    if (mySourceFailed)
    {
        setFailed();
        return false;
    }
    return appended;
}

bool UT_IStream::skipWhitespace()
{
    if (myFailed)
        return false;
    if (myCur == myEnd && !refill(true))
    {
        setFailed();
        return false;
    }
    for (;;)
    {
        while (myCur < myEnd && utIsWhite(*myCur))
            ++myCur;
        if (myCur < myEnd || !refill(false))
            break;
    }
    if (mySourceFailed)
        setFailed();
    return true;
}

int UT_IStream::peekByte(bool requestEnd)
{
    if (myCur == myEnd && !refill(requestEnd))
        return -1;
    return static_cast<unsigned char>(*myCur);
}

bool UT_IStream::readAlnumWord(UT_TextBuffer& target, const char* prefix)
{
    target.clear();
    target.append(prefix, static_cast<int64_t>(std::strlen(prefix)));
    bool took = false;
    for (int c; (c = peekByte(!took && !*prefix)) >= 0 && std::isalnum(c); ++myCur)
    {
        target.append(static_cast<char>(c));
        took = true;
    }
    return *prefix || took;
}

bool UT_IStream::readNumberToken(UT_TextBuffer& target, bool& isReal)
{
    isReal = false;
    if (mySourceFailed || !myBuffered)
        return false;
    int c = peekByte(true);
    for (; c >= 0 && utIsWhite(c); c = peekByte(false))
        ++myCur;
    if (c < 0)
        return false;

    char sign[2] = {0, 0};
    if (c == '+' || c == '-')
    {
        sign[0] = static_cast<char>(c);
        ++myCur;
        c = peekByte(false);
    }
    if (!utIsDigit(c) && c != '.' && c != '+' && c != '-')
    {
        // A word: handed on as it is, unless it names a non-finite value.
        if (!readAlnumWord(target, ""))
            return false;
        if (!UTisNonFiniteText(target.c_str()))
            return true;
        if (peekByte(false) == '(')
        {
            for (int b;;)
            {
                if ((b = peekByte(false)) < 0)
                    return false;
                ++myCur;
                if (b == ')')
                    break;
            }
        }
        utSetLargestDouble(target, sign);
        isReal = true;
        return true;
    }

    target.clear();
    target.append(sign, static_cast<int64_t>(std::strlen(sign)));
    target.append(static_cast<char>(c));
    ++myCur;
    // state 1: the token began with the digit 1; 2: a point followed it with only digits
    // between, where "1.#INF" and its kind may come.
    int state = c == '1' ? 1 : 0;
    bool pointSeen = false, exponentSeen = false, afterExponent = false;
    for (int b; (b = peekByte(false)) >= 0; ++myCur)
    {
        if (utIsDigit(b))
            afterExponent = false;
        else if (b == '.')
        {
            state = state == 1 ? 2 : 1000;
            if (exponentSeen || pointSeen)
                break;
            isReal = pointSeen = true;
            afterExponent = false;
        }
        else if (b == 'E' || b == 'e')
        {
            state = 1000;
            isReal = true;
            if (exponentSeen)
                break;
            exponentSeen = afterExponent = true;
        }
        else if (b == '+' || b == '-')
        {
            state = 1000;
            if (!afterExponent)
                break;
            afterExponent = false;
        }
        else if (b == '#' && state == 2)
        {
            ++myCur;
            readAlnumWord(target, sign[0] == '-' ? "-1.#" : "1.#");
            if (UTisNonFiniteText(target.c_str()))
            {
                utSetLargestDouble(target, sign);
                isReal = true;
            }
            return true;
        }
        else if (b != '#')
            break;
        target.append(static_cast<char>(b));
    }
    return true;
}

int64_t UT_IStream::readBinaryInt32(int32_t* out, int64_t n)
{
    if (n <= 0)
        return 0;
    const int64_t count = readBytes(out, std::min<int64_t>(n, INT64_MAX / 4) * 4) / 4;
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(out[i])));
    return count;
}

int64_t UT_IStream::readTextUInt32(uint32_t* out, int64_t n)
{
    if (myFailed)
        return 0;
    UT_TextBuffer token;
    int64_t count = 0;
    for (bool isReal; count < n && readNumberToken(token, isReal); ++count)
    {
        uint32_t value = 0;
        if (isReal)
        {
            double x = 0;
            UTparseFloat(token.c_str(), nullptr, &x, 0);
            value = static_cast<uint32_t>(static_cast<uint64_t>(utRoundToInt64(x)));
        }
        else
            UTparseInteger(token.c_str(), nullptr, &value, 10, 0);
        out[count] = value;
    }
    if (mySourceFailed)
        setFailed();
    return count;
}

int64_t UT_IStream::read(uint32_t* out, int64_t n)
{
    if (myBinary)
        return readBinaryInt32(reinterpret_cast<int32_t*>(out), n);
    return readTextUInt32(out, n);
}

UT_IFStream::UT_IFStream(const char* name, bool binary, const UT_Options* options, bool buffered)
    : UT_IStream(name, options, buffered)
{
    myBinary = binary;
}

bool UT_IFStream::open(const char* name, bool binary, const UT_Options*, bool buffered)
{
    if (!closeSource())
        return false;
    myBinary = binary;
    openSource(name, buffered);
    return !isFailed();
}

bool UT_IFStream::close()
{
    return closeSource();
}
