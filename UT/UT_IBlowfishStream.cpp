#include "UT_IBlowfishStream.h"

#include "UT_BlowfishCipher.h"
#include "UT_IStreamBuf.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* theDecryptError = "Error while decrypting stream";

/// The source that deciphers a Blowfish stream read from another source. It deciphers the
/// cipher blocks in place, a piece of up to 64 KiB at a time, into its plain store, and hands
/// the store out as its window or copies from it.
class ut_BlowfishStreamBuf : public UT_IStreamBuf
{
public:
    ut_BlowfishStreamBuf(UT_IStreamBuf* source, const void* key, int64_t keyLength,
                         bool buffered);
    ~ut_BlowfishStreamBuf() override;

    int64_t readDirect(void* out, int64_t n) override;
    int peek() override;
    int64_t tell() override { return myPosition; }
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override { return myEndFlag; }
    int64_t remainingSize() override;
    int64_t bytesUsed(bool inclusive) const override
    {
        return usedBytes(inclusive, sizeof(*this)) + myCipher.bytesUsed(false);
    }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

private:
    static constexpr int32_t theStoreSize = 65536;

    /// Why the piece in the store came short: nothing comes after it.
    enum class Stop
    {
        none,
        /// The cipher text stops inside a block.
        cutInBlock,
        /// The source failed (its error is the stream's).
        sourceFailed,
    };

    /// Reads and deciphers the next piece into the empty store; false when nothing is left,
    /// nothing came, or the piece before came short and every whole block of it has been
    /// handed out (an error then).
    bool decryptNext();
    /// Records why the cipher text came short: the source's error, else the decrypting error.
    void recordStop();
    /// The unread bytes of the store.
    int64_t storeBytes() const { return myCount - myCursor; }

    UT_IStreamBuf* mySource;
    UT_BlowfishCipher myCipher;
    /// Deciphered bytes in the store, and the next unread one.
    int32_t myCount = 0;
    int32_t myCursor = 0;
    /// The source offset of the first cipher block.
    int64_t myDataStart = 0;
    /// The plain offset of the next byte not yet handed out.
    int64_t myPosition = 0;
    int64_t myPlainLength = 0;
    bool myEndFlag = false;
    Stop myStop = Stop::none;
    /// The header did not come because the source failed: the stream fails with its error.
    bool myHeaderLost = false;
    char myStore[theStoreSize];
};

ut_BlowfishStreamBuf::ut_BlowfishStreamBuf(UT_IStreamBuf* source, const void* key,
                                           int64_t keyLength, bool buffered)
    : UT_IStreamBuf(buffered), mySource(source), myCipher(key, keyLength)
{
    mySource->bumpRef();
    myPlainLength = std::max<int64_t>(mySource->readHeaderLength(), 0);
    myDataStart = mySource->position();
    // A damaged header reads as an empty stream; one that the source failed to give fails.
    myHeaderLost = myPlainLength == 0 && mySource->isFailed() && !mySource->failedAtEnd();
}

ut_BlowfishStreamBuf::~ut_BlowfishStreamBuf()
{
    mySource->unbumpRef();
}

bool ut_BlowfishStreamBuf::decryptNext()
{
    myCursor = myCount = 0;
    if (myStop != Stop::none)
    {
        recordStop();
        return false;
    }
    const int64_t remaining = myPlainLength - myPosition;
    if (remaining <= 0)
    {
        if (myHeaderLost)
            takeOverErrorOf(*mySource);
        return false;
    }
    // Whole blocks only: the last one carries the padding past the plain length.
    const int64_t want = UTblowfishRoundUp(std::min<int64_t>(remaining, theStoreSize));
    const int64_t got = std::max<int64_t>(mySource->read(myStore, want), 0);
    // A piece that comes short because the source failed, or that stops inside a block: the
    // whole blocks before are handed out first, and the error is recorded once they are all
    // taken, so that where pieces start (a seek moves them) changes nothing. Short on a block
    // bound with the source only at its end, the stream ends there.
    const int64_t whole = UTblowfishRoundDown(got);
    if (got < want && mySource->isFailed() && !mySource->failedAtEnd())
        myStop = Stop::sourceFailed;
    else if (whole < got)
        myStop = Stop::cutInBlock;
    if (whole == 0)
    {
        if (myStop != Stop::none)
            recordStop();
        return false;
    }
    myCipher.decryptBuffer(myStore, myStore, whole);
    myCount = static_cast<int32_t>(std::min(remaining, whole));
    return true;
}

void ut_BlowfishStreamBuf::recordStop()
{
    if (myStop == Stop::sourceFailed && takeOverErrorOf(*mySource))
        return;
    setErrorText(theDecryptError);
}

int64_t ut_BlowfishStreamBuf::readDirect(void* out, int64_t n)
{
    char* to = static_cast<char*>(out);
    int64_t copied = 0;
    while (copied < n)
    {
        if (storeBytes() == 0 && !decryptNext())
        {
            myEndFlag = true;
            break;
        }
        const int64_t take = std::min(storeBytes(), n - copied);
        std::memcpy(to + copied, myStore + myCursor, static_cast<size_t>(take));
        myCursor += static_cast<int32_t>(take);
        myPosition += take;
        copied += take;
    }
    return copied;
}

void ut_BlowfishStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                      bool requestEnd)
{
    if (storeBytes() > 0 || decryptNext())
    {
        start = myPosition;
        begin = myStore + myCursor;
        end = myStore + myCount;
        myPosition += storeBytes();
        myCursor = myCount;
        return;
    }
    start = -1;
    begin = end = nullptr;
    if (requestEnd)
        myEndFlag = true;
}

int ut_BlowfishStreamBuf::peek()
{
    if (storeBytes() > 0)
        return static_cast<unsigned char>(myStore[myCursor]);
    char byte;
    if (readDirect(&byte, 1) != 1)
        return -1;
    // The byte stays in the store: step back over it.
    --myCursor;
    --myPosition;
    return static_cast<unsigned char>(byte);
}

bool ut_BlowfishStreamBuf::seek(int64_t pos, int whence)
{
    int64_t base;
    if (whence == 0)
        base = 0;
    else if (whence == 1)
        base = myPosition;
    else if (whence == 2)
        base = myPlainLength;
    else
    {
        myEndFlag = true;
        return false;
    }
    int64_t target;
    if (__builtin_add_overflow(base, pos, &target) || target < 0 || target > myPlainLength)
    {
        myEndFlag = true;
        return false;
    }
    // Nothing to go back to: the failure that kept the header away stays.
    if (myHeaderLost)
    {
        myEndFlag = false;
        return true;
    }
    // Back to the start of the target's block, then through the bytes before it.
    const int64_t blockStart = UTblowfishRoundDown(target);
    if (!mySource->moveTo(myDataStart + blockStart))
    {
        myEndFlag = true;
        setErrorText(nullptr);
        return false;
    }
    // A file source records an error when a read meets its end; moved back, it can be read
    // again.
    mySource->clearError();
    myStop = Stop::none;
    myCount = myCursor = 0;
    myPosition = blockStart;
    if (!skip(target - blockStart))
    {
        myEndFlag = true;
        setErrorText(nullptr);
        return false;
    }
    myEndFlag = false;
    return true;
}

int64_t ut_BlowfishStreamBuf::remainingSize()
{
    const int64_t promised = myPlainLength - myPosition;
    // The header's length is only a claim: no more can come than the cipher bytes left.
    const int64_t held = mySource->remainingSize();
    if (held < 0)
        return promised;
    return std::min(promised, storeBytes() + mySource->windowBytes() + held);
}
} // namespace

UT_IStreamBuf* UT_IStreamBuf::blowfishBuffer(UT_IStreamBuf* source, const void* key,
                                             int64_t keyLength, bool buffered)
{
    return new ut_BlowfishStreamBuf(source, key, keyLength, buffered);
}

UT_IBlowfishStream::UT_IBlowfishStream(UT_IStream& stream, const void* key, int64_t keyLength,
                                       bool binary)
    : UT_IStream(UT_IStreamBuf::blowfishBuffer(stream.streamBuffer(), key, keyLength, true),
                 binary)
{
}
