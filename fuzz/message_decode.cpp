// Decoding of message bytes from the network: the header, strings and embedded messages.
//
// Whatever the bytes say, decoding must stay inside the body, fail with a code instead of
// crashing, never move the cursor on a failure, and give back exactly the bytes it read when the
// result is encoded again.
#include <server/TOVIKN_MessageNNG.h>

#include <UT/UT_TextBuffer.h>

#include <cstdlib>
#include <cstring>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

TOVIKN_MessageNNG* recordOf(const uint8_t* data, size_t size)
{
    auto* record = new TOVIKN_MessageNNG;
    check(record->appendBytes(data, size) == 0);
    return record;
}

/// The header: a decoded record holds the payload that followed the name, and encoding its
/// fields again gives the header back (up to a name cut at a NUL byte).
void decodeHeader(const uint8_t* data, size_t size)
{
    TOVIKN_MessageNNG* record = recordOf(data, size);
    if (record->decodeHeader() != 0)
    {
        check(record->error() != 0);
        delete record;
        return;
    }
    check(record->error() == 0 && record->readPos() == 0);
    const size_t header = size - record->length();
    check(header >= 13);
    check(record->length() == 0 || std::memcmp(record->bodyData(), data + header, record->length()) == 0);

    TOVIKN_Message* copy = record->clone();
    check(copy != nullptr);
    const bool nameWhole = size_t(record->clientName().length()) == header - 13;
    if (nameWhole)
        check(copy->length() == size && std::memcmp(copy->bodyData(), data, size) == 0);
    delete copy;
    delete record;
}

/// Strings one after another from a cursor that the first byte chooses (possibly past the end).
void readStrings(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    TOVIKN_MessageNNG* record = recordOf(data + 1, size - 1);
    record->setReadPos(data[0] % 8);
    UT_TextBuffer text;
    for (;;)
    {
        const size_t before = record->readPos();
        if (record->readString(text) != 0)
        {
            check(record->readPos() == before);
            break;
        }
        check(record->readPos() > before && record->readPos() <= record->length());
        check(text.length() <= int64_t(record->readPos() - before - 4));
    }
    delete record;
}

/// Embedded messages one after another; each one embedded again gives back the bytes it was
/// read from (when its name holds no NUL byte).
void readMessages(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    TOVIKN_MessageNNG* record = recordOf(data + 1, size - 1);
    record->setReadPos(data[0] % 8);
    for (;;)
    {
        const size_t before = record->readPos();
        TOVIKN_Message* target = nullptr;
        if (record->readMessage(target) != 0)
        {
            check(record->readPos() == before);
            delete target;
            break;
        }
        // The name field may be longer than the name: it ends at its first NUL byte.
        check(target && target->length() > 0);
        const size_t consumed = record->readPos() - before;
        const size_t exact = 15 + size_t(target->clientName().length()) + target->length();
        check(consumed >= exact);

        TOVIKN_MessageNNG again;
        check(again.appendMessage(target) == 0);
        check(again.length() == exact);
        if (consumed == exact)
            check(std::memcmp(again.bodyData(), record->bodyData() + before, exact) == 0);
        again.setReadPos(0);
        TOVIKN_Message* back = nullptr;
        check(again.readMessage(back) == 0);
        check(back->type() == target->type() && back->replyFlag() == target->replyFlag() &&
              back->replyId() == target->replyId() && back->clientName() == target->clientName() &&
              back->length() == target->length());
        delete back;
        delete target;
    }
    delete record;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    decodeHeader(data, size);
    readStrings(data, size);
    readMessages(data, size);
    return 0;
}
